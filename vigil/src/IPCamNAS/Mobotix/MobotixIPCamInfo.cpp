#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

constexpr int kValueSize = 16;
constexpr int kInfoPageLimit = 30000;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t dout, int32_t w, int32_t h, BOOL mega) {
  LITE_MODEL_PARAM row =
      CamModelRow(name, 1, di, dout, "MJPEG", "G.711", qvACodecG711, FALSE, w, h, mega, 0, qvVideoCodecMJPEG, TRUE);
  row.Brand = LITE_BRAND_MOBOTIX;
  return row;
}

const CamKvSyntax kQuoted{" \r\n\"", 0, "\r\n\" "};
const CamKvSyntax kQuotedOrX{" \r\n\"", 0, "\r\n\" x"};

}  // namespace

const LITE_MODEL_PARAM sm_MobotixModelParam[sm_MobotixModelCount] = {
    Row("M10D", 0, 0, 1280, 960, FALSE),     Row("M12D-IT", 0, 0, 640, 480, FALSE),
    Row("M12D-Web", 0, 0, 1280, 960, TRUE),  Row("M12D-Sec", 0, 0, 1280, 960, TRUE),
    Row("D12D-IT", 0, 0, 640, 480, FALSE),   Row("D12D-Sec", 0, 0, 1280, 960, TRUE),
    Row("M22M-IT", 0, 0, 640, 480, FALSE),   Row("M22M-Sec", 0, 0, 1280, 960, TRUE),
    Row("D22M-IT", 2, 2, 640, 480, FALSE),   Row("D22M-Basic", 0, 0, 640, 480, TRUE),
    Row("D22M-Sec", 2, 2, 1280, 960, TRUE),  Row("Q22M-Basic", 0, 0, 640, 480, TRUE),
    Row("Q22M-Sec", 2, 2, 1280, 960, TRUE),  Row("Q24M-Basic", 0, 0, 640, 480, TRUE),
    Row("Q24M-Sec", 2, 2, 1280, 960, TRUE),  Row("D24M-IT", 2, 2, 640, 480, FALSE),
    Row("D24M-Basic", 0, 0, 640, 480, TRUE), Row("D24M-Sec", 2, 2, 1280, 960, TRUE),
    Row("M24M-Sec", 0, 0, 2048, 1536, TRUE), Row("T24M-Sec", 8, 3, 2048, 1536, TRUE),
};

const IPCamInfoItem kMobotixInfoRow = {
    TRUE,
    LITE_MANUFACTORER_MOBOTIX,
    MobotixAutoDetectModule,
    MobotixGetVideoParam,
    MobotixSetVideoParam,
    MobotixCheckManufacturer,
    nullptr,
    MobotixGetIOInfo,
    MobotixIsSupportMD,
    MobotixSupportedProtocols,
    MobotixGetDefaultProtocol,
    MobotixIsProtocolEnabled,
    MobotixGetWebInterfaceUrl,
    MobotixGetCamNumInfo,
    nullptr,
    MobotixIsSupportDualStreaming,
    MobotixGetSubStreamParam,
    nullptr,
};

LITE_MANUFACTURER MobotixCheckManufacturer(LITE_BRAND brand, const char* model) {
  return brand == LITE_BRAND_MOBOTIX && kMobotixModels.Exact(model) >= 0 ? LITE_MANUFACTORER_MOBOTIX
                                                                         : LITE_MANUFACTORER_NONE;
}

int MobotixGetCamNumInfo(const char* model) { return kMobotixModels.CamNum(model); }

LITE_PROTOCOL MobotixGetDefaultProtocol(const char* modelName) {
  return kMobotixModels.PrefixRow(modelName) != nullptr ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL MobotixIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kMobotixModels.PrefixRow(modelName) != nullptr && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}

int MobotixSupportedProtocols(const char* model) { return kMobotixModels.Protocols(model, MobotixIsProtocolEnabled); }

BOOL MobotixIsSupportMD(const char* model) { return kMobotixModels.SupportMD(model); }

BOOL MobotixGetIOInfo(const char* model, int& diNum, int& doNum) { return kMobotixModels.IOInfo(model, diNum, doNum); }

BOOL MobotixGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  if (connParam == nullptr || kMobotixModels.PrefixRow(connParam->ModelName) == nullptr) return FALSE;
  return CamWebInterfaceUrl(*connParam, url, false);
}

DUAL_STREAM_SUPPORT MobotixIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  for (const LITE_MODEL_PARAM& row : sm_MobotixModelParam) {
    if (strncmp(row.Name, param->ModelName, sizeof(param->ModelName)) == 0) return kDUAL_STREAM_SUPPORT_CAMERA;
  }
  return kDUAL_STREAM_SUPPORT_NONE;
}

BOOL MobotixGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* pParam) {
  return CamFillSubStreamParam(pParam, "3", "CIF", "2", "QCIF");
}

BOOL MobotixAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL&) {
  if (connectParam == nullptr) return FALSE;
  char auth[128] = "";
  if (!Build64Auth(connectParam->UserName, connectParam->Password, auth, sizeof(auth))) auth[0] = '\0';
  std::string page(kInfoPageLimit, '\0');
  if (!CamHttpRead(CamHttpTarget{connectParam->HostIP, connectParam->Port, auth}, "/control/camerainfo", &page[0],
                   kInfoPageLimit, CamTiming().detectMs)) {
    return FALSE;
  }
  const char* body = page.c_str();
  const LITE_MODEL_PARAM* found = nullptr;
  if (strstr(body, "M10D") != nullptr) {
    found = &sm_MobotixModelParam[0];
  } else {
    for (int i = 1; i < sm_MobotixModelCount && found == nullptr; ++i) {
      const std::string name = sm_MobotixModelParam[i].Name;
      if (strstr(body, name.substr(0, 4).c_str()) != nullptr && strstr(body, name.substr(4).c_str()) != nullptr) {
        found = &sm_MobotixModelParam[i];
      }
    }
  }
  if (found == nullptr) return FALSE;
  snprintf(connectParam->ModelName, sizeof(connectParam->ModelName), "%s", found->Name);
  connectParam->Brand = LITE_BRAND_MOBOTIX;
  connectParam->Manufacturer = LITE_MANUFACTORER_MOBOTIX;
  return TRUE;
}

BOOL MobotixGetOptionsAsString2(const char* text, const char* name, char* value) {
  return CamKvText(text, name, value, kValueSize, kQuoted);
}

BOOL MobotixGetOptionsAsString3(const char* text, const char* name, char* value) {
  return CamKvText(text, name, value, kValueSize, kQuotedOrX);
}

BOOL MobotixGetOptionsAsString(const char* text, const char* name, char* value) {
  return CamKvText(text, name, value, kValueSize, kQuoted);
}

BOOL MobotixMDGetOptionsAsString(const char* text, const char* name, char* value) {
  if (text == nullptr || name == nullptr || *name == '\0' || value == nullptr) return FALSE;
  const char* p = strstr(text, name);
  if (p == nullptr) return FALSE;
  p += strlen(name);
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  if (*p != '=') return FALSE;
  ++p;
  const size_t length = strcspn(p, "\r\n;");
  snprintf(value, kValueSize, "%.*s", static_cast<int>(length < kValueSize - 1 ? length : kValueSize - 1), p);
  return TRUE;
}
