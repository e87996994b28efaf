#include "IPCamNAS/CNB/CNBIPCamInfo.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamVideoTable.h"
#include "core/IPCamInfo.h"

namespace {

constexpr LITE_MODEL_PARAM Row(const char* name, IPCamVideoCodec video, IPCamAudioCodec audio, BOOL server, int32_t w,
                               int32_t h, BOOL mega, DWORD ptz) {
  LITE_MODEL_PARAM row =
      CamModelRow(name, 1, 0, 0, "MJPEG MPEG4 H264", "G.726 PCM", audio, server, w, h, mega, ptz, video, FALSE);
  row.Brand = LITE_BRAND_CNB;
  return row;
}

constexpr IPCamVideoCodec kM4 = qvVideoCodecMPEG4;
constexpr IPCamAudioCodec kG726 = qvACodecG726_16;

const char* const kDualStream[] = {"IGP1030", "IDP4030VR", "IVP4030VR"};
const char* const kD1[] = {"INS2000",   "IJB2000",   "IBE5810NCR", "IBE5810PCR", "IBE3815NVR", "IBE3815PVR",
                           "ISMC1063N", "ISMC1063P", "ISS2765NW",  "ISS2765PW",  "IPM3063N",   "IPM3063P"};

template <size_t N>
bool OneOf(const char* name, const char* const (&names)[N]) {
  if (name == nullptr) return false;
  for (const char* n : names)
    if (strcmp(n, name) == 0) return true;
  return false;
}

bool IsTModel(const char* name) {
  return name != nullptr && (strstr(name, "IDC4000T") != nullptr || strstr(name, "IVC4000T") != nullptr);
}

// The value after key as text into a field of the settings record.
void TakeText(const char* reply, const char* key, QvString& field) {
  char value[128];
  if (CNBGetOptionsAsString(reply, key, value, sizeof(value))) field = value;
}

// The settings orders. A refused audio order fails the write; the video
// orders are sent as they go. The values go into the query encoded, so none
// can add an order of its own.
bool HasAudio(const char*, const CAMERA_VIDEO_PARAM& v) { return v.bHasAudio != FALSE; }
// The two models that take one video order (these names exactly).
bool OneOrder(const char* m) { return strcmp(m, "IDC4000T") == 0 || strcmp(m, "IVC4000T") == 0; }
bool OneOrderMpeg4(const char* m, const CAMERA_VIDEO_PARAM& v) {
  return OneOrder(m) && v.VideoFormatValue == COMPRESS_MPEG4;
}
bool OneOrderOther(const char* m, const CAMERA_VIDEO_PARAM& v) {
  return OneOrder(m) && v.VideoFormatValue != COMPRESS_MPEG4;
}
bool TwoOrders(const char* m, const CAMERA_VIDEO_PARAM&) { return !OneOrder(m); }
bool TwoOrdersMpeg4(const char* m, const CAMERA_VIDEO_PARAM& v) {
  return !OneOrder(m) && v.VideoFormatValue == COMPRESS_MPEG4;
}
bool TwoOrdersH264(const char* m, const CAMERA_VIDEO_PARAM& v) {
  return !OneOrder(m) && v.VideoFormatValue == COMPRESS_H264;
}
bool TwoOrdersMjpeg(const char* m, const CAMERA_VIDEO_PARAM& v) {
  return !OneOrder(m) && v.VideoFormatValue != COMPRESS_MPEG4 && v.VideoFormatValue != COMPRESS_H264;
}

constexpr CamVideoField kNone = CAM_VIDEO_NONE;
constexpr CamVideoField kRes = CAM_VIDEO_RESOLUTION;
constexpr CamVideoField kRate = CAM_VIDEO_FRAMERATE;
constexpr CamVideoField kQuality = CAM_VIDEO_QUALITY;
constexpr CamVideoRefusal kIgnored = CAM_VIDEO_REFUSAL_IGNORED;

const CamVideoOrder kSettingsOrders[] = {
    {"/cgi-bin/Param.cgi?action=update&audio.audioflag=%d",
     {CAM_VIDEO_AUDIO, kNone, kNone},
     0,
     1,
     CAM_VIDEO_REFUSAL_STOPS,
     HasAudio},
    {"/cgi-bin/Param.cgi?action=update&video.resolution=%s&video.framerate=%s&video.bitrate=%s",
     {kRes, kRate, kQuality},
     0,
     0,
     kIgnored,
     OneOrderMpeg4},
    {"/cgi-bin/Param.cgi?action=update&video.resolution=%s&video.dualframerate=%s&video.dualquality=%s",
     {kRes, kRate, kQuality},
     0,
     0,
     kIgnored,
     OneOrderOther},
    {"/cgi-bin/Param.cgi?action=update&video.resolution=%s&video.framerate=%s",
     {kRes, kRate, kNone},
     0,
     0,
     kIgnored,
     TwoOrders,
     true},
    {"/cgi-bin/Param.cgi?action=update&video.codec=2&video.bitrate=%s",
     {kQuality, kNone, kNone},
     0,
     0,
     kIgnored,
     TwoOrdersMpeg4,
     true},
    {"/cgi-bin/Param.cgi?action=update&video.codec=3&video.bitrate=%s",
     {kQuality, kNone, kNone},
     0,
     0,
     kIgnored,
     TwoOrdersH264,
     true},
    {"/cgi-bin/Param.cgi?action=update&video.codec=1&video.quality=%s",
     {kQuality, kNone, kNone},
     0,
     0,
     kIgnored,
     TwoOrdersMjpeg,
     true},
};
const CamVideoWriteTable kSettingsWrite = {kSettingsOrders, 7, "", 0};

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_CNBModelParam[sm_CNBModelCount] = {
    Row("IGP1030", kM4, kG726, FALSE, 1280, 960, TRUE, 127),
    Row("IDP4030VR", kM4, kG726, FALSE, 1280, 960, TRUE, 0),
    Row("IVP4030VR", qvVideoCodecMJPEG, qvACodecAAC, FALSE, 1280, 960, TRUE, 0),
    Row("IDP4000VD", kM4, kG726, FALSE, 640, 480, FALSE, 0),
    Row("IDP4000VR", kM4, kG726, FALSE, 640, 480, FALSE, 0),
    Row("IVP4000VR", kM4, kG726, FALSE, 640, 480, FALSE, 0),
    Row("IGP1000", kM4, kG726, FALSE, 640, 480, FALSE, 127),
    Row("INS2000", kM4, kG726, TRUE, 704, 480, FALSE, 127),
    Row("IJB2000", kM4, kG726, TRUE, 704, 576, FALSE, 127),
    Row("IBE5810NCR", kM4, kG726, TRUE, 704, 480, FALSE, 127),
    Row("IBE5810PCR", kM4, kG726, TRUE, 704, 576, FALSE, 127),
    Row("IBE3815NVR", kM4, kG726, TRUE, 704, 480, FALSE, 127),
    Row("IBE3815PVR", kM4, kG726, TRUE, 704, 576, FALSE, 127),
    Row("ISMC1063N", kM4, kG726, FALSE, 704, 480, FALSE, 127),
    Row("ISMC1063P", kM4, kG726, FALSE, 704, 576, FALSE, 127),
    Row("ISS2765NW", kM4, kG726, FALSE, 704, 480, FALSE, 127),
    Row("ISS2765PW", kM4, kG726, FALSE, 704, 576, FALSE, 127),
    Row("IPM3063N", kM4, kG726, FALSE, 704, 480, FALSE, 127),
    Row("IPM3063P", kM4, kG726, FALSE, 704, 576, FALSE, 127),
};

const IPCamInfoItem kCNBInfoRow = {
    TRUE,
    LITE_MANUFACTORER_CNB,
    CNBAutoDetectModule,
    CNBGetVideoParam,
    CNBSetVideoParam,
    CNBCheckManufacturer,
    nullptr,
    CNBGetIOInfo,
    CNBIsSupportMD,
    CNBSupportedProtocols,
    CNBGetDefaultProtocol,
    CNBIsProtocolEnabled,
    CNBGetWebInterfaceUrl,
    CNBGetCamNumInfo,
    nullptr,
    CNBIsSupportDualStreaming,
    CNBGetSubStreamParam,
    nullptr,
};

LITE_MANUFACTURER CNBCheckManufacturer(LITE_BRAND brand, const char* model) {
  return kCNBModels.HasModel(brand, model) ? LITE_MANUFACTORER_CNB : LITE_MANUFACTORER_NONE;
}

BOOL CNBGetIOInfo(const char* model, int& diNum, int& doNum) { return kCNBModels.IOInfo(model, diNum, doNum); }
BOOL CNBIsSupportMD(const char* model) { return kCNBModels.SupportMD(model); }
int CNBGetCamNumInfo(const char* model) { return kCNBModels.CamNum(model); }

BOOL CNBIsProtocolEnabled(LITE_PROTOCOL protocol, const char* model) {
  if (kCNBModels.PrefixRow(model) == nullptr) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP;
}

int CNBSupportedProtocols(const char* model) { return kCNBModels.Protocols(model, CNBIsProtocolEnabled); }

LITE_PROTOCOL CNBGetDefaultProtocol(const char* model) {
  if (!CamIsValidModelName(model)) return LITE_PROTOCOL_NONE;
  if (strncmp(model, "IDC4000T", 8) == 0 || strncmp(model, "IVC4000T", 8) == 0) return LITE_PROTOCOL_HTTP;
  return kCNBModels.PrefixRow(model) != nullptr ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL CNBGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_CNB || kCNBModels.PrefixRow(param->ModelName) == nullptr)
    return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld");
}

