#include "IPCamNAS/Dahua/DahuaIPCamInfo.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kDetectReplySize = 1024;
constexpr int kCapsReplySize = 4096;
constexpr int kInfoStandardReplySize = 128;
constexpr int kInfoEncodeReplySize = 16384;
constexpr int kWriteReplySize = 512;
constexpr int kItemSize = 64;
constexpr int kRequestSize = 8192;

const CamOptionRule kRule{false, " \r\n", '=', "", " \r\n"};

constexpr DWORD kPtzCaps = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t width, int32_t height) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, di, 1, "MJPEG H264", "PCM G.711A G.711Mu", qvACodecPCM, FALSE, width,
                                     height, TRUE, kPtzCaps, qvVideoCodecMJPEG, TRUE);
  row.Brand = LITE_BRAND_DAHUA;
  return row;
}

struct ResName {
  const char* name;
  const char* ntsc;
  const char* pal;
};
const ResName kResNames[] = {
    {"D1", "704x480", "704x576"},    {"HD1", "352x480", "352x576"},   {"BCIF", "704x240", "704x288"},
    {"CIF", "352x240", "352x288"},   {"QCIF", "176x120", "176x144"},  {"VGA", "640x480", nullptr},
    {"QVGA", "320x240", nullptr},    {"SVCD", "480x480", nullptr},    {"QQVGA", "160x128", nullptr},
    {"SVGA", "800x592", nullptr},    {"XVGA", "1024x768", nullptr},   {"WXGA", "1280x800", nullptr},
    {"SXGA", "1280x1024", nullptr},  {"WSXGA", "1600x1024", nullptr}, {"UXGA", "1600x1200", nullptr},
    {"WUXGA", "1920x1200", nullptr}, {"ND1", "240x192", nullptr},     {"720", "1280x720", nullptr},
    {"1080", "1920x1080", nullptr},  {"960H", "960x480", "960x576"},  {"DV720P", "960x720", nullptr},
};

// The leading decimal number of a camera's or a caller's text, held to the
// int range (atoi's overflow is undefined).
int Number(const char* text) {
  const long long n = strtoll(text, nullptr, 10);
  return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
}

bool IsPal(const char* standard) { return standard != nullptr && strcmp(standard, "PAL") == 0; }

const char* FormatName(eCompressType type) {
  switch (type) {
    case COMPRESS_MJPEG: return "MJPG";
    case COMPRESS_MPEG4: return "MPEG4";
    case COMPRESS_H264: return "H.264";
    default: return nullptr;
  }
}

// A key's value into a field; absent (or too long for it): one assertion
// line and the field left as it was.
bool ReadKey(const char* reply, const QvString& key, char* out, int size) {
  if (DahuaGetOptionsAsString(reply, key.c_str(), out, size)) return true;
  QV_ASSERT_FAILF("Dahua key %s", key.c_str());
  return false;
}

// "rate;rate-1;...;1".
QvString CountDown(int from) {
  QvString list;
  for (int r = from; r >= 1; --r) {
    if (!list.empty()) list += ";";
    list += QvString(r);
  }
  return list;
}

// A "setConfig" item of at most 63 characters.
QvString Item(const char* format, long channel, const char* stream, const char* value) {
  char item[kItemSize];
  snprintf(item, sizeof(item), format, channel, stream, value);
  return item;
}

QvString Item(const char* format, long channel, const char* stream, int value) {
  char item[kItemSize];
  snprintf(item, sizeof(item), format, channel, stream, value);
  return item;
}

// One "setConfig" request of up to four items; TRUE when the camera said OK.
bool SendConfig(const CamHttpTarget& cam, const QvString& a, const QvString& b, const QvString& c, const QvString& d) {
  char path[kRequestSize];
  snprintf(path, sizeof(path), "/cgi-bin/configManager.cgi?action=setConfig%s%s%s%s", a.c_str(), b.c_str(), c.c_str(),
           d.c_str());
  char reply[kWriteReplySize] = "";
  return CamHttpRead(cam, path, reply, sizeof(reply), kDahuaRecvMs) && strstr(reply, "OK") != nullptr;
}

}  // namespace

