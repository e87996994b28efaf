// PanasonicProGetVideoParam: what a camera offers and uses now, from its
// facts page, the recorder's stored settings, its current settings and the
// model's fixed lists; defaults are pushed to a camera with nothing stored.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kFactsSize = 2048;
// "/cgi-bin/setdata" and the settings page answer in less than this.
constexpr int kPageSize = 160000;

const char kRatesA[] = "0.1;0.2;0.33;0.5;1;2;3;5;6;10;15;30";
const char kRatesB[] = "0.1;0.2;0.33;0.5;1;2;3;5;6;10;12;15;30";
const char kRatesC[] = "1;3;5;7.5;10;15;20;30";
const char kRatesD[] = "1;3;5;7.5;10;12;15;20;30";

bool TypeIn(PanasonicProModleTypeEnum type, std::initializer_list<PanasonicProModleTypeEnum> types) {
  for (PanasonicProModleTypeEnum t : types) {
    if (type == t) return true;
  }
  return false;
}

bool WideType(PanasonicProModleTypeEnum t) {
  return TypeIn(t, {PanasonicPro_WV_SC385, PanasonicPro_WV_SW395, PanasonicPro_WV_SP102, PanasonicPro_WV_SP105,
                    PanasonicPro_WV_SP302, PanasonicPro_WV_SP305, PanasonicPro_WV_SP306, PanasonicPro_WV_SF332,
                    PanasonicPro_WV_SF335, PanasonicPro_WV_SF336, PanasonicPro_DG_SF334});
}

bool PriorityType(PanasonicProModleTypeEnum t) {
  return WideType(t) || TypeIn(t, {PanasonicPro_WV_NP502, PanasonicPro_WV_NW502, PanasonicPro_WJ_GXE500});
}

void Lists(CAMERA_VIDEO_PARAM* video, const char* names, const char* values, const char* rates) {
  video->ResolutionNameList = names;
  video->ResolutionValueList = values;
  video->FramerateNameList = video->FramerateValueList = rates;
}

void Qualities(CAMERA_VIDEO_PARAM* video, char which) {
  switch (which) {
    case 'J':
      video->QualityNameList = "0 SuperFine;1 Fine;2;3;4;5 Normal;6;7;8;9 Low";
      video->QualityValueList = "SuperFine;Fine;2;3;4;Normal;6;7;8;Low";
      break;
    case 'K':
      video->QualityNameList = " 0(SuperFine);1(Fine);2;3;4;5(Normal);6;7;8;9(Low)";
      video->QualityValueList = "0;1;2;3;4;5;6;7;8;9";
      break;
    case 'L': video->QualityNameList = video->QualityValueList = "Fine;Normal;Low"; break;
    default: video->QualityNameList = video->QualityValueList = "SuperFine;Fine;Normal;Low"; break;
  }
}

const char* QualityOf(char c) {
  switch (c) {
    case '0':
    case 'S':
    case 's': return "SuperFine";
    case '1':
    case 'F':
    case 'f': return "Fine";
    case '2': return "2";
    case '3': return "3";
    case '4': return "4";
    case '6': return "6";
    case '7': return "7";
    case '8': return "8";
    case '9':
    case 'L':
    case 'l': return "Low";
    default: return "Normal";  // '5', 'N', 'n' and anything else
  }
}

const char* ResolutionOf(int size) {
  switch (size) {
    case 2048: return "2048";
    case 1280: return "1280";
    case 960: return "960";
    case 320: return "320";
    default: return "640";
  }
}

BOOL PushDefaults(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video, const PANAPRO_LITE_MODEL_PARAM& row,
                  const char* rate, const char* resolution) {
  video->VideoFormatValue = COMPRESS_MJPEG;
  video->FramerateValue = rate;
  video->ResolutionValue = resolution;
  video->QualityValue = "Fine";
  video->bHasAudio = row.AudioCodec != 0 ? TRUE : FALSE;
  video->bEnableAudio = FALSE;
  return PanasonicProSetVideoParam(param, video);
}

// A script value of the settings page; "" when missing or too long.
std::string ScriptValue(const char* page, const char* key) {
  char value[8] = "";
  if (!PanasonicProGetParameterAsString(page, key, value, sizeof(value))) return "";
  return value;
}

