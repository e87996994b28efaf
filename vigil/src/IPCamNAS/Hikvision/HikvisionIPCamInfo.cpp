#include "IPCamNAS/Hikvision/HikvisionIPCamInfo.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Hikvision/HikvisionParseData.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr DWORD kPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZFocus | qvPTZPreset | qvPTZAutoPan;  // 365
constexpr DWORD kPtzZoom = kPtz | qvPTZBuiltin | qvPTZZoom;                                            // 383
constexpr int kPutReplySize = 16384;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t io = 1, bool audio = true, int32_t w = 704, int32_t h = 576,
                               BOOL mega = FALSE, DWORD ptz = kPtz, IPCamVideoCodec codec = qvVideoCodecH264,
                               BOOL server = FALSE) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, io, io, "H264", audio ? "G.711" : "N/A",
                                     audio ? qvACodecG711 : qvACodecNone, server, w, h, mega, ptz, codec, TRUE);
  row.Brand = LITE_BRAND_HIKVISION;
  return row;
}

}  // namespace

const char kHikvisionXmlns[] = "http://www.hikvision.com/ver10/XMLSchema";

// The order is the model index and the lookups' order ("DS-2CD802PF"
// before "DS-2CD802PF-E"): keep it.
const LITE_MODEL_PARAM sm_HikvisionModelParam[sm_HikvisionModelCount] = {
    Row("DS-2CD852MF-E", 1, true, 1600, 1200, TRUE, kPtzZoom),
    Row("DS-6101HFI-IP", 1, false, 704, 576, FALSE, 0, qvVideoCodecMPEG4, TRUE),
    Row("DS-2CD862MF-E", 1, true, 1280, 720, TRUE),
    Row("DS-2CD802PF"),
    Row("DS-2CD802NF"),
    Row("DS-2CD802PF-E"),
    Row("DS-2CD802NF-E"),
    Row("DS-2CD802PF-W"),
    Row("DS-2CD802NF-W"),
    Row("DS-2CD802P-IR1"),
    Row("DS-2CD802N-IR1"),
    Row("DS-2CD802P-IR3"),
    Row("DS-2CD802N-IR3"),
    Row("DS-2CD802P-IR5"),
    Row("DS-2CD802N-IR5"),
    Row("DS-2CD812PF"),
    Row("DS-2CD812NF"),
    Row("DS-2CD812PF-E"),
    Row("DS-2CD812NF-E"),
    Row("DS-2CD812PF-W"),
    Row("DS-2CD812NF-W"),
    Row("DS-2CD812P-IR1"),
    Row("DS-2CD812N-IR1"),
    Row("DS-2CD812P-IR3"),
    Row("DS-2CD812N-IR3"),
    Row("DS-2CD812P-IR5"),
    Row("DS-2CD812N-IR5"),
    Row("DS-2CD832F"),
    Row("DS-2CD832F-E"),
    Row("DS-2CD892PF"),
    Row("DS-2CD892NF"),
    Row("DS-2CD892PF-E"),
    Row("DS-2CD892NF-E"),
    Row("DS-2CD892PF-W"),
    Row("DS-2CD892NF-W"),
    Row("DS-2CD892P-IR1"),
    Row("DS-2CD892N-IR1"),
    Row("DS-2CD892P-IR3"),
    Row("DS-2CD892N-IR3"),
    Row("DS-2CD892P-IR5"),
    Row("DS-2CD892N-IR5"),
    Row("DS-2CD702PF-E"),
    Row("DS-2CD702NF-E"),
    Row("DS-2CD712PF-E"),
    Row("DS-2CD712NF-E"),
    Row("DS-2CD732F-E"),
    Row("DS-2CD792PF-E"),
    Row("DS-2CD792NF-E"),
    Row("DS-2CD752MF-E", 1, true, 1600, 1200, TRUE),
    Row("DS-2CD752MF-FB", 1, true, 1600, 1200, TRUE),
    Row("DS-2CD762MF-FB", 1, true, 1280, 720, TRUE),
    Row("DS-2CD7133-E", 0, false, 640, 480, FALSE, 0),
    Row("DS-2CD7153-E", 0, false, 1600, 1200, FALSE, 0),
    Row("DS-2CD733F-E", 2, true, 640, 480),
    Row("DS-2CD753F-E", 2, true, 1600, 1200),
    Row("DS-2CD793PFWD-E", 2, true, 704, 576),
    Row("DS-2CD863PF-E", 1, true, 1280, 960),
};

