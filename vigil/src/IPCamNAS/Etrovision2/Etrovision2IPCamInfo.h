// The Etrovision2 family's information module: its model table, the
// registry functions that answer from it, model detection through
// "/common/info.cgi", the encoder settings of profile 1 of
// "/config/video.cgi" and the family's PTZ settings file, in which the
// driver keeps its preset names.
//
// The family is dormant twice over: the shipped registry leaves its row out
// (kEtrovision2InfoRow binds it once a registry lists it), and its model
// table has no rows, so every lookup answers "unknown", detection never
// reports a camera and the driver refuses every connect. Tests install rows
// of their own with CEtrovision2ModelsOverride.
//
// The manufacturer check and the driver want whole names; every other
// lookup takes the first row whose name begins with the given one. Camera
// replies are "key=value" lines ended by CR LF.
//
// Stateless but for the installed rows; the camera functions block for
// their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// The shipped table: no rows.
constexpr int sm_Etrovision2ModelCount = 0;
extern const LITE_MODEL_PARAM* const sm_Etrovision2ModelParam;

// The rows in force: the shipped table unless a test installed its own.
CamModelRows<LITE_MODEL_PARAM> Etrovision2Models();

// For tests: rows (which must outlive it) in force for its lifetime, the
// previous ones restored after. Install it before the threads that look
// models up start, remove it after they stopped.
class CEtrovision2ModelsOverride {
 public:
  CEtrovision2ModelsOverride(const LITE_MODEL_PARAM* rows, int count);
  ~CEtrovision2ModelsOverride();
  CEtrovision2ModelsOverride(const CEtrovision2ModelsOverride&) = delete;
  CEtrovision2ModelsOverride& operator=(const CEtrovision2ModelsOverride&) = delete;

 private:
  CamModelRows<LITE_MODEL_PARAM> m_rows;
  const CamModelRows<LITE_MODEL_PARAM>* m_prev;
};

extern const IPCamInfoItem kEtrovision2InfoRow;

// The driver's PTZ settings; only the preset names are used.
struct ETROVISION2_PTZ_PARAM {
  int PTZTypeIndex;
  int BaudRateIndex;
  BYTE Address;
  char PresetName[16][64];
};

// Which values a save writes or a load reads.
struct ETROVISION2_PTZ_PARAM_INI {
  BOOL PTZTypeInIni;
  BOOL BaudRateInIni;
  BOOL AddressIni;
  BOOL PresetNameIni[16];
};

// Reply readers. The value of the first occurrence of key: after it blanks,
// CR or LF, then '=' (FALSE, out untouched, without it or the key), the value
// up to CR, LF or the end of the text. A value that does not fit outSize - 1
// characters fails as a missing key.
BOOL Etrovision2GetOptionsAsString(const char* text, const char* key, char* out, int outSize);
// The same into a QvString, emptied first (also when the key is missing).
BOOL Etrovision2GetOptionsAsQvString(const char* text, const char* key, QvString& out);
// The same with reading starting on the key's last character, for keys given
// with their '=' ("model=").
BOOL Etrovision2GetOptionsAsString2(const char* text, const char* key, char* out, int outSize);

LITE_MANUFACTURER Etrovision2CheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL Etrovision2GetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL Etrovision2IsSupportMD(const char* modelName);
// UDP (2) for a listed model; -1 else.
int Etrovision2SupportedProtocols(const char* modelName);
LITE_PROTOCOL Etrovision2GetDefaultProtocol(const char* modelName);
BOOL Etrovision2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host/" or "http://host:port/" for a Tolmo-brand record of a listed
// model.
BOOL Etrovision2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int Etrovision2GetCamNumInfo(const char* modelName);

// The camera's "model" begins a row's name: ModelName gets the camera's
// text, brand, family and UDP go into the record; TRUE.
BOOL Etrovision2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// Lists and current values of profile 1 (NTSC or PAL by the current size;
// quality levels or bit rates by whether the camera reports a quality), audio
// on unless this camera's saved choice says otherwise. FALSE, video
// untouched, when the camera did not answer.
BOOL Etrovision2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// One order with codec, size, bit rate, frame rate (only the codec, and the
// MJPEG quality, when the codec changes) and the RTP stream format, the
// camera's multicast and port settings kept; then the audio choice saved.
// TRUE whatever the order's outcome; FALSE when the current settings could
// not be read or the order would pass 511 characters (nothing sent then).
BOOL Etrovision2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// "etrovision2ptzaparam.ini", section "Camera%02d" (record ID + 1): the
// flagged values and preset names written. FALSE when the file cannot be
// created or locked.
BOOL Etrovision2SavePTZParamInIni(const LITE_CONNECT_PARAM* param, const ETROVISION2_PTZ_PARAM* ptz,
                                  const ETROVISION2_PTZ_PARAM_INI* flags);
// The flagged numbers ("PTZType", "BaudRateEnum", "Address"; the first one
// missing ends the load with FALSE), then every non-empty preset name (cut
// to 63 characters; an empty one leaves the slot). FALSE when the file does
// not exist.
BOOL Etrovision2LoadPTZParamFromIni(const LITE_CONNECT_PARAM* param, ETROVISION2_PTZ_PARAM* ptz,
                                    const ETROVISION2_PTZ_PARAM_INI* flags);
