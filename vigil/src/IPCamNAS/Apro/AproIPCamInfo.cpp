/*
 * Answers two kinds of question about the family: fixed facts read from a constant model table,
 * and live ones put to the camera by HTTP. The fact functions find a row by model name and mostly
 * decide by its series, so a new row needs the right series before anything else. The camera
 * functions first turn the record into a request target, then send one "/vb.htm" request and
 * search the reply text for its marks. Callers' values are written only after the reply has passed
 * the checks.
 */
#include "IPCamNAS/Apro/AproIPCamInfo.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {

// Builds one table row at compile time, which is why the texts are copied by hand-written loops
// instead of the C string functions. The fields not passed in are the same for the whole family;
// io sets inputs and outputs alike and is 1 unless given, as the video server's 2 is.
constexpr APRO_MODEL_PARAM Row(const char* name, SANTEC_SERIES series, const char* videoDesc, BOOL server, int32_t w,
                               int32_t h, DWORD ptz, int32_t io = 1) {
  // The zero fill supplies the terminators: the name and codec loops stop after 31 characters, so
  // the last byte of each 32-byte field stays '\0'.
  APRO_MODEL_PARAM row{};
  row.Brand = LITE_BRAND_SANTEC;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.Series = series;
  row.CamNum = 1;
  row.DINum = io;
  row.DONum = io;
  for (int i = 0; i < 31 && videoDesc[i] != '\0'; ++i) row.VideoCodecDesc[i] = videoDesc[i];
  row.VideoCodec = qvVideoCodecMJPEG;
  const char* g711 = "G.711";
  for (int i = 0; g711[i] != '\0'; ++i) row.AudioCodecDesc[i] = g711[i];
  row.AudioCodec = qvACodecG711;
  row.IsVideoServer = server;
  row.MaxWidth = w;
  row.MaxHeight = h;
  row.IsMegaPixel = FALSE;
  row.PTZCaps = ptz;
  row.SupportMotionDetect = TRUE;
  return row;
}

constexpr const char* kD1 = "MJPEG MPEG4";
constexpr const char* kMega = "MJPEG MPEG4 H264";

// Null when no row matches. Because the match is by prefix, a shortened name takes the earliest
// row: "SNC-62" gives "SNC-620/W" (D1), not "SNC-6201M" further down, and so gets the D1 answers.
const APRO_MODEL_PARAM* RowOf(const char* model) { return kAproModels.PrefixRow(model); }

}  // namespace

// The order is the model index and the lookups' order: keep it.
const APRO_MODEL_PARAM sm_AproModelParam[sm_AproModelCount] = {
    Row("SNC-670ID/W", Series_D1, kD1, FALSE, 720, 576, 0x7D),
    Row("SNC-390DN/W", Series_D1, kD1, FALSE, 720, 576, 0x7D),
    Row("SNC-521IR/W", Series_D1, kD1, FALSE, 720, 576, 0),
    Row("SNC-565IR/W", Series_D1, kD1, FALSE, 720, 576, 0x11),
    Row("SNC-620/W", Series_D1, kD1, FALSE, 720, 576, 0),
    Row("SNC-3901MDN", Series_Mega13, kMega, FALSE, 1280, 1024, 0x7D),
    Row("SNC-5211MIR", Series_Mega13, kMega, FALSE, 1280, 1024, 0),
    Row("SNC-6201M", Series_Mega13, kMega, FALSE, 1280, 1024, 0),
    Row("SNC-P3601M", Series_Mega13, kMega, FALSE, 1280, 1024, 0),
    Row("SNC-6221MIR", Series_Mega3, kMega, FALSE, 1280, 1024, 0),
    Row("SNC-6301M", Series_Mega3, kMega, FALSE, 1280, 1024, 0),
    Row("SNC-3903M", Series_Mega3, kMega, FALSE, 2048, 1536, 0x4D),
    Row("SNC-5321MIR", Series_Mega3, kMega, FALSE, 2048, 1536, 0x4D),
    Row("SNC-6163ID", Series_Mega3, kMega, FALSE, 2048, 1536, 0x4D),
    Row("SNC-6223MIR", Series_Mega3, kMega, FALSE, 2048, 1536, 0x4D),
    Row("SNC-6303M", Series_Mega3, kMega, FALSE, 2048, 1536, 0x4D),
    Row("SNC-P3603M", Series_Mega3, kMega, FALSE, 2048, 1536, 0x4D),
    Row("SVS-1100", Series_VS, kMega, TRUE, 720, 576, 0x7D, 2),
};

// The entries are positional and must stay in the field order of IPCamInfoItem. The null one is a
// function this family does not provide.
const IPCamInfoItem kAproInfoRow = {
    TRUE,
    LITE_MANUFACTORER_APRO,
    AproAutoDetectModule,
    AproGetVideoParam,
    AproSetVideoParam,
    AproCheckManufacturer,
    AproGetModelParam,
    AproGetIOInfo,
    AproIsSupportMD,
    AproSupportedProtocols,
    AproGetDefaultProtocol,
    AproIsProtocolEnabled,
    AproGetWebInterfaceUrl,
    AproGetCamNumInfo,
    nullptr,
    AproIsSupportDualStreaming,
    AproGetSubStreamParam,
    AproGetMotionRestrictionValue,
};

