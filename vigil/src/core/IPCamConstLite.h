// The camera vocabulary shared by every driver, the family registry, the
// frame path, the status tables, the monitor and the web commands: brands,
// driver families, transports, codecs, states, packet types, and the records
// that describe a camera connection, a model, video settings and sub-streams.
//
// Every numeric value here is stored in settings files ("camera.ini",
// "cameraparam.ini") and record files or crosses the live and playback
// protocols, so none may change. Enumerations are 32 bits wide (PacketType
// 16); records that reach files keep fixed-width fields, pinned below.
//
// Plain data: no locks. The constant tables may be read by any thread.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "base/ChannelConst.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "formats/PacketType.h"

// The settings section of channel ch in the per-camera ini files: "Camera01"
// for channel 0.
QvString CameraIniSection(long ch);

// The brand printed on a camera. Only NONE and TOLMO are offered
// (sm_brand_list); the other values stay meaningful in stored settings.
enum LITE_BRAND : int32_t {
  LITE_BRAND_NONE = 0,
  LITE_BRAND_AXIS = 1,
  LITE_BRAND_SONY = 2,
  LITE_BRAND_PANASONIC = 3,
  LITE_BRAND_VIVOTEK = 4,
  LITE_BRAND_TOLMO = 5,
  LITE_BRAND_LEVELONE = 6,
  LITE_BRAND_QMIK = 7,  // displayed as "Zavio"
  LITE_BRAND_LINKSYS = 8,
  LITE_BRAND_ARECONT = 9,
  LITE_BRAND_MOBOTIX = 10,
  LITE_BRAND_ACTi = 11,
  LITE_BRAND_LUMENERA = 12,
  LITE_BRAND_CISCO = 13,
  LITE_BRAND_IQEYE = 14,
  LITE_BRAND_SAMSUNG = 15,
  LITE_BRAND_ENEO = 16,
  LITE_BRAND_TOSHIBA = 17,
  LITE_BRAND_HIKVISION = 18,
  LITE_BRAND_APPRO = 19,
  LITE_BRAND_STARDOT = 20,
  LITE_BRAND_CNB = 21,
  LITE_BRAND_SANTEC = 22,
  LITE_BRAND_SANYO = 23,
  LITE_BRAND_BRICKCOM = 24,
  LITE_BRAND_BOSCH = 25,
  LITE_BRAND_VIDEOSEC = 26,
  LITE_BRAND_BASLER = 27,
  LITE_BRAND_FINE = 28,
  LITE_BRAND_NETWORKCAMERA = 29,
  LITE_BRAND_DYNACOLOR = 30,
  LITE_BRAND_ARM = 31,
  LITE_BRAND_ONVIF = 32,
  LITE_BRAND_PIXORD = 33,
  LITE_BRAND_HONEYWELL = 34,
  LITE_BRAND_TRUEN = 35,
  LITE_BRAND_GRUNDIG = 36,
  LITE_BRAND_PELCO = 37,
  LITE_BRAND_EVERFOCUS = 38,
  LITE_BRAND_UDP = 39,
  LITE_BRAND_DAHUA = 40,
  LITE_BRAND_FORENIX = 41,
  LITE_BRAND_LAST = 42  // end marker, no table row
};

