#include "IPCamNAS/Gemtek/GemtekIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kPageSize = 2048;
constexpr int kDetectSize = 30000;
constexpr int kValueSize = 256;
const char kChannelPage[] = "/cgi-bin/channels.cgi?action=getChannel&index=1";
const char kSystemPage[] = "/cgi-bin/system.cgi?action=get";
const char kCapabilityPage[] = "/cgi-bin/capability.cgi?action=get";

constexpr LITE_MODEL_PARAM Row(LITE_BRAND brand, const char* name, int32_t di, const char* videoDesc,
                               IPCamVideoCodec video) {
  LITE_MODEL_PARAM row{};
  row.Brand = brand;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.CamNum = 1;
  row.DINum = di;
  row.DONum = 0;
  for (int i = 0; i < 31 && videoDesc[i] != '\0'; ++i) row.VideoCodecDesc[i] = videoDesc[i];
  row.VideoCodec = video;
  const char audio[] = "G.711, AMR";
  for (int i = 0; audio[i] != '\0'; ++i) row.AudioCodecDesc[i] = audio[i];
  row.AudioCodec = qvACodecG711;
  row.IsVideoServer = FALSE;
  row.MaxWidth = 1280;
  row.MaxHeight = 800;
  row.IsMegaPixel = TRUE;
  row.PTZCaps = qvPTZNone;
  row.SupportMotionDetect = TRUE;
  return row;
}

constexpr LITE_BRAND B = LITE_BRAND_BRICKCOM;
constexpr LITE_BRAND N = LITE_BRAND_NETWORKCAMERA;
constexpr LITE_BRAND F = LITE_BRAND_FORENIX;
const char kAll[] = "MPEG4,MJPEG,H264";
const char kNoH264[] = "MPEG4,MJPEG";

const char* const kHttpModels[] = {"FB-100A", "CB-100A", "FD-100Ae", "WCB-100Ae", "CB-100Ae", "FB-100Ae", "WFB-100Ae"};
const char* const kMpeg4Models[] = {"FD-100Ae", "WCB-100Ae", "CB-100Ae", "FB-100Ae", "WFB-100Ae"};

template <size_t N>
bool OneOf(const char* name, const char* const (&names)[N]) {
  if (name == nullptr) return false;
  for (const char* n : names) {
    if (strcmp(n, name) == 0) return true;
  }
  return false;
}

bool In(const char* set, char c) { return c != '\0' && strchr(set, c) != nullptr; }

// The value after key: skip1 characters in any mix, then skip2 in any mix,
// up to a stop. Null when the key is missing; *atEnd when the key ends the
// text.
const char* FindValue(const char* text, const char* key, const char* skip1, const char* skip2, const char* stops,
                      size_t* length, bool* atEnd) {
  *atEnd = false;
  if (text == nullptr || key == nullptr || key[0] == '\0') return nullptr;
  const char* p = strstr(text, key);
  if (p == nullptr) return nullptr;
  p += strlen(key);
  if (*p == '\0') {
    *atEnd = true;
    return nullptr;
  }
  while (In(skip1, *p)) ++p;
  while (In(skip2, *p)) ++p;
  size_t n = 0;
  while (p[n] != '\0' && !In(stops, p[n])) ++n;
  *length = n;
  return p;
}

BOOL CopyValue(const char* value, size_t length, char* out, int outSize) {
  if (value == nullptr || out == nullptr || outSize < 1 || length > static_cast<size_t>(outSize - 1)) return FALSE;
  memcpy(out, value, length);
  out[length] = '\0';
  return TRUE;
}

// The quote-style parsers: blanks and line ends, then '=', blanks and
// single quotes; the value to stops.
BOOL QuotedValue(const char* text, const char* key, const char* stops, char* out, int outSize) {
  size_t length = 0;
  bool atEnd = false;
  const char* value = FindValue(text, key, " \r\n", "= '", stops, &length, &atEnd);
  if (atEnd) QV_ASSERT_FAILF("Gemtek key %s ends the reply", key);
  return CopyValue(value, length, out, outSize);
}

BOOL Target(const LITE_CONNECT_PARAM* param, CamRecordTarget* target) { return CamTargetOfRecord(param, target); }

