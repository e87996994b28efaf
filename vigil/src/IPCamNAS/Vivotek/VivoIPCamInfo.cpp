// STAND-IN: failure values only; the Vivotek family replaces this file.
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"

BOOL VivoAutoDetectModule(LITE_CONNECT_PARAM*, BOOL&) { return FALSE; }
BOOL VivoGetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
BOOL VivoSetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
LITE_MANUFACTURER VivoCheckManufacturer(LITE_BRAND, const char*) { return LITE_MANUFACTORER_NONE; }
const LITE_MODEL_PARAM* VivoGetModelParam(LITE_BRAND, int* rowCount) {
  if (rowCount) *rowCount = -1;
  return nullptr;
}
BOOL VivoGetIOInfo(const char*, int&, int&) { return FALSE; }
BOOL VivoIsSupportMD(const char*) { return FALSE; }
int VivoSupportedProtocols(const char*) { return IPCAM_SUPPORTED_PROTOCOL_ERROR; }
LITE_PROTOCOL VivoGetDefaultProtocol(const char*) { return LITE_PROTOCOL_NONE; }
BOOL VivoIsProtocolEnabled(LITE_PROTOCOL, const char*) { return FALSE; }
BOOL VivoGetWebInterfaceUrl(LITE_CONNECT_PARAM*, QvString&, void*) { return FALSE; }
int VivoGetCamNumInfo(const char*) { return -1; }
BOOL VivoGetDefaultUserNamePassword(LITE_CONNECT_PARAM*, char*, char*) { return FALSE; }
DUAL_STREAM_SUPPORT VivoIsSupportDualStreaming(LITE_CONNECT_PARAM*) { return kDUAL_STREAM_SUPPORT_NONE; }
BOOL VivoGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM*) { return FALSE; }