const LITE_MODEL_PARAM sm_DahuaModelParam[sm_DahuaModelCount] = {
    Row("HF3300", 1, 2048, 1536),   Row("HF3110", 1, 1280, 960),  Row("HDB3300", 2, 2048, 1536),
    Row("HDBW3300", 2, 2048, 1536), Row("HF3211", 2, 1920, 1080),
};

const IPCamInfoItem kDahuaInfoRow = {
    TRUE,
    LITE_MANUFACTORER_DAHUA,
    DahuaAutoDetectModule,
    DahuaGetVideoParam,
    DahuaSetVideoParam,
    DahuaCheckManufacturer,
    nullptr,
    DahuaGetIOInfo,
    DahuaIsSupportMD,
    DahuaSupportedProtocols,
    DahuaGetDefaultProtocol,
    DahuaIsProtocolEnabled,
    DahuaGetWebInterfaceUrl,
    DahuaGetCamNumInfo,
    nullptr,
    DahuaIsSupportDualStreaming,
    DahuaGetSubStreamParam,
    nullptr,
};

BOOL DahuaGetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr || out == nullptr || outSize <= 0) return FALSE;
  return CamOptionString(text, key, out, outSize, kRule);
}

QvString DahuaConvertResNameToResSize(const char* name, const char* standard) {
  if (name == nullptr) return QvString();
  for (const ResName& r : kResNames) {
    if (strcmp(r.name, name) != 0) continue;
    return IsPal(standard) && r.pal != nullptr ? r.pal : r.ntsc;
  }
  return name;
}

int DahuaGetResolutionWidth(const QvString& size) { return Number(size.c_str()); }

int DahuaGetResolutionHeight(const QvString& size) {
  const size_t x = size.find('x');
  return x == std::string::npos ? 0 : Number(size.c_str() + x + 1);
}

BOOL DahuaGetMaxResolutionFPS_MaxFPS(const char* modelName, int* maxResFps, int* fpsMax, const char* standard) {
  if (maxResFps == nullptr || fpsMax == nullptr || modelName == nullptr) return FALSE;
  const int full = IsPal(standard) ? 25 : 30;
  if (strcmp(modelName, "HF3110") == 0) {
    *maxResFps = 12;
  } else if (strcmp(modelName, "HF3300") == 0 || strcmp(modelName, "HDB3300") == 0 ||
             strcmp(modelName, "HDBW3300") == 0) {
    *maxResFps = 15;
  } else if (strcmp(modelName, "HF3211") == 0) {
    *maxResFps = full;
  } else {
    return FALSE;
  }
  *fpsMax = full;
  return TRUE;
}

std::vector<int> DahuaBitRateList(int min, int max) {
  std::vector<int> list{max};
  // Wide: a camera's min and max may lie far apart.
  const long long step = (static_cast<long long>(max) - min) / 5;
  const long long rem = (static_cast<long long>(max) - min) % 5;
  // Without a step the walk would never pass min.
  if (step <= 0) {
    if (min != max) list.push_back(min);
    return list;
  }
  for (long long e = max;;) {
    if (e - step - rem > min) {
      e -= step;
      list.push_back(static_cast<int>(e));
    } else {
      list.push_back(min);
      return list;
    }
  }
}

int DahuaChooseBitRate(const std::vector<int>& list, int min, int max, int current) {
  if (current > max) return max;
  if (current < min) return min;
  int best = current;
  long bestGap = -1;
  for (int e : list) {
    const long gap = labs(static_cast<long>(e) - current);
    if (bestGap < 0 || gap < bestGap || (gap == bestGap && e > best)) {
      best = e;
      bestGap = gap;
    }
  }
  return best;
}

