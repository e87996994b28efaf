// The camera's video settings over its parameter interface. Videosec cameras
// take a second path: a constant-bit-rate mode whose quality is a bit rate,
// a frame-rate limit by quality at the two largest sizes, and two fixed
// MJPEG profiles ("qvga", "qqvga") that feed the sub-streams.
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils.h"
#include "base/utils_text.h"

namespace {

const char kVideoParamList[] = "/axis-cgi/admin/param.cgi?action=list&group=";
const char kUpdate[] = "/axis-cgi/admin/param.cgi?action=update";

struct AxisCamera {
  char auth[128] = "";
  CamHttpTarget cam{"", 80, ""};
  int c = 0;  // the parameters' channel index
};

bool Open(const LITE_CONNECT_PARAM* param, AxisCamera* out) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return false;
  }
  if (!Build64Auth(param->UserName, param->Password, out->auth, sizeof(out->auth))) out->auth[0] = '\0';
  out->cam = CamHttpTarget{param->HostIP, param->Port, out->auth};
  out->c = param->Channel > 0 ? static_cast<int>(param->Channel) - 1 : 0;
  return true;
}

// A value from the record as it may stand in a query: anything but letters,
// digits and "-._" is encoded, so a value can add no parameter of its own.
QvString Q(const QvString& value) { return CamPercentEncode(value.c_str(), "-._"); }

QvString Numbers(int from, int to) {
  QvString list;
  for (int i = from; i <= to; ++i) list += QvString().Format(i == from ? "%d" : ";%d", i);
  return list;
}

bool IsVideosec(const LITE_CONNECT_PARAM* param) { return param->Brand == LITE_BRAND_VIDEOSEC; }

// The highest frame rate a Videosec camera allows at "vga" and "sxga" for a
// compression; 0 for none.
int VideosecRateLimit(int quality) {
  static const struct {
    int upTo, rate;
  } kLimits[] = {{1, 15}, {9, 14}, {19, 13}, {28, 12}, {37, 11}, {46, 10},
                 {56, 9}, {64, 8}, {74, 7},  {83, 6},  {92, 5},  {100, 4}};
  for (const auto& l : kLimits) {
    if (quality <= l.upTo) return l.rate;
  }
  return 4;
}

// A target bit rate's step of the bit-rate list.
int BitrateBucket(int v) {
  static const struct {
    int from, bucket;
  } kBuckets[] = {{3072, 4096}, {1792, 2048}, {1280, 1536}, {896, 1024}, {640, 768},
                  {448, 512},   {320, 384},   {224, 256},   {160, 192}};
  for (const auto& b : kBuckets) {
    if (v >= b.from) return b.bucket;
  }
  return 128;
}

// The Videosec bit-rate lists for a resolution; false for a resolution
// without them.
bool BitrateLists(const char* resolution, QvString* names, QvString* values) {
  if (strcmp(resolution, "qqvga") == 0) {
    *names = "128 Kbps;192 Kbps;256 Kbps;384 Kbps;512 Kbps";
    *values = "128;192;256;384;512";
  } else if (strcmp(resolution, "qvga") == 0) {
    *names = " 128 Kbps; 192 Kbps; 256 Kbps; 384 Kbps; 512 Kbps; 768 Kbps;1024 Kbps;1536 Kbps;2048 Kbps";
    *values = "128;192;256;384;512;768;1024;1536;2048";
  } else if (strcmp(resolution, "vga") == 0 || strcmp(resolution, "sxga") == 0) {
    *names = " 384 Kbps; 512 Kbps; 768 Kbps;1024 Kbps;1536 Kbps;2048 Kbps;4096 Kbps";
    *values = "384;512;768;1024;1536;2048;4096";
  } else {
    return false;
  }
  return true;
}

}  // namespace

void PrepareFramerateListbyQuality(int maxRate, int lowQuality, int highQuality, QvStringPairs& names,
                                   QvStringPairs& values) {
  const QvString rates = Numbers(1, maxRate < 2 ? 1 : maxRate);
  for (int q = lowQuality; q <= highQuality; ++q) {
    const QvString key = QvString().Format("%d", q);
    names.emplace_back(key, rates);
    values.emplace_back(key, rates);
  }
}

