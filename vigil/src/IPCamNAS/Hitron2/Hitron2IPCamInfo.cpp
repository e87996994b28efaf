#include "IPCamNAS/Hitron2/Hitron2IPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kInfoConfigSize = 30000;
constexpr int kPageSize = 2048;
constexpr int kInfoValueSize = 512;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t cams, int32_t di, const char* audioDesc, IPCamAudioCodec audio,
                               BOOL server, int32_t width, int32_t height, BOOL mega) {
  LITE_MODEL_PARAM row = CamModelRow(name, cams, di, 0, "H264", audioDesc, audio, server, width, height, mega,
                                     qvPTZNone, qvVideoCodecH264, TRUE);
  row.Brand = LITE_BRAND_ENEO;
  return row;
}

const CamKvSyntax kValueSyntax = {" \r\n\"", 0, "\r\n\" &"};

// The integer value of key; fallback when it is missing.
int IntValue(const char* text, const char* key, int fallback) {
  char value[kInfoValueSize];
  return Hitron2GetOptionsAsString2(text, key, value, sizeof(value)) ? atoi(value) : fallback;
}

// Appends "<r> Kbps;" and "<r>;" for r = 100, 200, ... top, the last ';' cut.
void BitRates(int top, QvString& names, QvString& values) {
  names.clear();
  values.clear();
  for (int r = 100; r <= top; r += 100) {
    names += QvString().Format("%d Kbps;", r);
    values += QvString().Format("%d;", r);
  }
  names.EraseTail(";");
  values.EraseTail(";");
}

QvString FrameRates(int top) {
  QvString list;
  for (int r = 1; r <= top; ++r) list += QvString().Format(r == 1 ? "%d" : ";%d", r);
  return list;
}

// The quality name of an NX camera's quality number; null when the number
// has none (an MJPEG quality above 90).
const char* QualityName(eCompressType format, int q) {
  if (format == COMPRESS_MJPEG) {
    if (q > 90) return nullptr;
    if (q > 80) return "Very High";
    if (q > 70) return "High";
    if (q > 50) return "Middle";
    if (q > 30) return "Low";
    return "Very Low";
  }
  if (q <= 30) return "Very High";
  if (q <= 32) return "High";
  if (q <= 35) return "Middle";
  if (q <= 40) return "Low";
  return "Very Low";
}

int QualityNumber(eCompressType format, const QvString& name) {
  static const char* const kNames[] = {"Very High", "High", "Middle", "Low"};
  static const int kMjpeg[] = {90, 80, 68, 40};
  static const int kOther[] = {30, 32, 35, 40};
  for (int i = 0; i < 4; ++i) {
    if (name == kNames[i]) return format == COMPRESS_MJPEG ? kMjpeg[i] : kOther[i];
  }
  return format == COMPRESS_MJPEG ? 20 : 45;
}

const char kInfoSecondStreamGet[] = "/video/video.php?app=get&ch=1&strm=2";
const char kSecondStreamSet[] =
    "/video/video.php?app=set&ch=1&strm=2&ch1_strm2_res=320x240&ch1_strm2_fps=15&ch1_strm2_bitrate=300"
    "&ch1_strm2_fps=8";

// The NX camera's second stream back to the recorder's form, after the
// camera had time to restart its encoder.
void ResetSecondStream(const CamHttpTarget& cam) {
  CamSleepMs(CamTiming().encoderRestartMs);
  char page[kPageSize] = "";
  if (CamHttpRead(cam, "/video/roictrl.php?app=get&strm=1", page, sizeof(page), CamTiming().detectMs) &&
      IntValue(page, "roi_zoom=", -1) != 0) {
    char reply[kPageSize] = "";
    if (CamHttpRead(cam, "/video/roictrl.php?app=set&strm=2&roi_zoom_enable=1&roi_zoom=0", reply, sizeof(reply),
                    CamTiming().detectMs)) {
      CamSleepMs(CamTiming().encoderRestartMs);
    }
  }
  char second[5000] = "";
  if (CamHttpRead(cam, kInfoSecondStreamGet, second, sizeof(second), CamTiming().detectMs)) {
    char res[kInfoValueSize] = "", fps[kInfoValueSize] = "", rate[kInfoValueSize] = "";
    Hitron2GetOptionsAsString2(second, "ch1_strm2_res=", res, sizeof(res));
    Hitron2GetOptionsAsString2(second, "ch1_strm2_fps=", fps, sizeof(fps));
    Hitron2GetOptionsAsString2(second, "ch1_strm2_bitrate=", rate, sizeof(rate));
    if (strcmp(res, "320x240") != 0 || strcmp(fps, "8") != 0 || strcmp(rate, "300") != 0) {
      CamHttpSend(cam, kSecondStreamSet, CamTiming().recvMs);
    }
    CamSleepMs(CamTiming().secondStreamResetMs);
    char again[5000] = "";
    CamHttpRead(cam, kInfoSecondStreamGet, again, sizeof(again), CamTiming().detectMs);
  }
}

}  // namespace

