// The Sony camera's video settings over its inquiry and setting pages. The
// choices offered depend on the model group; group 5 builds its lists from
// the model, the camera's largest size, the TV standard and the codec, and
// its JPEG frame rates from the limit tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "IPCamNAS/Sony/SonyLimits.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

const char kL14[] = "30;25;20;16;15;12;10;8;6;5;4;3;2;1";
const char kL12[] = "30;25;20;15;10;8;6;5;4;3;2;1";
const char kPalRates[] = "25;20;16;12;8;6;5;4;3;2;1";

typedef char Text[32];

struct SonyCamera {
  char auth[128] = "";
  CamHttpTarget cam{"", 80, ""};
};

bool Open(const LITE_CONNECT_PARAM* param, SonyCamera* out) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return false;
  }
  if (!Build64Auth(param->UserName, param->Password, out->auth, sizeof(out->auth))) out->auth[0] = '\0';
  out->cam = CamHttpTarget{param->HostIP, param->Port, out->auth};
  return true;
}

bool InNames(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(name, n) == 0) return true;
  }
  return false;
}

bool StartsWith(const char* text, const char* word) { return strncmp(text, word, strlen(word)) == 0; }

// Reads key into value when present (and fitting); value keeps its text else.
bool Take(const char* reply, const char* key, Text& value) {
  return SonyGetOptionsAsString2(reply, key, value, sizeof(value)) != FALSE;
}

// The ladder's items from the one that reads from down to its end.
QvString From(const char* ladder, int from) {
  const std::string text(ladder);
  const std::string item = std::to_string(from);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(';', at);
    if (text.compare(at, (end == std::string::npos ? text.size() : end) - at, item) == 0) break;
    if (end == std::string::npos) return QvString(ladder);
    at = end + 1;
  }
  return QvString(text.substr(at).c_str());
}

// The L14 items not above limit, in ladder order.
QvString UpTo(int limit) {
  QvString list;
  for (int rate : {30, 25, 20, 16, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1}) {
    if (rate > limit) continue;
    if (!list.empty()) list += ";";
    list += QvString().Format("%d", rate);
  }
  return list;
}

void AddPair(CAMERA_VIDEO_PARAM* v, const char* key, const QvString& rates) {
  v->FramerateNameListExt.emplace_back(QvString(key), rates);
  v->FramerateValueListExt.emplace_back(QvString(key), rates);
  v->bFramerateExt = TRUE;
}

void SetResolutions(CAMERA_VIDEO_PARAM* v, const char* names) {
  v->ResolutionNameList = names;
  v->ResolutionValueList = SonyResolutionValues(names);
}

bool IsServer5(const char* m) {
  return InNames(m, {"SNT-EX104", "SNT-EX154", "SNT-EX101", "SNT-EX101E", "SNT-EP154", "SNT-EP104"});
}
bool IsRsN(const char* m) { return InNames(m, {"SNC-RS44N", "SNC-RS46N", "SNC-RS84N", "SNC-RS86N"}); }
bool IsRsP(const char* m) { return InNames(m, {"SNC-RS44P", "SNC-RS46P", "SNC-RS84P", "SNC-RS86P"}); }
bool IsCh210(const char* m) { return InNames(m, {"SNC-CH210", "SNC-DH210", "SNC-DH210T"}); }
bool IsT3Model(const char* m) { return InNames(m, {"SNC-DH160", "SNC-DH120", "SNC-CH160"}); }

// The resolution list of a group-5 model; null (an assertion line unless
// the model names its TV-dependent lists) when the pair is not known.
const char* Group5List(const char* m, const char* maxSize, const char* tv, const char* codec) {
  const bool ntsc = strcmp(tv, "ntsc") == 0;
  const bool pal = strcmp(tv, "pal") == 0;
  const bool is1080 = strcmp(maxSize, "1920,1080") == 0;
  const bool is1440 = strcmp(maxSize, "1920,1440") == 0;
  const bool is1024 = strcmp(maxSize, "1280,1024") == 0;
  const bool is720 = strcmp(maxSize, "1280,720") == 0;
  if (IsServer5(m)) {
    if (ntsc || pal) return ntsc ? kVN : kVP;
    QV_ASSERT_FAILF("Sony %s: TV standard %s", m, tv);
    return nullptr;
  }
  if (InNames(m, {"SNC-RH124", "SNC-RH164"})) return ntsc ? kRHN : pal ? kRHP : nullptr;
  if (IsRsN(m)) return kVN;
  if (IsRsP(m)) return kVP;
  const char* list = nullptr;
  if (IsCh210(m)) {
    if (is1080) list = kR10;
    if (strcmp(maxSize, "2048,1536") == 0) list = strcmp(codec, "jpeg") == 0 ? kR14 : kR13c;
  } else if (InNames(m, {"SNC-CH140", "SNC-DH140"})) {
    list = is1024 ? kR13a : is720 ? kR9 : nullptr;
  } else if (InNames(m, {"SNC-DH180", "SNC-DH120", "SNC-DH160", "SNC-CH160"})) {
    list = is1024 ? kR16 : is720 ? kR12 : nullptr;
  } else if (InNames(m, {"SNC-CH180", "SNC-CH120"})) {
    list = is1024 ? kR17 : is720 ? kR13d : nullptr;
  } else if (InNames(m, {"SNC-CH240", "SNC-DH240"})) {
    list = is1440 ? kR22a : is1080 ? kR20 : nullptr;
  } else if (InNames(m, {"SNC-CH220", "SNC-CH260"})) {
    list = is1440 ? kR12b : is1080 ? kR10 : nullptr;
  } else if (strcmp(m, "SNC-DH260") == 0) {
    list = is1440 ? kR13b : is1080 ? kR10 : nullptr;
  } else if (InNames(m, {"SNC-CH110", "SNC-DH110"})) {
    list = strcmp(maxSize, "1280,960") == 0 ? kR11 : is720 ? kR5 : nullptr;
  } else if (InNames(m, {"SNC-CH280", "SNC-DH280"})) {
    list = is1440 ? kR22b : is1080 ? kR20 : nullptr;
  }
  if (list == nullptr) QV_ASSERT_FAILF("Sony %s: largest size %s", m, maxSize);
  return list;
}

