// The Orvel2 family's registry functions (the capability row of the camera
// registry calls them through function pointers), the readers that take
// values out of the cameras' "key=value" CGI answers, the detection of a
// camera's model, and the video settings of its cameras (Orvel2VideoParam).
//
// Stateless (the camera functions make one HTTP client per call); any
// thread, also at the same time.
#pragma once

#include "IPCamNAS/Orvel2/Orvel2ModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// ---- Registry functions ---------------------------------------------------
// A model name must hold 1 to 30 characters; another gives the failure value.

// Asks "/common/info.cgi" for the model ("model", else "name", else
// "product"). TRUE when a row's name begins with it ("IP8332" is stored as
// "TC-151"; a "brand" of "Fine" is another family's camera): ModelName,
// Brand, Manufacturer and Protocol (HTTP) set. socketFailed is written only
// when the page could not be read.
BOOL Orvel2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL Orvel2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL Orvel2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// LITE_MANUFACTORER_ORVEL2 for brand LITE_BRAND_TOLMO and a table name (exact).
LITE_MANUFACTURER Orvel2CheckManufacturer(LITE_BRAND brand, const char* modelName);
// The rest match the name as a prefix of a row's name.
BOOL Orvel2GetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL Orvel2IsSupportMD(const char* modelName);
int Orvel2SupportedProtocols(const char* modelName);
// UDP for TV-201-1, HTTP for the other known names, NONE otherwise.
LITE_PROTOCOL Orvel2GetDefaultProtocol(const char* modelName);
BOOL Orvel2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL Orvel2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int Orvel2GetCamNumInfo(const char* modelName);
// The camera's own second stream for a table model (exact) of the group.
DUAL_STREAM_SUPPORT Orvel2IsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// The fixed MJPEG sub-stream ranges; TRUE (FALSE only for a null output).
BOOL Orvel2GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// ---- Answer readers --------------------------------------------------------
// Both find the first occurrence of key anywhere in text and copy the value
// up to the next CR, LF or the end of the text, cut to outSize - 1
// characters. FALSE, out untouched, when the key (or its '=') is missing.

// Blanks, CR and LF may stand between key and '='.
BOOL Orvel2GetOptionsAsString(const char* text, const char* key, char* out, int outSize);
// For a key that ends with its own '=' ("codec="): the value follows directly.
BOOL Orvel2GetOptionsAsString2(const char* text, const char* key, char* out, int outSize);

// "640x480": the number before the first 'x' (the whole text without one),
// or after it (0 without one); digits only, the text cut to 15 characters.
int Orvel2GetResolutionWidth(const QvString& text);
int Orvel2GetResolutionHeight(const QvString& text);

// ---- Video settings helpers (Orvel2VideoParam.cpp) ------------------------
void Orvel2_TC129_FramerateList(CAMERA_VIDEO_PARAM* video);
void Orvel2_TC136_FramerateList(CAMERA_VIDEO_PARAM* video);
void Orvel2_Ratio_FramerateList(CAMERA_VIDEO_PARAM* video, const char* modelName);

// The model table and its row count (42) in *rowCount (when given) for
// LITE_BRAND_TOLMO; null and -1 for any other brand.
const LITE_MODEL_PARAM* Orvel2GetModelParam(LITE_BRAND brand, int* rowCount);
// The family's default camera account, whatever the record says; TRUE.
// REQUIRES: userName and password hold LITE_USER_SIZE / LITE_PASSWORD_SIZE bytes.
BOOL Orvel2GetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);

// The family's capability row, which the daemon's shipped list names.
inline constexpr IPCamInfoItem kOrvel2InfoRow = {TRUE,
                                                 LITE_MANUFACTORER_ORVEL2,
                                                 Orvel2AutoDetectModule,
                                                 Orvel2GetVideoParam,
                                                 Orvel2SetVideoParam,
                                                 Orvel2CheckManufacturer,
                                                 Orvel2GetModelParam,
                                                 Orvel2GetIOInfo,
                                                 Orvel2IsSupportMD,
                                                 Orvel2SupportedProtocols,
                                                 Orvel2GetDefaultProtocol,
                                                 Orvel2IsProtocolEnabled,
                                                 Orvel2GetWebInterfaceUrl,
                                                 Orvel2GetCamNumInfo,
                                                 Orvel2GetDefaultUserNamePassword,
                                                 Orvel2IsSupportDualStreaming,
                                                 Orvel2GetSubStreamParam,
                                                 nullptr};
