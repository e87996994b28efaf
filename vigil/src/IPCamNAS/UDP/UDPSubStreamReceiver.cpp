#include "IPCamNAS/UDP/UDPSubStreamReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {
constexpr int kHeadLimit = 2048;
}  // namespace

CUDPSubStreamReceiver::CUDPSubStreamReceiver() : CCamStreamReceiver(kCamCap8M, kCamCap4MiB) {}

CUDPSubStreamReceiver::~CUDPSubStreamReceiver() { Disconnect(); }

BOOL CUDPSubStreamReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                    long bufferSize, fnDataCallback low, fnDataCallback min, void* context) {
  if (!TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_SubStreamLowfn = low;
  m_SubStreamMinfn = min;
  m_SubStreamcontext = context;
  return Launch();
}

QvString CUDPSubStreamReceiver::SnapshotRequest() const {
  return QvString().Format(
      "GET /nvc-cgi/operator/snapshot.fcgi?&resolution=vga HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n", m_Base64Auth);
}

bool CUDPSubStreamReceiver::Fetch(const QvString& request, DWORD now) {
  int length = -1;
  bool kept = false;
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(request);
    QvString head;
    m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
    if (!GetOptionAsInt(head.c_str(), "Content-Length:", length) || length < 0) {
      CloseGuarded();
      return true;
    }
    kept = ReadPayload(static_cast<uint32_t>(length));
  } catch (int) {
    CloseGuarded();
    return false;
  }
  CloseGuarded();
  if (!kept) return true;
  const bool low = m_low.Due(now), min = m_min.Due(now);
  if (m_SubStreamLowfn != nullptr && low) {
    m_low.Delivered(now, length);
    m_SubStreamLowfn(m_buffer.Data(), length, FALSE, GetMsCount(), m_SubStreamcontext);
  }
  if (m_SubStreamMinfn != nullptr && min) {
    m_min.Delivered(now, length);
    m_SubStreamMinfn(m_buffer.Data(), length, FALSE, GetMsCount(), m_SubStreamcontext);
  }
  return true;
}

void CUDPSubStreamReceiver::RunStream() {
  const QvString request = SnapshotRequest();
  const DWORD start = GetMsCount();
  m_low.Start(start);
  m_min.Start(start);
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    if (!m_low.Due(now) && !m_min.Due(now)) {
      WaitStop(CamTiming().snapshotTickMs);
      continue;
    }
    // A refused connect is tried again on the next turn, at once.
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
      WaitStop(CamTiming().pictureGapMs);
      continue;
    }
    if (!Fetch(request, now)) {
      WaitStop(CamTiming().failurePauseMs);
      continue;
    }
    WaitStop(CamTiming().snapshotTickMs);
  }
}
