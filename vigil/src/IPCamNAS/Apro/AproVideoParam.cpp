// Encoder settings of the Apro family. The camera's codec mode
// ("videocodecmode", 0-9) decides which streams it offers; the reader maps
// mode and resolution code to the recorder's resolution value and, where
// the mode gives no usable JPEG sub-stream, switches it (force) or fixes the
// sub-stream's rate (check). The rule tables below say, per codec mode,
// which value follows from the camera's resolution code and what is done
// next.
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/Apro/AproIPCamInfo.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "core/IPCamInfo.h"

namespace {

const char* const kJpegOrder = "quality=2&jpegframerate=3";

const APRO_MODEL_PARAM* RowOf(LITE_CONNECT_PARAM* p) {
  return p == nullptr ? nullptr : kAproModels.At(AproGetCamIndex(p->ModelName));
}

// The 20-second send on the 1.3-megapixel series, the 10-second send else.
BOOL Send(LITE_CONNECT_PARAM* p, SANTEC_SERIES series, const QvString& cgi) {
  if (series == Series_Mega13) return AproSendCGI(p, cgi, static_cast<int>(2 * CamTiming().longRecvMs));
  return AproSendCGI(p, cgi);
}

DWORD ModeWait(SANTEC_SERIES series) {
  return series == Series_Mega3 ? CamTiming().codecModeShortMs : CamTiming().codecModeMs;
}

// Reads "imagesource" until the camera answers after a restart of its
// encoder: tries probes, probeGapMs after each failure.
bool WaitAlive(LITE_CONNECT_PARAM* p, int tries) {
  for (int i = 0; i < tries; ++i) {
    int source = 0;
    if (AproGetCameraParaAsInt(p, "imagesource", source)) return true;
    CamSleepMs(CamTiming().probeGapMs);
  }
  return false;
}

enum Next { NEXT_NONE, NEXT_FORCE_H264, NEXT_FORCE_MPEG4, NEXT_CHECK_JPEG, NEXT_H264_IF_RES5, NEXT_MPEG4_IF_RES5 };

// One codec mode's rule: the modes it covers (digits), the resolution map
// and what follows. The map lists "code>value" entries separated by ',':
// code is the camera's resolution code or '*' for any; value is the text,
// "k<v>" (keep "0" when the value is "0", else v) or "+" (the code plus one).
// A code without an entry fails.
struct ModeRule {
  const char* modes;
  const char* map;
  Next next;
};

bool MapResolution(const char* map, int code, QvString& value) {
  const std::string m = map;
  size_t at = 0;
  while (at < m.size()) {
    size_t end = m.find(',', at);
    if (end == std::string::npos) end = m.size();
    const std::string entry = m.substr(at, end - at);
    at = end + 1;
    const size_t gt = entry.find('>');
    if (gt == std::string::npos) continue;
    const std::string from = entry.substr(0, gt), to = entry.substr(gt + 1);
    if (from != "*" && atoi(from.c_str()) != code) continue;
    if (to == "+") {
      value = QvString(code + 1);
    } else if (to[0] == 'k') {
      if (!(value == "0")) value = to.substr(1).c_str();
    } else {
      value = to.c_str();
    }
    return true;
  }
  return false;
}

const ModeRule* RuleOf(const ModeRule* rules, int count, int mode) {
  if (mode < 0 || mode > 9) return nullptr;
  const char digit = static_cast<char>('0' + mode);
  for (int i = 0; i < count; ++i)
    if (strchr(rules[i].modes, digit) != nullptr) return &rules[i];
  return nullptr;
}

const ModeRule kMega13Mpeg4[] = {{"02358", "*>1", NEXT_FORCE_MPEG4},    {"1", "*>+", NEXT_FORCE_MPEG4},
                                 {"4", "1>3,2>5,0>1", NEXT_CHECK_JPEG}, {"6", "1>3,2>5,0>k1", NEXT_FORCE_MPEG4},
                                 {"7", "0>3,1>5", NEXT_FORCE_MPEG4},    {"9", "*>k1", NEXT_CHECK_JPEG}};
const ModeRule kMega13H264[] = {{"02", "*>+", NEXT_FORCE_H264},        {"1469", "*>1", NEXT_FORCE_H264},
                                {"3", "1>3,2>5,0>1", NEXT_CHECK_JPEG}, {"5", "1>3,2>5,0>k1", NEXT_FORCE_H264},
                                {"7", "0>3,1>5", NEXT_FORCE_H264},     {"8", "*>k1", NEXT_CHECK_JPEG}};
const ModeRule kMega13Mjpeg[] = {
    {"2", "0>3", NEXT_NONE}, {"3", "0>0,1>1", NEXT_NONE}, {"4", "0>0,1>1,2>2", NEXT_NONE}, {"89", "*>0", NEXT_NONE}};
const ModeRule kMega3Mjpeg[] = {
    {"2", "1>3,2>4", NEXT_NONE}, {"34", "0>0,2>1,5>2", NEXT_NONE}, {"89", "0>0", NEXT_NONE}};
const ModeRule kMega3H264[] = {{"0", "0>1,3>5,4>3,7>2,8>4", NEXT_FORCE_H264},
                               {"3", "2>3,5>1,0>1", NEXT_CHECK_JPEG},
                               {"5", "2>3,6>k2,0>k1", NEXT_FORCE_H264},
                               {"7", "1>3", NEXT_FORCE_H264},
                               {"8", "*>k1", NEXT_CHECK_JPEG}};
const ModeRule kMega3Mpeg4[] = {{"1", "0>1,3>2,4>5,7>4", NEXT_FORCE_MPEG4},
                                {"4", "2>5,5>1,0>1", NEXT_CHECK_JPEG},
                                {"6", "2>5,6>k4,0>k1", NEXT_FORCE_MPEG4},
                                {"7", "1>5", NEXT_FORCE_MPEG4},
                                {"9", "*>k1", NEXT_CHECK_JPEG}};
const ModeRule kVsH264[] = {{"0", "*>1", NEXT_H264_IF_RES5},
                            {"14679", "*>2", NEXT_FORCE_H264},
                            {"3", "*>2", NEXT_CHECK_JPEG},
                            {"5", "0>2,1>2,2>0", NEXT_FORCE_H264},
                            {"8", "*>0", NEXT_CHECK_JPEG}};
const ModeRule kVsMpeg4[] = {{"0", "*>2", NEXT_FORCE_MPEG4},         {"1", "*>1", NEXT_MPEG4_IF_RES5},
                             {"3578", "*>2", NEXT_FORCE_MPEG4},      {"4", "*>2", NEXT_NONE},
                             {"6", "0>2,1>2,2>0", NEXT_FORCE_MPEG4}, {"9", "*>0", NEXT_CHECK_JPEG}};

template <size_t N>
bool ApplyRule(LITE_CONNECT_PARAM* p, const ModeRule (&rules)[N], int mode, int code, CAMERA_VIDEO_PARAM* v) {
  const ModeRule* rule = RuleOf(rules, static_cast<int>(N), mode);
  if (rule == nullptr || !MapResolution(rule->map, code, v->ResolutionValue)) return false;
  const int value = atoi(v->ResolutionValue.c_str());
  switch (rule->next) {
    case NEXT_FORCE_H264: return AproForceChangeH264Codec(p, value) != FALSE;
    case NEXT_FORCE_MPEG4: return AproForceChangeMPEG4Codec(p, value) != FALSE;
    case NEXT_CHECK_JPEG: return AproCheckSubStreamJPEGparameter(p) != FALSE;
    case NEXT_H264_IF_RES5: return code != 5 || AproForceChangeH264Codec(p, value) != FALSE;
    case NEXT_MPEG4_IF_RES5: return code != 5 || AproForceChangeMPEG4Codec(p, value) != FALSE;
    default: return true;
  }
}

bool ReadText(LITE_CONNECT_PARAM* p, const char* name, QvString& value) {
  return AproGetCameraParaAsString(p, name, value) != FALSE;
}

// The JPEG values: quality from "livequality", frame rate from "jpegframerate".
bool ReadJpegValues(LITE_CONNECT_PARAM* p, CAMERA_VIDEO_PARAM* v) {
  v->QualityNameList = "High;Normal;Low";
  v->QualityValueList = "0;1;2";
  return ReadText(p, "livequality", v->QualityValue) && ReadText(p, "jpegframerate", v->FramerateValue);
}

// The bit rate and frame rate of the main stream or, for value "0", the
// second one.
bool ReadStreamValues(LITE_CONNECT_PARAM* p, CAMERA_VIDEO_PARAM* v) {
  const bool second = v->ResolutionValue == "0";
  return ReadText(p, second ? "mpeg42cvalue" : "mpeg4cvalue", v->QualityValue) &&
         ReadText(p, second ? "mpeg42framerate" : "mpeg4framerate", v->FramerateValue);
}

bool ReadD1(LITE_CONNECT_PARAM* p, int tv, CAMERA_VIDEO_PARAM* v) {
  int mode = 0;
  if (!AproGetCameraParaAsInt(p, "videocodecmode", mode)) return false;
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    if (mode != 1) {
      if (!AproSendCGI(p, "videocodecmode=1")) return false;
      CamSleepMs(CamTiming().codecModeMs);
    }
    v->ResolutionNameList = tv == 0 ? "720x480" : "720x576";
    v->ResolutionValueList = "0";
    v->ResolutionValue = "0";
    v->FramerateNameList = "20fps;15fps;7.5fps;3fps;1fps";
    v->FramerateValueList = "0;1;2;3;4";
    return ReadJpegValues(p, v);
  }
  if (v->VideoFormatValue != COMPRESS_MPEG4) return false;
  switch (mode) {
    case 0:
      if (!(v->ResolutionValue == "0") && !(v->ResolutionValue == "2")) v->ResolutionValue = "2";
      break;
    case 1:
    case 2: v->ResolutionValue = "2"; break;
    case 3: v->ResolutionValue = "1"; break;
    default: return false;
  }
  if (v->ResolutionValue == "2") {
    if (mode != 1) {
      if (!AproSendCGI(p, "videocodecmode=1&videocodecres=0&mpeg4cvalue=2000&mpeg4framerate=0")) return false;
      CamSleepMs(CamTiming().secondCodecModeMs);
    }
    if (!AproCheckSubStreamJPEGparameter(p)) return false;
  }
  if (tv == 0) {
    v->ResolutionNameList = "352x240(no 2nd stream);720x240(no 2nd stream);720x480";
    v->FramerateNameList = "30fps;15fps;7.5fps;3fps";
  } else {
    v->ResolutionNameList = "352x288(no 2nd stream);720x288(no 2nd stream);720x576";
    v->FramerateNameList = "25fps;13fps;6fps;3fps";
  }
  v->ResolutionValueList = "0;1;2";
  v->FramerateValueList = "0;1;2;3";
  v->QualityNameList = "4000;3500;3000;2500;2000;1500;1000;500;200;100";
  v->QualityValueList = v->QualityNameList;
  if (!ReadStreamValues(p, v)) return false;
  if (v->ResolutionValue == "0" && v->FramerateValue == "4") {
    if (!AproSendCGI(p, "mpeg42framerate=0")) return false;
    v->FramerateValue = "0";
    if (!WaitAlive(p, 60)) return false;
  }
  return true;
}

