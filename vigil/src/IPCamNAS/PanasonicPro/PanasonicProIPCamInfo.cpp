#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

constexpr int kInfoReplySize = 4096;
constexpr int kTitleSize = 2048;
constexpr size_t kSettingKeyLimit = 25;

}  // namespace

BOOL PanasonicProGetOptionsAsString(const char* header, const char* opt, char* ret, unsigned bufferlen) {
  if (bufferlen == 0 || bufferlen > 0x7FFFFFFF) return FALSE;
  return CamKvSeparated(header, opt, " \r\n\"", "=:", "\r\n\"", ret, static_cast<int>(bufferlen));
}

BOOL PanasonicProGetOptionsAsInt(const char* header, const char* opt, int& ret) {
  char text[128];
  int value = 0;
  if (!CamKvSeparated(header, opt, " \r\n", "=:", " \r\n;", text, sizeof(text)) || sscanf(text, "%d", &value) != 1) {
    return FALSE;
  }
  ret = value;
  return TRUE;
}

BOOL PanasonicProGetParameterAsString(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0' || ret == nullptr || retSize < 1) return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  p += strspn(p, " \r\n\"");
  const size_t n = strcspn(p, "\r\n\"");
  if (n >= static_cast<size_t>(retSize)) return FALSE;
  memcpy(ret, p, n);
  ret[n] = '\0';
  return TRUE;
}

BOOL PanasonicProGetParameterAsStringForDGSeries(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0' || ret == nullptr || retSize < 1) return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  p += strspn(p, "\r\n\"");
  // The escaped quote counts two characters, as the camera wrote it.
  int counted = 0;
  std::string value;
  for (; *p != '\0' && *p != '\r' && *p != '\n' && *p != '"'; ++p) {
    const bool escaped = p[0] == '\\' && p[1] == '"';
    counted += escaped ? 2 : 1;
    if (counted >= retSize) return FALSE;
    value += escaped ? '"' : *p;
    if (escaped) ++p;
  }
  memcpy(ret, value.c_str(), value.size() + 1);
  return TRUE;
}

BOOL GetSettingValue(const char* buf, const char* key, void* out, BOOL bString) {
  if (buf == nullptr || key == nullptr || out == nullptr) return FALSE;
  const size_t keyLength = strlen(key);
  // The key becomes part of a scan pattern: no conversions of its own.
  if (keyLength == 0 || keyLength > kSettingKeyLimit || strchr(key, '%') != nullptr) return FALSE;
  const char* at = strstr(buf, key);
  if (at == nullptr) return FALSE;
  char pattern[40];
  snprintf(pattern, sizeof(pattern), bString ? "%s, \"%%31s" : "%s, \"%%d\"", key);
  if (bString) {
    char text[32];
    if (sscanf(at, pattern, text) == 1) {
      text[strcspn(text, "\"")] = '\0';
      memcpy(out, text, strlen(text) + 1);
    }
  } else {
    int number = 0;
    if (sscanf(at, pattern, &number) == 1) *static_cast<int*>(out) = number;
  }
  return TRUE;
}

int PanasonicProNormalizeModelName(char* ModelName) {
  if (ModelName == nullptr) return 0;
  size_t length = 0;
  while (length < 32 && ModelName[length] != '\0') ++length;
  const int before = static_cast<int>(length);
  if (length < 32) {
    while (length > 0 && ModelName[length - 1] == ' ') ModelName[--length] = '\0';
  }
  return before;
}

BOOL PanasonicProAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  const CamHttpTarget& cam = target.cam;
  const DWORD waitMs = CamTiming().detectMs;
  std::vector<char> page(kInfoReplySize, '\0');
  char* reply = page.data();
  char name[32] = "";
  if (CamHttpRead(cam, "/cgi-bin/getinfo?FILE=1", reply, kInfoReplySize, waitMs)) {
    if (!PanasonicProGetOptionsAsString(reply, "NAME", name, sizeof(name))) return FALSE;
    PanasonicProNormalizeModelName(name);
  } else if (CamHttpRead(cam,
                         QvString()
                             .Format("/cgi-bin/getinfo?FILE=caminfo.html&PAGE=%u", static_cast<unsigned>(GetMsCount()))
                             .c_str(),
                         reply, kInfoReplySize, waitMs)) {
    if (!PanasonicProGetOptionsAsString(reply, "NAME", name, sizeof(name))) return FALSE;
    // The older cameras report a longer product name.
    if (strstr(name, "NP472") != nullptr) {
      snprintf(name, sizeof(name), "%s", PanasonicProGetModelName(PanasonicPro_WV_NP472));
    } else if (strstr(name, "NS32") != nullptr) {
      snprintf(name, sizeof(name), "%s", PanasonicProGetModelName(PanasonicPro_WV_NS324));
    }
  } else {
    char title[kTitleSize];
    if (!CamHttpRead(cam, "/live/title.html", title, sizeof(title), waitMs)) return FALSE;
    if (strstr(title, "<TITLE>WV-NM100") == nullptr) return FALSE;
    snprintf(name, sizeof(name), "WV-NM100");
  }
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", name);
  param->Brand = LITE_BRAND_PANASONIC;
  param->Manufacturer = LITE_MANUFACTORER_PANASONICPRO;
  return TRUE;
}
