#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

const CamOptionRule kOid{false, " \r\n\"", '\0', "", "\r\n\" <"};

constexpr IQeye_MODEL_PARAM Row(const char* name, IQeye_SERIES series, int32_t io, const char* video,
                                const char* audioDesc, IPCamAudioCodec audio, int32_t w, int32_t h, BOOL motion) {
  IQeye_MODEL_PARAM row{};
  row.Brand = LITE_BRAND_IQEYE;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.Series = series;
  row.CamNum = 1;
  row.DINum = io;
  row.DONum = io;
  for (int i = 0; i < 31 && video[i] != '\0'; ++i) row.VideoCodecDesc[i] = video[i];
  row.VideoCodec = qvVideoCodecMJPEG;
  for (int i = 0; i < 31 && audioDesc[i] != '\0'; ++i) row.AudioCodecDesc[i] = audioDesc[i];
  row.AudioCodec = audio;
  row.IsVideoServer = FALSE;
  row.MaxWidth = w;
  row.MaxHeight = h;
  row.IsMegaPixel = TRUE;
  row.PTZCaps = 0;
  row.SupportMotionDetect = motion;
  return row;
}

constexpr IQeye_MODEL_PARAM Old(const char* name, int32_t io = 1, int32_t w = 1280, int32_t h = 1024,
                                BOOL motion = TRUE) {
  return Row(name, Series_IQeye_Old, io, "MJPEG", "N/A", qvACodecNone, w, h, motion);
}
constexpr IQeye_MODEL_PARAM Newer(const char* name, IQeye_SERIES series, int32_t w, int32_t h,
                                  const char* video = "MJPEG") {
  return Row(name, series, 0, video, "N/A", qvACodecNone, w, h, TRUE);
}
constexpr IQeye_MODEL_PARAM Dual(const char* name, IQeye_SERIES series, int32_t w, int32_t h) {
  return Row(name, series, 0, "MJPEG H264", "G.711", qvACodecG711, w, h, TRUE);
}

}  // namespace

// The order is the model index and the lookups' order: keep it.
const IQeye_MODEL_PARAM sm_IQeyeModelParam[sm_IQeyeModelCount] = {
    Old("IQeye301"),
    Old("IQeye301m"),
    Old("IQeye301w"),
    Old("IQeye302"),
    Old("IQeye302w"),
    Old("IQeye303"),
    Old("IQeye303w"),
    Old("IQeye501"),
    Old("IQeye510", 0, 752, 480),
    Old("IQeye511", 0),
    Old("IQeye601"),
    Old("IQeye602"),
    Old("IQeye603"),
    Old("IQeye701"),
    Old("IQeye702"),
    Old("IQeye703"),
    Old("IQeye705"),
    Old("IQeye751"),
    Old("IQeye752"),
    Old("IQeye753"),
    Old("IQeye755"),
    Old("IQA25S", 1, 1280, 1024, FALSE),
    Old("IQA15N"),
    Old("IQeye855"),
    Newer("IQ040S", Series_IQeye_Basic_HD480, 720, 480, "MJPEG "),
    Newer("IQ041S", Series_IQeye_Basic_1p3MP, 1280, 1024),
    Newer("IQ042S", Series_IQeye_Basic_2MP, 1600, 1200),
    Dual("IQD30S", Series_IQeye_Basic_HD480, 720, 480),
    Dual("IQD31S", Series_IQeye_Basic_HD720, 1280, 720),
    Newer("IQD40S", Series_IQeye_Basic_HD480, 720, 480),
    Newer("IQD41S", Series_IQeye_Basic_1p3MP, 1280, 1024),
    Newer("IQD42S", Series_IQeye_Basic_2MP, 1600, 1200),
    Newer("IQ540S", Series_IQeye_Basic_HD480, 720, 480),
    Newer("IQ541S", Series_IQeye_Basic_1p3MP, 1280, 1024),
    Newer("IQ542S", Series_IQeye_Basic_2MP, 1600, 1200),
};