const IPCamInfoItem kHikvisionInfoRow = {
    TRUE,
    LITE_MANUFACTORER_HIKVISION,
    HikvisionAutoDetectModule,
    HikvisionGetVideoParam,
    HikvisionSetVideoParam,
    HikvisionCheckManufacturer,
    nullptr,
    HikvisionGetIOInfo,
    HikvisionIsSupportMD,
    HikvisionSupportedProtocols,
    HikvisionGetDefaultProtocol,
    HikvisionIsProtocolEnabled,
    HikvisionGetWebInterfaceUrl,
    HikvisionGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int HikvisionGetCamNumInfo(const char* modelName) { return kHikvisionModels.CamNum(modelName); }
LITE_PROTOCOL HikvisionGetDefaultProtocol(const char* modelName) {
  return kHikvisionModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}
BOOL HikvisionIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kHikvisionModels.PrefixRow(modelName)) return FALSE;
  if (protocol == LITE_PROTOCOL_TCP) return TRUE;
  return protocol == LITE_PROTOCOL_UDP && strcmp(modelName, "DS-2CD7153-E") != 0 ? TRUE : FALSE;
}
int HikvisionSupportedProtocols(const char* modelName) {
  return kHikvisionModels.Protocols(modelName, HikvisionIsProtocolEnabled);
}
BOOL HikvisionIsSupportMD(const char* modelName) { return kHikvisionModels.SupportMD(modelName); }
BOOL HikvisionGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kHikvisionModels.IOInfo(modelName, diCount, doCount);
}
LITE_MANUFACTURER HikvisionCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kHikvisionModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_HIKVISION : LITE_MANUFACTORER_NONE;
}
BOOL HikvisionGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_HIKVISION) return FALSE;
  return kHikvisionModels.WebInterfaceUrl(param, url);
}

bool HikvisionHasRoot(const char* text, const char* element) {
  if (text == nullptr) return false;
  const std::string root = std::string("<") + element + " version=\"1.0\" xmlns=\"" + kHikvisionXmlns + "\">";
  return strstr(text, root.c_str()) != nullptr;
}

bool HikvisionIsNewFirmware(const char* deviceInfo) {
  QvString date;
  if (!HikvisionGetOptionsAsString(deviceInfo, "<firmwareReleasedDate", date)) return false;
  return strtol(date.c_str(), nullptr, 10) >= kHikvisionNewFirmwareDate;
}

int HikvisionMatchModel(const char* model) {
  if (model == nullptr) return -1;
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < sm_HikvisionModelCount; ++i) {
    const char* name = sm_HikvisionModelParam[i].Name;
    const size_t length = strlen(name);
    if (length > bestLength && strstr(model, name) != nullptr) {
      best = i;
      bestLength = length;
    }
  }
  return best;
}

BOOL HikvisionRead(const HikvisionCamera& cam, const char* path, char* body, int bodySize, DWORD recvMs,
                   BOOL* socketFailed) {
  char auth[128] = "";
  if (!Build64Auth(cam.user, cam.password, auth, sizeof(auth))) auth[0] = '\0';
  return CamHttpRead(CamHttpTarget{cam.host, cam.port, auth}, path, body, bodySize, recvMs, socketFailed);
}

BOOL HikvisionPut(const HikvisionCamera& cam, const char* path, const char* document, DWORD recvMs) {
  CCamHttpClient client;
  if (!client.SetCamera(cam.host, cam.port, cam.user, cam.password)) return FALSE;
  CamHttpCall call;
  call.method = "PUT";
  call.path = path;
  call.contentType = "application/xml; charset=\"UTF-8\"";
  call.body = document;
  call.bodyLength = document != nullptr ? static_cast<int>(strlen(document)) : 0;
  std::vector<char> reply(kPutReplySize, '\0');
  CSocketHelper sock;
  const CamExchangeResult result = client.Call(sock, call, reply.data(), kPutReplySize, recvMs);
  return result.error == CAM_EX_OK && result.status == 200 ? TRUE : FALSE;
}

BOOL HikvisionAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  const HikvisionCamera cam{param->HostIP, param->Port, param->UserName, param->Password};
  char info[kHikvisionDocSize] = "";
  BOOL noConnect = FALSE;
  if (!HikvisionRead(cam, "/System/deviceInfo", info, sizeof(info), CamTiming().recvMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  if (!HikvisionHasRoot(info, "DeviceInfo")) return FALSE;
  QvString model;
  if (HikvisionIsNewFirmware(info)) {
    if (!HikvisionGetOptionsAsString(info, "<model", model)) {
      QV_ASSERT_FAILF("Hikvision detection: no model");
      return FALSE;
    }
  } else {
    QvString serial;
    if (!HikvisionGetOptionsAsString(info, "<serialNumber", serial)) {
      QV_ASSERT_FAILF("Hikvision detection: no serial number");
      return FALSE;
    }
    const size_t at = serial.find("DS2");
    model = at != std::string::npos ? QvString(("DS-2" + serial.substr(at + 3)).c_str()) : serial;
  }
  const int row = HikvisionMatchModel(model.c_str());
  if (row < 0) {
    QV_ASSERT_FAILF("Hikvision detection: unknown model \"%s\"", model.c_str());
    return FALSE;
  }
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", sm_HikvisionModelParam[row].Name);
  param->Brand = LITE_BRAND_HIKVISION;
  param->Manufacturer = LITE_MANUFACTORER_HIKVISION;
  param->Protocol = LITE_PROTOCOL_TCP;
  return TRUE;
}
