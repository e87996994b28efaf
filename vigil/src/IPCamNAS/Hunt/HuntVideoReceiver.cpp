#include "IPCamNAS/Hunt/HuntVideoReceiver.h"

#include "base/utils_text.h"

namespace {
constexpr DWORD kMotionHoldMs = 500;
}  // namespace

CHuntVideoReceiver::CHuntVideoReceiver(bool jpeg)
    : m_jpeg(jpeg),
      m_bVideoServer(FALSE),
      m_ID(0),
      m_fn(nullptr),
      m_MDfn(nullptr),
      m_IOFn(nullptr),
      m_context(nullptr),
      m_bLastMotionStatus(FALSE),
      m_dMotionStartTime(0) {}

CHuntVideoReceiver::~CHuntVideoReceiver() { Stop(); }

BOOL CHuntVideoReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                 long bufferSize, BOOL videoServer, long id, fnMotionCallback motionFn,
                                 fnIOStatusCallBackProc ioFn, fnDataCallback dataFn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_bVideoServer = videoServer;
  m_ID = id;
  m_MDfn = motionFn;
  m_IOFn = ioFn;
  m_fn = dataFn;
  m_context = context;
  return Launch();
}

void CHuntVideoReceiver::TrackMotion(int type, DWORD frameStart) {
  BOOL motion = m_bLastMotionStatus;
  if (type != HUNT_TYPE_MOTION && m_bLastMotionStatus && frameStart - m_dMotionStartTime > kMotionHoldMs) {
    motion = FALSE;
    m_dMotionStartTime = GetMsCount();
  }
  if (type == HUNT_TYPE_MOTION) {
    motion = TRUE;
    m_dMotionStartTime = GetMsCount();
  }
  fnMotionCallback md = m_MDfn;
  if (md != nullptr && motion != m_bLastMotionStatus) {
    md(m_ID, motion);
    m_bLastMotionStatus = motion;
  }
}

void CHuntVideoReceiver::RunStream() {
  try {
    if (!OpenStream(StreamRequest("Video", ChannelIndex()))) return;
    while (!StopPending()) {
      const DWORD frameStart = GetMsCount();
      const HuntFrameHead head = ReadHead("HUNT", "3297");
      if (head.magic == HUNT_MAGIC_NONE) return;
      if (head.magic == HUNT_MAGIC_DATA) {
        TrackMotion(head.type, frameStart);
        if (head.type == HUNT_TYPE_EVENT) {
          BYTE event[sizeof(HuntEventHeader)];
          const uint32_t kept = head.length < sizeof(event) ? head.length : sizeof(event);
          m_reader.ReadExact(event, static_cast<int>(kept));
          SkipPayload(head.length - kept);
          DWORD word = 0;
          fnIOStatusCallBackProc io = m_IOFn;
          // A payload too short for its event header reports nothing.
          if (HuntEventWord(event, head.length, &word) && io != nullptr) io(word, 0, m_context, UPDATE_DI);
          continue;
        }
        if (!IsVideoType(head.type)) {
          SkipPayload(head.length);
          continue;
        }
      }
      if (!ReadPayload(head.length)) continue;
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(m_buffer.Data(), static_cast<int>(head.length), FALSE, GetMsCount(), m_context);
    }
  } catch (int) {
    // A failed read or send ends the stream; the monitor reconnects.
  }
}