// The driver family that talks to a camera (the historical spelling of the
// prefix is kept: settings files and other modules use these names).
enum LITE_MANUFACTURER : int32_t {
  LITE_MANUFACTORER_NONE = 0,
  LITE_MANUFACTORER_AXIS = 1,
  LITE_MANUFACTORER_SONY = 2,
  LITE_MANUFACTORER_PANASONIC = 3,
  LITE_MANUFACTORER_VIVOTEK = 4,
  LITE_MANUFACTORER_SERCOMM = 5,
  LITE_MANUFACTORER_ORVEL = 6,
  LITE_MANUFACTORER_QMIK = 7,
  LITE_MANUFACTORER_ARECONT = 8,
  LITE_MANUFACTORER_MOBOTIX = 9,
  LITE_MANUFACTORER_PANASONICPRO = 10,
  LITE_MANUFACTORER_ACTi = 11,
  LITE_MANUFACTORER_ORVEL2 = 12,
  LITE_MANUFACTORER_LUMENERA = 13,
  LITE_MANUFACTORER_IQEYE = 14,
  LITE_MANUFACTORER_HUNT = 15,
  LITE_MANUFACTORER_SAMSUNG2 = 16,
  LITE_MANUFACTORER_APPRO = 17,
  LITE_MANUFACTORER_TOSHIBA = 18,
  LITE_MANUFACTORER_HIKVISION = 19,
  LITE_MANUFACTORER_CISCO = 20,
  LITE_MANUFACTORER_ETROVISION2 = 21,
  LITE_MANUFACTORER_STARDOT = 22,
  LITE_MANUFACTORER_CNB = 23,
  LITE_MANUFACTORER_APRO = 24,
  LITE_MANUFACTORER_SANYO = 25,
  LITE_MANUFACTORER_GEMTEK = 26,
  LITE_MANUFACTORER_HITRON = 27,
  LITE_MANUFACTORER_ONVIF = 28,
  LITE_MANUFACTORER_BASLER = 29,
  LITE_MANUFACTORER_DYNACOLOR = 30,
  LITE_MANUFACTORER_HITRON2 = 31,
  LITE_MANUFACTORER_PIXORD = 32,
  LITE_MANUFACTORER_HONEYWELL = 33,
  LITE_MANUFACTORER_TRUEN = 34,
  LITE_MANUFACTORER_PELCO = 35,
  LITE_MANUFACTORER_SAMSUNG5 = 36,
  LITE_MANUFACTORER_EVERFOCUS = 37,
  LITE_MANUFACTORER_UDP = 38,
  LITE_MANUFACTORER_DAHUA = 39,
  LITE_MANUFACTORER_LAST = 40
};

// How video is pulled from a camera.
enum LITE_PROTOCOL : int32_t {
  LITE_PROTOCOL_NONE = 0,
  LITE_PROTOCOL_TCP = 1,
  LITE_PROTOCOL_UDP = 2,
  LITE_PROTOCOL_HTTP = 3,
  LITE_PROTOCOL_LAST = 4
};

// Bit set of the transports a model offers; ERROR when the model is unknown.
enum _eIPCamSupportedProtocol : int32_t {
  IPCAM_SUPPORTED_PROTOCOL_ERROR = -1,
  IPCAM_SUPPORTED_PROTOCOL_NONE = 0,
  IPCAM_SUPPORTED_PROTOCOL_TCP = 1,
  IPCAM_SUPPORTED_PROTOCOL_UDP = 2,
  IPCAM_SUPPORTED_PROTOCOL_HTTP = 4
};

// Bit set of the video codecs a model offers.
enum IPCamVideoCodec : int32_t {
  qvVideoCodecNone = 0,
  qvVideoCodecMJPEG = 1,
  qvVideoCodecH263 = 2,
  qvVideoCodecMPEG4 = 4,
  qvVideoCodecH264 = 8,
  qvVideoCodecMXPEG = 16
};

// One audio codec code (not a bit set).
enum IPCamAudioCodec : int32_t {
  qvACodecNone = 0,
  qvACodecG7221 = 0x100,
  qvACodecG729A = 0x200,
  qvACodecAAC = 0x400,
  qvACodecGAMR = 0x800,
  qvACodecG711 = 0x1000,
  qvACodecG726_16 = 0x1001,
  qvACodecG726_24 = 0x2000,
  qvACodecG726_32 = 0x4000,
  qvACodecG726_40 = 0x4001,
  qvACodecPCM = 0x8000,
  qvACodecADPCM = 0x8001
};

