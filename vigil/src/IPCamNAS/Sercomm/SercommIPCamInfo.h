// The Sercomm family's information module: cameras of one Sercomm design
// sold as LevelOne, Linksys and Cisco. It holds the model table, the
// registry functions that answer from it, the reading of the camera's
// configuration ("/util/query.cgi" and the coded "/adm/admcfg.cfg") into one
// settings record, the mapping of that record to and from the recorder's
// video settings, the camera's recognition, and the small readers of the
// camera's texts and of the motion record in its MPEG-4 user data.
//
// The family is dormant: no shipped registry row names it. kSercommInfoRow
// is the capability row that binds it once a registry lists it.
//
// The configuration file's coding uses a symbol set of the camera family's
// own; it is a family setting (file "SercommSettings.ini", section
// "Coding", key "KeyStr": 65 distinct characters, the 64 value symbols and
// then the pad symbol) with no built-in value. Without it the configuration
// cannot be read and the operations that need it fail.
//
// A CIVS-IPC-2500 model is one whose name contains "CIVS-IPC-2500".
//
// Stateless except SercommGetModelParam's array; any thread. The settings
// and the detection block for their camera requests.
#pragma once

#include <cstdint>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

struct SERCOMM_MODEL_PARAM {
  LITE_BRAND Brand;
  char Name[32];
  int32_t CamNum;
  int32_t DINum;
  int32_t DONum;
  char VideoCodecDesc[16];
  uint32_t VideoCodec;
  char AudioCodecDesc[32];
  uint32_t AudioCodec;
  BOOL IsVideoServer;
  int32_t MaxWidth;
  int32_t MaxHeight;
  int32_t FrameBufferSize;
  int32_t AudioBufferSize;
  int32_t DataCallbackBufferSize;
  DWORD PTZCaps;
};

enum SercommModelIndex {
  SercommModelInvalid = -1,
  FCS0010 = 0,
  WCS0010,
  WCS1090,
  FCS1091,
  WCS0020,
  FCS0020,
  PVC2300,
  WVC2300,
  WVC210,
  CIVS2500,
  CIVS2500W,
  SercommModel_LevelOne_Count = 6,
  SercommModel_Linksys_Count = 5,
  SercommModel_Planet_Count = 0
};

struct SERCOMM_BRAND_LIST {
  LITE_BRAND Brand;
};

constexpr int sm_SercommModelCount = 11;
extern const SERCOMM_MODEL_PARAM sm_SercommModelParam[sm_SercommModelCount];
extern const SERCOMM_BRAND_LIST sm_SercommBrandList[3];
inline constexpr CamModelRows<SERCOMM_MODEL_PARAM> kSercommModels{sm_SercommModelParam, sm_SercommModelCount};

extern const IPCamInfoItem kSercommInfoRow;

struct SERCOMM_SYSTEM_PARAM_t {
  char host_name[64];
};
struct SERCOMM_VIDEO_PARAM_t {
  uint8_t power_line, color, exposure, sharpness;
};
struct SERCOMM_MPEG4_PARAM_t {
  uint8_t resolution, quality_type, quality_level, bit_rate, frame_rate, bandwidth;
};
struct SERCOMM_JPEG_PARAM_t {
  uint8_t resolution, quality_level, frame_rate, bandwidth;
};
struct SERCOMM_AUDIO_PARAM_t {
  uint8_t audio_in, in_volume, in_audio_type, audio_out, out_volume, out_audio_type, audio_mode, operation_mode;
};
struct SERCOMM_PTZ_PARAM_t {
  uint8_t PtzMode;
  char PresetName[9][128];
  uint8_t PtzPanSpeed, PtzTiltSpeed;
};
typedef struct SERCOMM_CUSTOM_PARAM {
  eCompressType m_eVideoCompressType;
} SERCOMM_CUSTOM_PARAM_t;