// The format of the 1.3-megapixel cameras and the video server from the
// codec mode; MJPEG only over HTTP.
void ChooseFormat(LITE_CONNECT_PARAM* p, int mode, CAMERA_VIDEO_PARAM* v) {
  if (p->Protocol == LITE_PROTOCOL_HTTP) {
    v->VideoFormatList = 1;
    v->VideoFormatValue = COMPRESS_MJPEG;
    v->ResolutionValue = "0";
    return;
  }
  v->VideoFormatList = 6;
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    v->VideoFormatValue = COMPRESS_H264;
    v->ResolutionValue = "1";
  }
  if (mode == 0 || mode == 5) v->VideoFormatValue = COMPRESS_H264;
  if (mode == 1 || mode == 6) v->VideoFormatValue = COMPRESS_MPEG4;
}

const char* const kMegaBitRates = "4000;3000;2000;1500;1000;500;200;100;64";

bool ReadMega13(LITE_CONNECT_PARAM* p, int tv, int mode, int res, CAMERA_VIDEO_PARAM* v) {
  ChooseFormat(p, mode, v);
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    static const char* const kFull[] = {"SNC-3901MDN", "SNC-5211MIR", "SNC-6201M",
                                        "SNC-6221MIR", "SNC-6301M",   "SNC-P3601M"};
    bool full = false;
    for (const char* name : kFull) full = full || strcmp(p->ModelName, name) == 0;
    if (full) {
      v->ResolutionNameList = "640x352;640x480;720x480;1280x1024(no 2nd stream)";
      v->ResolutionValueList = "0;1;2;3";
      v->FramerateNameList = tv == 0 ? "30fps;15fps;7.5fps;5fps;3fps" : "25fps;13fps;6fps;4fps;3fps";
      v->FramerateValueList = "0;1;2;3;4";
    } else {
      v->ResolutionNameList = "640x352;640x480;720x480";
      v->ResolutionValueList = "0;1;2";
      v->FramerateNameList = "30fps;15fps;7.5fps;3fps";
      v->FramerateValueList = "0;1;2;3";
    }
    if (mode == 0 || mode == 1 || mode == 5 || mode == 6 || mode == 7) {
      if (!Send(p, Series_Mega13, "codecnumber=1&codecmenu=1&resmenu=2")) return false;
      CamSleepMs(CamTiming().codecModeMs);
      v->ResolutionValue = "2";
    } else if (!ApplyRule(p, kMega13Mjpeg, mode, res, v)) {
      return false;
    }
    return ReadJpegValues(p, v);
  }
  const bool h264 = v->VideoFormatValue == COMPRESS_H264;
  v->ResolutionNameList = h264 ? "320x192;640x480;720x480(no 2nd stream);1280x720;1280x960(no 2nd stream);"
                                 "1280x1024(no 2nd stream)"
                               : "320x192;640x480;720x480;1280x720;1280x960(no 2nd stream);1280x1024(no 2nd stream)";
  v->ResolutionValueList = "0;3;5;1;2;4";
  v->FramerateNameList = tv == 0 ? "30fps;15fps;7.5fps" : "25fps;13fps;6fps";
  v->FramerateValueList = "0;1;2";
  if (!(h264 ? ApplyRule(p, kMega13H264, mode, res, v) : ApplyRule(p, kMega13Mpeg4, mode, res, v))) return false;
  v->QualityNameList = kMegaBitRates;
  v->QualityValueList = kMegaBitRates;
  if (h264 && v->ResolutionValue == "0") v->FramerateNameList = tv == 0 ? "15fps;7.5fps" : "13fps;6fps";
  return ReadStreamValues(p, v);
}

