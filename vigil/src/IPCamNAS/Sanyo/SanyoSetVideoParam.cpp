// The Sanyo video settings writer and the stream-transport order.
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kStatusLimit = 4096;

// The transport word of a protocol in one of the three dialects; empty for
// another protocol.
QvString TransportWord(LITE_PROTOCOL protocol, const char* key, int udp) {
  int value = -1;
  if (protocol == LITE_PROTOCOL_UDP) value = udp;
  if (protocol == LITE_PROTOCOL_TCP) value = udp + 1;
  if (protocol == LITE_PROTOCOL_HTTP) value = udp + 2;
  if (value < 0) return QvString();
  return QvString().Format("%s=%d", key, value);
}

// One writer call: the camera, its account and session.
struct Writer {
  LITE_CONNECT_PARAM* p;
  char base64[128];
  QvString cookie;

  bool Send(const QvString& path) const {
    return SanyoSendCGI(p->HostIP, static_cast<int>(p->Port), path, base64, cookie) != FALSE;
  }
  // The picture-shape mode, then the camera's wait for it.
  bool Aspect(int mode) const {
    if (!Send(QvString().Format("/cgi-bin/aspect.cgi?aspect_ratio=%d", mode))) return false;
    CamSleepMs(CamTiming().settingsSettleMs);
    return true;
  }
};

// A value as it goes into the query: encoded, so it cannot add an order.
QvString V(const QvString& value) { return CamPercentEncode(value.c_str()); }

}  // namespace

