#include "IPCamNAS/Appro/ApproSubStreamReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {
constexpr int kSubStreamHeadLimit = 2048;
}  // namespace

CApproSubStreamReceiver::CApproSubStreamReceiver() : CCamStreamReceiver(kCamCap8M, kCamCap4MiB) {}

CApproSubStreamReceiver::~CApproSubStreamReceiver() { Stop(); }

BOOL CApproSubStreamReceiver::Connect(int modelIndex, const char* host, long port, long channel, long bufferSize,
                                      fnDataCallback low, fnDataCallback min, void* context) {
  if (!TakeSettings(modelIndex, host, "", port, channel, bufferSize)) return FALSE;
  m_SubStreamLowfn = low;
  m_SubStreamMinfn = min;
  m_SubStreamcontext = context;
  return Launch();
}

QvString CApproSubStreamReceiver::PictureRequest(long channel) {
  if (channel <= 1) return "GET /dms.jpg HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n";
  return QvString().Format("GET /dms.jpg?ch=%ld HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n", channel);
}

bool CApproSubStreamReceiver::Fetch(const QvString& request) {
  const DWORD now = m_dwLastFrameTime;
  int length = -1;
  bool kept = false;
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(request);
    QvString head;
    m_reader.ReadUntil("\r\n\r\n", kSubStreamHeadLimit, &head);
    // Without its length a picture cannot be taken whole: the turn is lost.
    if (!GetOptionAsInt(head.c_str(), "Content-Length:", length) || length < 0) {
      CloseGuarded();
      return false;
    }
    kept = ReadPayload(static_cast<uint32_t>(length));
  } catch (int) {
    CloseGuarded();
    return false;
  }
  CloseGuarded();
  if (!kept) return true;
  if (m_SubStreamLowfn != nullptr && m_low.Due(now)) {
    m_low.Delivered(now, length);
    m_SubStreamLowfn(m_buffer.Data(), length, FALSE, now, m_SubStreamcontext);
  }
  if (m_SubStreamMinfn != nullptr && m_min.Due(now)) {
    m_min.Delivered(now, length);
    m_SubStreamMinfn(m_buffer.Data(), length, FALSE, now, m_SubStreamcontext);
  }
  return true;
}

void CApproSubStreamReceiver::RunStream() {
  const QvString request = PictureRequest(m_Channel);
  const DWORD start = GetMsCount();
  m_low.Start(start);
  m_min.Start(start);
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    if (m_low.Due(now) || m_min.Due(now)) {
      m_dwLastFrameTime = now;
      if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
        // A refused connect is tried again on the next turn, at once.
        WaitStop(CamTiming().pictureGapMs);
        continue;
      }
      if (!Fetch(request)) {
        WaitStop(CamTiming().failurePauseMs);
        continue;
      }
    }
    WaitStop(CamTiming().snapshotTickMs);
  }
}
