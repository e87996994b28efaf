#include "IPCamNAS/Pixord/PixordIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kDetectReplySize = 2048 + 1;
constexpr int kImageReplySize = 2048 + 1;
constexpr int kAudioReplySize = 4096 + 1;
constexpr int kValueSize = 32;
constexpr int kShortValueSize = 8;

const CamOptionRule kTextRule{false, " \r\n", '=', " ", "\r\n"};
const CamOptionRule kIntRule{false, " \r\n", '=', " ", "\r\n;"};

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t dout, const char* videoDesc, const char* audioDesc,
                               IPCamAudioCodec audio, int32_t width, int32_t height, BOOL mega, DWORD ptz) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, di, dout, videoDesc, audioDesc, audio, FALSE, width, height, mega, ptz,
                                     qvVideoCodecMJPEG, FALSE);
  row.Brand = LITE_BRAND_PIXORD;
  return row;
}

constexpr DWORD kFullPtz = qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;

// The bit rate the camera's target snaps to: the nearest list value, ties up.
int SnapBitRate(int target) {
  static const struct {
    int from;
    int rate;
  } kSteps[] = {{5048, 6000}, {3072, 4096}, {1536, 2048}, {768, 1024}, {384, 512}, {192, 256}, {96, 128}};
  for (const auto& s : kSteps) {
    if (target >= s.from) return s.rate;
  }
  return 64;
}

QvString Encoded(const QvString& value) { return CamPercentEncode(value.c_str(), "-._~"); }

}  // namespace

const LITE_MODEL_PARAM sm_PixordModelParam[sm_PixordModelCount] = {
    Row("P600", 2, 1, "MJPEG H.264", "G.711", qvACodecG711, 1600, 1200, TRUE, 0),
    Row("P606", 0, 0, "MJPEG H.264", "G.711", qvACodecG711, 1600, 1200, TRUE, 0),
    Row("PL621", 1, 1, "MJPEG H.264", "G.711", qvACodecG711, 1600, 1200, TRUE, 0),
    Row("PD636", 0, 0, "H.264", "N/A", qvACodecNone, 640, 480, FALSE, 0),
    Row("PD634", 0, 0, "MJPEG H.264", "G.711", qvACodecG711, 640, 480, FALSE, 0),
    Row("PB630", 0, 0, "MJPEG H.264", "G.711", qvACodecG711, 640, 480, FALSE, 0),
    Row("PV6901", 1, 1, "MJPEG H.264", "G.711", qvACodecG711, 720, 480, FALSE, kFullPtz),
};

const IPCamInfoItem kPixordInfoRow = {
    TRUE,
    LITE_MANUFACTORER_PIXORD,
    PixordAutoDetectModule,
    PixordGetVideoParam,
    PixordSetVideoParam,
    PixordCheckManufacturer,
    nullptr,
    PixordGetIOInfo,
    PixordIsSupportMD,
    PixordSupportedProtocols,
    PixordGetDefaultProtocol,
    PixordIsProtocolEnabled,
    PixordGetWebInterfaceUrl,
    PixordGetCamNumInfo,
    nullptr,
    PixordIsSupportDualStreaming,
    PixordGetSubStreamParam,
    nullptr,
};

void PixordNormalizeModelName(char* ModelName) {
  if (ModelName == nullptr) return;
  size_t len = strnlen(ModelName, 32);
  if (len > 31) return;
  while (len > 0 && ModelName[len - 1] == ' ') ModelName[--len] = '\0';
  if (len > 0 && strchr("EFGWV", ModelName[len - 1]) != nullptr) ModelName[len - 1] = '\0';
}

BOOL PixordGetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr || out == nullptr || outSize <= 0) return FALSE;
  // Read whole, then cut: a long value is the camera's, not an error.
  std::string whole(strlen(text) + 1, '\0');
  if (!CamOptionString(text, key, &whole[0], static_cast<int>(whole.size()), kTextRule)) return FALSE;
  snprintf(out, static_cast<size_t>(outSize), "%s", whole.c_str());
  return TRUE;
}

BOOL PixordGetOptionsAsInt(const char* text, const char* key, int& value) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kIntRule);
}