int AproGetCamIndex(const char* model) { return kAproModels.Prefix(model); }

// Compares the whole name, so a shortened name that the other lookups accept is not claimed for
// this manufacturer.
LITE_MANUFACTURER AproCheckManufacturer(LITE_BRAND brand, const char* model) {
  return kAproModels.HasModel(brand, model) ? LITE_MANUFACTORER_APRO : LITE_MANUFACTORER_NONE;
}

// The returned array belongs to this function and is refilled with the same values on each call,
// so the caller must not free it.
const LITE_MODEL_PARAM* AproGetModelParam(LITE_BRAND brand, int* counter) {
  static LITE_MODEL_PARAM results[sm_AproModelCount];
  bool any = false;
  // The brand only decides between everything and nothing: the loop below does not filter, which
  // works because each row carries the same brand.
  for (const APRO_MODEL_PARAM& r : sm_AproModelParam) any = any || r.Brand == brand;
  if (!any) {
    if (counter != nullptr) *counter = -1;
    return nullptr;
  }
  if (counter != nullptr) *counter = sm_AproModelCount;
  for (int i = 0; i < sm_AproModelCount; ++i) {
    results[i].Brand = sm_AproModelParam[i].Brand;
    memcpy(results[i].Name, sm_AproModelParam[i].Name, sizeof(results[i].Name));
    results[i].Name[sizeof(results[i].Name) - 1] = '\0';
  }
  return results;
}

BOOL AproGetIOInfo(const char* model, int& diNum, int& doNum) { return kAproModels.IOInfo(model, diNum, doNum); }
BOOL AproIsSupportMD(const char* model) { return kAproModels.SupportMD(model); }
int AproGetCamNumInfo(const char* model) { return kAproModels.CamNum(model); }

// Unknown models get LITE_PROTOCOL_NONE. For example, "SNC-3901MDN" is Series_Mega13 and gets TCP,
// while "SNC-620/W" is Series_D1 and gets HTTP.
LITE_PROTOCOL AproGetDefaultProtocol(const char* modelName) {
  const APRO_MODEL_PARAM* row = RowOf(modelName);
  if (row == nullptr) return LITE_PROTOCOL_NONE;
  return row->Series == Series_D1 || row->Series == Series_HD ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_TCP;
}

BOOL AproIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  const APRO_MODEL_PARAM* row = RowOf(modelName);
  if (row == nullptr) return FALSE;
  // RTSP transports are open to each known model; HTTP is decided by series on the next line, and
  // any other protocol is refused.
  if (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP) return TRUE;
  return protocol == LITE_PROTOCOL_HTTP && row->Series != Series_Mega3;
}

int AproSupportedProtocols(const char* model) {
  // An unusable name is told apart from an unknown one, so this test has to come before the table
  // lookup.
  if (!CamIsValidModelName(model)) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
  if (RowOf(model) == nullptr) return IPCAM_SUPPORTED_PROTOCOL_NONE;
  return kAproModels.Protocols(model, AproIsProtocolEnabled);
}

BOOL AproGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  // The model must be known before an address is given; otherwise url is left untouched.
  if (connParam == nullptr || RowOf(connParam->ModelName) == nullptr) return FALSE;
  return CamWebInterfaceUrl(*connParam, url);
}

DUAL_STREAM_SUPPORT AproIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  // Needs the whole name, unlike AproGetSubStreamParam, which takes a prefix: for "SNC-62" this
  // answers none while that one still fills in the D1 ranges.
  if (param == nullptr || kAproModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}

BOOL AproGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  if (connParam == nullptr || pParam == nullptr) return FALSE;
  const APRO_MODEL_PARAM* row = kAproModels.At(AproGetCamIndex(connParam->ModelName));
  if (row == nullptr) return FALSE;
  // The texts are frame-rate and resolution ranges for the two sub-streams, chosen by series.
  // Series_HD has no case and therefore fails.
  switch (row->Series) {
    case Series_D1: return CamFillSubStreamParam(pParam, "1~3", "VGA", "0.3~0.8", "VGA");
    case Series_Mega13:
    case Series_VS: return CamFillSubStreamParam(pParam, "1~3", "VGA~D1", "0.3~0.8", "VGA~D1");
    case Series_Mega3: return CamFillSubStreamParam(pParam, "1~3", "VGA~3M", "0.3~0.8", "VGA~3M");
    default: return FALSE;
  }
}

int AproGetMotionRestrictionValue(const char* sModelName) {
  const APRO_MODEL_PARAM* row = RowOf(sModelName);
  return row != nullptr && row->Series == Series_Mega3 ? 1 : 0;
}

