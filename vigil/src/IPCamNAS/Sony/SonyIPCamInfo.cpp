#include "IPCamNAS/Sony/SonyIPCamInfo.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils.h"
#include "base/utils_text.h"

namespace {

const CamOptionRule kReply{false, "", '=', "", "&"};

const char* const kRestrictionModels[] = {"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH210",
                                          "SNC-CH220", "SNC-CH120", "SNC-CH110", "SNC-CH260",
                                          "SNC-DH260", "SNC-DH110", "SNC-DH210", "SNC-DH210T"};

// The variant letter a listed name may carry; 0 when the name has none or
// matches without dropping it.
bool MatchesWithoutVariant(const char* name) {
  const size_t length = strlen(name);
  if (length < 2 || (name[length - 1] != 'N' && name[length - 1] != 'P')) return false;
  char base[32];
  snprintf(base, sizeof(base), "%.*s", static_cast<int>(length - 1), name);
  return kSonyModels.Exact(base) >= 0;
}

bool IsPrefixOf(const char* name, const char* of) { return strncmp(of, name, strlen(name)) == 0; }

}  // namespace

const IPCamInfoItem kSonyInfoRow = {
    TRUE,
    LITE_MANUFACTORER_SONY,
    SonyAutoDetectModule,
    SonyGetVideoParam,
    SonySetVideoParam,
    SonyCheckManufacturer,
    nullptr,
    SonyGetIOInfo,
    SonyIsSupportMD,
    SonySupportedProtocols,
    SonyGetDefaultProtocol,
    SonyIsProtocolEnabled,
    SonyGetWebInterfaceUrl,
    SonyGetCamNumInfo,
    nullptr,
    SonyIsSupportDualStreaming,
    SonyGetSubStreamParam,
    SonyGetMotionRestrictionValue,
};

LITE_MANUFACTURER SonyCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_SONY || !CamIsValidModelName(modelName)) return LITE_MANUFACTORER_NONE;
  if (kSonyModels.Exact(modelName) >= 0 || MatchesWithoutVariant(modelName)) return LITE_MANUFACTORER_SONY;
  return LITE_MANUFACTORER_NONE;
}

LITE_MANUFACTURER SonyCheckManufacturerAndTrim(LITE_BRAND brand, char* modelName) {
  if (brand != LITE_BRAND_SONY || !CamIsValidModelName(modelName)) return LITE_MANUFACTORER_NONE;
  if (kSonyModels.Exact(modelName) >= 0) return LITE_MANUFACTORER_SONY;
  if (!MatchesWithoutVariant(modelName)) return LITE_MANUFACTORER_NONE;
  modelName[strlen(modelName) - 1] = '\0';
  return LITE_MANUFACTORER_SONY;
}

int SonyGetCamNumInfo(const char* modelName) { return kSonyModels.CamNum(modelName); }

LITE_PROTOCOL SonyGetDefaultProtocol(const char* modelName) {
  return kSonyModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL SonyIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return protocol == LITE_PROTOCOL_HTTP && kSonyModels.PrefixRow(modelName) ? TRUE : FALSE;
}

int SonySupportedProtocols(const char* modelName) { return kSonyModels.Protocols(modelName, SonyIsProtocolEnabled); }

BOOL SonyIsSupportMD(const char* modelName) { return kSonyModels.SupportMD(modelName); }

BOOL SonyGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kSonyModels.IOInfo(modelName, diCount, doCount);
}

BOOL SonyIsMotionRestrictionModel(const char* modelName) {
  if (!CamIsValidModelName(modelName)) return FALSE;
  for (const char* name : kRestrictionModels) {
    if (strcmp(name, modelName) == 0) return TRUE;
  }
  return FALSE;
}

int SonyGetMotionRestrictionValue(const char* modelName) {
  return kSonyModels.PrefixRow(modelName) && SonyIsMotionRestrictionModel(modelName) ? 1 : 0;
}

DUAL_STREAM_SUPPORT SonyIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  return param != nullptr ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL SonyGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "0.1~10", "QCIF~FullHD", "0.1~10", "QCIF~FullHD");
}

BOOL SonyGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !CamIsValidModelName(param->ModelName)) return FALSE;
  if (IsPrefixOf(param->ModelName, "SNC-P5")) {
    return CamWebInterfaceUrl(*param, url, "http://%s/en/l4/advance.html", "http://%s:%ld/en/l4/advance.html");
  }
  if (IsPrefixOf(param->ModelName, "SNC-RZ30")) {
    return CamWebInterfaceUrl(*param, url, "http://%s/home/l4/admin_top2.html",
                              "http://%s:%ld/home/l4/admin_top2.html");
  }
  if (!kSonyModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld/");
}

int SonyGetResolutionPosition(const char* list, const char* item) {
  if (list == nullptr || item == nullptr) return -1;
  const char* at = strstr(list, item);
  if (at == nullptr) return -1;
  int position = 0;
  for (const char* p = list; p < at; ++p) position += *p == ';';
  return position;
}

BOOL SonyGetOptionsAsString2(const char* reply, const char* name, char* value, int valueSize) {
  return CamOptionString(reply, name, value, valueSize, kReply);
}

BOOL SonyAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  const CamHttpTarget cam{param->HostIP, param->Port, auth};
  char reply[4096] = "";
  char model[16] = "";
  BOOL noConnect = FALSE;
  bool found = false;
  if (CamHttpRead(cam, "/command/inquiry.cgi?inq=sysinfo", reply, sizeof(reply), CamTiming().recvMs, &noConnect)) {
    found = SonyGetOptionsAsString2(reply, "ModelName", model, sizeof(model)) != FALSE;
  } else {
    socketFailed = noConnect;
  }
  // A camera that answered without its model name, or refused the first
  // page, is asked its slower system inquiry; an unreachable one is not.
  if (!found && !socketFailed) {
    reply[0] = '\0';
    if (CamHttpRead(cam, "/command/inquiry.cgi?inq=system", reply, sizeof(reply), CamTiming().slowInquiryMs,
                    &noConnect)) {
      found = SonyGetOptionsAsString2(reply, "ModelName", model, sizeof(model)) != FALSE;
    } else {
      socketFailed = noConnect;
    }
  }
  if (!found) return FALSE;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", model);
  if (kSonyModels.Exact(param->ModelName) < 0) {
    // Regional and firmware suffixes: the first listed name inside the report.
    for (const LITE_MODEL_PARAM& row : sm_SonyModelParam) {
      if (strstr(param->ModelName, row.Name) != nullptr) {
        snprintf(param->ModelName, sizeof(param->ModelName), "%s", row.Name);
        break;
      }
    }
  }
  param->Brand = LITE_BRAND_SONY;
  param->Manufacturer = LITE_MANUFACTORER_SONY;
  return TRUE;
}
