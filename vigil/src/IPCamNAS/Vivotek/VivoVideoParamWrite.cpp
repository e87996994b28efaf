// VivoSetVideoParam: sends the video settings of the settings pages to a
// Vivotek-family camera in the CGI dialect of its series.
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoEncoderQuery.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// Size texts of the 2000 and 2403 series and resolution texts of the 7000
// series by resolution value 1..5; null outside (an assertion line).
const char* SizeText2000(int r) {
  static const char* kSizes[] = {"1", "4", "2", "5", "3"};
  if (r >= 1 && r <= 5) return kSizes[r - 1];
  QV_ASSERT_FAILF("VivoIPCamInfo: resolution value %d", r);
  return nullptr;
}

const char* ResolutionText7000(int r) {
  static const char* kTexts[] = {"160x120", "176x144", "320x240", "640x480", "640x480"};
  if (r >= 1 && r <= 5) return kTexts[r - 1];
  QV_ASSERT_FAILF("VivoIPCamInfo: resolution value %d", r);
  return nullptr;
}

const char* Roi17(int r, const VivoResolution* list) {
  switch (r) {
    case 1: return "1024x768";
    case 2:
    case 7: return "1280x720";
    case 3:
    case 8: return "1280x800";
    case 5: return "720x480";
    case 6: return "720x576";
    default: return list[r - 1];
  }
}

// The parameters of the older series: '?' before the first, '&' after.
class CParams {
 public:
  explicit CParams(const char* path) : m_cmd(path) {}
  void Add(const char* fmt, const char* value) {
    QvString piece;
    piece.Format(fmt, m_first ? '?' : '&', value);
    m_cmd += piece;
    m_first = false;
  }
  void AddIndexed(const char* fmt, long c, const char* value) {
    QvString piece;
    piece.Format(fmt, m_first ? '?' : '&', c, value);
    m_cmd += piece;
    m_first = false;
  }
  QvString& Command() { return m_cmd; }

 private:
  QvString m_cmd;
  bool m_first = true;
};

struct Ctx {
  LITE_CONNECT_PARAM* p;
  CAMERA_VIDEO_PARAM* v;
  int index;
  VIVO_SERIES series;
  bool hasRes, hasRate, hasQuality;
  CVivoHttpHelper http;
};

void Post(Ctx& x, const QvString& command) {
  x.http.HttpOperation(command, nullptr, 0, TRUE, static_cast<int>(CamTiming().connectMs));
  x.http.Close();
}

void Order(Ctx& x, const QvString& command) {
  x.http.HttpOperation(command, nullptr, 0, FALSE, static_cast<int>(CamTiming().longOrderMs));
  x.http.Close();
}

BOOL Write2000(Ctx& x) {
  if (!x.hasRes && !x.hasRate && !x.hasQuality) return TRUE;
  char flip[16];
  if (!vivoGet2000FlipValue(flip, sizeof(flip), vivoAddressOf(x.p))) return FALSE;
  CParams params("/cgi-bin/video.cgi");
  if (x.hasRes) {
    const char* size = SizeText2000(atoi(x.v->ResolutionValue.c_str()));
    if (size != nullptr) params.Add("%csize=%s", size);
  }
  if (x.hasQuality) params.Add("%cquality=%s", x.v->QualityValue.c_str());
  if (x.hasRate) params.Add("%cframe=%s", x.v->FramerateValue.c_str());
  QvString tail;
  params.Command() += tail.Format("&flip=%s", flip);
  Post(x, params.Command());
  return TRUE;
}