// The JPEG limit table of a group-5 model at a largest size: the reader's
// choice (0 when none) and the writer's (first size, else the other).
int ReaderTable(const char* m, const char* maxSize) {
  const bool is1080 = strcmp(maxSize, "1920,1080") == 0;
  const bool is1440 = strcmp(maxSize, "1920,1440") == 0;
  const bool is1024 = strcmp(maxSize, "1280,1024") == 0;
  const bool is720 = strcmp(maxSize, "1280,720") == 0;
  if (IsCh210(m)) return strcmp(maxSize, "2048,1536") == 0 ? 2 : is1080 ? 1 : 0;
  if (IsT3Model(m)) return is1024 ? 3 : is720 ? 4 : 0;
  if (strcmp(m, "SNC-CH120") == 0) return is1024 ? 8 : is720 ? 9 : 0;
  if (strcmp(m, "SNC-CH180") == 0) return is1024 ? 14 : is720 ? 15 : 0;
  if (InNames(m, {"SNC-CH220", "SNC-CH260"})) return is1440 ? 5 : is1080 ? 6 : 0;
  if (strcmp(m, "SNC-DH260") == 0) return is1440 ? 7 : is1080 ? 6 : 0;
  if (InNames(m, {"SNC-CH110", "SNC-DH110"})) return strcmp(maxSize, "1280,960") == 0 ? 10 : is720 ? 11 : 0;
  if (InNames(m, {"SNC-CH280", "SNC-DH280"})) return is1440 ? 12 : is1080 ? 13 : 0;
  return 0;
}

int WriterTable(const char* m, const char* maxSize) {
  if (IsCh210(m)) return strcmp(maxSize, "1920,1080") == 0 ? 1 : 2;
  if (IsT3Model(m)) return strcmp(maxSize, "1280,1024") == 0 ? 3 : 4;
  if (InNames(m, {"SNC-CH220", "SNC-CH260"})) return strcmp(maxSize, "1920,1440") == 0 ? 5 : 6;
  if (strcmp(m, "SNC-DH260") == 0) return strcmp(maxSize, "1920,1440") == 0 ? 7 : 6;
  if (strcmp(m, "SNC-CH120") == 0) return strcmp(maxSize, "1280,1024") == 0 ? 8 : 9;
  if (InNames(m, {"SNC-CH110", "SNC-DH110"})) return strcmp(maxSize, "1280,960") == 0 ? 10 : 11;
  if (InNames(m, {"SNC-CH280", "SNC-DH280"})) return strcmp(maxSize, "1920,1440") == 0 ? 12 : 13;
  if (strcmp(m, "SNC-CH180") == 0) return strcmp(maxSize, "1280,1024") == 0 ? 14 : 15;
  return 0;
}

struct Pair {
  const char* key;
  int from;
};

// A group-5 rate ladder: the whole ladder by default, and the sizes whose
// ladder starts lower.
struct LadderRow {
  std::initializer_list<const char*> models;
  const char* maxSize;  // nullptr: any
  const char* codec;
  const char* ladder;
  Pair sizes[4];
};

const char* const kMpeg4 = "mpeg4";
const char* const kH264 = "h264";
const char* const kJpeg = "jpeg";