int GetProfileNumber(LITE_CONNECT_PARAM* param, const char* format, const char* resolution, int channelIndex) {
  AxisCamera cam;
  if (format == nullptr || resolution == nullptr || !Open(param, &cam)) return -1;
  char listing[4096] = "";
  const QvString path = QvString().Format("%sImage.I%d.Appearance", kVideoParamList, channelIndex);
  // A failed listing leaves it empty: no profile matches.
  CamHttpRead(cam.cam, path.c_str(), listing, sizeof(listing), CamTiming().detectMs);
  for (int n = 1; n <= 13; ++n) {
    char f[16] = "";
    char r[16] = "";
    AxisGetOptionsAsString(listing, QvString().Format("Image.I%d.Appearance%d.Format", channelIndex, n).c_str(), f,
                           sizeof(f));
    AxisGetOptionsAsString(listing, QvString().Format("Image.I%d.Appearance%d.Resolution", channelIndex, n).c_str(), r,
                           sizeof(r));
    if (strcmp(f, format) == 0 && strcmp(r, resolution) == 0) return n;
  }
  return -1;
}

namespace {

// The frame-rate and quality lists offered before the camera is asked.
void OfferedLists(const LITE_CONNECT_PARAM* param, bool videosec, CAMERA_VIDEO_PARAM* video) {
  if (videosec) {
    video->FramerateNameList = video->FramerateValueList = Numbers(1, 15);
    video->QualityNameList = video->QualityValueList = Numbers(1, 100);
    return;
  }
  static const char* const kNineFps[] = {"Q1910", "Q1910-E", "Q1921", "Q1921-E"};
  int maxRate = 30;
  for (const char* m : kNineFps) {
    if (strcmp(param->ModelName, m) == 0) maxRate = 9;
  }
  video->FramerateNameList = "Unlimited;";
  video->FramerateNameList += Numbers(1, maxRate);
  video->FramerateValueList = Numbers(0, maxRate);
  video->QualityNameList = video->QualityValueList = Numbers(0, 100);
}

// Where the quality is read: the compression, or a Videosec camera's
// target bit rate in its constant-bit-rate mode.
struct QualityKey {
  QvString name;
  bool bitrate = false;
};

// A Videosec camera's rate mode, read first: it names the quality key.
QualityKey VideosecQualityKey(const AxisCamera& cam, CAMERA_VIDEO_PARAM* video) {
  const int c = cam.c;
  QualityKey key{QvString().Format("Image.I%d.Appearance.Compression", c)};
  const QvString modePath =
      QvString().Format("%sImage.I%d.RateControl.Mode,Image.I%d.Appearance.Resolution", kVideoParamList, c, c);
  char first[2048] = "";
  if (!CamHttpRead(cam.cam, modePath.c_str(), first, sizeof(first), CamTiming().recvMs)) return key;
  char mode[8] = "";
  char resolution[8] = "";
  AxisGetOptionsAsString(first, QvString().Format("Image.I%d.RateControl.Mode", c).c_str(), mode, sizeof(mode));
  AxisGetOptionsAsString(first, QvString().Format("Image.I%d.Appearance.Resolution", c).c_str(), resolution,
                         sizeof(resolution));
  if (strcmp(mode, "cbr") == 0 && BitrateLists(resolution, &video->QualityNameList, &video->QualityValueList)) {
    key.bitrate = true;
    key.name = QvString().Format("Image.I%d.RateControl.TargetBitrate", c);
  }
  return key;
}

QvString SettingsPath(bool videosec, int c, const QualityKey& quality) {
  if (videosec) {
    return QvString().Format(
        "%sBrand.ProdNbr,%s,Image.I%d.Appearance.Resolution,Image.I%d.Stream.FPS,Properties.Image,"
        "Layout.DefaultVideoFormat,Properties.Audio.Format,Audio.A%d.Enabled",
        kVideoParamList, quality.name.c_str(), c, c, c);
  }
  return QvString().Format(
      "%sBrand.ProdNbr,Image.I%d.Appearance,Image.I%d.Stream.FPS,Properties.Image,Layout.DefaultVideoFormat,"
      "Properties.Audio.Format,Audio.A%d",
      kVideoParamList, c, c, c);
}

void ReadResolutions(const char* listing, CAMERA_VIDEO_PARAM* video) {
  char product[32] = "";
  char resolutions[256] = "";
  AxisGetOptionsAsString(listing, "Brand.ProdNbr", product, sizeof(product));
  AxisGetOptionsAsString(listing, "Properties.Image.Resolution", resolutions, sizeof(resolutions));
  if (strcmp(product, "205") == 0) snprintf(resolutions, sizeof(resolutions), "640x480;320x240;160x120");
  for (char* p = resolutions; *p != '\0'; ++p) {
    if (*p == ',') *p = ';';
  }
  video->ResolutionNameList = video->ResolutionValueList = resolutions;
}

// The current size, quality and rate; a missing key leaves its field.
void ReadCurrent(const char* listing, int c, const QualityKey& quality, CAMERA_VIDEO_PARAM* video) {
  const struct {
    QvString key;
    QvString CAMERA_VIDEO_PARAM::*field;
    bool bucket;
  } kCurrent[] = {
      {QvString().Format("Image.I%d.Appearance.Resolution", c), &CAMERA_VIDEO_PARAM::ResolutionValue, false},
      {quality.name, &CAMERA_VIDEO_PARAM::QualityValue, quality.bitrate},
      {QvString().Format("Image.I%d.Stream.FPS", c), &CAMERA_VIDEO_PARAM::FramerateValue, false},
  };
  for (const auto& k : kCurrent) {
    char value[32] = "";
    if (!AxisGetOptionsAsString(listing, k.key.c_str(), value, sizeof(value))) continue;
    video->*k.field = k.bucket ? QvString().Format("%d", BitrateBucket(atoi(value))) : QvString(value);
  }
}

// A Videosec camera's size lists by codec and its MJPEG rate limits by
// quality at the two largest sizes.
void VideosecLimits(CAMERA_VIDEO_PARAM* video) {
  const bool sxga = strstr(video->ResolutionNameList.c_str(), "sxga") != nullptr;
  if (sxga) video->ResolutionNameList = video->ResolutionValueList = "qqvga;qvga;vga;sxga";
  if (video->VideoFormatValue == COMPRESS_MPEG4 && sxga) {
    video->ResolutionNameList = video->ResolutionValueList = "qqvga;qvga;vga";
  }
  if (video->VideoFormatValue != COMPRESS_MJPEG) return;
  video->FramerateNameListExtQuality.emplace_back(QvString("xdefx"), Numbers(1, 15));
  video->FramerateValueListExtQuality.emplace_back(QvString("xdefx"), Numbers(1, 15));
  if (video->ResolutionValue != "sxga" && video->ResolutionValue != "vga") return;
  video->bFramerateExtQuality = TRUE;
  static const int kSteps[][3] = {{15, 1, 1},  {14, 2, 9},  {13, 10, 19}, {12, 20, 28}, {11, 29, 37}, {10, 38, 46},
                                  {9, 47, 56}, {8, 57, 64}, {7, 65, 74},  {6, 75, 83},  {5, 84, 92},  {4, 93, 100}};
  for (const auto& s : kSteps) {
    PrepareFramerateListbyQuality(s[0], s[1], s[2], video->FramerateNameListExtQuality,
                                  video->FramerateValueListExtQuality);
  }
}

void ReadAudio(const char* listing, int c, CAMERA_VIDEO_PARAM* video) {
  char text[64] = "";
  video->bHasAudio = video->bEnableAudio = FALSE;
  if (!AxisGetOptionsAsString(listing, "Properties.Audio.Format", text, sizeof(text)) ||
      (strstr(text, "g711") == nullptr && strstr(text, "aac") == nullptr)) {
    return;
  }
  char on[8] = "";
  AxisGetOptionsAsString(listing, QvString().Format("Audio.A%d.Enabled", c).c_str(), on, sizeof(on));
  if (strcmp(on, "yes") == 0) {
    video->bHasAudio = video->bEnableAudio = TRUE;
  } else if (strcmp(on, "no") == 0) {
    video->bHasAudio = TRUE;
  }
}

}  // namespace

