#include "IPCamNAS/Truen/TruenIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kPageSize = 4096;
constexpr int kInfoValueSize = 16;
constexpr int kFormatSize = 32;
constexpr int kLongValueSize = 256;
const char kInfoWrite[] = "/httpapi/WriteParam?action=writeparam&";
const CamKvSyntax kTruenSyntax{" \r\n\"", 0, "\r\n\" &"};

constexpr DWORD kFullPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;
constexpr DWORD kLensPtz = qvPTZEnable | qvPTZZoom | qvPTZFocus;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t io, const char* videoDesc, BOOL server, int32_t width,
                               int32_t height, DWORD ptz) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, io, io, videoDesc, "G.711 AAC", qvACodecG711, server, width, height, TRUE,
                                     ptz, qvVideoCodecH264, TRUE);
  row.Brand = LITE_BRAND_TRUEN;
  return row;
}

// The picture size a resolution code stands for.
const char* SizeOf(int code) {
  static const char* const kSizes[] = {"720x480",   "720x240",  "352x480",  "352x240",   "720x576",  "720x288",
                                       "352x576",   "352x288",  "640x480",  "800x600",   "1024x768", "1280x960",
                                       "1280x1024", "1440x900", "1600x900", "1680x1050", "1280x720", "1920x1080"};
  if (code == 27) return "640x360";
  return code >= 0 && code < static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0])) ? kSizes[code] : "";
}

typedef std::initializer_list<int> Codes;
const Codes kListA = {0, 1, 2, 3};
const Codes kListB = {4, 5, 6, 7};
const Codes kListC = {0, 1, 2, 3, 4, 5, 6, 7};
const Codes kListD = {0, 1, 2, 3, 4, 5, 6, 7, 16};
const Codes kListE = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const Codes kListF = {0, 1, 2, 3, 4, 5, 6, 7, 27, 8, 9, 10, 16, 11, 12, 13, 14, 15, 17};
const Codes kListG = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 11};
// List G with 1920x1080 offered under its usual code.
const Codes kListG1080 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 11, 17};
const Codes kListH = {0, 1, 2, 3, 4, 5, 6, 7, 27, 8, 9, 16};
const Codes kListI = {0, 1, 2, 3, 4, 5, 6, 7, 27, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const Codes kListJ = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 11, 12};
const Codes kListK = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const Codes kListL = {0, 1, 2, 3, 4, 5, 6, 7, 27, 8, 9, 10, 16, 13};
const Codes kListM = {0, 1, 2, 3, 4, 5, 6, 7, 27, 8, 9};

struct RateList {
  const char* names;
  const char* values;
};
const RateList kR30 = {"30;25;20;15;10;8;6;5;4;3;2;1", "0;1;2;3;4;5;6;7;8;9;10;11"};
const RateList kR25 = {"25;20;15;10;8;6;5;4;3;2;1", "1;2;3;4;5;6;7;8;9;10;11"};
const RateList kR22 = {"22.5;20;15;10;8;6;5;4;3;2;1", "1;2;3;4;5;6;7;8;9;10;11"};
const RateList kS25 = {"25;20;16;12;10;8;6;5;4;3;2;1;0.6;0.4;0.2", "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14"};
const RateList kS30 = {"30;25;20;15;10;8;6;5;4;3;2;1;0.6;0.4;0.2", "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14"};
const char kQ8Names[] = "Ultra fine;Very fine;Fine;Normal;Below normal;Economy;Poor;Very poor";
const char kQ8Values[] = "0;1;2;3;4;5;6;7";
const char kW9[] = "32;64;128;256;512;1024;2048;4096;8000";
const char kW8[] = "32;64;128;256;512;1024;2048;4000";

void SetResolutions(CAMERA_VIDEO_PARAM* video, const Codes& codes) {
  QvString names, values;
  for (int code : codes) {
    if (!names.empty()) {
      names += ";";
      values += ";";
    }
    names += SizeOf(code);
    values += QvString(code);
  }
  video->ResolutionNameList = names;
  video->ResolutionValueList = values;
}

void SetRates(CAMERA_VIDEO_PARAM* video, const RateList& rates) {
  video->FramerateNameList = rates.names;
  video->FramerateValueList = rates.values;
}