// First match wins; a model's sizes not named here add no ladder.
const LadderRow kLadders[] = {
    {{"SNC-CH140", "SNC-DH140", "SNC-DH180"}, nullptr, kJpeg, kL12, {}},
    {{"SNC-CH140", "SNC-DH140", "SNC-DH180"}, nullptr, kMpeg4, kL12, {{"1280,1024", 25}}},
    {{"SNC-CH140", "SNC-DH140", "SNC-DH180"},
     nullptr,
     kH264,
     kL12,
     {{"1280,1024", 20}, {"1280,960", 20}, {"1280,800", 25}}},
    {{"SNC-CH240", "SNC-DH240"},
     nullptr,
     kJpeg,
     kL12,
     {{"1920,1440", 10}, {"1920,1080", 15}, {"1680,1056", 20}, {"1600,1200", 20}}},
    {{"SNC-CH240", "SNC-DH240"},
     nullptr,
     kMpeg4,
     kL12,
     {{"1920,1440", 15}, {"1920,1080", 20}, {"1680,1056", 25}, {"1600,1200", 25}}},
    {{"SNC-CH240", "SNC-DH240"}, nullptr, kH264, kL12, {{"1920,1440", 20}}},
    {{"SNC-CH210", "SNC-DH210", "SNC-DH210T"},
     "2048,1536",
     kMpeg4,
     kL14,
     {{"1600,1200", 15}, {"1280,1024", 20}, {"1280,960", 20}}},
    {{"SNC-CH210", "SNC-DH210", "SNC-DH210T"},
     "2048,1536",
     kH264,
     kL14,
     {{"1600,1200", 15}, {"1280,1024", 20}, {"1280,960", 20}}},
    {{"SNC-CH210", "SNC-DH210", "SNC-DH210T"},
     "1920,1080",
     kMpeg4,
     kL14,
     {{"1920,1080", 15}, {"1680,1056", 15}, {"1440,912", 25}}},
    {{"SNC-CH210", "SNC-DH210", "SNC-DH210T"}, "1920,1080", kH264, kL14, {{"1920,1080", 15}, {"1680,1056", 15}}},
    {{"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH120", "SNC-CH180"},
     "1280,1024",
     kH264,
     kL14,
     {{"1280,1024", 20}, {"1280,960", 20}, {"1280,800", 25}}},
    {{"SNC-CH180"}, "1280,1024", kMpeg4, kL14, {{"1280,1024", 25}}},
    {{"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH120"}, "1280,1024", kMpeg4, kL12, {{"1280,1024", 25}}},
    {{"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH120", "SNC-CH180"}, "1280,720", kMpeg4, kL14, {}},
    {{"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH120", "SNC-CH180"}, "1280,720", kH264, kL14, {}},
    {{"SNC-CH220", "SNC-CH260", "SNC-DH260"},
     "1920,1440",
     kMpeg4,
     kL14,
     {{"1920,1440", 16}, {"1600,1200", 20}, {"1280,1024", 20}, {"1280,960", 20}}},
    {{"SNC-CH220", "SNC-CH260", "SNC-DH260"},
     "1920,1440",
     kH264,
     kL14,
     {{"1920,1440", 20}, {"1600,1200", 20}, {"1280,1024", 20}, {"1280,960", 20}}},
    {{"SNC-CH220", "SNC-CH260", "SNC-DH260"}, "1920,1080", kMpeg4, kL14, {{"1920,1080", 20}, {"1680,1056", 25}}},
    {{"SNC-CH220", "SNC-CH260", "SNC-DH260"}, "1920,1080", kH264, kL14, {}},
    {{"SNC-CH110", "SNC-DH110"}, "1280,960", kMpeg4, kL12, {}},
    {{"SNC-CH110", "SNC-DH110"}, "1280,960", kH264, kL12, {}},
    {{"SNC-CH110", "SNC-DH110"}, "1280,720", kMpeg4, kL14, {}},
    {{"SNC-CH110", "SNC-DH110"}, "1280,720", kH264, kL14, {}},
    {{"SNC-CH280", "SNC-DH280"},
     "1920,1440",
     kMpeg4,
     kL14,
     {{"1920,1440", 16}, {"1920,1080", 20}, {"1600,1200", 25}, {"1680,1056", 25}}},
    {{"SNC-CH280", "SNC-DH280"}, "1920,1440", kH264, kL14, {{"1920,1440", 20}}},
    {{"SNC-CH280", "SNC-DH280"}, "1920,1080", kMpeg4, kL14, {{"1920,1080", 20}, {"1680,1056", 25}}},
    {{"SNC-CH280", "SNC-DH280"}, "1920,1080", kH264, kL14, {}},
};

void AddLadder(CAMERA_VIDEO_PARAM* v, const LadderRow& row) {
  AddPair(v, "xdefx", QvString(row.ladder));
  for (const Pair& p : row.sizes) {
    if (p.key != nullptr) AddPair(v, p.key, From(row.ladder, p.from));
  }
}

// Group-5 frame-rate choices for the non-JPEG codecs and the fixed-list
// models; the JPEG limit tables are handled by the caller.
void Group5Rates(CAMERA_VIDEO_PARAM* v, const char* m, const char* maxSize, const char* tv, const char* codec) {
  const bool tvKnown = strcmp(tv, "ntsc") == 0 || strcmp(tv, "pal") == 0;
  if (IsServer5(m) || InNames(m, {"SNC-RH124", "SNC-RH164"})) {
    if (tvKnown) {
      v->FramerateNameList = strcmp(tv, "ntsc") == 0 ? kL12 : kPalRates;
    } else {
      QV_ASSERT_FAILF("Sony %s: TV standard %s", m, tv);
    }
    return;
  }
  if (IsRsN(m) || IsRsP(m)) {
    v->FramerateNameList = IsRsN(m) ? kL12 : kPalRates;
    return;
  }
  const bool known = StartsWith(codec, kJpeg) || StartsWith(codec, kMpeg4) || StartsWith(codec, kH264);
  if (InNames(m, {"SNC-CH140", "SNC-DH140", "SNC-DH180", "SNC-CH240", "SNC-DH240"}) && (!tvKnown || !known)) {
    QV_ASSERT_FAILF("Sony %s: TV standard %s, codec %s", m, tv, codec);
    return;
  }
  for (const LadderRow& row : kLadders) {
    if (InNames(m, row.models) && (row.maxSize == nullptr || strcmp(maxSize, row.maxSize) == 0) &&
        StartsWith(codec, row.codec)) {
      AddLadder(v, row);
      return;
    }
  }
}

