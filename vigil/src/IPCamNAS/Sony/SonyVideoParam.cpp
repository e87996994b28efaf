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

bool In(const char* name, std::initializer_list<const char*> names) {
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
  return In(m, {"SNT-EX104", "SNT-EX154", "SNT-EX101", "SNT-EX101E", "SNT-EP154", "SNT-EP104"});
}
bool IsRsN(const char* m) { return In(m, {"SNC-RS44N", "SNC-RS46N", "SNC-RS84N", "SNC-RS86N"}); }
bool IsRsP(const char* m) { return In(m, {"SNC-RS44P", "SNC-RS46P", "SNC-RS84P", "SNC-RS86P"}); }
bool IsCh210(const char* m) { return In(m, {"SNC-CH210", "SNC-DH210", "SNC-DH210T"}); }
bool IsT3Model(const char* m) { return In(m, {"SNC-DH160", "SNC-DH120", "SNC-CH160"}); }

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
  if (In(m, {"SNC-RH124", "SNC-RH164"})) return ntsc ? kRHN : pal ? kRHP : nullptr;
  if (IsRsN(m)) return kVN;
  if (IsRsP(m)) return kVP;
  const char* list = nullptr;
  if (IsCh210(m)) {
    if (is1080) list = kR10;
    if (strcmp(maxSize, "2048,1536") == 0) list = strcmp(codec, "jpeg") == 0 ? kR14 : kR13c;
  } else if (In(m, {"SNC-CH140", "SNC-DH140"})) {
    list = is1024 ? kR13a : is720 ? kR9 : nullptr;
  } else if (In(m, {"SNC-DH180", "SNC-DH120", "SNC-DH160", "SNC-CH160"})) {
    list = is1024 ? kR16 : is720 ? kR12 : nullptr;
  } else if (In(m, {"SNC-CH180", "SNC-CH120"})) {
    list = is1024 ? kR17 : is720 ? kR13d : nullptr;
  } else if (In(m, {"SNC-CH240", "SNC-DH240"})) {
    list = is1440 ? kR22a : is1080 ? kR20 : nullptr;
  } else if (In(m, {"SNC-CH220", "SNC-CH260"})) {
    list = is1440 ? kR12b : is1080 ? kR10 : nullptr;
  } else if (strcmp(m, "SNC-DH260") == 0) {
    list = is1440 ? kR13b : is1080 ? kR10 : nullptr;
  } else if (In(m, {"SNC-CH110", "SNC-DH110"})) {
    list = strcmp(maxSize, "1280,960") == 0 ? kR11 : is720 ? kR5 : nullptr;
  } else if (In(m, {"SNC-CH280", "SNC-DH280"})) {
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
  if (In(m, {"SNC-CH220", "SNC-CH260"})) return is1440 ? 5 : is1080 ? 6 : 0;
  if (strcmp(m, "SNC-DH260") == 0) return is1440 ? 7 : is1080 ? 6 : 0;
  if (In(m, {"SNC-CH110", "SNC-DH110"})) return strcmp(maxSize, "1280,960") == 0 ? 10 : is720 ? 11 : 0;
  if (In(m, {"SNC-CH280", "SNC-DH280"})) return is1440 ? 12 : is1080 ? 13 : 0;
  return 0;
}

int WriterTable(const char* m, const char* maxSize) {
  if (IsCh210(m)) return strcmp(maxSize, "1920,1080") == 0 ? 1 : 2;
  if (IsT3Model(m)) return strcmp(maxSize, "1280,1024") == 0 ? 3 : 4;
  if (In(m, {"SNC-CH220", "SNC-CH260"})) return strcmp(maxSize, "1920,1440") == 0 ? 5 : 6;
  if (strcmp(m, "SNC-DH260") == 0) return strcmp(maxSize, "1920,1440") == 0 ? 7 : 6;
  if (strcmp(m, "SNC-CH120") == 0) return strcmp(maxSize, "1280,1024") == 0 ? 8 : 9;
  if (In(m, {"SNC-CH110", "SNC-DH110"})) return strcmp(maxSize, "1280,960") == 0 ? 10 : 11;
  if (In(m, {"SNC-CH280", "SNC-DH280"})) return strcmp(maxSize, "1920,1440") == 0 ? 12 : 13;
  if (strcmp(m, "SNC-CH180") == 0) return strcmp(maxSize, "1280,1024") == 0 ? 14 : 15;
  return 0;
}

