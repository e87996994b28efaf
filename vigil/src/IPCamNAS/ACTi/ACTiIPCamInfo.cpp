#include <cstdio>
#include <cstring>
#include <strings.h>

#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

constexpr int kInfoReplySize = 16384;

bool StartsWith(const char* name, const char* prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; }

}  // namespace

const IPCamInfoItem kACTiInfoRow = {
    TRUE,
    LITE_MANUFACTORER_ACTi,
    ACTiAutoDetectModule,
    ACTiGetVideoParam,
    ACTiSetVideoParam,
    ACTiCheckManufacturer,
    nullptr,
    ACTiGetIOInfo,
    ACTiIsSupportMD,
    ACTiSupportedProtocols,
    ACTiGetDefaultProtocol,
    ACTiIsProtocolEnabled,
    ACTiGetWebInterfaceUrl,
    ACTiGetCamNumInfo,
    nullptr,
    ACTiIsSupportDualStreaming,
    ACTiGetSubStreamParam,
    nullptr,
};

int ACTiGetModelProductLine(const char* sModelName) {
  if (sModelName == nullptr) return PL_Acti_Unknown;
  for (const char* p : {"ACD", "ACM", "AMU"}) {
    if (StartsWith(sModelName, p)) return PL_Acti_EPL;
  }
  for (const char* p : {"SED", "CAM"}) {
    if (StartsWith(sModelName, p)) return PL_Acti_MPL;
  }
  for (const char* p : {"TCM", "TCD", "TMU"}) {
    if (StartsWith(sModelName, p)) return PL_Acti_TCM;
  }
  return PL_Acti_Unknown;
}

LITE_MANUFACTURER ACTiCheckManufacturer(LITE_BRAND brand, const char* model) {
  return brand == LITE_BRAND_ACTi && kACTiModels.Exact(model) >= 0 ? LITE_MANUFACTORER_ACTi : LITE_MANUFACTORER_NONE;
}

int ACTiGetCamNumInfo(const char* model) { return kACTiModels.CamNum(model); }

LITE_PROTOCOL ACTiGetDefaultProtocol(const char* modelName) {
  return kACTiModels.PrefixRow(modelName) != nullptr ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL ACTiIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (kACTiModels.PrefixRow(modelName) == nullptr) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP ? TRUE : FALSE;
}

int ACTiSupportedProtocols(const char* model) { return kACTiModels.Protocols(model, ACTiIsProtocolEnabled); }

BOOL ACTiIsSupportMD(const char* model) { return kACTiModels.SupportMD(model); }

BOOL ACTiGetIOInfo(const char* model, int& diNum, int& doNum) { return kACTiModels.IOInfo(model, diNum, doNum); }

BOOL ACTiGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  if (connParam == nullptr || connParam->Brand != LITE_BRAND_ACTi) return FALSE;
  if (kACTiModels.PrefixRow(connParam->ModelName) == nullptr) return FALSE;
  return CamWebInterfaceUrl(*connParam, url);
}

DUAL_STREAM_SUPPORT ACTiIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || !(StartsWith(param->ModelName, "TCM") || StartsWith(param->ModelName, "TCD"))) {
    return kDUAL_STREAM_SUPPORT_NONE;
  }
  return kACTiModels.Exact(param->ModelName) >= 0 ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL ACTiGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* pParam) {
  return CamFillSubStreamParam(pParam, "3~6", "CIF", "1~2", "CIF");
}

BOOL ACTiIsModelNameMatch(char* sProdId) {
  if (sProdId == nullptr) return FALSE;
  if (kACTiModels.Exact(sProdId) >= 0) return TRUE;
  if (strcmp(sProdId, "SED2320") == 0) {
    strcpy(sProdId, "SED2320Q");
    return TRUE;
  }
  if (strcasecmp(sProdId, "ACD2000") == 0) {
    strcpy(sProdId, "ACD2000Q");
    return TRUE;
  }
  return FALSE;
}

BOOL ACTiAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail) {
  if (connectParam == nullptr) return FALSE;
  char auth[128] = "";
  if (!Build64Auth(connectParam->UserName, connectParam->Password, auth, sizeof(auth))) auth[0] = '\0';
  char path[512];
  snprintf(path, sizeof(path), "/cgi-bin/system?USER=%s&PWD=%s&SYSTEM_INFO",
           CamPercentEncode(connectParam->UserName).c_str(), CamPercentEncode(connectParam->Password).c_str());
  static thread_local char reply[kInfoReplySize];
  reply[0] = '\0';
  BOOL socketFailed = FALSE;
  if (!CamHttpRead(CamHttpTarget{connectParam->HostIP, connectParam->Port, auth}, path, reply, sizeof(reply),
                   CamTiming().recvMs, &socketFailed)) {
    bOpenSocketFail = socketFailed;
    return FALSE;
  }
  char value[128] = "";
  if (!ACTiGetOptionsAsString(reply, "Production ID", value, sizeof(value))) {
    connectParam->ModelName[0] = '\0';
    return FALSE;
  }
  char* dash = strchr(value, '-');
  if (dash == nullptr) return FALSE;
  *dash = '\0';
  char name[128];
  snprintf(name, sizeof(name), "%s", value);
  ACTiIsModelNameMatch(name);
  snprintf(connectParam->ModelName, sizeof(connectParam->ModelName), "%.31s", name);
  connectParam->Brand = LITE_BRAND_ACTi;
  connectParam->Manufacturer = LITE_MANUFACTORER_ACTi;
  connectParam->Protocol = LITE_PROTOCOL_TCP;
  return TRUE;
}
