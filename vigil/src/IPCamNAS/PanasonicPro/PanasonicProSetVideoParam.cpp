// PanasonicProSetVideoParam: the chosen video settings sent to a camera in
// its series' dialect, and stored once the camera took every request.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kInfoSize = 4096;
constexpr DWORD kModeSettleMs = 1500;
constexpr DWORD kStreamSettleMs = 500;

bool Is(const QvString& text, std::initializer_list<const char*> values) {
  for (const char* v : values) {
    if (text == v) return true;
  }
  return false;
}

bool TypeIn(PanasonicProModleTypeEnum type, std::initializer_list<PanasonicProModleTypeEnum> types) {
  for (PanasonicProModleTypeEnum t : types) {
    if (type == t) return true;
  }
  return false;
}

// The camera's resolution code of a resolution text.
const char* ResolutionCode(const QvString& resolution) {
  if (Is(resolution, {"2048x1536", "2048"})) return "2048";
  if (Is(resolution, {"1280x960", "1280x720", "1280"})) return "1280";
  if (Is(resolution, {"960x720", "960"})) return "960";
  if (Is(resolution, {"640x480", "640x360", "VGA", "640"})) return "640";
  return "320";
}

// The three qualities of the MPEG-4 and H.264 streams.
void ToStreamQuality(QvString& quality) {
  if (Is(quality, {"SuperFine", "2", "3"})) {
    quality = "Fine";
  } else if (Is(quality, {"4", "6", "7"})) {
    quality = "Normal";
  } else if (quality == "8") {
    quality = "Low";
  }
}

int JpegQualityDigit(const QvString& quality) {
  switch (quality.empty() ? '\0' : quality[0]) {
    case '0':
    case 'S': return 0;
    case '1':
    case 'F': return 1;
    case '9':
    case 'L': return 9;
    case '2':
    case '3':
    case '4':
    case '6':
    case '7':
    case '8': return quality[0] - '0';
    default: return 5;  // '5', 'N' and anything else
  }
}

QvString Enc(const QvString& value) { return CamPercentEncode(value.c_str()); }

int Refresh(const QvString& rate) {
  if (rate == "Fast") return 0;
  if (rate == "Middle") return 300;
  if (rate == "VerySlow") return 5000;
  return 1000;  // "Slow" and any other name
}

// The old WV-NM100: one combined order.
bool SendNm100(const CamHttpTarget& cam, const CAMERA_VIDEO_PARAM& video) {
  const QvString refresh = video.FramerateValue.empty()
                               ? QvString("jpeg_refresh=300")
                               : QvString().Format("jpeg_refresh=%d", Refresh(video.FramerateValue));
  const QvString& size = video.ResolutionValue;
  const QvString& quality = video.QualityValue;
  QvString mode, sizePart, qualityPart;
  if (video.VideoFormatValue == COMPRESS_MJPEG) {
    mode = "opmode=jpeg";
    sizePart.Format("jpeg_size=%s", size == "320x240" ? "qvga" : size == "160x120" ? "qqvga" : "vga");
    qualityPart.Format("jpeg_quality=%s", quality == "Fine"     ? "fine"
                                          : quality == "Normal" ? "normal"
                                          : quality == "Low"    ? "rough"
                                                                : "superfine");
  } else {
    mode = "opmode=mpeg";
    sizePart.Format("mpeg_size=%s", size == "160x120" ? "qcif" : "cif");
    qualityPart.Format("mpeg_quality=%s", quality == "Normal" ? "normal" : quality == "Low" ? "rough" : "fine");
  }
  const QvString path = QvString().Format("/cgi-bin/mode?%s&%s&%s&%s&%s", mode.c_str(), refresh.c_str(),
                                          "mpeg_bandwidth=unlimited", sizePart.c_str(), qualityPart.c_str());
  const bool ok = CamHttpSend(cam, path.c_str(), CamTiming().recvMs) != FALSE;
  CamSleepMs(kModeSettleMs);
  return ok;
}

