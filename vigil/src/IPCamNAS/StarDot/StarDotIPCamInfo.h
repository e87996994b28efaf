// The StarDot family's information module: its model table (cameras and
// the ExpressXL video servers; "SDH" names are the H.264 models), the
// registry functions that answer from it, the detection from "/info.cgi",
// the family's reply parsers, and the encoder settings with the resolution
// cache "StarDotResolution.ini" (StarDotVideoParam.cpp).
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Lookups take the first row whose name begins with the given one (prefix),
// except the manufacturer check and the dual-stream answer (whole name).
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_StarDotModelCount = 8;
extern const LITE_MODEL_PARAM sm_StarDotModelParam[sm_StarDotModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kStarDotModels{sm_StarDotModelParam, sm_StarDotModelCount};

extern const IPCamInfoItem kStarDotInfoRow;

BOOL StarDotAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);
LITE_MANUFACTURER StarDotCheckManufacturer(LITE_BRAND brand, const char* model);
int StarDotGetCamNumInfo(const char* model);
BOOL StarDotGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL StarDotIsSupportMD(const char* model);
LITE_PROTOCOL StarDotGetDefaultProtocol(const char* modelName);
// HTTP only.
BOOL StarDotIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int StarDotSupportedProtocols(const char* model);
// "http://host" (no slash) at port 80, 0 or below, else "http://host:port/".
BOOL StarDotGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
DUAL_STREAM_SUPPORT StarDotIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG thumbnails at CIF, 3 and 1 a second, for any model.
BOOL StarDotGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);

// The value after key (first occurrence; keys carry their "=" and may begin
// with a line feed): leading blanks, CR, LF and double quotes skipped, then
// up to CR, LF or a double quote (1) or also a blank (2), into ret of
// retSize bytes. FALSE, ret untouched, without the key or when the value
// does not fit.
BOOL StarDotGetOptionsAsString1(const char* header, const char* opt, char* ret, int retSize);
BOOL StarDotGetOptionsAsString2(const char* header, const char* opt, char* ret, int retSize);
// The value after key (blanks, CR and LF skipped, up to CR or LF, at most
// 127 characters) read as a decimal integer.
BOOL StarDotGetOptionsAsInt1(const char* header, const char* opt, int& ret);
// The "&"-separated form: "=" must follow the key; up to '&'.
BOOL StarDotGetOptionsAsInt2(const char* header, const char* opt, int& ret);

// A resolution list: up to 100 texts of at most 63 characters.
constexpr int kStarDotMaxResolutions = 100;
typedef char StarDotList[kStarDotMaxResolutions][64];

// The channel's cached resolutions (or frame-rate maxima); TRUE when the
// count is above 0. A count above 100 reads the first 100.
BOOL StarDotLoadResolutionListFromIni(int id, StarDotList list, int& count);
BOOL StarDotLoadMaxFPSFromIni(int id, StarDotList list, int& count);
// Parses a resolution reply (lines "n,field,field..."; the H.264 form
// carries the highest frame rate as second field), rewrites the channel's
// section and fills list and count. Lines past 100 are ignored, a text over
// 63 characters is refused (its entry stays empty). FALSE only when the
// file cannot be written.
BOOL StarDotSaveResolutionListFromIni(int id, const char* reply, StarDotList list, int& count, BOOL h264);

BOOL StarDotGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
BOOL StarDotSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