BOOL Write3000(Ctx& x) {
  // This series carries the audio choice in its transport.
  if (!x.v->bEnableAudio) {
    x.p->Protocol = LITE_PROTOCOL_HTTP;
  } else if (x.p->Protocol != LITE_PROTOCOL_TCP && x.p->Protocol != LITE_PROTOCOL_UDP) {
    if (x.p->Protocol != LITE_PROTOCOL_HTTP) QV_ASSERT_FAILF("VivoIPCamInfo: protocol %d", x.p->Protocol);
    x.p->Protocol = LITE_PROTOCOL_TCP;
  }
  if (!x.hasRes && !x.hasRate && !x.hasQuality) return TRUE;
  char flip[16], mirror[16];
  if (!vivoGet3000FlipMirrorValue(flip, sizeof(flip), mirror, sizeof(mirror), vivoAddressOf(x.p))) return FALSE;
  CParams params("/setup/video.cgi");
  if (x.hasRes) params.Add("%csize=%s", x.v->ResolutionValue.c_str());
  if (x.hasQuality) params.Add("%cquality=fixq&quan=%s", x.v->QualityValue.c_str());
  if (x.hasRate) params.Add("%cframe=%s", x.v->FramerateValue.c_str());
  QvString tail;
  params.Command() += tail.Format("&flip=%s&mirror=%s", flip, mirror);
  Post(x, params.Command());
  return TRUE;
}

BOOL Write6000(Ctx& x) {
  QvString cmd, piece;
  cmd.Format("/cgi-bin/admin/setparam.cgi?Video_codectype=%d&Audio_transfermode=%d",
             x.v->VideoFormatValue == COMPRESS_MJPEG ? 1 : 0, x.v->bEnableAudio ? 0 : 4);
  if (x.hasRes) cmd += piece.Format("&Video_size=%s", x.v->ResolutionValue.c_str());
  if (x.hasQuality) {
    bool bitrate = strstr(x.v->QualityValue.c_str(), "000") != nullptr;
    cmd += piece.Format(bitrate ? "&Video_quality=0&Video_bitrate=%s" : "&Video_quality=1&Video_quant=%s",
                        x.v->QualityValue.c_str());
  }
  if (x.hasRate) cmd += piece.Format("&Video_maxframe=%s", x.v->FramerateValue.c_str());
  Post(x, cmd);
  return TRUE;
}

BOOL Write7000(Ctx& x) {
  QvString cmd, piece;
  cmd.Format("/cgi-bin/admin/setparam.cgi?nosync=1&Audio_transfermode=%d", x.v->bEnableAudio ? 3 : 4);
  if (x.hasRes) {
    const char* text = ResolutionText7000(atoi(x.v->ResolutionValue.c_str()));
    if (text != nullptr) cmd += piece.Format("&Video_resolution=%s", text);
  }
  if (x.hasQuality) cmd += piece.Format("&Video_quality=1&Video_quant=%s", x.v->QualityValue.c_str());
  if (x.hasRate) cmd += piece.Format("&Video_maxframe=%s", x.v->FramerateValue.c_str());
  Post(x, cmd);
  return TRUE;
}

BOOL Write2403(Ctx& x) {
  if (!x.hasRes && !x.hasRate && !x.hasQuality) return TRUE;
  long c = x.p->Channel - 1;
  CParams params("/cgi-bin/admin/setparam.cgi");
  if (x.hasRes) {
    const char* size = SizeText2000(atoi(x.v->ResolutionValue.c_str()));
    if (size != nullptr) params.AddIndexed("%cVideo_size_%ld=%s", c, size);
  }
  if (x.hasRate) params.AddIndexed("%cVideo_maxframe_%ld=%s", c, x.v->FramerateValue.c_str());
  if (x.hasQuality) params.AddIndexed("%cVideo_quality_%ld=%s", c, x.v->QualityValue.c_str());
  Post(x, params.Command());
  return TRUE;
}

// The options query: the camera's "framerate" or "quality" priority.
void ReadOptions(Ctx& x, long c, char* options, int size) {
  char reply[1024];
  memset(reply, 0, sizeof(reply));
  if (!x.http.HttpOperation("/cgi-bin/admin/getparam.cgi?videoin_c0_options", reply, sizeof(reply), FALSE,
                            static_cast<int>(CamTiming().connectMs)) ||
      reply[0] == '\0') {
    return;
  }
  QvString name;
  name.Format("videoin_c%ld_options", c);
  char value[32];
  if (vivoGetOptionAsString(reply, name, value, sizeof(value), TRUE))
    snprintf(options, static_cast<size_t>(size), "%s", value);
}

