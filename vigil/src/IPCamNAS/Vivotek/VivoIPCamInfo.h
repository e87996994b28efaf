// The Vivotek family's row of the camera family registry: the answers to
// the recorder core's model, I/O, protocol, account and sub-stream questions
// from the model table, the auto-detection that asks a camera for its model,
// and the video-settings reader and writer (VivoVideoParam.h).
//
// Reentrant, except VivoGetModelParam, whose shared result array is filled
// once (thread-safely) and never changes afterwards. Auto-detection and the
// settings functions block the caller while they talk to the camera.
#pragma once

#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "core/IPCamConstLite.h"

// Asks the camera (HostIP, Port, UserName, Password) for its model id
// ("/cgi-bin/sysinfo.cgi", value "Model") and fills ModelName, Brand,
// Manufacturer and Protocol from the first table row whose reported id
// occurs in it (two revisions of the TC-126 told apart by the id's
// revision digits). FALSE, record untouched, otherwise. Never sets
// socketFailed.
BOOL VivoAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL VivoGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL VivoSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// LITE_MANUFACTORER_VIVOTEK when a row has this brand and exactly this name.
LITE_MANUFACTURER VivoCheckManufacturer(LITE_BRAND brand, const char* modelName);
// All 139 rows (Brand and Name filled) when any row has the brand, with
// *rowCount 139; else null and -1.
const LITE_MODEL_PARAM* VivoGetModelParam(LITE_BRAND brand, int* rowCount);
// The questions below find the first row whose name starts with the text.
BOOL VivoGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL VivoIsSupportMD(const char* modelName);  // always TRUE
int VivoSupportedProtocols(const char* modelName);
LITE_PROTOCOL VivoGetDefaultProtocol(const char* modelName);
BOOL VivoIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host/" (port 80 or not positive) or "http://host:port/" for a
// model of the record's brand.
BOOL VivoGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int VivoGetCamNumInfo(const char* modelName);
// The brand's factory account, from the core's camera-account settings.
BOOL VivoGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);
// The following look the model up by its exact name.
DUAL_STREAM_SUPPORT VivoIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL VivoGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// The series of the record's model; Series_Unknown for an unknown one.
VIVO_SERIES VivoGetModelSeries(LITE_CONNECT_PARAM param);

// The family's capability row, which the daemon's shipped list names.
inline constexpr IPCamInfoItem kVivoInfoRow = {TRUE,
                                               LITE_MANUFACTORER_VIVOTEK,
                                               VivoAutoDetectModule,
                                               VivoGetVideoParam,
                                               VivoSetVideoParam,
                                               VivoCheckManufacturer,
                                               VivoGetModelParam,
                                               VivoGetIOInfo,
                                               VivoIsSupportMD,
                                               VivoSupportedProtocols,
                                               VivoGetDefaultProtocol,
                                               VivoIsProtocolEnabled,
                                               VivoGetWebInterfaceUrl,
                                               VivoGetCamNumInfo,
                                               VivoGetDefaultUserNamePassword,
                                               VivoIsSupportDualStreaming,
                                               VivoGetSubStreamParam,
                                               nullptr};