bool ReadMega3(LITE_CONNECT_PARAM* p, int tv, int mode, int res, CAMERA_VIDEO_PARAM* v) {
  v->VideoFormatList = 7;
  const eCompressType was = v->VideoFormatValue;
  switch (mode) {
    case 2: v->VideoFormatValue = COMPRESS_MJPEG; break;
    case 0:
    case 5: v->VideoFormatValue = COMPRESS_H264; break;
    case 1:
    case 6: v->VideoFormatValue = COMPRESS_MPEG4; break;
    case 3:
    case 8: v->VideoFormatValue = was == COMPRESS_MJPEG ? COMPRESS_MJPEG : COMPRESS_H264; break;
    case 4:
    case 9: v->VideoFormatValue = was == COMPRESS_MJPEG ? COMPRESS_MJPEG : COMPRESS_MPEG4; break;
    case 7: v->VideoFormatValue = was == COMPRESS_MPEG4 ? COMPRESS_MPEG4 : COMPRESS_H264; break;
    default: break;
  }
  const char* const kRates60 = "30fps;15fps;10fps;7.5fps;6fps;5fps;4fps;3fps;2fps;1fps";
  const char* const kRates50 = "25fps;13fps;8fps;6fps;5fps;4fps;3.3fps;2.5fps;1.6fps;1fps";
  const char* const kRateValues = "0;1;2;3;4;5;6;7;8;9";
  const char* const kBitRates = "8000;4000;3000;2000;1500;1000;500;200;100;64";
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    v->ResolutionNameList = "640x480;720x480;1280x720;1920x1080;2048x1536";
    v->ResolutionValueList = "0;1;2;3;4";
    if (!ApplyRule(p, kMega3Mjpeg, mode, res, v)) return false;
    v->FramerateNameList = tv == 0 ? kRates60 : kRates50;
    v->FramerateValueList = kRateValues;
    return ReadJpegValues(p, v);
  }
  if (v->VideoFormatValue == COMPRESS_H264) {
    v->ResolutionNameList =
        "320x192;720x480;1280x720;1280x1024(no 2nd stream);1920x1280(no 2nd stream);2048x1536(no 2nd stream)";
    v->ResolutionValueList = "0;3;1;5;2;4";
    v->FramerateNameListExt.emplace_back("4", tv == 0 ? "20fps;15fps;10fps;7.5fps;6fps;5fps;4fps;3fps;2fps;1fps"
                                                      : "17fps;13fps;8fps;6fps;5fps;4fps;3.3fps;2.5fps;1.6fps;1fps");
    v->FramerateNameListExt.emplace_back("xdefx", tv == 0 ? kRates60 : kRates50);
    v->FramerateValueListExt.emplace_back("4", kRateValues);
    v->FramerateValueListExt.emplace_back("xdefx", kRateValues);
    v->bFramerateExt = TRUE;
    if (!ApplyRule(p, kMega3H264, mode, res, v)) return false;
  } else if (v->VideoFormatValue == COMPRESS_MPEG4) {
    v->ResolutionNameList = "320x192;720x480;1280x720;1280x1024(no 2nd stream);1920x1080(no 2nd stream)";
    v->ResolutionValueList = "0;5;1;2;4";
    if (!ApplyRule(p, kMega3Mpeg4, mode, res, v)) return false;
    v->FramerateNameList = tv == 0 ? kRates60 : kRates50;
    v->FramerateValueList = kRateValues;
  } else {
    return false;
  }
  v->QualityNameList = kBitRates;
  v->QualityValueList = kBitRates;
  return ReadStreamValues(p, v);
}

