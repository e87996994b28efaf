#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

// The bit-rate group in the model table's order; the H.264 models are its
// last four BB-HCM rows and the two BL-C2x0 rows.
const char* const kBitRateModels[] = {"BB-HCM511", "BB-HCM515", "BB-HCM527", "BB-HCM547", "BB-HCM531",
                                      "BB-HCM580", "BB-HCM581", "BB-HCM701", "BB-HCM705", "BB-HCM715",
                                      "BB-HCM735", "BL-C111",   "BL-C131",   "BL-C140",   "BL-C160",
                                      "BL-C101",   "BL-C121",   "BL-C210",   "BL-C230"};
const char* const kH264Models[] = {"BB-HCM701", "BB-HCM705", "BB-HCM715", "BB-HCM735", "BL-C210", "BL-C230"};

template <size_t N>
int IsOneOf(const LITE_CONNECT_PARAM* connParam, const char* const (&models)[N]) {
  if (connParam == nullptr) return 0;
  // A record's name that fills its field without a terminator names no model.
  if (memchr(connParam->ModelName, '\0', sizeof(connParam->ModelName)) == nullptr) return 0;
  for (const char* model : models) {
    if (strcmp(connParam->ModelName, model) == 0) return 1;
  }
  return 0;
}

// What may stand between a key and its '=' or ':'.
const char kSkipQuoted[] = " \r\n\"";
const char kSkip[] = " \r\n";
const char kSeparators[] = "=:";

}  // namespace

int PanasonicSupportBitRateModel(const LITE_CONNECT_PARAM* connParam) { return IsOneOf(connParam, kBitRateModels); }
int PanasonicSupportFrameRateModel(const LITE_CONNECT_PARAM* connParam) { return IsOneOf(connParam, kBitRateModels); }
int PanasonicSupportH264Model(const LITE_CONNECT_PARAM* connParam) { return IsOneOf(connParam, kH264Models); }

void PanasonicNormalizeModelName(char* ModelName) {
  if (ModelName == nullptr) return;
  size_t length = strnlen(ModelName, 32);
  if (length > 31) return;
  while (length > 0 && ModelName[length - 1] == ' ') ModelName[--length] = '\0';
  if (length > 0 && ModelName[length - 1] == 'A') {
    ModelName[length - 1] = '\0';
  } else if (length > 2 && strcmp(ModelName + length - 2, "CN") == 0) {
    ModelName[length - 2] = '\0';
  }
}

BOOL PanasonicGetOptionsAsString(const char* header, const char* opt, char* ret, unsigned bufferlen) {
  if (bufferlen == 0 || bufferlen > 0x7FFFFFFF) return FALSE;
  return CamKvSeparated(header, opt, kSkipQuoted, kSeparators, "\r\n\"", ret, static_cast<int>(bufferlen));
}

BOOL PanasonicGetOptionsAsDWORD(const char* header, const char* opt, DWORD& ret) {
  char text[128];
  unsigned value = 0;
  if (!CamKvSeparated(header, opt, kSkip, kSeparators, " \r\n;", text, sizeof(text)) ||
      sscanf(text, "%u", &value) != 1) {
    return FALSE;
  }
  ret = value;
  return TRUE;
}

BOOL PanasonicGetOptionsAsInt1(const char* header, const char* opt, int& ret) {
  char text[128];
  int value = 0;
  if (!CamKvSeparated(header, opt, kSkip, kSeparators, " \r\n;", text, sizeof(text)) ||
      sscanf(text, "%d", &value) != 1) {
    return FALSE;
  }
  ret = value;
  return TRUE;
}

BOOL PanasonicAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[2048] = "";
  BOOL socketFailed = FALSE;
  if (!CamHttpRead(target.cam, "/Get?Func=Model&Kind=1", reply, sizeof(reply), CamTiming().detectMs, &socketFailed)) {
    bOpenSocketFail = socketFailed;
    return FALSE;
  }
  char name[32] = "";
  if (!PanasonicGetOptionsAsString(reply, "ModelName", name, sizeof(name))) return FALSE;
  PanasonicNormalizeModelName(name);
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", name);
  param->Brand = LITE_BRAND_PANASONIC;
  param->Manufacturer = LITE_MANUFACTORER_PANASONIC;
  return TRUE;
}
