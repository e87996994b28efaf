#include <cstdio>
#include <cstring>

#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "base/QvAssert.h"

namespace {

constexpr DWORD kPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZPreset | qvPTZAutoPan;
static_assert(kPtz == 333, "Sercomm PTZ bits");

constexpr SERCOMM_MODEL_PARAM Row(LITE_BRAND brand, const char* name, int32_t io, const char* audioDesc, int32_t w,
                                  int32_t h, int32_t frame, int32_t callback, DWORD ptz) {
  SERCOMM_MODEL_PARAM row{};
  row.Brand = brand;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.CamNum = 1;
  row.DINum = io;
  row.DONum = io;
  const char video[] = "MPEG4 MJPEG";
  for (int i = 0; video[i] != '\0'; ++i) row.VideoCodecDesc[i] = video[i];
  row.VideoCodec = qvVideoCodecMPEG4;
  for (int i = 0; i < 31 && audioDesc[i] != '\0'; ++i) row.AudioCodecDesc[i] = audioDesc[i];
  row.AudioCodec = qvACodecG726_16;
  row.IsVideoServer = FALSE;
  row.MaxWidth = w;
  row.MaxHeight = h;
  row.FrameBufferSize = frame;
  row.AudioBufferSize = 16000;
  row.DataCallbackBufferSize = callback;
  row.PTZCaps = ptz;
  return row;
}

constexpr LITE_BRAND kL1 = LITE_BRAND_LEVELONE;
constexpr LITE_BRAND kLs = LITE_BRAND_LINKSYS;
constexpr LITE_BRAND kCi = LITE_BRAND_CISCO;
const char kCiscoAudio[] = "G.711 u-law, G.711 a-law, G.726";

}  // namespace

// The order is the model index: keep it.
const SERCOMM_MODEL_PARAM sm_SercommModelParam[sm_SercommModelCount] = {
    Row(kL1, "FCS-0010", 0, "G.726", 640, 480, 460800, 921600, 0),
    Row(kL1, "WCS-0010", 0, "G.726", 640, 480, 460800, 921600, 0),
    Row(kL1, "WCS-1090", 2, "G.726", 640, 480, 460800, 921600, 0),
    Row(kL1, "FCS-1091", 2, "G.726", 640, 480, 460800, 921600, 0),
    Row(kL1, "WCS-0020", 0, "G.726", 640, 480, 460800, 921600, kPtz),
    Row(kL1, "FCS-0020", 0, "G.726", 640, 480, 460800, 921600, kPtz),
    Row(kLs, "PVC2300", 2, "G.726", 640, 480, 460800, 921600, kPtz),
    Row(kLs, "WVC2300", 2, "G.726", 640, 480, 460800, 921600, kPtz),
    Row(kLs, "WVC210", 0, "G.726", 640, 480, 460800, 921600, kPtz),
    Row(kCi, "CIVS-IPC-2500", 2, kCiscoAudio, 720, 576, 622080, 1244160, kPtz),
    Row(kCi, "CIVS-IPC-2500W", 2, kCiscoAudio, 720, 576, 622080, 1244160, kPtz),
};

const SERCOMM_BRAND_LIST sm_SercommBrandList[3] = {{LITE_BRAND_LEVELONE}, {LITE_BRAND_LINKSYS}, {LITE_BRAND_CISCO}};

const IPCamInfoItem kSercommInfoRow = {
    TRUE,
    LITE_MANUFACTORER_SERCOMM,
    SercommAutoDetectModule,
    SercommGetVideoParam,
    SercommSetVideoParam,
    SercommCheckManufacturer,
    SercommGetModelParam,
    SercommGetIOInfo,
    SercommIsSupportMD,
    SercommSupportedProtocols,
    SercommGetDefaultProtocol,
    SercommIsProtocolEnabled,
    SercommGetWebInterfaceUrl,
    SercommGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool SercommIsCivs2500(const char* modelName) {
  return modelName != nullptr && strstr(modelName, "CIVS-IPC-2500") != nullptr;
}

int SercommGetModelIndexByName(const char* modelName) { return kSercommModels.Exact(modelName); }

LITE_MANUFACTURER SercommCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kSercommModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_SERCOMM : LITE_MANUFACTORER_NONE;
}

int SercommGetCamNumInfo(const char* modelName) { return kSercommModels.CamNum(modelName); }

BOOL SercommGetIOInfo(const char* modelName, int& diNum, int& doNum) {
  return kSercommModels.IOInfo(modelName, diNum, doNum);
}

BOOL SercommIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (modelName == nullptr) return FALSE;
  if (SercommGetModelIndexByName(modelName) < 0) {
    QV_ASSERT_FAILF("Sercomm protocol of an unknown model");
    return FALSE;
  }
  if (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP) return TRUE;
  // These two stream only over RTSP's own transports.
  if (protocol == LITE_PROTOCOL_HTTP) {
    return strstr(modelName, "PVC2300") == nullptr && strstr(modelName, "WVC2300") == nullptr ? TRUE : FALSE;
  }
  return FALSE;
}

int SercommSupportedProtocols(const char* modelName) {
  if (kSercommModels.PrefixRow(modelName) == nullptr) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
  int bits = IPCAM_SUPPORTED_PROTOCOL_NONE;
  // A bare prefix names no model: the exact check says no to each.
  if (SercommGetModelIndexByName(modelName) < 0) return bits;
  return kSercommModels.Protocols(modelName, SercommIsProtocolEnabled);
}

LITE_PROTOCOL SercommGetDefaultProtocol(const char* modelName) {
  if (!CamIsValidModelName(modelName)) return LITE_PROTOCOL_NONE;
  const size_t length = strlen(modelName);
  if (strncmp("PVC2300", modelName, length) == 0 || strncmp("WVC2300", modelName, length) == 0 ||
      SercommIsCivs2500(modelName)) {
    return LITE_PROTOCOL_TCP;
  }
  return kSercommModels.PrefixRow(modelName) != nullptr ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL SercommIsSupportMD(const char*) { return FALSE; }

BOOL SercommGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || kSercommModels.Find(param->ModelName, true, &param->Brand) < 0) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s/adm/file.cgi?next_file=image.htm",
                            "http://%s:%ld/adm/file.cgi?next_file=image.htm");
}

const LITE_MODEL_PARAM* SercommGetModelParam(LITE_BRAND brand, int* count) {
  static LITE_MODEL_PARAM s_models[sm_SercommModelCount];
  if (count != nullptr) *count = -1;
  bool any = false;
  for (const SERCOMM_MODEL_PARAM& row : sm_SercommModelParam) any = any || row.Brand == brand;
  if (!any) return nullptr;
  for (int i = 0; i < sm_SercommModelCount; ++i) {
    memset(&s_models[i], 0, sizeof(s_models[i]));
    s_models[i].Brand = sm_SercommModelParam[i].Brand;
    snprintf(s_models[i].Name, sizeof(s_models[i].Name), "%s", sm_SercommModelParam[i].Name);
  }
  if (count != nullptr) *count = sm_SercommModelCount;
  return s_models;
}
