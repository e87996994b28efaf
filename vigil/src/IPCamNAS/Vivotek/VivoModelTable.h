// The Vivotek family's model table: every model the family knows (Vivotek
// cameras and video servers and the other brands' models that report
// Vivotek model ids), with its protocol generation, channel and I/O counts,
// codecs, transports and largest picture. Searches run in table order and
// take the first match; names compare byte for byte, case-sensitively.
//
// Constant data; the functions keep no state. Any thread.
#pragma once

#include <initializer_list>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "core/IPCamConstLite.h"

// The protocol generation of a model: which stream protocol and CGI dialect
// the family uses for it.
enum VIVO_SERIES : int32_t {
  Series_Unknown = 0,
  Series_2000 = 1,     // MJPEG push, "/cgi-bin/video.jpg"
  Series_3000 = 2,     // the 3000-series media protocol
  Series_6000 = 3,     // the 6000-series protocol tunnelled over HTTP
  Series_7000 = 4,     // RTSP; I/O through "/cgi-bin/getdi.cgi"
  Series_2403 = 5,     // MJPEG push addressed by camera index
  Series_7000_V2 = 6,  // RTSP or MJPEG push by access name; I/O in "/cgi-bin/dido"
  Series_8000 = 7,     // as Series_7000_V2
  Series_8000_VS = 8   // the multi-channel video server of the 8000 series
};

struct VIVO_MODEL_PARAM {
  LITE_BRAND Brand;
  char CompactName[64];  // model id as the camera reports it
  char Name[32];         // model name as the recorder stores it
  VIVO_SERIES Series;
  int CamNum;
  int DINum;
  int DONum;
  DWORD VideoCodec;  // IPCamVideoCodec bits
  DWORD AudioCodec;  // IPCamAudioCodec bits; 0: no audio
  LITE_PROTOCOL DefaultProtocol;
  BOOL bSupportTCP;
  BOOL bSupportUDP;
  BOOL bSupportHTTP;
  DWORD MaxWidth;
  DWORD MaxHeight;
};

constexpr int kVivoModelCount = 139;
extern const VIVO_MODEL_PARAM sm_VivoModelParam[kVivoModelCount];
inline constexpr CamModelRows<VIVO_MODEL_PARAM> kVivoModels{sm_VivoModelParam, kVivoModelCount};

// The row whose Name equals modelName; -1 when none, or when modelName is
// not a valid name (CamIsValidModelName).
int vivoGetModelIndex(const char* modelName);
// The first row whose Name starts with model (a non-empty text terminated
// within 31 bytes); -1 otherwise.
int vivoFindModelPrefix(const char* model);
// The row's series, Series_Unknown for an index outside the table.
VIVO_SERIES vivoSeriesOf(int index);
// TRUE for 1 to 8.
inline bool vivoIsValidSeries(int series) { return series >= Series_2000 && series <= Series_8000_VS; }

// Model tests on a row's Name: "contains T" (T occurs in the name) and "is
// one of T1, T2, ..." (the name occurs within one of the texts; for the
// table's names this is equality). FALSE for an index outside the table.
bool vivoModelContains(int index, const char* text);
bool vivoModelIsOneOf(int index, std::initializer_list<const char*> texts);