// The highest current frame rate a group-5 model runs at its current size.
int Group5RateCap(const char* m, const char* maxSize, const char* codec, const char* size) {
  const bool mpeg4 = StartsWith(codec, "mpeg4");
  const bool h264 = StartsWith(codec, "h264");
  if ((IsT3Model(m) || strcmp(m, "SNC-CH120") == 0) && strcmp(maxSize, "1280,1024") == 0) {
    if (mpeg4 && strcmp(size, "1280,1024") == 0) return 25;
    if (h264 && (strcmp(size, "1280,1024") == 0 || strcmp(size, "1280,960") == 0)) return 20;
    if (h264 && strcmp(size, "1280,800") == 0) return 25;
  }
  if (InNames(m, {"SNC-CH280", "SNC-DH280"}) && strcmp(maxSize, "1920,1440") == 0) {
    if (mpeg4 && strcmp(size, "1920,1440") == 0) return 16;
    if (mpeg4 && strcmp(size, "1920,1080") == 0) return 20;
    if (mpeg4 && (strcmp(size, "1600,1200") == 0 || strcmp(size, "1680,1056") == 0)) return 25;
    if (h264 && strcmp(size, "1920,1440") == 0) return 20;
  }
  if (InNames(m, {"SNC-CH280", "SNC-DH280"}) && strcmp(maxSize, "1920,1080") == 0) {
    if (mpeg4 && strcmp(size, "1920,1080") == 0) return 20;
    if (mpeg4 && strcmp(size, "1680,1056") == 0) return 25;
  }
  return 0;
}

}  // namespace

