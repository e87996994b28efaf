#include "IPCamNAS/Hitron/HitronIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamVideoTable.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {

constexpr int kInfoParamListSize = 4096;
constexpr int kShortReplySize = 256;
constexpr int kCommandSize = 128;
const char kParamList[] = "/admin/paramlist.cgi";

constexpr HITRON_MODEL_PARAM Row(const char* name) {
  HITRON_MODEL_PARAM row{};
  row.Brand = LITE_BRAND_ENEO;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.Series = Series_Hitron_E;
  row.CamNum = 1;
  row.DINum = 2;
  row.DONum = 1;
  const char video[] = "MPEG4";
  for (int i = 0; video[i] != '\0'; ++i) row.VideoCodecDesc[i] = video[i];
  row.VideoCodec = qvVideoCodecMPEG4;
  const char audio[] = "PCM";
  for (int i = 0; audio[i] != '\0'; ++i) row.AudioCodecDesc[i] = audio[i];
  row.AudioCodec = qvACodecPCM;
  row.IsVideoServer = FALSE;
  row.MaxWidth = 720;
  row.MaxHeight = 480;
  row.IsMegaPixel = FALSE;
  row.PTZCaps = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;
  row.SupportMotionDetect = FALSE;
  return row;
}

// The record's camera without credentials: the module's pages need none.
// The settings orders, one value each: the values go into request lines
// encoded, and a command that would not fit the camera's command length
// fails the write before any is sent.
const CamVideoOrder kSettingsOrders[] = {
    {"/admin/mpeg4.html?mpeg4_br=%s",
     {CAM_VIDEO_QUALITY, CAM_VIDEO_NONE, CAM_VIDEO_NONE},
     0,
     0,
     CAM_VIDEO_REFUSAL_STOPS},
    {"/admin/mpeg4.html?mpeg4_fps=%s",
     {CAM_VIDEO_FRAMERATE, CAM_VIDEO_NONE, CAM_VIDEO_NONE},
     0,
     0,
     CAM_VIDEO_REFUSAL_STOPS},
    {"/admin/mpeg4.html?size=%s",
     {CAM_VIDEO_RESOLUTION, CAM_VIDEO_NONE, CAM_VIDEO_NONE},
     0,
     0,
     CAM_VIDEO_REFUSAL_STOPS},
    {"/admin/sound.html?snd_enable=%d",
     {CAM_VIDEO_AUDIO, CAM_VIDEO_NONE, CAM_VIDEO_NONE},
     0,
     -1,
     CAM_VIDEO_REFUSAL_STOPS},
};
const CamVideoWriteTable kSettingsWrite = {kSettingsOrders, 4, "-._~", kCommandSize};

bool Target(const LITE_CONNECT_PARAM* param, CamHttpTarget& cam) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return false;
  cam = CamHttpTarget{param->HostIP, param->Port, ""};
  return true;
}

// "/vb.htm?paratest=<name>" answered "OK": the answer in reply.
bool ReadParameter(LITE_CONNECT_PARAM* param, const char* name, char* reply, int replySize) {
  CamHttpTarget cam;
  if (name == nullptr || !Target(param, cam)) return false;
  const QvString path = QvString("/vb.htm?paratest=") + CamPercentEncode(name, "-._~").c_str();
  return CamHttpRead(cam, path.c_str(), reply, replySize, CamTiming().recvMs) && strstr(reply, "OK") != nullptr;
}

}  // namespace

const HITRON_MODEL_PARAM sm_HitronModelParam[sm_HitronModelCount] = {Row("NTD-6101/18")};

const IPCamInfoItem kHitronInfoRow = {
    TRUE,
    LITE_MANUFACTORER_HITRON,
    HitronAutoDetectModule,
    HitronGetVideoParam,
    HitronSetVideoParam,
    HitronCheckManufacturer,
    HitronGetModelParam,
    HitronGetIOInfo,
    HitronIsSupportMD,
    HitronSupportedProtocols,
    HitronGetDefaultProtocol,
    HitronIsProtocolEnabled,
    HitronGetWebInterfaceUrl,
    HitronGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int HitronGetCamIndex(const char* modelName) { return kHitronModels.Prefix(modelName); }
int HitronGetCamNumInfo(const char* modelName) { return kHitronModels.CamNum(modelName); }
BOOL HitronIsSupportMD(const char* modelName) { return kHitronModels.SupportMD(modelName); }
BOOL HitronGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kHitronModels.IOInfo(modelName, diCount, doCount);
}

LITE_PROTOCOL HitronGetDefaultProtocol(const char* modelName) {
  return kHitronModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL HitronIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!CamIsValidModelName(modelName)) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP;
}

int HitronSupportedProtocols(const char* modelName) {
  return kHitronModels.Protocols(modelName, HitronIsProtocolEnabled);
}