struct SERCOMM_GENERAL_PARAM {
  int32_t supportedResolutionCount;
  int32_t width[8];
  int32_t height[8];
  SERCOMM_SYSTEM_PARAM_t SYSTEM;
  SERCOMM_VIDEO_PARAM_t VIDEO;
  SERCOMM_MPEG4_PARAM_t MPEG4;
  SERCOMM_JPEG_PARAM_t JPEG;
  SERCOMM_AUDIO_PARAM_t AUDIO;
  SERCOMM_PTZ_PARAM_t PTZ;
  SERCOMM_CUSTOM_PARAM_t CUSTOM;
};

// TRUE for a name containing "CIVS-IPC-2500".
bool SercommIsCivs2500(const char* modelName);

// Registry answers.
int SercommGetModelIndexByName(const char* modelName);
LITE_MANUFACTURER SercommCheckManufacturer(LITE_BRAND brand, const char* modelName);
int SercommGetCamNumInfo(const char* modelName);
BOOL SercommGetIOInfo(const char* modelName, int& diNum, int& doNum);
// TCP and UDP for a model named exactly; HTTP too except PVC2300 and WVC2300.
BOOL SercommIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int SercommSupportedProtocols(const char* modelName);
LITE_PROTOCOL SercommGetDefaultProtocol(const char* modelName);
BOOL SercommIsSupportMD(const char* modelName);
BOOL SercommGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
// Brand and name of every row when a row has brand; else null, count -1.
const LITE_MODEL_PARAM* SercommGetModelParam(LITE_BRAND brand, int* count);

// The coding's symbol set from the family setting; false (set empty) when
// it is missing or not 65 distinct characters.
bool SercommKeyStr(char (&keys)[66]);
// Coding over keys (SercommConfig.cpp); each returns the characters written
// before the terminator it adds. o_buf must hold the result: 3 bytes for
// every 4 symbols, 4 symbols for every 3 bytes, plus the terminator.
int SercommDecode64(const char* keys, const char* i_buf, char* o_buf);
int SercommEncode64(const char* keys, const char* i_buf, char* o_buf);

// The configuration parsers.
BOOL ParseSercomm_query_cgi(const char* buf1, SERCOMM_GENERAL_PARAM* param, const char* modelName);
BOOL ParseSercomm_admcfg_cfg(const char* buf2, SERCOMM_GENERAL_PARAM* param);
BOOL ParseTag(const char* tag, const char*& p, const char*& q);
BOOL ParseParamAsInteger(const char* field, const char* p, const char* last_p, int& v);
BOOL ParseParamAsString(const char* field, const char* p, const char* last_p, char* str, int size);
// Reads the camera's configuration; never writes CUSTOM.
BOOL sercommGetParameter(const char* HostIP, long Port, const char* Base64Auth, SERCOMM_GENERAL_PARAM* param,
                         const char* modelName);

// The stream format (SercommVideoParam.cpp).
void SercommSetCustomParamToDefault(SERCOMM_CUSTOM_PARAM_t* customParam);
void SercommGetCustomParam(const LITE_CONNECT_PARAM* param, SERCOMM_CUSTOM_PARAM_t* customParam);
BOOL SercommGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL SercommSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL SercommAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);

// Small readers (SercommText.cpp).
// "opt: value" (blanks, CR, LF before the ':'; one blank after it skipped),
// the value up to CR, LF or the end into ret (retSize bytes; a longer value fails).
BOOL SercommGetOptionsAsSessionString(const char* header, const char* opt, char* ret, int retSize);
// The text after the first occurrence of element and one more character
// (the '>' of its tag), blanks, CR and LF skipped, up to CR, LF, ';', '<'
// or the end; FALSE when it does not fit resultLen bytes.
BOOL SercommParseXMLElementAsString(const char* buf, int len, const char* element, char* result, int resultLen);
// The motion record of an MPEG-4 user-data block: fMotionDetected 1 when an
// enabled window's indicator reaches its threshold; 0 for anything else,
// also a block whose items pass its end.
void sercommAnalysisUserData(const BYTE* pUserData, int lenUserData, BOOL& fMotionDetected);