// Code, not a table: a Videosec camera's rate mode, read first, picks the quality key and lists.
BOOL AxisGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  AxisCamera cam;
  if (video == nullptr || !Open(param, &cam)) return FALSE;
  const bool videosec = IsVideosec(param);
  const int c = cam.c;
  OfferedLists(param, videosec, video);
  const QualityKey quality =
      videosec ? VideosecQualityKey(cam, video) : QualityKey{QvString().Format("Image.I%d.Appearance.Compression", c)};
  char listing[2048] = "";
  if (!CamHttpRead(cam.cam, SettingsPath(videosec, c, quality).c_str(), listing, sizeof(listing), CamTiming().recvMs)) {
    return FALSE;
  }
  ReadResolutions(listing, video);
  ReadCurrent(listing, c, quality, video);
  char text[64] = "";
  video->VideoFormatValue = COMPRESS_MJPEG;
  if (AxisGetOptionsAsString(listing, "Layout.DefaultVideoFormat", text, sizeof(text))) {
    if (strstr(text, "mpeg4") != nullptr) {
      video->VideoFormatValue = COMPRESS_MPEG4;
    } else if (strstr(text, "h264") != nullptr) {
      video->VideoFormatValue = COMPRESS_H264;
    }
  }
  if (videosec) VideosecLimits(video);
  video->VideoFormatList = 1;
  if (AxisGetOptionsAsString(listing, "Properties.Image.Format", text, sizeof(text))) {
    if (strstr(text, "mpeg4") != nullptr) video->VideoFormatList |= 2;
    if (strstr(text, "h264") != nullptr) video->VideoFormatList |= 4;
  }
  ReadAudio(listing, c, video);
  return TRUE;
}