DUAL_STREAM_SUPPORT CNBIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || kCNBModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return CNBIsSupportDualStreamModels(param->ModelName) ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL CNBGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (param == nullptr || sub == nullptr || !CamIsValidModelName(param->ModelName) ||
      !CNBIsSupportDualStreamModels(param->ModelName))
    return FALSE;
  return CamFillSubStreamParam(sub, "0.1~10", "CIF~SXGA", "0.1~10", "CIF~SXGA");
}

BOOL CNBIsSupportDualStreamModels(const char* modelName) { return OneOf(modelName, kDualStream) ? TRUE : FALSE; }
BOOL CNBIsD1Model(const char* modelName) { return OneOf(modelName, kD1) ? TRUE : FALSE; }

BOOL CNBGetOptionsAsString(const char* text, const char* key, char* value, int valueSize) {
  if (value == nullptr || valueSize <= 0) return FALSE;
  char line[4096];
  if (!CamKvLine(text, key, line, sizeof(line))) return FALSE;
  // Blanks after the '=' are not part of the value; a value longer than the
  // caller's field is cut to it.
  const char* start = line + strspn(line, " ");
  snprintf(value, static_cast<size_t>(valueSize), "%s", start);
  return TRUE;
}

BOOL CNBGetOptionsAsInt(const char* text, const char* key, int& value) {
  char raw[128] = "";
  if (!CNBGetOptionsAsString(text, key, raw, sizeof(raw))) return FALSE;
  raw[strcspn(raw, ";")] = '\0';
  int v = 0;
  if (sscanf(raw, "%d", &v) != 1) return FALSE;
  value = v;
  return TRUE;
}