const LITE_MODEL_PARAM sm_Hitron2ModelParam[sm_Hitron2ModelCount] = {
    Row("NXC-1301M", 1, 2, "G.711", qvACodecG711, FALSE, 1280, 720, TRUE),
    Row("NXC-1302M", 1, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NXC-1401M", 1, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NXC-1402M", 1, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NXD-1301M", 1, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NXD-1302M", 1, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NXD-1401M", 2, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NXD-1402M", 1, 2, "G.711", qvACodecG711, FALSE, 1600, 1200, TRUE),
    Row("NLC-1401", 1, 1, "G.726", qvACodecG726_24, FALSE, 704, 480, FALSE),
    Row("NLD-1401", 1, 1, "G.726", qvACodecG726_24, FALSE, 704, 480, FALSE),
    Row("NLS-1401", 1, 2, "G.726", qvACodecG726_24, TRUE, 704, 480, FALSE),
};

const IPCamInfoItem kHitron2InfoRow = {
    TRUE,
    LITE_MANUFACTORER_HITRON2,
    Hitron2AutoDetectModule,
    Hitron2GetVideoParam,
    Hitron2SetVideoParam,
    Hitron2CheckManufacturer,
    nullptr,
    Hitron2GetIOInfo,
    Hitron2IsSupportMD,
    Hitron2SupportedProtocols,
    Hitron2GetDefaultProtocol,
    Hitron2IsProtocolEnabled,
    Hitron2GetWebInterfaceUrl,
    Hitron2GetCamNumInfo,
    nullptr,
    Hitron2IsSupportDualStreaming,
    Hitron2GetSubStreamParam,
    nullptr,
};

bool Hitron2IsNX(const char* modelName) { return modelName != nullptr && strstr(modelName, "NX") != nullptr; }

BOOL Hitron2GetOptionsAsString2(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr) return FALSE;
  return CamKvText(header, opt, ret, retSize, kValueSyntax);
}

LITE_MANUFACTURER Hitron2CheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kHitron2Models.HasModel(brand, modelName) ? LITE_MANUFACTORER_HITRON2 : LITE_MANUFACTORER_NONE;
}

BOOL Hitron2GetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kHitron2Models.IOInfo(modelName, diCount, doCount);
}
BOOL Hitron2IsSupportMD(const char* modelName) { return kHitron2Models.SupportMD(modelName); }
int Hitron2GetCamNumInfo(const char* modelName) { return kHitron2Models.CamNum(modelName); }

BOOL Hitron2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kHitron2Models.PrefixRow(modelName)) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP;
}

int Hitron2SupportedProtocols(const char* modelName) {
  return kHitron2Models.Protocols(modelName, Hitron2IsProtocolEnabled);
}

LITE_PROTOCOL Hitron2GetDefaultProtocol(const char* modelName) {
  return kHitron2Models.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL Hitron2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kHitron2Models.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, false);
}

DUAL_STREAM_SUPPORT Hitron2IsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  for (const LITE_MODEL_PARAM& row : sm_Hitron2ModelParam) {
    if (strncmp(row.Name, param->ModelName, sizeof(param->ModelName)) == 0) return kDUAL_STREAM_SUPPORT_CAMERA;
  }
  return kDUAL_STREAM_SUPPORT_NONE;
}

BOOL Hitron2GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  const bool nx = param != nullptr && Hitron2IsNX(param->ModelName);
  CamFillSubStreamParam(sub, nx ? "15" : "5", "CIF", nx ? "5" : "2", "CIF");
  return TRUE;
}

