// STAND-IN: the Vivotek driver connection, stream parameters and packet typing replace this file.
// Until then a Vivotek channel never connects: OnConnect fails without
// talking to the camera, and no frame is typed.
#include "IPCamNAS/Vivotek/VivoIPCam.h"

BOOL CVivoIPCam::OnConnect(const LITE_CONNECT_PARAM*) { return FALSE; }

BOOL CVivoIPCam::OnDisconnect() {
  StopReceivers();
  SetChStatus(qvCamDisconnect);
  return TRUE;
}

DWORD CVivoIPCam::EstimateVideoBufferSize() { return 0; }

DWORD CVivoIPCam::EstimateAudioBufferSize() { return 0; }

BOOL CVivoIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CVivoIPCam::GetAudioPacketType(PacketType*) { return FALSE; }
