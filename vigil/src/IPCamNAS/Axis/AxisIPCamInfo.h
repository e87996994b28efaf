// The Axis family's information module: its model table (Axis cameras and
// video servers, and four Videosec models that answer the same parameter
// interface), the registry functions that answer from it, the family's
// model detection and parameter-listing reader, and the camera's video
// settings (AxisVideoParam.cpp).
//
// The family is dormant: the shipped registry leaves its rows out.
// kAxisInfoRow is the capability row that binds it once a registry lists it.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check and the
// dual-stream answer, which want the whole name. No lookup compares the
// row's brand with the camera's.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_AxisModelCount = 110;
extern const LITE_MODEL_PARAM sm_AxisModelParam[sm_AxisModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kAxisModels{sm_AxisModelParam, sm_AxisModelCount};

// The family's capability row (registry functions below).
extern const IPCamInfoItem kAxisInfoRow;

// LITE_MANUFACTORER_AXIS for brand Axis or Videosec and a name equal to a
// row's; LITE_MANUFACTORER_NONE else.
LITE_MANUFACTURER AxisCheckManufacturer(LITE_BRAND brand, const char* modelName);
int AxisGetCamNumInfo(const char* modelName);
// HTTP for a listed model.
LITE_PROTOCOL AxisGetDefaultProtocol(const char* modelName);
// Every protocol of a listed model.
BOOL AxisIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int AxisSupportedProtocols(const char* modelName);
BOOL AxisIsSupportMD(const char* modelName);
BOOL AxixGetIOInfo(const char* modelName, int& diCount, int& doCount);
// Only whole names; every listed model but "P8221".
DUAL_STREAM_SUPPORT AxisIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG at 5 fps; QVGA/QQVGA for Videosec, CIF/QCIF for other brands.
BOOL AxisGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// "http://host[:port]/operator/basic.shtml" for an Axis-brand record of a
// listed model.
BOOL AxisGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);

// Asks the camera for its product number and brand; see the .cpp.
BOOL AxisAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// The model name a camera's product number stands for ("M3114-VE" is
// stored as "M3114-R"); other numbers as given.
const char* AxisMapProductNumber(const char* product);

// A parameter of a listing ("Brand.ProdNbr=P1344" lines): the first
// occurrence of name, blanks and line ends skipped, '=' required, the value
// to the end of its line into value (valueSize bytes). FALSE, value
// untouched, when the name is missing, lacks its '=' or the value does not
// fit.
BOOL AxisGetOptionsAsString(const char* text, const char* name, char* value, int valueSize);
// The same read as a number; the value ends at a blank or ';' too.
BOOL AxisGetOptionsAsInt(const char* text, const char* name, int& value);

// Video settings over the parameter interface (AxisVideoParam.cpp).
BOOL AxisGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL AxisSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// The stream profile 1-13 of the camera's channel whose format and
// resolution equal the given ones; -1 when none or unreachable.
int GetProfileNumber(LITE_CONNECT_PARAM* param, const char* format, const char* resolution, int channelIndex);
// Appends, for each quality from lowQuality to highQuality, the pair
// (quality, "1;2;...;maxRate") to both lists.
void PrepareFramerateListbyQuality(int maxRate, int lowQuality, int highQuality, QvStringPairs& names,
                                   QvStringPairs& values);