int PixordChannelIndex(long channel) { return channel > 0 ? static_cast<int>(channel - 1) : 0; }

LITE_MANUFACTURER PixordCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kPixordModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_PIXORD : LITE_MANUFACTORER_NONE;
}

BOOL PixordGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kPixordModels.IOInfo(modelName, diCount, doCount);
}

BOOL PixordIsSupportMD(const char* modelName) { return kPixordModels.SupportMD(modelName); }

BOOL PixordIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kPixordModels.PrefixRow(modelName)) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP;
}

int PixordSupportedProtocols(const char* modelName) {
  return kPixordModels.Protocols(modelName, PixordIsProtocolEnabled);
}

LITE_PROTOCOL PixordGetDefaultProtocol(const char* modelName) {
  return kPixordModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL PixordGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_PIXORD || !kPixordModels.PrefixRow(param->ModelName)) {
    return FALSE;
  }
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld");
}

int PixordGetCamNumInfo(const char* modelName) { return kPixordModels.CamNum(modelName); }

DUAL_STREAM_SUPPORT PixordIsSupportDualStreaming(LITE_CONNECT_PARAM*) { return kDUAL_STREAM_SUPPORT_NONE; }

BOOL PixordGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "5", "CIF", "1~2", "CIF");
}

BOOL PixordAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[kDetectReplySize] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(target.cam, "/cgi-bin/admin/param.cgi?actions=list&Brand.ProdModel", reply, sizeof(reply),
                   CamTiming().detectMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char model[kValueSize] = "";
  const BOOL found = PixordGetOptionsAsString(reply, "Brand.ProdModel", model, sizeof(model));
  PixordNormalizeModelName(model);
  if (model[0] != '\0') snprintf(param->ModelName, sizeof(param->ModelName), "%s", model);
  socketFailed = noConnect;
  if (!found) return FALSE;
  for (const LITE_MODEL_PARAM& row : sm_PixordModelParam) {
    if (strstr(model, row.Name) == nullptr) continue;
    param->Brand = LITE_BRAND_PIXORD;
    param->Manufacturer = LITE_MANUFACTORER_PIXORD;
    return TRUE;
  }
  return FALSE;
}

