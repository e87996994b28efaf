// STAND-IN until the Orvel family is built: the registry row's functions of
// the Orvel camera family. Every function gives its failure value, so the
// registry treats each Orvel camera as unknown.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

BOOL OrvelAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL OrvelGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL OrvelSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER OrvelCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL OrvelGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL OrvelIsSupportMD(const char* modelName);
int OrvelSupportedProtocols(const char* modelName);
LITE_PROTOCOL OrvelGetDefaultProtocol(const char* modelName);
BOOL OrvelIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL OrvelGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int OrvelGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT OrvelIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL OrvelGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The family's model table; the row's position is the family's model index.
// The registry's OrvelGetModelParam hands it out for LITE_BRAND_TOLMO.
constexpr int kOrvelModelCount = 10;
extern const LITE_MODEL_PARAM sm_OrvelModelParam[kOrvelModelCount];