BOOL WriteNewer(Ctx& x) {
  const long c = x.p->Channel - 1;
  const VivoCameraAddress a = vivoAddressOf(x.p);
  const char* codec = vivoCodecText(x.v->VideoFormatValue);
  if (codec == nullptr) codec = "mjpeg";
  const bool s2 = vivoModelContains(x.index, "IP8133") || vivoModelContains(x.index, "IP8352");
  char options[32] = "framerate";
  bool optionsChanged = false;
  QvString cmd, piece, stream;
  stream.Format("_s%d_", s2 ? 2 : 0);

  if (sm_VivoModelParam[x.index].AudioCodec == 0) {
    cmd.Format("/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c%ld_s0_codectype=%s", c, codec);
  } else if (x.v->bAudioChanged) {
    cmd.Format("/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c%ld%scodectype=%s&audioin_c%ld_mute=%d", c,
               stream.c_str(), codec, c, x.v->bEnableAudio ? 0 : 1);
  } else {
    cmd.Format("/cgi-bin/admin/setparam.cgi?nosync=1&videoin_c%ld%scodectype=%s", c, stream.c_str(), codec);
  }

  if (x.hasRes) {
    VivoResolution list[kVivoResolutionSlots];
    memset(list, 0, sizeof(list));
    int count = 0;
    if (vivoModelIsOneOf(x.index, {"IP7160", "IP7161", "FD7160", "IP7361"})) {
      ReadOptions(x, c, options, sizeof(options));
      if (!vivoGetResolutionList7000V2(count, list, a)) return FALSE;
    } else if (vivoModelIsOneOf(x.index, {"IP8161", "FD8161", "FD8361", "IP8151"})) {
      if (!vivoGetResolutionList7000V2(count, list, a)) return FALSE;
      ReadOptions(x, c, options, sizeof(options));
      if (!vivoGetResolutionList7000V2(count, list, a)) return FALSE;
    } else if (vivoModelIsOneOf(x.index, {"FD8134", "IP8332", "FD8133"})) {
      static const char* kFixed[] = {"176x144", "320x176", "320x200",  "320x240",  "352x240", "352x288",
                                     "640x360", "640x400", "640x480",  "704x480",  "704x576", "720x480",
                                     "720x576", "800x600", "1024x768", "1280x720", "1280x800"};
      for (const char* r : kFixed) strcpy(list[count++], r);
      ReadOptions(x, c, options, sizeof(options));
    } else if (!vivoGetResolutionList7000V2(count, list, a)) {
      return FALSE;
    }
    int r = atoi(x.v->ResolutionValue.c_str());
    if (r < 1 || r > count) {
      QV_ASSERT_FAILF("VivoIPCamInfo: resolution value %d of %d", r, count);
    } else {
      // These models stream 800x600 in MPEG-4 where their list says 1280x1024.
      if ((vivoModelContains(x.index, "TC-112") || vivoModelContains(x.index, "IP7138") ||
           vivoModelContains(x.index, "IP7139")) &&
          x.v->VideoFormatValue == COMPRESS_MPEG4 && strcmp(list[r - 1], "1280x1024") == 0 && r > 1 &&
          strcmp(list[r - 2], "800x600") == 0) {
        --r;
      }
      cmd += piece.Format("&videoin_c%ld%sresolution=%s", c, stream.c_str(), list[r - 1]);
      if (vivoModelIsOneOf(x.index, {"FD8134", "IP8332", "FD8133"})) {
        cmd += piece.Format("&roi_c0_s0_size=%s", Roi17(r, list));
      } else if (vivoModelIsOneOf(x.index, {"IP8151"})) {
        cmd += "&roi_c0_s0_size=1280x1024";
      } else if (vivoModelIsOneOf(x.index, {"IP8362"})) {
        cmd += "&roi_c0_s0_size=1920x1080";
      }
      int f = atoi(x.v->FramerateValue.c_str());
      if (strcmp(options, "quality") == 0 && f > 15) {
        strcpy(options, "framerate");
        optionsChanged = true;
      } else if (strcmp(options, "framerate") == 0 &&
                 (strcmp(list[r - 1], "1600x1200") == 0 || strcmp(list[r - 1], "1280x960") == 0)) {
        // The largest sizes run at 15 frames only in quality priority.
        if (f > 15) x.v->FramerateValue = "15";
        optionsChanged = true;
        strcpy(options, "quality");
        cmd += piece.Format("&roi_c0_s0_size=%s", list[r - 1]);
      }
    }
  }

  if (x.hasRate)
    cmd += piece.Format("&videoin_c%ld%s%s_maxframe=%s", c, stream.c_str(), codec, x.v->FramerateValue.c_str());

  if (x.hasQuality) {
    if (x.v->VideoFormatValue == COMPRESS_MJPEG) {
      cmd += piece.Format("&videoin_c%ld%s%s_quant=%s", c, stream.c_str(), codec, x.v->QualityValue.c_str());
    } else if (x.v->VideoFormatValue == COMPRESS_MPEG4 || x.v->VideoFormatValue == COMPRESS_H264) {
      bool level = !x.v->QualityValue.empty() && strstr("1;2;3;4;5", x.v->QualityValue.c_str()) != nullptr;
      const char* mode = level ? "vbr" : "cbr";
      vivoSetRateControlMode7000V2(mode, static_cast<int>(c), x.v->VideoFormatValue, a, s2 ? 2 : 0);
      if (!level) {
        if (!x.v->bQualityChanged) x.v->QualityValue = "8000000";
        cmd += piece.Format("&videoin_c%ld%s%s_ratecontrolmode=cbr&videoin_c%ld%s%s_bitrate=%s", c, stream.c_str(),
                            codec, c, stream.c_str(), codec, x.v->QualityValue.c_str());
      } else {
        if (!x.v->bQualityChanged) x.v->QualityValue = "5";
        cmd += piece.Format("&videoin_c%ld%s%s_ratecontrolmode=vbr&videoin_c%ld%s%s_quant=%s", c, stream.c_str(), codec,
                            c, stream.c_str(), codec, x.v->QualityValue.c_str());
      }
    }
  }

  if (optionsChanged) {
    CamSleepMs(CamTiming().optionsBeforeMs);
    QvString order;
    Order(x, order.Format("/cgi-bin/admin/setparam.cgi?videoin_c0_options=%s", options));
    CamSleepMs(CamTiming().optionsAfterMs);
  }
  Order(x, cmd);
  return TRUE;
}

}  // namespace