// The codec of the stream a driver receives.
enum eCompressType : int32_t {
  COMPRESS_NONE = -1,
  COMPRESS_MJPEG = 0,
  COMPRESS_MPEG4 = 1,
  COMPRESS_H264 = 2,
  COMPRESS_MXPEG = 3
};

// Bit set of pan/tilt/zoom abilities.
enum IPCamPTZCapability : int32_t {
  qvPTZNone = 0,
  qvPTZEnable = 1,
  qvPTZBuiltin = 2,
  qvPTZPane = 4,
  qvPTZTilt = 8,
  qvPTZZoom = 16,
  qvPTZFocus = 32,
  qvPTZPreset = 64,
  qvPTZLilin = 128,
  qvPTZAutoPan = 256,
  qvPTZAreaZoom = 512,
  qvPTZMove = 1024,
  qvPTZHome = 2048
};

// Whether a model provides sub-streams; any non-zero answer enables them.
enum DUAL_STREAM_SUPPORT : int32_t {
  kDUAL_STREAM_SUPPORT_NONE = 0,
  kDUAL_STREAM_SUPPORT_CAMERA = 1,
  kDUAL_STREAM_SUPPORT_JPEG_TRANS = 2
};

// Which sub-stream. Only QCIF and CIF are used.
enum DUAL_STREAM_TYPE : int32_t {
  kDUAL_STREAM_NONE = -1,
  kDUAL_STREAM_QCIF = 0,
  kDUAL_STREAM_CIF = 1,
  kDUAL_STREAM_4CIF = 2,
  kDUAL_STREAM_D1 = 2
};

// Connection of a channel or sub-stream.
enum IPCamStatus : int32_t { qvCamDisconnect = 0, qvCamConnecting = 1, qvCamConnected = 2 };

// The camera monitor's reconnect state of a channel.
enum ReconnectStatus : int32_t {
  qvReconnectOK = 0,
  qvReconnectLost = 1,
  qvReconnectRetry = 2,
  qvReconnectInit = 3,
  qvReconnectInitOK = 4,
  qvReconnectFail = 5
};

// Which bits an I/O report carries.
enum UPDATE_IO_STATUS : int32_t { UPDATE_DI = 0, UPDATE_DO = 1, UPDATE_DI_DO = 2 };

// Polarity of a digital input.
enum IOSignalType : int32_t { NormalOpen = 0, NormalClose = 1, SingalTypeEnd = 2 };

// Which live packet pool.
enum eLiveSourceType : int32_t {
  kLiveSourceNone = 0,
  kLiveSourceOriginal = 1,  // main stream
  kLiveSourceCIF = 2,
  kLiveSourceQCIF = 3
};

// Sizes of the text fields of the records below (terminator included).
constexpr int LITE_CAMERA_NAME_SIZE = 64;
constexpr int LITE_HOST_SIZE = 128;
constexpr int LITE_USER_SIZE = 32;
constexpr int LITE_PASSWORD_SIZE = 32;
constexpr int LITE_MODEL_NAME_SIZE = 32;

// One camera channel as configured ("camera.ini"). Text fields hold
// NUL-terminated text shorter than their arrays.
struct LITE_CONNECT_PARAM {
  char CameraName[LITE_CAMERA_NAME_SIZE];
  char HostIP[LITE_HOST_SIZE];  // empty: channel not configured
  char UserName[LITE_USER_SIZE];
  char Password[LITE_PASSWORD_SIZE];
  LONG Port;     // the camera's HTTP port
  LONG Channel;  // input of a video server, from 1 (0 = first)
  LITE_BRAND Brand;
  LITE_MANUFACTURER Manufacturer;  // selects the registry row
  char ModelName[LITE_MODEL_NAME_SIZE];
  LITE_PROTOCOL Protocol;
  BOOL Result;       // outcome of the last create or connect
  LONG ID;           // channel index 0-8
  BOOL bInitCreate;  // created at daemon start; the timer connects it
};
static_assert(sizeof(LITE_CONNECT_PARAM) == 320, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, HostIP) == 64, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, UserName) == 192, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, Password) == 224, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, Port) == 256, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, Brand) == 264, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, ModelName) == 272, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, Protocol) == 304, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, ID) == 312, "LITE_CONNECT_PARAM layout");
static_assert(offsetof(LITE_CONNECT_PARAM, bInitCreate) == 316, "LITE_CONNECT_PARAM layout");

