#include "IPCamNAS/Toshiba/ToshibaIPCamInfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamVideoTable.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr DWORD kPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;  // 125
constexpr int kPageSize = 2048;
constexpr int kDetectSize = 512;
constexpr int kLineSize = 64;
constexpr int kValueSize = 32;

constexpr LITE_MODEL_PARAM Row() {
  LITE_MODEL_PARAM row = CamModelRow("IK-WB21A", 1, 0, 0, "MJPEG", "Wave: 16bit, 8KHz, Mono", qvACodecPCM, FALSE, 1280,
                                     960, TRUE, kPtz, qvVideoCodecMJPEG, FALSE);
  row.Brand = LITE_BRAND_TOSHIBA;
  return row;
}

// The Basic credentials; empty with an assertion line when they do not fit.
bool Credentials(const LITE_CONNECT_PARAM* param, char* auth) {
  if (Build64Auth(param->UserName, param->Password, auth, 128)) return true;
  QV_ASSERT_FAILF("Toshiba camera: account not encodable");
  return false;
}

// One settings page: the whole answer, head included (below 2048 bytes).
bool ReadPage(const CamHttpTarget& cam, const char* path, char* page, int) {
  CSocketHelper sock;
  CamExchangeSpec spec;
  spec.host = cam.host;
  spec.port = static_cast<DWORD>(cam.port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  spec.body = page;
  spec.bodySize = kPageSize;
  const QvString request = QvString().Format(
      "GET %s HTTP/1.1\r\nConnection: Keep-Alive\r\nAuthorization: Basic %s\r\n\r\n", path, cam.base64Auth);
  const CamExchangeResult result = CamHttpExchange(sock, spec, request);
  if (result.error != CAM_EX_OK || result.bodyLength < 0) return false;
  // The settings lines follow the head: keep the page as the camera sent it.
  const std::string whole = std::string(result.head.c_str()) + page;
  if (whole.size() >= static_cast<size_t>(kPageSize)) return false;
  strcpy(page, whole.c_str());
  return true;
}

// The line after a section header; null (with an assertion line) without it.
const char* Section(const char* text, const char* header) {
  const char* at = strstr(text, header);
  if (at == nullptr) {
    QV_ASSERT_FAILF("Toshiba settings: no %s", header);
    return nullptr;
  }
  return at + strlen(header) + 2;
}

}  // namespace

const LITE_MODEL_PARAM sm_ToshibaModelParam[sm_ToshibaModelCount] = {Row()};

const IPCamInfoItem kToshibaInfoRow = {
    TRUE,
    LITE_MANUFACTORER_TOSHIBA,
    ToshibaAutoDetectModule,
    ToshibaGetVideoParam,
    ToshibaSetVideoParam,
    ToshibaCheckManufacturer,
    nullptr,
    ToshibaGetIOInfo,
    ToshibaIsSupportMD,
    ToshibaSupportedProtocols,
    ToshibaGetDefaultProtocol,
    ToshibaIsProtocolEnabled,
    ToshibaGetWebInterfaceUrl,
    ToshibaGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

LITE_MANUFACTURER ToshibaCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kToshibaModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_TOSHIBA : LITE_MANUFACTORER_NONE;
}
BOOL ToshibaGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kToshibaModels.IOInfo(modelName, diCount, doCount);
}
BOOL ToshibaIsSupportMD(const char* modelName) { return kToshibaModels.SupportMD(modelName); }
BOOL ToshibaIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kToshibaModels.PrefixRow(modelName) && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}
int ToshibaSupportedProtocols(const char* modelName) {
  return kToshibaModels.Protocols(modelName, ToshibaIsProtocolEnabled);
}
LITE_PROTOCOL ToshibaGetDefaultProtocol(const char* modelName) {
  return kToshibaModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}
BOOL ToshibaGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_TOSHIBA || !kToshibaModels.PrefixRow(param->ModelName)) {
    return FALSE;
  }
  return CamWebInterfaceUrl(*param, url, "http://%s/admin.htm", "http://%s:%ld/admin.htm");
}
int ToshibaGetCamNumInfo(const char* modelName) { return kToshibaModels.CamNum(modelName); }

BOOL ToshibaGetScanLine(const char* text, char* line, int size) {
  for (int i = 0; i < size - 1; ++i) {
    if (text[i] == '\0') break;
    if (text[i] == '\r' && text[i + 1] == '\n') {
      memcpy(line, text, static_cast<size_t>(i));
      line[i] = '\0';
      return TRUE;
    }
  }
  const int n = static_cast<int>(strnlen(text, static_cast<size_t>(size - 1)));
  memcpy(line, text, static_cast<size_t>(n));
  line[n] = '\0';
  QV_ASSERT_FAILF("Toshiba settings: line without its end within %d characters", size - 1);
  return FALSE;
}

const char* ToshibaGetValue(const char* name, const char* text, char* value, int size) {
  char line[kLineSize];
  if (text == nullptr || !ToshibaGetScanLine(text, line, sizeof(line))) return nullptr;
  const size_t nameLength = strlen(name);
  const size_t lineLength = strlen(line);
  bool ok = true;
  if (nameLength >= lineLength) {
    QV_ASSERT_FAILF("Toshiba settings: line \"%s\" shorter than %s", line, name);
    return nullptr;
  }
  if (line[nameLength] != '(') {
    QV_ASSERT_FAILF("Toshiba settings: no value in \"%s\"", line);
    ok = false;
  }
  if (line[lineLength - 1] != ')') {
    QV_ASSERT_FAILF("Toshiba settings: value of \"%s\" not closed", line);
    ok = false;
  }
  if (!ok || strncmp(line, name, nameLength) != 0) return nullptr;
  const size_t n = lineLength - nameLength - 2;
  snprintf(value, static_cast<size_t>(size), "%.*s", static_cast<int>(n), line + nameLength + 1);
  return text + lineLength + 2;
}

