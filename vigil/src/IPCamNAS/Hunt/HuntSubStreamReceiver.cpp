#include "IPCamNAS/Hunt/HuntSubStreamReceiver.h"

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {
constexpr double kCifBytesPerSecond = 37500.0;
constexpr double kQcifBytesPerSecond = 12500.0;
}  // namespace

CHuntSubStreamReceiver::CHuntSubStreamReceiver()
    : m_SubStreamLowfn(nullptr), m_SubStreamMinfn(nullptr), m_SubStreamcontext(nullptr) {}

CHuntSubStreamReceiver::~CHuntSubStreamReceiver() { Stop(); }

BOOL CHuntSubStreamReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                     BOOL, long bufferSize, fnDataCallback cifFn, fnDataCallback qcifFn,
                                     LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_SubStreamLowfn = cifFn;
  m_SubStreamMinfn = qcifFn;
  m_SubStreamcontext = context;
  return Launch();
}

int CHuntSubStreamReceiver::Fetch(const QvString& request) {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return -1;
  const int length = CamFetchPicture(m_socket, request, m_buffer, CamTiming().recvMs);
  CloseGuarded();
  return length;
}

void CHuntSubStreamReceiver::RunStream() {
  QvString request;
  request.Format("GET /GetImage.cgi?CH=%ld HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n", ChannelIndex(), m_Base64Auth);
  CCamRatePacer cif(kCifBytesPerSecond);
  CCamRatePacer qcif(kQcifBytesPerSecond);
  cif.Start(GetMsCount());
  qcif.Start(GetMsCount());
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    if (!cif.Due(now) && !qcif.Due(now)) {
      if (WaitStop(CamTiming().snapshotTickMs)) return;
      continue;
    }
    const int length = Fetch(request);
    if (length < 0) {
      // Also after a refused connect: a camera that is down is not hammered.
      if (WaitStop(CamTiming().failurePauseMs)) return;
      continue;
    }
    if (length == 0 || m_buffer.Data()[0] != 0xFF) {
      if (WaitStop(CamTiming().errorPagePauseMs)) return;
      continue;
    }
    fnDataCallback cifFn = m_SubStreamLowfn;
    if (cifFn != nullptr && cif.Due(now)) {
      cif.Delivered(now, length);
      cifFn(m_buffer.Data(), length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    fnDataCallback qcifFn = m_SubStreamMinfn;
    if (qcifFn != nullptr && qcif.Due(now)) {
      qcif.Delivered(now, length);
      qcifFn(m_buffer.Data(), length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (WaitStop(CamTiming().snapshotTickMs)) return;
  }
}