BOOL CNBAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[2048] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(target.cam, "/cgi-bin/Param.cgi?action=list&group=sysinfo", reply, sizeof(reply),
                   CamTiming().detectMs, &noConnect)) {
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  char platform[44] = "";
  if (!CNBGetOptionsAsString(reply, "platform", platform, sizeof(platform))) {
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  bool found = false;
  char name[64] = "";
  LITE_PROTOCOL protocol = LITE_PROTOCOL_NONE;
  for (int i = 0; i < sm_CNBModelCount && !found; ++i) {
    if (strstr(platform, "T1") != nullptr) {
      char network[2048] = "";
      noConnect = FALSE;
      if (!CamHttpRead(target.cam, "/cgi-bin/Param.cgi?action=list&group=network", network, sizeof(network),
                       CamTiming().detectMs, &noConnect))
        continue;  // the T camera is asked again
      snprintf(name, sizeof(name), "%s", platform);
      CNBGetOptionsAsString(network, "hostname", name, sizeof(name));
      protocol = LITE_PROTOCOL_HTTP;
      found = true;
    } else if (strstr(platform, sm_CNBModelParam[i].Name) != nullptr) {
      snprintf(name, sizeof(name), "%s", platform);
      protocol = LITE_PROTOCOL_TCP;
      found = true;
    } else {
      bOpenSocketFail = FALSE;
    }
  }
  if (!found) return FALSE;
  // A longer name than the record holds is cut to its field.
  const size_t n = strnlen(name, sizeof(param->ModelName) - 1);
  memcpy(param->ModelName, name, n);
  param->ModelName[n] = '\0';
  param->Protocol = protocol;
  param->Brand = LITE_BRAND_CNB;
  param->Manufacturer = LITE_MANUFACTORER_CNB;
  return TRUE;
}

// Kept as code, not a table: the keys read depend on the model and the stored format, and a failed audio page
// is read from the video page left in the buffer.
BOOL CNBGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const char* model = param->ModelName;
  CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, FALSE};
  if (!IPCamLoadVideoParamFromIni(param, video, &formatOnly)) {
    video->VideoFormatValue = COMPRESS_MPEG4;
    video->bEnableAudio = FALSE;
  }
  const bool dual = CNBIsSupportDualStreamModels(model) != FALSE;
  QvString rates = "1";
  for (int n = 2; n <= (dual ? 24 : 30); ++n) rates += QvString().Format(";%d", n);
  video->FramerateNameList = rates;
  video->FramerateValueList = rates;
  video->QualityNameList = "10;20;30;40;50;60;70;80;90;100";
  video->QualityValueList = "1;2;3;4;5;6;7;8;9;10";
  if (dual) {
    video->ResolutionNameList = "CIF(320x240);VGA(640x480);XGA(1024x768);SXGA(1280x960)";
    video->ResolutionValueList = "1;2;4;5";
  } else if (CNBIsD1Model(model)) {
    video->ResolutionNameList = "CIF;D1";
    video->ResolutionValueList = "1;3";
  } else {
    video->ResolutionNameList = "CIF(320x240);VGA(640x480)";
    video->ResolutionValueList = "1;2";
  }

  char reply[4096] = "";
  if (!CamHttpRead(target.cam, "/cgi-bin/Param.cgi?action=list&group=video", reply, 2048, CamTiming().recvMs))
    return FALSE;
  const bool tModel = IsTModel(model);
  if (tModel) {
    char resolution[128] = "";
    if (CNBGetOptionsAsString(reply, "resolution", resolution, sizeof(resolution))) {
      if (strcmp(resolution, "320x240") == 0) video->ResolutionValue = "1";
      if (strcmp(resolution, "640x480") == 0) video->ResolutionValue = "2";
    }
    const bool mpeg4 = video->VideoFormatValue == COMPRESS_MPEG4;
    TakeText(reply, mpeg4 ? "bitrate" : "dualquality", video->QualityValue);
    TakeText(reply, mpeg4 ? "framerate" : "dualframerate", video->FramerateValue);
  } else {
    int codec = 0;
    if (CNBGetOptionsAsInt(reply, "codec", codec)) {
      if (codec == 1) video->VideoFormatValue = COMPRESS_MJPEG;
      if (codec == 2) video->VideoFormatValue = COMPRESS_MPEG4;
      if (codec == 3) video->VideoFormatValue = COMPRESS_H264;
    }
    TakeText(reply, video->VideoFormatValue == COMPRESS_MJPEG ? "quality" : "bitrate", video->QualityValue);
    TakeText(reply, "resolution", video->ResolutionValue);
    TakeText(reply, "framerate", video->FramerateValue);
  }
  video->VideoFormatList = 1 | 2 | (tModel ? 0 : 4);
  video->bHasAudio = TRUE;
  // A failed audio list leaves the video list in the buffer, as the camera's
  // own tools read it.
  CamHttpRead(target.cam, "/cgi-bin/Param.cgi?action=list&group=audio", reply, sizeof(reply), CamTiming().detectMs);
  int audioflag = 0;
  if (!CNBGetOptionsAsInt(reply, "audioflag", audioflag)) return FALSE;
  video->bEnableAudio = audioflag == 1 ? TRUE : FALSE;
  return TRUE;
}

BOOL CNBSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  if (!CamVideoWrite(kSettingsWrite, target.cam, param->ModelName, *video)) return FALSE;
  CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, FALSE};
  IPCamSaveVideoParamInIni(param, video, &formatOnly);
  return TRUE;
}
