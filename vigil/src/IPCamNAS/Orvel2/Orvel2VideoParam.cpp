// The Orvel2 video settings: what a camera offers and uses, read from
// "/config/stream_info.cgi" and its encoder profile, and the user's choices
// written back as one "/config/video.cgi" order (plus the microphone
// switch). Models whose pages do not report everything get fixed lists;
// each model group names qualities its own way. Values put into an order
// are percent-encoded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

const char* const kFixedResolutionModels[] = {"TC-108", "TC-105", "TC-129", "TC-130", nullptr};
const char* const kTC129RateModels[] = {"TC-129", "TC-130", "TC-105", nullptr};
const char* const kTC136RateModels[] = {"TC-138", "TC-140", "TC-139", "TC-141", nullptr};
const char* const k2MModels[] = {"TC-143", "TC-144", "TV-202-1", "TV-201-1", nullptr};
const char* const kDotH264Models[] = {"TC-143", "TC-144", "TV-202-1", "TC-149", "TC-148", "TC-150", "TC-145", nullptr};
const char* const kFiveLevels[] = {"55", "65", "75", "85", "95", nullptr};
const char* const kAudioNames[] = {"PCM", "ADPCM", "AMR", "AAC", "G.726", "MU-LAW"};

// A connection to the camera of a record, with its Basic credentials.
struct Camera {
  explicit Camera(const LITE_CONNECT_PARAM& p) {
    if (!Build64Auth(p.UserName, p.Password, auth, sizeof(auth))) auth[0] = '\0';
    target = CamHttpTarget{p.HostIP, p.Port, auth};
  }
  BOOL Read(const char* path, char* body, int size) const {
    return CamHttpRead(target, path, body, size, CamTiming().longRecvMs);
  }
  BOOL Send(const char* path) const { return CamHttpSend(target, path, CamTiming().longRecvMs); }
  char auth[128];
  CamHttpTarget target;
};

std::string Value(const char* text, const char* key) {
  char out[1024] = "";
  CamKvLine(text, key, out, sizeof(out), key[strlen(key) - 1] == '=');
  return out;
}

bool HasValue(const char* text, const char* key) {
  char out[2] = "";
  return CamKvLine(text, key, out, sizeof(out), key[strlen(key) - 1] == '=') != FALSE;
}

std::string Replace(std::string s, char from, char to) {
  for (char& c : s) {
    if (c == from) c = to;
  }
  return s;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

DWORD FormatBits(const std::string& text) {
  DWORD bits = 0;
  if (Contains(text, "MJPEG") || Contains(text, "JPEG")) bits |= 1u << COMPRESS_MJPEG;
  if (Contains(text, "MPEG4")) bits |= 1u << COMPRESS_MPEG4;
  if (Contains(text, "H264") || Contains(text, "H.264")) bits |= 1u << COMPRESS_H264;
  return bits;
}

// -1 for a codec text the family does not know.
int CodecOf(const std::string& text) {
  if (text == "MJPEG" || text == "JPEG") return COMPRESS_MJPEG;
  if (text == "MPEG4") return COMPRESS_MPEG4;
  if (text == "H264" || text == "H.264") return COMPRESS_H264;
  return -1;
}

void PushRates(CAMERA_VIDEO_PARAM* v, const char* resolution, const char* rates) {
  v->FramerateNameListExt.push_back(std::make_pair(QvString(resolution), QvString(rates)));
  v->FramerateValueListExt.push_back(std::make_pair(QvString(resolution), QvString(rates)));
}

QvString Enc(const QvString& value) { return CamPercentEncode(value.c_str(), ".-_"); }

// The position of name in the ','-separated list, or name itself when absent.
std::string PositionIn(const std::string& list, const std::string& name) {
  const std::vector<std::string> parts = Split(list, ',');
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == name) return std::to_string(i);
  }
  return name;
}

}  // namespace

