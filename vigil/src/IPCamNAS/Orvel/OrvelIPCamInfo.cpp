// STAND-IN: failure values only; the Orvel family replaces this file.
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"

BOOL OrvelAutoDetectModule(LITE_CONNECT_PARAM*, BOOL&) { return FALSE; }
BOOL OrvelGetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
BOOL OrvelSetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
LITE_MANUFACTURER OrvelCheckManufacturer(LITE_BRAND, const char*) { return LITE_MANUFACTORER_NONE; }
BOOL OrvelGetIOInfo(const char*, int&, int&) { return FALSE; }
BOOL OrvelIsSupportMD(const char*) { return FALSE; }
int OrvelSupportedProtocols(const char*) { return IPCAM_SUPPORTED_PROTOCOL_ERROR; }
LITE_PROTOCOL OrvelGetDefaultProtocol(const char*) { return LITE_PROTOCOL_NONE; }
BOOL OrvelIsProtocolEnabled(LITE_PROTOCOL, const char*) { return FALSE; }
BOOL OrvelGetWebInterfaceUrl(LITE_CONNECT_PARAM*, QvString&, void*) { return FALSE; }
int OrvelGetCamNumInfo(const char*) { return -1; }
DUAL_STREAM_SUPPORT OrvelIsSupportDualStreaming(LITE_CONNECT_PARAM*) { return kDUAL_STREAM_SUPPORT_NONE; }
BOOL OrvelGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM*) { return FALSE; }

// No model is known yet: every row is blank (brand NONE, empty name).
const LITE_MODEL_PARAM sm_OrvelModelParam[kOrvelModelCount] = {};
