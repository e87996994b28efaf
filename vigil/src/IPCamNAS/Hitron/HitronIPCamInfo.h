// The Hitron family's information module: its model table (one Eneo MPEG-4
// camera whose firmware answers key=value lines under "/admin/"), the
// registry functions that answer from it, model detection, the encoder
// settings, and single parameters and raw orders of the camera.
//
// The family is dormant: the shipped registry leaves its row out.
// kHitronInfoRow is the capability row that binds it once a registry lists
// it.
//
// The manufacturer check and the driver want whole names; every other
// lookup takes the first row whose name begins with the given one. None of
// the module's requests carries credentials.
//
// Stateless apart from the model-list answer (see HitronGetModelParam); the
// camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// The firmware series of a model; only series E has a settings reader.
enum HITRON_SERIES {
  Series_Hitron_Non = 0,
  Series_Hitron_E = 1,
  Series_Hitron_S = 2,
  Series_Hitron_H = 3,
};

struct HITRON_MODEL_PARAM {
  LITE_BRAND Brand;
  char Name[32];
  HITRON_SERIES Series;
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

constexpr int sm_HitronModelCount = 1;
extern const HITRON_MODEL_PARAM sm_HitronModelParam[sm_HitronModelCount];
inline constexpr CamModelRows<HITRON_MODEL_PARAM> kHitronModels{sm_HitronModelParam, sm_HitronModelCount};

extern const IPCamInfoItem kHitronInfoRow;

int HitronGetCamIndex(const char* modelName);
int HitronGetCamNumInfo(const char* modelName);
BOOL HitronIsSupportMD(const char* modelName);
BOOL HitronGetIOInfo(const char* modelName, int& diCount, int& doCount);
LITE_PROTOCOL HitronGetDefaultProtocol(const char* modelName);
// TCP and UDP for any valid name, listed or not; never HTTP.
BOOL HitronIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int HitronSupportedProtocols(const char* modelName);
LITE_MANUFACTURER HitronCheckManufacturer(LITE_BRAND brand, const char* modelName);
// Brand and name of the row when it has the brand (count 1), in an array
// of the module's that the next call rewrites; null and -1 else.
const LITE_MODEL_PARAM* HitronGetModelParam(LITE_BRAND brand, int* count);
BOOL HitronGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
// A camera whose parameter list names a model is the table's model, to be
// reached over the HTTP tunnel.
BOOL HitronAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);

// Encoder settings from "/admin/paramlist.cgi" (series E only). FALSE for a
// width outside the four sizes, with the fields read so far kept.
BOOL HitronGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Sends bit rate, frame rate, size and the audio switch, in that order,
// stopping at the first refusal.
BOOL HitronSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// One camera parameter through "/vb.htm?paratest=<name>"; FALSE, value as
// the caller passed it, unless the answer says "OK" and names it.
BOOL HitronGetCameraParaAsString(LITE_CONNECT_PARAM* param, const char* name, QvString& value);
BOOL HitronGetCameraParaAsInt(LITE_CONNECT_PARAM* param, const char* name, int& value);
// A raw order: TRUE when the answer says "OK" and none of "NS", "UW", "UA".
BOOL HitronSendCGI(LITE_CONNECT_PARAM* param, QvString path);