void Orvel2_TC129_FramerateList(CAMERA_VIDEO_PARAM* v) {
  if (v == nullptr) return;
  const char* full = "1;2;3;5;10;15;30";
  PushRates(v, "xdefx", full);
  for (const char* r : {"160x120", "320x240", "640x480"}) PushRates(v, r, full);
  for (const char* r : {"256x192", "320x256", "512x384", "640x512", "1024x768", "1280x1024"}) {
    PushRates(v, r, "1;2;3;5;10");
  }
  v->bFramerateExt = TRUE;
}

void Orvel2_TC136_FramerateList(CAMERA_VIDEO_PARAM* v) {
  if (v == nullptr) return;
  const char* full = "1;2;3;5;8;10;15;20;25;30";
  PushRates(v, "xdefx", full);
  for (const char* r : {"176x144", "384x216", "640x360", "1280x720"}) PushRates(v, r, full);
  PushRates(v, "1360x768", "1;2;3;5;8;10;15;20;25");
  PushRates(v, "1600x904", "1;2;3;5;8;10;15;20");
  PushRates(v, "1920x1080", "1;2;3;5;8;10;15");
  v->bFramerateExt = TRUE;
}

void Orvel2_Ratio_FramerateList(CAMERA_VIDEO_PARAM* v, const char* modelName) {
  if (v == nullptr) return;
  PushRates(v, "xdefx", "1;4;7;15;30");
  const std::string model = modelName != nullptr ? modelName : "";
  if (model == "TC-111") {
    PushRates(v, "1440x1080", "1;4;7;15;25");
    PushRates(v, "1920x1080", "1;4;7;15");
  } else if (model == "TC-124") {
    PushRates(v, "2048x1536", "1;4;7;15");
  }
  v->bFramerateExt = model == "TC-111" || model == "TC-124" ? TRUE : FALSE;
}

