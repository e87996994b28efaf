// The Dahua family's information module: its model table (five cameras
// whose CGI programs answer "key=value" lines), the registry functions that
// answer from it, the resolution names of these cameras, model detection
// and the encoder settings of "/cgi-bin/encode.cgi" and
// "/cgi-bin/configManager.cgi".
//
// The family is dormant: the shipped registry leaves its row out.
// kDahuaInfoRow is the capability row that binds it once a registry lists
// it.
//
// The manufacturer check, the dual-streaming answer and the driver want
// whole names; every other lookup takes the first row whose name begins
// with the given one. Every setting exists per camera stream, "Main" (RTSP
// subtype 0) or "Extra" (subtype 1); the camera channel in keys and CGI
// arguments is the record's Channel - 1.
//
// An "HF3211" serves the D1 size from its "Extra" stream: which stream the
// recorder uses is the saved resolution of "cameraparam.ini".
//
// Stateless; the camera functions block for their requests.
#pragma once

#include <vector>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_DahuaModelCount = 5;
extern const LITE_MODEL_PARAM sm_DahuaModelParam[sm_DahuaModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kDahuaModels{sm_DahuaModelParam, sm_DahuaModelCount};

extern const IPCamInfoItem kDahuaInfoRow;

// Receive wait of every camera request of the family.
constexpr DWORD kDahuaRecvMs = 20000;

// The value of key (first occurrence anywhere) after blanks, CR or LF and a
// '=', up to a blank, CR, LF or the end, into out. FALSE, out untouched,
// without the key, without the '=' or when the value does not fit
// outSize - 1 characters.
BOOL DahuaGetOptionsAsString(const char* text, const char* key, char* out, int outSize);

// The size text of a resolution name ("D1" gives "704x480", "704x576" under
// exactly "PAL"); a name the table does not know comes back unchanged.
QvString DahuaConvertResNameToResSize(const char* name, const char* standard);
// The number before the first 'x' ("704x480": 704) and the one after it
// (480). A text without 'x' gives its leading number as the width and 0 as
// the height.
int DahuaGetResolutionWidth(const QvString& size);
int DahuaGetResolutionHeight(const QvString& size);
// The frame-rate ceiling at the largest size and the overall one of a
// listed model; FALSE, nothing written, for a null pointer or another model.
BOOL DahuaGetMaxResolutionFPS_MaxFPS(const char* modelName, int* maxResFps, int* fpsMax, const char* standard);

// The bit rates offered for min..max: from max down in five steps of
// (max - min) / 5, the last gap taking the remainder, ending in min
// ("56", "8192": 8192;6565;4938;3311;1684;56). A span under five (step 0)
// gives max and min only; max alone when they are equal.
std::vector<int> DahuaBitRateList(int min, int max);
// The entry a camera's bit rate becomes: max above max, min below min,
// else the equal or nearest entry, the higher at equal distance.
int DahuaChooseBitRate(const std::vector<int>& list, int min, int max, int current);

// Exact-name predicates: "HF3211" serves D1 from its "Extra" stream (and
// then resolution, when given, becomes "D1"), paces its sub-streams by
// size, and is the model that would want a camera shut-down (nothing acts
// on that).
BOOL DahuaNeedMultiStreamCheck(const char* modelName, QvString* resolution);
BOOL DahuaNeedCountBitrateModels(const char* modelName);
BOOL DahuaNeedShutdownCamera(const char* modelName);

LITE_MANUFACTURER DahuaCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL DahuaGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL DahuaIsSupportMD(const char* modelName);
int DahuaSupportedProtocols(const char* modelName);
LITE_PROTOCOL DahuaGetDefaultProtocol(const char* modelName);
// TCP and UDP for a listed model; never HTTP.
BOOL DahuaIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host" or "http://host:port/" for a listed model (no brand check).
BOOL DahuaGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int DahuaGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT DahuaIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL DahuaGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The camera's "deviceType" names a row (or holds "F728WP": "HF3211");
// TRUE with model, brand and family written into the record.
BOOL DahuaAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// Lists and current values of the stream in use; an MJPEG or "CBR" stream
// offers bit rates as its quality and a camera bit rate off the list is
// written back. TRUE when the three configuration pages answered.
BOOL DahuaGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// The changed wishes in two "setConfig" requests; TRUE when the camera
// accepted both and the choice was saved.
BOOL DahuaSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
