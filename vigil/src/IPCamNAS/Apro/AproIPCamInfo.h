// The Apro family's information module: the SANTEC-brand cameras and video
// server, their model table with each model's hardware series, the
// registry functions that answer from it, and the small "/vb.htm" requests
// through which the whole family talks to the camera (one parameter read,
// one command sent), plus the camera's encoder settings (AproVideoParam.cpp).
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check and the
// dual-stream answer (whole name). The camera requests carry no
// credentials: the "/vb.htm" CGI takes none.
//
// Stateless except AproGetModelParam's array; any thread. The camera
// functions block for their requests and the settings' fixed waits.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

enum SANTEC_SERIES { Series_D1 = 0, Series_HD = 1, Series_Mega13 = 2, Series_Mega3 = 3, Series_VS = 4 };

// LITE_MODEL_PARAM with the hardware series after the name.
struct APRO_MODEL_PARAM {
  LITE_BRAND Brand;
  char Name[32];
  SANTEC_SERIES Series;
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

constexpr int sm_AproModelCount = 18;
extern const APRO_MODEL_PARAM sm_AproModelParam[sm_AproModelCount];
inline constexpr CamModelRows<APRO_MODEL_PARAM> kAproModels{sm_AproModelParam, sm_AproModelCount};

// The family's capability row.
extern const IPCamInfoItem kAproInfoRow;

BOOL AproAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);
LITE_MANUFACTURER AproCheckManufacturer(LITE_BRAND brand, const char* model);
// The 18 rows' brands and names (every other field 0); null, count -1, for
// another brand than SANTEC.
const LITE_MODEL_PARAM* AproGetModelParam(LITE_BRAND brand, int* counter);
BOOL AproGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL AproIsSupportMD(const char* model);
// 3 for the 3-megapixel series (no HTTP), 7 for the others, 0 unknown, -1
// for a name that is not usable.
int AproSupportedProtocols(const char* model);
// TCP for the megapixel series and the video server, HTTP for D1 and HD.
LITE_PROTOCOL AproGetDefaultProtocol(const char* modelName);
BOOL AproIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL AproGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
int AproGetCamNumInfo(const char* model);
DUAL_STREAM_SUPPORT AproIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL AproGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);
// 1 for the 3-megapixel series, else 0.
int AproGetMotionRestrictionValue(const char* sModelName);

// The row index by prefix, -1 when none.
int AproGetCamIndex(const char* model);
// "/vb.htm?paratest=<name>": TRUE when the reply holds "OK" and
// "<name>=" with a value (the rest of its line, or a decimal number). On
// failure the caller's value is left as it was.
BOOL AproGetCameraParaAsString(LITE_CONNECT_PARAM* connParam, const char* paraName, QvString& sValue);
BOOL AproGetCameraParaAsInt(LITE_CONNECT_PARAM* connParam, const char* paraName, int& iValue);
// "/vb.htm?<cgi>" ('&'-separated settings): TRUE when the camera answers
// "OK" and none of "NS", "UW" and "UA" (refusals). The receive wait is
// 10 s, or timeoutMs in the three-argument form. A reply that does not fit
// the 4096-byte buffer fails.
BOOL AproSendCGI(LITE_CONNECT_PARAM* connectParam, QvString cgi);
BOOL AproSendCGI(LITE_CONNECT_PARAM* connectParam, QvString cgi, int timeout);
// The first entry of Qlist (';'-separated, falling) not above sBitRate; the
// last entry when none is. Empty list: empty result.
void AproFindNearBitRate(QvString& Nlist, QvString& Qlist, const char* sBitRate);

// Encoder settings (AproVideoParam.cpp).
BOOL AproGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
BOOL AproSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// Puts the JPEG sub-stream at frame-rate index 3 and quality 2 unless it is
// there already (then a settle wait).
BOOL AproCheckSubStreamJPEGparameter(LITE_CONNECT_PARAM* connParam);
// Switches the camera's codec mode for a resolution value, waiting for the
// camera after each command.
BOOL AproForceChangeH264Codec(LITE_CONNECT_PARAM* connParam, int ResolutionValue);
BOOL AproForceChangeMPEG4Codec(LITE_CONNECT_PARAM* connParam, int ResolutionValue);