bool IsAnyOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(name, n) == 0) return true;
  }
  return false;
}

bool IsMegapixelCamera(const char* name) {
  return IsAnyOf(name, {"TCAM-570", "TCAM-530", "TCAM-540", "TCAM-531/531BIR/551"});
}

// A key's value cut to size - 1 characters; empty when missing.
QvString InfoValue(const char* page, const char* key, int size) {
  std::vector<char> out(static_cast<size_t>(size), '\0');
  TruenGetOptionsAsString2(page, key, out.data(), size);
  return out.data();
}
int IntValue(const char* page, const char* key) { return atoi(InfoValue(page, key, kInfoValueSize).c_str()); }

bool ReadPage(const CamHttpTarget& cam, const char* page, char* text) {
  const QvString path = QvString("/httpapi/ReadParam?action=readpage&page=") + page;
  return CamHttpRead(cam, path.c_str(), text, kPageSize, CamTiming().recvMs) != FALSE;
}

// The H.264 lists of a model and its input signal.
void PrimaryLists(CAMERA_VIDEO_PARAM* video, const char* model, const char* videoPage, const char* systemPage) {
  const QvString input = InfoValue(videoPage, "VID_INPUTFORMAT=", kFormatSize);
  const int format = atoi(input.c_str());
  if (strcmp(model, "TCAM-570") == 0) {
    SetResolutions(video, kListE);
    SetRates(video, kR30);
  } else if (IsAnyOf(model, {"TCAM-530", "TCAM-540"})) {
    SetResolutions(video, kListF);
    SetRates(video, kR30);
  } else if (strcmp(model, "TCAM-531/531BIR/551") == 0) {
    SetResolutions(video, kListG);
    // 1024x768 and 1280x960 reach 22.5 frames per second only.
    const RateList* lists[] = {&kR30, &kR22, &kR22};
    const char* keys[] = {"xdefx", "10", "11"};
    for (int i = 0; i < 3; ++i) {
      video->FramerateNameListExt.emplace_back(QvString(keys[i]), QvString(lists[i]->names));
      video->FramerateValueListExt.emplace_back(QvString(keys[i]), QvString(lists[i]->values));
    }
    video->bFramerateExt = TRUE;
  } else if (strcmp(model, "TCS-200") == 0) {
    const QvString standard = InfoValue(systemPage, "SYS_STANDARD=", kFormatSize);
    if (standard == "0") {
      video->ResolutionNameList = "720x576;720x288;352x576;352x288;176x144";
      SetRates(video, kS25);
    } else if (standard == "1") {
      video->ResolutionNameList = "720x480;720x240;352x480;352x240;176x120";
      SetRates(video, kS30);
    } else {
      return;
    }
    video->ResolutionValueList = "0;1;2;3;18";
  } else if (IsAnyOf(model, {"TCS-300", "TCAM-3xx"})) {
    if (format == 256) {
      SetResolutions(video, kListB);
      SetRates(video, kR25);
    } else if (format == 257) {
      SetResolutions(video, kListA);
      SetRates(video, kR30);
    }
  } else if (strcmp(model, "TCS-2000") == 0) {
    static const struct {
      std::initializer_list<int> formats;
      const Codes* list;
      const RateList* rates;
    } kInputs[] = {
        {{256, 771}, &kListB, &kR25}, {{257, 768, 769}, &kListA, &kR30}, {{773, 782}, &kListH, &kR25},
        {{774, 775}, &kListH, &kR30}, {{776, 780, 789}, &kListF, &kR25}, {{777, 779}, &kListI, &kR30},
        {{783, 786}, &kListJ, &kR30}, {{784}, &kListG1080, &kR30},       {{785, 788}, &kListK, &kR30},
        {{787}, &kListG, &kR30},      {{790}, &kListL, &kR25},           {{791}, &kListM, &kR25},
    };
    if (input.empty()) return;
    for (const auto& in : kInputs) {
      for (int f : in.formats) {
        if (f != format) continue;
        SetResolutions(video, *in.list);
        SetRates(video, *in.rates);
        return;
      }
    }
  }
}