BOOL DahuaNeedMultiStreamCheck(const char* modelName, QvString* resolution) {
  if (modelName == nullptr || strcmp(modelName, "HF3211") != 0) return FALSE;
  if (resolution != nullptr) *resolution = "D1";
  return TRUE;
}

BOOL DahuaNeedCountBitrateModels(const char* modelName) {
  return modelName != nullptr && strcmp(modelName, "HF3211") == 0;
}

BOOL DahuaNeedShutdownCamera(const char* modelName) { return modelName != nullptr && strcmp(modelName, "HF3211") == 0; }

LITE_MANUFACTURER DahuaCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kDahuaModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_DAHUA : LITE_MANUFACTORER_NONE;
}

BOOL DahuaGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kDahuaModels.IOInfo(modelName, diCount, doCount);
}

BOOL DahuaIsSupportMD(const char* modelName) { return kDahuaModels.SupportMD(modelName); }

BOOL DahuaIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kDahuaModels.PrefixRow(modelName)) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP;
}

int DahuaSupportedProtocols(const char* modelName) { return kDahuaModels.Protocols(modelName, DahuaIsProtocolEnabled); }

LITE_PROTOCOL DahuaGetDefaultProtocol(const char* modelName) {
  return kDahuaModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL DahuaGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kDahuaModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld/");
}

int DahuaGetCamNumInfo(const char* modelName) { return kDahuaModels.CamNum(modelName); }

DUAL_STREAM_SUPPORT DahuaIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  return param != nullptr && kDahuaModels.Exact(param->ModelName) >= 0 ? kDUAL_STREAM_SUPPORT_CAMERA
                                                                       : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL DahuaGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (param != nullptr && strcmp(param->ModelName, "HF3211") == 0) {
    return CamFillSubStreamParam(sub, "5", "CIF", "2", "CIF");
  }
  return CamFillSubStreamParam(sub, "0.1~5", "D1~1080P", "0.1~5", "D1~1080P");
}

BOOL DahuaAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[kDetectReplySize] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(target.cam, "/cgi-bin/magicBox.cgi?action=getDeviceType", reply, sizeof(reply), kDahuaRecvMs,
                   &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char type[32] = "";
  if (!DahuaGetOptionsAsString(reply, "deviceType", type, sizeof(type))) return FALSE;
  for (const LITE_MODEL_PARAM& row : sm_DahuaModelParam) {
    const char* model = strstr(type, row.Name) != nullptr   ? row.Name
                        : strstr(type, "F728WP") != nullptr ? "HF3211"
                                                            : nullptr;
    if (model == nullptr) continue;
    snprintf(param->ModelName, sizeof(param->ModelName), "%s", model);
    param->Brand = LITE_BRAND_DAHUA;
    param->Manufacturer = LITE_MANUFACTORER_DAHUA;
    return TRUE;
  }
  return FALSE;
}