namespace {

// The camera's "/vb.htm" CGI answers without credentials.
bool Target(const LITE_CONNECT_PARAM* p, CamHttpTarget* cam) {
  // A null record or an unusable host text fails here, before any network traffic, and cam is left
  // unwritten.
  if (p == nullptr || !IsSafeString(p->HostIP, LITE_HOST_SIZE, nullptr)) return false;
  *cam = CamHttpTarget{p->HostIP, p->Port, ""};
  return true;
}

// The reply to "paratest=<name>" when it holds "OK"; false otherwise.
bool ReadParameter(LITE_CONNECT_PARAM* p, const char* name, char* reply, int size) {
  CamHttpTarget cam{};
  if (name == nullptr || !Target(p, &cam)) return false;
  const QvString path = QvString("/vb.htm?paratest=") + name;
  // Parameter reads use the shorter recvMs wait; commands sent by AproSendCGI use longRecvMs by
  // default.
  if (!CamHttpRead(cam, path.c_str(), reply, size, CamTiming().recvMs)) return false;
  return strstr(reply, "OK") != nullptr;
}

}  // namespace

BOOL AproGetCameraParaAsString(LITE_CONNECT_PARAM* connParam, const char* paraName, QvString& sValue) {
  char reply[4096] = "";
  if (!ReadParameter(connParam, paraName, reply, sizeof(reply))) return FALSE;
  // Parsed into a local first, so a reply without the parameter cannot disturb the caller's value.
  QvString value;
  // The key is the name plus "=": for "devicename", a reply line "OK devicename=SNC-620/W" yields
  // "SNC-620/W".
  if (!GetOptionAsStringLine(reply, (QvString(paraName) + "=").c_str(), value)) return FALSE;
  sValue = value;
  return TRUE;
}

BOOL AproGetCameraParaAsInt(LITE_CONNECT_PARAM* connParam, const char* paraName, int& iValue) {
  char reply[4096] = "";
  if (!ReadParameter(connParam, paraName, reply, sizeof(reply))) return FALSE;
  int value = 0;
  if (!GetOptionAsInt(reply, (QvString(paraName) + "=").c_str(), value)) return FALSE;
  iValue = value;
  return TRUE;
}

BOOL AproSendCGI(LITE_CONNECT_PARAM* connectParam, QvString cgi) {
  return AproSendCGI(connectParam, cgi, static_cast<int>(CamTiming().longRecvMs));
}

BOOL AproSendCGI(LITE_CONNECT_PARAM* connectParam, QvString cgi, int timeout) {
  CamHttpTarget cam{};
  // A zero or negative timeout is refused here because the cast to DWORD below would turn a
  // negative one into a huge wait.
  if (!Target(connectParam, &cam) || timeout <= 0) return FALSE;
  char reply[4096] = "";
  const QvString path = QvString("/vb.htm?") + cgi.c_str();
  if (!CamHttpRead(cam, path.c_str(), reply, sizeof(reply), static_cast<DWORD>(timeout))) return FALSE;
  // The marks are searched anywhere in the reply, so an "OK" beside a refusal mark still counts as
  // failure.
  return strstr(reply, "OK") != nullptr && strstr(reply, "NS") == nullptr && strstr(reply, "UW") == nullptr &&
         strstr(reply, "UA") == nullptr;
}

// With "4000;2000;1000" and "2500", 4000 is too high and 2000 is taken. With "500" the scan
// reaches the last entry, 1000, which is returned without a comparison. The list must fall, since
// the first fitting entry ends the search. A null bit rate counts as 0.
void AproFindNearBitRate(QvString& Nlist, QvString& Qlist, const char* sBitRate) {
  const int current = sBitRate != nullptr ? atoi(sBitRate) : 0;
  // Works on a copy, so Nlist and Qlist may be the same object.
  const std::string list = Qlist.c_str();
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    if (end == std::string::npos) {
      Nlist = list.substr(start).c_str();
      return;
    }
    const std::string token = list.substr(start, end - start);
    if (atoi(token.c_str()) <= current) {
      Nlist = token.c_str();
      return;
    }
    start = end + 1;
  }
}

// Asks the host for its device name and fills the record from it. The record is changed only at
// the end, so a failed detection leaves it as it was. bOpenSocketFail is not written when the
// record is unusable or when detection succeeds.
BOOL AproAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail) {
  CamHttpTarget cam{};
  if (!Target(connectParam, &cam)) return FALSE;
  char reply[3072] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(cam, "/vb.htm?paratest=devicename", reply, sizeof(reply), CamTiming().recvMs, &noConnect)) {
    // Separates a host that could not be reached from one that connected but gave no usable reply;
    // the later failures report FALSE because the host did answer.
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  QvString name;
  if (strstr(reply, "OK devicename") == nullptr || !GetOptionAsStringLine(reply, "devicename=", name)) {
    bOpenSocketFail = FALSE;
    return FALSE;
  }
  // A name longer than the record's field is not a model of the family.
  if (name.length() >= sizeof(connectParam->ModelName)) {
    bOpenSocketFail = FALSE;
    return FALSE;
  }
  // The length test above makes this copy fit: a name as long as the field is already refused,
  // leaving room for the terminator.
  strcpy(connectParam->ModelName, name.c_str());
  connectParam->Brand = LITE_BRAND_SANTEC;
  connectParam->Manufacturer = LITE_MANUFACTORER_APRO;
  connectParam->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}
