// ACTiSetVideoParam: the changed encoder settings written to an ACTi
// device: one combined encoder request on the TCM line (day or night
// profile), separate "/cgi-bin/mpeg4" and "/cgi-bin/encoder" requests on the
// other lines, which may restart the device.
//
// Values come from the option lists of ACTiGetVideoParam; each is
// percent-encoded into the request, and a request that would not fit its
// 2048 bytes is not sent (the call then fails) rather than cut.
#include <cstring>
#include <strings.h>

#include "IPCamNAS/ACTi/ACTiDevice.h"
#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

constexpr size_t kCommandLimit = 2048;
constexpr size_t kParameterLimit = 512;

bool IsLevel(const char* quality) {
  return strcmp(quality, "HIGH") == 0 || strcmp(quality, "MIDDLE") == 0 || strcmp(quality, "LOW") == 0;
}

QvString Enc(const QvString& value) { return CamPercentEncode(value.c_str(), ".-_~"); }

// A request built of parameters; too long a parameter or request spoils it.
class CRequest {
 public:
  explicit CRequest(const QvString& start) : m_text(start), m_ok(start.size() < kCommandLimit) {}
  void Add(const char* format, const QvString& value) {
    QvString piece;
    piece.Format(format, Enc(value).c_str());
    Append(piece);
  }
  void Add2(const char* format, const QvString& a, const QvString& b) {
    QvString piece;
    piece.Format(format, Enc(a).c_str(), Enc(b).c_str());
    Append(piece);
  }
  bool Ok() const { return m_ok; }
  const QvString& Text() const { return m_text; }

 private:
  void Append(const QvString& piece) {
    if (piece.size() >= kParameterLimit || m_text.size() + piece.size() >= kCommandLimit) m_ok = false;
    if (m_ok) m_text += piece;
  }
  QvString m_text;
  bool m_ok;
};

BOOL SendRequest(CACTiDevice& dev, const CRequest& request) { return request.Ok() && dev.Send(request.Text()); }

// The profile a TCM parameter goes to: 'D' day, 'N' night, 0 none.
char Profile(CACTiDevice& dev, bool dayNight, const char* mode) {
  if (!dayNight || strcmp(mode, "DAY") == 0) return 'D';
  if (strcmp(mode, "NIGHT") == 0) return 'N';
  char reply[32] = "";
  char state[12] = "";
  if (!dev.ReadInto(dev.Path("/cgi-bin/cmd/encoder", "&DAY_NIGHT_STATE"), reply, sizeof(reply))) return 0;
  if (!ACTiGetOptionsAsString(reply, "DAY_NIGHT_STATE", state, sizeof(state))) return 0;
  return strcmp(state, "DAY") == 0 ? 'D' : strcmp(state, "NIGHT") == 0 ? 'N' : 0;
}