namespace {

// The keys of one channel's stream ("Main" or "Extra").
struct StreamKeys {
  long c;
  const char* s;
  QvString operator()(const char* format) const { return QvString().Format(format, c, s); }
};

// The compression names the camera and the recorder share.
const struct {
  const char* name;
  eCompressType type;
} kCompressions[] = {{"MJPG", COMPRESS_MJPEG}, {"MPEG4", COMPRESS_MPEG4}, {"H.264", COMPRESS_H264}};

void ReadFormatList(const char* caps, const StreamKeys& key, CAMERA_VIDEO_PARAM* video) {
  char types[32] = "";
  video->VideoFormatList = 0;
  if (!ReadKey(caps, key("caps[%ld].%sFormat[0].Video.CompressionTypes"), types, sizeof(types))) return;
  for (const auto& k : kCompressions) {
    if (strstr(types, k.name) != nullptr) video->VideoFormatList |= 1u << k.type;
  }
}

void ReadCompression(const char* reply, const StreamKeys& key, CAMERA_VIDEO_PARAM* video) {
  char compression[8] = "";
  if (!ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.Compression"), compression, sizeof(compression))) {
    return;
  }
  for (const auto& k : kCompressions) {
    if (strcmp(compression, k.name) == 0) {
      video->VideoFormatValue = k.type;
      return;
    }
  }
  QV_ASSERT_FAILF("Dahua compression %s", compression);
}

// The main stream's sizes, and the extra stream's smallest after them when
// the model records either; the largest size (the first) comes back.
QvString ReadResolutions(const char* caps, long c, bool multi, const char* standard, CAMERA_VIDEO_PARAM* video) {
  char names[64] = "";
  QvString largest;
  video->ResolutionNameList.clear();
  video->ResolutionValueList.clear();
  if (ReadKey(caps, QvString().Format("caps[%ld].MainFormat[0].Video.ResolutionTypes", c), names, sizeof(names))) {
    QvStrings list;
    QvString(names).Token(list, ",");
    for (const QvString& name : list) {
      const QvString size = DahuaConvertResNameToResSize(name.c_str(), standard);
      if (largest.empty()) largest = size;
      if (!video->ResolutionNameList.empty()) {
        video->ResolutionNameList += ";";
        video->ResolutionValueList += ";";
      }
      video->ResolutionNameList += name;
      video->ResolutionValueList += size;
    }
  }
  if (!multi) return largest;
  char extra[64] = "";
  if (ReadKey(caps, QvString().Format("caps[%ld].ExtraFormat[0].Video.ResolutionTypes", c), extra, sizeof(extra))) {
    QvStrings list;
    QvString(extra).Token(list, ",");
    if (!list.empty()) {
      video->ResolutionNameList += ";";
      video->ResolutionNameList += list.back();
      video->ResolutionValueList += ";";
      video->ResolutionValueList += DahuaConvertResNameToResSize(list.back().c_str(), standard);
    }
  }
  return largest;
}

void FrameRates(const char* caps, const StreamKeys& key, const char* model, const char* standard,
                const QvString& largest, CAMERA_VIDEO_PARAM* video) {
  char fpsText[8] = "";
  ReadKey(caps, key("caps[%ld].%sFormat[0].Video.FPSMax"), fpsText, sizeof(fpsText));
  int fpsMax = Number(fpsText);
  if (video->VideoFormatValue == COMPRESS_MJPEG) fpsMax = 25;
  int maxResFps = fpsMax / 2;
  DahuaGetMaxResolutionFPS_MaxFPS(model, &maxResFps, &fpsMax, standard);
  for (QvStringPairs* list : {&video->FramerateNameListExt, &video->FramerateValueListExt}) {
    list->emplace_back(largest, CountDown(maxResFps));
    list->emplace_back(QvString("xdefx"), CountDown(fpsMax));
  }
  video->bFramerateExt = TRUE;
}

struct BitRateBounds {
  int min = 0, max = 1024;
};

BitRateBounds ReadBitRateBounds(const char* caps, const StreamKeys& key) {
  BitRateBounds b;
  char options[16] = "";
  if (ReadKey(caps, key("caps[%ld].%sFormat[0].Video.BitRateOptions"), options, sizeof(options))) {
    QvStrings parts;
    QvString(options).Token(parts, ",");
    if (parts.size() >= 2) {
      b.min = Number(parts[0].c_str());
      b.max = Number(parts[1].c_str());
    }
  }
  return b;
}

// A bit rate off the camera's list is written back as the nearest entry.
void BitRateQuality(const CamHttpTarget& cam, const char* reply, const StreamKeys& key, const BitRateBounds& b,
                    CAMERA_VIDEO_PARAM* video) {
  const int min = b.min, max = b.max;
  const std::vector<int> rates = DahuaBitRateList(min, max);
  QvString list;
  for (int r : rates) {
    if (!list.empty()) list += ";";
    list += QvString(r);
  }
  video->QualityNameList = list;
  video->QualityValueList = list;
  char rateText[8] = "";
  ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.BitRate"), rateText, sizeof(rateText));
  const int current = Number(rateText);
  const int chosen = DahuaChooseBitRate(rates, min, max, current);
  if (chosen != current) {
    char path[kWriteReplySize];
    snprintf(path, sizeof(path), "/cgi-bin/configManager.cgi?action=setConfig&Encode[%ld].%sFormat[0].Video.BitRate=%d",
             key.c, key.s, chosen);
    char answer[kWriteReplySize] = "";
    if (!CamHttpRead(cam, path, answer, sizeof(answer), kDahuaRecvMs) || strstr(answer, "OK") == nullptr) {
      QV_ASSERT_FAILF("Dahua bit rate %d not written", chosen);
    }
  }
  video->QualityValue = QvString(chosen);
}

void ReadCurrent(const char* reply, const StreamKeys& key, CAMERA_VIDEO_PARAM* video) {
  char width[8] = "", height[8] = "", fps[4] = "", audio[8] = "";
  ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.Width"), width, sizeof(width));
  ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.Height"), height, sizeof(height));
  video->ResolutionValue = QvString().Format("%sx%s", width, height);
  ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.FPS"), fps, sizeof(fps));
  video->FramerateValue = fps;
  if (ReadKey(reply, key("table.Encode[%ld].%sFormat[0].AudioEnable"), audio, sizeof(audio))) {
    video->bHasAudio = TRUE;
    video->bEnableAudio = strcmp(audio, "true") == 0 ? TRUE : FALSE;
  } else {
    video->bHasAudio = FALSE;
    video->bEnableAudio = FALSE;
  }
}

}  // namespace