namespace {

// The model a record names, as the reader and the writer look at it.
struct Model {
  explicit Model(const char* modelName) : index(Orvel2FindModelExact(modelName)) {
    name = index >= 0 ? sm_Orvel2ModelParam[index].Name : "";
    super = name == "Super Model";
  }
  int index;
  std::string name;
  bool super;
};

// What "/config/stream_info.cgi" offers beside the lists it sets directly.
struct Offer {
  std::string qualities;  // ';'-separated
  std::string indexList;  // the positions of named qualities
  bool named = false;
  std::string bitrates;
};

void OfferedSizesAndRates(const std::string& model, const char* page, CAMERA_VIDEO_PARAM* v) {
  std::string resolutions = Replace(Value(page, "resolutions="), ',', ';');
  if (Orvel2NameIn(model.c_str(), kFixedResolutionModels)) {
    resolutions = "160x120;256x192;320x256;320x240;512x384;640x512;640x480;1024x768;1280x1024";
  } else if (model == "TV-202-1") {
    resolutions = "720x480;352x240;176x120";
  }
  v->ResolutionNameList = resolutions;
  v->ResolutionValueList = resolutions;
  if (Orvel2NameIn(model.c_str(), kTC129RateModels)) {
    Orvel2_TC129_FramerateList(v);
  } else if (Orvel2NameIn(model.c_str(), kTC136RateModels)) {
    Orvel2_TC136_FramerateList(v);
  } else if (model == "TC-111" || model == "TC-124") {
    Orvel2_Ratio_FramerateList(v, model.c_str());
  } else {
    v->FramerateNameList = Replace(Value(page, "framerates="), ',', ';');
    v->FramerateValueList = v->FramerateNameList;
  }
}

Offer ReadOffer(const char* page) {
  Offer offer;
  offer.bitrates = Replace(Replace(Value(page, "vbitrates="), ',', ';'), 'k', 'K');
  offer.qualities = Value(page, "qualities=");
  offer.named = Contains(offer.qualities, "Good");
  if (offer.named) {
    const size_t count = Split(offer.qualities, ',').size();
    for (size_t i = 0; i < count; ++i) offer.indexList += (i ? ";" : "") + std::to_string(i);
  }
  offer.qualities = Replace(offer.qualities, ',', ';');
  return offer;
}

void ReadAudio(const Camera& cam, const char* page, CAMERA_VIDEO_PARAM* v) {
  v->bHasAudio = FALSE;
  v->bEnableAudio = FALSE;
  if (!HasValue(page, "audios")) {
    QV_ASSERT_FAILF("Orvel2 settings: no audio information");
    return;
  }
  const std::string audios = Value(page, "audios");
  bool audio = false;
  for (const char* name : kAudioNames) audio = audio || Contains(audios, name);
  char mic[4096] = "";
  if (!audio || !cam.Read("/config/mic.cgi", mic, sizeof(mic))) return;
  v->bHasAudio = TRUE;
  const std::string enable = Value(mic, "enable");
  if (enable == "yes") {
    v->bEnableAudio = TRUE;
  } else if (enable != "no") {
    QV_ASSERT_FAILF("Orvel2 settings: microphone state %s", enable.c_str());
  }
}

// A fixed-quality model group's quality lists by the camera's list length.
void QualityListsByLength(const std::string& qualities, CAMERA_VIDEO_PARAM* v) {
  const size_t n = qualities.size();
  if (n == 9 || n == 10) {
    v->QualityNameList = "Excellent;Good;Standard;Fair;Low";
  } else if (n == 7 || n == 8) {
    v->QualityNameList = "Excellent;Good;Standard;Fair";
  } else if (n == 5 || n == 6) {
    v->QualityNameList = "Excellent;Good;Standard";
  } else {
    QV_ASSERT_FAILF("Orvel2 settings: quality list of %zu characters", n);
  }
  v->QualityValueList = qualities;
}

// Code, not a table: each model group names its qualities its own way, some from the camera's own list.
void QualityLists(const Model& model, const std::string& codecText, bool bitrateMode, const Offer& offer,
                  CAMERA_VIDEO_PARAM* v) {
  const char* m = model.name.c_str();
  if (bitrateMode) {
    v->QualityNameList = model.name == "TC-144" ? "8M;6M;4M;2M;1M;512K;256K;200K;128K;64K" : offer.bitrates.c_str();
    v->QualityValueList = v->QualityNameList;
  } else if (model.super) {
    v->QualityNameList = offer.qualities;
    v->QualityValueList = offer.named ? offer.indexList : offer.qualities;
  } else if (Orvel2IsVivoModels(m)) {
    v->QualityNameList = "Medium;Standard;Good;Detailed;Excellent";
    v->QualityValueList = offer.qualities;
  } else if (Orvel2IsHuntModels(m)) {
    v->QualityNameList = "1(Low);2;3;4;5(High)";
    v->QualityValueList = offer.qualities;
  } else if (Orvel2IsApproModels(m)) {
    v->QualityNameList = offer.qualities;
    v->QualityValueList = "0;1;2";
  } else if (Orvel2IsOrvelModels(m)) {
    v->QualityNameList = "Low;Fair;Standard;Good;Excellent";
    v->QualityValueList = "55;65;75;85;95";
  } else if (codecText == "JPEG") {
    v->QualityNameList = offer.qualities;
    v->QualityValueList = "0;1;2";
  } else {
    QualityListsByLength(offer.qualities, v);
  }
}

// Code, not a table: the camera's quality becomes a list position by model group.
void QualityValue(const Model& model, const char* page, const Offer& offer, CAMERA_VIDEO_PARAM* v) {
  const char* m = model.name.c_str();
  const std::string q = Value(page, "quality=");
  const int n = atoi(q.c_str());
  std::string value;
  if (model.name == "TC-116") {
    value = n == 95 ? "0" : n == 85 ? "1" : "2";
  } else if (Orvel2IsApproModels(m)) {
    value = q == "Excellent" ? "0" : q == "Good" ? "1" : "2";
  } else if (Orvel2IsVivoModels(m)) {
    value = n < 6 ? q : "5";
  } else if (model.name == "TC-162") {
    value = q;
  } else if (Orvel2NameIn(q.c_str(), kFiveLevels)) {
    value = q;
    if (Contains(offer.qualities, "55") || Contains(offer.qualities, "4")) {
      v->QualityNameList = "Low;Fair;Standard;Good;Excellent";
      v->QualityValueList = "55;65;75;85;95";
    } else {
      v->QualityNameList = "Excellent;Good;Standard";
      v->QualityValueList = "95;85;75";
    }
  } else if (model.super) {
    value = offer.named ? PositionIn(Replace(offer.qualities, ';', ','), q) : q;
  } else {
    value = n == 95 ? "0" : n == 85 ? "1" : n == 75 ? "2" : n == 65 ? "3" : "4";
  }
  v->QualityValue = value;
}

}  // namespace