bool ReadVs(LITE_CONNECT_PARAM* p, int mode, int res, CAMERA_VIDEO_PARAM* v) {
  if (v->ResolutionValue == "0") {
    v->FramerateNameList = "13fps;6fps";
    v->FramerateValueList = "1;2";
  } else {
    v->FramerateNameList = "25fps;13fps;6fps";
    v->FramerateValueList = "0;1;2";
  }
  ChooseFormat(p, mode, v);
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    v->ResolutionNameList = "VGA;D1";
    v->ResolutionValueList = "0;1";
    if (mode == 0 || mode == 1 || mode == 5 || mode == 6 || mode == 7) {
      if (!AproSendCGI(p, "codecnumber=1&codecmenu=1")) return false;
      CamSleepMs(CamTiming().codecModeMs);
      v->ResolutionValue = "1";
    } else if (mode == 8 || mode == 9) {
      v->ResolutionValue = "0";
    } else if (mode == 3 || mode == 4) {
      v->ResolutionValue = "1";
    } else {
      return false;
    }
    return ReadJpegValues(p, v);
  }
  v->ResolutionNameList = "CIF;Half D1(no 2nd stream);D1";
  v->ResolutionValueList = "0;1;2";
  if (!(v->VideoFormatValue == COMPRESS_H264 ? ApplyRule(p, kVsH264, mode, res, v)
                                             : ApplyRule(p, kVsMpeg4, mode, res, v)))
    return false;
  if (v->ResolutionValue == "0") {
    v->QualityNameList = "2000;1500;1000;500;200;100;64";
  } else {
    v->QualityNameList = "4000;3000;2000;1500;1000;500;200;100;64";
  }
  v->QualityValueList = v->QualityNameList;
  return ReadStreamValues(p, v);
}

