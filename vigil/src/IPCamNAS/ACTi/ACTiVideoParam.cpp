// ACTiGetVideoParam: the encoder settings of an ACTi device and their
// choices, on one of three paths: the capability answers of the CAP models,
// the TCM line's configuration (with day and night profiles), or the
// classic requests of every other model.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "IPCamNAS/ACTi/ACTiDevice.h"
#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "base/QvAssert.h"

namespace {

const char kBitRates[] = "28K;56K;128K;256K;384K;500K;750K;1M;1.2M;1.5M;2M;2.5M;3M";
const char kTcmBitRates[] = "28K;56K;128K;256K;384K;500K;750K;1M;1.2M;1.5M;2M;2.5M;3M;3.5M;4M;4.5M;5M;5.5M;6M";
const char kLevels[] = "HIGH;MIDDLE;LOW";
const char kMjpegQualities[] = "1;10;20;30;40;50;60;70;80;90;100";

struct Working {
  char mpeg4Quality[32] = "Middle";
  char h264Quality[32] = "Middle";
  char resolution[128] = "";
  char bitrate[128] = "";
  char maxBitrate[128] = "";
  char fps[128] = "";
  char tv[128] = "";
  int fpsNum = 0;
  int fpsRatio = 0;
  int mjpegFps = 0;
  int mjpegQuality = 0;
  bool dayNight = false;
};

QvString Number(int n) {
  QvString text;
  text.Format("%d", n);
  return text;
}

bool Equals(const char* a, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(a, n) == 0) return true;
  }
  return false;
}

void SetBoth(CAMERA_VIDEO_PARAM* v, const char* list) {
  v->QualityNameList = list;
  v->QualityValueList = list;
}

// The shared MJPEG rule; FALSE when the format is not MJPEG.
bool MjpegQuality(CAMERA_VIDEO_PARAM* v, int quality) {
  if (v->VideoFormatValue != COMPRESS_MJPEG) return false;
  SetBoth(v, kMjpegQualities);
  const int rounded = (quality / 10) * 10;
  v->QualityValue = rounded == 0 ? QvString("1") : Number(rounded);
  return true;
}

// Appends the items of a comma-separated list (empty items dropped) to
// both lists, ';' between items.
void AppendItems(const char* list, QvString& names, QvString& values) {
  const char* p = list;
  while (*p != '\0') {
    const size_t length = strcspn(p, ",");
    if (length > 0) {
      const QvString item(std::string(p, length).c_str());
      if (!names.empty()) names += ";";
      if (!values.empty()) values += ";";
      names += item;
      values += item;
    }
    p += length;
    if (*p == ',') ++p;
  }
}

