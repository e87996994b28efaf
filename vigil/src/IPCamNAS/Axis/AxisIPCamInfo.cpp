#include "IPCamNAS/Axis/AxisIPCamInfo.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils.h"
#include "base/utils_text.h"

namespace {

const CamOptionRule kListing{false, " \r\n", '=', "", "\r\n"};
const CamOptionRule kListingNumber{false, " \r\n", '=', "", " \r\n;"};

struct ProductName {
  const char* reported;
  const char* stored;
};
const ProductName kProductNames[] = {
    {"231D+", "231D"},       {"232D+", "232D"},    {"P3304-V", "P3304"},    {"P3343-V", "P3343"},
    {"P3343-VE", "P3343"},   {"P3344-V", "P3344"}, {"P3344-VE", "P3344"},   {"P3346-V", "P3346"},
    {"P3346-VE", "P3346"},   {"M3203-V", "M3203"}, {"M3204-V", "M3204"},    {"M3113", "M3113-R"},
    {"M3113-VE", "M3113-R"}, {"M3114", "M3114-R"}, {"M3114-VE", "M3114-R"}, {"P1343-E", "P1343"},
    {"P1344-E", "P1344"},    {"P1346-E", "P1346"}, {"P5512-E", "P5512"},    {"P5522-E", "P5522"},
    {"Q1755-E", "Q1755"},    {"Q6034-E", "Q6034"}, {"Q1921-E", "Q1921"},
};

}  // namespace

const IPCamInfoItem kAxisInfoRow = {
    TRUE,
    LITE_MANUFACTORER_AXIS,
    AxisAutoDetectModule,
    AxisGetVideoParam,
    AxisSetVideoParam,
    AxisCheckManufacturer,
    nullptr,
    AxixGetIOInfo,
    AxisIsSupportMD,
    AxisSupportedProtocols,
    AxisGetDefaultProtocol,
    AxisIsProtocolEnabled,
    AxisGetWebInterfaceUrl,
    AxisGetCamNumInfo,
    nullptr,
    AxisIsSupportDualStreaming,
    AxisGetSubStreamParam,
    nullptr,
};

LITE_MANUFACTURER AxisCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_AXIS && brand != LITE_BRAND_VIDEOSEC) return LITE_MANUFACTORER_NONE;
  return kAxisModels.Exact(modelName) >= 0 ? LITE_MANUFACTORER_AXIS : LITE_MANUFACTORER_NONE;
}

int AxisGetCamNumInfo(const char* modelName) { return kAxisModels.CamNum(modelName); }

LITE_PROTOCOL AxisGetDefaultProtocol(const char* modelName) {
  return kAxisModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL AxisIsProtocolEnabled(LITE_PROTOCOL, const char* modelName) {
  return kAxisModels.PrefixRow(modelName) ? TRUE : FALSE;
}

int AxisSupportedProtocols(const char* modelName) { return kAxisModels.Protocols(modelName, AxisIsProtocolEnabled); }

BOOL AxisIsSupportMD(const char* modelName) { return kAxisModels.SupportMD(modelName); }

BOOL AxixGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kAxisModels.IOInfo(modelName, diCount, doCount);
}

DUAL_STREAM_SUPPORT AxisIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || strncmp(param->ModelName, "P8221", LITE_MODEL_NAME_SIZE) == 0) {
    return kDUAL_STREAM_SUPPORT_NONE;
  }
  // The record's field is compared as it stands, within its 32 bytes.
  for (const LITE_MODEL_PARAM& row : sm_AxisModelParam) {
    if (strncmp(row.Name, param->ModelName, LITE_MODEL_NAME_SIZE) == 0) return kDUAL_STREAM_SUPPORT_CAMERA;
  }
  return kDUAL_STREAM_SUPPORT_NONE;
}

BOOL AxisGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  const bool videosec = param != nullptr && param->Brand == LITE_BRAND_VIDEOSEC;
  return videosec ? CamFillSubStreamParam(sub, "5", "QVGA", "5", "QQVGA")
                  : CamFillSubStreamParam(sub, "5", "CIF", "5", "QCIF");
}

BOOL AxisGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_AXIS || !kAxisModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s/operator/basic.shtml", "http://%s:%ld/operator/basic.shtml");
}

BOOL AxisGetOptionsAsString(const char* text, const char* name, char* value, int valueSize) {
  return CamOptionString(text, name, value, valueSize, kListing);
}

BOOL AxisGetOptionsAsInt(const char* text, const char* name, int& value) {
  return CamOptionInt(text, name, value, kListingNumber);
}

const char* AxisMapProductNumber(const char* product) {
  for (const ProductName& p : kProductNames) {
    if (strcmp(p.reported, product) == 0) return p.stored;
  }
  return product;
}

BOOL AxisAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  const CamHttpTarget cam{param->HostIP, param->Port, auth};
  char listing[2048] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(cam, "/axis-cgi/view/param.cgi?action=list&group=Brand.ProdNbr", listing, sizeof(listing),
                   CamTiming().detectMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char product[32] = "";
  AxisGetOptionsAsString(listing, "Brand.ProdNbr", product, sizeof(product));
  // "212 PTZ-V" reports its family's number first.
  char* blank = strchr(product, ' ');
  if (blank != nullptr) *blank = '\0';
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", AxisMapProductNumber(product));
  if (product[0] == '\0') return FALSE;

  listing[0] = '\0';
  if (CamHttpRead(cam, "/axis-cgi/admin/param.cgi?action=list&group=Brand.Brand", listing, sizeof(listing),
                  CamTiming().recvMs)) {
    char brand[16] = "";
    if (!AxisGetOptionsAsString(listing, "Brand.Brand", brand, sizeof(brand))) return FALSE;
    if (strcmp(brand, "Videosec") != 0) {
      param->Brand = LITE_BRAND_AXIS;
    } else {
      param->Brand = LITE_BRAND_VIDEOSEC;
      listing[0] = '\0';
      char shortName[16] = "";
      if (CamHttpRead(cam, "/axis-cgi/admin/param.cgi?action=list&group=Brand.ProdShortName", listing, sizeof(listing),
                      CamTiming().recvMs) &&
          AxisGetOptionsAsString(listing, "Brand.ProdShortName", shortName, sizeof(shortName))) {
        snprintf(param->ModelName, sizeof(param->ModelName), "%s",
                 strcmp(shortName, "IBF-2611") == 0 ? "IBF-211" : shortName);
      }
    }
  }
  param->Manufacturer = LITE_MANUFACTORER_AXIS;
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}
