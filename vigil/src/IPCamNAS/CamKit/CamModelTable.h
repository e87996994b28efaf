// Model-table lookups of the camera-family kit. A family's model table is a
// constant array of rows (LITE_MODEL_PARAM, or the family's own row type)
// whose position is the model index; lookups take the first matching row in
// table order, so the order of the rows is part of the behaviour. Names are
// matched exactly (the manufacturer check, the driver) or by the given name
// as a prefix of the row's name (the other registry functions: "TC-12"
// finds the first row beginning so).
//
// Stateless; any thread.
#pragma once

#include <cstring>

#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// One Tolmo-brand row as the OEM families write them: most give the MJPEG
// bit as the video codec whatever the description says, and motion
// detection on. Texts longer than their 31-character fields are cut (none is).
constexpr LITE_MODEL_PARAM CamModelRow(const char* name, int32_t cams, int32_t di, int32_t dout, const char* videoDesc,
                                       const char* audioDesc, IPCamAudioCodec audio, BOOL server, int32_t width,
                                       int32_t height, BOOL mega, DWORD ptz, IPCamVideoCodec video = qvVideoCodecMJPEG,
                                       BOOL motion = TRUE) {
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

// Fills sub (cleared first) with the MJPEG sub-stream ranges: frame rates
// and resolutions of the low and the minimum sub-stream. FALSE for null.
BOOL CamFillSubStreamParam(SUB_STREAM_PARAM* sub, const char* lowRate, const char* lowSize, const char* minRate,
                           const char* minSize);

// TRUE for a name of 1 to 30 characters (terminated within 31 bytes).
BOOL CamIsValidModelName(const char* name);
// "http://host/" (port 80, 0 or negative) or "http://host:port/" into url
// (cleared first); FALSE with url untouched when the host is not terminated
// within its field. The caller checks brand and model first. Some families
// write the address without a port with no closing slash (slashWithoutPort
// false).
BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url, bool slashWithoutPort = true);
// The same with the family's own formats: plainFormat takes the host
// ("http://%s/operator/basic.shtml"), portFormat the host and the port as a
// long ("http://%s:%ld/operator/basic.shtml").
BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url, const char* plainFormat,
                        const char* portFormat);

// The brand at index of a family's brand list; LITE_BRAND_NONE and an
// assertion line ("<what> <index>") outside it.
LITE_BRAND CamBrandAt(const LITE_BRAND* brands, int count, int index, const char* what);
inline LITE_BRAND CamBrandAt(LITE_BRAND only, int index, const char* what) { return CamBrandAt(&only, 1, index, what); }

// The registry's model table of a family whose rows are all of one brand:
// table and its rows in *rowCount (when given) for that brand; null and -1
// for any other.
const LITE_MODEL_PARAM* CamTableOfBrand(LITE_BRAND asked, LITE_BRAND own, const LITE_MODEL_PARAM* table, int rows,
                                        int* rowCount);

// A family's model table as the registry reads it: its rows and their
// count. Row is LITE_MODEL_PARAM or a family's own row type with the same
// Brand, Name, CamNum, DINum and DONum fields.
template <typename Row>
struct CamModelRows {
  const Row* rows;
  int count;

  // The row at index; null outside the table.
  const Row* At(int index) const { return index >= 0 && index < count ? &rows[index] : nullptr; }
  // Its name (null) and brand (LITE_BRAND_NONE outside the table).
  const char* NameAt(int index) const { return At(index) ? At(index)->Name : nullptr; }
  LITE_BRAND BrandAt(int index) const { return At(index) ? At(index)->Brand : LITE_BRAND_NONE; }

  // The index of the first row named name (prefix false) or beginning with
  // it (prefix true), of the given brand unless brand is null; -1 when none
  // or the name is not valid.
  int Find(const char* name, bool prefix, const LITE_BRAND* brand = nullptr) const {
    if (rows == nullptr || !CamIsValidModelName(name)) return -1;
    const size_t length = strlen(name);
    for (int i = 0; i < count; ++i) {
      if (brand != nullptr && rows[i].Brand != *brand) continue;
      if (prefix ? strncmp(rows[i].Name, name, length) == 0 : strcmp(rows[i].Name, name) == 0) return i;
    }
    return -1;
  }
  int Exact(const char* name) const { return Find(name, false); }
  int Prefix(const char* name) const { return Find(name, true); }
  const Row* PrefixRow(const char* name) const { return At(Prefix(name)); }
  // TRUE when a row of the brand is named name.
  bool HasModel(LITE_BRAND brand, const char* name) const { return Find(name, false, &brand) >= 0; }

  // Registry answers from the row found by prefix: the camera count (-1
  // unknown), motion support (FALSE unknown; rows with SupportMotionDetect)
  // and the input and output counts (FALSE, both untouched, unknown).
  int CamNum(const char* name) const {
    const Row* row = PrefixRow(name);
    return row ? row->CamNum : -1;
  }
  BOOL SupportMD(const char* name) const {
    const Row* row = PrefixRow(name);
    return row ? row->SupportMotionDetect : FALSE;
  }
  BOOL IOInfo(const char* name, int& diCount, int& doCount) const {
    const Row* row = PrefixRow(name);
    if (!row) return FALSE;
    diCount = row->DINum;
    doCount = row->DONum;
    return TRUE;
  }
  // The protocol bits (IPCAM_SUPPORTED_PROTOCOL_TCP, _UDP, _HTTP) the
  // family's rule enables for a model found by prefix; -1 (unknown) else.
  int Protocols(const char* name, BOOL (*enabled)(LITE_PROTOCOL, const char*)) const {
    if (!PrefixRow(name)) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
    int bits = IPCAM_SUPPORTED_PROTOCOL_NONE;
    if (enabled(LITE_PROTOCOL_TCP, name)) bits |= IPCAM_SUPPORTED_PROTOCOL_TCP;
    if (enabled(LITE_PROTOCOL_UDP, name)) bits |= IPCAM_SUPPORTED_PROTOCOL_UDP;
    if (enabled(LITE_PROTOCOL_HTTP, name)) bits |= IPCAM_SUPPORTED_PROTOCOL_HTTP;
    return bits;
  }
  // The camera's web page (CamWebInterfaceUrl) for a record when a row of
  // its brand begins with its model name; FALSE with url untouched else.
  BOOL WebInterfaceUrl(const LITE_CONNECT_PARAM* param, QvString& url, bool slashWithoutPort = true) const {
    if (param == nullptr || Find(param->ModelName, true, &param->Brand) < 0) return FALSE;
    return CamWebInterfaceUrl(*param, url, slashWithoutPort);
  }
};
