// The Sony family's information module: its model table (network cameras and
// video servers; the row order decides the settings' model groups), the
// registry functions that answer from it, the family's model detection over
// the camera's inquiry interface and the inquiry-reply reader.
//
// The family is dormant: the shipped registry leaves its rows out.
// kSonyInfoRow is the capability row that binds it once a registry lists it.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check and the
// detection's first step, which want the whole name.
//
// Stateless; any thread. The detection blocks for its inquiries.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_SonyModelCount = 61;
extern const LITE_MODEL_PARAM sm_SonyModelParam[sm_SonyModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kSonyModels{sm_SonyModelParam, sm_SonyModelCount};

extern const IPCamInfoItem kSonyInfoRow;

// LITE_MANUFACTORER_SONY for brand Sony and a name equal to a row's, or
// equal to one once a final 'N' or 'P' (the NTSC and PAL variants) is
// dropped; LITE_MANUFACTORER_NONE else. The name is left as it is.
LITE_MANUFACTURER SonyCheckManufacturer(LITE_BRAND brand, const char* modelName);
// The same for a writable name, which loses its variant letter when that
// made the match (a record's ModelName becomes the listed name).
LITE_MANUFACTURER SonyCheckManufacturerAndTrim(LITE_BRAND brand, char* modelName);
int SonyGetCamNumInfo(const char* modelName);
// HTTP for a listed model.
LITE_PROTOCOL SonyGetDefaultProtocol(const char* modelName);
// Only HTTP, for a listed model.
BOOL SonyIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int SonySupportedProtocols(const char* modelName);
BOOL SonyIsSupportMD(const char* modelName);
BOOL SonyGetIOInfo(const char* modelName, int& diCount, int& doCount);
// The twelve models whose motion detection is restricted (whole names).
BOOL SonyIsMotionRestrictionModel(const char* modelName);
// 1 for a listed model (prefix) that is a restriction model, else 0.
int SonyGetMotionRestrictionValue(const char* modelName);
// Every record.
DUAL_STREAM_SUPPORT SonyIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG, 0.1~10 fps, QCIF~FullHD for both sub-streams.
BOOL SonyGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// The camera's web page; two older models have their own.
BOOL SonyGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
// The index of item in a ';' list: the ';' before its first occurrence (a
// plain substring search); -1 when it does not occur.
int SonyGetResolutionPosition(const char* list, const char* item);
// A field of an inquiry reply ("a=1&ModelName=SNC-CH220&..."): the first
// occurrence of name, '=' right after it, the value up to the next '&' or
// the end, into value (valueSize bytes). FALSE, value untouched, when the
// name is missing, lacks its '=' or the value does not fit.
BOOL SonyGetOptionsAsString2(const char* reply, const char* name, char* value, int valueSize);
// Asks the camera's system inquiries for its model name; see the .cpp.
BOOL SonyAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);

// Video settings over the inquiry and setting pages (SonyVideoParam.cpp).
// The reader offers the choices of the model's group and reports whether
// the model-name inquiry was answered; the writer sends the chosen values
// and reports its last request, then waits for the camera to apply them.
BOOL SonyGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL SonySetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