struct Pair {
  const char* key;
  int from;
};

void AddLadder(CAMERA_VIDEO_PARAM* v, const char* ladder, std::initializer_list<Pair> sizes) {
  AddPair(v, "xdefx", QvString(ladder));
  for (const Pair& p : sizes) AddPair(v, p.key, From(ladder, p.from));
}

// Group-5 frame-rate choices for the non-JPEG codecs and the fixed-list
// models; the JPEG limit tables are handled by the caller.
void Group5Rates(CAMERA_VIDEO_PARAM* v, const char* m, const char* maxSize, const char* tv, const char* codec) {
  const bool jpeg = StartsWith(codec, "jpeg");
  const bool mpeg4 = StartsWith(codec, "mpeg4");
  const bool h264 = StartsWith(codec, "h264");
  const bool is1080 = strcmp(maxSize, "1920,1080") == 0;
  const bool is1440 = strcmp(maxSize, "1920,1440") == 0;
  const bool is1024 = strcmp(maxSize, "1280,1024") == 0;
  if (IsServer5(m) || In(m, {"SNC-RH124", "SNC-RH164"})) {
    if (strcmp(tv, "ntsc") == 0) {
      v->FramerateNameList = kL12;
    } else if (strcmp(tv, "pal") == 0) {
      v->FramerateNameList = kPalRates;
    } else {
      QV_ASSERT_FAILF("Sony %s: TV standard %s", m, tv);
    }
    return;
  }
  if (IsRsN(m)) {
    v->FramerateNameList = kL12;
    return;
  }
  if (IsRsP(m)) {
    v->FramerateNameList = kPalRates;
    return;
  }
  const bool tvKnown = strcmp(tv, "ntsc") == 0 || strcmp(tv, "pal") == 0;
  if (In(m, {"SNC-CH140", "SNC-DH140", "SNC-DH180"})) {
    if (!tvKnown || !(jpeg || mpeg4 || h264)) {
      QV_ASSERT_FAILF("Sony %s: TV standard %s, codec %s", m, tv, codec);
    } else if (jpeg) {
      AddLadder(v, kL12, {});
    } else if (mpeg4) {
      AddLadder(v, kL12, {{"1280,1024", 25}});
    } else {
      AddLadder(v, kL12, {{"1280,1024", 20}, {"1280,960", 20}, {"1280,800", 25}});
    }
    return;
  }
  if (In(m, {"SNC-CH240", "SNC-DH240"})) {
    if (!tvKnown || !(jpeg || mpeg4 || h264)) {
      QV_ASSERT_FAILF("Sony %s: TV standard %s, codec %s", m, tv, codec);
    } else if (jpeg) {
      AddLadder(v, kL12, {{"1920,1440", 10}, {"1920,1080", 15}, {"1680,1056", 20}, {"1600,1200", 20}});
    } else if (mpeg4) {
      AddLadder(v, kL12, {{"1920,1440", 15}, {"1920,1080", 20}, {"1680,1056", 25}, {"1600,1200", 25}});
    } else {
      AddLadder(v, kL12, {{"1920,1440", 20}});
    }
    return;
  }
  if (jpeg || !(mpeg4 || h264)) return;
  if (IsCh210(m)) {
    if (strcmp(maxSize, "2048,1536") == 0) {
      AddLadder(v, kL14, {{"1600,1200", 15}, {"1280,1024", 20}, {"1280,960", 20}});
    } else if (is1080) {
      if (mpeg4) {
        AddLadder(v, kL14, {{"1920,1080", 15}, {"1680,1056", 15}, {"1440,912", 25}});
      } else {
        AddLadder(v, kL14, {{"1920,1080", 15}, {"1680,1056", 15}});
      }
    }
  } else if (IsT3Model(m) || In(m, {"SNC-CH120", "SNC-CH180"})) {
    if (is1024) {
      if (h264) {
        AddLadder(v, kL14, {{"1280,1024", 20}, {"1280,960", 20}, {"1280,800", 25}});
      } else if (strcmp(m, "SNC-CH180") == 0) {
        AddLadder(v, kL14, {{"1280,1024", 25}});
      } else {
        AddLadder(v, kL12, {{"1280,1024", 25}});
      }
    } else if (strcmp(maxSize, "1280,720") == 0) {
      AddLadder(v, kL14, {});
    }
  } else if (In(m, {"SNC-CH220", "SNC-CH260", "SNC-DH260"})) {
    if (is1440) {
      AddLadder(v, kL14, {{"1920,1440", mpeg4 ? 16 : 20}, {"1600,1200", 20}, {"1280,1024", 20}, {"1280,960", 20}});
    } else if (is1080) {
      if (mpeg4) {
        AddLadder(v, kL14, {{"1920,1080", 20}, {"1680,1056", 25}});
      } else {
        AddLadder(v, kL14, {});
      }
    }
  } else if (In(m, {"SNC-CH110", "SNC-DH110"})) {
    if (strcmp(maxSize, "1280,960") == 0) AddLadder(v, kL12, {});
    if (strcmp(maxSize, "1280,720") == 0) AddLadder(v, kL14, {});
  } else if (In(m, {"SNC-CH280", "SNC-DH280"})) {
    if (is1440) {
      if (mpeg4) {
        AddLadder(v, kL14, {{"1920,1440", 16}, {"1920,1080", 20}, {"1600,1200", 25}, {"1680,1056", 25}});
      } else {
        AddLadder(v, kL14, {{"1920,1440", 20}});
      }
    } else if (is1080) {
      if (mpeg4) {
        AddLadder(v, kL14, {{"1920,1080", 20}, {"1680,1056", 25}});
      } else {
        AddLadder(v, kL14, {});
      }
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
  if (In(m, {"SNC-CH280", "SNC-DH280"}) && strcmp(maxSize, "1920,1440") == 0) {
    if (mpeg4 && strcmp(size, "1920,1440") == 0) return 16;
    if (mpeg4 && strcmp(size, "1920,1080") == 0) return 20;
    if (mpeg4 && (strcmp(size, "1600,1200") == 0 || strcmp(size, "1680,1056") == 0)) return 25;
    if (h264 && strcmp(size, "1920,1440") == 0) return 20;
  }
  if (In(m, {"SNC-CH280", "SNC-DH280"}) && strcmp(maxSize, "1920,1080") == 0) {
    if (mpeg4 && strcmp(size, "1920,1080") == 0) return 20;
    if (mpeg4 && strcmp(size, "1680,1056") == 0) return 25;
  }
  return 0;
}

}  // namespace

BOOL SonyGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  SonyCamera cam;
  if (v == nullptr || !Open(param, &cam)) return FALSE;
  const SonyModelInfo model = SonyModelOf(param->ModelName);
  bool hasAudio = model.hasAudio;
  Text codec = "", size = "", quality = "", bitrate = "", rate = "", audio = "", tv = "ntsc", maxSize = "0,0",
       cameraModel = "";
  char reply[4096] = "";
  const DWORD wait = CamTiming().recvMs;
  const long ch = param->Channel;
  QvString first = model.group == 0 ? QvString().Format("/command/inquiry.cgi?inq=video%ld", ch)
                                    : QvString("/command/inquiry.cgi?inq=camera");
  if (CamHttpRead(cam.cam, first.c_str(), reply, sizeof(reply), wait)) {
    if (model.mjpegOnly) {
      Text code = "";
      if (Take(reply, "ImageSize", code)) {
        const int n = atoi(code);
        snprintf(size, sizeof(size), "%s", n <= 2 ? "736,0" : n <= 5 ? "640,0" : n == 6 ? "320,0" : "160,0");
      }
      Take(reply, "Quality", quality);
      Take(reply, "AudioIn", audio);
      strcpy(codec, "jpeg");
      if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=sysinfo", reply, sizeof(reply), wait)) {
        Take(reply, "DefFrameRate", rate);
      }
      if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=tvstandard", reply, sizeof(reply), wait)) {
        Take(reply, "TvStandard", tv);
      }
    } else if (model.group != 0) {
      Text standard = "";
      if (Take(reply, "VideoStd", standard)) {
        if (strcmp(standard, "0") == 0 || strcmp(standard, "ntsc") == 0) {
          strcpy(tv, "ntsc");
        } else if (strcmp(standard, "1") == 0 || strcmp(standard, "pal") == 0) {
          strcpy(tv, "pal");
        } else {
          QV_ASSERT_FAILF("Sony video standard %s", standard);
          snprintf(tv, sizeof(tv), "%s", standard);
        }
      }
      if (!Take(reply, "AudioIn", audio)) {
        strcpy(audio, "off");
        hasAudio = false;
      }
      Take(reply, "ImageMaxSize", maxSize);
      const bool g5 = model.group == 5;
      Take(reply, g5 ? "ImageSize1" : "ImageSize", size);
      Take(reply, g5 ? "Quality1" : "JpQuality", quality);
      Take(reply, g5 ? "ImageCodec1" : "ImageCodec", codec);
      if (g5) {
        Take(reply, "FrameRate1", rate);
        Take(reply, "ImageSize1", size);
        if (StartsWith(codec, "jpeg")) {
          Take(reply, "Bandwidth1", bitrate);
        } else if (StartsWith(codec, "mpeg4") || StartsWith(codec, "h264")) {
          Take(reply, "BitRate1", bitrate);
        } else {
          QV_ASSERT_FAILF("Sony codec %s", codec);
        }
      } else if (StartsWith(codec, "jpeg")) {
        Take(reply, "JpFrameRate", rate);
        Take(reply, "JpImageSize", size);
      } else if (StartsWith(codec, "mpeg4")) {
        Take(reply, "M4BitRate", bitrate);
        Take(reply, "M4FrameRate", rate);
        Take(reply, "M4ImageSize", size);
      } else if (StartsWith(codec, "h264")) {
        Take(reply, "H264BitRate", bitrate);
        Take(reply, "H264FrameRate", rate);
        Take(reply, "H264ImageSize", size);
      } else {
        QV_ASSERT_FAILF("Sony codec %s", codec);
      }
    } else {
      Text value = "";
      if (Take(reply, QvString().Format("Vi%ldImageCodec", ch).c_str(), value)) {
        if (strcmp(value, "0") == 0) {
          strcpy(codec, "jpeg");
        } else if (strcmp(value, "1") == 0) {
          strcpy(codec, "mpeg4");
        } else {
          snprintf(codec, sizeof(codec), "%s", value);
        }
      }
      if (Take(reply, QvString().Format("Vi%ldImageSize", ch).c_str(), value)) {
        const int n = atoi(value);
        snprintf(size, sizeof(size), "%s", n == 0 || n == 3 ? "720,0" : n == 1 || n == 4 ? "640,0" : "320,0");
      }
      Take(reply, QvString().Format("Vi%ldJpQuality", ch).c_str(), quality);
      if (StartsWith(codec, "jpeg")) {
        Take(reply, QvString().Format("Vi%ldJpFrameRate", ch).c_str(), rate);
      } else if (StartsWith(codec, "mpeg4")) {
        Take(reply, QvString().Format("Vi%ldM4BitRate", ch).c_str(), bitrate);
        Take(reply, QvString().Format("Vi%ldM4FrameRate", ch).c_str(), rate);
      }
      if (strcmp(rate, "0") == 0) strcpy(rate, "30");
      char small[2048] = "";
      if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=sound", small, sizeof(small), wait)) {
        Text in = "";
        Take(small, "AudioIn", in);
        strcpy(audio, strcmp(in, "1") == 0 ? "on" : "off");
      }
      if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=videoformat", small, sizeof(small), wait)) {
        Text standard = "";
        if (Take(small, "TvStandard", standard)) {
          if (strcmp(standard, "0") == 0) {
            strcpy(tv, "ntsc");
          } else if (strcmp(standard, "1") == 0) {
            strcpy(tv, "pal");
          } else {
            QV_ASSERT_FAILF("Sony TV standard %s", standard);
            snprintf(tv, sizeof(tv), "%s", standard);
          }
        }
      }
    }
  }

  reply[0] = '\0';
  const BOOL answered = CamHttpRead(cam.cam,
                                    model.mjpegOnly ? "/command/inquiry.cgi?inq=sysinfo"
                                                    : "/command/inquiry.cgi?inq=system",
                                    reply, sizeof(reply), wait);
  if (answered) Take(reply, "ModelName", cameraModel);
  bool restricted = false;
  if (model.group == 4) {
    Text hold = "off", outMode = "ip";
    Take(reply, "HoldAutoIrisOpen", hold);
    if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=system", reply, sizeof(reply), wait)) {
      Take(reply, "VideoOutMode", outMode);
    }
    restricted = strcmp(outMode, "ip") != 0 || strcmp(hold, "on") == 0;
  }

  const bool g5 = model.group == 5;
  if (StartsWith(codec, "jpeg")) {
    QvString levels;
    for (int q = model.qualityLevels; q >= 1; --q) levels += QvString().Format(q == model.qualityLevels ? "%d" : ";%d", q);
    v->QualityNameList = levels;
    v->QualityValue = quality;
  } else if (StartsWith(codec, "mpeg4")) {
    v->QualityNameList = g5 ? "8192;7168;6144;5120;4096;3072;2048;1536;1024;768;512;384;256;128;64"
                            : "2048;1536;1024;768;512;384;256;128;64";
    v->QualityValue = bitrate;
  } else if (StartsWith(codec, "h264")) {
    v->QualityNameList = g5 ? "8192;7168;6144;5120;4096;3072;2048;1536;1024;768;512;384;256;128;64"
                            : "1536;1024;768;512;384;256;128;64;32";
    v->QualityValue = bitrate;
  } else {
    QV_ASSERT_FAILF("Sony codec %s", codec);
  }
  if (StartsWith(codec, "jpeg") || StartsWith(codec, "mpeg4") || StartsWith(codec, "h264")) {
    v->QualityValueList = v->QualityNameList;
  }

  const bool ntsc = strcmp(tv, "ntsc") == 0;
  const bool pal = strcmp(tv, "pal") == 0;
  switch (model.group) {
    case 1:
      SetResolutions(v, "736x480;640x480;320x240;160x120");
      v->ResolutionValueList = "736,0;640,0;320,0;160,0";
      if (ntsc || pal) {
        v->FramerateNameList = ntsc ? "Fastest;25;20;15;10;8;6;5;4;3;2;1" : "Fastest;20;16;12;8;6;5;4;3;2;1";
      } else {
        QV_ASSERT_FAILF("Sony TV standard %s", tv);
      }
      break;
    case 2: {
      SetResolutions(v, "640x480;480x360;384x288;320x240;256x192;160x120");
      v->ResolutionValueList = "640,0;480,0;384,0;320,0;256,0;160,0";
      const size_t n = strlen(cameraModel);
      const char last = n >= 1 ? cameraModel[n - 1] : '\0';
      const char beforeLast = n >= 2 ? cameraModel[n - 2] : '\0';
      if (pal || (last != 'N' && (beforeLast == '0' || beforeLast == '5'))) {
        v->FramerateNameList = "25;20;15;10;8;6;5;4;3;2;1";
      } else {
        v->FramerateNameList = kL12;
      }
      break;
    }
    case 3:
      SetResolutions(v, "640x480;384x288;320x240;160x120");
      v->ResolutionValueList = "640,0;384,0;320,0;160,0";
      if (ntsc || pal) {
        v->FramerateNameList = ntsc ? kL12 : "25;20;16;12;8;6;5;4;3;2;1";
      } else {
        QV_ASSERT_FAILF("Sony TV standard %s", tv);
      }
      break;
    case 4: {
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
      break;
    }
    case 0:
      SetResolutions(v, "720x480;640x480;320x240");
      v->ResolutionValueList = "720,0;640,0;320,0";
      if (ntsc || pal) {
        v->FramerateNameList = ntsc ? "Fastest;15;10;7;6;5;4;3;2;1" : "Fastest;12;8;6;5;4;3;2;1";
      } else {
        QV_ASSERT_FAILF("Sony TV standard %s", tv);
      }
      break;
    default: {
      const char* m = param->ModelName;
      const char* list = Group5List(m, maxSize, tv, codec);
      if (list != nullptr) SetResolutions(v, list);
      if (StartsWith(codec, "jpeg") && ReaderTable(m, maxSize) != 0) {
        const SonyLimitTable* table = SonyLimitTableAt(ReaderTable(m, maxSize));
        const int position = SonyGetResolutionPosition(v->ResolutionValueList.c_str(), size);
        // A size or quality outside the table limits nothing.
        const int limit = SonyFrameRateLimit(*table, position, atoi(quality));
        AddPair(v, "xdefx", limit > 0 ? UpTo(limit) : QvString(kL14));
      } else {
        Group5Rates(v, m, maxSize, tv, codec);
      }
      const int cap = Group5RateCap(m, maxSize, codec, size);
      if (cap > 0 && atoi(rate) > cap) snprintf(rate, sizeof(rate), "%d", cap);
      break;
    }
  }
  v->ResolutionValue = size;

  v->FramerateValueList = v->FramerateNameList;
  if (StartsWith(codec, "h264") && !g5) {
    const bool wide = strstr(size, "640") != nullptr || strstr(size, "384") != nullptr;
    const int r = atoi(rate);
    if (ntsc && r >= 11 && wide) {
      v->FramerateValue = "10";
    } else if (pal && r > 8 && wide) {
      v->FramerateValue = "8";
    } else {
      v->FramerateValue = rate;
    }
  } else {
    v->FramerateValue = (model.group == 0 || model.group == 1) && strcmp(rate, "0") == 0 ? "Fastest" : rate;
  }
  v->VideoFormatList = model.mjpegOnly ? 1 : model.group == 3 || g5 ? 7 : 3;
  if (StartsWith(codec, "jpeg")) {
    v->VideoFormatValue = COMPRESS_MJPEG;
  } else if (StartsWith(codec, "mpeg4")) {
    v->VideoFormatValue = COMPRESS_MPEG4;
  } else if (StartsWith(codec, "h264")) {
    v->VideoFormatValue = COMPRESS_H264;
  } else {
    QV_ASSERT_FAILF("Sony codec %s", codec);
  }
  v->bHasAudio = hasAudio ? TRUE : FALSE;
  v->bEnableAudio = hasAudio && strcmp(audio, "on") == 0 ? TRUE : FALSE;
  return answered;
}

