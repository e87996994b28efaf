// VivoGetVideoParam: the video settings a Vivotek-family camera offers and
// runs, as the settings pages show them.
#include <cstdio>
#include <cstring>

#include "IPCamNAS/Vivotek/VivoEncoderQuery.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "base/QvAssert.h"

namespace {

const char* kQualityNames = "Medium;Standard;Good;Detailed;Excellent";
const char* kQualityValues = "1;2;3;4;5";

void AddPair(CAMERA_VIDEO_PARAM* v, const char* key, const char* names, const char* values) {
  v->FramerateNameListExt.emplace_back(QvString(key), QvString(names));
  v->FramerateValueListExt.emplace_back(QvString(key), QvString(values));
}

void AddPair(CAMERA_VIDEO_PARAM* v, const char* key, const char* list) { AddPair(v, key, list, list); }

// The first n entries of a ';'-separated ladder.
QvString Head(const char* ladder, int n) {
  QvString out;
  const char* p = ladder;
  for (int i = 0; i < n && *p != '\0'; ++i) {
    const char* end = strchr(p, ';');
    if (i > 0) out += ";";
    out += std::string(p, end != nullptr ? static_cast<size_t>(end - p) : strlen(p)).c_str();
    if (end == nullptr) break;
    p = end + 1;
  }
  return out;
}

bool Format(const LITE_CONNECT_PARAM* p, int index, VIVO_SERIES series, CAMERA_VIDEO_PARAM* v, int& standard) {
  const VivoCameraAddress a = vivoAddressOf(p);
  eCompressType codec = COMPRESS_NONE;
  switch (series) {
    case Series_2000:
    case Series_2403:
      v->VideoFormatList = 1;
      v->VideoFormatValue = COMPRESS_MJPEG;
      return true;
    case Series_3000:
    case Series_7000:
      v->VideoFormatList = 2;
      v->VideoFormatValue = COMPRESS_MPEG4;
      return true;
    case Series_6000:
      v->VideoFormatList = 3;
      if (!vivoGetCodecType6000(codec, standard, a)) return false;
      break;
    case Series_7000_V2:
      v->VideoFormatList = 3;
      if (!vivoGetCodecType7000V2(codec, standard, a, p->Channel, 0)) return false;
      break;
    default: {
      v->VideoFormatList = 7;
      int stream =
          series == Series_8000 && (vivoModelContains(index, "IP8133") || vivoModelContains(index, "IP8352")) ? 2 : 0;
      if (!vivoGetCodecType8000(codec, standard, a, p->Channel, stream)) return false;
      break;
    }
  }
  v->VideoFormatValue = codec;
  return true;
}

bool Resolutions(const LITE_CONNECT_PARAM* p, int index, VIVO_SERIES series, CAMERA_VIDEO_PARAM* v,
                 VivoResolution* list, int& count) {
  v->ResolutionNameList = "";
  v->ResolutionValueList = "";
  if (series == Series_2000 || series == Series_3000 || series == Series_6000 || series == Series_2403) {
    if (sm_VivoModelParam[index].Brand == LITE_BRAND_TOLMO) {
      v->ResolutionNameList = "352x240/352x288;704x480/704x576";
      v->ResolutionValueList = "3;5";
    } else {
      v->ResolutionNameList = "Half;Half x2;Normal;Normal x2;Double";
      v->ResolutionValueList = "1;2;3;4;5";
    }
    return true;
  }
  if (series == Series_7000) {
    v->ResolutionNameList = "176 x 144;320 x 240;640 x 480";
    v->ResolutionValueList = "2;3;4";
    return true;
  }
  if (!vivoGetResolutionList7000V2(count, list, vivoAddressOf(p))) return false;
  if (vivoModelIsOneOf(index, {"IP7130"})) {
    // This model lists sizes it cannot stream; they sit at the end.
    for (int i = count - 1; i >= 0; --i) {
      if (strcmp(list[i], "800x600") == 0 || strcmp(list[i], "1280x960") == 0 || strcmp(list[i], "1600x1200") == 0) {
        --count;
      }
    }
  }
  struct Fixed {
    std::initializer_list<const char*> models;
    const char* names;
    const char* values;
  };
  static const Fixed kFixed[] = {
      {{"IP7160", "IP7161", "FD7160", "IP7361"},
       "176x144;200x150;320x240;400x300;640x480;800x600;1280x960;1600x1200",
       "1;2;3;4;5;6;7;8"},
      {{"IP8352"}, "176x144;320x256;640x512;960x768;1280x1024", "1;2;3;4;5"},
      {{"IP8362"}, "176x144;384x216;640x360;1280x720;1360x768;1600x904;1920x1080", "1;2;3;4;5;6;7"},
      {{"FD8134", "IP8332", "FD8133"},
       "176x144;320x176;320x200;320x240;352x240;352x288;640x360;640x400;640x480;704x480;704x576;720x480;720x576;"
       "800x600;1024x768;1280x720;1280x800",
       "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17"},
  };
  for (const Fixed& f : kFixed) {
    if (!vivoModelIsOneOf(index, f.models)) continue;
    count = 0;
    std::string names = f.names;
    for (size_t at = 0; at <= names.size() && count < kVivoResolutionSlots;) {
      size_t end = names.find(';', at);
      if (end == std::string::npos) end = names.size();
      snprintf(list[count++], sizeof(VivoResolution), "%s", names.substr(at, end - at).c_str());
      at = end + 1;
    }
    v->ResolutionNameList = f.names;
    v->ResolutionValueList = f.values;
    return true;
  }
  QvString piece;
  for (int i = 0; i < count; ++i) v->ResolutionNameList += piece.Format(i == 0 ? "%s" : ";%s", list[i]);
  v->ResolutionValueList = "1";
  for (int i = 2; i <= count; ++i) v->ResolutionValueList += piece.Format(";%d", i);
  return true;
}

void Framerates(int index, VIVO_SERIES series, int standard, CAMERA_VIDEO_PARAM* v) {
  v->FramerateNameList = "";
  v->FramerateValueList = "";
  const LITE_BRAND brand = sm_VivoModelParam[index].Brand;
  switch (series) {
    case Series_2000:
    case Series_7000:
      v->FramerateNameList = "1;2;3;5;10;15;20;25;30";
      v->FramerateValueList = "1;2;3;5;10;15;20;25;30";
      return;
    case Series_3000:
      AddPair(v, "xdefx", brand == LITE_BRAND_LEVELONE ? "1;2;3;5;10;15;20;25" : "1;2;3;5;10;15;20;25;30");
      AddPair(v, "5", "1;2;3;5;10");
      break;
    case Series_6000:
      AddPair(v, "xdefx", standard == 1 ? "1;2;3;5;10;15;20;25" : "1;2;3;5;10;15;20;25;30");
      AddPair(v, "5", standard == 1 ? "1;2;3;5;10;15" : "1;2;3;5;10");
      break;
    case Series_2403:
      AddPair(v, "xdefx", "1;2;3;5;6;7;10;12;15;20;25;30");
      AddPair(v, "5", "1;2;3;5;6;7");
      break;
    default:
      if (vivoModelIsOneOf(index, {"IP8330", "IP8332"})) {
        // The 50-Hz camera's top rate is shown as 50 but set as 60.
        if (standard == 1) {
          AddPair(v, "xdefx", "1;2;3;5;8;10;15;20;25;50", "1;2;3;5;8;10;15;20;25;60");
        } else {
          AddPair(v, "xdefx", "1;2;3;5;8;10;15;20;25;30;60");
        }
      } else if (vivoModelIsOneOf(index, {"FE8171"})) {
        AddPair(v, "xdefx", "1;2;3;5;8;10;12;15");
      } else {
        AddPair(v, "xdefx", standard == 1 ? "1;2;3;5;8;10;15;20;25" : "1;2;3;5;8;10;15;20;25;30");
      }
      if (vivoModelIsOneOf(index, {"IP7160", "IP7161", "FD7160", "IP7361"})) {
        AddPair(v, "8", "1;2;3;5;8;10;15");
        AddPair(v, "7", "1;2;3;5;8;10;15");
      } else if (vivoModelIsOneOf(index, {"IP8161", "FD8161", "FD8361"})) {
        AddPair(v, "6", "1;2;3;5;8;10;15");
        AddPair(v, "5", "1;2;3;5;8;10;15");
      } else if (vivoModelIsOneOf(index, {"MD7560"})) {
        AddPair(v, "6", v->VideoFormatValue == COMPRESS_MJPEG ? "1;2;3;5;8;10;15" : "1;2;3;5;8;10");
        AddPair(v, "5", "1;2;3;5;8;10;15");
      }
      break;
  }
  v->bFramerateExt = 1;
}

bool Qualities(const LITE_CONNECT_PARAM* p, int index, VIVO_SERIES series, CAMERA_VIDEO_PARAM* v, char* mode,
               VivoResolution* list, int count) {
  v->QualityNameList = "";
  v->QualityValueList = "";
  strcpy(mode, "vbr");
  const VivoCameraAddress a = vivoAddressOf(p);
  if (series == Series_6000) {
    if (!vivoGetRateControlMode6000(mode, a)) QV_ASSERT_FAILF("VivoIPCamInfo: rate control of a 6000 camera");
    if (strcmp(mode, "cbr") == 0) {
      v->QualityNameList = "64 Kbps;128 Kbps;256 Kbps;384 Kbps;512 Kbps;768 Kbps;1000 Kbps;1200 Kbps";
      v->QualityValueList = "64000;128000;256000;384000;512000;768000;1000000;1200000";
      return true;
    }
  } else if ((series == Series_7000_V2 || series == Series_8000 || series == Series_8000_VS) &&
             (v->VideoFormatValue == COMPRESS_MPEG4 || v->VideoFormatValue == COMPRESS_H264)) {
    int stream = vivoModelContains(index, "IP8133") || vivoModelContains(index, "IP8352") ? 2 : 0;
    if (!vivoGetRateControlMode7000V2(mode, static_cast<int>(p->Channel - 1), v->VideoFormatValue, a, stream)) {
      QV_ASSERT_FAILF("VivoIPCamInfo: rate control of a camera");
    }
    if (strcmp(mode, "cbr") == 0) {
      int n = 14;
      if (vivoModelIsOneOf(
              index, {"IP7160", "IP8161", "FD8161", "FD8361", "FD8134", "IP8332", "FD8133", "IP8151", "IP8133"})) {
        n = 16;
      } else if (vivoModelIsOneOf(index, {"MD7560"})) {
        int r = 1, fps = 0;
        unsigned long q = 0;
        if (!vivoGetVideoEncodeParam(index, series, r, mode, q, fps, v->VideoFormatValue, count, list, a, p->Channel)) {
          return false;
        }
        if (r > 6) return false;
        n = r < 3 ? 14 : r <= 4 ? 15 : 16;
      } else if (vivoModelIsOneOf(index, {"IP8352", "IP8362"})) {
        n = 20;
      } else if (vivoModelIsOneOf(index, {"FE8171"})) {
        n = 18;
      }
      static const char* kNames =
          "20 Kbps;30 Kbps;40 Kbps;50 Kbps;64 Kbps;128 Kbps;256 Kbps;512 Kbps;768 Kbps;1 Mbps;1.5 Mbps;2 Mbps;"
          "3 Mbps;4 Mbps;6 Mbps;8 Mbps;10 Mbps;12 Mbps;14 Mbps;16 Mbps";
      static const char* kValues =
          "20000;30000;40000;50000;64000;128000;256000;512000;768000;1000000;1500000;2000000;3000000;4000000;"
          "6000000;8000000;10000000;12000000;14000000;16000000";
      v->QualityNameList = Head(kNames, n);
      v->QualityValueList = Head(kValues, n);
      return true;
    }
  }
  v->QualityNameList = kQualityNames;
  v->QualityValueList = kQualityValues;
  return true;
}

}  // namespace

