// The CNB family's information module: the model table, the registry
// functions that answer from it, the camera's detection from its system
// list, and the reader and writer of its video settings, all through the
// parameter CGI "/cgi-bin/Param.cgi" (one short request each, Basic
// credentials of the record).
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Lookups take the first row in table order whose name begins with the
// given one (prefix), except the manufacturer check and the dual-stream
// answers (whole name). The T models ("IDC4000T", "IVC4000T") have no row;
// a few functions know them by name.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_CNBModelCount = 19;
extern const LITE_MODEL_PARAM sm_CNBModelParam[sm_CNBModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kCNBModels{sm_CNBModelParam, sm_CNBModelCount};

// The family's capability row.
extern const IPCamInfoItem kCNBInfoRow;

BOOL CNBAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);
LITE_MANUFACTURER CNBCheckManufacturer(LITE_BRAND brand, const char* model);
BOOL CNBGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL CNBIsSupportMD(const char* model);
BOOL CNBIsProtocolEnabled(LITE_PROTOCOL protocol, const char* model);
int CNBSupportedProtocols(const char* model);
// HTTP for the T models, TCP for a model of the table.
LITE_PROTOCOL CNBGetDefaultProtocol(const char* model);
int CNBGetCamNumInfo(const char* model);
BOOL CNBGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
DUAL_STREAM_SUPPORT CNBIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL CNBGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// The three megapixel models that stream twice.
BOOL CNBIsSupportDualStreamModels(const char* modelName);
// The twelve D1 models.
BOOL CNBIsD1Model(const char* modelName);

// "key = value" lines of the camera's lists, the key found as a plain
// substring (first occurrence). The text value runs to the line end and is
// cut to valueSize - 1 characters; the number is read with "%d" from the
// text up to CR, LF or ';'. FALSE, value untouched, when the key or its '='
// is missing (or no number was read).
BOOL CNBGetOptionsAsString(const char* text, const char* key, char* value, int valueSize);
BOOL CNBGetOptionsAsInt(const char* text, const char* key, int& value);

BOOL CNBGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL CNBSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