// Code, not a table: the saved size picks the stream read, and an off-list bit rate is written back.
BOOL DahuaGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const long c = param->Channel - 1;
  char caps[kCapsReplySize] = "";
  if (!CamHttpRead(target.cam, "/cgi-bin/encode.cgi?action=getConfigCaps", caps, sizeof(caps), kDahuaRecvMs)) {
    return FALSE;
  }
  char reply[kInfoEncodeReplySize] = "";
  if (!CamHttpRead(target.cam, "/cgi-bin/configManager.cgi?action=getConfig&name=VideoStandard", reply,
                   kInfoStandardReplySize, kDahuaRecvMs)) {
    return FALSE;
  }
  char standard[8] = "";
  ReadKey(reply, "table.VideoStandard", standard, sizeof(standard));

  const bool multi = DahuaNeedMultiStreamCheck(param->ModelName, nullptr) != FALSE;
  StreamKeys key{c, "Main"};
  if (multi) {
    CAMERA_PARAM_INI wanted{};
    wanted.ResolutionInIni = TRUE;
    if (IPCamLoadVideoParamFromIni(param, video, &wanted) &&
        video->ResolutionValue == DahuaConvertResNameToResSize("D1", standard)) {
      key.s = "Extra";
    }
  }
  ReadFormatList(caps, key, video);
  reply[0] = '\0';
  if (!CamHttpRead(target.cam, "/cgi-bin/configManager.cgi?action=getConfig&name=Encode", reply, sizeof(reply),
                   kDahuaRecvMs)) {
    return FALSE;
  }
  ReadCompression(reply, key, video);
  char control[8] = "";
  ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.BitRateControl"), control, sizeof(control));
  const QvString largest = ReadResolutions(caps, c, multi, standard, video);
  FrameRates(caps, key, param->ModelName, standard, largest, video);
  const BitRateBounds bounds = ReadBitRateBounds(caps, key);

  if (strcmp(control, "VBR") == 0 && video->VideoFormatValue != COMPRESS_MJPEG) {
    char quality[8] = "";
    ReadKey(reply, key("table.Encode[%ld].%sFormat[0].Video.Quality"), quality, sizeof(quality));
    video->QualityNameList = "Highest;Higher;High;Low;Lower;Lowest";
    video->QualityValueList = "6;5;4;3;2;1";
    video->QualityValue = quality;
  } else if (strcmp(control, "CBR") == 0 || video->VideoFormatValue == COMPRESS_MJPEG) {
    BitRateQuality(target.cam, reply, key, bounds, video);
  } else {
    QV_ASSERT_FAILF("Dahua bit-rate control %s", control);
  }
  ReadCurrent(reply, key, video);
  return TRUE;
}

