// The Toshiba family's settings module: the IK-WB21A camera, driven through
// its "/api" CGIs with Basic credentials. Its settings pages answer in
// sections ("[Camera-General]") of lines "Name (value)"; ToshibaGetValue
// reads one such line, for this module and the driver. Detection reads the
// title of the camera's status page.
//
// The family is dormant: the shipped registry leaves its rows out.
// kToshibaInfoRow is the capability row that binds it once a registry
// lists it (brand Toshiba enabled too). It has no model-list function.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int IK_WB21A = 0;
constexpr int ToshibaModelInvalid = -1;
constexpr int sm_ToshibaModelCount = 1;
extern const LITE_MODEL_PARAM sm_ToshibaModelParam[sm_ToshibaModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kToshibaModels{sm_ToshibaModelParam, sm_ToshibaModelCount};

extern const IPCamInfoItem kToshibaInfoRow;

BOOL ToshibaAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL ToshibaGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// FALSE when one of its three orders was not answered with status 200.
BOOL ToshibaSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER ToshibaCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL ToshibaGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL ToshibaIsSupportMD(const char* modelName);
int ToshibaSupportedProtocols(const char* modelName);
LITE_PROTOCOL ToshibaGetDefaultProtocol(const char* modelName);
BOOL ToshibaIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL ToshibaGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int ToshibaGetCamNumInfo(const char* modelName);

// The first line of text, up to its CR LF, into line (size bytes). FALSE,
// with an assertion line, when it does not end within size - 1 characters.
BOOL ToshibaGetScanLine(const char* text, char* line, int size);
// The value of the first line of text when it reads "<name>(<value>)" (name
// with its trailing blank, the line at most 63 characters) into value
// (size bytes, cut to fit); the start of the next line, or null.
const char* ToshibaGetValue(const char* name, const char* text, char* value, int size);
// The three settings pages read into video; FALSE for a missing section or
// a line not as expected (values read before stay).
BOOL ParseToshibaWB21AParam(const char* general, const char* frameRate, const char* sound, CAMERA_VIDEO_PARAM* video);
