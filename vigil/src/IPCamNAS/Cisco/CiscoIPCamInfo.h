// The Cisco family's settings module: its model table, the registry
// functions that answer from it, model detection, the camera's streaming
// settings read and written over its XML interface (CiscoXml.h), and the
// family's stored codec choice: channel 1 of the camera carries H.264,
// channel 2 MJPEG, and the recorder records the one chosen last.
//
// The family is dormant: the shipped registry leaves its rows out.
// kCiscoInfoRow is the capability row that binds it once a registry lists
// it. It has no model-list function, so the per-brand model list leaves its
// models out.
//
// Each call that talks to the camera logs in with a session of its own.
// Stateless; any thread.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_CiscoModelCount = 2;
extern const LITE_MODEL_PARAM sm_CiscoModelParam[sm_CiscoModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kCiscoModels{sm_CiscoModelParam, sm_CiscoModelCount};

extern const IPCamInfoItem kCiscoInfoRow;

struct RESOLUTION_CONFIG_MAPPING {
  char name[32];
  int width;
  int height;
};
// Rows 0-4 the NTSC sizes, 5-9 the PAL sizes.
extern const RESOLUTION_CONFIG_MAPPING sm_H264_ResolutionList[10];

struct UI_CONFIG_MAPPING {
  char name[32];
  char value[32];
};
extern const UI_CONFIG_MAPPING sm_ConstBitRateList[12];

typedef struct CISCO_CUSTOM_PARAM {
  eCompressType m_eVideoCompressType;  // COMPRESS_H264 or COMPRESS_MJPEG
} CISCO_CUSTOM_PARAM_t;

typedef struct {
  int32_t enabled;
  int32_t audioCompressionType;
  int32_t audioSamplingRate;
  int32_t audioModeType;
} CISCO_AUDIO_PARAM_t;

typedef struct {
  int32_t brightnessLevel;
  int32_t contrastLevel;
  int32_t sharpnessLevel;
  int32_t saturationLevel;
  int32_t hueLevel;
} CISCO_VIDEO_QUALITY_PARAM_t, CISCO_VIDEO_QUALITY2_PARAM_t;

// Channel 1 (videoCodecType 4 H.264, 2 MJPEG); standard 1 NTSC, 2 PAL;
// quality control 1 constant bit rate (kbit/s), 2 fixed quality (percent).
typedef struct {
  int32_t videoCodecType;
  int32_t videoStandardType;
  int32_t videoResolutionWidth;
  int32_t videoResolutionHeight;
  int32_t videoQualityControlType;
  int32_t constantBitRate;
  int32_t fixedQuality;
  int32_t maxFrameRate;
} CISCO_VIDEO_SETTING_PARAM_t;

// Channel 2: the same without the codec.
typedef struct {
  int32_t videoStandardType;
  int32_t videoResolutionWidth;
  int32_t videoResolutionHeight;
  int32_t videoQualityControlType;
  int32_t constantBitRate;
  int32_t fixedQuality;
  int32_t maxFrameRate;
} CISCO_VIDEO_SETTING2_PARAM_t;

struct CISCO_GENERAL_PARAM {
  CISCO_AUDIO_PARAM_t AUDIO;
  CISCO_VIDEO_QUALITY_PARAM_t VIDEO_QUALITY;
  CISCO_VIDEO_QUALITY2_PARAM_t VIDEO_QUALITY2;
  CISCO_VIDEO_SETTING_PARAM_t VIDEO_SETTING;
  CISCO_VIDEO_SETTING2_PARAM_t VIDEO_SETTING2;
};

int CiscoGetCamNumInfo(const char* modelName);
// UDP for a listed model.
LITE_PROTOCOL CiscoGetDefaultProtocol(const char* modelName);
// Every protocol value for a listed model.
BOOL CiscoIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// The value of LITE_PROTOCOL_UDP (2) for a listed model; -1 else.
int CiscoSupportedProtocols(const char* modelName);
BOOL CiscoIsSupportMD(const char* modelName);
BOOL CiscoGetIOInfo(const char* modelName, int& diCount, int& doCount);
LITE_MANUFACTURER CiscoCheckManufacturer(LITE_BRAND brand, const char* modelName);
// "http://host" or "http://host:port" (no closing slash).
BOOL CiscoGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);

CISCO_CUSTOM_PARAM& CiscoSetCustomParamToDefault(CISCO_CUSTOM_PARAM& custom);
// The stored codec choice of the camera; H.264 when none (or another
// format) is stored, with an assertion line.
void CiscoGetCustomParam(const LITE_CONNECT_PARAM* param, CISCO_CUSTOM_PARAM& custom);

BOOL CiscoAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL CiscoGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Stores the codec choice, then posts the chosen channel's settings; TRUE
// when the login answered, whatever the camera made of the documents.
BOOL CiscoSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