namespace {

// A Videosec write: the rate mode wanted and the fixed MJPEG profiles that
// feed the sub-streams (-1 for none).
struct VideosecPlan {
  bool bitrate = false;
  bool mainQvga = false;
  bool mainQqvga = false;
  int qvgaProfile = -1;
  int qqvgaProfile = -1;
};

// MJPEG runs at a variable bit rate, its rate held to the limit of its
// quality at the two largest sizes.
VideosecPlan PlanVideosec(const AxisCamera& cam, LITE_CONNECT_PARAM* param, const QvString& modeName,
                          CAMERA_VIDEO_PARAM* video) {
  VideosecPlan plan;
  const int c = cam.c;
  const int q = atoi(video->QualityValue.c_str());
  int f = atoi(video->FramerateValue.c_str());
  plan.bitrate = q > 100;
  plan.qvgaProfile = GetProfileNumber(param, "mjpeg", "qvga", c);
  plan.qqvgaProfile = GetProfileNumber(param, "mjpeg", "qqvga", c);
  if (video->VideoFormatValue != COMPRESS_MJPEG) return plan;
  plan.mainQvga = video->ResolutionValue == "qvga";
  plan.mainQqvga = !plan.mainQvga && video->ResolutionValue == "qqvga";
  plan.bitrate = false;
  CamHttpSend(cam.cam, QvString().Format("%s&%s=vbr", kUpdate, modeName.c_str()).c_str(), CamTiming().recvMs);
  if ((video->ResolutionValue == "sxga" || video->ResolutionValue == "vga") && q > 1) {
    const int limit = VideosecRateLimit(q);
    if (f > limit) f = limit;
    video->FramerateValue.Format("%d", f);
  }
  return plan;
}

// The camera's rate mode switched to the one the quality asks; a bit rate
// goes as the target bit rate.
void VideosecRateMode(const AxisCamera& cam, const QvString& modeName, const VideosecPlan& plan,
                      const CAMERA_VIDEO_PARAM* video, QvString* qualityPart) {
  const DWORD waitMs = CamTiming().recvMs;
  char listing[2048] = "";
  char mode[8] = "";
  if (CamHttpRead(cam.cam, QvString().Format("%s%s", kVideoParamList, modeName.c_str()).c_str(), listing,
                  sizeof(listing), waitMs)) {
    AxisGetOptionsAsString(listing, modeName.c_str(), mode, sizeof(mode));
  }
  const bool wasVbr = strcmp(mode, "vbr") == 0;
  if (plan.bitrate) {
    if (wasVbr) CamHttpSend(cam.cam, QvString().Format("%s&%s=cbr", kUpdate, modeName.c_str()).c_str(), waitMs);
    if ((wasVbr || strcmp(mode, "cbr") == 0) && !video->QualityValue.empty()) {
      qualityPart->Format("Image.I%d.RateControl.TargetBitrate=%s&", cam.c, Q(video->QualityValue).c_str());
    }
  } else if (strcmp(mode, "cbr") == 0) {
    CamHttpSend(cam.cam, QvString().Format("%s&%s=vbr", kUpdate, modeName.c_str()).c_str(), waitMs);
  }
}

// The sub-stream profiles stay at compression 95 and 5 fps, except the
// one that is the main stream itself.
void SubStreamProfiles(const AxisCamera& cam, const VideosecPlan& plan) {
  if (plan.qvgaProfile < 0) return;
  const int c = cam.c;
  QvString profiles;
  if (!plan.mainQvga) {
    profiles += QvString().Format("&Image.I%d.Appearance%d.Compression=95&Image.I%d.Stream%d.FPS=5", c,
                                  plan.qvgaProfile, c, plan.qvgaProfile);
  }
  if (!plan.mainQqvga && plan.qqvgaProfile >= 0) {
    profiles += QvString().Format("&Image.I%d.Appearance%d.Compression=95&Image.I%d.Stream%d.FPS=5", c,
                                  plan.qqvgaProfile, c, plan.qqvgaProfile);
  }
  CamHttpSend(cam.cam, QvString().Format("%s%s", kUpdate, profiles.c_str()).c_str(), CamTiming().recvMs);
}

}  // namespace