BOOL SanyoSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  const SANYO_MODEL_PARAM* row = kSanyoModels.At(SanyoGetCamIndex(connParam->ModelName));
  if (row == nullptr || !IsSafeString(connParam->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const SANYO_SERIES series = row->Series;
  const bool stream1 = series == Series_HD_1 || series == Series_HD_3 || series == Series_HD_4;
  const char* submit = series == Series_HD_1 ? "submit" : series == Series_HD_3 || series == Series_HD_4 ? "submit_sw" : "";
  Writer w{connParam, "", QvString()};
  if (!Build64Auth(connParam->UserName, connParam->Password, w.base64, sizeof(w.base64))) return FALSE;
  if (!SanyoGetCookie(connParam, w.cookie, w.base64, FALSE)) return FALSE;

  std::string status;
  if (!SanyoReadStatus(connParam, "/cgi-bin/codec_stream.cgi?status=1", w.base64, w.cookie, false, kStatusLimit,
                       &status))
    return FALSE;
  int qtyMode = 0, aspect = 0;
  bool read = true;
  if (stream1) {
    read = SanyoGetOptionsAsInt(status.c_str(), "stream1_priority:(", qtyMode) &&
           SanyoGetOptionsAsInt(status.c_str(), "aspect_ratio:(", aspect);
  } else if (series == Series_HD_2) {
    read = SanyoGetOptionsAsInt(status.c_str(), "h264_priority_sw:(", qtyMode) &&
           SanyoGetOptionsAsInt(status.c_str(), "aspect_ratio:(", aspect);
  } else if (series == Series_HD_5) {
    read = SanyoGetOptionsAsInt(status.c_str(), "aspect_ratio:(", aspect) != FALSE;
  } else if (series != Series_SanyoUnknown) {
    return FALSE;
  }
  if (!read) return FALSE;

  CAMERA_VIDEO_PARAM old;
  CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, FALSE};
  if (!IPCamLoadVideoParamFromIni(connParam, &old, &formatOnly)) old.VideoFormatValue = COMPRESS_MJPEG;
  if (series < Series_HD_1 || series > Series_HD_5) return FALSE;

  const eCompressType format = videoParam->VideoFormatValue;
  const bool mjpeg = format == COMPRESS_MJPEG, h264 = format == COMPRESS_H264;
  const int r = atoi(videoParam->ResolutionValue.c_str());
  bool switchRatio = false;
  if (stream1) {
    if (aspect == 0)
      switchRatio = r == 4 && (mjpeg || h264);
    else if (series == Series_HD_3)
      switchRatio = (mjpeg && r == 6) || (h264 && r == 5);
    else
      switchRatio = (mjpeg && r == 7) || (h264 && r == 5);
  }
  const QvString res = V(videoParam->ResolutionValue), rate = V(videoParam->FramerateValue),
                 quality = V(videoParam->QualityValue);
  const LITE_PROTOCOL protocol = connParam->Protocol;
  QvString path = "/cgi-bin/codec_stream.cgi?";

  if (old.VideoFormatValue == format || switchRatio) {
    if (stream1) {
      if (switchRatio) {
        path += QvString().Format("aspect_ratio=%d&%s=1", aspect != 0 ? 0 : 1, submit);
      } else {
        if (mjpeg)
          path += QvString().Format("stream_set=0&codec=0&resol=%s&frame_rate=%s", res.c_str(), rate.c_str());
        else if (h264 && aspect != 0)
          path += QvString().Format("stream_set=0&codec=1&gop_interval=30&resol=%s&frame_rate=%s", res.c_str(),
                                    rate.c_str());
        else if (h264)
          path += QvString().Format("stream_set=0&codec=1&resol=%s&frame_rate=%s", res.c_str(), rate.c_str());
        else
          return FALSE;
        path += QvString().Format(qtyMode == 0 ? "&picture_quality=%s" : "&picture_bitrate=%s", quality.c_str());
        if (!w.Send(path)) return FALSE;
        CamSleepMs(CamTiming().orderGapMs);
        const QvString transport = TransportWord(protocol, "str_protocol", 0);
        if (transport.empty() ||
            !w.Send(QvString().Format("/cgi-bin/client.cgi?%s&livestream=0&snd_recv=%d&submit_flag=1",
                                      transport.c_str(), videoParam->bEnableAudio ? 1 : 0)))
          return FALSE;
        CamSleepMs(CamTiming().orderGapMs);
        path = "/cgi-bin/codec_stream.cgi?";
        if (series == Series_HD_1)
          path += QvString().Format("%s=1", submit);
        else
          path += QvString().Format("audio_sw=%d&%s=1", videoParam->bEnableAudio ? 1 : 0, submit);
      }
    } else if (series == Series_HD_2) {
      if (mjpeg) {
        if (r < 4)
          path += QvString().Format("aspect_ratio=0&jpeg_resol=%s&jpeg_quality=%s&jframe_rate_admin=%s", res.c_str(),
                                    quality.c_str(), rate.c_str());
        else
          path += QvString().Format("aspect_ratio=1&jpeg_resol=%d&jpeg_quality=%s&jframe_rate_admin=%s", r - 4,
                                    quality.c_str(), rate.c_str());
      } else if (h264) {
        const QvString transport = TransportWord(protocol, "h264_protocol", 0);
        if (transport.empty()) return FALSE;
        if (r < 4)
          path += QvString().Format("aspect_ratio=0&h264_resol=%s", res.c_str());
        else
          path += QvString().Format("aspect_ratio=1&h264_resol=%d", r - 4);
        path += QvString().Format(qtyMode == 0 ? "&h264_priority_sw=0&h264_quality=%s&h264_frame_rate=%s"
                                               : "&h264_priority_sw=1&h264_bitrate=%s&h264_frame_rate=%s",
                                  quality.c_str(), rate.c_str());
        path += "&";
        path += transport;
      } else {
        return FALSE;
      }
    } else {  // Series_HD_5
      if (mjpeg) {
        static const struct {
          const char* value;
          int code;
        } kFps[] = {{"1", 6}, {"2", 7}, {"3", 8}, {"4", 9}, {"5", 12}};
        int matchFPS = -1;
        for (const auto& f : kFps)
          if (videoParam->FramerateValue == f.value) matchFPS = f.code;
        if (matchFPS < 0) return FALSE;
        int shown = r;
        if (r < 3) {
          if (aspect != 0 && !w.Aspect(0)) return FALSE;
        } else if (r <= 6) {
          if (aspect == 0 && !w.Aspect(1)) return FALSE;
          shown = r - 3;
        } else {
          if (aspect != 2 && !w.Aspect(2)) return FALSE;
          shown = r - 3;
        }
        path += QvString().Format("jpeg_resol=%d&jpeg_quality=%s&jframe_rate_admin=%d", shown, quality.c_str(),
                                  matchFPS);
      } else if (h264) {
        const QvString transport = TransportWord(protocol, "rtsp_rtp", 1);
        if (transport.empty()) return FALSE;
        int shown = r;
        if (r < 5) {
          if (r == 4 && aspect != 3 && !w.Aspect(3)) return FALSE;
          if (aspect == 1 && !w.Aspect(0)) return FALSE;
        } else {
          if (aspect != 1 && !w.Aspect(1)) return FALSE;
          shown = r - 5;
        }
        path += QvString().Format("h264_resol=%d&h264_quality=%s&h264_frame_rate=%s", shown, quality.c_str(),
                                  rate.c_str());
        path += "&";
        path += transport;
      } else {
        return FALSE;
      }
    }
  } else if (stream1) {
    if (mjpeg) {
      path += "stream_set=0&codec=0&resol=1&frame_rate=7";
    } else if (h264) {
      path += "stream_set=0&codec=1&resol=1&gop_interval=30&frame_rate=2";
    } else {
      QV_ASSERT_FAILF("Sanyo format %d", format);
      return FALSE;
    }
    if (!w.Send(path)) return FALSE;
    CamSleepMs(CamTiming().orderGapMs);
    path = QvString().Format("/cgi-bin/codec_stream.cgi?%s=1", submit);
  } else if (series == Series_HD_2) {
    if (mjpeg) {
      path += "jpeg_resol=1&jpeg_quality=1&jframe_rate_admin=7";
    } else if (h264) {
      path += "h264_resol=1&h264_priority_sw=0&h264_quality=1&h264_frame_rate=1";
    } else {
      QV_ASSERT_FAILF("Sanyo format %d", format);
      return FALSE;
    }
  } else {
    if (mjpeg) {
      if (aspect == 3 && !w.Aspect(0)) return FALSE;
      path += "jpeg_resol=1&jpeg_quality=1&jframe_rate_admin=11";
    } else if (h264) {
      if (aspect == 2 && !w.Aspect(0)) return FALSE;
      path += "h264_resol=1&h264_quality=1&h264_frame_rate=1";
    } else {
      QV_ASSERT_FAILF("Sanyo format %d", format);
      return FALSE;
    }
  }

  BOOL result = w.Send(path) ? TRUE : FALSE;
  if (!IPCamSaveVideoParamInIni(connParam, videoParam, &formatOnly)) result = FALSE;
  switch (series) {
    case Series_HD_1:
    case Series_HD_4:
      videoParam->dwSleepInSec = 20;
      break;
    case Series_HD_3:
      videoParam->dwSleepInSec = switchRatio ? 60 : 40;
      break;
    default:
      videoParam->dwSleepInSec = 15;
      break;
  }
  return result;
}