BOOL TcmLine(CACTiDevice& dev, const char* model, const CAMERA_VIDEO_PARAM* v, bool hasRes, bool hasRate,
             bool hasQuality) {
  bool dayNight = false;
  char mode[12] = "AUTO";
  if (dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET")) &&
      strstr(dev.Reply(), "NIGHT_MEDIA1_BITRATE") != nullptr &&
      strstr(dev.Reply(), "NIGHT_MEDIA1_MAX_BITRATE") != nullptr &&
      strstr(dev.Reply(), "NIGHT_MEDIA1_FPS_NUM") != nullptr) {
    dayNight = true;
    ACTiGetOptionsAsString(dev.Reply(), "MEDIA_DAYNIGHT_MODE", mode, sizeof(mode));
  }
  const eCompressType format = v->VideoFormatValue;
  const char* codec = format == COMPRESS_MJPEG ? "MJPEG" : format == COMPRESS_H264 ? "H264" : "MPEG4";
  QvString start;
  if (dayNight) {
    start.Format("/cgi-bin/cmd/encoder?MEDIA=1&VIDEO_ENCODER=%s", codec);
  } else {
    start = dev.ChannelPath("/cgi-bin/encoder", (QvString("&VIDEO_ENCODER=") + codec).c_str());
  }
  CRequest request(start);
  if (hasRes && v->bResolutionChanged) request.Add("&VIDEO_RESOLUTION=%s", v->ResolutionValue);
  if (hasQuality && v->bQualityChanged) {
    const bool level = IsLevel(v->QualityValue.c_str());
    const char* day = nullptr;
    const char* night = nullptr;
    if (format == COMPRESS_MJPEG) {
      day = "&VIDEO_MJPEG_QUALITY=%s";
      night = "&NIGHT_MJPEG_QUALITY=%s";
    } else if (level && format == COMPRESS_H264) {
      day = "&VIDEO_H264_QUALITY=%s";
      night = "&NIGHT_H264_QUALITY=%s";
    } else if (level && format == COMPRESS_MPEG4) {
      day = "&VIDEO_MPEG4_QUALITY=%s";
      night = "&NIGHT_MPEG4_QUALITY=%s";
    } else if (!level) {
      day = "&VIDEO_BITRATE=%s&VIDEO_MAX_BITRATE=UNLIMITED";
      night = "&NIGHT_BITRATE=%s&NIGHT_MAX_BITRATE=UNLIMITED";
    }
    if (day != nullptr) {
      const char profile = Profile(dev, dayNight, mode);
      if (profile != 0) request.Add(profile == 'N' ? night : day, v->QualityValue);
    }
  }
  const bool namedRate = strcmp(model, "TCM5001") == 0 || strcmp(model, "TCM4201") == 0 ||
                         strcmp(model, "TCM3011") == 0 || strcmp(model, "TCM3001") == 0 ||
                         strcmp(model, "TCM7811") == 0;
  if (hasRate && v->bFramerateChanged) {
    if (namedRate) {
      const char profile = Profile(dev, dayNight, mode);
      if (profile != 0) request.Add(profile == 'N' ? "&NIGHT_FPS_NUM=%s" : "&VIDEO_FPS_NUM=%s", v->FramerateValue);
    } else {
      request.Add("&VIDEO_FPS_RATIO=%s", v->FramerateValue);
    }
  }
  BOOL result = SendRequest(dev, request);
  if (v->bFramerateChanged && strcmp(model, "TCM7811") == 0) {
    CRequest both(dev.ChannelPath("/cgi-bin/encoder", ""));
    both.Add2("&VIDEO_FPS_NUM=%s&NIGHT_FPS_NUM=%s", v->FramerateValue, v->FramerateValue);
    result = SendRequest(dev, both);
  }
  return result;
}

