// The ACTi family's information module, so far what the web commands call:
// the model table with the PTZ capability of a model, and the PTZ line of an
// ACTi camera or video server (head protocol, baud rate and address of its
// serial port, and the head's preset names) kept in "actiptzaparam.ini",
// with the restart that makes a device take new serial settings.
//
// The family is dormant: no shipped registry row names it.
//
// Stateless; any thread. The settings file's lock file serializes the CGI
// processes and the daemon.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "core/IPCamConstLite.h"

// The order is the model index and the lookups' order: keep it.
constexpr int sm_ACTiModelCount = 102;
extern const LITE_MODEL_PARAM sm_ACTiModelParam[sm_ACTiModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kACTiModels{sm_ACTiModelParam, sm_ACTiModelCount};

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
BOOL ACTiSavePTZParamInIni(const LITE_CONNECT_PARAM* connectParam, ACTi_PTZ_PARAM* PTZParam,
                           ACTi_PTZ_PARAM_INI* inIni);

// Has the device store its configuration and restart
// ("/cgi-bin/system?USER=..&PWD=..&CHANNEL=..&SAVE_REBOOT"; the credentials
// travel in the query only, percent-encoded). Up to 3 tries 500 ms apart;
// TRUE at the first 200 or 204.
BOOL ACTiRebootCamera(const LITE_CONNECT_PARAM* connectParam);