BOOL Read(const CamRecordTarget& target, const char* path, char* body, int size, DWORD recvMs) {
  return CamHttpRead(target.cam, path, body, size, recvMs);
}

// A key the settings reader needs: its value, or an assertion line.
bool Need(const char* reply, const char* key, char* value) {
  if (GemtekGetOptionsAsString2(reply, key, value, kValueSize)) return true;
  QV_ASSERT_FAILF("Gemtek settings lack %s", key);
  return false;
}

struct Choice {
  const char* names;
  const char* values;
};
const Choice kSpaced15{
    "1 fps;2 fps;3 fps;4 fps;5 fps;6 fps;7 fps;8 fps;9 fps;10 fps;11 fps;12 fps;13 fps;14 fps;15 fps",
    "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15"};
const Choice kSpaced30{
    "1 fps;2 fps;3 fps;4 fps;5 fps;6 fps;7 fps;8 fps;9 fps;10 fps;11 fps;12 fps;13 fps;14 fps;15 fps;16 fps;17 fps;"
    "18 fps;19 fps;20 fps;21 fps;22 fps;23 fps;24 fps;25 fps;26 fps;27 fps;28 fps;29 fps;30 fps",
    "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30"};
const Choice kJoined30{
    "1FPS;2FPS;3FPS;4FPS;5FPS;6FPS;7FPS;8FPS;9FPS;10FPS;11FPS;12FPS;13FPS;14FPS;15FPS;16FPS;17FPS;18FPS;19FPS;20FPS;"
    "21FPS;22FPS;23FPS;24FPS;25FPS;26FPS;27FPS;28FPS;29FPS;30FPS",
    "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30"};
const Choice kJoined2to30{"2FPS;3FPS;5FPS;7FPS;10FPS;15FPS;20FPS;25FPS;30FPS", "2;3;5;7;10;15;20;25;30"};
const Choice kJoined2to15{"2FPS;3FPS;5FPS;7FPS;10FPS;15FPS", "2;3;5;7;10;15"};
const Choice kJoined3to15{"3FPS;5FPS;7FPS;10FPS;15FPS", "3;5;7;10;15"};

void Plain(CAMERA_VIDEO_PARAM* video, const Choice& c) {
  video->FramerateNameList = c.names;
  video->FramerateValueList = c.values;
}

void Ext(CAMERA_VIDEO_PARAM* video, const char* key, const Choice& c) {
  video->FramerateNameListExt.emplace_back(key, c.names);
  video->FramerateValueListExt.emplace_back(key, c.values);
  video->bFramerateExt = TRUE;
}

// The capability page's rate list for key: the full choice when it holds
// every rate, the short one else; nothing when the page or key is missing.
void AskCapability(const CamRecordTarget& target, CAMERA_VIDEO_PARAM* video, const char* key, const char* full,
                   const Choice& whole, const Choice& partial) {
  char page[kPageSize] = "";
  char value[kValueSize] = "";
  if (!Read(target, kCapabilityPage, page, sizeof(page), CamTiming().longRecvMs) ||
      !GemtekGetOptionsAsString2(page, key, value, sizeof(value))) {
    return;
  }
  Plain(video, strstr(value, full) != nullptr ? whole : partial);
}

// Brickcom rates by firmware and codec. FALSE without a firmware version.
bool BrickcomRates(const CamRecordTarget& target, const char* system, CAMERA_VIDEO_PARAM* video) {
  char version[kValueSize] = "";
  if (!Need(system, "firmwareVersion=", version)) return false;
  // "v3.0.6.12": the first part without its letter; a missing part is 0.
  int parts[3] = {0, 0, 0};
  QvStrings fields;
  QvString(version).Token(fields, ".");
  for (size_t i = 0; i < fields.size() && i < 3; ++i) {
    const char* f = fields[i].c_str();
    parts[i] = atoi(i == 0 && f[0] != '\0' ? f + 1 : f);
  }
  const int major = parts[0], minor = parts[1], patch = parts[2];
  const bool late = major >= 4 || (major == 3 && minor >= 1) || (major == 3 && minor == 0 && patch >= 6);
  const int codec = video->VideoFormatValue;
  const char kMpeg4Full[] = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
  const char kMjpegFull[] = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30";
  if (codec == COMPRESS_MPEG4) {
    if (major < 3) {
      Plain(video, kJoined3to15);
    } else if (late) {
      Ext(video, "xdefx", kSpaced30);
      Ext(video, "1280x800", kSpaced15);
    } else {
      AskCapability(target, video, "MPEG4frameRate=", kMpeg4Full, kSpaced15, kJoined2to15);
    }
  } else if (major < 3) {
    Plain(video, kJoined2to30);
  } else if (codec == COMPRESS_H264 && late) {
    Ext(video, "xdefx", kSpaced30);
    Ext(video, "1280x800", kJoined2to30);
  } else {
    AskCapability(target, video, "MJPEGframeRate=", kMjpegFull, kJoined30, kJoined2to30);
  }
  return true;
}

}  // namespace