BOOL SanyoSetH264Protocol(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam, const QvString& cookie) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  const SANYO_MODEL_PARAM* row = kSanyoModels.At(SanyoGetCamIndex(connParam->ModelName));
  if (row == nullptr) return FALSE;
  char base64[128] = "";
  if (!Build64Auth(connParam->UserName, connParam->Password, base64, sizeof(base64))) return FALSE;
  const LITE_PROTOCOL protocol = connParam->Protocol;
  QvString path;
  switch (row->Series) {
    case Series_HD_1:
    case Series_HD_3:
    case Series_HD_4: {
      const QvString word = TransportWord(protocol, "str_protocol", 0);
      if (word.empty()) return FALSE;
      path.Format("/cgi-bin/client.cgi?live_stream=0&%s&submit_flag=1", word.c_str());
      break;
    }
    case Series_HD_2: {
      const QvString word = TransportWord(protocol, "h264_protocol", 0);
      if (videoParam->VideoFormatValue != COMPRESS_H264 || word.empty()) return FALSE;
      path = "/cgi-bin/codec_stream.cgi?";
      path += word;
      break;
    }
    case Series_HD_5:
      path = "/cgi-bin/codec_stream.cgi?";
      if (videoParam->VideoFormatValue == COMPRESS_H264) {
        const QvString word = TransportWord(protocol, "rtsp_rtp", 1);
        if (word.empty()) return FALSE;
        path += word;
      }
      break;
    default:
      return FALSE;
  }
  return SanyoSendCGI(connParam->HostIP, static_cast<int>(connParam->Port), path, base64, cookie);
}