namespace {

// The stream's running values, read by their keys in this order.
struct Running {
  QvString compression, width, height, fps, quality, bitRate, audio;
};

Running ReadRunning(const char* reply, const StreamKeys& key) {
  Running now;
  const struct {
    const char* key;
    QvString Running::*field;
  } kKeys[] = {
      {"table.Encode[%ld].%sFormat[0].Video.Compression", &Running::compression},
      {"table.Encode[%ld].%sFormat[0].Video.Width", &Running::width},
      {"table.Encode[%ld].%sFormat[0].Video.Height", &Running::height},
      {"table.Encode[%ld].%sFormat[0].Video.FPS", &Running::fps},
      {"table.Encode[%ld].%sFormat[0].Video.Quality", &Running::quality},
      {"table.Encode[%ld].%sFormat[0].Video.BitRate", &Running::bitRate},
      {"table.Encode[%ld].%sFormat[0].AudioEnable", &Running::audio},
  };
  for (const auto& k : kKeys) {
    char value[32] = "";
    ReadKey(reply, key(k.key), value, sizeof(value));
    now.*k.field = value;
  }
  return now;
}

// The "setConfig" items of the values that differ from the running ones.
struct Items {
  QvString format, height, width, quality, rate, audio;
  bool audioWish = false;
};

Items ChangedItems(const Running& now, const StreamKeys& key, const char* format, const char* mainControl,
                   CAMERA_VIDEO_PARAM* video) {
  const long c = key.c;
  const char* s = key.s;
  const int wantWidth = DahuaGetResolutionWidth(video->ResolutionValue);
  const int wantHeight = DahuaGetResolutionHeight(video->ResolutionValue);
  const char* audioText = video->bEnableAudio == 1 ? "true" : "false";
  if (now.compression == format) video->bFormatChanged = FALSE;
  if (QvString(wantWidth) == now.width && QvString(wantHeight) == now.height) video->bResolutionChanged = FALSE;
  if (video->FramerateValue == now.fps) video->bFramerateChanged = FALSE;
  if (video->QualityValue == now.quality || video->QualityValue == now.bitRate) video->bQualityChanged = FALSE;
  if (now.audio == audioText) video->bAudioChanged = FALSE;
  Items items;
  items.audioWish = video->bAudioChanged && video->bHasAudio;
  if (video->bFormatChanged) items.format = Item("&Encode[%ld].%sFormat[0].Video.Compression=%s", c, s, format);
  if (video->bResolutionChanged) {
    items.height = Item("&Encode[%ld].%sFormat[0].Video.Height=%d", c, s, wantHeight);
    items.width = Item("&Encode[%ld].%sFormat[0].Video.Width=%d", c, s, wantWidth);
  }
  if (video->bQualityChanged) {
    const bool byLevel = strcmp(mainControl, "VBR") == 0 && video->VideoFormatValue != COMPRESS_MJPEG;
    items.quality =
        Item(byLevel ? "&Encode[%ld].%sFormat[0].Video.Quality=%s" : "&Encode[%ld].%sFormat[0].Video.BitRate=%s", c, s,
             video->QualityValue.c_str());
  }
  if (video->bFramerateChanged) {
    items.rate = Item("&Encode[%ld].%sFormat[0].Video.FPS=%s", c, s, video->FramerateValue.c_str());
  }
  if (items.audioWish) items.audio = Item("&Encode[%ld].%sFormat[0].AudioEnable=%s", c, s, audioText);
  return items;
}

// Two requests at most; a rate above the largest size's goes after the
// size, any other before it.
bool SendItems(const CamHttpTarget& cam, const char* model, const char* standard, const Items& i,
               const QvString& enable, const CAMERA_VIDEO_PARAM* video) {
  int maxResFps = 12, fpsMax = 25;
  DahuaGetMaxResolutionFPS_MaxFPS(model, &maxResFps, &fpsMax, standard);
  const QvString none;  // the bit-rate slot: the quality item carries it
  bool ok = true;
  if (Number(video->FramerateValue.c_str()) <= maxResFps) {
    if (video->bFormatChanged || video->bFramerateChanged || i.audioWish) {
      ok = SendConfig(cam, i.format, i.rate, i.audio, enable);
    }
    if (ok && (video->bResolutionChanged || video->bQualityChanged)) {
      ok = SendConfig(cam, i.quality, none, i.height, i.width);
    }
  } else {
    if (video->bFormatChanged || video->bResolutionChanged) {
      ok = SendConfig(cam, i.format, i.height, i.width, enable);
    }
    if (ok && (video->bFramerateChanged || video->bQualityChanged || i.audioWish)) {
      ok = SendConfig(cam, i.quality, none, i.rate, i.audio);
    }
  }
  return ok;
}

}  // namespace

