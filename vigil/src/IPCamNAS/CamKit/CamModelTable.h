// Model-table lookups of the camera-family kit. A family's model table is a
// constant array of LITE_MODEL_PARAM rows whose position is the model index;
// lookups take the first matching row in table order, so the order of the
// rows is part of the behaviour. Names are matched exactly (the manufacturer
// check, the driver) or by the given name as a prefix of the row's name (the
// other registry functions: "TC-12" finds the first row beginning so).
//
// Stateless; any thread.
#pragma once

#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// One Tolmo-brand row as the OEM families write them: most give the MJPEG
// bit as the video codec whatever the description says, and motion
// detection on. Texts longer than their 31-character fields are cut (none is).
constexpr LITE_MODEL_PARAM CamModelRow(const char* name, int32_t cams, int32_t di, int32_t dout,
                                       const char* videoDesc, const char* audioDesc, IPCamAudioCodec audio,
                                       BOOL server, int32_t width, int32_t height, BOOL mega, DWORD ptz,
                                       IPCamVideoCodec video = qvVideoCodecMJPEG, BOOL motion = TRUE) {
  LITE_MODEL_PARAM row{};
  row.Brand = LITE_BRAND_TOLMO;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.CamNum = cams;
  row.DINum = di;
  row.DONum = dout;
  for (int i = 0; i < 31 && videoDesc[i] != '\0'; ++i) row.VideoCodecDesc[i] = videoDesc[i];
  row.VideoCodec = video;
  for (int i = 0; i < 31 && audioDesc[i] != '\0'; ++i) row.AudioCodecDesc[i] = audioDesc[i];
  row.AudioCodec = audio;
  row.IsVideoServer = server;
  row.MaxWidth = width;
  row.MaxHeight = height;
  row.IsMegaPixel = mega;
  row.PTZCaps = ptz;
  row.SupportMotionDetect = motion;
  return row;
}

// Registry answers from a row found by prefix (null: the name is unknown):
// the camera count (-1 unknown), motion support (FALSE unknown), and the
// input and output counts (FALSE, both untouched, unknown).
int CamRowCamNum(const LITE_MODEL_PARAM* row);
BOOL CamRowSupportMD(const LITE_MODEL_PARAM* row);
BOOL CamRowIOInfo(const LITE_MODEL_PARAM* row, int& diCount, int& doCount);
// Fills sub (cleared first) with the MJPEG sub-stream ranges: frame rates
// and resolutions of the low and the minimum sub-stream. FALSE for null.
BOOL CamFillSubStreamParam(SUB_STREAM_PARAM* sub, const char* lowRate, const char* lowSize, const char* minRate,
                           const char* minSize);

// TRUE for a name of 1 to 30 characters (terminated within 31 bytes).
BOOL CamIsValidModelName(const char* name);
// The index of the first row whose name equals name; -1 when none or the
// name is not valid.
int CamFindModelExact(const LITE_MODEL_PARAM* table, int count, const char* name);
// The index of the first row whose name begins with name; -1 when none or
// the name is not valid.
int CamFindModelPrefix(const LITE_MODEL_PARAM* table, int count, const char* name);
// "http://host/" (port 80, 0 or negative) or "http://host:port/" into url
// (cleared first); FALSE with url untouched when the host is not terminated
// within its field. The caller checks brand and model first. Some families
// write the address without a port with no closing slash (slashWithoutPort
// false).
BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url, bool slashWithoutPort = true);