const LITE_MODEL_PARAM sm_GemtekModelParam[sm_GemtekModelCount] = {
    Row(B, "WFB-100A", 1, kAll, qvVideoCodecH264),      Row(B, "WCB-100A", 0, kAll, qvVideoCodecH264),
    Row(B, "FD-100A", 1, kAll, qvVideoCodecH264),       Row(B, "FB-100A", 1, kAll, qvVideoCodecH264),
    Row(B, "CB-100A", 0, kAll, qvVideoCodecH264),       Row(B, "FD-100Ae", 1, kNoH264, qvVideoCodecMPEG4),
    Row(B, "WCB-100Ae", 0, kNoH264, qvVideoCodecMPEG4), Row(B, "CB-100Ae", 0, kNoH264, qvVideoCodecMPEG4),
    Row(B, "FB-100Ae", 1, kNoH264, qvVideoCodecMPEG4),  Row(B, "WFB-100Ae", 1, kNoH264, qvVideoCodecMPEG4),
    Row(N, "GE-100-CB", 0, kAll, qvVideoCodecMPEG4),    Row(N, "GP-100-CB", 0, kAll, qvVideoCodecMPEG4),
    Row(N, "WGE-100-CB", 0, kAll, qvVideoCodecMPEG4),   Row(N, "WGP-100-CB", 0, kAll, qvVideoCodecMPEG4),
    Row(F, "C1100", 0, kAll, qvVideoCodecMPEG4),        Row(F, "C1100-W", 0, kAll, qvVideoCodecMPEG4),
    Row(F, "C2100", 0, kAll, qvVideoCodecMPEG4),        Row(F, "D0100", 0, kAll, qvVideoCodecMPEG4),
    Row(F, "GE-100-VS", 0, kAll, qvVideoCodecMPEG4),    Row(F, "D1100", 1, kAll, qvVideoCodecH264),
    Row(F, "D2100", 1, kAll, qvVideoCodecH264),         Row(F, "B1100", 1, kAll, qvVideoCodecH264),
    Row(F, "B0100", 1, kAll, qvVideoCodecH264),
};

const IPCamInfoItem kGemtekInfoRow = {
    TRUE,
    LITE_MANUFACTORER_GEMTEK,
    GemtekAutoDetectModule,
    GemtekGetVideoParam,
    GemtekSetVideoParam,
    GemtekCheckManufacturer,
    GemtekGetModelParam,
    GemtekGetIOInfo,
    GemtekIsSupportMD,
    GemtekSupportedProtocols,
    GemtekGetDefaultProtocol,
    GemtekIsProtocolEnabled,
    GemtekGetWebInterfaceUrl,
    GemtekGetCamNumInfo,
    nullptr,
    GemtekIsSupportDualStreaming,
    GemtekGetSubStreamParam,
    GemtekGetMotionRestrictionValue,
};

bool GemtekIsHttpModel(const char* modelName) { return OneOf(modelName, kHttpModels); }
bool GemtekIsMpeg4OnlyModel(const char* modelName) { return OneOf(modelName, kMpeg4Models); }

BOOL GemtekGetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  return QuotedValue(text, key, "\r\n'", out, outSize);
}

BOOL GemtekGetOptionsAsString2(const char* text, const char* key, char* out, int outSize) {
  size_t length = 0;
  bool atEnd = false;
  const char* value = FindValue(text, key, " \r\n\"", "", "\r\n\" ", &length, &atEnd);
  if (atEnd) return CopyValue("", 0, out, outSize);
  return CopyValue(value, length, out, outSize);
}

