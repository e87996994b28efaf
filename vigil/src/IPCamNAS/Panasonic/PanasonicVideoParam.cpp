// The Panasonic camera's encoder settings over "/Get?Func=VDelivery" and
// "/Set?Func=VDelivery": the format, the largest picture, and per picture
// class the MPEG-4 or H.264 frame rate and bit rates.
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kParamReplySize = 2048;
const char kDeliveryGet[] = "/Get?Func=VDelivery&Kind=1";

// The settings page; the camera's reads get the detection's 6-second wait.
bool ReadDelivery(const LITE_CONNECT_PARAM* param, char (&reply)[kParamReplySize]) {
  CamRecordTarget c;
  reply[0] = '\0';
  return CamTargetOfRecord(param, &c) && CamHttpRead(c.cam, kDeliveryGet, reply, kParamReplySize, CamTiming().detectMs);
}

// An order sent as a read (the camera's answer must come, under 2048 bytes).
bool OrderAsRead(const LITE_CONNECT_PARAM* param, const char* path) {
  CamRecordTarget c;
  char reply[kParamReplySize];
  return CamTargetOfRecord(param, &c) && CamHttpRead(c.cam, path, reply, sizeof(reply), CamTiming().detectMs);
}

// The picture class of a resolution text: the first of "1280", "640", "320"
// and "192" it contains; null for none.
const char* ClassOf(const char* resolution) {
  for (const char* cls : {"1280", "640", "320", "192"}) {
    if (resolution != nullptr && strstr(resolution, cls) != nullptr) return cls;
  }
  return nullptr;
}

QvString Key(const char* cls, BOOL h264, const char* what) {
  return QvString().Format("%s%s%s", cls, h264 ? "H264" : "", what);
}

bool Contains(const QvString& text, const char* part) { return strstr(text.c_str(), part) != nullptr; }

bool HasClass(const QvString& resolution) { return ClassOf(resolution.c_str()) != nullptr; }

struct QualityRow {
  const char* resolution;
  const char* names;
  const char* values;
};

const QualityRow kMpeg4Qualities[] = {
    {"640x480", " 192 Kbps; 256 Kbps; 384 Kbps; 512 Kbps; 768 Kbps;1024 Kbps;1536 Kbps;2048 Kbps",
     "192;256;384;512;768;1024;1536;2048"},
    {"320x240", "  64 Kbps; 128 Kbps; 192 Kbps; 256 Kbps; 384 Kbps; 512 Kbps; 768 Kbps;1024 Kbps",
     "64;128;192;256;384;512;768;1024"},
    {"192x144", " 32 Kbps; 64 Kbps;128 Kbps;192 Kbps;256 Kbps;384 Kbps;512 Kbps", "32;64;128;192;256;384;512"},
    {"1280x960", " 768 Kbps;1024 Kbps;1536 Kbps;2048 Kbps", "768;1024;1536;2048"},
};
const QualityRow kH264Qualities[] = {
    {"640x480", "2048 Kbps;1536 Kbps;1024 Kbps; 768 Kbps; 512 Kbps; 384 Kbps; 256 Kbps; 192 Kbps",
     "2048;1536;1024;768;512;384;256;192"},
    {"320x240", "1024 Kbps; 768 Kbps; 512 Kbps; 384 Kbps; 256 Kbps; 192 Kbps; 128 Kbps;  64 Kbps",
     "1024;768;512;384;256;192;128;64"},
    {"192x144", "512 Kbps;384 Kbps;256 Kbps;192 Kbps;128 Kbps; 64 Kbps; 32 Kbps", "512;384;256;192;128;64;32"},
    {"1280x960", "4096 Kbps;3072 Kbps;2048 Kbps;1536 Kbps;1024 Kbps; 768 Kbps", "4096;3072;2048;1536;1024;768"},
};

template <size_t N>
void TakeQualities(const QualityRow (&rows)[N], CAMERA_VIDEO_PARAM* video) {
  for (const QualityRow& row : rows) {
    if (video->ResolutionValue == row.resolution) {
      video->QualityNameList = row.names;
      video->QualityValueList = row.values;
      return;
    }
  }
}

CAMERA_PARAM_INI AllFlags() {
  CAMERA_PARAM_INI flags;
  flags.VideoFormatInIni = flags.ResolutionInIni = flags.FramerateInIni = flags.QualityInIni = flags.EnableAudioInIni =
      TRUE;
  return flags;
}

}  // namespace

