// Encoder settings of the StarDot family and its resolution cache: the
// camera numbers its resolutions; the recorder shows and stores their texts,
// so the list of the last reply is kept per channel in
// "StarDotResolution.ini" and maps a text back to its number.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/StarDot/StarDotIPCamInfo.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/IPCamInfo.h"

namespace {

const char* const kCacheFile = "StarDotResolution.ini";
const char* const kMjpegRates = "30;29;28;27;26;25;24;23;22;21;20;19;18;17;16;15;14;13;12;11;10;9;8;7;6;5;4;3;2;1";
const char* const kMjpegQualities = "90;80;70;60;50;40;30;20;10";
const char* const kH264QualityNames = "36[low];35;34;33;32;31;30;29;28;27;26;25;24[high]";
const char* const kH264QualityValues = "36;35;34;33;32;31;30;29;28;27;26;25;24";
constexpr int kParamPageSize = 2048;

std::string Section(int id) {
  char s[24];
  snprintf(s, sizeof(s), "Camera%02d", id + 1);
  return s;
}

BOOL LoadList(int id, const char* keyFormat, StarDotList list, int& count) {
  char* path = GetIniLocation(kCacheFile, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string section = Section(id);
  const std::string n = ini.GetValue("Count", section);
  if (!n.empty()) count = atoi(n.c_str());
  if (count > kStarDotMaxResolutions) count = kStarDotMaxResolutions;
  for (int i = 0; i < count; ++i) {
    char key[32];
    snprintf(key, sizeof(key), keyFormat, i);
    const std::string value = ini.GetValue(key, section);
    if (!value.empty()) snprintf(list[i], sizeof(list[i]), "%s", value.c_str());
  }
  return count > 0;
}

// The rest of line n ("n," at a line start; line 0 anywhere); false when
// the reply has no such line.
bool LineOf(const char* reply, int n, char* rest, int size) {
  char key[24];
  snprintf(key, sizeof(key), n == 0 ? "0," : "\n%d,", n);
  if (strstr(reply, key) == nullptr) return false;
  rest[0] = '\0';
  // A rest that does not fit its field leaves it empty.
  if (!StarDotGetOptionsAsString1(reply, key, rest, size)) rest[0] = '\0';
  return true;
}

std::vector<std::string> Fields(const char* rest) {
  std::vector<std::string> out;
  std::string field;
  for (const char* p = rest;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!field.empty()) out.push_back(field);
      field.clear();
      if (*p == '\0') break;
    } else {
      field += *p;
    }
  }
  return out;
}

bool ReadPage(const LITE_CONNECT_PARAM* p, const char* path, std::string* body) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(p, &target)) return false;
  body->assign(kParamPageSize, '\0');
  if (!CamHttpRead(target.cam, path, &(*body)[0], kParamPageSize, 2 * CamTiming().longRecvMs)) return false;
  body->resize(strlen(body->c_str()));
  return true;
}

QvString Joined(StarDotList list, int count) {
  QvString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ";";
    out += list[i];
  }
  return out;
}

}  // namespace

BOOL StarDotLoadResolutionListFromIni(int id, StarDotList list, int& count) {
  return LoadList(id, "Resolution%d", list, count);
}

BOOL StarDotLoadMaxFPSFromIni(int id, StarDotList list, int& count) { return LoadList(id, "MaxFPS%d", list, count); }

BOOL StarDotSaveResolutionListFromIni(int id, const char* reply, StarDotList list, int& count, BOOL h264) {
  std::unique_ptr<CIniFile> ini = CamOpenSettingsForWrite(kCacheFile);
  if (!ini) return FALSE;
  const std::string section = Section(id);
  int n = 0;
  char rest[128];
  for (; n < kStarDotMaxResolutions && reply != nullptr && LineOf(reply, n, rest, sizeof(rest)); ++n) {
    const std::vector<std::string> f = Fields(rest);
    auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    const std::string text = at(0) + " " + at(h264 ? 2 : 1);
    if (text.size() > 63) continue;
    bool seen = false;
    for (int k = 0; k < n && !seen; ++k) seen = text == list[k];
    if (seen) continue;
    char key[32];
    snprintf(key, sizeof(key), "Resolution%d", n);
    ini->SetValue(key, text, section);
    snprintf(list[n], sizeof(list[n]), "%s", text.c_str());
    if (h264) {
      snprintf(key, sizeof(key), "MaxFPS%d", n);
      ini->SetValue(key, at(1), section);
    }
  }
  ini->SetValue("Count", n, section);
  ini->FlushToFile();
  count = n;
  return TRUE;
}