// Kept as code, not a table: the channel-numbered keys and the lists follow the model and the stored format.
BOOL PixordGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const int ch = PixordChannelIndex(param->Channel);
  const QvString model = param->ModelName;
  const bool pd636 = model == "PD636";

  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(param, video, &wanted)) {
    video->VideoFormatValue = COMPRESS_MPEG4;
    video->bEnableAudio = FALSE;
  }
  video->QualityNameList = "best;good;standard";
  video->QualityValueList = video->QualityNameList;
  if (model == "PV6901") {
    video->ResolutionNameList = "720x480;352x240";
  } else if (model == "PD634" || model == "PB630") {
    video->ResolutionNameList = "640x480;320x240";
  } else if (pd636) {
    video->ResolutionNameList = "1600x1200;disable";
  } else {
    video->ResolutionNameList = "1600x1200;1280x720;800x600;640x480;320x240";
  }
  video->ResolutionValueList = video->ResolutionNameList;
  const char kToFifteen[] = "5;6;7;8;9;10;11;12;13;14;15";
  if (pd636) {
    video->bFramerateExt = FALSE;
    video->FramerateNameList = kToFifteen;
    video->FramerateValueList = kToFifteen;
  } else {
    video->bFramerateExt = TRUE;
    QvString all("5");
    for (int r = 6; r <= 30; ++r) all += QvString().Format(";%d", r);
    for (QvStringPairs* list : {&video->FramerateNameListExt, &video->FramerateValueListExt}) {
      list->emplace_back(QvString("xdefx"), all);
      list->emplace_back(QvString("1600x1200"), QvString(kToFifteen));
    }
  }

  char reply[kAudioReplySize] = "";
  if (CamHttpRead(target.cam, QvString().Format("/cgi-bin/admin/param.cgi?actions=listgroup&Image.I%02d", ch).c_str(),
                  reply, kImageReplySize, CamTiming().recvMs)) {
    char value[kValueSize];
    const struct {
      const char* key;
      QvString* out;
    } kValues[] = {{"Appearance.Compression", &video->QualityValue},
                   {"Appearance.Resolution", &video->ResolutionValue},
                   {"Stream.FPS", &video->FramerateValue}};
    for (const auto& v : kValues) {
      value[0] = '\0';
      PixordGetOptionsAsString(reply, v.key, value, sizeof(value));
      *v.out = value;
    }
    value[0] = '\0';
    if (PixordGetOptionsAsString(reply, "Stream.Format", value, sizeof(value))) {
      video->VideoFormatValue = strcmp(value, "h264") == 0 ? COMPRESS_H264 : COMPRESS_MJPEG;
    }
    char mode[kShortValueSize] = "";
    PixordGetOptionsAsString(reply, "RateControl.Mode", mode, sizeof(mode));
    int bitrate = 0;
    PixordGetOptionsAsInt(reply, "RateControl.TargetBitrate", bitrate);
    if (video->VideoFormatValue != COMPRESS_MJPEG && strcmp(mode, "vbr") != 0) {
      video->QualityNameList = "64 Kb;128 Kb;256 Kb;512 Kb;1024 Kb;2048 Kb;4096 Kb;6000 Kb";
      video->QualityValueList = "64;128;256;512;1024;2048;4096;6000";
      video->QualityValue = QvString(SnapBitRate(bitrate));
    }
  }

  video->bHasAudio = TRUE;
  reply[0] = '\0';
  const BOOL audio =
      CamHttpRead(target.cam, QvString().Format("/cgi-bin/admin/param.cgi?actions=listgroup&Audio.A%02d", ch).c_str(),
                  reply, sizeof(reply), CamTiming().recvMs);
  if (audio) {
    char enabled[kShortValueSize] = "";
    PixordGetOptionsAsString(reply, "Enabled", enabled, sizeof(enabled));
    video->bEnableAudio = strcmp(enabled, "yes") == 0 ? TRUE : FALSE;
  }
  video->VideoFormatList = (1u << COMPRESS_MJPEG) | (1u << COMPRESS_H264);
  if (pd636) {
    video->VideoFormatList = 1u << COMPRESS_H264;
    video->bHasAudio = FALSE;
    video->bEnableAudio = FALSE;
  }
  return audio;
}

// Kept as code, not a table: one order assembled with channel-numbered keys and a quality word or bit rate by codec.
BOOL PixordSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return TRUE;
  if (strcmp(param->ModelName, "PD636") == 0) return TRUE;
  const int ch = PixordChannelIndex(param->Channel);
  const bool h264 = video->VideoFormatValue == COMPRESS_H264;
  QvString request("/cgi-bin/admin/param.cgi?actions=update");
  request += QvString().Format("&Image.I%02d.G00.Stream.Format=%s", ch, h264 ? "h264" : "mjpeg");
  request += QvString().Format("&Image.I%02d.G00.Stream.FPS=%s", ch, Encoded(video->FramerateValue).c_str());
  request +=
      QvString().Format("&Image.I%02d.G00.Appearance.Resolution=%s", ch, Encoded(video->ResolutionValue).c_str());
  const int quality = atoi(video->QualityValue.c_str());
  const QvString& word = video->QualityValue;
  if (h264 && quality > 0) {
    request += QvString().Format("&Image.I%02d.G00.RateControl.TargetBitrate=%d", ch,
                                 quality < 64 ? 64 : (quality > 6000 ? 6000 : quality));
  } else if (word.find("best") != std::string::npos || word.find("good") != std::string::npos ||
             word.find("standard") != std::string::npos) {
    request += QvString().Format("&Image.I%02d.G00.Appearance.Compression=%s", ch, Encoded(word).c_str());
  }
  request += QvString().Format("&Audio.A%02d.Enabled=%s", ch, video->bEnableAudio ? "yes" : "no");
  CamRecordTarget target;
  if (CamTargetOfRecord(param, &target)) CamHttpSend(target.cam, request.c_str(), CamTiming().recvMs);
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  IPCamSaveVideoParamInIni(param, video, &wanted);
  return TRUE;
}
