// The PanasonicPro family's information module: its model table (Panasonic
// WV, DG and WJ network cameras and video servers; the row is the model
// index, its type and series decide the CGI dialect), the registry
// functions that answer from it, the camera's recognition, the sub-stream
// limits, and the readers of the cameras' three answer forms.
//
// The family is dormant: no shipped registry row names it.
// kPanasonicProInfoRow is the capability row that binds it once a registry
// lists it.
//
// Lookups by a model name take the first row whose name begins with the
// given one (prefix), except the manufacturer check, the model index and the
// sub-stream questions, which want the whole name.
//
// Stateless except PanasonicProGetModelParam's array (refilled with the same
// rows on every call); any thread. The detection blocks for its requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

enum PanasonicProModleTypeEnum {
  PanasonicPro_WV_NP472 = 0,
  PanasonicPro_WV_NS324,
  PanasonicPro_WV_NM100,
  PanasonicPro_WV_NF284,
  PanasonicPro_WV_NP1000,
  PanasonicPro_WV_NP1004,
  PanasonicPro_WV_NP240,
  PanasonicPro_WV_NP244,
  PanasonicPro_WV_NS202,
  PanasonicPro_WV_NW484,
  PanasonicPro_WV_NW964,
  PanasonicPro_WJ_NT314,
  PanasonicPro_WJ_GXE500,
  PanasonicPro_WV_NS950,
  PanasonicPro_WV_NS954,
  PanasonicPro_WV_NW960,
  PanasonicPro_WJ_NT304,
  PanasonicPro_DG_NS202,
  PanasonicPro_WV_NP304,
  PanasonicPro_WV_NF302,
  PanasonicPro_DG_NF282,
  PanasonicPro_DG_NP240,
  PanasonicPro_DG_NP244,
  PanasonicPro_DG_NW964,
  PanasonicPro_DG_NW960,
  PanasonicPro_DG_NS954,
  PanasonicPro_DG_NS950,
  PanasonicPro_DG_NP304,
  PanasonicPro_DG_NF302,
  PanasonicPro_WV_NP502,
  PanasonicPro_WV_NW502,
  PanasonicPro_WV_NS202A,
  PanasonicPro_DG_NS202A,
  PanasonicPro_WV_SC385,
  PanasonicPro_WV_SP102,
  PanasonicPro_WV_SP105,
  PanasonicPro_WV_SP302,
  PanasonicPro_WV_SP305,
  PanasonicPro_WV_SP306,
  PanasonicPro_WV_SF332,
  PanasonicPro_WV_SF335,
  PanasonicPro_WV_SF336,
  PanasonicPro_DG_SF334,
  PanasonicPro_WV_SW395,
  PanasonicPro_MAX_MODEL_COUNT
};

// The CGI dialect of a model (no row has a KX series).
enum PanasonicPro_SERIES {
  PanasonicPro_Series_WV_Old = 0,
  PanasonicPro_Series_WV_New = 1,
  PanasonicPro_Series_KX_Old = 2,
  PanasonicPro_Series_KX_New = 3,
  PanasonicPro_Series_WV_NewEx = 4
};

struct PANAPRO_LITE_MODEL_PARAM : LITE_MODEL_PARAM {
  PanasonicProModleTypeEnum type;
  PanasonicPro_SERIES series;
};

// One motion area of the camera, bounds as fractions of the picture
// (0.0 the left or upper edge, 1.0 the right or lower one).
typedef struct _PanasonicProVMDArea {
  BOOL bEnable;
  float left;
  float right;
  float top;
  float bottom;
} PanasonicProVMDArea;

constexpr int sm_PanasonicProModelCount = 44;
extern const PANAPRO_LITE_MODEL_PARAM sm_PanasonicProModelParam[sm_PanasonicProModelCount];
inline constexpr CamModelRows<PANAPRO_LITE_MODEL_PARAM> kPanasonicProModels{sm_PanasonicProModelParam,
                                                                            sm_PanasonicProModelCount};