BOOL GetFormatAndMaxResolution(const LITE_CONNECT_PARAM* param, char* sFormat, char* sMaxResolution) {
  char reply[kParamReplySize];
  if (!ReadDelivery(param, reply) || !PanasonicGetOptionsAsString(reply, "Format", sFormat, 16) ||
      !PanasonicGetOptionsAsString(reply, "MaxResolution", sMaxResolution, 32)) {
    QV_ASSERT_FAILF("Panasonic format and largest picture not read");
    return FALSE;
  }
  return TRUE;
}

BOOL GetFramerateValue(const LITE_CONNECT_PARAM* param, const char* sResolutionValue, char* sFramerate, BOOL IsH264) {
  const char* cls = ClassOf(sResolutionValue);
  if (cls == nullptr) return FALSE;
  char reply[kParamReplySize];
  if (!ReadDelivery(param, reply)) return FALSE;
  return PanasonicGetOptionsAsString(reply, Key(cls, IsH264, "framerate").c_str(), sFramerate, 8);
}

BOOL GetBitrateValue(const LITE_CONNECT_PARAM* param, const char* sResolutionValue, char* sBitrateLow,
                     char* sBitrateHigh, BOOL IsH264) {
  const char* cls = ClassOf(sResolutionValue);
  if (cls == nullptr) {
    QV_ASSERT_FAILF("Panasonic bit rate of a picture without class");
    return FALSE;
  }
  char reply[kParamReplySize];
  if (!ReadDelivery(param, reply)) return FALSE;
  if (!PanasonicGetOptionsAsString(reply, Key(cls, IsH264, "bitrateL").c_str(), sBitrateLow, 64) ||
      !PanasonicGetOptionsAsString(reply, Key(cls, IsH264, "bitrateH").c_str(), sBitrateHigh, 64)) {
    QV_ASSERT_FAILF("Panasonic bit rates not read");
    return FALSE;
  }
  return TRUE;
}

BOOL SetFormatAndMaxResolution(const LITE_CONNECT_PARAM* param, const char* sFormat, const char* sMaxResolution,
                               CAMERA_VIDEO_PARAM* videoParam) {
  const bool format = sFormat != nullptr && (strcmp(sFormat, "MJPEG") == 0 || strcmp(sFormat, "MPEG-4") == 0 ||
                                             strcmp(sFormat, "H.264") == 0);
  const bool size =
      sMaxResolution != nullptr && (strcmp(sMaxResolution, "1280x960") == 0 || strcmp(sMaxResolution, "640x480") == 0);
  QvString command("/Set?Func=VDelivery&Kind=1");
  if (format) command += QvString().Format("&Format=%s", sFormat);
  if (size) command += QvString().Format("&MaxResolution=%s", sMaxResolution);
  if (format && strcmp(sFormat, "MJPEG") == 0) {
    // The camera takes a change to MJPEG only at the second asking.
    OrderAsRead(param, command.c_str());
    if (videoParam != nullptr) videoParam->dwSleepInSec = 5;
  }
  if (!OrderAsRead(param, command.c_str())) {
    QV_ASSERT_FAILF("Panasonic format order failed");
    return FALSE;
  }
  return TRUE;
}

BOOL SetBitrateValue(const LITE_CONNECT_PARAM* param, const char* sFrameRate, const char* sResolutionValue,
                     const char* sBitrateHighValue, BOOL IsH264, BOOL bSetFormatOnly) {
  const char* high = sBitrateHighValue != nullptr ? sBitrateHighValue : "";
  const char* rate = sFrameRate != nullptr ? sFrameRate : "";
  const bool h264Model = PanasonicSupportH264Model(param) == 1;
  char low[64] = "";
  if (!h264Model) {
    char ignored[64] = "";
    GetBitrateValue(param, sResolutionValue, low, ignored, IsH264);
  }
  if (low[0] == '\0' || atoi(high) < atoi(low)) snprintf(low, sizeof(low), "%s", high);

  const char* cls = ClassOf(sResolutionValue);
  // A format-only order names no picture class.
  if (cls == nullptr && !(h264Model && bSetFormatOnly)) {
    // Not reached through the settings writer, which gives every text a class.
    QV_ASSERT_FAILF("Panasonic bit rate order for a picture without class");
    return FALSE;
  }
  if (cls == nullptr) cls = "640";
  const char* sizePart = strcmp(cls, "1280") == 0 ? "&MaxResolution=1280x960" : "&MaxResolution=640x480";
  const QvString rateKey = Key(cls, IsH264, "framerate");
  const QvString lowKey = Key(cls, IsH264, "bitrateL");
  const QvString highKey = Key(cls, IsH264, "bitrateH");
  QvString command;
  if (!h264Model) {
    command.Format("/Set?Func=VDelivery&Kind=1&%s=%s&%s=%s&%s=%s", rateKey.c_str(), rate, lowKey.c_str(), low,
                   highKey.c_str(), high);
  } else if (bSetFormatOnly) {
    command.Format("/Set?Func=VDelivery&Kind=1%s", IsH264 ? "&Format=H.264" : "&Format=MPEG-4");
  } else if (high[0] != '\0') {
    command.Format("/Set?Func=VDelivery&Kind=1%s&%s=%s&%s=%s&%s=%s", sizePart, rateKey.c_str(), rate, lowKey.c_str(),
                   low, highKey.c_str(), high);
  } else {
    command.Format("/Set?Func=VDelivery&Kind=1%s&%s=%s", sizePart, rateKey.c_str(), rate);
  }
  CamRecordTarget c;
  if (!CamTargetOfRecord(param, &c) || !CamHttpSend(c.cam, command.c_str(), CamTiming().recvMs)) {
    QV_ASSERT_FAILF("Panasonic bit rate order failed");
    return FALSE;
  }
  return TRUE;
}