// Code, not a table: the order of the two writes depends on the frame rate asked.
BOOL DahuaSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const long c = param->Channel - 1;
  const char* format = FormatName(video->VideoFormatValue);
  if (format == nullptr) {
    QV_ASSERT_FAILF("Dahua format %d", static_cast<int>(video->VideoFormatValue));
    format = "";
  }
  char reply[kInfoEncodeReplySize] = "";
  if (!CamHttpRead(target.cam, "/cgi-bin/configManager.cgi?action=getConfig&name=Encode", reply, sizeof(reply),
                   kDahuaRecvMs)) {
    return FALSE;
  }
  char mainControl[32] = "";
  ReadKey(reply, QvString().Format("table.Encode[%ld].MainFormat[0].Video.BitRateControl", c), mainControl,
          sizeof(mainControl));
  char standardReply[kInfoStandardReplySize] = "";
  if (!CamHttpRead(target.cam, "/cgi-bin/configManager.cgi?action=getConfig&name=VideoStandard", standardReply,
                   sizeof(standardReply), kDahuaRecvMs)) {
    return FALSE;
  }
  char standard[32] = "";
  ReadKey(standardReply, "table.VideoStandard", standard, sizeof(standard));

  const bool multi = DahuaNeedMultiStreamCheck(param->ModelName, nullptr) != FALSE;
  StreamKeys key{c, "Main"};
  QvString enable;
  if (multi && video->ResolutionValue == DahuaConvertResNameToResSize("D1", standard)) {
    key.s = "Extra";
    char enabled[32] = "";
    ReadKey(reply, key("table.Encode[%ld].%sFormat[0].VideoEnable"), enabled, sizeof(enabled));
    if (strcmp(enabled, "false") == 0) enable = Item("&Encode[%ld].%sFormat[0].VideoEnable=%s", c, key.s, "true");
  }
  const Items items = ChangedItems(ReadRunning(reply, key), key, format, mainControl, video);
  if ((video->bFormatChanged || video->bResolutionChanged || video->bFramerateChanged || video->bQualityChanged ||
       items.audioWish) &&
      !SendItems(target.cam, param->ModelName, standard, items, enable, video)) {
    QV_ASSERT_FAILF("Dahua settings refused");
    return FALSE;
  }
  CAMERA_PARAM_INI wanted{};
  wanted.ResolutionInIni = multi ? TRUE : FALSE;
  if (!IPCamSaveVideoParamInIni(param, video, &wanted)) {
    QV_ASSERT_FAILF("Dahua settings not saved");
    return FALSE;
  }
  return TRUE;
}