BOOL GemtekGetOptionsAsString3(const char* text, const char* key, char* out, int outSize) {
  size_t length = 0;
  bool atEnd = false;
  const char* value = FindValue(text, key, " \r\n\"", "", "\r\n\" ,", &length, &atEnd);
  if (atEnd) return CopyValue("", 0, out, outSize);
  return CopyValue(value, length, out, outSize);
}

BOOL GetOptionsAsInt(const char* text, const char* key, int& value) {
  char number[128];
  if (!QuotedValue(text, key, " \r\n'", number, sizeof(number))) return FALSE;
  return sscanf(number, "%d", &value) == 1 ? TRUE : FALSE;
}

BOOL GetOptionsAsInt2(const char* text, const char* key, int& first, int& second) {
  char numbers[128];
  if (!QuotedValue(text, key, "\r\n'", numbers, sizeof(numbers))) return FALSE;
  return sscanf(numbers, "%d,%d", &first, &second) == 2 ? TRUE : FALSE;
}

BOOL GemtekGetOptionsAsInt(const char* text, const char* key, int& value) {
  if (text == nullptr || key == nullptr || key[0] == '\0') return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  while (In(" \r\n", *p)) ++p;
  if (*p != '=') return FALSE;
  ++p;
  size_t n = 0;
  while (p[n] != '\0' && !In(" \r\n;", p[n])) ++n;
  char number[128];
  if (!CopyValue(p, n, number, sizeof(number))) return FALSE;
  return sscanf(number, "%d", &value) == 1 ? TRUE : FALSE;
}

LITE_MANUFACTURER GemtekCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_BRICKCOM && brand != LITE_BRAND_NETWORKCAMERA) return LITE_MANUFACTORER_NONE;
  return kGemtekModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_GEMTEK : LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* GemtekGetModelParam(LITE_BRAND brand, int* count) {
  static LITE_MODEL_PARAM s_models[sm_GemtekModelCount];
  if (count != nullptr) *count = -1;
  bool any = false;
  for (const LITE_MODEL_PARAM& row : sm_GemtekModelParam) any = any || row.Brand == brand;
  if (!any) return nullptr;
  for (int i = 0; i < sm_GemtekModelCount; ++i) {
    memset(&s_models[i], 0, sizeof(s_models[i]));
    s_models[i].Brand = sm_GemtekModelParam[i].Brand;
    snprintf(s_models[i].Name, sizeof(s_models[i].Name), "%s", sm_GemtekModelParam[i].Name);
  }
  if (count != nullptr) *count = sm_GemtekModelCount;
  return s_models;
}

BOOL GemtekGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kGemtekModels.IOInfo(modelName, diCount, doCount);
}
BOOL GemtekIsSupportMD(const char* modelName) { return kGemtekModels.SupportMD(modelName); }
int GemtekGetCamNumInfo(const char* modelName) { return kGemtekModels.CamNum(modelName); }

int GemtekSupportedProtocols(const char* modelName) {
  return kGemtekModels.Protocols(modelName, GemtekIsProtocolEnabled);
}

LITE_PROTOCOL GemtekGetDefaultProtocol(const char* modelName) {
  return kGemtekModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL GemtekIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kGemtekModels.PrefixRow(modelName)) return FALSE;
  if (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP) return TRUE;
  return protocol == LITE_PROTOCOL_HTTP && GemtekIsHttpModel(modelName) ? TRUE : FALSE;
}

BOOL GemtekGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kGemtekModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld/");
}

DUAL_STREAM_SUPPORT GemtekIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  // The record's field may lack its terminator: compare within it.
  for (const LITE_MODEL_PARAM& row : sm_GemtekModelParam) {
    if (strncmp(row.Name, param->ModelName, sizeof(param->ModelName)) == 0) return kDUAL_STREAM_SUPPORT_CAMERA;
  }
  return kDUAL_STREAM_SUPPORT_NONE;
}

BOOL GemtekGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "10", "cif", "4", "cif");
}

int GemtekGetMotionRestrictionValue(const char* modelName) { return CamIsValidModelName(modelName); }

