#include "IPCamNAS/Hunt/HuntAudioReceiver.h"

#include "base/utils_text.h"

CHuntAudioReceiver::CHuntAudioReceiver() : m_bSupportMultiAudio(FALSE), m_fn(nullptr), m_context(nullptr) {}

CHuntAudioReceiver::~CHuntAudioReceiver() { Stop(); }

BOOL CHuntAudioReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                 long bufferSize, BOOL multiAudio, fnDataCallback fn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_bSupportMultiAudio = multiAudio;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CHuntAudioReceiver::RunStream() {
  try {
    if (!OpenStream(StreamRequest("Audio", m_bSupportMultiAudio ? ChannelIndex() : 0))) return;
    while (!StopPending()) {
      const HuntFrameHead head = ReadHead("HTAD", "3297");
      if (head.magic == HUNT_MAGIC_NONE) return;
      if (head.magic == HUNT_MAGIC_DATA && head.type == HUNT_TYPE_SYSTEM) {
        SkipPayload(head.length);
        continue;
      }
      if (!ReadPayload(head.length)) continue;
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(m_buffer.Data(), static_cast<int>(head.length), TRUE, GetMsCount(), m_context);
    }
  } catch (int) {
  }
}

CHuntMDReceiver::CHuntMDReceiver() : m_fn(nullptr), m_ID(0) {}

CHuntMDReceiver::~CHuntMDReceiver() { Stop(); }

BOOL CHuntMDReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                              eCompressType, fnMotionCallback fn, long id) {
  if (!TakeSettings(modelIndex, host, base64Auth, port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = id;
  return Launch();
}

void CHuntMDReceiver::RunStream() {
  try {
    if (!OpenStream(StreamRequest("Video", ChannelIndex()))) return;
    while (!StopPending()) {
      const HuntFrameHead head = ReadHead("HUNT", "3297");
      if (head.magic == HUNT_MAGIC_NONE) continue;  // the next 20 bytes may hold one
      SkipPayload(head.length);
      fnMotionCallback fn = m_fn;
      if (head.magic == HUNT_MAGIC_DATA && fn != nullptr) fn(m_ID, head.type == HUNT_TYPE_MOTION ? TRUE : FALSE);
    }
  } catch (int) {
  }
}