// The MJPEG (second stream) lists.
void SecondLists(CAMERA_VIDEO_PARAM* video, const char* model, const char* videoPage) {
  const QvString input = InfoValue(videoPage, "VID_INPUTFORMAT=", kFormatSize);
  const int format = atoi(input.c_str());
  if (IsMegapixelCamera(model)) {
    SetResolutions(video, kListD);
    SetRates(video, kR30);
  } else if (strcmp(model, "TCAM-3xx") == 0) {
    SetResolutions(video, kListC);
    SetRates(video, kR25);
  } else if (strcmp(model, "TCS-300") == 0) {
    SetResolutions(video, kListC);
    if (format == 256) SetRates(video, kR25);
    if (format == 257) SetRates(video, kR30);
  } else if (strcmp(model, "TCS-2000") == 0) {
    SetResolutions(video, kListC);
    const bool pal = !input.empty() && (format == 256 || format == 771 || format == 773 || format == 776 ||
                                        format == 780 || format == 782);
    SetRates(video, pal ? kR25 : kR30);
  }
}

// The first entry of a ';' list that is at least value; empty past the last.
QvString AtLeast(const char* list, int value) {
  const char* p = list;
  while (*p != '\0') {
    const int entry = atoi(p);
    if (entry >= value) return QvString(entry);
    p = strchr(p, ';');
    if (p == nullptr) break;
    ++p;
  }
  return QvString();
}

}  // namespace

const LITE_MODEL_PARAM sm_TruenModelParam[sm_TruenModelCount] = {
    Row("TCAM-570", 2, "MJPEG H264", FALSE, 1920, 1080, kFullPtz),
    Row("TCAM-530", 1, "MJPEG H264", FALSE, 1920, 1080, kLensPtz),
    Row("TCAM-531/531BIR/551", 1, "MJPEG H264", FALSE, 1280, 960, 0),
    Row("TCAM-540", 1, "MJPEG H264", FALSE, 1920, 1080, kLensPtz),
    Row("TCAM-3xx", 0, "MJPEG H264", FALSE, 720, 576, kFullPtz),
    Row("TCS-200", 2, "H264", TRUE, 720, 576, kFullPtz),
    Row("TCS-300", 2, "MJPEG H264", TRUE, 720, 576, kFullPtz),
    Row("TCS-2000", 2, "MJPEG H264", TRUE, 1920, 1080, kFullPtz),
};

const IPCamInfoItem kTruenInfoRow = {
    TRUE,
    LITE_MANUFACTORER_TRUEN,
    TruenAutoDetectModule,
    TruenGetVideoParam,
    TruenSetVideoParam,
    TruenCheckManufacturer,
    nullptr,
    TruenGetIOInfo,
    TruenIsSupportMD,
    TruenSupportedProtocols,
    TruenGetDefaultProtocol,
    TruenIsProtocolEnabled,
    TruenGetWebInterfaceUrl,
    TruenGetCamNumInfo,
    nullptr,
    TruenIsSupportDualStreaming,
    TruenGetSubStreamParam,
    nullptr,
};

BOOL TruenGetOptionsAsString2(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr || out == nullptr || outSize <= 0) return FALSE;
  // A value longer than the field is the camera's, cut rather than refused.
  if (strstr(text, key) == nullptr) return FALSE;
  CamKvText(text, key, out, outSize, kTruenSyntax);
  return TRUE;
}

BOOL TruenIsSupportMJPEG(const char* modelName) {
  return CamIsValidModelName(modelName) && strcmp(modelName, "TCS-200") != 0 ? TRUE : FALSE;
}

LITE_MANUFACTURER TruenCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kTruenModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_TRUEN : LITE_MANUFACTORER_NONE;
}

BOOL TruenGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kTruenModels.IOInfo(modelName, diCount, doCount);
}

BOOL TruenIsSupportMD(const char* modelName) { return kTruenModels.SupportMD(modelName); }

BOOL TruenIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kTruenModels.PrefixRow(modelName)) return FALSE;
  if (TruenIsSupportMJPEG(modelName)) return TRUE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP;
}

int TruenSupportedProtocols(const char* modelName) { return kTruenModels.Protocols(modelName, TruenIsProtocolEnabled); }