// Code, not a table: a model group's lists may replace what the camera's pages offer.
BOOL Orvel2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  if (param == nullptr || v == nullptr) return FALSE;
  const Model model(param->ModelName);
  const Camera cam(*param);
  char page[4096] = "";
  Offer offer;
  const bool infoOk = cam.Read("/config/stream_info.cgi", page, sizeof(page)) != FALSE;
  if (infoOk) {
    v->VideoFormatList = FormatBits(Value(page, "videos="));
    OfferedSizesAndRates(model.name, page, v);
    offer = ReadOffer(page);
    if (!model.super && model.index >= 0) {
      v->VideoFormatList = FormatBits(sm_Orvel2ModelParam[model.index].VideoCodecDesc);
    }
    ReadAudio(cam, page, v);
  }
  char target[64];
  if (Orvel2NameIn(model.name.c_str(), kOrvel2Profile2Models)) {
    snprintf(target, sizeof(target), "/config/video.cgi?profileid=2");
  } else {
    snprintf(target, sizeof(target), "/config/video.cgi?profileid=%ld", static_cast<long>(param->Channel));
  }
  if (!cam.Read(target, page, sizeof(page))) return FALSE;
  const std::string codecText = Value(page, "codec=");
  const std::string mode = HasValue(page, "qualitymode=") ? Value(page, "qualitymode=") : "CBR";
  const int codec = CodecOf(codecText);
  if (codec < 0) {
    QV_ASSERT_FAILF("Orvel2 settings: codec %s", codecText.c_str());
    v->VideoFormatValue = COMPRESS_MPEG4;
    v->QualityNameList = "High";
    v->QualityValueList = "0";
  } else {
    v->VideoFormatValue = static_cast<eCompressType>(codec);
  }
  if (model.name == "TC-124" && codec == COMPRESS_MPEG4 && Contains(v->ResolutionNameList.c_str(), "2048x1536")) {
    v->ResolutionNameList = "1600x1200;1024x768;800x600;640x480;480x360;320x240;176x144";
    v->ResolutionValueList = v->ResolutionNameList;
  }
  const bool bitrateMode = (codec == COMPRESS_MPEG4 || codec == COMPRESS_H264) && mode != "Fixquality";
  if (codec >= 0) QualityLists(model, codecText, bitrateMode, offer, v);
  std::string resolution = Value(page, "resolution=");
  if (model.name == "TC-121" && resolution == "160x112") resolution = "160x120";
  v->ResolutionValue = resolution;
  v->FramerateValue = Value(page, "framerate=");
  if (bitrateMode) {
    v->QualityValue = Value(page, "bitrate=");
  } else {
    QualityValue(model, page, offer, v);
  }
  return infoOk ? TRUE : FALSE;
}