namespace {

bool IsNewGroup5(const char* m) {
  return In(m, {"SNC-DH160", "SNC-DH120", "SNC-CH160", "SNC-CH210", "SNC-CH220", "SNC-CH120", "SNC-CH110",
                "SNC-CH260", "SNC-DH260", "SNC-CH280", "SNC-DH280", "SNC-CH180", "SNC-DH110", "SNC-DH210",
                "SNC-DH210T"});
}

// A value from the record as it may stand in a query.
QvString Q(const char* value) { return CamPercentEncode(value, "-._,"); }

}  // namespace

BOOL SonySetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  SonyCamera cam;
  if (v == nullptr || !Open(param, &cam)) return FALSE;
  const SonyModelInfo model = SonyModelOf(param->ModelName);
  const char* m = param->ModelName;
  const DWORD wait = CamTiming().settingsRecvMs;
  Text codec = "", size = "", pattern = "", quality = "", rate = "", audio = "";
  QvString item;  // "ImageSize1=<size>&"
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    strcpy(codec, "jpeg");
  } else if (v->VideoFormatValue == COMPRESS_MPEG4) {
    strcpy(codec, "mpeg4");
  } else if (v->VideoFormatValue == COMPRESS_H264) {
    strcpy(codec, "h264");
  } else {
    // No codec to name: nothing is sent.
    QV_ASSERT_FAILF("Sony video format %d", static_cast<int>(v->VideoFormatValue));
    return FALSE;
  }
  snprintf(size, sizeof(size), "%s", v->ResolutionValue.c_str());
  snprintf(pattern, sizeof(pattern), "%s", v->ResolutionValue.c_str());
  // "1280x960" is sent as its width: "1280,0".
  char* x = strchr(size, 'x');
  if (x != nullptr && (x - size == 4 || x - size == 3)) strcpy(x, ",0");
  snprintf(quality, sizeof(quality), "%s", v->QualityValue.c_str());
  snprintf(rate, sizeof(rate), "%s", v->FramerateValue == "Fastest" ? "0" : v->FramerateValue.c_str());
  strcpy(audio, v->bEnableAudio ? "on" : "off");
  const long ch = param->Channel;
  BOOL result = FALSE;
  auto send = [&](const QvString& path) { return CamHttpSend(cam.cam, path.c_str(), wait); };

  if (model.group == 0) {
    const char* code = strcmp(size, "720,0") == 0 ? "3" : strcmp(size, "640,0") == 0 ? "4" : "2";
    send(QvString().Format("/command/videoset.cgi?ChannelNo=%ld&ImageSize=%s&", ch, code));
    if (strcmp(codec, "jpeg") != 0) {
      if (!v->bQualityChanged) strcpy(quality, "1024");
      send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=1&", ch));
      send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=1&M4BitRate=%s&M4FrameRate=%s&", ch,
                             Q(quality).c_str(), Q(rate).c_str()));
    } else {
      if (!v->bQualityChanged) strcpy(quality, "10");
      send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=0&", ch));
      send(QvString().Format("/command/videoselect.cgi?ChannelNo=%ld&ImageCodec=0&JpFrameRate=%s&JpQuality=%s&", ch,
                             Q(rate).c_str(), Q(quality).c_str()));
    }
    result = send(QvString().Format("/command/sound.cgi?AudioIn=%d", strcmp(audio, "on") == 0 ? 1 : 0));
  } else if (model.mjpegOnly) {
    if (!v->bQualityChanged) strcpy(quality, "10");
    const char* code = strcmp(size, "736,0") == 0   ? "2"
                       : strcmp(size, "640,0") == 0 ? "5"
                       : strcmp(size, "320,0") == 0 ? "6"
                                                    : "7";
    send(QvString().Format("/command/system.cgi?DefFrameRate=%s", Q(rate).c_str()));
    CAMERA_PARAM_INI flags{};
    flags.FramerateInIni = 1;
    IPCamSaveVideoParamInIni(param, v, &flags);
    result = send(QvString().Format("/command/camera.cgi?ImageSize=%s&Quality=%s", code, Q(quality).c_str()));
  } else {
    const bool jpeg = strcmp(codec, "jpeg") == 0;
    if (!v->bQualityChanged) strcpy(quality, jpeg ? "10" : "1024");
    if (model.group != 5) {
      QvString order;
      if (strcmp(codec, "mpeg4") == 0) {
        order.Format("/command/camera.cgi?ImageCodec=%s&ImageSize=%s&AudioIn=%s&M4BitRate=%s&M4FrameRate=%s&"
                     "M4ImageSize=%s&",
                     codec, Q(size).c_str(), audio, Q(quality).c_str(), Q(rate).c_str(), Q(size).c_str());
      } else if (jpeg) {
        order.Format("/command/camera.cgi?ImageCodec=%s&ImageSize=%s&AudioIn=%s&Color=color&JpFrameRate=%s&"
                     "JpQuality=%s&JpImageSize=%s",
                     codec, Q(size).c_str(), audio, Q(rate).c_str(), Q(quality).c_str(), Q(size).c_str());
      } else {
        order.Format("/command/camera.cgi?ImageCodec=%s&ImageSize=%s&AudioIn=%s&Color=color&H264BitRate=%s&"
                     "H264FrameRate=%s&H264ImageSize=%s&",
                     codec, Q(size).c_str(), audio, Q(quality).c_str(), Q(rate).c_str(), Q(size).c_str());
      }
      result = send(order);
    } else {
      // Defaults of the models whose full-size stream the recorder avoids.
      const bool dh140 = In(m, {"SNC-DH140", "SNC-DH180", "SNC-CH140"});
      const bool ch180 = strcmp(m, "SNC-CH180") == 0 && strcmp(codec, "h264") != 0;
      const bool ch240 = In(m, {"SNC-CH240", "SNC-DH240"});
      if (dh140 || ch180 || ch240) {
        if (!v->bResolutionChanged) strcpy(size, ch240 ? "1920,1080" : "1280,720");
        if (!v->bFramerateChanged) strcpy(rate, ch240 ? "10" : "20");
      }
      char reply[4096] = "";
      const int writerTable = WriterTable(m, "");
      if (jpeg && writerTable != 0 && !v->bFramerateChanged) {
        Text maxSize = "";
        if (CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=camera", reply, sizeof(reply), CamTiming().recvMs)) {
          Take(reply, "FrameRate1", rate);
          Take(reply, "ImageMaxSize", maxSize);
          if (!v->bResolutionChanged && !v->bQualityChanged) {
            Take(reply, "ImageSize1", pattern);
            Take(reply, "Quality1", quality);
          }
        }
        const SonyLimitTable* table = SonyLimitTableAt(WriterTable(m, maxSize));
        const int position = SonyGetResolutionPosition(SonyResolutionValues(table->list).c_str(), pattern);
        const int limit = SonyFrameRateLimit(*table, position, atoi(quality));
        if (limit > 0 && limit < atoi(rate)) snprintf(rate, sizeof(rate), "%d", limit);
      }
      if (!IsNewGroup5(m)) {
        item.Format("ImageSize1=%s&", Q(size).c_str());
      } else {
        if (!jpeg && IsCh210(m) &&
            CamHttpRead(cam.cam, "/command/inquiry.cgi?inq=camera", reply, sizeof(reply), CamTiming().recvMs)) {
          // The largest size is offered for JPEG only.
          Text running = "";
          if (Take(reply, "ImageSize1", running) && strcmp(running, "2048,1536") == 0) {
            item = "ImageSize1=1600,1200&";
          }
        }
        if (!v->ResolutionValue.empty()) item.Format("ImageSize1=%s&", Q(size).c_str());
      }
      const QvString& sizeItem = item;
      const bool changed = v->bFramerateChanged || v->bResolutionChanged || v->bQualityChanged;
      QvString order;
      if (!jpeg) {
        if (changed) {
          order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&BitRate1=%s&FrameRate1=%s&",
                       codec, sizeItem.c_str(), audio, Q(quality).c_str(), Q(rate).c_str());
        } else {
          order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&", codec, sizeItem.c_str(), audio);
        }
      } else if (changed) {
        order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&FrameRate1=%s&Quality1=%s&", codec,
                     sizeItem.c_str(), audio, Q(rate).c_str(), Q(quality).c_str());
      } else {
        order.Format("/command/camera.cgi?ImageCodec1=%s&%sAudioIn=%s&Color=color&FrameRate1=%s&", codec,
                     sizeItem.c_str(), audio, Q(rate).c_str());
      }
      result = send(order);
    }
  }
  if (strcmp(m, "SNC-CH220") == 0) v->dwSleepInSec = 3;
  // The camera applies the settings before it is asked again.
  CamSleepMs(CamTiming().encoderSettleMs);
  return result;
}