BOOL GemtekAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  CamRecordTarget target;
  if (!Target(param, &target)) return FALSE;
  std::vector<char> reply(kDetectSize, '\0');
  if (!Read(target, kSystemPage, reply.data(), kDetectSize, CamTiming().detectMs) ||
      strstr(reply.data(), "productName") == nullptr) {
    return FALSE;
  }
  char product[kValueSize] = "";
  if (!GemtekGetOptionsAsString2(reply.data(), "productName=", product, sizeof(product))) return FALSE;
  static const char* const kRenamed[][2] = {{"WFB-100Ap", "WFB-100A"},
                                            {"WCB-100Ap", "WCB-100A"},
                                            {"FD-100Ap", "FD-100A"},
                                            {"FB-100Ap", "FB-100A"},
                                            {"CB-100Ap", "CB-100A"}};
  for (const auto& r : kRenamed) {
    if (strcmp(product, r[0]) == 0) snprintf(product, sizeof(product), "%s", r[1]);
  }
  const int index = kGemtekModels.Exact(product);
  if (index < 0) return FALSE;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", sm_GemtekModelParam[index].Name);
  param->Brand = sm_GemtekModelParam[index].Brand;
  param->Manufacturer = LITE_MANUFACTORER_GEMTEK;
  return TRUE;
}

// Kept as code, not a table: the keys follow the camera's rate mode; the rate lists come from a second page per brand.
BOOL GemtekGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !Target(param, &target)) return FALSE;
  const LITE_MODEL_PARAM* row = kGemtekModels.At(kGemtekModels.Exact(param->ModelName));
  char reply[kPageSize] = "";
  if (!Read(target, kChannelPage, reply, sizeof(reply), CamTiming().longRecvMs)) return TRUE;

  char value[kValueSize] = "";
  if (!Need(reply, "video.format.constantBitrate=", value)) return FALSE;
  if (strcmp(value, "0") == 0) {
    if (!Need(reply, "video.format.quality=", value)) return FALSE;
    video->QualityNameList = "1 (Acceptable);2;3;4;5;6 (Best)";
    video->QualityValueList = "10;20;30;40;50;60";
    video->QualityValue = value;
  } else if (strcmp(value, "1") == 0) {
    if (!Need(reply, "video.format.bitrateInKbps=", value)) return FALSE;
    if (param->Brand == LITE_BRAND_BRICKCOM) {
      video->QualityNameList =
          "64Kbps;128Kbps;256Kbps;384Kbps;512Kbps;768Kbps;1500Kbps;2000Kbps;4000Kbps;6000Kbps;8000Kbps;10000Kbps;"
          "12000Kbps";
      video->QualityValueList = "64;128;256;384;512;768;1500;2000;4000;6000;8000;10000;12000";
    } else if (param->Brand == LITE_BRAND_NETWORKCAMERA) {
      video->QualityNameList =
          "64Kbps;128Kbps;256Kbps;384Kbps;512Kbps;768Kbps;1000Kbps;1500Kbps;2000Kbps;4000Kbps;6000Kbps;8000Kbps;"
          "10000Kbps;12000Kbps";
      video->QualityValueList = "64;128;256;384;512;768;1000;1500;2000;4000;6000;8000;10000;12000";
    }
    video->QualityValue = value;
  }

  char width[kValueSize] = "", height[kValueSize] = "";
  if (!Need(reply, "video.format.resolutionWidth=", width)) return FALSE;
  if (GemtekGetOptionsAsString2(reply, "video.format.resolutionHeight=", height, sizeof(height))) {
    video->ResolutionNameList = "1280x800(WXGA);640x400(VGA);320x192(QVGA)";
    video->ResolutionValueList = "1280x800;640x400;320x192";
    video->ResolutionValue.Format("%sx%s", width, height);
  }

  if (!Need(reply, "video.format.codecType=", value)) return FALSE;
  video->VideoFormatList = GemtekIsMpeg4OnlyModel(param->ModelName)
                               ? (1u << COMPRESS_MJPEG) | (1u << COMPRESS_MPEG4)
                               : (1u << COMPRESS_MJPEG) | (1u << COMPRESS_MPEG4) | (1u << COMPRESS_H264);
  video->VideoFormatValue = strcmp(value, "H264") == 0    ? COMPRESS_H264
                            : strcmp(value, "MJPEG") == 0 ? COMPRESS_MJPEG
                                                          : COMPRESS_MPEG4;

  if (!Need(reply, "audio.enabled=", value)) return FALSE;
  video->bHasAudio = TRUE;
  video->bEnableAudio = strcmp(value, "1") == 0 ? TRUE : FALSE;

  char rate[kValueSize] = "";
  if (!Need(reply, "video.format.frameRate=", rate)) return FALSE;

  char system[kPageSize] = "";
  if (!Read(target, kSystemPage, system, sizeof(system), CamTiming().longRecvMs)) return TRUE;
  const LITE_BRAND brand = row != nullptr ? row->Brand : LITE_BRAND_NONE;
  if (brand == LITE_BRAND_BRICKCOM) {
    if (!BrickcomRates(target, system, video)) return FALSE;
  } else if (brand == LITE_BRAND_NETWORKCAMERA) {
    Ext(video, "xdefx", kSpaced15);
    Ext(video, "1280x800", kSpaced15);
    Ext(video, "640x400", kSpaced30);
    Ext(video, "320x192", kSpaced30);
  } else {
    QV_ASSERT_FAILF("Gemtek frame rates for brand %d", static_cast<int>(brand));
  }
  video->FramerateValue = rate;
  return TRUE;
}

