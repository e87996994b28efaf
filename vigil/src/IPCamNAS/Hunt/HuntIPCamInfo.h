// STAND-IN until the Hunt family is built: the registry row's functions of
// the Hunt camera family. Every function gives its failure value, so the
// registry treats each Hunt camera as unknown.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

BOOL HuntAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL HuntGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL HuntSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER HuntCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL HuntGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL HuntIsSupportMD(const char* modelName);
int HuntSupportedProtocols(const char* modelName);
LITE_PROTOCOL HuntGetDefaultProtocol(const char* modelName);
BOOL HuntIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL HuntGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int HuntGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT HuntIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL HuntGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The family's model table; the row's position is the family's model index.
// The registry's HuntGetModelParam hands it out for LITE_BRAND_TOLMO.
constexpr int kHuntModelCount = 26;
extern const LITE_MODEL_PARAM sm_HuntModelParam[kHuntModelCount];
