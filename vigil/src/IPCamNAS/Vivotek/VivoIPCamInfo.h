// STAND-IN until the Vivotek family is built: the registry row's functions of
// the Vivotek camera family. Every function gives its failure value, so the
// registry treats each Vivotek camera as unknown.
//
// Thread-safe: no state.
#pragma once

#include "core/IPCamConstLite.h"

BOOL VivoAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL VivoGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL VivoSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER VivoCheckManufacturer(LITE_BRAND brand, const char* modelName);
const LITE_MODEL_PARAM* VivoGetModelParam(LITE_BRAND brand, int* rowCount);
BOOL VivoGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL VivoIsSupportMD(const char* modelName);
int VivoSupportedProtocols(const char* modelName);
LITE_PROTOCOL VivoGetDefaultProtocol(const char* modelName);
BOOL VivoIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL VivoGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int VivoGetCamNumInfo(const char* modelName);
BOOL VivoGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);
DUAL_STREAM_SUPPORT VivoIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL VivoGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
