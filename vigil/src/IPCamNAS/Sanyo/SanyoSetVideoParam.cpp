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

namespace {

// One write: the series, what the status page said and the values asked.
struct Order {
  const Writer& w;
  SANYO_SERIES series;
  bool stream1;  // HD_1, HD_3 and HD_4 name their stream in the order
  const char* submit;
  int qtyMode;
  int aspect;
  const CAMERA_VIDEO_PARAM* video;
  bool mjpeg, h264;
  int r;  // the resolution's number
  QvString res, rate, quality;
  LITE_PROTOCOL protocol;
};

// The status keys of a series: the priority (quality or bit rate) when it
// has one, and the picture shape. False for a series without an order.
bool ReadStatus(const std::string& status, SANYO_SERIES series, bool stream1, int* qtyMode, int* aspect) {
  const char* priority = stream1 ? "stream1_priority:(" : series == Series_HD_2 ? "h264_priority_sw:(" : nullptr;
  if (priority == nullptr && series != Series_HD_5) return series == Series_SanyoUnknown;
  if (priority != nullptr && !SanyoGetOptionsAsInt(status.c_str(), priority, *qtyMode)) return false;
  return SanyoGetOptionsAsInt(status.c_str(), "aspect_ratio:(", *aspect) != FALSE;
}

// A stream-1 series asked for a size of the other picture shape switches
// the shape first.
bool SwitchesRatio(const Order& o) {
  if (!o.stream1) return false;
  if (o.aspect == 0) return o.r == 4 && (o.mjpeg || o.h264);
  if (o.series == Series_HD_3) return (o.mjpeg && o.r == 6) || (o.h264 && o.r == 5);
  return (o.mjpeg && o.r == 7) || (o.h264 && o.r == 5);
}

// Stream-1 series: the codec order, the transport and audio order, and the
// submit that the caller sends.
bool Stream1Orders(const Order& o, QvString* path) {
  if (o.mjpeg) {
    *path += QvString().Format("stream_set=0&codec=0&resol=%s&frame_rate=%s", o.res.c_str(), o.rate.c_str());
  } else if (o.h264 && o.aspect != 0) {
    *path +=
        QvString().Format("stream_set=0&codec=1&gop_interval=30&resol=%s&frame_rate=%s", o.res.c_str(), o.rate.c_str());
  } else if (o.h264) {
    *path += QvString().Format("stream_set=0&codec=1&resol=%s&frame_rate=%s", o.res.c_str(), o.rate.c_str());
  } else {
    return false;
  }
  *path += QvString().Format(o.qtyMode == 0 ? "&picture_quality=%s" : "&picture_bitrate=%s", o.quality.c_str());
  if (!o.w.Send(*path)) return false;
  CamSleepMs(CamTiming().orderGapMs);
  const QvString transport = TransportWord(o.protocol, "str_protocol", 0);
  const int audio = o.video->bEnableAudio ? 1 : 0;
  if (transport.empty() || !o.w.Send(QvString().Format("/cgi-bin/client.cgi?%s&livestream=0&snd_recv=%d&submit_flag=1",
                                                       transport.c_str(), audio))) {
    return false;
  }
  CamSleepMs(CamTiming().orderGapMs);
  *path = "/cgi-bin/codec_stream.cgi?";
  if (o.series == Series_HD_1) {
    *path += QvString().Format("%s=1", o.submit);
  } else {
    *path += QvString().Format("audio_sw=%d&%s=1", audio, o.submit);
  }
  return true;
}

// HD_2: the shape travels in the order, the wide sizes numbered from 4.
bool Hd2Order(const Order& o, QvString* path) {
  const int wide = o.r < 4 ? 0 : 1;
  const QvString shown = o.r < 4 ? o.res : QvString().Format("%d", o.r - 4);
  if (o.mjpeg) {
    *path += QvString().Format("aspect_ratio=%d&jpeg_resol=%s&jpeg_quality=%s&jframe_rate_admin=%s", wide,
                               shown.c_str(), o.quality.c_str(), o.rate.c_str());
    return true;
  }
  if (!o.h264) return false;
  const QvString transport = TransportWord(o.protocol, "h264_protocol", 0);
  if (transport.empty()) return false;
  *path += QvString().Format("aspect_ratio=%d&h264_resol=%s", wide, shown.c_str());
  *path += QvString().Format(o.qtyMode == 0 ? "&h264_priority_sw=0&h264_quality=%s&h264_frame_rate=%s"
                                            : "&h264_priority_sw=1&h264_bitrate=%s&h264_frame_rate=%s",
                             o.quality.c_str(), o.rate.c_str());
  *path += "&";
  *path += transport;
  return true;
}

// HD_5 MJPEG: the shape is its own order first; the rates are codes.
bool Hd5MjpegOrder(const Order& o, QvString* path) {
  static const struct {
    const char* value;
    int code;
  } kFps[] = {{"1", 6}, {"2", 7}, {"3", 8}, {"4", 9}, {"5", 12}};
  int matchFPS = -1;
  for (const auto& f : kFps) {
    if (o.video->FramerateValue == f.value) matchFPS = f.code;
  }
  if (matchFPS < 0) return false;
  int shown = o.r;
  if (o.r < 3) {
    if (o.aspect != 0 && !o.w.Aspect(0)) return false;
  } else if (o.r <= 6) {
    if (o.aspect == 0 && !o.w.Aspect(1)) return false;
    shown = o.r - 3;
  } else {
    if (o.aspect != 2 && !o.w.Aspect(2)) return false;
    shown = o.r - 3;
  }
  *path += QvString().Format("jpeg_resol=%d&jpeg_quality=%s&jframe_rate_admin=%d", shown, o.quality.c_str(), matchFPS);
  return true;
}

bool Hd5H264Order(const Order& o, QvString* path) {
  const QvString transport = TransportWord(o.protocol, "rtsp_rtp", 1);
  if (transport.empty()) return false;
  int shown = o.r;
  if (o.r < 5) {
    if (o.r == 4 && o.aspect != 3 && !o.w.Aspect(3)) return false;
    if (o.aspect == 1 && !o.w.Aspect(0)) return false;
  } else {
    if (o.aspect != 1 && !o.w.Aspect(1)) return false;
    shown = o.r - 5;
  }
  *path +=
      QvString().Format("h264_resol=%d&h264_quality=%s&h264_frame_rate=%s", shown, o.quality.c_str(), o.rate.c_str());
  *path += "&";
  *path += transport;
  return true;
}

// A codec change first runs the new codec at a small size; the values asked
// follow on the next write. The shape to reset first, -1 for none.
struct CodecSwitch {
  const char* mjpeg;
  int mjpegShapeFrom;
  const char* h264;
  int h264ShapeFrom;
};
const CodecSwitch kStream1Switch{"stream_set=0&codec=0&resol=1&frame_rate=7", -1,
                                 "stream_set=0&codec=1&resol=1&gop_interval=30&frame_rate=2", -1};
const CodecSwitch kHd2Switch{"jpeg_resol=1&jpeg_quality=1&jframe_rate_admin=7", -1,
                             "h264_resol=1&h264_priority_sw=0&h264_quality=1&h264_frame_rate=1", -1};
const CodecSwitch kHd5Switch{"jpeg_resol=1&jpeg_quality=1&jframe_rate_admin=11", 3,
                             "h264_resol=1&h264_quality=1&h264_frame_rate=1", 2};

bool CodecSwitchOrder(const Order& o, eCompressType format, QvString* path) {
  const CodecSwitch& row = o.stream1 ? kStream1Switch : o.series == Series_HD_2 ? kHd2Switch : kHd5Switch;
  if (!o.mjpeg && !o.h264) {
    QV_ASSERT_FAILF("Sanyo format %d", format);
    return false;
  }
  const int shapeFrom = o.mjpeg ? row.mjpegShapeFrom : row.h264ShapeFrom;
  if (shapeFrom >= 0 && o.aspect == shapeFrom && !o.w.Aspect(0)) return false;
  *path += o.mjpeg ? row.mjpeg : row.h264;
  if (!o.stream1) return true;
  if (!o.w.Send(*path)) return false;
  CamSleepMs(CamTiming().orderGapMs);
  *path = QvString().Format("/cgi-bin/codec_stream.cgi?%s=1", o.submit);
  return true;
}

// The seconds the camera takes to restart its encoder after the write.
DWORD SettleSeconds(SANYO_SERIES series, bool switchRatio) {
  switch (series) {
    case Series_HD_1:
    case Series_HD_4: return 20;
    case Series_HD_3: return switchRatio ? 60 : 40;
    default: return 15;
  }
}

}  // namespace