// WV-NM100's settings page.
BOOL ReadNm100(const CamHttpTarget& cam, CAMERA_VIDEO_PARAM* video) {
  std::vector<char> page(kPageSize, '\0');
  if (!CamHttpRead(cam, "/admin/set_mode.html", page.data(), kPageSize, CamTiming().recvMs)) return FALSE;
  const std::string mode = ScriptValue(page.data(), "var opmode = \"");
  if (mode == "jpeg") {
    video->VideoFormatValue = COMPRESS_MJPEG;
    const char js = ScriptValue(page.data(), "var js = ")[0];
    video->ResolutionValue = js == '1' ? "320x240" : js == '2' ? "160x120" : "640x480";
    const char jq = ScriptValue(page.data(), "var jq = \"")[0];
    video->QualityValue = jq == '0' ? "SuperFine" : jq == '2' ? "Normal" : jq == '3' ? "Low" : "Fine";
  } else if (mode == "mpeg") {
    video->VideoFormatValue = COMPRESS_MPEG4;
    const char ms = ScriptValue(page.data(), "var ms = \"")[0];
    video->ResolutionValue = ms == '1' ? "160x120" : "320x240";
    const char mq = ScriptValue(page.data(), "var mq = \"")[0];
    video->QualityValue = mq == '1' ? "Normal" : mq == '2' ? "Low" : "Fine";
  }
  return TRUE;
}

// The camera's current settings from "/cgi-bin/setdata"; FALSE without an answer.
BOOL ReadCurrent(const CamHttpTarget& cam, const PANAPRO_LITE_MODEL_PARAM& row, long channel, CAMERA_VIDEO_PARAM* video,
                 int& fPriority) {
  std::vector<char> page(kPageSize, '\0');
  if (!CamHttpRead(cam, "/cgi-bin/setdata", page.data(), kPageSize, CamTiming().recvMs)) return FALSE;
  const char* data = page.data();
  video->FramerateValue = "5";
  if (video->VideoFormatValue == COMPRESS_MPEG4 || video->VideoFormatValue == COMPRESS_H264) {
    const bool mpeg4 = video->VideoFormatValue == COMPRESS_MPEG4;
    int streamMode = 0;
    int on = 0;
    GetSettingValue(data, "STREAMMODE", &streamMode, FALSE);
    GetSettingValue(data, mpeg4 ? "MPEG" : "H264", &on, FALSE);
    // The camera streams one of the two: the other is not available now.
    if (!(on == 1 && streamMode == (mpeg4 ? 0 : 1))) video->VideoFormatValue = COMPRESS_MJPEG;
  }
  int size = 640;
  char quality[32] = "";
  char text[32] = "";
  const bool priority = PriorityType(row.type);
  if (video->VideoFormatValue == COMPRESS_MPEG4 || video->VideoFormatValue == COMPRESS_H264) {
    const bool mpeg4 = video->VideoFormatValue == COMPRESS_MPEG4;
    GetSettingValue(data, mpeg4 ? "MPEGSIZE" : "H264SIZE", &size, FALSE);
    GetSettingValue(data, mpeg4 ? "MPEGQUAL" : "H264QUAL", quality, TRUE);
    if (priority) {
      GetSettingValue(data, mpeg4 ? "FPRIORITY" : "H264FPRIORITY", &fPriority, FALSE);
      if (GetSettingValue(data, mpeg4 ? "NRFRAMERATE" : "H264NRFRAMERATE", text, TRUE)) video->FramerateValue = text;
    }
  } else if (row.IsVideoServer && channel >= 2) {
    GetSettingValue(data, QvString().Format("LIVEQUALCH%ld", channel).c_str(), quality, TRUE);
    GetSettingValue(data, QvString().Format("LIVEINTCH%ld", channel).c_str(), text, TRUE);
    GetSettingValue(data, QvString().Format("LIVESIZECH%ld", channel).c_str(), &size, FALSE);
    video->FramerateValue = text;
  } else {
    GetSettingValue(data, "LIVESIZE", &size, FALSE);
    GetSettingValue(data, "LIVEQUAL", quality, TRUE);
    GetSettingValue(data, "LIVEINT", text, TRUE);
    video->FramerateValue = text;
  }
  video->ResolutionValue = ResolutionOf(size);
  video->QualityValue = QualityOf(quality[0]);
  if (row.series == PanasonicPro_Series_WV_NewEx && video->VideoFormatValue == COMPRESS_MJPEG) {
    // The newer cameras take the MJPEG quality as a digit.
    video->QualityValue = quality[0] >= '0' && quality[0] <= '9' ? std::string(1, quality[0]).c_str() : "5";
  }
  char audio[32] = "";
  GetSettingValue(data, "AUDIO", audio, TRUE);
  video->bEnableAudio = strchr(audio, '1') != nullptr || strstr(audio, "in") != nullptr ? TRUE : FALSE;
  if (row.type == PanasonicPro_WJ_GXE500 && channel > 1) video->bEnableAudio = FALSE;
  return TRUE;
}