CAMERA_PARAM_INI AllFive() {
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  flags.ResolutionInIni = TRUE;
  flags.FramerateInIni = TRUE;
  flags.QualityInIni = TRUE;
  flags.EnableAudioInIni = TRUE;
  return flags;
}

}  // namespace

BOOL AproCheckSubStreamJPEGparameter(LITE_CONNECT_PARAM* connParam) {
  const APRO_MODEL_PARAM* row = RowOf(connParam);
  if (row == nullptr) return FALSE;
  QvString rate, quality;
  if (!ReadText(connParam, "jpegframerate", rate) || !ReadText(connParam, "livequality", quality)) return FALSE;
  if (rate == "3" && quality == "2") return TRUE;
  if (!Send(connParam, row->Series, kJpegOrder)) return FALSE;
  CamSleepMs(CamTiming().subStreamOrderMs);
  return TRUE;
}

namespace {

BOOL ForceCodec(LITE_CONNECT_PARAM* p, int value, bool h264) {
  const APRO_MODEL_PARAM* row = RowOf(p);
  if (row == nullptr) return FALSE;
  const char* order = nullptr;
  bool jpeg = true;
  if (row->Series == Series_VS) {
    if (value == 0) order = h264 ? "codecnumber=2&codecmenu=0&resmenu=0" : "codecnumber=2&codecmenu=1&resmenu=0";
    if (value == 1) {
      order = "resmenu=1";
      jpeg = false;
    }
    if (value == 2) order = h264 ? "codecnumber=1&codecmenu=0&resmenu=0" : "codecnumber=1&codecmenu=1&resmenu=0";
  } else {
    if (value == 0) order = h264 ? "codecnumber=2&codecmenu=0&resmenu=0" : "codecnumber=2&codecmenu=1&resmenu=0";
    if (value == 1) order = h264 ? "codecnumber=1&codecmenu=0&resmenu=0" : "codecnumber=1&codecmenu=1&resmenu=0";
    if (value == 3) order = h264 ? "codecnumber=1&codecmenu=0&resmenu=1" : "codecnumber=1&codecmenu=1&resmenu=2";
    if (value == 5 && !h264) order = "codecnumber=1&codecmenu=1&resmenu=1";
  }
  if (order == nullptr) return TRUE;
  if (!Send(p, row->Series, order)) return FALSE;
  CamSleepMs(ModeWait(row->Series));
  if (!jpeg) return TRUE;
  if (!Send(p, row->Series, kJpegOrder)) return FALSE;
  CamSleepMs(CamTiming().subStreamOrderMs);
  return TRUE;
}

}  // namespace

BOOL AproForceChangeH264Codec(LITE_CONNECT_PARAM* connParam, int ResolutionValue) {
  return ForceCodec(connParam, ResolutionValue, true);
}

BOOL AproForceChangeMPEG4Codec(LITE_CONNECT_PARAM* connParam, int ResolutionValue) {
  return ForceCodec(connParam, ResolutionValue, false);
}