LITE_PROTOCOL TruenGetDefaultProtocol(const char* modelName) {
  return kTruenModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL TruenGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kTruenModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld/");
}

int TruenGetCamNumInfo(const char* modelName) { return kTruenModels.CamNum(modelName); }

DUAL_STREAM_SUPPORT TruenIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || kTruenModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return TruenIsSupportMJPEG(param->ModelName) ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL TruenGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (param == nullptr || !TruenIsSupportMJPEG(param->ModelName)) return FALSE;
  return CamFillSubStreamParam(sub, "0.1~10", "CIF~Full D1", "0.1~10", "CIF~Full D1");
}

BOOL TruenAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[kPageSize] = "";
  if (!CamHttpRead(target.cam, "/httpapi/ReadParam?action=readparam&SYS_MODELNAME=", reply, sizeof(reply),
                   CamTiming().detectMs)) {
    return FALSE;
  }
  const QvString word = InfoValue(reply, "SYS_MODELNAME=Truen ", kLongValueSize);
  int index = -1;
  if (word == "TCAM-531") {
    index = kTruenModels.Exact("TCAM-531/531BIR/551");
  } else if (word == "TCS-2000") {
    // Before the walk: "TCS-200" comes first and occurs inside it.
    index = kTruenModels.Exact("TCS-2000");
  } else {
    for (int i = 0; i < sm_TruenModelCount && !word.empty(); ++i) {
      if (word.find(sm_TruenModelParam[i].Name) != std::string::npos) {
        index = i;
        break;
      }
    }
  }
  if (index < 0) return FALSE;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", sm_TruenModelParam[index].Name);
  param->Brand = LITE_BRAND_TRUEN;
  param->Manufacturer = LITE_MANUFACTORER_TRUEN;
  return TRUE;
}

// Kept as code, not a table: the keys and lists follow the model and the camera's dual-stream state.
BOOL TruenGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return TRUE;
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(param, video, &wanted)) {
    video->VideoFormatValue = COMPRESS_H264;
    video->bEnableAudio = TRUE;
  }
  std::vector<char> videoPage(kPageSize, '\0'), systemPage(kPageSize, '\0');
  ReadPage(target.cam, "video", videoPage.data());
  ReadPage(target.cam, "system", systemPage.data());
  const char* model = param->ModelName;
  const bool listed = kTruenModels.Exact(model) >= 0;
  const eCompressType format = video->VideoFormatValue;
  if (listed && format == COMPRESS_H264) PrimaryLists(video, model, videoPage.data(), systemPage.data());
  if (listed && format == COMPRESS_MJPEG) SecondLists(video, model, videoPage.data());

  const bool second = format == COMPRESS_MJPEG;
  video->ResolutionValue = QvString(IntValue(videoPage.data(), second ? "VID_DUALRESOLUTION=" : "VID_RESOLUTION="));
  video->FramerateValue = QvString(IntValue(videoPage.data(), second ? "VID_DUALFRAMERATE=" : "VID_FRAMERATE="));
  if (second) {
    video->QualityNameList = kQ8Names;
    video->QualityValueList = kQ8Values;
    video->QualityValue = QvString(IntValue(videoPage.data(), "VID_DUALQUALITY="));
  } else {
    const QvString preference = InfoValue(videoPage.data(), "VID_PREFERENCE=", kLongValueSize);
    if (preference == "0") {
      video->QualityNameList = kQ8Names;
      video->QualityValueList = kQ8Values;
      video->QualityValue = QvString(IntValue(videoPage.data(), "VID_QUALITY="));
    } else if (preference == "1") {
      const char* rates = strcmp(model, "TCS-200") == 0 ? kW8 : kW9;
      video->QualityNameList = rates;
      video->QualityValueList = rates;
      const QvString rate = AtLeast(rates, IntValue(videoPage.data(), "VID_BANDWIDTH="));
      if (!rate.empty()) video->QualityValue = rate;
    }
  }
  video->VideoFormatList =
      TruenIsSupportMJPEG(model) ? (1u << COMPRESS_MJPEG) | (1u << COMPRESS_H264) : 1u << COMPRESS_H264;

  std::vector<char> audioPage(kPageSize, '\0');
  ReadPage(target.cam, "audio", audioPage.data());
  if (format == COMPRESS_H264) {
    video->bHasAudio = TRUE;
    const int mode = atoi(InfoValue(audioPage.data(), "AUD_AUDIOMODE=", kLongValueSize).c_str());
    if (mode == 0 || mode == 2) video->bEnableAudio = FALSE;
    if (mode == 1 || mode == 3) video->bEnableAudio = TRUE;
  } else if (second) {
    video->bHasAudio = FALSE;
    video->bEnableAudio = FALSE;
  }
  return TRUE;
}