void NewSeriesLists(const PANAPRO_LITE_MODEL_PARAM& row, const char* aspect, const char* imageMode, int fPriority,
                    CAMERA_VIDEO_PARAM* video) {
  const PanasonicProModleTypeEnum t = row.type;
  const eCompressType format = video->VideoFormatValue;
  const bool mjpeg = format == COMPRESS_MJPEG;
  bool streamQualities = false;  // quality L on a model that may disable its stream
  if (TypeIn(t, {PanasonicPro_WV_NF284, PanasonicPro_WV_NP240, PanasonicPro_WV_NP244, PanasonicPro_WV_NS202,
                 PanasonicPro_WV_NW484, PanasonicPro_WV_NW964, PanasonicPro_WV_NS950, PanasonicPro_WV_NS954,
                 PanasonicPro_WV_NW960, PanasonicPro_DG_NS202, PanasonicPro_DG_NF282, PanasonicPro_DG_NP240,
                 PanasonicPro_DG_NP244, PanasonicPro_DG_NW964, PanasonicPro_DG_NW960, PanasonicPro_DG_NS954,
                 PanasonicPro_DG_NS950})) {
    Lists(video, "640x480;320x240", "640;320", kRatesA);
    Qualities(video, mjpeg ? 'J' : 'L');
  } else if (TypeIn(t, {PanasonicPro_WV_NP1000, PanasonicPro_WV_NP1004})) {
    Lists(video, "1280x960;960x720;640x480;320x240", "1280;960;640;320", kRatesA);
    Qualities(video, 'M');
  } else if (TypeIn(t, {PanasonicPro_WJ_NT314, PanasonicPro_WJ_NT304})) {
    Lists(video, "640x480;320x240", "640;320", kRatesA);
    Qualities(video, 'M');
  } else if (TypeIn(t, {PanasonicPro_WV_NP304, PanasonicPro_WV_NF302, PanasonicPro_DG_NP304, PanasonicPro_DG_NF302})) {
    if (mjpeg) {
      Lists(video, "1280x960;640x480;320x240", "1280;640;320", kRatesA);
      Qualities(video, 'J');
    } else if (format == COMPRESS_MPEG4) {
      Lists(video, "640x480;320x240", "640;320", kRatesA);
      Qualities(video, 'L');
    }
  } else if (TypeIn(t, {PanasonicPro_WV_NP502, PanasonicPro_WV_NW502})) {
    if (mjpeg) {
      Lists(video, "2048x1536;1280x960;640x480;320x240", "2048;1280;640;320", kRatesA);
      Qualities(video, 'J');
    } else {
      if (format == COMPRESS_MPEG4) {
        Lists(video, "640x480;320x240", "640;320", kRatesC);
      } else {
        Lists(video, "1280x960;640x480;320x240", "1280;640;320", kRatesC);
      }
      Qualities(video, 'L');
      streamQualities = true;
    }
  } else if (WideType(t)) {
    if (format == COMPRESS_MPEG4) {
      Lists(video, "640x480;320x240", "640;320", kRatesD);
      Qualities(video, 'L');
      streamQualities = true;
    } else {
      if (strcmp(aspect, "16_9") == 0) {
        Lists(video, "1280x720;640x360;320x180", "1280;640;320", mjpeg ? kRatesB : kRatesD);
      } else {
        Lists(video, "1280x960;640x480;320x240", "1280;640;320", mjpeg ? kRatesB : kRatesD);
      }
      Qualities(video, mjpeg ? 'K' : 'L');
      streamQualities = !mjpeg;
    }
  } else if (t == PanasonicPro_WJ_GXE500) {
    if (strcmp(imageMode, "d1") == 0) {
      Lists(video, "720x480", "720x480", mjpeg ? kRatesB : kRatesC);
    } else {
      Lists(video, "640x480;320x240", "640;320", mjpeg ? kRatesB : kRatesC);
    }
    Qualities(video, mjpeg ? 'K' : 'L');
    streamQualities = !mjpeg;
  }
  if (streamQualities && fPriority == 1) {
    // The stream may be switched off to favour the frame rate.
    video->QualityNameList += ";disable";
    video->QualityValueList += ";disable";
  }
}

}  // namespace

