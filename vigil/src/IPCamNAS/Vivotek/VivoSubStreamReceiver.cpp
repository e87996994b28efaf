#include "IPCamNAS/Vivotek/VivoSubStreamReceiver.h"

#include <climits>
#include <cstring>

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

CVivoSubStreamReceiver::CVivoSubStreamReceiver()
    : m_ModelIndex(-1),
      m_Port(80),
      m_Channel(1),
      m_dwLastFrameTime(0),
      m_SubStreamLowfn(nullptr),
      m_SubStreamMinfn(nullptr),
      m_SubStreamcontext(nullptr),
      m_buffer(0, INT_MAX),
      m_socket(true) {
  m_HostIP[0] = m_Base64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CVivoSubStreamReceiver::~CVivoSubStreamReceiver() {
  Stop();
  if (m_buffer.Data() != nullptr) QV_ASSERT_FAILF("snapshot buffer still held");
}

BOOL CVivoSubStreamReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                     long bufferSize, fnDataCallback cif, fnDataCallback qcif, void* context) {
  if (ThreadExists()) return FALSE;
  if (!IsSafeString(host, 128, nullptr) || !IsSafeString(base64Auth, 128, nullptr)) return FALSE;
  if (m_buffer.Data() != nullptr) QV_ASSERT_FAILF("snapshot buffer left from the last connection");
  if (bufferSize <= 0 || bufferSize > INT_MAX || !m_buffer.Allocate(static_cast<int>(bufferSize))) return FALSE;
  m_ModelIndex = modelIndex;
  CamCopySetting(m_HostIP, sizeof(m_HostIP), host);
  CamCopySetting(m_Base64Auth, sizeof(m_Base64Auth), base64Auth);
  m_Port = port;
  m_Channel = channel;
  m_SubStreamLowfn = cif;
  m_SubStreamMinfn = qcif;
  m_SubStreamcontext = context;
  if (!Start()) {
    m_buffer.Free();
    return FALSE;
  }
  return TRUE;
}

BOOL CVivoSubStreamReceiver::Disconnect() {
  if (!Stop()) return FALSE;
  m_buffer.Free();
  return TRUE;
}

int CVivoSubStreamReceiver::Fetch(const QvString& request) {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return -2;
  const int length = CamFetchPicture(m_socket, request, m_buffer, CamTiming().recvMs);
  CloseGuarded();
  return length;
}

void CVivoSubStreamReceiver::RunStream() {
  CCamRatePacer cif(37500.0), qcif(12500.0);
  cif.Start(GetMsCount());
  qcif.Start(GetMsCount());
  QvString request;
  if (m_Base64Auth[0] != '\0') {
    request.Format("GET /cgi-bin/viewer/video.jpg?channel=%ld&quality=1 HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n",
                   m_Channel - 1, m_Base64Auth);
  } else {
    request.Format("GET /cgi-bin/viewer/video.jpg?channel=%ld&quality=1 HTTP/1.0\r\n\r\n", m_Channel - 1);
  }
  while (!StopPending()) {
    DWORD now = GetMsCount();
    if (!cif.Due(now) && !qcif.Due(now)) {
      if (WaitStop(CamTiming().snapshotTickMs)) return;
      continue;
    }
    m_dwLastFrameTime.store(now);
    int length = Fetch(request);
    if (length < 0) {
      // A refused connection pauses too, so a camera that is down costs no
      // busy loop.
      if (WaitStop(CamTiming().failurePauseMs)) return;
      continue;
    }
    BYTE* picture = m_buffer.Data();
    if (length == 0 || picture[0] != 0xFF) {
      if (WaitStop(CamTiming().errorPagePauseMs)) return;
      continue;
    }
    if (m_SubStreamLowfn != nullptr && cif.Due(now)) {
      cif.Delivered(now, length);
      m_SubStreamLowfn(picture, length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (m_SubStreamMinfn != nullptr && qcif.Due(now)) {
      qcif.Delivered(now, length);
      m_SubStreamMinfn(picture, length, FALSE, GetMsCount(), m_SubStreamcontext);
    }
    if (WaitStop(CamTiming().snapshotTickMs)) return;
  }
}