const char* AudioValue(PanasonicProModleTypeEnum type, BOOL enable) {
  if (TypeIn(type, {PanasonicPro_WV_NP1000, PanasonicPro_WV_NP1004, PanasonicPro_WV_NP240, PanasonicPro_WV_NP244,
                    PanasonicPro_WV_NF284, PanasonicPro_DG_NP240, PanasonicPro_DG_NP244, PanasonicPro_DG_NF282})) {
    return enable ? "1" : "0";
  }
  if (type == PanasonicPro_DG_SF334) return enable ? "in" : "off";
  if (type == PanasonicPro_WJ_NT314 && enable) return "inout";
  return enable ? "inout_full" : "out";
}

// The new series: audio, stream mode, then the order of the format.
bool SendNewSeries(const CamHttpTarget& cam, const PANAPRO_LITE_MODEL_PARAM& row, long channel,
                   CAMERA_VIDEO_PARAM& video) {
  const DWORD waitMs = CamTiming().recvMs;
  std::vector<char> info(kInfoSize, '\0');
  char mpeg4Rate[8] = "";
  char h264Rate[8] = "";
  if (CamHttpRead(cam, "/cgi-bin/getinfo?FILE=1", info.data(), kInfoSize, CamTiming().detectMs)) {
    if (video.VideoFormatValue == COMPRESS_MPEG4) {
      PanasonicProGetOptionsAsString(info.data(), "iBitrate", mpeg4Rate, sizeof(mpeg4Rate));
    } else if (video.VideoFormatValue == COMPRESS_H264) {
      PanasonicProGetOptionsAsString(info.data(), "iBitrate_h264", h264Rate, sizeof(h264Rate));
    }
  }
  if (!video.bResolutionChanged) video.ResolutionValue = "640x480";
  if (!video.bFramerateChanged) video.FramerateValue = "5";
  if (!video.bQualityChanged) video.QualityValue = "Fine";

  bool ok = true;
  if (row.AudioCodec != 0) {
    const QvString path = QvString("/cgi-bin/set_audio?audio=") + AudioValue(row.type, video.bEnableAudio);
    ok = CamHttpSend(cam, path.c_str(), waitMs) != FALSE;
  }
  QvString priority;
  if (ok &&
      TypeIn(row.type, {PanasonicPro_WV_NP502, PanasonicPro_WV_NW502, PanasonicPro_WV_SC385, PanasonicPro_WV_SW395,
                        PanasonicPro_WV_SP102, PanasonicPro_WV_SP105, PanasonicPro_WV_SP302, PanasonicPro_WV_SP305,
                        PanasonicPro_WV_SP306, PanasonicPro_WV_SF332, PanasonicPro_WV_SF335, PanasonicPro_WV_SF336,
                        PanasonicPro_DG_SF334, PanasonicPro_WJ_GXE500})) {
    const bool both = strstr(row.VideoCodecDesc, "MPEG4") != nullptr && strstr(row.VideoCodecDesc, "H264") != nullptr;
    if (both && (video.VideoFormatValue == COMPRESS_MPEG4 || video.VideoFormatValue == COMPRESS_H264)) {
      ok = CamHttpSend(cam,
                       video.VideoFormatValue == COMPRESS_MPEG4 ? "/cgi-bin/set_stream?stream_mode=0"
                                                                : "/cgi-bin/set_stream?stream_mode=1",
                       waitMs) != FALSE;
      CamSleepMs(kStreamSettleMs);
    }
    if (video.bFramerateChanged) priority = "&f_priority=1&nr_framerate=" + Enc(video.FramerateValue);
  }
  if (!ok) return false;

  char scratch[kInfoSize];
  if (video.VideoFormatValue == COMPRESS_MPEG4) {
    const char* res = ResolutionCode(video.ResolutionValue);
    if (!Is(video.ResolutionValue, {"640x480", "320x240", "640", "320"})) {
      video.ResolutionValue = "640x480";
      res = "640";
    }
    ToStreamQuality(video.QualityValue);
    // The camera wants its RTSP mode asked before the order; the answer
    // changes nothing.
    CamHttpRead(cam, "/cgi-bin/getdata?req=RTSPMODE&RTSPPORT", scratch, sizeof(scratch), waitMs);
    const QvString path = QvString().Format(
        "/cgi-bin/set_mpeg?mpeg_transmit=1&mpeg_bandwidth=%s&mpeg_resolution=%s&mpeg_quality=%s%s&set_kind=2",
        CamPercentEncode(mpeg4Rate).c_str(), res, Enc(video.QualityValue).c_str(), priority.c_str());
    return CamHttpSend(cam, path.c_str(), waitMs) != FALSE;
  }
  if (video.VideoFormatValue == COMPRESS_H264) {
    const char* res = ResolutionCode(video.ResolutionValue);
    // The newer cameras refuse a megapixel stream under 256 kbit/s.
    if (row.series == PanasonicPro_Series_WV_NewEx && strstr(video.QualityNameList.c_str(), "disable") == nullptr &&
        Is(video.ResolutionValue, {"1280x960", "1280x720", "1280"}) && atoi(h264Rate) <= 255) {
      strcpy(h264Rate, "256");
    }
    if (!Is(video.ResolutionValue,
            {"1280x960", "1280x720", "640x480", "640x360", "320x240", "320x180", "1280", "640", "320"})) {
      video.ResolutionValue = "1280x960";
      res = "1280";
    }
    ToStreamQuality(video.QualityValue);
    CamHttpRead(cam, "/cgi-bin/getdata?req=H264RTSPMODE", scratch, sizeof(scratch), waitMs);
    const QvString path = QvString().Format(
        "/cgi-bin/set_h264?h264_transmit=1&h264_bandwidth=%s&h264_resolution=%s&h264_quality=%s%s&set_kind=2",
        CamPercentEncode(h264Rate).c_str(), res, Enc(video.QualityValue).c_str(), priority.c_str());
    return CamHttpSend(cam, path.c_str(), waitMs) != FALSE;
  }
  QvString res = ResolutionCode(video.ResolutionValue);
  if (TypeIn(row.type, {PanasonicPro_WV_NP1000, PanasonicPro_WV_NP1004})) {
    if (res == "1280") {
      // Full scan gives at most 15 pictures a second.
      if (video.FramerateValue == "30") video.FramerateValue = "15";
      ok = CamHttpSend(cam, "/cgi-bin/set_imagemode?scanmode=full", waitMs) != FALSE;
      res = "max";
    } else if (res == "960") {
      ok = CamHttpSend(cam, "/cgi-bin/set_imagemode?scanmode=partial", waitMs) != FALSE;
      res = "max";
    }
  }
  if (!ok) return false;
  const int digit = JpegQualityDigit(video.QualityValue);
  QvString path;
  if (row.type == PanasonicPro_WJ_GXE500 && channel > 1) {
    path.Format("/cgi-bin/set_jpeg?jpeg_interval_ch%ld=%s&jpeg_resolution_ch%ld=%s&jpeg_quality_ch%ld=%d&set_kind=1",
                channel, Enc(video.FramerateValue).c_str(), channel, res.c_str(), channel, digit);
  } else {
    path.Format("/cgi-bin/set_jpeg?jpeg_interval=%s&jpeg_resolution=%s&jpeg_quality=%d&set_kind=1",
                Enc(video.FramerateValue).c_str(), res.c_str(), digit);
  }
  return CamHttpSend(cam, path.c_str(), waitMs) != FALSE;
}

}  // namespace

// Kept as code, not a table: the orders follow the series.
BOOL PanasonicProSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  const PANAPRO_LITE_MODEL_PARAM* row = kPanasonicProModels.At(PanasonicProGetModelIndex(param->ModelName));
  if (row == nullptr) return FALSE;
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  bool ok = true;
  if (row->series == PanasonicPro_Series_WV_Old) {
    if (row->type == PanasonicPro_WV_NM100) ok = SendNm100(target.cam, *video);
  } else if (row->series == PanasonicPro_Series_WV_New || row->series == PanasonicPro_Series_WV_NewEx) {
    ok = SendNewSeries(target.cam, *row, param->Channel, *video);
  }
  if (!ok) return FALSE;
  CAMERA_PARAM_INI flags{TRUE, TRUE, video->FramerateValue.empty() ? FALSE : TRUE, TRUE, TRUE};
  return IPCamSaveVideoParamInIni(param, video, &flags);
}
