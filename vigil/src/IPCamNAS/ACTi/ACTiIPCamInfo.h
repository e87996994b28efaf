// The ACTi family's information module: the model table and the registry
// functions that answer from it, the product line of a model, the model
// detection, the parsers of the devices' "KEY='value'" answers and the
// model-name rules the settings and the driver share, and the PTZ line of
// an ACTi camera or video server (head protocol, baud rate and address of
// its serial port, and the head's preset names) kept in "actiptzaparam.ini",
// with the restart that makes a device take new serial settings.
//
// The family is dormant: the shipped registry leaves its rows out;
// kACTiInfoRow binds it once a registry lists it.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check, the dual-stream
// answer and the driver, which want the whole name.
//
// Stateless; any thread; the device functions block for their requests. The
// settings file's lock file serializes the CGI processes and the daemon.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// The order is the model index and the lookups' order: keep it.
constexpr int sm_ACTiModelCount = 102;
extern const LITE_MODEL_PARAM sm_ACTiModelParam[sm_ACTiModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kACTiModels{sm_ACTiModelParam, sm_ACTiModelCount};

// The family's capability row.
extern const IPCamInfoItem kACTiInfoRow;

enum ACTI_PRODUCT_LINE { PL_Acti_Unknown = -1, PL_Acti_MPL = 0, PL_Acti_EPL = 1, PL_Acti_TCM = 2 };
// By the first three characters of the name: "ACD", "ACM", "AMU" EPL; "SED",
// "CAM" MPL; "TCM", "TCD", "TMU" TCM; anything else (null too) unknown.
int ACTiGetModelProductLine(const char* sModelName);

LITE_MANUFACTURER ACTiCheckManufacturer(LITE_BRAND brand, const char* model);
int ACTiGetCamNumInfo(const char* model);
LITE_PROTOCOL ACTiGetDefaultProtocol(const char* modelName);
// TCP and UDP for a listed model.
BOOL ACTiIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int ACTiSupportedProtocols(const char* model);
BOOL ACTiIsSupportMD(const char* model);
BOOL ACTiGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL ACTiGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
// Whole "TCM..." and "TCD..." names of the table.
DUAL_STREAM_SUPPORT ACTiIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG, 3~6 fps CIF and 1~2 fps CIF, for every model.
BOOL ACTiGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);
// Asks the device for its "Production ID" ("ACM5601-xx" names "ACM5601");
// see the .cpp.
BOOL ACTiAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);
// A row's exact name: TRUE unchanged; "SED2320" becomes "SED2320Q" and
// "acd2000" in any case "ACD2000Q" (REQUIRES: 9 bytes of buffer); FALSE
// untouched otherwise.
BOOL ACTiIsModelNameMatch(char* sProdId);

// Parsers of the devices' answers ("KEY=value" or "KEY='value'" lines).
// The key is found at its first occurrence anywhere (callers add "=" where
// a longer key shares its start). FALSE for a null or empty text or key, a
// missing key, or a key that ends the text.
// The value up to CR, LF, "'" or the end; FALSE when it has len characters
// or more.
BOOL ACTiGetOptionsAsString(const char* header, const char* opt, char* ret, int len);
// Item nChannel (from 1; 1 or less the first, past the end the last) of a
// comma-separated value, at most 127 characters, into ret (128 bytes).
BOOL ACTiGetOptionsAsString_byChannel(const char* header, const char* opt, int nChannel, char* ret);
BOOL ACTiGetOptionsAsInt(const char* header, const char* opt, int& ret);
// Integer item nChannel of a comma-separated value (the last of a shorter
// list); FALSE when an item on the way is not a number.
BOOL ACTiGetOptionsAsInt_byChannel(const char* header, const char* opt, int nChannel, int& ret);
// The two numbers of "a,b" (0 for a missing or non-numeric part).
BOOL ACTiGetOptionsAsInt2(const char* header, const char* opt, int& ret, int& ret2);

// Model-name rules (a name "has" a fragment anywhere in it).
BOOL ACTiIsSupportParmasCAPCamera(const char* productID);
BOOL ACTiIsCMOSSepcialCamera(const char* ModelName);
BOOL ACTiIsCCDCamera(const char* ModelName);
// A megapixel fragment and the row's IsMegaPixel (FALSE outside the table).
BOOL ACTiIsMegapixel(const char* ModelName, int ModelIndex);