// Kept as code, not a table: the orders follow the camera's preference and dual-stream state, read first.
BOOL TruenSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return TRUE;
  const CamHttpTarget& cam = target.cam;
  auto write = [&](const QvString& items, char* reply) {
    std::vector<char> scratch(kPageSize, '\0');
    return CamHttpRead(cam, (QvString(kInfoWrite) + items.c_str()).c_str(), reply != nullptr ? reply : scratch.data(),
                       kPageSize, CamTiming().recvMs) != FALSE;
  };
  std::vector<char> page(kPageSize, '\0');
  ReadPage(cam, "video", page.data());
  const int preference = IntValue(page.data(), "VID_PREFERENCE=");
  if (IntValue(page.data(), "VID_USEDUAL=") == 0 || IntValue(page.data(), "VID_DUALALGORITHM=") == 0) {
    write("VID_USEDUAL=1&VID_DUALALGORITHM=1", nullptr);
  }
  const char* model = param->ModelName;
  const bool hasSecond = TruenIsSupportMJPEG(model) != FALSE;
  const BOOL sizeRateQuality = video->bFramerateChanged || video->bQualityChanged || video->bResolutionChanged;
  if (video->bFormatChanged || sizeRateQuality) {
    const int r = atoi(video->ResolutionValue.c_str());
    const int f = atoi(video->FramerateValue.c_str());
    const int q = atoi(video->QualityValue.c_str());
    if (video->VideoFormatValue == COMPRESS_H264 || !hasSecond) {
      if (preference == 0) {
        write(QvString().Format("VID_RESOLUTION=%d&VID_FRAMERATE=%d&VID_QUALITY=%d", r, f, q), nullptr);
      } else if (preference == 1 && sizeRateQuality) {
        write(QvString().Format("VID_RESOLUTION=%d&VID_FRAMERATE=%d&VID_BANDWIDTH=%d", r, f, q), nullptr);
      }
    } else if (video->VideoFormatValue == COMPRESS_MJPEG) {
      if (r == 16 && IsMegapixelCamera(model)) {
        // 1280x720 on the second stream wants the primary stream at that size.
        std::vector<char> now(kPageSize, '\0');
        ReadPage(cam, "video", now.data());
        const int primary = IntValue(now.data(), "VID_RESOLUTION=");
        std::vector<char> answer(kPageSize, '\0');
        int dual = IntValue(now.data(), "VID_DUALRESOLUTION=");
        // The camera's answer to the order shows the new state when it
        // holds the key; without it the size read before stands in.
        if (primary != 16 && write("VID_RESOLUTION=16", answer.data())) {
          dual = strstr(answer.data(), "VID_DUALRESOLUTION=") != nullptr
                     ? IntValue(answer.data(), "VID_DUALRESOLUTION=")
                     : primary;
        }
        if (dual != 16) write("VID_DUALRESOLUTION=16", nullptr);
        write(QvString().Format("VID_DUALFRAMERATE=%d&VID_DUALQUALITY=%d", f, q), nullptr);
      } else {
        write(QvString().Format("VID_DUALRESOLUTION=%d&VID_DUALFRAMERATE=%d&VID_DUALQUALITY=%d", r, f, q), nullptr);
      }
    }
  }
  if (video->bAudioChanged) write(video->bEnableAudio ? "AUD_AUDIOMODE=1" : "AUD_AUDIOMODE=0", nullptr);
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  IPCamSaveVideoParamInIni(param, video, &wanted);
  return TRUE;
}