namespace {

// The codec names a camera's "videos=" list spells.
struct CodecNames {
  explicit CodecNames(const std::string& videos)
      : mjpeg(Contains(videos, "MJPEG")  ? "MJPEG"
              : Contains(videos, "JPEG") ? "JPEG"
                                         : ""),
        mpeg4(Contains(videos, "MPEG4") ? "MPEG4" : ""),
        h264(Contains(videos, "H264")    ? "H264"
             : Contains(videos, "H.264") ? "H.264"
                                         : "") {}
  std::string mjpeg, mpeg4, h264;
};

// The fixed-size models run the larger sizes at 10 frames a second at most.
void CapFixedSizeRate(const char* m, CAMERA_VIDEO_PARAM* v) {
  if (!Orvel2NameIn(m, kFixedResolutionModels)) return;
  const std::string r = v->ResolutionValue.c_str();
  if (!Contains(r, "160x120") && !Contains(r, "320x240") && !Contains(r, "640x480") &&
      atoi(v->FramerateValue.c_str()) > 10) {
    v->FramerateValue = "10";
  }
}

// The microphone switch at the camera's own volume; TRUE without audio.
BOOL WriteMic(const Camera& cam, const CAMERA_VIDEO_PARAM* v) {
  if (!v->bHasAudio) return TRUE;
  char mic[64] = "";
  std::string volume = "50";
  if (cam.Read("/config/mic.cgi", mic, sizeof(mic))) {
    if (HasValue(mic, "volume")) volume = Value(mic, "volume");
  } else {
    QV_ASSERT_FAILF("Orvel2 settings: microphone page unread");
  }
  QvString order(v->bEnableAudio ? "/config/mic.cgi?enable=yes&volume=" : "/config/mic.cgi?enable=no&volume=");
  order += Enc(volume.c_str());
  return cam.Send(order.c_str());
}

// The profile's rate mode and quality as the camera runs them now.
struct Running {
  std::string mode = "CBR";
  std::string quality;
};

Running ReadProfile(const Camera& cam, int profile, const std::string& cameraQualities, CAMERA_VIDEO_PARAM* v) {
  Running now;
  char target[64];
  snprintf(target, sizeof(target), "/config/video.cgi?profileid=%d", profile);
  char page[4096] = "";
  if (!cam.Read(target, page, sizeof(page))) return now;
  if (HasValue(page, "qualitymode=")) now.mode = Value(page, "qualitymode=");
  now.quality = Value(page, "quality=");
  if (Contains(cameraQualities, "Good")) now.quality = PositionIn(cameraQualities, now.quality);
  const std::string codecText = Value(page, "codec=");
  const int codec = CodecOf(codecText);
  if (codec < 0) QV_ASSERT_FAILF("Orvel2 settings: codec %s", codecText.c_str());
  if (codec != static_cast<int>(v->VideoFormatValue)) v->bFormatChanged = TRUE;
  return now;
}

// The bit-rate item of a constant-bit-rate order.
QvString BitratePart(const char* m, bool newer, CAMERA_VIDEO_PARAM* v) {
  if (v->bQualityChanged) return "&bitrate=" + Enc(v->QualityValue);
  if (Orvel2NameIn(m, k2MModels)) {
    v->QualityValue = "2M";
    return "&bitrate=2M";
  }
  if (!newer) {
    v->QualityValue = "2048";
    return "&bitrate=2048";
  }
  return QvString();
}

std::string H264Name(const char* m, bool newer, const CodecNames& names) {
  if (Orvel2NameIn(m, kDotH264Models)) return "H.264";
  return newer ? names.h264 : "H264";
}

// Code, not a table: the quality sent is a level or a position by model group, and some keep the camera's.
QvString FixedQualityPart(const Model& model, bool newer, const Running& now, const CAMERA_VIDEO_PARAM* v) {
  const char* m = model.name.c_str();
  const std::string qv = v->QualityValue.c_str();
  int q = 95;
  if (Orvel2IsApproModels(m)) {
    q = qv == "1" ? 1 : qv == "2" ? 2 : 0;
  } else if (Orvel2IsVivoModels(m)) {
    q = atoi(qv.c_str());
    if (q > 5) q = 5;
  } else if (model.name == "TC-162" || model.super || Orvel2IsOrvelModels(m) || Orvel2NameIn(qv.c_str(), kFiveLevels)) {
    q = atoi(qv.c_str());
  } else {
    q = qv == "0" ? 95 : qv == "1" ? 85 : qv == "2" ? 75 : qv == "3" ? 65 : qv == "4" ? 55 : 95;
    if (!v->bQualityChanged) q = 95;
  }
  QvString last;
  if (v->bQualityChanged) {
    last.Format("&quality=%d", q);
  } else if (model.super) {
    last.Format("&quality=%d", atoi(now.quality.c_str()));
  } else if (!newer) {
    last.Format("&quality=%d", q);
  }
  return last;
}

}  // namespace