BOOL Hitron2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  std::vector<char> config(kInfoConfigSize, '\0');
  if (!CamHttpRead(target.cam, "/config.txt", config.data(), kInfoConfigSize, CamTiming().detectMs)) return FALSE;
  char name[kInfoValueSize];
  if (!Hitron2GetOptionsAsString2(config.data(), "model_customer=", name, sizeof(name))) return FALSE;
  for (const LITE_MODEL_PARAM& row : sm_Hitron2ModelParam) {
    if (strstr(name, row.Name) == nullptr) continue;
    snprintf(param->ModelName, sizeof(param->ModelName), "%s", row.Name);
    param->Brand = LITE_BRAND_ENEO;
    param->Manufacturer = LITE_MANUFACTORER_HITRON2;
    return TRUE;
  }
  return FALSE;
}

// Kept as code, not a table: a failed audio page keeps the video values read before it, and the keys use the family's
// own value syntax.
BOOL Hitron2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const bool nx = Hitron2IsNX(param->ModelName);
  char page[kPageSize] = "";
  if (!CamHttpRead(target.cam, nx ? "/video/video.php?app=get&strm=1" : "/video/video.php?app=get&ch=1", page,
                   sizeof(page), CamTiming().slowInquiryMs)) {
    return FALSE;
  }
  char value[kInfoValueSize];
  if (Hitron2GetOptionsAsString2(page, "ch1_strm1_codec=", value, sizeof(value))) {
    video->VideoFormatValue = strstr(value, "H264")    ? COMPRESS_H264
                              : strstr(value, "MPEG4") ? COMPRESS_MPEG4
                                                       : COMPRESS_MJPEG;
  }
  if (Hitron2GetOptionsAsString2(page, "ch1_strm1_fps=", value, sizeof(value))) video->FramerateValue = value;
  char rateControl[kInfoValueSize] = "vbr";
  char videoMode[kInfoValueSize] = "";
  int uxga = 0, xgaplus = 0, hd = 0;
  if (nx) {
    Hitron2GetOptionsAsString2(page, "ch1_strm1_ratecontrol=", rateControl, sizeof(rateControl));
    if (strcmp(rateControl, "vbr") == 0) {
      if (Hitron2GetOptionsAsString2(page, "ch1_strm1_quality=", value, sizeof(value))) {
        const char* name = QualityName(video->VideoFormatValue, atoi(value));
        if (name != nullptr) {
          video->QualityValue = name;
        } else {
          QV_ASSERT_FAILF("Hitron2 MJPEG quality %s", value);
        }
      }
    } else if (Hitron2GetOptionsAsString2(page, "ch1_strm1_bitrate=", value, sizeof(value))) {
      video->QualityValue = value;
    }
    uxga = IntValue(page, "ch1_strm1_uxga=", 0);
    xgaplus = IntValue(page, "ch1_strm1_xgaplus=", 0);
    hd = IntValue(page, "ch1_strm1_720p=", 0);
  } else {
    Hitron2GetOptionsAsString2(page, "video_mode=", videoMode, sizeof(videoMode));
    if (Hitron2GetOptionsAsString2(page, "ch1_strm1_bitrate=", value, sizeof(value))) video->QualityValue = value;
  }
  if (Hitron2GetOptionsAsString2(page, "ch1_strm1_res=", value, sizeof(value))) video->ResolutionValue = value;

  video->bEnableAudio = FALSE;
  char audio[kPageSize] = "";
  if (!CamHttpRead(target.cam, "/audio/audio.php?app=get", audio, sizeof(audio), CamTiming().slowInquiryMs)) {
    return FALSE;
  }

  if (nx) {
    video->bFramerateExt = TRUE;
    video->FramerateNameList.clear();
    video->FramerateValueList.clear();
    const std::pair<const char*, int> ext[] = {{"xdefx", 30}, {"1600x1200", 15}, {"1280x1024", 24}};
    for (const auto& e : ext) {
      video->FramerateNameListExt.emplace_back(e.first, FrameRates(e.second));
      video->FramerateValueListExt.emplace_back(e.first, FrameRates(e.second));
    }
    if (strcmp(rateControl, "vbr") == 0) {
      video->QualityNameList = "Very High;High;Middle;Low;Very Low";
      video->QualityValueList = video->QualityNameList;
    } else {
      const QvString& size = video->ResolutionValue;
      const int top = size == "320x240"                        ? 2000
                      : size == "640x480"                      ? 3000
                      : size == "720x480" || size == "720x576" ? 4000
                                                               : 6000;
      BitRates(top, video->QualityNameList, video->QualityValueList);
    }
    QvString sizes;
    if (uxga != 0) sizes += "1600x1200;1280x1024;";
    if (xgaplus != 0) sizes += "1152x864;";
    if (hd != 0) sizes += "1280x720;";
    video->ResolutionNameList = sizes + "720x576;720x480;640x480;320x240";
    video->ResolutionValueList = video->ResolutionNameList;
    video->VideoFormatList = 1u << COMPRESS_H264;
    video->bHasAudio = FALSE;
    video->bEnableAudio = FALSE;
  } else {
    video->bFramerateExt = FALSE;
    video->ResolutionNameList = "4CIF;2CIF;CIF;QCIF;VGA;QVGA;QQVGA";
    video->ResolutionValueList = video->ResolutionNameList;
    if (strcmp(videoMode, "NTSC") == 0 || strcmp(videoMode, "PAL") == 0) {
      video->FramerateNameList = FrameRates(videoMode[0] == 'N' ? 30 : 25);
      video->FramerateValueList = video->FramerateNameList;
    }
    video->VideoFormatList = (1u << COMPRESS_MPEG4) | (1u << COMPRESS_H264);
    BitRates(4000, video->QualityNameList, video->QualityValueList);
    video->bHasAudio = TRUE;
    video->bEnableAudio = TRUE;
  }
  return TRUE;
}