const IPCamInfoItem kIQeyeInfoRow = {
    TRUE,
    LITE_MANUFACTORER_IQEYE,
    IQeyeAutoDetectModule,
    IQeyeGetVideoParam,
    IQeyeSetVideoParam,
    IQeyeCheckManufacturer,
    IQeyeGetModelParam,
    IQeyeGetIOInfo,
    IQeyeIsSupportMD,
    IQeyeSupportedProtocols,
    IQeyeGetDefaultProtocol,
    IQeyeIsProtocolEnabled,
    IQeyeGetWebInterfaceUrl,
    IQeyeGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool IQeyeIsDualCodec(const IQeye_MODEL_PARAM& row) { return strcmp(row.VideoCodecDesc, "MJPEG H264") == 0; }

int IQeyeGetCamIndex(const char* modelName) { return kIQeyeModels.Prefix(modelName); }
int IQeyeGetCamNumInfo(const char* modelName) { return kIQeyeModels.CamNum(modelName); }
BOOL IQeyeIsSupportMD(const char* modelName) { return kIQeyeModels.SupportMD(modelName); }
BOOL IQeyeGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kIQeyeModels.IOInfo(modelName, diCount, doCount);
}

LITE_PROTOCOL IQeyeGetDefaultProtocol(const char* modelName) {
  const IQeye_MODEL_PARAM* row = kIQeyeModels.PrefixRow(modelName);
  if (row == nullptr) return LITE_PROTOCOL_NONE;
  if (row->Series == Series_IQeye_Old) return LITE_PROTOCOL_UDP;
  return IQeyeIsDualCodec(*row) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_HTTP;
}

BOOL IQeyeIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  const IQeye_MODEL_PARAM* row = kIQeyeModels.PrefixRow(modelName);
  if (row == nullptr) return FALSE;
  if (row->Series == Series_IQeye_Old) return protocol == LITE_PROTOCOL_UDP;
  if (strcmp(modelName, "IQD30S") == 0 || strcmp(modelName, "IQD31S") == 0) {
    return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP;
  }
  return protocol == LITE_PROTOCOL_HTTP;
}

int IQeyeSupportedProtocols(const char* modelName) { return kIQeyeModels.Protocols(modelName, IQeyeIsProtocolEnabled); }

LITE_MANUFACTURER IQeyeCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_IQEYE) return LITE_MANUFACTORER_NONE;
  return kIQeyeModels.Exact(modelName) >= 0 ? LITE_MANUFACTORER_IQEYE : LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* IQeyeGetModelParam(LITE_BRAND brand, int* count) {
  static LITE_MODEL_PARAM s_models[sm_IQeyeModelCount];
  if (count != nullptr) *count = -1;
  bool any = false;
  for (const IQeye_MODEL_PARAM& row : sm_IQeyeModelParam) any = any || row.Brand == brand;
  if (!any) return nullptr;
  for (int i = 0; i < sm_IQeyeModelCount; ++i) {
    memset(&s_models[i], 0, sizeof(s_models[i]));
    s_models[i].Brand = sm_IQeyeModelParam[i].Brand;
    snprintf(s_models[i].Name, sizeof(s_models[i].Name), "%s", sm_IQeyeModelParam[i].Name);
  }
  if (count != nullptr) *count = sm_IQeyeModelCount;
  return s_models;
}

BOOL IQeyeGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_IQEYE || !kIQeyeModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s/imageset.html", "http://%s:%ld/imageset.html");
}

BOOL IQeyeGetOptionsAsString(const char* text, const char* key, char* value, int valueSize) {
  return CamOptionString(text, key, value, valueSize, kOid);
}

BOOL IQeyeAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  char auth[128];
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  char reply[2048] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(CamHttpTarget{param->HostIP, param->Port, auth}, "/get.oid?2.8", reply, sizeof(reply),
                   CamTiming().detectMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char model[32] = "";
  const BOOL found = IQeyeGetOptionsAsString(reply, "<xmp>", model, sizeof(model));
  // The name as the camera reports it, listed or not.
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", model);
  if (!found) return FALSE;
  param->Brand = LITE_BRAND_IQEYE;
  param->Manufacturer = LITE_MANUFACTORER_IQEYE;
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}