// Kept as code, not a table: the pages follow the series, with the camera's aspect and image mode read first.
BOOL PanasonicProGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  const PANAPRO_LITE_MODEL_PARAM* found = kPanasonicProModels.At(PanasonicProGetModelIndex(param->ModelName));
  if (found == nullptr) return FALSE;
  const PANAPRO_LITE_MODEL_PARAM& row = *found;
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  const bool newSeries = row.series == PanasonicPro_Series_WV_New || row.series == PanasonicPro_Series_WV_NewEx;

  char aspect[32] = "";
  char imageMode[32] = "";
  if (newSeries) {
    char facts[kFactsSize];
    if (CamHttpRead(target.cam, "/cgi-bin/getinfo?FILE=1", facts, sizeof(facts), CamTiming().detectMs)) {
      if (WideType(row.type)) PanasonicProGetOptionsAsString(facts, "ratio", aspect, sizeof(aspect));
      if (row.type == PanasonicPro_WJ_GXE500) {
        PanasonicProGetOptionsAsString(facts, "ImageCaptureMode", imageMode, sizeof(imageMode));
      }
    }
  }
  const bool mpeg4 = strstr(row.VideoCodecDesc, "MPEG4") != nullptr && strcmp(aspect, "16_9") != 0;
  const bool h264 = strstr(row.VideoCodecDesc, "H264") != nullptr;
  video->VideoFormatList = (mpeg4 ? 3u : 1u) | (h264 ? 4u : 0u);
  video->bHasAudio = row.series != PanasonicPro_Series_WV_Old && row.AudioCodec != 0 ? TRUE : FALSE;

  if (row.series == PanasonicPro_Series_KX_Old || row.series == PanasonicPro_Series_KX_New) return TRUE;
  if (row.series == PanasonicPro_Series_WV_Old) {
    BOOL result = FALSE;
    if (row.type == PanasonicPro_WV_NM100 || row.type == PanasonicPro_WV_NS324) {
      CAMERA_PARAM_INI flags{};
      flags.FramerateInIni = TRUE;
      const eCompressType asked = video->VideoFormatValue;
      result = IPCamLoadVideoParamFromIni(param, video, &flags);
      if (!result || (asked == COMPRESS_MPEG4 && !mpeg4)) {
        result = PushDefaults(param, video, row, "Slow", "640x480");
      }
      if (row.type == PanasonicPro_WV_NM100) {
        result = ReadNm100(target.cam, video);
      } else {
        video->VideoFormatValue = COMPRESS_MJPEG;
      }
      video->bEnableAudio = FALSE;
    }
    if (row.type == PanasonicPro_WV_NM100) {
      video->FramerateNameList = video->FramerateValueList = "Fast;Middle;Slow;VerySlow";
      video->QualityNameList = video->QualityValueList = "SuperFine;Fine;Normal;Low";
      video->ResolutionNameList = video->ResolutionValueList = "640x480;320x240;160x120";
    } else {
      video->FramerateNameList = video->FramerateValueList = "N/A";
      video->QualityNameList = video->QualityValueList = "N/A";
      video->ResolutionNameList = video->ResolutionValueList = "N/A";
    }
    return result;
  }

  BOOL result = TRUE;
  int fPriority = -1;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(param, video, &flags)) {
    result = PushDefaults(param, video, row, "5", "640");
  } else {
    if ((video->VideoFormatValue == COMPRESS_MPEG4 && !mpeg4) || (video->VideoFormatValue == COMPRESS_H264 && !h264)) {
      PushDefaults(param, video, row, "5", "640x480");
    }
    if (video->VideoFormatValue == COMPRESS_MPEG4 && strstr(aspect, "16_9") != nullptr) {
      video->VideoFormatValue = COMPRESS_MJPEG;
    }
    result = ReadCurrent(target.cam, row, param->Channel, video, fPriority);
  }
  if (TypeIn(row.type, {PanasonicPro_WJ_NT304, PanasonicPro_WJ_NT314, PanasonicPro_WJ_GXE500}) && param->Channel > 1) {
    video->bHasAudio = video->bEnableAudio = FALSE;
  }
  NewSeriesLists(row, aspect, imageMode, fPriority, video);
  return result;
}