BOOL OtherLines(CACTiDevice& dev, const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v, const char* fpsMode,
                bool hasRes, bool hasRate, bool hasQuality) {
  const char* model = param->ModelName;
  const int line = ACTiGetModelProductLine(model);
  bool reboot = false;
  if (v->bFormatChanged) {
    CRequest format(dev.ChannelPath("/cgi-bin/encoder", ""));
    format.Add("&VIDEO_ENCODER=%s", v->VideoFormatValue == COMPRESS_MJPEG ? "MJPEG" : "MPEG4");
    SendRequest(dev, format);
    if (strcmp(model, "ACM5601") == 0) reboot = true;
  }
  if (line == PL_Acti_EPL) {
    char encoder[128] = "";
    if (dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_ENCODER")) &&
        ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_ENCODER", static_cast<int>(param->Channel), encoder)) {
      v->VideoFormatValue =
          strcmp(encoder, "MPEG4") == 0 || strcmp(encoder, "mpeg4") == 0 ? COMPRESS_MPEG4 : COMPRESS_MJPEG;
    }
  } else {
    v->VideoFormatValue = COMPRESS_MPEG4;
  }
  const bool mode1 = strcasecmp(fpsMode, "MODE1") == 0;
  const bool level = IsLevel(v->QualityValue.c_str());
  if (v->VideoFormatValue == COMPRESS_MPEG4) {
    CRequest mpeg4(dev.ChannelPath("/cgi-bin/mpeg4", ""));
    if (v->bResolutionChanged) mpeg4.Add("&VIDEO_RESOLUTION=%s", v->ResolutionValue);
    if (mode1 && v->bFramerateChanged) mpeg4.Add2("&VIDEO_FPS=%s&VIDEO_FPS_NUM=%s", fpsMode, v->FramerateValue);
    if (v->bQualityChanged && !level) mpeg4.Add("&VIDEO_BITRATE=%s", v->QualityValue);
    SendRequest(dev, mpeg4);
    if (v->bQualityChanged && level) {
      CRequest quality(dev.ChannelPath("/cgi-bin/encoder", ""));
      quality.Add("&VIDEO_MPEG4_QUALITY=%s", v->QualityValue);
      SendRequest(dev, quality);
    }
    CRequest bitrate(dev.ChannelPath("/cgi-bin/encoder", ""));
    bitrate.Add("&VIDEO_BITRATE=%s&VIDEO_MAX_BITRATE=UNLIMITED", v->QualityValue);
    SendRequest(dev, bitrate);
    if (v->bQualityChanged && strcmp(model, "ACD2000Q") == 0) {
      CRequest max(dev.ChannelPath("/cgi-bin/encoder", ""));
      max.Add("&VIDEO_MAX_BITRATE=%s", v->QualityValue);
      SendRequest(dev, max);
    }
  } else if (hasRes && v->bResolutionChanged) {
    CRequest resolution(dev.ChannelPath("/cgi-bin/mpeg4", ""));
    resolution.Add("&VIDEO_RESOLUTION=%s", v->ResolutionValue);
    SendRequest(dev, resolution);
    CRequest mjpeg(dev.ChannelPath("/cgi-bin/encoder", ""));
    if (mode1 && hasRate && v->bFramerateChanged) mjpeg.Add("&VIDEO_MJPEG_FPS=%s", v->FramerateValue);
    if (hasQuality && v->bQualityChanged) {
      mjpeg.Add("&VIDEO_MJPEG_QUALITY=%s", v->QualityValue);
      if (strcmp(model, "ACD2000Q") == 0) reboot = true;
    }
    // The device applies the new resolution before it takes rate and quality.
    CamSleepMs(CamTiming().encoderSettleMs);
    SendRequest(dev, mjpeg);
  }
  if (v->bFramerateChanged && strcasecmp(fpsMode, "MODE2") == 0) {
    CRequest variable(dev.ChannelPath("/cgi-bin/encoder", ""));
    variable.Add("&VARIABLE_FPS_NUM=%s", v->FramerateValue);
    SendRequest(dev, variable);
  }
  if (reboot) ACTiRebootCamera(param);
  CamSleepMs(CamTiming().encoderApplyMs);
  return TRUE;
}

}  // namespace

// Kept as code, not a table: one call writes picture or else format and audio changes, per product line.
BOOL ACTiSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  CAMERA_VIDEO_PARAM* v = videoParam;
  const bool hasRes = !v->ResolutionValue.empty();
  const bool hasRate = !v->FramerateValue.empty();
  const bool hasQuality = !v->QualityValue.empty();
  // One call applies picture changes, or else a format or audio change.
  if (v->bFramerateChanged || v->bQualityChanged || v->bResolutionChanged) {
    v->bAudioChanged = FALSE;
    v->bFormatChanged = FALSE;
  }
  if (v->bAudioChanged || v->bFormatChanged) {
    v->bFramerateChanged = FALSE;
    v->bQualityChanged = FALSE;
    v->bResolutionChanged = FALSE;
  }
  CACTiDevice dev(connParam->HostIP, connParam->Port, connParam->UserName, connParam->Password, connParam->Channel);
  char fpsMode[8] = "MODE1";
  if (ACTiIsSupportParmasCAPCamera(connParam->ModelName) &&
      dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_STATUS"))) {
    ACTiGetOptionsAsString(dev.Reply(), "VIDEO_FPS=", fpsMode, sizeof(fpsMode));
  }
  if (v->bAudioChanged) {
    QvString tail;
    tail.Format("&V2_AUDIO_ENABLED=%d", v->bEnableAudio ? 1 : 0);
    dev.Send(dev.Path("/cgi-bin/system", tail.c_str()));
  }
  if (ACTiGetModelProductLine(connParam->ModelName) == PL_Acti_TCM) {
    return TcmLine(dev, connParam->ModelName, v, hasRes, hasRate, hasQuality);
  }
  return OtherLines(dev, connParam, v, fpsMode, hasRes, hasRate, hasQuality);
}