void AppendResolutionCaps(CACTiDevice& dev, CAMERA_VIDEO_PARAM* v) {
  if (!dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_RESOLUTION_CAP"))) return;
  char caps[1024];
  if (ACTiGetOptionsAsString(dev.Reply(), "VIDEO_RESOLUTION_CAP", caps, sizeof(caps))) {
    AppendItems(caps, v->ResolutionNameList, v->ResolutionValueList);
  }
}

void CapPath(CACTiDevice& dev, CAMERA_VIDEO_PARAM* v, Working& w) {
  bool constFps = true;
  if (dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_STATUS"))) {
    ACTiGetOptionsAsString(dev.Reply(), "VIDEO_RESOLUTION", w.resolution, sizeof(w.resolution));
    ACTiGetOptionsAsString(dev.Reply(), "VIDEO_FPS=", w.fps, sizeof(w.fps));
    ACTiGetOptionsAsInt(dev.Reply(), "VIDEO_FPS_NUM", w.fpsNum);
    ACTiGetOptionsAsString(dev.Reply(), "VIDEO_BITRATE", w.bitrate, sizeof(w.bitrate));
    constFps = strcasecmp(w.fps, "MODE1") == 0;
    if (strcasecmp(w.bitrate, "0M") == 0 && dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_BITRATE"))) {
      ACTiGetOptionsAsString(dev.Reply(), "VIDEO_BITRATE", w.bitrate, sizeof(w.bitrate));
    }
    if (dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET"))) {
      if (!constFps) ACTiGetOptionsAsInt(dev.Reply(), "VIDEO_VARIABLE_FPS", w.fpsNum);
      ACTiGetOptionsAsString(dev.Reply(), "VIDEO_MPEG4_QUALITY", w.mpeg4Quality, sizeof(w.mpeg4Quality));
      ACTiGetOptionsAsString(dev.Reply(), "VIDEO_H264_QUALITY", w.h264Quality, sizeof(w.h264Quality));
    }
  }
  if (dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_MJPEG_FPS"))) {
    ACTiGetOptionsAsInt(dev.Reply(), "VIDEO_MJPEG_FPS", w.mjpegFps);
  }
  if (dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_MJPEG_QUALITY"))) {
    ACTiGetOptionsAsInt(dev.Reply(), "VIDEO_MJPEG_QUALITY", w.mjpegQuality);
  }
  v->FramerateValue = Number(!constFps || v->VideoFormatValue != COMPRESS_MJPEG ? w.fpsNum : w.mjpegFps);
  v->ResolutionValue = w.resolution;
  AppendResolutionCaps(dev, v);
  if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_FPS_CAP"))) {
    char caps[1024];
    if (ACTiGetOptionsAsString(dev.Reply(), "VIDEO_FPS_CAP", caps, sizeof(caps))) {
      char* dash = strchr(caps, '-');
      if (dash != nullptr) {
        *dash = '\0';
        char* second = dash + 1;
        char* end = strchr(second, '-');
        if (end != nullptr) *end = '\0';
        AppendItems(constFps ? caps : second, v->FramerateNameList, v->FramerateValueList);
      }
    }
  }
  if (MjpegQuality(v, w.mjpegQuality)) return;
  if (strcmp(w.mpeg4Quality, "NONE") == 0) {
    SetBoth(v, kBitRates);
    v->QualityValue = w.bitrate;
  } else {
    SetBoth(v, kLevels);
    v->QualityValue = w.mpeg4Quality;
  }
}

// "DAY" or "NIGHT" from the device's state; "" when it tells neither.
QvString DayNightState(CACTiDevice& dev) {
  char reply[32] = "";
  char state[12] = "";
  if (!dev.ReadInto(dev.Path("/cgi-bin/cmd/encoder", "&DAY_NIGHT_STATE"), reply, sizeof(reply))) return "";
  ACTiGetOptionsAsString(reply, "DAY_NIGHT_STATE", state, sizeof(state));
  return Equals(state, {"DAY", "NIGHT"}) ? QvString(state) : QvString("");
}

bool HasNightProfile(const char* reply) {
  return strstr(reply, "NIGHT_MEDIA1_BITRATE") != nullptr && strstr(reply, "NIGHT_MEDIA1_MAX_BITRATE") != nullptr &&
         strstr(reply, "NIGHT_MEDIA1_FPS_NUM") != nullptr;
}