// Kept as code, not a table: one POST form whose fields follow the quality form; MJPEG reads the camera's quality back.
BOOL GemtekSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !Target(param, &target)) return FALSE;
  const QvString resolution = video->ResolutionValue;
  const size_t x = resolution.find('x');
  const QvString width = x == std::string::npos ? resolution : QvString(resolution.substr(0, x));
  const QvString height = x == std::string::npos ? QvString() : QvString(resolution.substr(x + 1));
  const char* codec = video->VideoFormatValue == COMPRESS_H264    ? "H264"
                      : video->VideoFormatValue == COMPRESS_MJPEG ? "MJPEG"
                                                                  : "MPEG4";
  if (!video->bFramerateChanged) video->FramerateValue = "15";
  static const char* const kQualities[] = {"10", "20", "30", "40", "50", "60"};
  const bool isQuality = OneOf(video->QualityValue.c_str(), kQualities);
  const bool qualityForm = isQuality || video->VideoFormatValue == COMPRESS_MJPEG;
  if (qualityForm && !isQuality) {
    // A bit rate left from another codec: MJPEG takes the camera's quality.
    char reply[kPageSize] = "";
    char value[kValueSize] = "";
    if (Read(target, kChannelPage, reply, sizeof(reply), CamTiming().longRecvMs) &&
        GemtekGetOptionsAsString2(reply, "video.format.quality=", value, sizeof(value))) {
      video->QualityValue = value;
    }
  }
  // The values come from the web pages: encoded so none adds a field.
  auto enc = [](const QvString& v) { return CamPercentEncode(v.c_str(), "-._~"); };
  QvString body;
  body.Format(qualityForm ? "action=update&index=1&video.format.codecType=%s&video.format.resolutionWidth=%s"
                            "&video.format.resolutionHeight=%s&video.format.frameRate=%s&video.format.quality=%s"
                            "&audio.enabled=%s&video.format.constantBitrate=0"
                          : "action=update&index=1&video.format.codecType=%s&video.format.resolutionWidth=%s"
                            "&video.format.resolutionHeight=%s&video.format.frameRate=%s"
                            "&video.format.bitrateInKbps=%s&audio.enabled=%s&video.format.constantBitrate=1",
              codec, enc(width).c_str(), enc(height).c_str(), enc(video->FramerateValue).c_str(),
              enc(video->QualityValue).c_str(), video->bEnableAudio ? "1" : "0");
  CCamHttpClient client;
  if (!client.SetCamera(param->HostIP, param->Port, param->UserName, param->Password)) return FALSE;
  CamHttpCall call;
  call.method = "POST";
  call.path = "/cgi-bin/channels.cgi";
  call.contentType = "application/x-www-form-urlencoded";
  call.body = body.c_str();
  call.bodyLength = static_cast<int>(body.size());
  char reply[kPageSize] = "";
  CSocketHelper sock;
  const CamExchangeResult result = client.Call(sock, call, reply, sizeof(reply), CamTiming().recvMs);
  return result.error == CAM_EX_OK && result.status == 200 ? TRUE : FALSE;
}
