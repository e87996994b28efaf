// STAND-IN until the Orvel2 family is built: the registry row's functions of
// the Orvel2 camera family. Every function gives its failure value, so the
// registry treats each Orvel2 camera as unknown.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

BOOL Orvel2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL Orvel2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL Orvel2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER Orvel2CheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL Orvel2GetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL Orvel2IsSupportMD(const char* modelName);
int Orvel2SupportedProtocols(const char* modelName);
LITE_PROTOCOL Orvel2GetDefaultProtocol(const char* modelName);
BOOL Orvel2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL Orvel2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int Orvel2GetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT Orvel2IsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL Orvel2GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The family's model table; the row's position is the family's model index.
// The registry's Orvel2GetModelParam hands it out for LITE_BRAND_TOLMO.
constexpr int kOrvel2ModelCount = 42;
extern const LITE_MODEL_PARAM sm_Orvel2ModelParam[kOrvel2ModelCount];