// Kept as code, not a table: the lists and keys follow the series, the TV standard and the stored format.
BOOL AproGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  const APRO_MODEL_PARAM* row = RowOf(connParam);
  if (row == nullptr || videoParam == nullptr) return FALSE;
  const SANTEC_SERIES series = row->Series;
  CAMERA_PARAM_INI load{};
  load.VideoFormatInIni = TRUE;
  load.ResolutionInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(connParam, videoParam, &load) ||
      (series == Series_D1 && videoParam->VideoFormatValue == COMPRESS_H264)) {
    videoParam->VideoFormatValue = COMPRESS_MPEG4;
    videoParam->ResolutionValue = "2";
    videoParam->bEnableAudio = FALSE;
  }
  int tv = 0;
  if (!AproGetCameraParaAsInt(connParam, "imagesource", tv)) return FALSE;
  bool ok = false;
  if (series == Series_D1) {
    videoParam->VideoFormatList = 3;
    ok = ReadD1(connParam, tv, videoParam);
  } else if (series == Series_Mega13 || series == Series_Mega3 || series == Series_VS) {
    int mode = 0, res = 0;
    if (!AproGetCameraParaAsInt(connParam, "videocodecmode", mode) ||
        !AproGetCameraParaAsInt(connParam, "videocodecres", res))
      return FALSE;
    if (series == Series_Mega13) ok = ReadMega13(connParam, tv, mode, res, videoParam);
    if (series == Series_Mega3) ok = ReadMega3(connParam, tv, mode, res, videoParam);
    if (series == Series_VS) ok = ReadVs(connParam, mode, res, videoParam);
  }
  if (!ok) return FALSE;
  int audio = 0, twoway = 0;
  if (!AproGetCameraParaAsInt(connParam, "supportaudio", audio) || !AproGetCameraParaAsInt(connParam, "twoway", twoway))
    return FALSE;
  videoParam->bHasAudio = audio;
  if (twoway == 2) videoParam->bEnableAudio = FALSE;
  if (twoway == 0 || twoway == 1) videoParam->bEnableAudio = TRUE;
  if ((videoParam->VideoFormatValue == COMPRESS_MPEG4 || videoParam->VideoFormatValue == COMPRESS_H264) &&
      series != Series_Mega3) {
    // At most seven characters of the camera's value count.
    char sBitrate[8] = "";
    strncpy(sBitrate, videoParam->QualityValue.c_str(), sizeof(sBitrate) - 1);
    AproFindNearBitRate(videoParam->QualityValue, videoParam->QualityValueList, sBitrate);
  }
  CAMERA_PARAM_INI save = AllFive();
  return IPCamSaveVideoParamInIni(connParam, videoParam, &save);
}