namespace {

// What the inquiry pages said, as the recorder's lists are built from it.
struct Reading {
  Text codec = "", size = "", quality = "", bitrate = "", rate = "", audio = "", tv = "ntsc", maxSize = "0,0",
       cameraModel = "";
  bool hasAudio = false;
};

// A TV standard's code or word ("0"/"1", or the word itself where named).
void TakeStandard(const char* standard, bool words, const char* what, Text& tv) {
  if (strcmp(standard, "0") == 0 || (words && strcmp(standard, "ntsc") == 0)) {
    strcpy(tv, "ntsc");
  } else if (strcmp(standard, "1") == 0 || (words && strcmp(standard, "pal") == 0)) {
    strcpy(tv, "pal");
  } else {
    QV_ASSERT_FAILF("Sony %s %s", what, standard);
    snprintf(tv, sizeof(tv), "%s", standard);
  }
}

void ReadMjpegOnly(const CamHttpTarget& cam, char* reply, int size, DWORD wait, Reading* r) {
  Text code = "";
  if (Take(reply, "ImageSize", code)) {
    const int n = atoi(code);
    snprintf(r->size, sizeof(r->size), "%s", n <= 2 ? "736,0" : n <= 5 ? "640,0" : n == 6 ? "320,0" : "160,0");
  }
  Take(reply, "Quality", r->quality);
  Take(reply, "AudioIn", r->audio);
  strcpy(r->codec, "jpeg");
  if (CamHttpRead(cam, "/command/inquiry.cgi?inq=sysinfo", reply, size, wait)) Take(reply, "DefFrameRate", r->rate);
  if (CamHttpRead(cam, "/command/inquiry.cgi?inq=tvstandard", reply, size, wait)) Take(reply, "TvStandard", r->tv);
}

// The camera page's keys of a codec before group 5, in the order read;
// JPEG has no bit rate.
const struct {
  const char* codec;
  const char* bitrate;
  const char* rate;
  const char* size;
} kCodecKeys[] = {
    {"jpeg", nullptr, "JpFrameRate", "JpImageSize"},
    {"mpeg4", "M4BitRate", "M4FrameRate", "M4ImageSize"},
    {"h264", "H264BitRate", "H264FrameRate", "H264ImageSize"},
};

void ReadCodecKeys(const char* reply, Reading* r) {
  for (const auto& k : kCodecKeys) {
    if (!StartsWith(r->codec, k.codec)) continue;
    if (k.bitrate != nullptr) Take(reply, k.bitrate, r->bitrate);
    Take(reply, k.rate, r->rate);
    Take(reply, k.size, r->size);
    return;
  }
  QV_ASSERT_FAILF("Sony codec %s", r->codec);
}

void ReadCameraPage(const char* reply, bool g5, Reading* r) {
  Text standard = "";
  if (Take(reply, "VideoStd", standard)) TakeStandard(standard, true, "video standard", r->tv);
  if (!Take(reply, "AudioIn", r->audio)) {
    strcpy(r->audio, "off");
    r->hasAudio = false;
  }
  Take(reply, "ImageMaxSize", r->maxSize);
  Take(reply, g5 ? "ImageSize1" : "ImageSize", r->size);
  Take(reply, g5 ? "Quality1" : "JpQuality", r->quality);
  Take(reply, g5 ? "ImageCodec1" : "ImageCodec", r->codec);
  if (!g5) {
    ReadCodecKeys(reply, r);
    return;
  }
  Take(reply, "FrameRate1", r->rate);
  Take(reply, "ImageSize1", r->size);
  if (StartsWith(r->codec, "jpeg")) {
    Take(reply, "Bandwidth1", r->bitrate);
  } else if (StartsWith(r->codec, "mpeg4") || StartsWith(r->codec, "h264")) {
    Take(reply, "BitRate1", r->bitrate);
  } else {
    QV_ASSERT_FAILF("Sony codec %s", r->codec);
  }
}

// A video server's channel keys carry the channel ("Vi1ImageCodec").
void ReadVideoServer(const CamHttpTarget& cam, const char* reply, long ch, DWORD wait, Reading* r) {
  auto key = [ch](const char* name) { return QvString().Format("Vi%ld%s", ch, name); };
  Text value = "";
  if (Take(reply, key("ImageCodec").c_str(), value)) {
    if (strcmp(value, "0") == 0) {
      strcpy(r->codec, "jpeg");
    } else if (strcmp(value, "1") == 0) {
      strcpy(r->codec, "mpeg4");
    } else {
      snprintf(r->codec, sizeof(r->codec), "%s", value);
    }
  }
  if (Take(reply, key("ImageSize").c_str(), value)) {
    const int n = atoi(value);
    snprintf(r->size, sizeof(r->size), "%s", n == 0 || n == 3 ? "720,0" : n == 1 || n == 4 ? "640,0" : "320,0");
  }
  Take(reply, key("JpQuality").c_str(), r->quality);
  if (StartsWith(r->codec, "jpeg")) {
    Take(reply, key("JpFrameRate").c_str(), r->rate);
  } else if (StartsWith(r->codec, "mpeg4")) {
    Take(reply, key("M4BitRate").c_str(), r->bitrate);
    Take(reply, key("M4FrameRate").c_str(), r->rate);
  }
  if (strcmp(r->rate, "0") == 0) strcpy(r->rate, "30");
  char small[2048] = "";
  if (CamHttpRead(cam, "/command/inquiry.cgi?inq=sound", small, sizeof(small), wait)) {
    Text in = "";
    Take(small, "AudioIn", in);
    strcpy(r->audio, strcmp(in, "1") == 0 ? "on" : "off");
  }
  if (CamHttpRead(cam, "/command/inquiry.cgi?inq=videoformat", small, sizeof(small), wait)) {
    Text standard = "";
    if (Take(small, "TvStandard", standard)) TakeStandard(standard, false, "TV standard", r->tv);
  }
}

// Group 4 offers one size only while the video output or the held iris
// takes the camera.
bool Group4Restricted(const CamHttpTarget& cam, char* reply, int size, DWORD wait) {
  Text hold = "off", outMode = "ip";
  Take(reply, "HoldAutoIrisOpen", hold);
  if (CamHttpRead(cam, "/command/inquiry.cgi?inq=system", reply, size, wait)) Take(reply, "VideoOutMode", outMode);
  return strcmp(outMode, "ip") != 0 || strcmp(hold, "on") == 0;
}

const char kG5BitRates[] = "8192;7168;6144;5120;4096;3072;2048;1536;1024;768;512;384;256;128;64";

void QualityLists(const SonyModelInfo& model, const Reading& r, CAMERA_VIDEO_PARAM* v) {
  const bool g5 = model.group == 5;
  if (StartsWith(r.codec, "jpeg")) {
    QvString levels;
    for (int q = model.qualityLevels; q >= 1; --q) {
      levels += QvString().Format(q == model.qualityLevels ? "%d" : ";%d", q);
    }
    v->QualityNameList = levels;
    v->QualityValue = r.quality;
  } else if (StartsWith(r.codec, "mpeg4")) {
    v->QualityNameList = g5 ? kG5BitRates : "2048;1536;1024;768;512;384;256;128;64";
    v->QualityValue = r.bitrate;
  } else if (StartsWith(r.codec, "h264")) {
    v->QualityNameList = g5 ? kG5BitRates : "1536;1024;768;512;384;256;128;64;32";
    v->QualityValue = r.bitrate;
  } else {
    QV_ASSERT_FAILF("Sony codec %s", r.codec);
    return;
  }
  v->QualityValueList = v->QualityNameList;
}

// The fixed lists of groups 0 to 3: sizes, and rates by TV standard (group
// 2 picks its rates by the camera's model name).
const struct {
  int group;
  const char* names;
  const char* values;
  const char* ntscRates;
  const char* palRates;
} kFixedGroups[] = {
    {0, "720x480;640x480;320x240", "720,0;640,0;320,0", "Fastest;15;10;7;6;5;4;3;2;1", "Fastest;12;8;6;5;4;3;2;1"},
    {1, "736x480;640x480;320x240;160x120", "736,0;640,0;320,0;160,0", "Fastest;25;20;15;10;8;6;5;4;3;2;1",
     "Fastest;20;16;12;8;6;5;4;3;2;1"},
    {2, "640x480;480x360;384x288;320x240;256x192;160x120", "640,0;480,0;384,0;320,0;256,0;160,0", nullptr, nullptr},
    {3, "640x480;384x288;320x240;160x120", "640,0;384,0;320,0;160,0", kL12, "25;20;16;12;8;6;5;4;3;2;1"},
};

void Group2Rates(const Reading& r, CAMERA_VIDEO_PARAM* v) {
  const size_t n = strlen(r.cameraModel);
  const char last = n >= 1 ? r.cameraModel[n - 1] : '\0';
  const char beforeLast = n >= 2 ? r.cameraModel[n - 2] : '\0';
  if (strcmp(r.tv, "pal") == 0 || (last != 'N' && (beforeLast == '0' || beforeLast == '5'))) {
    v->FramerateNameList = "25;20;15;10;8;6;5;4;3;2;1";
  } else {
    v->FramerateNameList = kL12;
  }
}

bool FixedGroupLists(int group, const Reading& r, CAMERA_VIDEO_PARAM* v) {
  for (const auto& g : kFixedGroups) {
    if (g.group != group) continue;
    v->ResolutionNameList = g.names;
    v->ResolutionValueList = g.values;
    const bool ntsc = strcmp(r.tv, "ntsc") == 0;
    if (g.ntscRates == nullptr) {
      Group2Rates(r, v);
    } else if (ntsc || strcmp(r.tv, "pal") == 0) {
      v->FramerateNameList = ntsc ? g.ntscRates : g.palRates;
    } else {
      QV_ASSERT_FAILF("Sony TV standard %s", r.tv);
    }
    return true;
  }
  return false;
}

void Group4Lists(const SonyModelInfo& model, bool restricted, CAMERA_VIDEO_PARAM* v) {
  const LITE_MODEL_PARAM& row = sm_SonyModelParam[model.index];
  if (restricted) {
    const bool mega = model.index >= 19 && model.index <= 21;
    v->ResolutionNameList = mega ? "1280x960" : "640x480";
    v->ResolutionValueList = mega ? "1280,0" : "640,0";
  } else if (row.IsMegaPixel) {
    v->ResolutionNameList = "320x240;384x288;640x480;768x576;960x720;1280x960";
    v->ResolutionValueList = "320,0;384,0;640,0;768,0;960,0;1280,0";
  } else {
    v->ResolutionNameList = "320x240;384x288;640x480;768x576";
    v->ResolutionValueList = "320,0;384,0;640,0;768,0";
  }
  v->FramerateNameList = kL12;
}

void Group5Lists(const char* m, Reading* r, CAMERA_VIDEO_PARAM* v) {
  const char* list = Group5List(m, r->maxSize, r->tv, r->codec);
  if (list != nullptr) SetResolutions(v, list);
  if (StartsWith(r->codec, "jpeg") && ReaderTable(m, r->maxSize) != 0) {
    const SonyLimitTable* table = SonyLimitTableAt(ReaderTable(m, r->maxSize));
    const int position = SonyGetResolutionPosition(v->ResolutionValueList.c_str(), r->size);
    // A size or quality outside the table limits nothing.
    const int limit = SonyFrameRateLimit(*table, position, atoi(r->quality));
    AddPair(v, "xdefx", limit > 0 ? UpTo(limit) : QvString(kL14));
  } else {
    Group5Rates(v, m, r->maxSize, r->tv, r->codec);
  }
  const int cap = Group5RateCap(m, r->maxSize, r->codec, r->size);
  if (cap > 0 && atoi(r->rate) > cap) snprintf(r->rate, sizeof(r->rate), "%d", cap);
}

// The current rate; H.264 before group 5 runs its wide sizes at 10 (NTSC)
// or 8 (PAL) at most.
void CurrentRate(const SonyModelInfo& model, const Reading& r, CAMERA_VIDEO_PARAM* v) {
  v->FramerateValueList = v->FramerateNameList;
  if (!StartsWith(r.codec, "h264") || model.group == 5) {
    v->FramerateValue = (model.group == 0 || model.group == 1) && strcmp(r.rate, "0") == 0 ? "Fastest" : r.rate;
    return;
  }
  const bool wide = strstr(r.size, "640") != nullptr || strstr(r.size, "384") != nullptr;
  const int rate = atoi(r.rate);
  if (strcmp(r.tv, "ntsc") == 0 && rate >= 11 && wide) {
    v->FramerateValue = "10";
  } else if (strcmp(r.tv, "pal") == 0 && rate > 8 && wide) {
    v->FramerateValue = "8";
  } else {
    v->FramerateValue = r.rate;
  }
}

void FormatAndAudio(const SonyModelInfo& model, const Reading& r, CAMERA_VIDEO_PARAM* v) {
  v->VideoFormatList = model.mjpegOnly ? 1 : model.group == 3 || model.group == 5 ? 7 : 3;
  if (StartsWith(r.codec, "jpeg")) {
    v->VideoFormatValue = COMPRESS_MJPEG;
  } else if (StartsWith(r.codec, "mpeg4")) {
    v->VideoFormatValue = COMPRESS_MPEG4;
  } else if (StartsWith(r.codec, "h264")) {
    v->VideoFormatValue = COMPRESS_H264;
  } else {
    QV_ASSERT_FAILF("Sony codec %s", r.codec);
  }
  v->bHasAudio = r.hasAudio ? TRUE : FALSE;
  v->bEnableAudio = r.hasAudio && strcmp(r.audio, "on") == 0 ? TRUE : FALSE;
}

}  // namespace