extern const IPCamInfoItem kPanasonicProInfoRow;

// The row named exactly modelName; -1 when none or not terminated within 32 bytes.
int PanasonicProGetModelIndex(const char* modelName);
// The name of the first row of that type; "" when none has it.
const char* PanasonicProGetModelName(PanasonicProModleTypeEnum type);
LITE_MANUFACTURER PanasonicProCheckManufacturer(LITE_BRAND brand, const char* modelName);
int PanasonicProGetCamNumInfo(const char* modelName);
BOOL PanasonicProGetIOInfo(const char* modelName, int& diNum, int& doNum);
BOOL PanasonicProIsSupportMD(const char* modelName);
// HTTP only, for any valid name (no table lookup); the bit set for a listed one.
int PanasonicProSupportedProtocols(const char* modelName);
LITE_PROTOCOL PanasonicProGetDefaultProtocol(const char* modelName);
BOOL PanasonicProIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host[:port]/admin/index.html" for a Panasonic record of a listed model.
BOOL PanasonicProGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
// TRUE (the camera's own sub-streams) for the WV_New and WV_NewEx series.
DUAL_STREAM_SUPPORT PanasonicProIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG limits of the two sub-streams for the WV_New and WV_NewEx series;
// FALSE, sub untouched, for others.
BOOL PanasonicProGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// Brand and name of every row (the rest 0); count gets 44.
const LITE_MODEL_PARAM* PanasonicProGetModelParam(LITE_BRAND brand, int* count);
// Trailing blanks removed from a text shorter than 32 characters; the
// length before trimming (32 for a longer or unterminated field).
int PanasonicProNormalizeModelName(char* ModelName);
// Sends the chosen settings in the series' dialect and, when the camera took
// every request, stores them (the store's result). Values the caller did not
// change take the defaults 640x480, 5 and Fine on the new series; values a
// stream cannot take are replaced in video. FALSE, nothing sent, for a model
// outside the table.
BOOL PanasonicProSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// What the camera offers and uses now (formats, option lists, current
// values); defaults are pushed (PanasonicProSetVideoParam) to a camera with
// nothing stored. FALSE, nothing read, for a model outside the table; see
// the .cpp for the other results by series.
BOOL PanasonicProGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Asks the camera's info pages for its model (see the .cpp); never writes
// bOpenSocketFail.
BOOL PanasonicProAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);

// Readers of the cameras' answers. Each looks at the first occurrence of the
// key anywhere in the text (so "iBitrate" may find "iBitrate_h264"); a value
// that does not fit its buffer fails like a missing key, the buffer untouched.
//
// "key=value" or "key: value" (blanks, CR, LF and double quotes may stand
// before the separator); the value ends at CR, LF or a double quote.
BOOL PanasonicProGetOptionsAsString(const char* header, const char* opt, char* ret, unsigned bufferlen);
// The same with a number ("%d") read up to a blank, CR, LF or ';' (quotes
// not skipped).
BOOL PanasonicProGetOptionsAsInt(const char* header, const char* opt, int& ret);
// A key carrying its own separator ("var x= ", "list,"): after blanks, CR,
// LF and double quotes, the value up to CR, LF or a double quote.
BOOL PanasonicProGetParameterAsString(const char* header, const char* opt, char* ret, int retSize);
// The same for the DG pages' script texts: only CR, LF and double quotes
// are skipped before the value, and a backslash before a double quote gives
// the quote without ending the value.
BOOL PanasonicProGetParameterAsStringForDGSeries(const char* header, const char* opt, char* ret, int retSize);
// A quoted setting line `key, "value"`: a text (bString, into a 32-byte out,
// cut at its first quote) or a number (an int at out). TRUE whenever the key
// occurs, also when nothing reads (out then unchanged); keys of 1 to 25
// characters without '%'.
BOOL GetSettingValue(const char* buf, const char* key, void* out, BOOL bString);
