// STAND-IN: failure values only; the Orvel2 family replaces this file.
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"

BOOL Orvel2AutoDetectModule(LITE_CONNECT_PARAM*, BOOL&) { return FALSE; }
BOOL Orvel2GetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
BOOL Orvel2SetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
LITE_MANUFACTURER Orvel2CheckManufacturer(LITE_BRAND, const char*) { return LITE_MANUFACTORER_NONE; }
BOOL Orvel2GetIOInfo(const char*, int&, int&) { return FALSE; }
BOOL Orvel2IsSupportMD(const char*) { return FALSE; }
int Orvel2SupportedProtocols(const char*) { return IPCAM_SUPPORTED_PROTOCOL_ERROR; }
LITE_PROTOCOL Orvel2GetDefaultProtocol(const char*) { return LITE_PROTOCOL_NONE; }
BOOL Orvel2IsProtocolEnabled(LITE_PROTOCOL, const char*) { return FALSE; }
BOOL Orvel2GetWebInterfaceUrl(LITE_CONNECT_PARAM*, QvString&, void*) { return FALSE; }
int Orvel2GetCamNumInfo(const char*) { return -1; }
DUAL_STREAM_SUPPORT Orvel2IsSupportDualStreaming(LITE_CONNECT_PARAM*) { return kDUAL_STREAM_SUPPORT_NONE; }
BOOL Orvel2GetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM*) { return FALSE; }

// No model is known yet: every row is blank (brand NONE, empty name).
const LITE_MODEL_PARAM sm_Orvel2ModelParam[kOrvel2ModelCount] = {};