// One row of a family's model table (static, read-only, owned by the family).
struct LITE_MODEL_PARAM {
  LITE_BRAND Brand;
  char Name[32];  // as stored in ModelName
  int32_t CamNum;
  int32_t DINum;
  int32_t DONum;
  char VideoCodecDesc[32];
  IPCamVideoCodec VideoCodec;  // bits
  char AudioCodecDesc[32];
  IPCamAudioCodec AudioCodec;
  BOOL IsVideoServer;
  int32_t MaxWidth;
  int32_t MaxHeight;
  BOOL IsMegaPixel;
  DWORD PTZCaps;  // IPCamPTZCapability bits
  BOOL SupportMotionDetect;
};
static_assert(sizeof(LITE_MODEL_PARAM) == 144, "LITE_MODEL_PARAM layout");
static_assert(offsetof(LITE_MODEL_PARAM, VideoCodec) == 80, "LITE_MODEL_PARAM layout");
static_assert(offsetof(LITE_MODEL_PARAM, PTZCaps) == 136, "LITE_MODEL_PARAM layout");

// (key, ';'-separated list) pairs: the key is a resolution or quality value,
// or "xdefx" for the list of every key without its own entry.
typedef std::vector<std::pair<QvString, QvString>> QvStringPairs;

// A camera's selectable and current video settings: filled by a family's
// reader, edited by the web commands, handed to the family's writer. Lists
// are ';'-separated names with their values in the same order. Owns its
// strings and vectors.
struct CAMERA_VIDEO_PARAM {
  CAMERA_VIDEO_PARAM();
  ~CAMERA_VIDEO_PARAM();

  DWORD VideoFormatList;           // bit 1 << eCompressType per offered format
  eCompressType VideoFormatValue;  // current format
  QvString ResolutionNameList;
  QvString ResolutionValueList;
  QvString ResolutionValue;
  QvString FramerateNameList;
  QvString FramerateValueList;
  QvString FramerateValue;
  QvString QualityNameList;
  QvString QualityValueList;
  QvString QualityValue;
  QvStringPairs FramerateNameListExt;  // per resolution value
  QvStringPairs FramerateValueListExt;
  QvStringPairs FramerateNameListExtQuality;  // per quality value
  QvStringPairs FramerateValueListExtQuality;
  BOOL bHasAudio;
  BOOL bEnableAudio;
  // Which values the writer must send to the camera.
  BOOL bFormatChanged;
  BOOL bResolutionChanged;
  BOOL bFramerateChanged;
  BOOL bQualityChanged;
  BOOL bAudioChanged;
  BOOL bFramerateExt;         // the per-resolution lists are valid
  BOOL bFramerateExtQuality;  // the per-quality lists are valid
  DWORD dwSleepInSec;         // wait after a successful write
};

// A model's sub-stream capabilities: "low" is the CIF sub-stream, "min" the
// QCIF one; formats as "MJPEG", ranges as "0.1~10" or "QCIF~D1".
struct SUB_STREAM_PARAM {
  char sFormatLow[64];
  char sFrameRateRangeLow[64];
  char sResolutionRangeLow[64];
  char sFormatMin[64];
  char sFrameRateRangeMin[64];
  char sResolutionRangeMin[64];
};
static_assert(sizeof(SUB_STREAM_PARAM) == 384, "SUB_STREAM_PARAM layout");