namespace {

// The format-change order of a series and the values it leaves.
struct FormatOrder {
  const char* order;
  const char *resolution, *framerate, *quality;
};

bool FormatChange(SANTEC_SERIES series, eCompressType format, FormatOrder* out) {
  if (series == Series_D1) {
    if (format == COMPRESS_MJPEG) *out = {"videocodecmode=1&videocodecres=0&quality=0&jpegframerate=1", "0", "1", "0"};
    else if (format == COMPRESS_MPEG4)
      *out = {"videocodecmode=1&videocodecres=0&mpeg4cvalue=2000&mpeg4framerate=0", "2", "0", "2000"};
    else return false;
    return true;
  }
  if (series == Series_Mega13 || series == Series_Mega3) {
    if (format == COMPRESS_MJPEG)
      *out = {"codecnumber=1&codecmenu=1&resmenu=2&quality=0&jpegframerate=1", "2", "1", "0"};
    else if (format == COMPRESS_MPEG4)
      *out = {"codecnumber=1&codecmenu=1&resmenu=0&mpeg4cvalue=2000&mpeg4framerate=0", "1", "0", "2000"};
    else if (format == COMPRESS_H264)
      *out = {"codecnumber=1&codecmenu=0&resmenu=0&mpeg4cvalue=2000&mpeg4framerate=0", "1", "0", "2000"};
    else return false;
    return true;
  }
  if (series == Series_VS) {
    if (format == COMPRESS_MJPEG)
      *out = {"codecnumber=1&codecmenu=1&resmenu=3&quality=0&jpegframerate=1", "2", "1", "0"};
    else if (format == COMPRESS_MPEG4)
      *out = {"codecnumber=1&codecmenu=1&resmenu=3&mpeg4cvalue=2000&mpeg4framerate=0", "1", "0", "2000"};
    else if (format == COMPRESS_H264)
      *out = {"codecnumber=1&codecmenu=0&resmenu=3&mpeg4cvalue=2000&mpeg4framerate=0", "1", "0", "2000"};
    else return false;
    return true;
  }
  return false;
}

// Quality limits of a row: none, "at or above cap becomes cap", or "exactly
// 100 becomes 200".
enum Limit { LIMIT_NONE, LIMIT_CAP, LIMIT_100 };

void ApplyLimit(QvString& quality, Limit limit, int cap) {
  if (limit == LIMIT_CAP && atoi(quality.c_str()) >= cap) quality = QvString(cap);
  if (limit == LIMIT_100 && atoi(quality.c_str()) == 100) quality = "200";
}

// "%d" (the value less one) first when the text holds one, then quality and
// frame rate.
QvString FillOrder(const char* order, int value, const QvString& quality, const QvString& rate) {
  QvString out;
  const char* d = strstr(order, "%d");
  if (d != nullptr) out.Format(order, value - 1, quality.c_str(), rate.c_str());
  else out.Format(order, quality.c_str(), rate.c_str());
  return out;
}

// The resolution-change order of a series, "" when there is none.
const char* ResolutionOrder(SANTEC_SERIES series, eCompressType format, int value, Limit* limit, int* cap,
                            bool* checkJpeg) {
  *limit = LIMIT_NONE;
  *checkJpeg = false;
  static const char* const kMjpeg0 = "codecnumber=1&codecmenu=1&resmenu=0&quality=%s&jpegframerate=%s";
  static const char* const kMjpeg1 = "codecnumber=1&codecmenu=1&resmenu=1&quality=%s&jpegframerate=%s";
  static const char* const kMjpeg2 = "codecnumber=1&codecmenu=1&resmenu=2&quality=%s&jpegframerate=%s";
  static const char* const kMjpeg3 = "codecnumber=0&codecmenu=2&resmenu=0&quality=%s&jpegframerate=%s";
  static const char* const kSecond4 = "codecnumber=2&codecmenu=1&resmenu=0&mpeg42cvalue=%s&mpeg42framerate=%s";
  static const char* const kSecond264 = "codecnumber=2&codecmenu=0&resmenu=0&mpeg42cvalue=%s&mpeg42framerate=%s";
  static const char* const kMain4 = "codecnumber=1&codecmenu=1&resmenu=0&mpeg4cvalue=%s&mpeg4framerate=%s";
  static const char* const kMain264 = "codecnumber=1&codecmenu=0&resmenu=0&mpeg4cvalue=%s&mpeg4framerate=%s";
  switch (series) {
    case Series_D1:
      if (format == COMPRESS_MJPEG) return "videocodecmode=1&videocodecres=0&quality=%s&jpegframerate=%s";
      if (format != COMPRESS_MPEG4) return "";
      if (value == 0) {
        *limit = LIMIT_CAP;
        *cap = 2000;
        return "videocodecmode=0&videocodecres=0&mpeg42cvalue=%s&mpeg42framerate=%s";
      }
      *limit = LIMIT_100;
      if (value == 1) return "videocodecmode=3&videocodecres=0&mpeg4cvalue=%s&mpeg4framerate=%s";
      if (value == 2) {
        *checkJpeg = true;
        return "videocodecmode=1&videocodecres=0&mpeg4cvalue=%s&mpeg4framerate=%s";
      }
      return "";
    case Series_Mega13:
      if (format == COMPRESS_MJPEG) {
        static const char* const kOrders[] = {kMjpeg0, kMjpeg1, kMjpeg2, kMjpeg3};
        return value >= 0 && value <= 3 ? kOrders[value] : "";
      }
      *limit = LIMIT_CAP;
      *cap = 4000;
      if (format == COMPRESS_MPEG4) {
        static const char* const kOrders[] = {kSecond4,
                                              kMain4,
                                              "codecnumber=0&codecmenu=1&resmenu=%d&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=1&codecmenu=1&resmenu=1&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=0&codecmenu=1&resmenu=%d&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=1&codecmenu=1&resmenu=2&mpeg4cvalue=%s&mpeg4framerate=%s"};
        return value >= 0 && value <= 5 ? kOrders[value] : "";
      }
      if (format == COMPRESS_H264) {
        static const char* const kOrders[] = {kSecond264,
                                              kMain264,
                                              "codecnumber=0&codecmenu=0&resmenu=%d&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=1&codecmenu=0&resmenu=1&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=0&codecmenu=0&resmenu=%d&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=0&codecmenu=0&resmenu=%d&mpeg4cvalue=%s&mpeg4framerate=%s"};
        return value >= 0 && value <= 5 ? kOrders[value] : "";
      }
      return "";
    case Series_Mega3:
      if (format == COMPRESS_MJPEG) {
        static const char* const kOrders[] = {kMjpeg0, kMjpeg1, kMjpeg2, kMjpeg3,
                                              "codecnumber=0&codecmenu=2&resmenu=1&quality=%s&jpegframerate=%s"};
        return value >= 0 && value <= 4 ? kOrders[value] : "";
      }
      *limit = LIMIT_CAP;
      *cap = 8000;
      if (format == COMPRESS_MPEG4) {
        static const char* const kOrders[] = {kSecond4,
                                              kMain4,
                                              "codecnumber=0&codecmenu=1&resmenu=2&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "",
                                              "codecnumber=0&codecmenu=1&resmenu=3&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=1&codecmenu=1&resmenu=1&mpeg4cvalue=%s&mpeg4framerate=%s"};
        return value >= 0 && value <= 5 ? kOrders[value] : "";
      }
      if (format == COMPRESS_H264) {
        static const char* const kOrders[] = {kSecond264,
                                              kMain264,
                                              "codecnumber=0&codecmenu=0&resmenu=3&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=1&codecmenu=0&resmenu=1&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=0&codecmenu=0&resmenu=4&mpeg4cvalue=%s&mpeg4framerate=%s",
                                              "codecnumber=0&codecmenu=0&resmenu=2&mpeg4cvalue=%s&mpeg4framerate=%s"};
        return value >= 0 && value <= 5 ? kOrders[value] : "";
      }
      return "";
    case Series_VS:
      if (format == COMPRESS_MJPEG) {
        if (value == 0) return "codecnumber=2&codecmenu=0&resmenu=0&quality=%s&jpegframerate=%s";
        if (value == 1) return "codecnumber=1&codecmenu=0&resmenu=0&quality=%s&jpegframerate=%s";
        return "";
      }
      *limit = LIMIT_CAP;
      *cap = 4000;
      if (format == COMPRESS_MPEG4) {
        if (value == 0) return kSecond4;
        if (value == 1) return "codecnumber=0&codecmenu=1&resmenu=1&mpeg4cvalue=%s&mpeg4framerate=%s";
        if (value == 2) return kMain4;
        return "";
      }
      if (format == COMPRESS_H264) {
        // The H.264 counterparts of the MPEG-4 orders (menu entry 0).
        if (value == 0) return kSecond264;
        if (value == 1) return "codecnumber=0&codecmenu=0&resmenu=1&mpeg4cvalue=%s&mpeg4framerate=%s";
        if (value == 2) return kMain264;
        return "";
      }
      return "";
    default: return "";
  }
}

}  // namespace