// Code, not a table: group 5's lists follow the model, its largest size, the TV standard and the codec.
BOOL SonyGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  SonyCamera cam;
  if (v == nullptr || !Open(param, &cam)) return FALSE;
  const SonyModelInfo model = SonyModelOf(param->ModelName);
  Reading r;
  r.hasAudio = model.hasAudio;
  char reply[4096] = "";
  const DWORD wait = CamTiming().recvMs;
  const long ch = param->Channel;
  QvString first = model.group == 0 ? QvString().Format("/command/inquiry.cgi?inq=video%ld", ch)
                                    : QvString("/command/inquiry.cgi?inq=camera");
  if (CamHttpRead(cam.cam, first.c_str(), reply, sizeof(reply), wait)) {
    if (model.mjpegOnly) {
      ReadMjpegOnly(cam.cam, reply, sizeof(reply), wait, &r);
    } else if (model.group != 0) {
      ReadCameraPage(reply, model.group == 5, &r);
    } else {
      ReadVideoServer(cam.cam, reply, ch, wait, &r);
    }
  }

  reply[0] = '\0';
  const BOOL answered =
      CamHttpRead(cam.cam, model.mjpegOnly ? "/command/inquiry.cgi?inq=sysinfo" : "/command/inquiry.cgi?inq=system",
                  reply, sizeof(reply), wait);
  if (answered) Take(reply, "ModelName", r.cameraModel);
  const bool restricted = model.group == 4 && Group4Restricted(cam.cam, reply, sizeof(reply), wait);
  QualityLists(model, r, v);
  if (model.group == 4) {
    Group4Lists(model, restricted, v);
  } else if (!FixedGroupLists(model.group, r, v)) {
    Group5Lists(param->ModelName, &r, v);
  }
  v->ResolutionValue = r.size;
  CurrentRate(model, r, v);
  FormatAndAudio(model, r, v);
  return answered;
}

