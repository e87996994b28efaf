#include "IPCamNAS/Appro/ApproIPCamInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr DWORD kPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;  // 125
constexpr int kDetectSize = 3072;
const char kModelMarker[] = "OEM Model</td> <td width=\"63%\"><b>";

constexpr LITE_MODEL_PARAM Row(LITE_BRAND brand, const char* name, int32_t cams, int32_t di, int32_t dout,
                               const char* codecs, bool audio, BOOL server, DWORD ptz, int32_t w = 720,
                               int32_t h = 576) {
  LITE_MODEL_PARAM row = CamModelRow(name, cams, di, dout, codecs, audio ? "G.711" : "N/A",
                                     audio ? qvACodecG711 : qvACodecNone, server, w, h, FALSE, ptz);
  row.Brand = brand;
  return row;
}

constexpr LITE_BRAND E = LITE_BRAND_ENEO;
constexpr LITE_BRAND A = LITE_BRAND_APPRO;

CamHttpTarget Target(const LITE_CONNECT_PARAM* param) { return CamHttpTarget{param->HostIP, param->Port, ""}; }

BOOL Ask(const LITE_CONNECT_PARAM* param, const QvString& query, char* answer) {
  return ApproAskPage(param->HostIP, param->Port, query, answer);
}

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_ApproModelParam[sm_ApproModelCount] = {
    Row(E, "GLC-1601", 1, 1, 0, "MJPEG MPEG4", true, FALSE, kPtz),
    Row(E, "GLC-1401", 1, 1, 0, "MJPEG MPEG4", true, FALSE, kPtz),
    Row(E, "GLC-1602H", 1, 1, 0, "MJPEG H264", true, FALSE, kPtz),
    Row(E, "GLD-1401", 1, 1, 0, "MJPEG MPEG4", false, FALSE, 0),
    Row(E, "GLD-1501/IR", 1, 1, 0, "MJPEG MPEG4", true, FALSE, 0),
    Row(E, "GLS-2101", 1, 1, 0, "MJPEG MPEG4", true, TRUE, kPtz),
    Row(A, "LC-7222EP", 1, 1, 0, "MJPEG MPEG4", true, FALSE, kPtz),
    Row(A, "LC-7226P", 1, 1, 0, "MJPEG MPEG4", true, FALSE, kPtz),
    Row(A, "LC-7228P", 1, 1, 0, "MJPEG", true, FALSE, kPtz),
    Row(A, "LC-7231HP", 1, 1, 0, "MJPEG MPEG4", false, FALSE, 0),
    Row(A, "LC-7233H", 1, 1, 0, "MJPEG MPEG4", true, FALSE, 0),
    Row(A, "VS-2112BP", 1, 1, 0, "MJPEG MPEG4", true, TRUE, kPtz),
    Row(E, "GLC-1701/IR", 1, 1, 0, "MJPEG MPEG4", false, FALSE, 0),
    Row(E, "GLS-2104", 4, 0, 0, "MJPEG", true, TRUE, kPtz, 704, 272),
    Row(E, "GLS-2301H", 1, 0, 0, "MJPEG H264", true, TRUE, 0),
    Row(E, "GLC-1610H", 1, 1, 1, "MJPEG H.264", true, FALSE, 0, 720, 480),
};

const APPRO_IPCAM_PARAM sm_ApproIPCamParam[sm_ApproIPCamParamCount] = {
    {"GLC-1701/IR", "QCIF~Full D1"},
    {"GLS-2104", "QCIF~Half D1"},
    {"GLS-2301H", "CIF~Full D1"},
    {"GLC-1610H", "CIF~Full D1"},
};