// Kept as code, not a table: the orders follow the model's capabilities and the camera's current format.
BOOL PanasonicSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || PanasonicGetModelIndex(param->ModelName) < 0) return FALSE;
  if (video->VideoFormatValue == COMPRESS_MPEG4 && video->ResolutionValue == "1280x1024") {
    video->ResolutionValue = "640x480";
  }
  const bool formatOnly = !video->bFramerateChanged && !video->bResolutionChanged && !video->bQualityChanged;
  if (!video->bFramerateChanged) video->FramerateValue = "30";
  if (!video->bQualityChanged) video->QualityValue = video->VideoFormatValue != COMPRESS_MJPEG ? "512" : "Clarity";
  if (!HasClass(video->ResolutionValue)) video->ResolutionValue = "640x480";

  if (PanasonicSupportH264Model(param) == 1) {
    if (video->VideoFormatValue == COMPRESS_H264 || video->VideoFormatValue == COMPRESS_MPEG4) {
      const BOOL h264 = video->VideoFormatValue == COMPRESS_H264 ? TRUE : FALSE;
      if (formatOnly) {
        SetBitrateValue(param, "", "", "", h264, TRUE);
      } else {
        SetBitrateValue(param, video->FramerateValue.c_str(), video->ResolutionValue.c_str(),
                        video->QualityValue.c_str(), h264, FALSE);
      }
      video->dwSleepInSec = 20;
    } else {
      char format[16] = "";
      char largest[32] = "";
      GetFormatAndMaxResolution(param, format, largest);
      if (Contains(video->ResolutionValue, "1280")) {
        SetFormatAndMaxResolution(param, "MJPEG", "1280x960", nullptr);
      } else {
        // MJPEG at 640x480 is served beside the camera's other format.
        if (strcmp(format, "MJPEG") == 0) strcpy(format, "MPEG-4");
        SetFormatAndMaxResolution(param, format, "640x480", nullptr);
      }
      video->dwSleepInSec = 15;
    }
  } else if (video->VideoFormatValue == COMPRESS_MPEG4 && PanasonicSupportBitRateModel(param) == 1) {
    SetBitrateValue(param, video->FramerateValue.c_str(), video->ResolutionValue.c_str(), video->QualityValue.c_str(),
                    FALSE, FALSE);
    video->dwSleepInSec = 5;
  }
  CAMERA_PARAM_INI flags = AllFlags();
  return IPCamSaveVideoParamInIni(param, video, &flags);
}

