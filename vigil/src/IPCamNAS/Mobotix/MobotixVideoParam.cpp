// The Mobotix camera's video settings: frame rate, JPEG quality, image size
// and stream format read and written over "/control/control"; the audio
// switch is the recorder's own ("cameraparam.ini").
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamVideoTable.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kReplyLimit = 256;
const char kLongSizes[] = "2048x1536;1280x960;1024x768;800x600;768x576;704x576;640x480;384x288;352x288;320x240;160x120";
const char kShortSizes[] = "640x480;384x288;352x288;320x240;160x120";

struct Camera {
  char auth[128];
  CamHttpTarget target;
  explicit Camera(const LITE_CONNECT_PARAM& p) : auth(), target{p.HostIP, p.Port, auth} {
    if (!Build64Auth(p.UserName, p.Password, auth, sizeof(auth))) auth[0] = '\0';
  }
  BOOL Read(const char* path, char* reply) { return CamHttpRead(target, path, reply, kReplyLimit, CamTiming().recvMs); }
  BOOL Send(const QvString& path) { return CamHttpSend(target, path.c_str(), CamTiming().recvMs); }
};

const char* RateText(int v) {
  static const struct {
    int from;
    const char* text;
  } kScale[] = {{2500, "25"}, {2000, "20"}, {1600, "16"}, {1400, "14"}, {1200, "12"},
                {1000, "10"}, {800, "8"},   {600, "6"},   {400, "4"},   {200, "2"}};
  if (v == 0) return "0";
  for (const auto& s : kScale) {
    if (v >= s.from) return s.text;
  }
  return "1";
}

bool HasAny(const char* name, std::initializer_list<const char*> fragments) {
  for (const char* f : fragments) {
    if (strstr(name, f) != nullptr) return true;
  }
  return false;
}

bool IsMjpeg(const char*, const CAMERA_VIDEO_PARAM& v) { return v.VideoFormatValue == COMPRESS_MJPEG; }
bool IsMxpeg(const char*, const CAMERA_VIDEO_PARAM& v) { return v.VideoFormatValue == COMPRESS_MXPEG; }

// The first cameras take rate and quality twice, "%20" between.
QvString ForModel(const char* model, const QvString& value) {
  return kMobotixModels.Exact(model) <= 5 ? QvString().Format("%s%%20%s", value.c_str(), value.c_str()) : value;
}
QvString RateText100(const char* model, const CAMERA_VIDEO_PARAM& v) {
  return ForModel(model, QvString().Format("%d", atoi(v.FramerateValue.c_str()) * 100));
}
QvString QualityText(const char* model, const CAMERA_VIDEO_PARAM& v) {
  return ForModel(model, CamPercentEncode(v.QualityValue.c_str()));
}

// Every order goes out; any refused fails the write.
constexpr CamVideoField kNone = CAM_VIDEO_NONE;
const CamVideoOrder kSettingsOrders[] = {
    {"/control/control?set&section=mxpegparam&motionjpeg=disable",
     {kNone, kNone, kNone},
     0,
     0,
     CAM_VIDEO_REFUSAL_FAILS,
     IsMjpeg},
    {"/control/control?set&section=mxpegparam&motionjpeg=enable",
     {kNone, kNone, kNone},
     0,
     0,
     CAM_VIDEO_REFUSAL_FAILS,
     IsMxpeg},
    {"/control/control?set&section=imagecontrol&framerate100=%s",
     {kNone, kNone, kNone},
     0,
     0,
     CAM_VIDEO_REFUSAL_FAILS,
     nullptr,
     false,
     RateText100},
    {"/control/control?set&section=imagecontrol&quality=%s",
     {kNone, kNone, kNone},
     0,
     0,
     CAM_VIDEO_REFUSAL_FAILS,
     nullptr,
     false,
     QualityText},
    {"/control/control?set&section=imagecontrol&size=%s", {CAM_VIDEO_RESOLUTION, kNone, kNone}, 0, 0},
};
const CamVideoWriteTable kSettingsWrite = {kSettingsOrders, 5, "", 0};

}  // namespace

