// STAND-IN: failure values only; the Hunt family replaces this file.
#include "IPCamNAS/Hunt/HuntIPCamInfo.h"

BOOL HuntAutoDetectModule(LITE_CONNECT_PARAM*, BOOL&) { return FALSE; }
BOOL HuntGetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
BOOL HuntSetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
LITE_MANUFACTURER HuntCheckManufacturer(LITE_BRAND, const char*) { return LITE_MANUFACTORER_NONE; }
BOOL HuntGetIOInfo(const char*, int&, int&) { return FALSE; }
BOOL HuntIsSupportMD(const char*) { return FALSE; }
int HuntSupportedProtocols(const char*) { return IPCAM_SUPPORTED_PROTOCOL_ERROR; }
LITE_PROTOCOL HuntGetDefaultProtocol(const char*) { return LITE_PROTOCOL_NONE; }
BOOL HuntIsProtocolEnabled(LITE_PROTOCOL, const char*) { return FALSE; }
BOOL HuntGetWebInterfaceUrl(LITE_CONNECT_PARAM*, QvString&, void*) { return FALSE; }
int HuntGetCamNumInfo(const char*) { return -1; }
DUAL_STREAM_SUPPORT HuntIsSupportDualStreaming(LITE_CONNECT_PARAM*) { return kDUAL_STREAM_SUPPORT_NONE; }
BOOL HuntGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM*) { return FALSE; }

// No model is known yet: every row is blank (brand NONE, empty name).
const LITE_MODEL_PARAM sm_HuntModelParam[kHuntModelCount] = {};
