// The Gemtek family's information module: Brickcom, NetworkCamera and
// Forenix cameras that answer key=value lines under "/cgi-bin/" (channels,
// system and capability pages). Its model table, the registry functions that
// answer from it, model detection, the encoder settings of the first channel
// and the text parsers the driver reads the camera's replies with.
//
// The family is dormant: the shipped registry leaves its row out.
// kGemtekInfoRow is the capability row that binds it once a registry lists
// it.
//
// The manufacturer and dual-stream checks want whole names; every other
// lookup takes the first row whose name begins with the given one.
//
// Stateless apart from the model-list answer (see GemtekGetModelParam); the
// camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_GemtekModelCount = 23;
extern const LITE_MODEL_PARAM sm_GemtekModelParam[sm_GemtekModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kGemtekModels{sm_GemtekModelParam, sm_GemtekModelCount};

extern const IPCamInfoItem kGemtekInfoRow;

// The models whose RTSP may be tunnelled through the web port, and those
// that offer no H.264 (exact names).
bool GemtekIsHttpModel(const char* modelName);
bool GemtekIsMpeg4OnlyModel(const char* modelName);

BOOL GemtekAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// Encoder settings of channel 1. TRUE with the record untouched when the
// camera does not answer; FALSE at the first missing key, the fields read
// before it kept.
BOOL GemtekGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL GemtekSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER GemtekCheckManufacturer(LITE_BRAND brand, const char* modelName);
// Brand and name of every row when a row has the brand (count 23), in an
// array of the module's that the next call rewrites; null and -1 else.
const LITE_MODEL_PARAM* GemtekGetModelParam(LITE_BRAND brand, int* count);
BOOL GemtekGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL GemtekIsSupportMD(const char* modelName);
int GemtekSupportedProtocols(const char* modelName);
LITE_PROTOCOL GemtekGetDefaultProtocol(const char* modelName);
BOOL GemtekIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL GemtekGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int GemtekGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT GemtekIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL GemtekGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
int GemtekGetMotionRestrictionValue(const char* modelName);

// Reply parsers. Each finds the key's first occurrence (case counts) and
// copies the value into out (outSize bytes); a value that does not fit is
// refused (FALSE, out untouched).
// Skips blanks, CR and LF, then any run of '=', blanks and single quotes;
// the value ends at CR, LF or a single quote. A key that ends the text is
// an assertion line and FALSE.
BOOL GemtekGetOptionsAsString(const char* text, const char* key, char* out, int outSize);
// Skips blanks, CR, LF and double quotes; the value ends at CR, LF, a double
// quote or a blank (String3: also at a comma).
BOOL GemtekGetOptionsAsString2(const char* text, const char* key, char* out, int outSize);
BOOL GemtekGetOptionsAsString3(const char* text, const char* key, char* out, int outSize);
// As GemtekGetOptionsAsString, the value also ending at a blank, read as
// one number ("%d") or, up to CR, LF or a quote, as two ("%d,%d").
BOOL GetOptionsAsInt(const char* text, const char* key, int& value);
BOOL GetOptionsAsInt2(const char* text, const char* key, int& first, int& second);
// Blanks, CR and LF, then exactly one '=' (else FALSE, value untouched); the
// number runs to a blank, CR, LF, ';' or the end.
BOOL GemtekGetOptionsAsInt(const char* text, const char* key, int& value);