const IPCamInfoItem kApproInfoRow = {
    TRUE,
    LITE_MANUFACTORER_APPRO,
    ApproAutoDetectModule,
    ApproGetVideoParam,
    ApproSetVideoParam,
    ApproCheckManufacturer,
    ApproGetModelParam,
    ApproGetIOInfo,
    ApproIsSupportMD,
    ApproSupportedProtocols,
    ApproGetDefaultProtocol,
    ApproIsProtocolEnabled,
    ApproGetWebInterfaceUrl,
    ApproGetCamNumInfo,
    nullptr,
    ApproIsSupportDualStreaming,
    ApproGetSubStreamParam,
    nullptr,
};

LITE_MANUFACTURER ApproCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kApproModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_APPRO : LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* ApproGetModelParam(LITE_BRAND brand, int* count) {
  static LITE_MODEL_PARAM rows[sm_ApproModelCount];
  bool known = false;
  for (const LITE_MODEL_PARAM& row : sm_ApproModelParam) known = known || row.Brand == brand;
  if (!known) {
    if (count != nullptr) *count = -1;
    return nullptr;
  }
  // Written once with the same values on every call: readers on other
  // threads see complete rows.
  static const bool filled = [] {
    for (int i = 0; i < sm_ApproModelCount; ++i) {
      memset(&rows[i], 0, sizeof(rows[i]));
      rows[i].Brand = sm_ApproModelParam[i].Brand;
      snprintf(rows[i].Name, sizeof(rows[i].Name), "%s", sm_ApproModelParam[i].Name);
    }
    return true;
  }();
  (void)filled;
  if (count != nullptr) *count = sm_ApproModelCount;
  return rows;
}

BOOL ApproGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kApproModels.IOInfo(modelName, diCount, doCount);
}
BOOL ApproIsSupportMD(const char* modelName) { return kApproModels.SupportMD(modelName); }
BOOL ApproIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kApproModels.PrefixRow(modelName) && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}
int ApproSupportedProtocols(const char* modelName) { return kApproModels.Protocols(modelName, ApproIsProtocolEnabled); }
LITE_PROTOCOL ApproGetDefaultProtocol(const char* modelName) {
  return kApproModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}
BOOL ApproGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kApproModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url);
}
int ApproGetCamNumInfo(const char* modelName) { return kApproModels.CamNum(modelName); }

int ApproGetModelIndex(const char* modelName) { return kApproModels.Exact(modelName); }

int GetApproNewModelParamIndex(const char* modelName) {
  if (modelName == nullptr || !IsSafeString(modelName, 32, nullptr)) return -1;
  for (int i = 0; i < sm_ApproIPCamParamCount; ++i) {
    if (strcmp(sm_ApproIPCamParam[i].ModelName, modelName) == 0) return i;
  }
  return -1;
}

DUAL_STREAM_SUPPORT ApproIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  return param != nullptr && GetApproNewModelParamIndex(param->ModelName) >= 0 ? kDUAL_STREAM_SUPPORT_CAMERA
                                                                               : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL ApproGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  const int row = param != nullptr ? GetApproNewModelParamIndex(param->ModelName) : -1;
  if (row < 0 || sub == nullptr) return FALSE;
  const char* range = sm_ApproIPCamParam[row].sDualStreamResolutionRange;
  return CamFillSubStreamParam(sub, "0.1~10", range, "0.1~10", range);
}

BOOL ApproAskPage(const char* host, long port, const QvString& query, char* answer, BOOL* answered) {
  answer[0] = '\0';
  BOOL refused = FALSE;
  const QvString path = "/vb.htm?" + query;
  const BOOL read =
      CamHttpRead(CamHttpTarget{host, port, ""}, path.c_str(), answer, kApproAnswerSize, CamTiming().recvMs, &refused);
  if (answered != nullptr) *answered = refused ? FALSE : TRUE;
  return read;
}

QvString ApproLoginCommand(const char* user, const char* password) {
  return "login=" + CamPercentEncode(user != nullptr ? user : "", "-._~") + ":" +
         CamPercentEncode(password != nullptr ? password : "", "-._~");
}