void TcmPath(CACTiDevice& dev, const char* model, CAMERA_VIDEO_PARAM* v, Working& w) {
  if (dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET")) && HasNightProfile(dev.Reply())) {
    w.dayNight = true;
    char mode[12] = "AUTO";
    ACTiGetOptionsAsString(dev.Reply(), "MEDIA_DAYNIGHT_MODE", mode, sizeof(mode));
    QvString profile = Equals(mode, {"DAY", "NIGHT"}) ? QvString(mode) : QvString("");
    if (profile.empty()) {
      // The state query has its own buffer: the configuration stays.
      profile = DayNightState(dev);
    }
    if (!profile.empty()) {
      const char* prefix = profile == "NIGHT" ? "NIGHT_" : "";
      const char* r = dev.Reply();
      auto key = [prefix](const char* name) { return QvString(prefix) + name; };
      ACTiGetOptionsAsInt(r, key("MEDIA1_FPS_NUM").c_str(), w.fpsNum);
      ACTiGetOptionsAsInt(r, key("MEDIA1_MJPEG_QUALITY").c_str(), w.mjpegQuality);
      ACTiGetOptionsAsString(r, key("MEDIA1_MPEG4_QUALITY").c_str(), w.mpeg4Quality, sizeof(w.mpeg4Quality));
      ACTiGetOptionsAsString(r, key("MEDIA1_H264_QUALITY").c_str(), w.h264Quality, sizeof(w.h264Quality));
      ACTiGetOptionsAsString(r, key("MEDIA1_BITRATE").c_str(), w.bitrate, sizeof(w.bitrate));
      ACTiGetOptionsAsString(r, key("MEDIA1_MAX_BITRATE").c_str(), w.maxBitrate, sizeof(w.maxBitrate));
    }
  }
  if (dev.Read(dev.ChannelPath("/cgi-bin/encoder",
                               "&VIDEO_RESOLUTION&VIDEO_FPS_RATIO&VIDEO_MJPEG_QUALITY&VIDEO_MPEG4_QUALITY"
                               "&VIDEO_H264_QUALITY&VIDEO_BITRATE&VIDEO_MAX_BITRATE"))) {
    const char* r = dev.Reply();
    ACTiGetOptionsAsString(r, "VIDEO_RESOLUTION", w.resolution, sizeof(w.resolution));
    if (!w.dayNight) {
      ACTiGetOptionsAsInt2(r, "VIDEO_FPS_RATIO", w.fpsRatio, w.fpsNum);
      ACTiGetOptionsAsInt(r, "VIDEO_MJPEG_QUALITY", w.mjpegQuality);
      ACTiGetOptionsAsString(r, "VIDEO_MPEG4_QUALITY", w.mpeg4Quality, sizeof(w.mpeg4Quality));
      ACTiGetOptionsAsString(r, "VIDEO_H264_QUALITY", w.h264Quality, sizeof(w.h264Quality));
      ACTiGetOptionsAsString(r, "VIDEO_BITRATE", w.bitrate, sizeof(w.bitrate));
      ACTiGetOptionsAsString(r, "VIDEO_MAX_BITRATE", w.maxBitrate, sizeof(w.maxBitrate));
    }
  }
  if (strcmp(w.maxBitrate, "UNLIMITED") != 0) snprintf(w.bitrate, sizeof(w.bitrate), "%s", w.maxBitrate);
  if (!MjpegQuality(v, w.mjpegQuality)) {
    const char* level = v->VideoFormatValue == COMPRESS_H264 ? w.h264Quality : w.mpeg4Quality;
    if (strcmp(level, "NONE") == 0) {
      SetBoth(v, kTcmBitRates);
      v->QualityValue = w.bitrate;
    } else {
      SetBoth(v, kLevels);
      v->QualityValue = level;
    }
  }
  AppendResolutionCaps(dev, v);
  v->ResolutionValue = w.resolution;
  if (Equals(model, {"TCM5001", "TCM4201", "TCM3011", "TCM3001", "TCM7811"})) {
    if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_FPS_CAP"))) {
      char caps[1024];
      if (ACTiGetOptionsAsString(dev.Reply(), "VIDEO_FPS_CAP", caps, sizeof(caps))) {
        char* semicolon = strchr(caps, ';');
        if (semicolon != nullptr) *semicolon = '\0';
        AppendItems(caps, v->FramerateNameList, v->FramerateValueList);
      }
    }
    v->FramerateValue = Number(w.fpsNum);
    if (strcmp(model, "TCM7811") == 0) {
      for (QvStringPairs* list : {&v->FramerateNameListExt, &v->FramerateValueListExt}) {
        list->emplace_back("xdefx", "1;2;3;4;5;6;8;10;15;30");
        list->emplace_back("N1280x960", "1;2;3;5;7;15");
        if (v->VideoFormatValue == COMPRESS_MPEG4) list->emplace_back("N1280x720", "1;2;3;4;5;6;8;10;15;24");
      }
      v->bFramerateExt = TRUE;
    }
    return;
  }
  const int percent = ((w.fpsRatio + 5) / 10) * 10;
  v->FramerateValue = Number(percent);
  v->FramerateValueList = "10;20;30;40;50;60;70;80;90;100";
  QvString names;
  for (int p = 10; p <= 100; p += 10) {
    if (!names.empty()) names += ";";
    QvString entry;
    if (p == percent) {
      entry.Format("%d%% Approx. %d FPS", p, w.fpsNum);
    } else {
      entry.Format("%d%%", p);
    }
    names += entry;
  }
  v->FramerateNameList = names;
}

void ReadByChannel(CACTiDevice& dev, const char* key, char* out) {
  ACTiGetOptionsAsString_byChannel(dev.Reply(), key, static_cast<int>(dev.Channel()), out);
}

