// STAND-IN: the Vivotek driver connection and stream parameters replace this file.
// Until then a Vivotek channel never connects: OnConnect fails without
// talking to the camera.
#include "IPCamNAS/Vivotek/VivoIPCam.h"

BOOL CVivoIPCam::OnConnect(const LITE_CONNECT_PARAM*) { return FALSE; }

BOOL CVivoIPCam::OnDisconnect() {
  StopReceivers();
  SetChStatus(qvCamDisconnect);
  return TRUE;
}

DWORD CVivoIPCam::EstimateVideoBufferSize() { return 0; }