namespace {

bool IsNewGroup5(const char* m) {
  return InNames(
      m, {"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH210", "SNC-CH220", "SNC-CH120", "SNC-CH110", "SNC-CH260",
          "SNC-DH260", "SNC-CH280", "SNC-DH280", "SNC-CH180", "SNC-DH110", "SNC-DH210", "SNC-DH210T"});
}

// A value from the record as it may stand in a query.
QvString Q(const char* value) { return CamPercentEncode(value, "-._,"); }

}  // namespace

namespace {

// The record's values as the setting pages take them.
struct Wish {
  Text codec = "", size = "", pattern = "", quality = "", rate = "", audio = "";
};

// False (one assertion line) for a format without a codec name.
bool TakeWish(const CAMERA_VIDEO_PARAM* v, Wish* w) {
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    strcpy(w->codec, "jpeg");
  } else if (v->VideoFormatValue == COMPRESS_MPEG4) {
    strcpy(w->codec, "mpeg4");
  } else if (v->VideoFormatValue == COMPRESS_H264) {
    strcpy(w->codec, "h264");
  } else {
    QV_ASSERT_FAILF("Sony video format %d", static_cast<int>(v->VideoFormatValue));
    return false;
  }
  snprintf(w->size, sizeof(w->size), "%s", v->ResolutionValue.c_str());
  snprintf(w->pattern, sizeof(w->pattern), "%s", v->ResolutionValue.c_str());
  // "1280x960" is sent as its width: "1280,0".
  char* x = strchr(w->size, 'x');
  if (x != nullptr && (x - w->size == 4 || x - w->size == 3)) strcpy(x, ",0");
  snprintf(w->quality, sizeof(w->quality), "%s", v->QualityValue.c_str());
  snprintf(w->rate, sizeof(w->rate), "%s", v->FramerateValue == "Fastest" ? "0" : v->FramerateValue.c_str());
  strcpy(w->audio, v->bEnableAudio ? "on" : "off");
  return true;
}

struct Sender {
  const CamHttpTarget& cam;
  DWORD wait;
  BOOL operator()(const QvString& path) const { return CamHttpSend(cam, path.c_str(), wait); }
};

BOOL WriteVideoServer(const Sender& send, long ch, const CAMERA_VIDEO_PARAM* v, Wish* w) {
  const char* code = strcmp(w->size, "720,0") == 0 ? "3" : strcmp(w->size, "640,0") == 0 ? "4" : "2";
  send(QvString().Format("/command/videoset.cgi?ChannelNo=%ld&ImageSize=%s&", ch, code));
  if (strcmp(w->codec, "jpeg") != 0) {
    if (!v->bQualityChanged) strcpy(w->quality, "1024");
    send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=1&", ch));
    send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=1&M4BitRate=%s&M4FrameRate=%s&", ch,
                           Q(w->quality).c_str(), Q(w->rate).c_str()));
  } else {
    if (!v->bQualityChanged) strcpy(w->quality, "10");
    send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=0&", ch));
    send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=0&JpFrameRate=%s&JpQuality=%s&", ch,
                           Q(w->rate).c_str(), Q(w->quality).c_str()));
  }
  return send(QvString().Format("/command/sound.cgi?AudioIn=%d", strcmp(w->audio, "on") == 0 ? 1 : 0));
}

BOOL WriteMjpegOnly(const Sender& send, LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v, Wish* w) {
  if (!v->bQualityChanged) strcpy(w->quality, "10");
  const char* code = strcmp(w->size, "736,0") == 0   ? "2"
                     : strcmp(w->size, "640,0") == 0 ? "5"
                     : strcmp(w->size, "320,0") == 0 ? "6"
                                                     : "7";
  send(QvString().Format("/command/system.cgi?DefFrameRate=%s", Q(w->rate).c_str()));
  CAMERA_PARAM_INI flags{};
  flags.FramerateInIni = 1;
  IPCamSaveVideoParamInIni(param, v, &flags);
  return send(QvString().Format("/command/camera.cgi?ImageSize=%s&Quality=%s", code, Q(w->quality).c_str()));
}

// The camera order before group 5, one shape a codec: its arguments are the
// codec, size, audio, then the rate and quality (in the order the codec
// names them) and the size again.
const struct {
  const char* codec;
  const char* order;
  bool rateFirst;
} kCameraOrders[] = {
    {"mpeg4", "/command/camera.cgi?ImageCodec=%s&ImageSize=%s&AudioIn=%s&M4BitRate=%s&M4FrameRate=%s&M4ImageSize=%s&",
     false},
    {"jpeg",
     "/command/camera.cgi?ImageCodec=%s&ImageSize=%s&AudioIn=%s&Color=color&JpFrameRate=%s&JpQuality=%s&"
     "JpImageSize=%s",
     true},
    {"h264",
     "/command/camera.cgi?ImageCodec=%s&ImageSize=%s&AudioIn=%s&Color=color&H264BitRate=%s&H264FrameRate=%s&"
     "H264ImageSize=%s&",
     false},
};

