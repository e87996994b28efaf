#include "IPCamNAS/Orvel/OrvelHttpReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {
const char kSeparator[] = "\r\n\r\n--video boundary--\r\n";
constexpr int kWavHeader = 44;
constexpr int kConnectTries = 5;
constexpr DWORD kMotionReportMs = 999;
}  // namespace

COrvelMjpegReceiver::COrvelMjpegReceiver() : CCamStreamReceiver(kOrvelMaxPicture) {}
COrvelMjpegReceiver::~COrvelMjpegReceiver() { Stop(); }

BOOL COrvelMjpegReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                  long bufferSize, fnDataCallback fn, LPVOID context) {
  // The pictures are handed on where the reader holds them: no buffer of our own.
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, base64Auth, port, channel, 0)) return FALSE;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void COrvelMjpegReceiver::RunStream() {
  CCamRatePacer low(37500);
  CCamRatePacer minimum(12500);
  low.Start(GetMsCount());
  minimum.Start(GetMsCount());
  try {
    if (!OpenStream("GET /mjpeg.cgi HTTP/1.0\r\n" + AuthLine() + "\r\n")) return;
    char motion = '0';
    int motionCount = 0;
    DWORD lastReport = 0;
    const int separator = static_cast<int>(strlen(kSeparator));
    while (!StopPending()) {
      // Head and picture are taken in place from the reader: the callbacks
      // get the picture where the receive put it.
      const char* head = nullptr;
      const size_t headLength = m_reader.ReadUntilView("\r\n\r\n", 2048, &head);
      const void* io = memmem(head, headLength, "IO_", 3);
      if (io != nullptr && static_cast<size_t>(static_cast<const char*>(io) - head) + 6 < headLength) {
        motion = static_cast<const char*>(io)[6];
      }
      if (motion == '1') ++motionCount;
      const DWORD now = GetMsCount();
      if (now - lastReport > kMotionReportMs) {
        fnMotionCallback mfn = m_Mfn;
        if (mfn != nullptr) mfn(m_ID, motionCount >= 1 ? TRUE : FALSE);
        motionCount = 0;
        lastReport = now;
      }
      const char* part = nullptr;
      const int length =
          static_cast<int>(m_reader.ReadUntilView(kSeparator, static_cast<int>(kOrvelMaxPicture) + separator, &part)) -
          separator;
      // The reader's own memory, writable; valid until its next read.
      BYTE* picture = reinterpret_cast<BYTE*>(const_cast<char*>(part));
      // One time for the picture, in each stream it goes to.
      const DWORD t = GetMsCount();
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(picture, length, FALSE, t, m_context);
      fnDataCallback lowFn = m_SubStreamfn;
      fnDataCallback minFn = m_SubStreamMinfn;
      if (lowFn == nullptr && minFn == nullptr) continue;
      if (!low.Due(t) && !minimum.Due(t)) continue;
      if (lowFn != nullptr && low.Due(t)) {
        low.Delivered(t, length);
        lowFn(picture, length, FALSE, t, m_context);
      }
      if (minFn != nullptr && minimum.Due(t)) {
        minimum.Delivered(t, length);
        minFn(picture, length, FALSE, t, m_context);
      }
    }
  } catch (int) {
    // A broken stream ends the session; the monitor reconnects the camera.
  }
}

COrvelAudioReceiver2::COrvelAudioReceiver2() : CCamStreamReceiver(kOrvelMaxPicture) {}
COrvelAudioReceiver2::~COrvelAudioReceiver2() { Stop(); }

BOOL COrvelAudioReceiver2::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                   long bufferSize, fnDataCallback fn, LPVOID context) {
  if (bufferSize <= kWavHeader || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) {
    return FALSE;
  }
  m_BufferSize = bufferSize;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void COrvelAudioReceiver2::RunStream() {
  const QvString request = "GET /audio.cgi HTTP/1.0\r\n" + AuthLine() + "\r\n";
  try {
    bool opened = false;
    for (int i = 0; i < kConnectTries && !opened && !StopPending(); ++i) {
      opened = OpenStream(request, "audio/x-wav\r\n\r\n");
    }
    if (!opened) return;
    bool first = true;
    const int size = static_cast<int>(m_BufferSize);
    while (!StopPending()) {
      m_reader.ReadExact(m_buffer.Data(), size);
      fnDataCallback fn = m_fn;
      if (fn != nullptr) {
        if (first) {
          fn(m_buffer.Data() + kWavHeader, size - kWavHeader, TRUE, GetMsCount(), m_context);
        } else {
          fn(m_buffer.Data(), size, TRUE, GetMsCount(), m_context);
        }
      }
      first = false;
      if (WaitStop(CamTiming().blockPauseMs)) return;
    }
  } catch (int) {
  }
}