// Kept as code, not a table: the order follows the series and the camera's rate control; the audio answer is checked.
BOOL Hitron2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const CamHttpTarget& cam = target.cam;
  const bool nx = Hitron2IsNX(param->ModelName);
  // The values go into request lines: encoded so that none adds a key.
  const QvString res = CamPercentEncode(video->ResolutionValue.c_str(), "-._~");
  const QvString fps = CamPercentEncode(video->FramerateValue.c_str(), "-._~");
  const QvString quality = CamPercentEncode(video->QualityValue.c_str(), "-._~");

  char rateControl[kInfoValueSize] = "vbr";
  char page[1024] = "";
  if (CamHttpRead(cam, "/video/video.php?app=get&strm=1", page, sizeof(page), CamTiming().detectMs)) {
    Hitron2GetOptionsAsString2(page, "ch1_strm1_ratecontrol=", rateControl, sizeof(rateControl));
  }
  BOOL videoDone = FALSE;
  if (video->bFormatChanged || video->bFramerateChanged || video->bQualityChanged || video->bResolutionChanged) {
    QvString order;
    if (!nx) {
      order.Format(
          "/video/video.php?ch=1&app=set&ch1_strm1_codec=%s&ch1_strm1_res=%s&ch1_strm1_fps=%s"
          "&ch1_strm1_bitrate=%s",
          video->VideoFormatValue == COMPRESS_H264 ? "H264MP" : "MPEG4ASP", res.c_str(), fps.c_str(), quality.c_str());
    } else if (strcmp(rateControl, "vbr") == 0) {
      order.Format("/video/video.php?app=set&ch=1&ch1_strm1_res=%s&ch1_strm1_fps=%s&ch1_strm1_quality=%d", res.c_str(),
                   fps.c_str(), QualityNumber(video->VideoFormatValue, video->QualityValue));
    } else {
      order.Format("/video/video.php?app=set&ch=1&ch1_strm1_res=%s&ch1_strm1_fps=%s&ch1_strm1_bitrate=%s", res.c_str(),
                   fps.c_str(), quality.c_str());
    }
    videoDone = CamHttpSend(cam, order.c_str(), CamTiming().recvMs);
    if (nx) ResetSecondStream(cam);
  }
  BOOL audioDone = TRUE;
  if (video->bAudioChanged) {
    const char* order = !video->bEnableAudio ? "/audio/audio.php?ch=1&app=set&snd1_enable=0"
                        : nx                 ? "/audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_codec=G711U"
                             : "/audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_bitrate=16&snd1_out_mute=0";
    char reply[kPageSize] = "";
    char result[kInfoValueSize] = "";
    video->dwSleepInSec = 5;
    audioDone = CamHttpRead(cam, order, reply, sizeof(reply), CamTiming().recvMs) &&
                        Hitron2GetOptionsAsString2(reply, "res=", result, sizeof(result)) && strcmp(result, "200") == 0
                    ? TRUE
                    : FALSE;
  }
  return videoDone && audioDone ? TRUE : FALSE;
}