QvString CameraOrder(const Wish& w) {
  const auto* row = &kCameraOrders[2];  // a codec of neither name takes the H.264 shape
  for (const auto& o : kCameraOrders) {
    if (strcmp(w.codec, o.codec) == 0) {
      row = &o;
      break;
    }
  }
  const QvString size = Q(w.size);
  const QvString first = Q(row->rateFirst ? w.rate : w.quality);
  const QvString second = Q(row->rateFirst ? w.quality : w.rate);
  return QvString().Format(row->order, w.codec, size.c_str(), w.audio, first.c_str(), second.c_str(), size.c_str());
}

// Group-5 JPEG rates above the model's limit for the running size and
// quality come down to the limit.
void Group5JpegLimit(const SonyCamera& cam, const char* m, const CAMERA_VIDEO_PARAM* v, Wish* w) {
  char reply[4096] = "";
  Text maxSize = "";
  if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=camera", reply, sizeof(reply), CamTiming().recvMs)) {
    Take(reply, "FrameRate1", w->rate);
    Take(reply, "ImageMaxSize", maxSize);
    if (!v->bResolutionChanged && !v->bQualityChanged) {
      Take(reply, "ImageSize1", w->pattern);
      Take(reply, "Quality1", w->quality);
    }
  }
  const SonyLimitTable* table = SonyLimitTableAt(WriterTable(m, maxSize));
  const int position = SonyGetResolutionPosition(SonyResolutionValues(table->list).c_str(), w->pattern);
  const int limit = SonyFrameRateLimit(*table, position, atoi(w->quality));
  if (limit > 0 && limit < atoi(w->rate)) snprintf(w->rate, sizeof(w->rate), "%d", limit);
}

// The size item of a group-5 order ("ImageSize1=<size>&"); empty when the
// newer models keep their size.
QvString Group5SizeItem(const SonyCamera& cam, const char* m, bool jpeg, const CAMERA_VIDEO_PARAM* v, const Wish& w) {
  QvString item;
  if (!IsNewGroup5(m)) return item.Format("ImageSize1=%s&", Q(w.size).c_str());
  char reply[4096] = "";
  if (!jpeg && IsCh210(m) &&
      CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=camera", reply, sizeof(reply), CamTiming().recvMs)) {
    // The largest size is offered for JPEG only.
    Text running = "";
    if (Take(reply, "ImageSize1", running) && strcmp(running, "2048,1536") == 0) item = "ImageSize1=1600,1200&";
  }
  if (!v->ResolutionValue.empty()) item.Format("ImageSize1=%s&", Q(w.size).c_str());
  return item;
}

// Code, not a table: a group-5 write may first read the camera for its rate limit and its running size.
BOOL WriteGroup5(const Sender& send, const SonyCamera& cam, const char* m, const CAMERA_VIDEO_PARAM* v, Wish* w) {
  const bool jpeg = strcmp(w->codec, "jpeg") == 0;
  // Defaults of the models whose full-size stream the recorder avoids.
  const bool dh140 = InNames(m, {"SNC-DH140", "SNC-DH180", "SNC-CH140"});
  const bool ch180 = strcmp(m, "SNC-CH180") == 0 && strcmp(w->codec, "h264") != 0;
  const bool ch240 = InNames(m, {"SNC-CH240", "SNC-DH240"});
  if (dh140 || ch180 || ch240) {
    if (!v->bResolutionChanged) strcpy(w->size, ch240 ? "1920,1080" : "1280,720");
    if (!v->bFramerateChanged) strcpy(w->rate, ch240 ? "10" : "20");
  }
  if (jpeg && WriterTable(m, "") != 0 && !v->bFramerateChanged) Group5JpegLimit(cam, m, v, w);
  const QvString sizeItem = Group5SizeItem(cam, m, jpeg, v, *w);
  const bool changed = v->bFramerateChanged || v->bResolutionChanged || v->bQualityChanged;
  QvString order;
  if (!jpeg) {
    if (changed) {
      order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&BitRate1=%s&FrameRate1=%s&", w->codec,
                   sizeItem.c_str(), w->audio, Q(w->quality).c_str(), Q(w->rate).c_str());
    } else {
      order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&", w->codec, sizeItem.c_str(),
                   w->audio);
    }
  } else if (changed) {
    order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&FrameRate1=%s&Quality1=%s&", w->codec,
                 sizeItem.c_str(), w->audio, Q(w->rate).c_str(), Q(w->quality).c_str());
  } else {
    order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&FrameRate1=%s&", w->codec,
                 sizeItem.c_str(), w->audio, Q(w->rate).c_str());
  }
  return send(order);
}

}  // namespace

// Code, not a table: each generation has its own pages and order of writes.
BOOL SonySetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  SonyCamera cam;
  if (v == nullptr || !Open(param, &cam)) return FALSE;
  const SonyModelInfo model = SonyModelOf(param->ModelName);
  const char* m = param->ModelName;
  Wish w;
  // No codec to name: nothing is sent.
  if (!TakeWish(v, &w)) return FALSE;
  const Sender send{cam.cam, CamTiming().settingsRecvMs};
  BOOL result = FALSE;
  if (model.group == 0) {
    result = WriteVideoServer(send, param->Channel, v, &w);
  } else if (model.mjpegOnly) {
    result = WriteMjpegOnly(send, param, v, &w);
  } else {
    if (!v->bQualityChanged) strcpy(w.quality, strcmp(w.codec, "jpeg") == 0 ? "10" : "1024");
    result = model.group != 5 ? send(CameraOrder(w)) : WriteGroup5(send, cam, m, v, &w);
  }
  if (strcmp(m, "SNC-CH220") == 0) v->dwSleepInSec = 3;
  // The camera applies the settings before it is asked again.
  CamSleepMs(CamTiming().encoderSettleMs);
  return result;
}
