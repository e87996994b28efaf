// The Sanyo family's information module: the model table with each model's
// hardware series and TV format, the registry functions that answer from
// it, the camera's detection from its status page, the reader of status
// replies ("key:(value)"), and the two session functions through which the
// family talks to a camera: the session cookie "NOBSESS" (fetched from
// "/index.html" and cached per channel in "SanyoCookie.ini" in the
// temporary folder, shared by the daemon and the web commands) and one CGI
// request carrying credentials and cookie.
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Lookups take the first row in table order whose name begins with the
// given one (prefix), except the manufacturer check and the dual-stream
// answer (whole name); each 60-Hz row stands before its "P" twin.
//
// Stateless except SanyoGetModelParam's array and the cookie file; any
// thread. The cookie file is guarded by its lock file; it is created 0600
// and a link standing at its name is never followed.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

enum SANYO_SERIES {
  Series_SanyoUnknown = 0,
  Series_HD_1 = 1,
  Series_HD_2 = 2,
  Series_HD_3 = 3,
  Series_HD_4 = 4,
  Series_HD_5 = 5,
  Series_SD_1 = 6,
  Series_SD_2 = 7,
  Series_SD_3 = 8,
  Series_SD_4 = 9,
  Series_SD_5 = 10
};

// LITE_MODEL_PARAM with the series and the TV format (0: 60 Hz, 1: 50 Hz)
// after the name.
struct SANYO_MODEL_PARAM {
  LITE_BRAND Brand;
  char Name[32];
  SANYO_SERIES Series;
  int32_t tvFormat;
  int32_t CamNum;
  int32_t DINum;
  int32_t DONum;
  char VideoCodecDesc[32];
  IPCamVideoCodec VideoCodec;
  char AudioCodecDesc[32];
  IPCamAudioCodec AudioCodec;
  BOOL IsVideoServer;
  int32_t MaxWidth;
  int32_t MaxHeight;
  BOOL IsMegaPixel;
  DWORD PTZCaps;
  BOOL SupportMotionDetect;
};

constexpr int sm_SanyoModelCount = 19;
extern const SANYO_MODEL_PARAM sm_SanyoModelParam[sm_SanyoModelCount];
inline constexpr CamModelRows<SANYO_MODEL_PARAM> kSanyoModels{sm_SanyoModelParam, sm_SanyoModelCount};

BOOL SanyoAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);
LITE_MANUFACTURER SanyoCheckManufacturer(LITE_BRAND brand, const char* model);
// The 19 rows' brands and names (every other field 0); null, count -1, for
// another brand.
const LITE_MODEL_PARAM* SanyoGetModelParam(LITE_BRAND brand, int* counter);
BOOL SanyoGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL SanyoIsSupportMD(const char* model);
// 7 for a model of the table, -1 else.
int SanyoSupportedProtocols(const char* model);
LITE_PROTOCOL SanyoGetDefaultProtocol(const char* modelName);
BOOL SanyoIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL SanyoGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
int SanyoGetCamNumInfo(const char* model);
DUAL_STREAM_SUPPORT SanyoIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL SanyoGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);

// The row index by prefix, -1 when none.
int SanyoGetCamIndex(const char* model);
// The channel's session cookie into Cookie: the cached one while it was
// last used at most 60 s ago (its use is stamped), else (or with reNew) a
// new one from "/index.html". FALSE when the cache cannot be read or
// written, or the camera gives no usable cookie (the cache then stays).
BOOL SanyoGetCookie(const LITE_CONNECT_PARAM* connParam, QvString& Cookie, const char* Base64, BOOL reNew);
// GET cgi with the cookie and the credentials; TRUE when "200 OK" came
// within the answer's first 2048 bytes.
BOOL SanyoSendCGI(const char* hostIP, int port, QvString cgi, const char* Base64, QvString cookie);
// "key:(value)" of a status reply, opt being the key with its ":(". The
// text runs to a blank, CR, LF, ';' or ')'; the number is read with "%d"
// (ret 0 when none follows). FALSE, ret untouched, without the key.
BOOL SanyoGetOptionsAsString(const char* header, const char* opt, QvString& ret);
BOOL SanyoGetOptionsAsInt(const char* header, const char* opt, int& ret);
// "Camera%02d" with the record's ID + 1: the channel's section of the
// family's files.
QvString SanyoSection(long id);
// Stamps the channel's cookie use now in the cookie file (created when
// missing); nothing when the file cannot be used.
void SanyoStampCookie(long camID);
// The path of "SanyoCookie.ini" (for the tests).
std::string SanyoCookiePath();

// ---- Video settings reader (SanyoVideoParam.cpp) ----

// The bit-rate lists of the family: even entries rates in kbit/s, each odd
// entry the indexes of the one before.
extern const char* const sm_Sanyo_Bitrate_MAP[8];

// The camera's encoder settings and the option lists of its series. The
// saved format comes from "cameraparam.ini" (MJPEG, frame rate "5" and
// audio off when none is saved). FALSE for an unknown model, a record
// without credentials, no cookie, a camera that cannot be reached, a reply
// without its end line and a required key missing (the values read before
// it stay).
BOOL SanyoGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// The camera's "rtsp_port:(" from its encoder status.
BOOL SanyoGetRtspPort(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam, int& rtspPort,
                      const QvString& cookie);
// The first number of the rising list not below bitRate; the last when none
// is; empty for an empty list.
void SanyoSetBitrateValue(const char* sValueList, QvString& sValue, int bitRate);
// The piece of the list at index sValue; the last piece when the list ends first.
void SanyoParseBitRate(const char* sValueList, QvString sValue, QvString& fpsValue);
// Copies ptr up to and with its first '>' into header (headerSize bytes)
// from position ret on, terminated, and moves ret past it. FALSE, nothing
// written, for a null ptr, one without '>' or a piece that does not fit.
BOOL SanyoSetOptionsAsString(char* header, int headerSize, const char* ptr, int& ret);
// A status page ("key:(value)" lines ending with the "end" line) of path,
// asked with the credentials and the cookie (followed by ';' with
// cookieSemicolon); FALSE when the camera cannot be reached or the end line
// does not come within limit bytes.
BOOL SanyoReadStatus(const LITE_CONNECT_PARAM* p, const char* path, const char* base64, const QvString& cookie,
                     bool cookieSemicolon, int limit, std::string* reply);

// ---- Video settings writer (SanyoSetVideoParam.cpp) ----

// Writes the record's settings to the camera: within the saved format the
// encoder order (or the picture-shape switch), the transport and the submit
// word, 1 s apart; a new format is switched with fixed starting values.
// The written format is saved and dwSleepInSec set (20, 15, 40 or 60 s).
BOOL SanyoSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// Tells the camera the transport of the record's protocol.
BOOL SanyoSetH264Protocol(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam, const QvString& cookie);
