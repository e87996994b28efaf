// The Samsung5 family's information module: its model table (Samsung
// cameras streamed over SVNP), the registry functions that answer from it,
// the model detection and the reading and writing of the camera's stream
// profiles through its CGI pages (HTTP with Digest authentication).
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_Samsung5ModelCount = 10;
extern const LITE_MODEL_PARAM sm_Samsung5ModelParam[sm_Samsung5ModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kSamsung5Models{sm_Samsung5ModelParam, sm_Samsung5ModelCount};

// The family's capability row.
extern const IPCamInfoItem kSamsung5InfoRow;

LITE_MANUFACTURER Samsung5CheckManufacturer(LITE_BRAND brand, const char* model);
int Samsung5GetCamNumInfo(const char* model);
LITE_PROTOCOL Samsung5GetDefaultProtocol(const char* model);
// TCP only.
BOOL Samsung5IsProtocolEnabled(LITE_PROTOCOL protocol, const char* model);
int Samsung5SupportedProtocols(const char* model);
BOOL Samsung5IsSupportMD(const char* model);
BOOL Samsung5GetIOInfo(const char* model, int& diNum, int& doNum);
BOOL Samsung5GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
DUAL_STREAM_SUPPORT Samsung5IsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG, 0.1 to 10 fps, CIF to SXGA for both sub-streams, any model.
BOOL Samsung5GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// Reads the camera's "ModelName"; TRUE whenever the camera names one, listed
// or not (a listed one is written as its row's name, "SNP-5200" as
// "SNP-5200/H"), with brand, manufacturer and TCP set.
BOOL Samsung5AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);
// The current profile of the saved stream format (MPEG-4 when none is
// saved) and the option lists of the model; TRUE when both pages were read.
BOOL Samsung5GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Sends the changed profile and saves the stream format.
BOOL Samsung5SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// The value after key, blanks and line ends, and a ':' up to CR, LF or the
// end, cut to valueSize - 1 characters; FALSE, value untouched, when the
// key or the ':' is missing.
BOOL Samsung5GetOptionsAsString(const char* text, const char* key, char* value, int valueSize);

// GET path with Digest authentication (the record's account) within the
// family's wait; TRUE for status 200 with the body (as text, cut to fit)
// in body. socketFailed (may be null) tells whether no connection was made.
// recvMs 0 takes the family's 6000 ms (the kit's detection wait).
BOOL Samsung5HttpGet(const char* host, long port, const char* user, const char* password, const char* path, char* body,
                     int bodySize, BOOL* socketFailed = nullptr, DWORD recvMs = 0);
