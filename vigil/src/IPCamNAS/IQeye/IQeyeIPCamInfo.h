// The IQeye family's information module: its model table (two generations
// of cameras that speak different dialects of the object-identifier CGI,
// "/get.oid" and "/set.oid"), the registry functions that answer from it,
// model detection, the OID reply reader, and the encoder settings
// (IQeyeVideoParam.cpp).
//
// The family is dormant: the shipped registry leaves its rows out.
// kIQeyeInfoRow is the capability row that binds it once a registry lists
// it.
//
// The manufacturer check and the driver want whole names; every other
// lookup takes the first row whose name begins with the given one.
//
// Stateless apart from the model-list answer (see IQeyeGetModelParam); the
// camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// The dialect and resolution family of a model; the old series speaks the
// first dialect, every other value the newer one.
enum IQeye_SERIES {
  Series_IQeye_Old = 0,
  Series_IQeye_Basic_HD480 = 1,
  Series_IQeye_Basic_HD720 = 2,
  Series_IQeye_Basic_1p3MP = 3,
  Series_IQeye_Basic_2MP = 4,
  Series_IQeye_Pro_HD1080 = 5,
};

struct IQeye_MODEL_PARAM {
  LITE_BRAND Brand;
  char Name[32];
  IQeye_SERIES Series;
  int32_t CamNum;
  int32_t DINum;
  int32_t DONum;
  char VideoCodecDesc[32];  // "MJPEG H264" marks a dual-codec model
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

constexpr int sm_IQeyeModelCount = 35;
extern const IQeye_MODEL_PARAM sm_IQeyeModelParam[sm_IQeyeModelCount];
inline constexpr CamModelRows<IQeye_MODEL_PARAM> kIQeyeModels{sm_IQeyeModelParam, sm_IQeyeModelCount};

extern const IPCamInfoItem kIQeyeInfoRow;

// TRUE for a row whose codec text is exactly "MJPEG H264".
bool IQeyeIsDualCodec(const IQeye_MODEL_PARAM& row);

int IQeyeGetCamIndex(const char* modelName);
int IQeyeGetCamNumInfo(const char* modelName);
BOOL IQeyeIsSupportMD(const char* modelName);
BOOL IQeyeGetIOInfo(const char* modelName, int& diCount, int& doCount);
// Old series UDP, dual-codec TCP, others HTTP.
LITE_PROTOCOL IQeyeGetDefaultProtocol(const char* modelName);
// Old series UDP only; "IQD30S" and "IQD31S" every protocol; others HTTP.
BOOL IQeyeIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int IQeyeSupportedProtocols(const char* modelName);
LITE_MANUFACTURER IQeyeCheckManufacturer(LITE_BRAND brand, const char* modelName);
// Brand and name of every row when a row has the brand (count 35), in an
// array of the module's that the next call rewrites (the registry copies
// it at once); null and -1 else.
const LITE_MODEL_PARAM* IQeyeGetModelParam(LITE_BRAND brand, int* count);
BOOL IQeyeGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
// Asks "/get.oid?2.8" for the model name; see the .cpp.
BOOL IQeyeAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);

// The value after the first occurrence of key ("1.2.2=", "<xmp>"): blanks,
// line ends and double quotes skipped, then up to a line end, double quote,
// blank or '<', into value (valueSize bytes). FALSE, value untouched, when
// the key is missing or the value does not fit.
BOOL IQeyeGetOptionsAsString(const char* text, const char* key, char* value, int valueSize);

// Encoder settings (IQeyeVideoParam.cpp).
BOOL IQeyeGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL IQeyeSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// The first entry of the ';'-separated list that target is not below (as
// integers); the last entry when none is; "" for an empty list.
void IQeyeFindNearBitRate(QvString& value, const QvString& list, const char* target);