// Kept as code, not a table: the lists follow the model's capabilities (H.264, bit-rate and frame-rate models).
BOOL PanasonicGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  const int index = PanasonicGetModelIndex(param->ModelName);
  const PANA_LITE_MODEL_PARAM* row = kPanasonicModels.At(index);
  if (row == nullptr) return FALSE;
  const bool hasMpeg4 = strstr(row->VideoCodecDesc, "MPEG4") != nullptr;
  const bool hasH264 = strstr(row->VideoCodecDesc, "H264") != nullptr;
  const bool h264Model = PanasonicSupportH264Model(param) == 1;
  const bool rateModel = PanasonicSupportFrameRateModel(param) == 1;
  const bool bitRateModel = PanasonicSupportBitRateModel(param) == 1;
  const bool blc2x0 = PanasonicModelIn(index, {pmt_BL_C210, pmt_BL_C230});
  video->bHasAudio = row->AudioCodec != 0 ? TRUE : FALSE;

  CAMERA_PARAM_INI flags = AllFlags();
  bool reset = !IPCamLoadVideoParamFromIni(param, video, &flags);
  if (!reset) {
    if (!video->bHasAudio) video->bEnableAudio = FALSE;
    reset = (video->VideoFormatValue == COMPRESS_MPEG4 && !hasMpeg4) ||
            (video->VideoFormatValue == COMPRESS_H264 && !hasH264);
  }
  if (!reset && h264Model) {
    char format[16] = "";
    char largest[32] = "";
    GetFormatAndMaxResolution(param, format, largest);
    const char* wanted = video->VideoFormatValue == COMPRESS_H264    ? "H.264"
                         : video->VideoFormatValue == COMPRESS_MPEG4 ? "MPEG-4"
                                                                     : "MJPEG";
    const char* wantedLargest = Contains(video->ResolutionValue, "1280") ? "1280x960" : "640x480";
    const bool mjpeg = strcmp(wanted, "MJPEG") == 0;
    if (!blc2x0) {
      if (strcmp(wantedLargest, "1280x960") == 0 || !mjpeg ||
          (strstr(largest, "1280") != nullptr && strcmp(format, "MJPEG") != 0)) {
        SetFormatAndMaxResolution(param, wanted, wantedLargest, nullptr);
      }
    } else if ((video->VideoFormatValue == COMPRESS_H264 && strcmp(format, "H.264") != 0) ||
               (video->VideoFormatValue == COMPRESS_MPEG4 && strcmp(format, "MPEG-4") != 0)) {
      video->VideoFormatValue = COMPRESS_MJPEG;
    }
  }
  if (reset) {
    video->VideoFormatValue = COMPRESS_MJPEG;
    video->ResolutionValue = "640x480";
    video->QualityValue = "Standard";
    video->bHasAudio = video->bEnableAudio = row->AudioCodec != 0 ? TRUE : FALSE;
    video->FramerateValue = rateModel ? "30" : "N/A";
    // The defaults are the values to apply: without the change marks the
    // writer would put its own frame rate and quality in their place.
    const BOOL rateChanged = video->bFramerateChanged;
    const BOOL sizeChanged = video->bResolutionChanged;
    const BOOL qualityChanged = video->bQualityChanged;
    video->bFramerateChanged = video->bResolutionChanged = video->bQualityChanged = TRUE;
    PanasonicSetVideoParam(param, video);
    video->bFramerateChanged = rateChanged;
    video->bResolutionChanged = sizeChanged;
    video->bQualityChanged = qualityChanged;
  }
  if (video->VideoFormatValue != COMPRESS_MJPEG) {
    if (!HasClass(video->ResolutionValue)) video->ResolutionValue = "640x480";
    const BOOL h264 = video->VideoFormatValue == COMPRESS_H264 ? TRUE : FALSE;
    char rate[8] = "";
    if (GetFramerateValue(param, video->ResolutionValue.c_str(), rate, h264)) video->FramerateValue = rate;
    if (bitRateModel) {
      char low[64] = "";
      char high[64] = "";
      if (GetBitrateValue(param, video->ResolutionValue.c_str(), low, high, h264)) video->QualityValue = high;
    }
  }
  video->FramerateNameList = video->FramerateValueList = "N/A";
  video->ResolutionNameList = "640x480;320x240";
  if (video->VideoFormatValue == COMPRESS_MPEG4 && bitRateModel && !h264Model) {
    TakeQualities(kMpeg4Qualities, video);
  } else if (video->VideoFormatValue != COMPRESS_MJPEG && h264Model) {
    TakeQualities(kH264Qualities, video);
  } else {
    video->QualityNameList = video->QualityValueList = "Motion;Standard;Clarity";
  }
  if (index == pmt_BB_HCM515) {
    video->ResolutionNameList = "1280x1024;640x480;320x240;192x144";
    video->FramerateNameList = video->FramerateValueList = "5;10;15;20;25;30";
  } else if (h264Model) {
    if (row->IsMegaPixel) {
      video->ResolutionNameList = "1280x960;640x480;320x240;192x144";
    } else if (blc2x0 && video->VideoFormatValue == COMPRESS_H264) {
      video->ResolutionNameList = "640x480;320x240";
    } else {
      video->ResolutionNameList = "640x480;320x240;192x144";
    }
    video->FramerateNameList = video->FramerateValueList = "5;10;15;30";
  } else if (rateModel) {
    video->ResolutionNameList = "640x480;320x240;192x144";
    video->FramerateNameList = video->FramerateValueList = "5;10;15;20;25;30";
  } else if (row->MaxWidth > 640 && row->MaxHeight > 480 && row->IsMegaPixel) {
    video->ResolutionNameList = "1280x1024;640x480;320x240";
  }
  video->ResolutionValueList = video->ResolutionNameList;
  video->VideoFormatList = 1u << COMPRESS_MJPEG;
  if (hasMpeg4) video->VideoFormatList |= 1u << COMPRESS_MPEG4;
  if (hasH264) video->VideoFormatList |= 1u << COMPRESS_H264;
  return TRUE;
}