// Which values of a CAMERA_VIDEO_PARAM go to or come from "cameraparam.ini".
struct CAMERA_PARAM_INI {
  BOOL VideoFormatInIni;
  BOOL ResolutionInIni;
  BOOL FramerateInIni;
  BOOL QualityInIni;
  BOOL EnableAudioInIni;
};
static_assert(sizeof(CAMERA_PARAM_INI) == 20, "CAMERA_PARAM_INI layout");

// One row of the brand table.
struct BrandList {
  char BrandName[16];
  BOOL enabled;
};
static_assert(sizeof(BrandList) == 20, "BrandList layout");

// The display names of all brands, indexed by LITE_BRAND (0-41).
extern const BrandList sm_brand_list[LITE_BRAND_LAST];

// The questions a family answers through its registry row. Any of them may be
// null: the family does not answer that question.
typedef BOOL (*AUTO_DETECT_MODULE_FUNC)(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
typedef BOOL (*GET_VIDEP_PARAM_FUNC)(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
typedef BOOL (*SET_VIDEP_PARAM_FUNC)(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
typedef LITE_MANUFACTURER (*CHECK_MANUFACTURER_FUNC)(LITE_BRAND brand, const char* modelName);
typedef const LITE_MODEL_PARAM* (*GET_MODEL_PARAM_FUNC)(LITE_BRAND brand, int* rowCount);
typedef BOOL (*GET_IOINFO_FUNC)(const char* modelName, int& diCount, int& doCount);
typedef BOOL (*IS_SUPPORT_MD_FUNC)(const char* modelName);
typedef int (*SUPPORTED_PROTOCOLS_FUNC)(const char* modelName);
typedef LITE_PROTOCOL (*GET_DEFAULT_PROTOCOL_FUNC)(const char* modelName);
typedef BOOL (*IS_PROTOCOL_ENABLED_FUNC)(LITE_PROTOCOL protocol, const char* modelName);
typedef BOOL (*GET_WEB_INTERFACE_URL_FUNC)(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
typedef int (*GetCamNumInfo)(const char* modelName);
typedef BOOL (*GetDefaultUserNamePassword)(LITE_CONNECT_PARAM* param, char* userName, char* password);
typedef DUAL_STREAM_SUPPORT (*IS_SUPPORT_DUAL_STREAMING)(LITE_CONNECT_PARAM* param);
typedef BOOL (*GET_SUBSTREAM_PARAM_FUNC)(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
typedef int (*GET_MOTION_RESTRICT_FUNC)(const char* modelName);

// One row of the family registry.
struct IPCamInfoItem {
  BOOL enabled;
  LITE_MANUFACTURER manufactor;
  AUTO_DETECT_MODULE_FUNC autoDetectFunc;
  GET_VIDEP_PARAM_FUNC getVideoParamFunc;
  SET_VIDEP_PARAM_FUNC setVideoParamFunc;
  CHECK_MANUFACTURER_FUNC checkManufacturerFunc;
  GET_MODEL_PARAM_FUNC getModelParamFunc;
  GET_IOINFO_FUNC getIOInfoFunc;
  IS_SUPPORT_MD_FUNC isSupportMDFunc;
  SUPPORTED_PROTOCOLS_FUNC supportedProtocolsFunc;
  GET_DEFAULT_PROTOCOL_FUNC getDefaultProtocolFunc;
  IS_PROTOCOL_ENABLED_FUNC isProtocolEnabledFunc;
  GET_WEB_INTERFACE_URL_FUNC getWebInterfaceUrlFunc;
  GetCamNumInfo getCamNumInfoFunc;
  GetDefaultUserNamePassword getDefaultUserNamePassword;
  IS_SUPPORT_DUAL_STREAMING isSupportDualStreaming;
  GET_SUBSTREAM_PARAM_FUNC getSubStreamParamFunc;
  GET_MOTION_RESTRICT_FUNC getMotionRestrictFunc;
};
