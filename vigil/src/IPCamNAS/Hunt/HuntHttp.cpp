#include "IPCamNAS/Hunt/HuntHttp.h"

#include <vector>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpHelper.h"

namespace {

void Prepare(CHttpHelper& http, const HuntCamera& cam, HuntWait wait) {
  http.SetAddressPort(cam.host, static_cast<DWORD>(cam.port));
  http.SetBase64Auth(cam.base64Auth);
  http.SetRecvTimeout(wait == HUNT_WAIT_STATUS ? CamTiming().longRecvMs : CamTiming().recvMs);
}

}  // namespace

BOOL HuntHttpRead(const HuntCamera& cam, const char* path, char* body, int bodySize, HuntWait wait,
                  BOOL* socketFailed) {
  if (body == nullptr || bodySize <= 0) return FALSE;
  CHttpHelper http;
  Prepare(http, cam, wait);
  // The client clears the buffer before it reads; the caller's text must
  // survive a failure.
  std::vector<char> scratch(static_cast<size_t>(bodySize));
  const BOOL ok = http.HttpOperationRead(path, scratch.data(), bodySize, static_cast<int>(CamTiming().connectMs));
  if (socketFailed != nullptr) *socketFailed = http.IsOpenSocketFail();
  if (ok) std::copy(scratch.begin(), scratch.end(), body);
  return ok;
}

BOOL HuntHttpSend(const HuntCamera& cam, const char* path) {
  CHttpHelper http;
  Prepare(http, cam, HUNT_WAIT_PAGE);
  return http.HttpOperation(path, static_cast<int>(CamTiming().connectMs));
}
