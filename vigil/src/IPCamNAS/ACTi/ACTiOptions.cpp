// The parsers of ACTi answers and the model-name rules shared by the
// family's settings and driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "base/QvAssert.h"

namespace {

constexpr size_t kValueChars = 127;

// Where the value after opt begins; null when the key is missing or ends
// the text.
const char* ValueStart(const char* header, const char* opt) {
  if (header == nullptr || opt == nullptr || *header == '\0' || *opt == '\0') return nullptr;
  const char* p = strstr(header, opt);
  if (p == nullptr) return nullptr;
  p += strlen(opt);
  if (*p == '\0') return nullptr;
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  while (*p == '=' || *p == ' ' || *p == '\'') ++p;
  return p;
}

// The value up to any of stops or the end, at most kValueChars characters.
std::string Value(const char* start, const char* stops) {
  const size_t length = strcspn(start, stops);
  return std::string(start, length < kValueChars ? length : kValueChars);
}

bool HasAny(const char* name, std::initializer_list<const char*> fragments) {
  if (name == nullptr) return false;
  for (const char* f : fragments) {
    if (strstr(name, f) != nullptr) return true;
  }
  return false;
}

}  // namespace

BOOL ACTiGetOptionsAsString(const char* header, const char* opt, char* ret, int len) {
  const char* p = ValueStart(header, opt);
  if (p == nullptr || ret == nullptr || len <= 0) return FALSE;
  const size_t length = strcspn(p, "\r\n'");
  if (length >= static_cast<size_t>(len)) return FALSE;
  memcpy(ret, p, length);
  ret[length] = '\0';
  return TRUE;
}

BOOL ACTiGetOptionsAsString_byChannel(const char* header, const char* opt, int nChannel, char* ret) {
  const char* p = ValueStart(header, opt);
  if (p == nullptr || ret == nullptr) return FALSE;
  const std::string value = Value(p, "\r\n'");
  size_t begin = 0;
  for (int item = 1; item < nChannel; ++item) {
    const size_t comma = value.find(',', begin);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  const size_t end = value.find(',', begin);
  snprintf(ret, 128, "%s", value.substr(begin, end == std::string::npos ? std::string::npos : end - begin).c_str());
  return TRUE;
}

BOOL ACTiGetOptionsAsInt(const char* header, const char* opt, int& ret) {
  const char* p = ValueStart(header, opt);
  if (p == nullptr) return FALSE;
  int value = 0;
  if (sscanf(Value(p, " \r\n'").c_str(), "%d", &value) != 1) return FALSE;
  ret = value;
  return TRUE;
}

BOOL ACTiGetOptionsAsInt_byChannel(const char* header, const char* opt, int nChannel, int& ret) {
  const char* p = ValueStart(header, opt);
  if (p == nullptr) return FALSE;
  const std::string value = Value(p, " \r\n'");
  const char* at = value.c_str();
  int number = 0;
  int consumed = 0;
  if (sscanf(at, "%d%n", &number, &consumed) != 1) return FALSE;
  at += consumed;
  for (int read = 1; read < nChannel && *at == ','; ++read) {
    ++at;
    if (sscanf(at, "%d%n", &number, &consumed) != 1) return FALSE;
    at += consumed;
  }
  ret = number;
  return TRUE;
}

BOOL ACTiGetOptionsAsInt2(const char* header, const char* opt, int& ret, int& ret2) {
  if (header != nullptr && opt != nullptr && *opt != '\0') {
    const char* found = strstr(header, opt);
    if (found != nullptr && found[strlen(opt)] == '\0') QV_ASSERT_FAILF("ACTi key %s ends the answer", opt);
  }
  const char* p = ValueStart(header, opt);
  if (p == nullptr) return FALSE;
  const std::string value = Value(p, "\r\n'");
  const size_t first = value.find_first_of(",'");
  const std::string a = value.substr(0, first);
  std::string b;
  if (first != std::string::npos && value[first] == ',') {
    const std::string rest = value.substr(first + 1);
    b = rest.substr(0, rest.find_first_of(" \t\r\n"));
  }
  ret = atoi(a.c_str());
  ret2 = atoi(b.c_str());
  return TRUE;
}

BOOL ACTiIsSupportParmasCAPCamera(const char* productID) {
  return HasAny(productID, {"ACD2000Q", "ACD2000", "ACM5811", "ACM7511"}) ? TRUE : FALSE;
}

BOOL ACTiIsCMOSSepcialCamera(const char* ModelName) {
  return HasAny(ModelName, {"ACM101", "ACM30", "ACM50", "ACM40", "ACM80", "ACM36"}) ? TRUE : FALSE;
}

BOOL ACTiIsCCDCamera(const char* ModelName) {
  return HasAny(ModelName, {"ACD", "ACM13", "ACM14", "ACM32", "ACM33", "ACM57", "ACM58", "ACM75", "ACM85"}) ? TRUE
                                                                                                            : FALSE;
}

BOOL ACTiIsMegapixel(const char* ModelName, int ModelIndex) {
  const LITE_MODEL_PARAM* row = kACTiModels.At(ModelIndex);
  if (row == nullptr || !row->IsMegaPixel) return FALSE;
  return HasAny(ModelName, {"ACM12", "ACM34", "ACM35", "ACM42", "ACM58", "ACM56", "ACM74", "ACM81", "ACM82", "ACM15",
                            "ACM37", "AMU94", "AMU97"})
             ? TRUE
             : FALSE;
}

int ACTiGetResolutionOffset(int iVideoStd, const char* ModelName, int ModelIndex) {
  if (ACTiIsMegapixel(ModelName, ModelIndex)) return ACTI_NTSC_1280x1024;
  switch (ACTiGetModelProductLine(ModelName)) {
    case PL_Acti_MPL: return iVideoStd == ACTI_VIDEO_STD_PAL ? ACTI_PAL_720x576 : ACTI_NTSC_720x480;
    case PL_Acti_EPL:
      if (ACTiIsCCDCamera(ModelName)) {
        return iVideoStd == ACTI_VIDEO_STD_NTSC ? ACTI_NTSC_D1_720x480 : ACTI_PAL_D1_720x576;
      }
      if (ACTiIsCMOSSepcialCamera(ModelName)) return ACTI_NTSC_640x480;
      if (iVideoStd == ACTI_VIDEO_STD_NTSC) return ACTI_NTSC_VGA_640x480;
      return iVideoStd == ACTI_VIDEO_STD_PAL ? ACTI_PAL_VGA_640x480 : ACTI_NTSC_720x480;
    default: return ACTI_NTSC_720x480;
  }
}
