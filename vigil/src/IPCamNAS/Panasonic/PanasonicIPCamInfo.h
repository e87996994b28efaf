// The Panasonic family's information module: its model table (BB-HCM,
// BB-HCE, BB-HCS, BL-C and KX-HCM cameras; the row is the model index), the
// registry functions that answer from it, the camera's encoder settings over
// its "/Get?Func=" and "/Set?Func=" commands, the camera's recognition, and
// the lookups other subsystems call (the video-settings page's model groups,
// camera search's name trimming).
//
// The family is dormant: no shipped registry row names it. kPanasonicInfoRow
// is the capability row that binds it once a registry lists it.
//
// Lookups by a model name take the first row whose name begins with the
// given one (prefix), except the manufacturer check, the model index, the
// model groups and the settings, which want the whole name.
//
// Stateless except PanasonicGetModelParam's array (refilled with the same
// rows on every call); any thread. The settings and the detection block for
// their camera requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

enum PanasonicModleTypeEnum {
  pmt_BB_HCM100 = 0,
  pmt_BB_HCM110,
  pmt_BB_HCM311,
  pmt_BB_HCM331,
  pmt_BB_HCM371,
  pmt_BB_HCM381,
  pmt_BB_HCM403,
  pmt_BB_HCE481,
  pmt_BB_HCS301,
  pmt_BB_HCM511,
  pmt_BB_HCM515,
  pmt_BB_HCM527,
  pmt_BB_HCM547,
  pmt_BB_HCM531,
  pmt_BB_HCM580,
  pmt_BB_HCM581,
  pmt_BB_HCM701,
  pmt_BB_HCM705,
  pmt_BB_HCM715,
  pmt_BB_HCM735,
  pmt_BL_C10,
  pmt_BL_C1,
  pmt_BL_C20,
  pmt_BL_C30,
  pmt_BL_C111,
  pmt_BL_C131,
  pmt_BL_C140,
  pmt_BL_C160,
  pmt_BL_C101,
  pmt_BL_C121,
  pmt_BL_C210,
  pmt_BL_C230,
  pmt_KX_HCM110,
  pmt_KX_HCM280A,
  pmt_MAX_MODEL_COUNT
};

// A row of the model table: the common fields, then the model's type (its
// row number).
struct PANA_LITE_MODEL_PARAM : LITE_MODEL_PARAM {
  PanasonicModleTypeEnum type;
};

constexpr int sm_PanasonicModelCount = pmt_MAX_MODEL_COUNT;
extern const PANA_LITE_MODEL_PARAM sm_PanasonicModelParam[sm_PanasonicModelCount];
inline constexpr CamModelRows<PANA_LITE_MODEL_PARAM> kPanasonicModels{sm_PanasonicModelParam, sm_PanasonicModelCount};

extern const IPCamInfoItem kPanasonicInfoRow;

// TRUE when the row index is one of the given types.
bool PanasonicModelIn(int modelIndex, std::initializer_list<PanasonicModleTypeEnum> types);

// Registry answers.
LITE_MANUFACTURER PanasonicCheckManufacturer(LITE_BRAND brand, const char* modelName);
// The row named exactly modelName; -1 when none or not terminated within 32 bytes.
int PanasonicGetModelIndex(const char* modelName);
int PanasonicGetCamNumInfo(const char* modelName);
BOOL PanasonicIsSupportMD(const char* modelName);
BOOL PanasonicGetIOInfo(const char* modelName, int& diNum, int& doNum);
// Brand and name of every row (the rest 0); count gets 34.
const LITE_MODEL_PARAM* PanasonicGetModelParam(LITE_BRAND brand, int* count);
// UDP for the bit-rate group (see the .cpp for its prefix rule), HTTP for the
// other listed models, NONE for an unknown name.
LITE_PROTOCOL PanasonicGetDefaultProtocol(const char* modelName);
BOOL PanasonicIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int PanasonicSupportedProtocols(const char* modelName);
// "http://host[:port]/CgiStart?page=Setup" for a Panasonic record of a listed model.
BOOL PanasonicGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
DUAL_STREAM_SUPPORT PanasonicIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG: CIF at 4 fps, QCIF at 2 fps.
BOOL PanasonicGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// 1 when the record's ModelName is exactly (case-sensitive) one of the 19
// models with a settable bit rate (they also take a frame rate); else 0,
// also for a null record.
int PanasonicSupportBitRateModel(const LITE_CONNECT_PARAM* connParam);
int PanasonicSupportFrameRateModel(const LITE_CONNECT_PARAM* connParam);
// 1 for the six H.264 models (exact name); else 0.
int PanasonicSupportH264Model(const LITE_CONNECT_PARAM* connParam);

// Trims a reported model name in place: a text of more than 31 characters
// stays as it is; otherwise trailing blanks go, then one final "A", or, when
// the name does not end with "A", a final "CN" (names longer than 2). Null
// is left alone.
void PanasonicNormalizeModelName(char* ModelName);

// The value after the first occurrence of opt in header: blanks, CR, LF and
// double quotes may stand before the '=' or ':' that must follow; the value
// runs to CR, LF, a double quote or the end. TRUE with the value (empty
// allowed) in ret; FALSE, ret untouched, when the key or its '='/':' is
// missing or the value does not fit bufferlen bytes.
BOOL PanasonicGetOptionsAsString(const char* header, const char* opt, char* ret, unsigned bufferlen);
// An unsigned number after the key (blanks, CR, LF, then '=' or ':'), read
// from the text up to a blank, CR, LF or ';'. FALSE, ret untouched, unless a
// number reads.
BOOL PanasonicGetOptionsAsDWORD(const char* header, const char* opt, DWORD& ret);
inline BOOL PanasonicGetOptionsAsLong(const char* header, const char* opt, DWORD& ret) {
  return PanasonicGetOptionsAsDWORD(header, opt, ret);
}
// The same with a signed number.
BOOL PanasonicGetOptionsAsInt1(const char* header, const char* opt, int& ret);

// Encoder settings (PanasonicVideoParam.cpp). The readers send
// "/Get?Func=VDelivery&Kind=1"; value buffers as named in the .cpp.
BOOL GetFormatAndMaxResolution(const LITE_CONNECT_PARAM* param, char* sFormat, char* sMaxResolution);
BOOL SetFormatAndMaxResolution(const LITE_CONNECT_PARAM* param, const char* sFormat, const char* sMaxResolution,
                               CAMERA_VIDEO_PARAM* videoParam);
BOOL GetFramerateValue(const LITE_CONNECT_PARAM* param, const char* sResolutionValue, char* sFramerate, BOOL IsH264);
BOOL GetBitrateValue(const LITE_CONNECT_PARAM* param, const char* sResolutionValue, char* sBitrateLow,
                     char* sBitrateHigh, BOOL IsH264);
BOOL SetBitrateValue(const LITE_CONNECT_PARAM* param, const char* sFrameRate, const char* sResolutionValue,
                     const char* sBitrateHighValue, BOOL IsH264, BOOL bSetFormatOnly);
// Applies the chosen settings to the camera and saves them; the save's
// result. FALSE, nothing sent, for a model outside the table.
BOOL PanasonicSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// The saved settings brought in line with the camera (defaults written when
// none are saved) and the model's choices. FALSE, nothing sent, for a model
// outside the table.
BOOL PanasonicGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Asks "/Get?Func=Model&Kind=1" for the "ModelName" and makes the record a
// Panasonic one with the trimmed name (not checked against the table).
BOOL PanasonicAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);
