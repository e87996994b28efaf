#include "IPCamNAS/Hunt/HuntIPCamInfo.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/Hunt/HuntHttp.h"
#include "base/utils_text.h"

namespace {

const char* const kTwoMegaPixelModels[] = {"TCP-MH802", "CDV-3VM501", "TCP-VM501", "TCP-IRH5030C", "TCP-IRH5040C"};
const char* const kSxgaModels[] = {"TCMA-99", "TCP-VM201", "CDV-3VM301"};

}  // namespace

LITE_MANUFACTURER HuntCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kHuntModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_HUNT : LITE_MANUFACTORER_NONE;
}

int HuntGetCamNumInfo(const char* modelName) { return kHuntModels.CamNum(modelName); }

LITE_PROTOCOL HuntGetDefaultProtocol(const char* modelName) {
  return kHuntModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL HuntIsProtocolEnabled(LITE_PROTOCOL, const char* modelName) {
  return kHuntModels.PrefixRow(modelName) ? TRUE : FALSE;
}

int HuntSupportedProtocols(const char* modelName) {
  if (!kHuntModels.PrefixRow(modelName)) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
  return HuntIsProtocolEnabled(LITE_PROTOCOL_HTTP, modelName) ? IPCAM_SUPPORTED_PROTOCOL_HTTP
                                                              : IPCAM_SUPPORTED_PROTOCOL_NONE;
}

BOOL HuntIsSupportMD(const char* modelName) { return kHuntModels.SupportMD(modelName); }

BOOL HuntGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kHuntModels.IOInfo(modelName, diCount, doCount);
}

BOOL HuntGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  return kHuntModels.WebInterfaceUrl(param, url);
}

DUAL_STREAM_SUPPORT HuntIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  // The record's field is compared as it stands, within its 32 bytes.
  for (const LITE_MODEL_PARAM& row : sm_HuntModelParam) {
    if (strncmp(row.Name, param->ModelName, LITE_MODEL_NAME_SIZE) == 0) return kDUAL_STREAM_SUPPORT_CAMERA;
  }
  return kDUAL_STREAM_SUPPORT_NONE;
}

BOOL HuntGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "1~3", "cif", "0.1~1.5", "cif");
}

BOOL HuntAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  char answer[2048] = "";
  BOOL noConnect = FALSE;
  const HuntCamera cam{param->HostIP, param->Port, auth};
  if (!HuntHttpRead(cam, "/GetCameraMode.cgi", answer, sizeof(answer), HUNT_WAIT_PAGE, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char model[128] = "";
  if (!HuntGetParameterAsString(answer, "CameraMode", model, sizeof(model))) return FALSE;
  for (const LITE_MODEL_PARAM& row : sm_HuntModelParam) {
    if (strcmp(row.Name, model) == 0) {
      strcpy(param->ModelName, row.Name);
      break;
    }
  }
  param->Brand = LITE_BRAND_TOLMO;
  param->Manufacturer = LITE_MANUFACTORER_HUNT;
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

BOOL NotSupportAudioModel(const QvString&) { return FALSE; }

BOOL IsNotSupportH264(const char* modelName) { return HuntFindModelExact(modelName) < 0 ? TRUE : FALSE; }

BOOL IsTwoMegaPixelIPcam(const LITE_CONNECT_PARAM& param) {
  for (const char* name : kTwoMegaPixelModels) {
    if (strncmp(param.ModelName, name, LITE_MODEL_NAME_SIZE) == 0) return TRUE;
  }
  return FALSE;
}

BOOL IsSxgaSeries(const QvString& modelName) {
  for (const char* name : kSxgaModels) {
    if (strcmp(modelName.c_str(), name) == 0) return TRUE;
  }
  return FALSE;
}

BOOL HuntGetParameterAsString(const char* text, const char* key, char* out, int outSize) {
  static const CamKvSyntax kSyntax{" \r\n\"=", '\0', "\r\n\"<"};
  return CamKvText(text, key, out, outSize, kSyntax);
}

BOOL HuntGetOptionsAsString1(const char* text, const char* key, char* out, int outSize) {
  static const CamKvSyntax kSyntax{" \r\n\"", '\0', "\r\n\" <"};
  return CamKvText(text, key, out, outSize, kSyntax);
}

BOOL HuntGetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  return CamKvLine(text, key, out, outSize);
}

const LITE_MODEL_PARAM* HuntGetModelParam(LITE_BRAND brand, int* rowCount) {
  return CamTableOfBrand(brand, LITE_BRAND_TOLMO, sm_HuntModelParam, kHuntModelCount, rowCount);
}