// Code, not a table: each series spells its orders its own way, with shape switches between them.
BOOL SanyoSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  const SANYO_MODEL_PARAM* row = kSanyoModels.At(SanyoGetCamIndex(connParam->ModelName));
  if (row == nullptr || !IsSafeString(connParam->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const SANYO_SERIES series = row->Series;
  const bool stream1 = series == Series_HD_1 || series == Series_HD_3 || series == Series_HD_4;
  const char* submit = series == Series_HD_1                            ? "submit"
                       : series == Series_HD_3 || series == Series_HD_4 ? "submit_sw"
                                                                        : "";
  Writer w{connParam, "", QvString()};
  if (!Build64Auth(connParam->UserName, connParam->Password, w.base64, sizeof(w.base64))) return FALSE;
  if (!SanyoGetCookie(connParam, w.cookie, w.base64, FALSE)) return FALSE;

  std::string status;
  if (!SanyoReadStatus(connParam, "/cgi-bin/codec_stream.cgi?status=1", w.base64, w.cookie, false, kStatusLimit,
                       &status))
    return FALSE;
  int qtyMode = 0, aspect = 0;
  if (!ReadStatus(status, series, stream1, &qtyMode, &aspect)) return FALSE;

  CAMERA_VIDEO_PARAM old;
  CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, FALSE};
  if (!IPCamLoadVideoParamFromIni(connParam, &old, &formatOnly)) old.VideoFormatValue = COMPRESS_MJPEG;
  if (series < Series_HD_1 || series > Series_HD_5) return FALSE;

  const eCompressType format = videoParam->VideoFormatValue;
  const Order o{w,
                series,
                stream1,
                submit,
                qtyMode,
                aspect,
                videoParam,
                format == COMPRESS_MJPEG,
                format == COMPRESS_H264,
                atoi(videoParam->ResolutionValue.c_str()),
                V(videoParam->ResolutionValue),
                V(videoParam->FramerateValue),
                V(videoParam->QualityValue),
                connParam->Protocol};
  const bool switchRatio = SwitchesRatio(o);
  QvString path = "/cgi-bin/codec_stream.cgi?";
  bool ok = true;
  if (old.VideoFormatValue != format && !switchRatio) {
    ok = CodecSwitchOrder(o, format, &path);
  } else if (switchRatio) {
    path += QvString().Format("aspect_ratio=%d&%s=1", aspect != 0 ? 0 : 1, submit);
  } else if (stream1) {
    ok = Stream1Orders(o, &path);
  } else if (series == Series_HD_2) {
    ok = Hd2Order(o, &path);
  } else {
    ok = o.mjpeg ? Hd5MjpegOrder(o, &path) : o.h264 && Hd5H264Order(o, &path);
  }
  if (!ok) return FALSE;

  BOOL result = w.Send(path) ? TRUE : FALSE;
  if (!IPCamSaveVideoParamInIni(connParam, videoParam, &formatOnly)) result = FALSE;
  videoParam->dwSleepInSec = SettleSeconds(series, switchRatio);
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
    default: return FALSE;
  }
  return SanyoSendCGI(connParam->HostIP, static_cast<int>(connParam->Port), path, base64, cookie);
}