// Kept as code, not a table: per series writers.
BOOL VivoSetVideoParam(LITE_CONNECT_PARAM* p, CAMERA_VIDEO_PARAM* v) {
  if (p == nullptr || v == nullptr) return FALSE;
  int index = vivoGetModelIndex(p->ModelName);
  if (index < 0) return FALSE;
  VIVO_SERIES series = sm_VivoModelParam[index].Series;
  if (!vivoIsValidSeries(series)) return FALSE;
  Ctx x{p, v, index, series, !v->ResolutionValue.empty(), !v->FramerateValue.empty(), !v->QualityValue.empty(), {}};
  // Values go into URLs unencoded: only numbers are taken, so no text can
  // add parameters of its own.
  if (!CamIsDigitsOrEmpty(v->ResolutionValue.c_str()) || !CamIsDigitsOrEmpty(v->FramerateValue.c_str()) ||
      !CamIsDigitsOrEmpty(v->QualityValue.c_str())) {
    return FALSE;
  }
  if (!IsSafeString(p->HostIP, LITE_HOST_SIZE, nullptr) || !IsSafeString(p->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(p->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  x.http.SetAddressPort(p->HostIP, static_cast<DWORD>(p->Port));
  x.http.SetUserPassword(p->UserName, p->Password);
  BOOL ok = FALSE;
  switch (series) {
    case Series_2000: ok = Write2000(x); break;
    case Series_3000: ok = Write3000(x); break;
    case Series_6000: ok = Write6000(x); break;
    case Series_7000: ok = Write7000(x); break;
    case Series_2403: ok = Write2403(x); break;
    default: ok = WriteNewer(x); break;
  }
  if (ok && (series == Series_8000 || series == Series_8000_VS)) CamSleepMs(CamTiming().settingsSettleMs);
  return ok;
}