// Kept as code, not a table: the size list comes from the camera or the stored list.
BOOL StarDotGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  CAMERA_VIDEO_PARAM& v = *videoParam;
  v.VideoFormatValue = COMPRESS_MJPEG;
  CAMERA_PARAM_INI four{TRUE, TRUE, TRUE, TRUE, FALSE};
  IPCamLoadVideoParamFromIni(connParam, &v, &four);
  const bool sdh = strstr(connParam->ModelName, "SDH") != nullptr;
  std::unique_ptr<StarDotList> list(new StarDotList[1]);
  memset(list.get(), 0, sizeof(StarDotList));
  int count = 0;
  if (!StarDotLoadResolutionListFromIni(connParam->ID, *list, count)) {
    std::string reply;
    if (!ReadPage(connParam, sdh ? "/info.cgi?resolutions&api=2" : "/info.cgi?resolutions", &reply)) return FALSE;
    count = 0;
    if (!StarDotSaveResolutionListFromIni(connParam->ID, reply.c_str(), *list, count, sdh)) return FALSE;
  }
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI two{TRUE, FALSE, TRUE, FALSE, FALSE};
  if (!IPCamLoadVideoParamFromIni(connParam, &saved, &two)) {
    v.VideoFormatValue = COMPRESS_MJPEG;
    v.FramerateValue = "30";
  } else {
    v.VideoFormatValue = saved.VideoFormatValue;
    v.FramerateValue = saved.FramerateValue;
  }
  char path[64];
  snprintf(path, sizeof(path), "/admin.cgi?image&_&camera=%ld", static_cast<long>(connParam->Channel) - 1);
  std::string admin;
  if (!ReadPage(connParam, path, &admin)) return FALSE;
  const char* a = admin.c_str();
  char value[128] = "";
  int q = 90;
  if (v.VideoFormatValue == COMPRESS_MJPEG) {
    if (StarDotGetOptionsAsString2(a, "\nquality=", value, sizeof(value))) q = atoi(value);
    static const int kSteps[] = {90, 80, 70, 60, 50, 40, 30, 20};
    v.QualityValue = "10";
    for (int step : kSteps) {
      if (q >= step) {
        v.QualityValue = QvString(step);
        break;
      }
    }
  } else if (v.VideoFormatValue == COMPRESS_H264) {
    if (StarDotGetOptionsAsString2(a, "h264_quality=", value, sizeof(value))) {
      q = atoi(value);
      v.QualityValue = value;
    }
    int rate = 30;
    if (StarDotGetOptionsAsString2(a, "h264_framerate=", value, sizeof(value))) rate = 2 * atoi(value);
    v.FramerateValue = QvString(rate);
    if (q <= 24) v.QualityValue = "24";
    if (q >= 36) v.QualityValue = "36";
  } else {
    return FALSE;
  }
  if (!StarDotGetOptionsAsString2(a, "resolution=", value, sizeof(value))) return FALSE;
  const int r = atoi(value);
  if (r >= 0 && r < count) v.ResolutionValue = (*list)[r];
  CAMERA_PARAM_INI save{TRUE, TRUE, TRUE, TRUE, FALSE};
  IPCamSaveVideoParamInIni(connParam, &v, &save);
  v.VideoFormatList = sdh ? 5 : 1;
  v.ResolutionNameList = Joined(*list, count);
  v.ResolutionValueList = v.ResolutionNameList;
  if (v.VideoFormatValue != COMPRESS_H264) {
    v.bFramerateExt = FALSE;
    if (strcmp(connParam->ModelName, "SD-EXP4") != 0 && strcmp(connParam->ModelName, "SD-EXP2") != 0) {
      v.FramerateNameList = kMjpegRates;
      v.FramerateValueList = kMjpegRates;
    }
    v.QualityNameList = kMjpegQualities;
    v.QualityValueList = kMjpegQualities;
  } else {
    std::unique_ptr<StarDotList> maxima(new StarDotList[1]);
    memset(maxima.get(), 0, sizeof(StarDotList));
    int maxCount = 0;
    if (StarDotLoadMaxFPSFromIni(connParam->ID, *maxima, maxCount)) {
      if (maxCount != count) QV_ASSERT_FAILF("StarDot frame-rate maxima %d for %d resolutions", maxCount, count);
      v.bFramerateExt = TRUE;
      v.FramerateNameList.clear();
      v.FramerateValueList.clear();
      v.FramerateNameListExt.emplace_back("xdefx", "10;9;8;7;6;5;4;3;2;1");
      v.FramerateValueListExt.emplace_back("xdefx", "10;9;8;7;6;5;4;3;2;1");
      for (int j = 0; j < count; ++j) {
        std::string rates;
        for (int k = 1; k <= 30; ++k) {
          rates = k == 1 ? "1" : std::to_string(k) + ";" + rates;
          if (rates.find((*maxima)[j]) != std::string::npos) break;
        }
        v.FramerateNameListExt.emplace_back((*list)[j], rates.c_str());
        v.FramerateValueListExt.emplace_back((*list)[j], rates.c_str());
      }
    }
    v.QualityNameList = kH264QualityNames;
    v.QualityValueList = kH264QualityValues;
  }
  v.bHasAudio = FALSE;
  return TRUE;
}