// Kept as code, not a table: per series readers.
BOOL VivoGetVideoParam(LITE_CONNECT_PARAM* p, CAMERA_VIDEO_PARAM* v) {
  if (p == nullptr || v == nullptr) return FALSE;
  int index = vivoGetModelIndex(p->ModelName);
  if (index < 0) return FALSE;
  VIVO_SERIES series = sm_VivoModelParam[index].Series;
  if (!vivoIsValidSeries(series)) return FALSE;
  VivoResolution list[kVivoResolutionSlots];
  memset(list, 0, sizeof(list));
  int count = 0;
  int standard = 0;
  char mode[16];
  if (!Format(p, index, series, v, standard)) return FALSE;
  if (!Resolutions(p, index, series, v, list, count)) return FALSE;
  Framerates(index, series, standard, v);
  if (!Qualities(p, index, series, v, mode, list, count)) return FALSE;

  const VivoCameraAddress a = vivoAddressOf(p);
  int resolution = 0, framerate = 0;
  unsigned long quality = 0;
  if (!vivoGetVideoEncodeParam(index, series, resolution, mode, quality, framerate, v->VideoFormatValue, count, list, a,
                               p->Channel)) {
    return FALSE;
  }
  QvString text;
  v->ResolutionValue = text.Format("%d", resolution);
  v->FramerateValue = text.Format("%d", framerate);
  v->QualityValue = text.Format("%lu", quality);
  return vivoGetAudioCapability(index, series, v->bHasAudio, v->bEnableAudio, a, p->Channel, p->Protocol);
}
