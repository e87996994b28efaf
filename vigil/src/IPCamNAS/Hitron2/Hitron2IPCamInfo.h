// The Hitron2 family's information module: the model table of its two
// camera generations (the megapixel NX cameras and the model A cameras,
// whose names begin with NL), the registry functions that answer from it,
// model detection from "/config.txt", the encoder settings read and written
// through the camera's PHP pages (key=value answers) and the fixed
// sub-stream capabilities.
//
// The family is dormant: the shipped registry leaves its row out.
// kHitron2InfoRow is the capability row that binds it once a registry lists
// it.
//
// The generation is told by the record's model name: "NX" anywhere makes an
// NX camera, anything else is model A.
//
// Stateless; the camera functions block for their requests (a settings
// write to an NX camera waits for the camera's encoder to restart, about
// 80 s with the default timing table).
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_Hitron2ModelCount = 11;
extern const LITE_MODEL_PARAM sm_Hitron2ModelParam[sm_Hitron2ModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kHitron2Models{sm_Hitron2ModelParam, sm_Hitron2ModelCount};

extern const IPCamInfoItem kHitron2InfoRow;

// TRUE for the NX generation (the name holds "NX").
bool Hitron2IsNX(const char* modelName);

// The value after the first occurrence of opt anywhere in header: blanks,
// CR, LF and double quotes after it skipped, the value up to CR, LF, a
// double quote, a blank, '&' or the end of the text, cut to retSize - 1
// characters. FALSE, ret untouched, when opt does not occur.
BOOL Hitron2GetOptionsAsString2(const char* header, const char* opt, char* ret, int retSize);

BOOL Hitron2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL Hitron2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Writes the changed video settings and, when asked, the audio switch. An
// NX camera is then given time and its second stream is put back to the
// recorder's sub-stream form. TRUE only when video and audio both went
// through: a call without a video change answers FALSE.
BOOL Hitron2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER Hitron2CheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL Hitron2GetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL Hitron2IsSupportMD(const char* modelName);
int Hitron2SupportedProtocols(const char* modelName);
LITE_PROTOCOL Hitron2GetDefaultProtocol(const char* modelName);
// TCP, UDP and HTTP for a listed model.
BOOL Hitron2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host" without a slash for port 80, 0 or below; "http://host:port/".
BOOL Hitron2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int Hitron2GetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT Hitron2IsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL Hitron2GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