enum ACTI_RESOLUTION_TYPES {
  ACTI_NTSC_720x480 = 0,
  ACTI_NTSC_352x240 = 1,
  ACTI_NTSC_160x112 = 2,
  ACTI_PAL_720x576 = 3,
  ACTI_PAL_352x288 = 4,
  ACTI_PAL_176x144 = 5,
  ACTI_NTSC_1280x1024 = 6,
  ACTI_NTSC_1280x720 = 7,
  ACTI_NTSC_640x480 = 8,
  ACTI_NTSC_320x240 = 9,
  ACTI_NTSC_160x120 = 10,
  ACTI_NTSC_D1_720x480 = 11,
  ACTI_NTSC_VGA_640x480 = 12,
  ACTI_NTSC_CIF_352x240 = 13,
  ACTI_NTSC_QCIF_176x120 = 14,
  ACTI_PAL_D1_720x576 = 15,
  ACTI_PAL_VGA_640x480 = 16,
  ACTI_PAL_CIF_352x288 = 17,
  ACTI_PAL_QCIF_176x144 = 18
};
enum ACTI_VIDEO_STANDARD { ACTI_VIDEO_STD_NTSC = 0, ACTI_VIDEO_STD_PAL = 1 };
// The resolution list a classic-path device offers.
int ACTiGetResolutionOffset(int iVideoStd, const char* ModelName, int ModelIndex);

// The device's encoder settings and their choices (ACTiVideoParam.cpp).
BOOL ACTiGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// Writes the changed settings (ACTiSetVideoParam.cpp).
BOOL ACTiSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);

// The PTZ capability bits of the first row beginning with the record's
// ModelName; 0 for a null record, another family, a name that is not 1 to 30
// characters, or no row.
DWORD ACTiGetPTZCapabilty(const LITE_CONNECT_PARAM* connectParam);

// The head protocols of the serial line; the driver maps each to its script.
enum PTZ_PROTOCOL_ACTI_TYPES {
  PTZ_PROTOCOL_ACTI_NONE = 0,
  PTZ_PROTOCOL_ACTI_5xxx_Kampro = 1,
  PTZ_PROTOCOL_ACTI_6100_PelcoD = 2,
  PTZ_PROTOCOL_ACTI_6100_PelcoP = 3,
  PTZ_PROTOCOL_ACTI_6100_VCL = 4,
  PTZ_PROTOCOL_ACTI_6200_EyeView = 5,
  PTZ_PROTOCOL_ACTI_6200_PelcoD = 6,
  PTZ_PROTOCOL_ACTI_6200_PelcoP = 7,
  PTZ_PROTOCOL_ACTI_65xx_Dyna = 8,
  PTZ_PROTOCOL_ACTI_66xx_Dyna = 9,
  PTZ_PROTOCOL_ACTI_PelcoD = 10,
  PTZ_PROTOCOL_ACTI_PelcoP = 11,
  PTZ_PROTOCOL_ACTI_Dyna = 12,
  PTZ_PROTOCOL_ACTI_8211_VISCA = 13,
  PTZ_PROTOCOL_ACTI_8511_VISCA = 14,
  PTZ_PROTOCOL_ACTI_TYPE_COUNT = 15
};

constexpr int ACTI_PRESET_COUNT = 16;

// One camera's PTZ line.
struct ACTi_PTZ_PARAM {
  int PTZTypeIndex;   // PTZ_PROTOCOL_ACTI_TYPES
  int BaudRateIndex;  // position in the driver's baud-rate list
  BYTE Address;       // the head's address on the line
  char PresetName[ACTI_PRESET_COUNT][64];
};

// Which values a load or a save handles.
struct ACTi_PTZ_PARAM_INI {
  BOOL PTZTypeInIni;
  BOOL BaudRateInIni;
  BOOL AddressIni;
  BOOL PresetNameIni[ACTI_PRESET_COUNT];
};

// Reads section "Camera%02d" (ID + 1) of "actiptzaparam.ini": the flagged
// values "PTZType", "BaudRateEnum" and "Address" in that order (Address keeps
// its low 8 bits), then every non-empty "PresetNum%d" into its slot (cut to
// 63 characters), whatever the preset flags say. FALSE when the file is
// missing or cannot be loaded, or at the first flagged value that is missing,
// empty or -1 (the values read before it stay stored, no preset is read).
BOOL ACTiLoadPTZParamFromIni(const LITE_CONNECT_PARAM* connectParam, ACTi_PTZ_PARAM* PTZParam,
                             ACTi_PTZ_PARAM_INI* inIni);
// Writes the flagged values into the camera's section (file and section made
// when missing), other keys left alone. A preset name is cut to 63
// characters and loses its CR and LF bytes. FALSE when the file cannot be
// created, locked or written.
BOOL ACTiSavePTZParamInIni(const LITE_CONNECT_PARAM* connectParam, ACTi_PTZ_PARAM* PTZParam, ACTi_PTZ_PARAM_INI* inIni);

// Has the device store its configuration and restart
// ("/cgi-bin/system?USER=..&PWD=..&CHANNEL=..&SAVE_REBOOT"; the credentials
// travel in the query only, percent-encoded). Up to 3 tries 500 ms apart;
// TRUE at the first 200 or 204.
BOOL ACTiRebootCamera(const LITE_CONNECT_PARAM* connectParam);