// Kept as code, not a table: each page read is followed by its own default, assertion and conversion, and
// the lists follow the model.
BOOL MobotixGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  Camera cam(*connParam);
  CAMERA_VIDEO_PARAM* v = videoParam;
  char reply[kReplyLimit];
  char value[16];
  int rate = 2500;
  if (!cam.Read("/control/control?read&section=imagecontrol&framerate100", reply)) return FALSE;
  value[0] = '\0';
  if (MobotixGetOptionsAsString2(reply, "framerate100=", value)) {
    rate = atoi(value);
  } else {
    QV_ASSERT_FAILF("Mobotix answer without framerate100");
  }
  if (HasAny(connParam->ModelName, {"D24M", "D22M", "M24M", "T24M"})) {
    v->FramerateNameList = "No limitation;25;20;16;14;12;10;8;6;4";
    v->FramerateValueList = "0;25;20;16;14;12;10;8;6;4";
  } else {
    v->FramerateNameList = v->FramerateValueList = "25;20;16;12;8;4;2;1";
  }
  v->FramerateValue = RateText(rate);

  int quality = 70;
  if (!cam.Read("/control/control?read&section=imagecontrol&quality", reply)) return FALSE;
  value[0] = '\0';
  if (MobotixGetOptionsAsString2(reply, "quality=", value)) {
    quality = atoi(value);
  } else {
    QV_ASSERT_FAILF("Mobotix answer without quality");
  }
  v->QualityNameList = v->QualityValueList = "90;80;70;60;50;40;30;20;10";
  int level = 90;
  while (level > 20 && quality < level) level -= 10;
  v->QualityValue = quality < 20 ? QvString("10") : QvString().Format("%d", level);

  const LITE_MODEL_PARAM* row = kMobotixModels.At(kMobotixModels.Exact(connParam->ModelName));
  if (row == nullptr) row = &sm_MobotixModelParam[0];
  v->ResolutionNameList = v->ResolutionValueList = row->MaxWidth < 1280 ? kShortSizes : kLongSizes;
  v->ResolutionValue = "640x480";
  if (!cam.Read("/control/control?read&section=imagecontrol&size", reply)) return FALSE;
  value[0] = '\0';
  if (MobotixGetOptionsAsString2(reply, "size=", value)) {
    // One of the long list's sizes, also where the model's list lacks it.
    const std::string sizes = std::string(";") + kLongSizes + ";";
    if (value[0] != '\0' && sizes.find(std::string(";") + value + ";") != std::string::npos) v->ResolutionValue = value;
  } else {
    QV_ASSERT_FAILF("Mobotix answer without size");
  }

  if (!cam.Read("/control/control?read&section=mxpegparam&motionjpeg", reply)) {
    QV_ASSERT_FAILF("Mobotix stream format unreadable");
    return FALSE;
  }
  value[0] = '\0';
  MobotixGetOptionsAsString3(reply, "motionjpeg=", value);
  const bool mjpeg = strcmp(value, "disable") == 0;
  v->VideoFormatValue = mjpeg ? COMPRESS_MJPEG : COMPRESS_MXPEG;
  v->bHasAudio = mjpeg ? FALSE : TRUE;
  CAMERA_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.EnableAudioInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(connParam, v, &flags)) v->bEnableAudio = FALSE;
  v->VideoFormatList = (1u << COMPRESS_MJPEG) | (1u << COMPRESS_MXPEG);
  return TRUE;
}

BOOL MobotixSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  Camera cam(*connParam);
  // No request names another format.
  const bool known = IsMjpeg(nullptr, *videoParam) || IsMxpeg(nullptr, *videoParam);
  const BOOL sent = CamVideoWrite(kSettingsWrite, cam.target, connParam->ModelName, *videoParam);
  CAMERA_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.EnableAudioInIni = TRUE;
  const BOOL saved = IPCamSaveVideoParamInIni(connParam, videoParam, &flags);
  return known && sent && saved ? TRUE : FALSE;
}
