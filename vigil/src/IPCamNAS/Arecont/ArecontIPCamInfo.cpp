#include "IPCamNAS/Arecont/ArecontIPCamInfo.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils.h"
#include "base/utils_text.h"

namespace {

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t cams, int32_t di, int32_t dout, const char* videoDesc,
                               int32_t w, int32_t h) {
  LITE_MODEL_PARAM row = CamModelRow(name, cams, di, dout, videoDesc, "None", qvACodecNone, FALSE, w, h, TRUE, 0);
  row.Brand = LITE_BRAND_ARECONT;
  return row;
}

constexpr const char* kMjpeg = "MJPEG";
constexpr const char* kBoth = "MJPEG H264";

const CamOptionRule kInfoReplyRule{false, " \r\n", '=', "", "\r\n&"};

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_ArecontModelParam[sm_ArecontModelCount] = {
    Row("AV1300", 1, 0, 0, kMjpeg, 1280, 1024),  Row("AV1305", 1, 1, 1, kBoth, 1280, 1024),
    Row("AV1310", 1, 0, 0, kMjpeg, 1280, 1024),  Row("AV1315", 1, 1, 1, kBoth, 1280, 1024),
    Row("AV1325", 1, 1, 1, kBoth, 1280, 1024),   Row("AV1355", 1, 0, 0, kBoth, 1280, 1024),
    Row("AV2000", 1, 0, 0, kMjpeg, 1600, 1200),  Row("AV2100", 1, 0, 0, kMjpeg, 1600, 1200),
    Row("AV2105", 1, 1, 1, kBoth, 1600, 1200),   Row("AV2110", 1, 0, 0, kMjpeg, 1600, 1200),
    Row("AV2155", 1, 0, 0, kBoth, 1600, 1200),   Row("AV3100", 1, 0, 0, kMjpeg, 2048, 1536),
    Row("AV3105", 1, 1, 1, kBoth, 2048, 1536),   Row("AV3110", 1, 0, 0, kMjpeg, 2048, 1536),
    Row("AV3135", 1, 1, 1, kBoth, 2048, 1536),   Row("AV3155", 1, 0, 0, kBoth, 2048, 1536),
    Row("AV3130", 1, 0, 0, kMjpeg, 2048, 1536),  Row("AV5100", 1, 0, 0, kMjpeg, 2560, 1920),
    Row("AV5105", 1, 1, 1, kBoth, 2560, 1920),   Row("AV5110", 1, 0, 0, kMjpeg, 2560, 1920),
    Row("AV5155", 1, 0, 0, kBoth, 2560, 1920),   Row("AV8180", 4, 0, 0, kMjpeg, 1600, 1200),
    Row("AV8185", 4, 0, 0, kBoth, 1600, 1200),   Row("AV8185DN", 4, 0, 0, kBoth, 1600, 1200),
    Row("AV8360", 4, 0, 0, kMjpeg, 1600, 1200),  Row("AV8365", 4, 0, 0, kBoth, 1600, 1200),
    Row("AV8365DN", 4, 0, 0, kBoth, 1600, 1200), Row("AV10005", 1, 0, 0, kBoth, 3648, 2752),
    Row("AV2805", 1, 1, 1, kBoth, 1920, 1080),   Row("AV2815", 1, 1, 1, kBoth, 1920, 1080),
    Row("AV2825", 1, 1, 1, kBoth, 1920, 1080),
};

LITE_MANUFACTURER ArecontCheckManufacturer(LITE_BRAND brand, const char* model) {
  if (brand != LITE_BRAND_ARECONT) return LITE_MANUFACTORER_NONE;
  return kArecontModels.Exact(model) >= 0 ? LITE_MANUFACTORER_ARECONT : LITE_MANUFACTORER_NONE;
}

BOOL ArecontGetIOInfo(const char* model, int& diNum, int& doNum) { return kArecontModels.IOInfo(model, diNum, doNum); }

BOOL ArecontIsSupportMD(const char* model) { return kArecontModels.SupportMD(model); }

int ArecontSupportedProtocols(const char* model) { return kArecontModels.Protocols(model, ArecontIsProtocolEnabled); }

LITE_PROTOCOL ArecontGetDefaultProtocol(const char* modelName) {
  return kArecontModels.PrefixRow(modelName) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_NONE;
}

BOOL ArecontIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kArecontModels.PrefixRow(modelName)) return FALSE;
  return protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP;
}

int ArecontGetCamNumInfo(const char* model) { return kArecontModels.CamNum(model); }

DUAL_STREAM_SUPPORT ArecontIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || kArecontModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}

BOOL ArecontGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  if (connParam == nullptr || pParam == nullptr || kArecontModels.Exact(connParam->ModelName) < 0) return FALSE;
  return CamFillSubStreamParam(pParam, "3", "half", "1", "half");
}

BOOL ArecontGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  return kArecontModels.WebInterfaceUrl(connParam, url, false);
}

BOOL ArecontUseSharedReceiver(const LITE_CONNECT_PARAM* connectParam) {
  if (connectParam == nullptr || connectParam->Protocol != LITE_PROTOCOL_UDP) return FALSE;
  static const char* const kShared[] = {"AV8185", "AV8185DN", "AV8365", "AV8180", "AV8360", "AV8365DN"};
  for (const char* name : kShared)
    if (strncmp(connectParam->ModelName, name, 31) == 0) return TRUE;
  return FALSE;
}

BOOL ArecontGetOptionsAsString2(LPCTSTR header, LPCTSTR opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || ret == nullptr) return FALSE;
  return CamOptionString(header, opt, ret, retSize, kInfoReplyRule);
}

BOOL ArecontAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail) {
  if (connectParam == nullptr || !IsSafeString(connectParam->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(connectParam->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(connectParam->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(connectParam->UserName, connectParam->Password, auth, sizeof(auth))) auth[0] = '\0';
  const CamHttpTarget cam{connectParam->HostIP, connectParam->Port, auth};
  char reply[128] = "";
  if (!CamHttpRead(cam, "/get?model=releasename", reply, sizeof(reply), CamTiming().recvMs, nullptr)) return FALSE;
  char model[128] = "";
  if (!ArecontGetOptionsAsString2(reply, "model", model, sizeof(model))) return FALSE;
  // "AV" and the name, cut to the field.
  const size_t room = sizeof(connectParam->ModelName) - 1;
  size_t n = 0;
  for (const char* from = "AV"; *from && n < room; ++from) connectParam->ModelName[n++] = *from;
  for (const char* from = model; *from && n < room; ++from) connectParam->ModelName[n++] = *from;
  connectParam->ModelName[n] = '\0';
  connectParam->Brand = LITE_BRAND_ARECONT;
  connectParam->Manufacturer = LITE_MANUFACTORER_ARECONT;
  (void)bOpenSocketFail;
  return TRUE;
}
