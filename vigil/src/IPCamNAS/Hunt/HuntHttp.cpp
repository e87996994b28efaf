#include "IPCamNAS/Hunt/HuntHttp.h"

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

CamHttpTarget Target(const HuntCamera& cam) { return CamHttpTarget{cam.host, cam.port, cam.base64Auth}; }

}  // namespace

BOOL HuntHttpRead(const HuntCamera& cam, const char* path, char* body, int bodySize, HuntWait wait,
                  BOOL* socketFailed) {
  const DWORD recvMs = wait == HUNT_WAIT_STATUS ? CamTiming().longRecvMs : CamTiming().recvMs;
  return CamHttpRead(Target(cam), path, body, bodySize, recvMs, socketFailed);
}

BOOL HuntHttpSend(const HuntCamera& cam, const char* path) {
  return CamHttpSend(Target(cam), path, CamTiming().recvMs);
}