BOOL ClassicPath(CACTiDevice& dev, const char* model, int modelIndex, CAMERA_VIDEO_PARAM* v, Working& w) {
  const int ch = static_cast<int>(dev.Channel());
  BOOL ok = FALSE;
  if (dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET")) && !Equals(model, {"ACD2400", "ACM7411"})) {
    ReadByChannel(dev, "VIDEO_TV", w.tv);
    ReadByChannel(dev, "VIDEO_RESOLUTION", w.resolution);
    ReadByChannel(dev, "VIDEO_BITRATE", w.bitrate);
    ReadByChannel(dev, "VIDEO_FPS=", w.fps);
    ACTiGetOptionsAsInt_byChannel(dev.Reply(), "VIDEO_FPS_NUM", ch, w.fpsNum);
    ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_MAX_BITRATE", ch, w.maxBitrate);
  }
  if (strcmp(w.maxBitrate, "UNLIMITED") != 0) snprintf(w.bitrate, sizeof(w.bitrate), "%s", w.maxBitrate);
  for (int pass = 0; pass < 2 && !ok; ++pass) {
    if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_TV")))
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_TV", ch, w.tv);
    if (dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_STATUS"))) {
      ReadByChannel(dev, "VIDEO_RESOLUTION", w.resolution);
      ReadByChannel(dev, "VIDEO_FPS=", w.fps);
      ACTiGetOptionsAsInt_byChannel(dev.Reply(), "VIDEO_FPS_NUM", ch, w.fpsNum);
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_BITRATE", ch, w.bitrate);
    }
    if (strcmp(model, "ACM7411") == 0 && dev.Read(dev.Path("/cgi-bin/mpeg4", "&VIDEO_BITRATE"))) {
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_BITRATE", ch, w.bitrate);
    }
    if (strcmp(w.bitrate, "0M") == 0 && dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_BITRATE"))) {
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_BITRATE", ch, w.bitrate);
    }
  }
  if (!ok) {
    // Its failure is not looked at: an older answer may still hold the keys.
    dev.Read(dev.Path("/cgi-bin/update", "&CONFIG_GET"));
    ReadByChannel(dev, "VIDEO_TV", w.tv);
    ReadByChannel(dev, "VIDEO_RESOLUTION", w.resolution);
    ReadByChannel(dev, "VIDEO_BITRATE", w.bitrate);
    ReadByChannel(dev, "VIDEO_FPS=", w.fps);
    ok = ACTiGetOptionsAsInt_byChannel(dev.Reply(), "VIDEO_FPS_NUM", ch, w.fpsNum);
  }
  if (!ok) {
    if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_TV")))
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_TV", ch, w.tv);
    if (dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_RESOLUTION"))) {
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_RESOLUTION", ch, w.resolution);
    }
    if (dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_BITRATE"))) {
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_BITRATE", ch, w.bitrate);
    }
    if (dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_FPS"))) {
      ok = ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_FPS=", ch, w.fps);
    }
    if (dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", "&VIDEO_FPS_NUM"))) {
      ok = ACTiGetOptionsAsInt_byChannel(dev.Reply(), "VIDEO_FPS_NUM", ch, w.fpsNum);
    }
  }
  if (dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_MJPEG_FPS"))) {
    ACTiGetOptionsAsInt_byChannel(dev.Reply(), "VIDEO_MJPEG_FPS", ch, w.mjpegFps);
  }
  if (dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_MJPEG_QUALITY"))) {
    ACTiGetOptionsAsInt_byChannel(dev.Reply(), "VIDEO_MJPEG_QUALITY", ch, w.mjpegQuality);
  }
  if (!ok) return FALSE;

  if (strcasecmp(w.tv, "NTSC") != 0 && strcasecmp(w.tv, "PAL") != 0) {
    QV_ASSERT_FAILF("ACTi video standard %.16s", w.tv);
    if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_TV"))) {
      ok = ACTiGetOptionsAsString(dev.Reply(), "VIDEO_TV", w.tv, sizeof(w.tv));
    }
  }
  const bool pal = strcasecmp(w.tv, "PAL") == 0;
  const char* names = nullptr;
  const char* values = nullptr;
  switch (ACTiGetResolutionOffset(pal ? ACTI_VIDEO_STD_PAL : ACTI_VIDEO_STD_NTSC, model, modelIndex)) {
    case ACTI_NTSC_720x480: names = "N720x480;N352x240;N160x112"; break;
    case ACTI_PAL_720x576: names = "P720x576;P352x288;P176x144"; break;
    case ACTI_NTSC_1280x1024: names = "N1280x1024;N1280x720;N640x480;N320x240;N160x112"; break;
    case ACTI_NTSC_640x480:
      names = "N640x480;N320x240;N160x112";
      values = "N640x480;N320x240;N160x120";
      break;
    case ACTI_NTSC_D1_720x480: names = "N720x480;N640x480;N352x240;N160x112"; break;
    case ACTI_NTSC_VGA_640x480: names = "N640x480;N352x240;N176x120"; break;
    case ACTI_PAL_D1_720x576: names = "P720x576;P640x480;P352x288;P176x144"; break;
    default:
      QV_ASSERT_FAILF("ACTi resolution list for %.31s", model);
      names = "N720x480;N352x240;N176x120";
      break;
  }
  v->ResolutionNameList = names;
  v->ResolutionValueList = values != nullptr ? values : names;
  v->ResolutionValue = w.resolution;
  v->bFramerateExt = TRUE;
  for (QvStringPairs* list : {&v->FramerateNameListExt, &v->FramerateValueListExt}) {
    list->emplace_back("xdefx", pal ? "1;2;3;4;5;6;8;12;25" : "1;2;3;4;5;6;7;10;15;30");
    list->emplace_back("N1280x1024", "1;2;4;8");
    list->emplace_back("N1280x720", "1;2;5;10");
  }
  v->FramerateValue = Number(v->VideoFormatValue == COMPRESS_MJPEG ? w.mjpegFps : w.fpsNum);
  if (!MjpegQuality(v, w.mjpegQuality)) {
    SetBoth(v, kBitRates);
    v->QualityValue = w.bitrate;
  }
  return ok;
}

}  // namespace