bool ApproAnswerOk(const char* answer) {
  if (strstr(answer, "OK") == nullptr) return false;
  for (const char* refusal : {"NG", "NS", "UW", "UA"}) {
    if (strstr(answer, refusal) != nullptr) return false;
  }
  return true;
}

BOOL ApproSendCGI(const LITE_CONNECT_PARAM* param, const char* command) {
  if (param == nullptr || command == nullptr) return FALSE;
  char answer[kApproAnswerSize];
  if (!Ask(param, QvString(command), answer)) return FALSE;
  return ApproAnswerOk(answer) ? TRUE : FALSE;
}

BOOL ApproGetCameraParaAsInt(const LITE_CONNECT_PARAM* param, const char* name, int& value) {
  const int before = value;
  char answer[kApproAnswerSize];
  if (param != nullptr && Ask(param, QvString("paratest=") + name, answer) &&
      strstr(answer, "OK paratest") != nullptr && GetOptionAsInt(answer, "paratest=", value)) {
    return TRUE;
  }
  value = before;
  return FALSE;
}

BOOL ApproGetCameraParaAsString(const LITE_CONNECT_PARAM* param, const char* name, QvString& value) {
  const QvString before = value;
  char answer[kApproAnswerSize];
  if (param != nullptr && Ask(param, QvString("paratest=") + name, answer) &&
      strstr(answer, "OK paratest") != nullptr && GetOptionAsStringLine(answer, "paratest=", value)) {
    return TRUE;
  }
  value = before;
  return FALSE;
}

BOOL ApproGetMultiChannelCameraParaAsString(const LITE_CONNECT_PARAM* param, const char* name, QvString& value) {
  const QvString before = value;
  char answer[kApproAnswerSize];
  if (param != nullptr && Ask(param, QvString().Format("%s=%ld", name, static_cast<long>(param->Channel)), answer) &&
      strstr(answer, (std::string("OK ") + name).c_str()) != nullptr &&
      GetOptionAsStringLine(answer, (std::string(name) + "=").c_str(), value)) {
    return TRUE;
  }
  value = before;
  return FALSE;
}

void ApproGenerateValueList(const char* names, QvString& values) {
  values.clear();
  if (names == nullptr) return;
  int index = 0;
  const char* p = names;
  while (*p != '\0') {
    const char* end = strchr(p, ';');
    if (!values.empty()) values += ";";
    values += std::to_string(index++);
    if (end == nullptr) break;
    p = end + 1;
  }
}

BOOL ApproAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char page[kDetectSize] = "";
  BOOL noConnect = FALSE;
  const QvString login = "/vb.htm?" + ApproLoginCommand(param->UserName, param->Password);
  if (!CamHttpRead(Target(param), login.c_str(), page, sizeof(page), CamTiming().recvMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  if (strstr(page, "OK login") == nullptr) {
    socketFailed = noConnect;
    return FALSE;
  }
  page[0] = '\0';
  if (!CamHttpRead(Target(param), "/version.htm", page, sizeof(page), CamTiming().recvMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  const char* marker = strstr(page, kModelMarker);
  if (marker == nullptr) return FALSE;
  // The model ends with the cell: names may hold blanks.
  const char* start = marker + strlen(kModelMarker);
  const char* end = strstr(start, "</b></td>");
  std::string model = end != nullptr ? std::string(start, static_cast<size_t>(end - start)) : std::string();
  if (end == nullptr) {
    QvString word;
    GetOptionAsString(page, kModelMarker, word);
    model = word.c_str();
  }
  if (model == "MPEG4 VIDEO SERVER") model = "GLC-1701/IR";
  if (model.size() >= sizeof(param->ModelName)) {
    QV_ASSERT_FAILF("Appro detection: model name of %zu characters", model.size());
    return FALSE;
  }
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", model.c_str());
  param->Brand = LITE_BRAND_ENEO;
  param->Manufacturer = LITE_MANUFACTORER_APPRO;
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}