LITE_MANUFACTURER HitronCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kHitronModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_HITRON : LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* HitronGetModelParam(LITE_BRAND brand, int* count) {
  static LITE_MODEL_PARAM s_models[sm_HitronModelCount];
  if (count != nullptr) *count = -1;
  if (sm_HitronModelParam[0].Brand != brand) return nullptr;
  memset(&s_models[0], 0, sizeof(s_models[0]));
  s_models[0].Brand = sm_HitronModelParam[0].Brand;
  snprintf(s_models[0].Name, sizeof(s_models[0].Name), "%s", sm_HitronModelParam[0].Name);
  if (count != nullptr) *count = sm_HitronModelCount;
  return s_models;
}

BOOL HitronGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kHitronModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url);
}

BOOL HitronAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  CamHttpTarget cam;
  if (!Target(param, cam)) return FALSE;
  char reply[kInfoParamListSize] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(cam, kParamList, reply, sizeof(reply), CamTiming().detectMs, &noConnect) ||
      strstr(reply, "model=") == nullptr) {
    socketFailed = noConnect;
    return FALSE;
  }
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", sm_HitronModelParam[0].Name);
  param->Brand = sm_HitronModelParam[0].Brand;
  param->Manufacturer = LITE_MANUFACTORER_HITRON;
  // The driver tunnels RTSP through the camera's web port.
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

// Kept as code, not a table: only E-series models answer, and a width outside the size list fails the read.
BOOL HitronGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamHttpTarget cam;
  if (video == nullptr || !Target(param, cam)) return FALSE;
  const HITRON_MODEL_PARAM* row = kHitronModels.At(HitronGetCamIndex(param->ModelName));
  if (row == nullptr) return FALSE;
  char reply[kInfoParamListSize] = "";
  if (!CamHttpRead(cam, kParamList, reply, sizeof(reply), CamTiming().detectMs)) return FALSE;
  if (row->Series != Series_Hitron_E) return FALSE;

  video->VideoFormatList = 1u << COMPRESS_MPEG4;
  video->VideoFormatValue = COMPRESS_MPEG4;
  video->ResolutionNameList = "720x480;640x480;320x240;160x120";
  video->ResolutionValueList = video->ResolutionNameList;
  QvString width;
  if (!GetOptionAsString(reply, "width=", width)) return FALSE;
  static const char* const kSizes[][2] = {
      {"720", "720x480"}, {"640", "640x480"}, {"320", "320x240"}, {"160", "160x120"}};
  const char* size = nullptr;
  for (const auto& s : kSizes) {
    if (width == s[0]) size = s[1];
  }
  if (size == nullptr) return FALSE;
  video->ResolutionValue = size;

  QvString value;
  if (GetOptionAsString(reply, "mpeg4_fps=", value)) video->FramerateValue = value;
  video->FramerateNameList = "30;25;20;15;10;5";
  video->FramerateValueList = video->FramerateNameList;
  if (GetOptionAsString(reply, "mpeg4_br=", value)) video->QualityValue = value;
  // Bit rates from 3.5 Mbit/s down to 10 kbit/s, named in kbit/s.
  QvString names, values;
  for (int k = 35; k >= 2; --k) {
    names += QvString().Format("%d;", k * 100);
    values += QvString().Format("%d;", k * 100000);
  }
  for (int k = 19; k >= 2; --k) {
    names += QvString().Format("%d;", k * 10);
    values += QvString().Format("%d;", k * 10000);
  }
  names += "10";
  values += "10000";
  video->QualityNameList = names;
  video->QualityValueList = values;

  video->bHasAudio = TRUE;
  QvString sound;
  video->bEnableAudio = GetOptionAsStringLine(reply, "snd_enable=", sound) && atoi(sound.c_str()) == 1 ? TRUE : FALSE;
  return TRUE;
}

BOOL HitronSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamHttpTarget cam;
  if (video == nullptr || !Target(param, cam) || HitronGetCamIndex(param->ModelName) < 0) return FALSE;
  return CamVideoWrite(kSettingsWrite, cam, param->ModelName, *video);
}

BOOL HitronGetCameraParaAsString(LITE_CONNECT_PARAM* param, const char* name, QvString& value) {
  char reply[kShortReplySize] = "";
  if (!ReadParameter(param, name, reply, sizeof(reply))) return FALSE;
  const QvString before = value;
  if (GetOptionAsString(reply, (QvString(name) + "=").c_str(), value)) return TRUE;
  value = before;
  return FALSE;
}

BOOL HitronGetCameraParaAsInt(LITE_CONNECT_PARAM* param, const char* name, int& value) {
  char reply[kShortReplySize] = "";
  if (!ReadParameter(param, name, reply, sizeof(reply))) return FALSE;
  const int before = value;
  if (GetOptionAsInt(reply, (QvString(name) + "=").c_str(), value)) return TRUE;
  value = before;
  return FALSE;
}

BOOL HitronSendCGI(LITE_CONNECT_PARAM* param, QvString path) {
  CamHttpTarget cam;
  if (!Target(param, cam)) return FALSE;
  char reply[kShortReplySize] = "";
  if (!CamHttpRead(cam, path.c_str(), reply, sizeof(reply), CamTiming().detectMs)) return FALSE;
  return strstr(reply, "OK") != nullptr && strstr(reply, "NS") == nullptr && strstr(reply, "UW") == nullptr &&
         strstr(reply, "UA") == nullptr;
}