// Kept as code, not a table: the pages asked for and the lists follow the product line and the camera's own answers.
BOOL ACTiGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  const char* model = connParam->ModelName;
  CACTiDevice dev(connParam->HostIP, connParam->Port, connParam->UserName, connParam->Password, connParam->Channel);
  CAMERA_VIDEO_PARAM* v = videoParam;
  char text[128] = "";
  if (dev.Read(dev.Path("/cgi-bin/system", "&SYSTEM_PROPERTY")) &&
      ACTiGetOptionsAsString(dev.Reply(), "NO_OF_AUDIO_WAYS", text, sizeof(text))) {
    v->bHasAudio = strcmp(text, "0") != 0 ? TRUE : FALSE;
  }
  for (const char* silent : {"ACM3701", "ACM3601", "TCD2100"}) {
    if (strcasecmp(model, silent) == 0) v->bHasAudio = FALSE;
  }
  int enabled = 0;
  if (dev.Read(dev.Path("/cgi-bin/system", "&V2_AUDIO_ENABLED")) &&
      ACTiGetOptionsAsInt(dev.Reply(), "V2_AUDIO_ENABLED", enabled)) {
    v->bEnableAudio = enabled == 1 ? TRUE : FALSE;
  }
  const int line = ACTiGetModelProductLine(model);
  const bool mjpeg = line == PL_Acti_EPL || line == PL_Acti_TCM;
  const bool h264 = line == PL_Acti_TCM;
  v->VideoFormatList = h264 ? 7 : mjpeg ? 3 : 2;
  if (!mjpeg) v->VideoFormatValue = COMPRESS_MPEG4;
  if (mjpeg && dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_ENCODER")) &&
      ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_ENCODER", static_cast<int>(connParam->Channel), text)) {
    if (Equals(text, {"MJPEG", "mjpeg"})) {
      v->VideoFormatValue = COMPRESS_MJPEG;
    } else if (Equals(text, {"H264", "h264"})) {
      v->VideoFormatValue = COMPRESS_H264;
    } else {
      v->VideoFormatValue = COMPRESS_MPEG4;
    }
  }
  Working w;
  if (ACTiIsSupportParmasCAPCamera(model)) {
    CapPath(dev, v, w);
    return TRUE;
  }
  if (line == PL_Acti_TCM) {
    TcmPath(dev, model, v, w);
    return TRUE;
  }
  return ClassicPath(dev, model, kACTiModels.Exact(model), v, w);
}