// Kept as code, not a table: the order takes the size's index in the stored list, its values follow the stored format,
// and the settings are stored whatever the answer.
BOOL StarDotSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  CAMERA_VIDEO_PARAM& v = *videoParam;
  std::unique_ptr<StarDotList> list(new StarDotList[1]);
  memset(list.get(), 0, sizeof(StarDotList));
  int count = 0;
  StarDotLoadResolutionListFromIni(connParam->ID, *list, count);
  int index = -1;
  for (int i = 0; i < count && index < 0; ++i)
    if (v.ResolutionValue == (*list)[i]) index = i;
  if (index < 0) return FALSE;
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, FALSE};
  const bool haveSaved = IPCamLoadVideoParamFromIni(connParam, &saved, &formatOnly) != FALSE;
  if (v.FramerateValue.empty()) v.FramerateValue = "30";
  char path[256];
  if (v.VideoFormatValue != COMPRESS_MJPEG) {
    if (haveSaved && saved.VideoFormatValue != COMPRESS_H264) {
      v.QualityValue = "20";
      v.FramerateValue = "15";
    }
    snprintf(path, sizeof(path), "/admin.cgi?image&_&camera=%ld&h264_quality=%d&resolution=%d&h264_framerate=%d",
             static_cast<long>(connParam->Channel) - 1, atoi(v.QualityValue.c_str()), index,
             atoi(v.FramerateValue.c_str()) / 2);
  } else {
    if (haveSaved && saved.VideoFormatValue != COMPRESS_MJPEG) {
      v.QualityValue = "90";
      v.FramerateValue = "30";
    }
    // The quality goes into the request as a number.
    snprintf(path, sizeof(path), "/admin.cgi?image&_&camera=%ld&quality=%d&resolution=%d",
             static_cast<long>(connParam->Channel) - 1, atoi(v.QualityValue.c_str()), index);
  }
  CamRecordTarget target;
  BOOL sent = FALSE;
  if (CamTargetOfRecord(connParam, &target)) sent = CamHttpSend(target.cam, path, 2 * CamTiming().longRecvMs);
  CAMERA_PARAM_INI save{TRUE, TRUE, TRUE, TRUE, FALSE};
  IPCamSaveVideoParamInIni(connParam, &v, &save);
  return sent;
}