// Code, not a table: the codec's name and the last item depend on the rate mode the camera runs.
BOOL Orvel2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  if (param == nullptr || v == nullptr) return FALSE;
  const Model model(param->ModelName);
  const char* m = model.name.c_str();
  const bool newer = Orvel2IsNewSupportModel(m) != FALSE;
  const Camera cam(*param);
  char info[2048] = "";
  if (!cam.Read("/config/stream_info.cgi", info, sizeof(info))) return FALSE;
  const CodecNames names(Value(info, "videos="));
  const std::string cameraQualities = Value(info, "qualities=");
  CapFixedSizeRate(m, v);
  const QvString ratePart = !v->bFramerateChanged && newer ? QvString() : "&framerate=" + Enc(v->FramerateValue);
  const QvString sizePart = !v->bResolutionChanged && newer ? QvString() : "&resolution=" + Enc(v->ResolutionValue);
  BOOL result = WriteMic(cam, v);
  const int profile = Orvel2NameIn(m, kOrvel2Profile2Models) ? 2 : 1;
  const Running now = ReadProfile(cam, profile, cameraQualities, v);

  const eCompressType codec = v->VideoFormatValue;
  std::string codecName;
  QvString last;
  if (codec == COMPRESS_MPEG4 && now.mode == "CBR") {
    codecName = names.mpeg4;
    last = BitratePart(m, newer, v);
  } else if (codec == COMPRESS_MJPEG || now.mode == "Fixquality") {
    if (codec == COMPRESS_MJPEG) {
      codecName = newer ? names.mjpeg : Orvel2IsApproModels(m) ? "JPEG" : "MJPEG";
    } else if (codec == COMPRESS_H264) {
      codecName = H264Name(m, newer, names);
    } else {
      codecName = model.super ? names.mpeg4 : "MPEG4";
    }
    last = FixedQualityPart(model, newer, now, v);
    if (model.name == "TV-201-1") {
      cam.Send("/config/video.cgi?profileid=1&codec=MPEG4&resolution=720x480&framerate=30&bitrate=2M");
      CamSleepMs(CamTiming().profileSwitchMs);
    }
  } else if (codec == COMPRESS_H264 && now.mode == "CBR") {
    codecName = H264Name(m, newer, names);
    last = BitratePart(m, newer, v);
  } else {
    QV_ASSERT_FAILF("Orvel2 settings: codec %d in mode %s", static_cast<int>(codec), now.mode.c_str());
    return result;
  }
  QvString order;
  order.Format("/config/video.cgi?profileid=%d&codec=%s%s%s%s", profile, Enc(codecName.c_str()).c_str(),
               sizePart.c_str(), ratePart.c_str(), last.c_str());
  result = cam.Send(order.c_str());
  if (v->bFormatChanged && Orvel2IsOrvelModels(m)) {
    CamSleepMs(CamTiming().codecSettleMs);
  } else if (newer) {
    CamSleepMs(CamTiming().encoderSettleMs);
  }
  return result;
}
