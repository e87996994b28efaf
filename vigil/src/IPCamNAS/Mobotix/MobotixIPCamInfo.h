// The Mobotix family's information module: the twenty models the recorder
// drives, the registry functions that answer from them, the model detection
// from the camera's information page, and the small parsers of the camera's
// answers.
//
// The family is dormant: the shipped registry leaves its rows out;
// kMobotixInfoRow binds it once a registry lists it.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check and the
// dual-stream answer, which want the whole name.
//
// Stateless; any thread; the detection blocks for its request.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// The order is the model index: keep it.
constexpr int sm_MobotixModelCount = 20;
extern const LITE_MODEL_PARAM sm_MobotixModelParam[sm_MobotixModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kMobotixModels{sm_MobotixModelParam, sm_MobotixModelCount};

extern const IPCamInfoItem kMobotixInfoRow;

LITE_MANUFACTURER MobotixCheckManufacturer(LITE_BRAND brand, const char* model);
int MobotixGetCamNumInfo(const char* model);
// HTTP for a listed model.
LITE_PROTOCOL MobotixGetDefaultProtocol(const char* modelName);
BOOL MobotixIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int MobotixSupportedProtocols(const char* model);
BOOL MobotixIsSupportMD(const char* model);
BOOL MobotixGetIOInfo(const char* model, int& diNum, int& doNum);
// "http://host" (port 80, 0 or negative; no slash) or "http://host:port/",
// for a listed model of any brand.
BOOL MobotixGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
// Whole names of the table.
DUAL_STREAM_SUPPORT MobotixIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG: 3 fps CIF and 2 fps QCIF.
BOOL MobotixGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);
// Finds the model named on "/control/camerainfo"; socket failure is not
// reported (the registry goes on with the next family).
BOOL MobotixAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);

// The camera's frame rate, quality, size and stream format with their
// choices, and the audio switch stored for the channel (MobotixVideoParam.cpp).
BOOL MobotixGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// Writes format, audio switch, frame rate, quality and size, whatever the
// change flags say; TRUE when all five took.
BOOL MobotixSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);

// Parsers of the camera's answers: the value after name (its first
// occurrence; blanks, CR, LF and double quotes skipped) up to CR, LF, a
// double quote, a blank or the end, cut to 15 characters (value holds 16
// bytes). TRUE when name occurs. String3 also ends a value at 'x'.
BOOL MobotixGetOptionsAsString2(const char* text, const char* name, char* value);
BOOL MobotixGetOptionsAsString3(const char* text, const char* name, char* value);
BOOL MobotixGetOptionsAsString(const char* text, const char* name, char* value);
// Blanks, CR and LF, then "=" must follow; the value ends at CR, LF or ';'.
BOOL MobotixMDGetOptionsAsString(const char* text, const char* name, char* value);