BOOL ParseToshibaWB21AParam(const char* general, const char* frameRate, const char* sound, CAMERA_VIDEO_PARAM* video) {
  char value[kValueSize];
  const char* p = Section(general, "[Camera-General]");
  if (p == nullptr || (p = ToshibaGetValue("Resolution ", p, value, sizeof(value))) == nullptr) return FALSE;
  video->ResolutionValue = value;
  if (ToshibaGetValue("CompressionRatio ", p, value, sizeof(value)) == nullptr) return FALSE;
  video->QualityValue = value;
  p = Section(frameRate, "[Camera-FrameRate]");
  if (p == nullptr || ToshibaGetValue("Rate ", p, value, sizeof(value)) == nullptr) return FALSE;
  video->FramerateValue = value;
  p = Section(sound, "[Camera-Sound]");
  if (p == nullptr) return FALSE;
  p = strstr(p, "<Input>");
  if (p == nullptr) {
    QV_ASSERT_FAILF("Toshiba settings: no <Input>");
    return FALSE;
  }
  if (ToshibaGetValue("Mode ", p + 9, value, sizeof(value)) == nullptr) return FALSE;
  if (strcmp(value, "1") == 0) {
    video->bEnableAudio = FALSE;
  } else if (strcmp(value, "2") == 0) {
    video->bEnableAudio = TRUE;
  } else {
    QV_ASSERT_FAILF("Toshiba settings: sound mode %s", value);
    return FALSE;
  }
  return TRUE;
}

namespace {

// The settings: three sections parsed as the camera writes them.
const char* const kSettingsPages[] = {"/api/wbgetcambasic.cgi", "/api/wbgetcamframerate.cgi", "/api/wbgetcamsound.cgi"};

BOOL ParseSettingsPages(const char* const* pages, CAMERA_VIDEO_PARAM* video) {
  return ParseToshibaWB21AParam(pages[0], pages[1], pages[2], video);
}

CamVideoLists SettingsLists() {
  CamVideoLists lists;
  lists.formatList = 1;
  lists.format = COMPRESS_MJPEG;
  lists.resolutionNames = "1280x960;640x480;320x240;160x120";
  lists.resolutionValues = "5;3;2;1";
  lists.qualityNames = "High;mid-High;Standard;mid-Low;Low";
  lists.qualityValues = "1;2;3;4;5";
  lists.framerateNames = "30;15;7.5;3;2;1";
  lists.framerateValues = "1;2;3;4;5;6";
  lists.hasAudio = TRUE;
  return lists;
}

const CamVideoReadTable kSettingsRead = {kSettingsPages, 3, kPageSize,          ReadPage,       CamOptionRule(),
                                         nullptr,        0, ParseSettingsPages, SettingsLists()};

const CamVideoOrder kSettingsOrders[] = {
    {"/api/wbsetcambasic.cgi?type=Set&Resolution=%s&CompressionRatio=%s",
     {CAM_VIDEO_RESOLUTION, CAM_VIDEO_QUALITY, CAM_VIDEO_NONE},
     0,
     0},
    {"/api/wbsetcamframerate.cgi?type=Set&Rate=%s", {CAM_VIDEO_FRAMERATE, CAM_VIDEO_NONE, CAM_VIDEO_NONE}, 0, 0},
    {"/api/wbsetcamsound.cgi?type=Input&Mode=%d", {CAM_VIDEO_AUDIO, CAM_VIDEO_NONE, CAM_VIDEO_NONE}, 1, 2},
};
// All three go out; any one refused fails the write.
const CamVideoWriteTable kSettingsWrite = {kSettingsOrders, 3, "-._~", 0};

}  // namespace

BOOL ToshibaAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  char auth[128];
  if (!Credentials(param, auth)) return FALSE;
  CSocketHelper sock;
  try {
    sock.Open(param->HostIP, static_cast<int>(param->Port), CamTiming().connectMs);
  } catch (int) {
    sock.Close();
  }
  if (!sock.IsOk()) return FALSE;
  char page[kDetectSize] = "";
  try {
    sock.SetRecvTimeout(CamTiming().recvMs);
    CCamExchangeDeadline deadline(sock, CamTiming().recvMs);
    sock.SendStr(
        QvString().Format("GET /admin/cgi-bin/view_S_a.thtml HTTP/1.1\r\nHost: %s\r\nConnection: "
                          "Keep-Alive\r\nAuthorization: Basic %s\r\n\r\n",
                          param->HostIP, auth));
    int got = 0;
    // What arrived stays when the camera stops early.
    sock.Recv(page, kDetectSize, &got, false);
  } catch (int) {
  }
  sock.Close();
  page[kDetectSize - 1] = '\0';
  if (strstr(page, "<title>Toshiba IK-WB21A</title>") == nullptr) return FALSE;
  param->Brand = LITE_BRAND_TOSHIBA;
  param->Manufacturer = LITE_MANUFACTORER_TOSHIBA;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", "IK-WB21A");
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

BOOL ToshibaGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  char auth[128];
  if (!Credentials(param, auth)) return FALSE;
  return CamVideoRead(kSettingsRead, CamHttpTarget{param->HostIP, param->Port, auth}, video);
}

BOOL ToshibaSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  char auth[128];
  if (!Credentials(param, auth)) return FALSE;
  return CamVideoWrite(kSettingsWrite, CamHttpTarget{param->HostIP, param->Port, auth}, param->ModelName, *video);
}