// Code, not a table: the Videosec write switches the rate mode and the sub-stream profiles between orders.
BOOL AxisSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  AxisCamera cam;
  if (video == nullptr || !Open(param, &cam)) return FALSE;
  const int c = cam.c;
  const DWORD waitMs = CamTiming().recvMs;
  QvString audio;
  if (video->bHasAudio) audio.Format("&Audio.A%d.Enabled=%s", c, video->bEnableAudio ? "yes" : "no");
  const char* format = video->VideoFormatValue == COMPRESS_MJPEG  ? "mjpeg"
                       : video->VideoFormatValue == COMPRESS_H264 ? "h264"
                                                                  : "mpeg4";
  const QvString modeName = QvString().Format("Image.I%d.RateControl.Mode", c);
  const bool videosec = IsVideosec(param);
  const VideosecPlan plan = videosec ? PlanVideosec(cam, param, modeName, video) : VideosecPlan();

  QvString resolutionPart, qualityPart, ratePart;
  if (!video->ResolutionValue.empty()) {
    resolutionPart.Format("Image.I%d.Appearance.Resolution=%s&", c, Q(video->ResolutionValue).c_str());
  }
  if (!video->QualityValue.empty()) {
    qualityPart.Format("Image.I%d.Appearance.Compression=%s&", c, Q(video->QualityValue).c_str());
  }
  if (!video->FramerateValue.empty()) {
    ratePart.Format("Image.I%d.Stream.FPS=%s&", c, Q(video->FramerateValue).c_str());
  }
  if (!videosec) {
    const QvString order = QvString().Format("%s&%s%s%sLayout.DefaultVideoFormat=%s%s", kUpdate, resolutionPart.c_str(),
                                             qualityPart.c_str(), ratePart.c_str(), format, audio.c_str());
    return CamHttpSend(cam.cam, order.c_str(), waitMs);
  }

  qualityPart.clear();
  ratePart.clear();
  if (!video->QualityValue.empty())
    qualityPart.Format("Image.I%d.Appearance.Compression=%s", c, Q(video->QualityValue).c_str());
  if (!video->FramerateValue.empty()) ratePart.Format("Image.I%d.Stream.FPS=%s", c, Q(video->FramerateValue).c_str());
  VideosecRateMode(cam, modeName, plan, video, &qualityPart);
  SubStreamProfiles(cam, plan);
  CamHttpSend(cam.cam,
              QvString()
                  .Format("%s&Layout.DefaultVideoFormat=%s%s&%s%s&%s", kUpdate, format, audio.c_str(),
                          resolutionPart.c_str(), qualityPart.c_str(), ratePart.c_str())
                  .c_str(),
              waitMs);
  // The camera applies the format change before it takes a frame rate.
  CamSleepMs(CamTiming().encoderSettleMs);
  return CamHttpSend(cam.cam, QvString().Format("%s&%s", kUpdate, ratePart.c_str()).c_str(), waitMs);
}
