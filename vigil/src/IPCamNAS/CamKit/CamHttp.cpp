#include "IPCamNAS/CamKit/CamHttp.h"

#include <algorithm>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpHelper.h"
#include "base/utils_text.h"

namespace {

void Prepare(CHttpHelper& http, const CamHttpTarget& cam, DWORD recvMs) {
  http.SetAddressPort(cam.host, static_cast<DWORD>(cam.port));
  http.SetBase64Auth(cam.base64Auth);
  http.SetRecvTimeout(recvMs);
  // The client bounds the head by the receive wait; the body gets twice the
  // wait, so a camera that trickles it is dropped within seconds while one
  // that sends its body and then holds the connection still ends normally.
  http.SetResponseTimeout(recvMs == INFINITE ? INFINITE : 2 * recvMs);
}

}  // namespace

BOOL CamHttpRead(const CamHttpTarget& cam, const char* path, char* body, int bodySize, DWORD recvMs,
                 BOOL* socketFailed) {
  if (body == nullptr || bodySize <= 0) return FALSE;
  CHttpHelper http;
  Prepare(http, cam, recvMs);
  // The client clears the buffer before it reads; the caller's text must
  // survive a failure.
  std::vector<char> scratch(static_cast<size_t>(bodySize));
  const BOOL ok = http.HttpOperationRead(path, scratch.data(), bodySize, static_cast<int>(CamTiming().connectMs));
  if (socketFailed != nullptr) *socketFailed = http.IsOpenSocketFail();
  if (ok) std::copy(scratch.begin(), scratch.end(), body);
  return ok;
}

BOOL CamHttpSend(const CamHttpTarget& cam, const char* path, DWORD recvMs) {
  CHttpHelper http;
  Prepare(http, cam, recvMs);
  return http.HttpOperation(path, static_cast<int>(CamTiming().connectMs));
}

BOOL CamTargetOfRecord(const LITE_CONNECT_PARAM* param, CamRecordTarget* out) {
  if (param == nullptr || out == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  if (!Build64Auth(param->UserName, param->Password, out->auth, sizeof(out->auth))) out->auth[0] = '\0';
  out->cam = CamHttpTarget{param->HostIP, param->Port, out->auth};
  return TRUE;
}

BOOL CamSendWithoutAnswer(const char* host, long port, const QvString& request) {
  if (host == nullptr) return FALSE;
  CSocketHelper sock;
  sock.Open(host, static_cast<int>(port), CamTiming().connectMs);
  if (!sock.IsOk()) return FALSE;
  BOOL sent = TRUE;
  try {
    CCamExchangeDeadline deadline(sock, 0);
    sock.SendStr(request);
  } catch (int) {
    sent = FALSE;
  }
  sock.Close();
  return sent;
}
