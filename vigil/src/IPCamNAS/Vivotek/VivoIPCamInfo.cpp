#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "base/utils_text.h"
#include "core/DefaultCameraAccount.h"

namespace {

void CopyText(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src); }

}  // namespace

BOOL VivoAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& /*socketFailed*/) {
  if (param == nullptr) return FALSE;
  CVivoHttpHelper http;
  http.SetAddressPort(param->HostIP, static_cast<DWORD>(param->Port));
  http.SetUserPassword(param->UserName, param->Password);
  static const int kAnswerSize = 32768;
  std::unique_ptr<char[]> answer(new char[kAnswerSize]);
  answer[0] = '\0';
  if (!http.HttpOperation("/cgi-bin/sysinfo.cgi", answer.get(), kAnswerSize, FALSE,
                          static_cast<int>(CamTiming().connectMs))) {
    return FALSE;
  }
  char model[64];
  if (!vivoGetOptionAsString(answer.get(), "Model", model, sizeof(model), TRUE)) return FALSE;

  if (strncmp(model, "PT7137-TLMO", 11) == 0) {
    // Two hardware revisions of one model; an id too short to carry the
    // revision is taken for the older one.
    bool newer = strlen(model) > 13 && model[13] > '2';
    CopyText(param->ModelName, sizeof(param->ModelName), newer ? "TC-126 Bx" : "TC-126");
    param->Brand = LITE_BRAND_TOLMO;
    param->Manufacturer = LITE_MANUFACTORER_VIVOTEK;
    param->Protocol = LITE_PROTOCOL_TCP;
    return TRUE;
  }
  for (int i = 0; i < kVivoModelCount; ++i) {
    const VIVO_MODEL_PARAM& row = sm_VivoModelParam[i];
    if (strstr(model, row.CompactName) == nullptr) continue;
    param->Brand = row.Brand;
    param->Manufacturer = LITE_MANUFACTORER_VIVOTEK;
    CopyText(param->ModelName, sizeof(param->ModelName), row.Name);
    param->Protocol = row.DefaultProtocol;
    return TRUE;
  }
  return FALSE;
}

LITE_MANUFACTURER VivoCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kVivoModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_VIVOTEK : LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* VivoGetModelParam(LITE_BRAND brand, int* rowCount) {
  static LITE_MODEL_PARAM rows[kVivoModelCount];
  static std::once_flag filled;
  bool known = false;
  for (int i = 0; i < kVivoModelCount && !known; ++i) known = sm_VivoModelParam[i].Brand == brand;
  if (!known) {
    if (rowCount != nullptr) *rowCount = -1;
    return nullptr;
  }
  std::call_once(filled, [] {
    memset(rows, 0, sizeof(rows));
    for (int i = 0; i < kVivoModelCount; ++i) {
      rows[i].Brand = sm_VivoModelParam[i].Brand;
      CopyText(rows[i].Name, sizeof(rows[i].Name), sm_VivoModelParam[i].Name);
    }
  });
  if (rowCount != nullptr) *rowCount = kVivoModelCount;
  return rows;
}

BOOL VivoGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kVivoModels.IOInfo(modelName, diCount, doCount);
}

BOOL VivoIsSupportMD(const char*) { return TRUE; }

int VivoSupportedProtocols(const char* modelName) {
  int i = vivoFindModelPrefix(modelName);
  if (i < 0) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
  const VIVO_MODEL_PARAM& row = sm_VivoModelParam[i];
  return (row.bSupportTCP ? IPCAM_SUPPORTED_PROTOCOL_TCP : 0) | (row.bSupportUDP ? IPCAM_SUPPORTED_PROTOCOL_UDP : 0) |
         (row.bSupportHTTP ? IPCAM_SUPPORTED_PROTOCOL_HTTP : 0);
}

LITE_PROTOCOL VivoGetDefaultProtocol(const char* modelName) {
  int i = vivoFindModelPrefix(modelName);
  if (i < 0) return LITE_PROTOCOL_NONE;
  LITE_PROTOCOL p = sm_VivoModelParam[i].DefaultProtocol;
  return p == LITE_PROTOCOL_TCP || p == LITE_PROTOCOL_UDP || p == LITE_PROTOCOL_HTTP ? p : LITE_PROTOCOL_NONE;
}

BOOL VivoIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  int i = vivoFindModelPrefix(modelName);
  if (i < 0) return FALSE;
  const VIVO_MODEL_PARAM& row = sm_VivoModelParam[i];
  switch (protocol) {
    case LITE_PROTOCOL_TCP: return row.bSupportTCP;
    case LITE_PROTOCOL_UDP: return row.bSupportUDP;
    case LITE_PROTOCOL_HTTP: return row.bSupportHTTP;
    default: return FALSE;
  }
}

BOOL VivoGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  return kVivoModels.WebInterfaceUrl(param, url);
}

int VivoGetCamNumInfo(const char* modelName) { return kVivoModels.CamNum(modelName); }

BOOL VivoGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password) {
  if (param == nullptr || param->Brand == LITE_BRAND_NONE) return FALSE;
  return GetDefaultCameraAccount(LITE_MANUFACTORER_VIVOTEK, param->Brand, userName, password);
}

DUAL_STREAM_SUPPORT VivoIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  VIVO_SERIES s = vivoSeriesOf(vivoGetModelIndex(param->ModelName));
  return s == Series_7000_V2 || s == Series_8000 || s == Series_8000_VS ? kDUAL_STREAM_SUPPORT_CAMERA
                                                                        : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL VivoGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (param == nullptr || sub == nullptr) return FALSE;
  int i = vivoGetModelIndex(param->ModelName);
  if (i < 0) return FALSE;
  const VIVO_MODEL_PARAM& row = sm_VivoModelParam[i];
  const char *lowRate, *lowRes, *minRate, *minRes;
  if (row.Series == Series_8000_VS) {
    lowRate = minRate = "0.1~10";
    lowRes = minRes = "QCIF~D1";
  } else if (row.Series == Series_7000_V2 || row.Series == Series_8000) {
    lowRes = "CIF";
    if (row.MaxWidth >= 1600 && vivoModelContains(i, "IP8362")) {
      lowRate = "5", minRate = "3", minRes = "CIF";
    } else if (row.MaxWidth >= 1600) {
      lowRate = "3", minRate = "3", minRes = "QCIF";
    } else if (vivoModelIsOneOf(i, {"IP8330"}) || vivoModelIsOneOf(i, {"IP8332"})) {
      lowRate = "3", minRate = "1", minRes = "CIF";
    } else {
      lowRate = "5", minRate = "2", minRes = "CIF";
    }
  } else {
    return FALSE;
  }
  CopyText(sub->sFormatLow, sizeof(sub->sFormatLow), "MJPEG");
  CopyText(sub->sFrameRateRangeLow, sizeof(sub->sFrameRateRangeLow), lowRate);
  CopyText(sub->sResolutionRangeLow, sizeof(sub->sResolutionRangeLow), lowRes);
  CopyText(sub->sFormatMin, sizeof(sub->sFormatMin), "MJPEG");
  CopyText(sub->sFrameRateRangeMin, sizeof(sub->sFrameRateRangeMin), minRate);
  CopyText(sub->sResolutionRangeMin, sizeof(sub->sResolutionRangeMin), minRes);
  return TRUE;
}

VIVO_SERIES VivoGetModelSeries(LITE_CONNECT_PARAM param) { return vivoSeriesOf(vivoGetModelIndex(param.ModelName)); }