// Kept as code, not a table: the orders follow what changed against the stored settings, per series.
BOOL AproSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  const APRO_MODEL_PARAM* row = RowOf(connParam);
  if (row == nullptr || videoParam == nullptr) return FALSE;
  const SANTEC_SERIES series = row->Series;
  CAMERA_VIDEO_PARAM old;
  CAMERA_PARAM_INI load = AllFive();
  if (!IPCamLoadVideoParamFromIni(connParam, &old, &load)) {
    old.VideoFormatValue = COMPRESS_MPEG4;
    old.ResolutionValue = "5";
    old.FramerateValue = "0";
    old.QualityValue = "2000";
    old.bEnableAudio = FALSE;
  }
  CAMERA_VIDEO_PARAM& v = *videoParam;
  const bool formatChanged = v.VideoFormatValue != old.VideoFormatValue;
  const bool resolutionChanged = !formatChanged && !(v.ResolutionValue == old.ResolutionValue.c_str());
  QvString cgi;
  bool checkJpeg = false;
  bool audioOnly = false;
  if (formatChanged) {
    FormatOrder f{};
    if (!FormatChange(series, v.VideoFormatValue, &f)) return FALSE;
    cgi = f.order;
    v.ResolutionValue = f.resolution;
    v.FramerateValue = f.framerate;
    v.QualityValue = f.quality;
  } else if (resolutionChanged) {
    Limit limit = LIMIT_NONE;
    int cap = 0;
    const int value = atoi(v.ResolutionValue.c_str());
    const char* order = ResolutionOrder(series, v.VideoFormatValue, value, &limit, &cap, &checkJpeg);
    if (*order == '\0') return FALSE;
    ApplyLimit(v.QualityValue, limit, cap);
    cgi = FillOrder(order, value, v.QualityValue, v.FramerateValue);
  } else if (!(v.FramerateValue == old.FramerateValue.c_str()) || !(v.QualityValue == old.QualityValue.c_str())) {
    if (v.VideoFormatValue == COMPRESS_MJPEG) {
      cgi = FillOrder("quality=%s&jpegframerate=%s", 0, v.QualityValue, v.FramerateValue);
    } else if (v.VideoFormatValue == COMPRESS_MPEG4 || v.VideoFormatValue == COMPRESS_H264) {
      if (v.ResolutionValue == "0") {
        if (series == Series_Mega13) ApplyLimit(v.QualityValue, LIMIT_CAP, 4000);
        if (series == Series_Mega3) ApplyLimit(v.QualityValue, LIMIT_CAP, 8000);
        cgi = FillOrder("mpeg42cvalue=%s&mpeg42framerate=%s", 0, v.QualityValue, v.FramerateValue);
      } else {
        const int value = atoi(v.ResolutionValue.c_str());
        const bool digit = v.ResolutionValue.length() == 1 && value >= 1 && value <= 5;
        if (!digit) return FALSE;
        cgi = FillOrder("mpeg4cvalue=%s&mpeg4framerate=%s", 0, v.QualityValue, v.FramerateValue);
      }
    } else {
      return FALSE;
    }
  } else if (v.bEnableAudio != old.bEnableAudio) {
    cgi = v.bEnableAudio ? "settwoway=0" : "settwoway=2";
    audioOnly = true;
  } else {
    return TRUE;
  }
  if (!audioOnly) cgi += v.bEnableAudio ? "&settwoway=0" : "&settwoway=2";
  if (checkJpeg && !AproCheckSubStreamJPEGparameter(connParam)) return FALSE;
  if (!Send(connParam, series, cgi)) return FALSE;
  CAMERA_PARAM_INI save = AllFive();
  if (!IPCamSaveVideoParamInIni(connParam, videoParam, &save)) return FALSE;
  if (formatChanged || resolutionChanged) {
    v.dwSleepInSec = series == Series_Mega3 ? 30 : 50;
    return TRUE;
  }
  if (!WaitAlive(connParam, 90)) return FALSE;
  CamSleepMs(CamTiming().probeSettleMs);
  return TRUE;
}
