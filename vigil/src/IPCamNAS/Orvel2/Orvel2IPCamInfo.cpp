/*
 * Answers the camera registry's questions about this family's models and finds out the model of a
 * camera on the network. Most answers are forwarded to kOrvel2Models, while protocols are decided
 * here by name groups tested before the table. Detection reads one page of the camera, takes the
 * model from it with the key=value readers further down and fills the caller's record only once
 * the name is known.
 */
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"
#include "core/DefaultCameraAccount.h"

namespace {

// Models that stream over UDP and HTTP only.
const char* const kUdpHttpModels[] = {"TC-129", "TC-130", "TV-201-1", "TV-202-1", "TC-143", "TC-144",
                                      "TC-101", "TC-102", "TC-103",   "TC-104",   nullptr};
// Older models that also stream over TCP.
const char* const kAllProtocolModels[] = {"TC-149", "TC-148", "TC-150", "TC-145", "TC-151", nullptr};

// For "640x480" the width scan starts at '6' and stops at the 'x' with 640; the height scan starts
// behind the 'x' and gives 480. A scan that does not begin at a digit gives 0.
int ResolutionPart(const QvString& text, bool height) {
  char cut[16];
  snprintf(cut, sizeof(cut), "%s", text.c_str());
  const char* p = cut;
  if (height) {
    p = strchr(cut, 'x');
    if (p == nullptr) return 0;
    ++p;
  }
  long long value = 0;
  // The range is tested before each step, so value is at most INT_MAX when multiplied and the
  // result fits a long long. "9999999999" passes INT_MAX at its tenth digit, which ends the loop
  // and returns INT_MAX.
  for (; *p >= '0' && *p <= '9' && value <= INT_MAX; ++p) value = value * 10 + (*p - '0');
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

LITE_MANUFACTURER Orvel2CheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kOrvel2Models.HasModel(brand, modelName) ? LITE_MANUFACTORER_ORVEL2 : LITE_MANUFACTORER_NONE;
}

int Orvel2GetCamNumInfo(const char* modelName) { return kOrvel2Models.CamNum(modelName); }

LITE_PROTOCOL Orvel2GetDefaultProtocol(const char* modelName) {
  if (!kOrvel2Models.PrefixRow(modelName)) return LITE_PROTOCOL_NONE;
  // This comparison needs the full name while the row lookup takes a prefix, so "TV-201" gets
  // HTTP.
  return strcmp(modelName, "TV-201-1") == 0 ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_HTTP;
}

BOOL Orvel2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!CamIsValidModelName(modelName)) return FALSE;
  // The order matters: a name that matches here never reaches the group with TCP below. TV-201-1
  // gets TRUE for UDP and HTTP and FALSE for TCP.
  if (Orvel2NameIn(modelName, kUdpHttpModels) || Orvel2IsOrvelModels(modelName)) {
    return protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
  }
  if (Orvel2NameIn(modelName, kAllProtocolModels) || Orvel2IsNewSupportModel(modelName)) {
    return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP ? TRUE
                                                                                                            : FALSE;
  }
  return kOrvel2Models.PrefixRow(modelName) && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}

int Orvel2SupportedProtocols(const char* modelName) {
  // An unknown name gives the error value, not an empty set. The bits come from
  // Orvel2IsProtocolEnabled, so both functions agree on a known model.
  if (!kOrvel2Models.PrefixRow(modelName)) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
  int bits = 0;
  if (Orvel2IsProtocolEnabled(LITE_PROTOCOL_TCP, modelName)) bits |= IPCAM_SUPPORTED_PROTOCOL_TCP;
  if (Orvel2IsProtocolEnabled(LITE_PROTOCOL_UDP, modelName)) bits |= IPCAM_SUPPORTED_PROTOCOL_UDP;
  if (Orvel2IsProtocolEnabled(LITE_PROTOCOL_HTTP, modelName)) bits |= IPCAM_SUPPORTED_PROTOCOL_HTTP;
  return bits;
}

BOOL Orvel2IsSupportMD(const char* modelName) { return kOrvel2Models.SupportMD(modelName); }

BOOL Orvel2GetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kOrvel2Models.IOInfo(modelName, diCount, doCount);
}

BOOL Orvel2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  return kOrvel2Models.WebInterfaceUrl(param, url);
}

DUAL_STREAM_SUPPORT Orvel2IsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  // The lookup is exact here, so a shortened name gets NONE even where the prefix lookups accept
  // it.
  if (param == nullptr || Orvel2FindModelExact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return Orvel2IsSupportDualStreamModel(param->ModelName) ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL Orvel2GetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "4~5", "CIF", "1~2", "CIF");
}

BOOL Orvel2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  char answer[2048] = "";
  BOOL noConnect = FALSE;
  const CamHttpTarget cam{param->HostIP, param->Port, auth};
  if (!CamHttpRead(cam, "/common/info.cgi", answer, sizeof(answer), CamTiming().longRecvMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char value[64] = "";
  if (Orvel2GetOptionsAsString(answer, "brand", value, sizeof(value)) && strcmp(value, "Fine") == 0) return FALSE;
  bool known = false;
  char model[LITE_MODEL_NAME_SIZE] = "";
  // "name" is read only when "model" is missing, not when the model is unknown; in that case
  // "product" gets its turn below.
  if (Orvel2GetOptionsAsString(answer, "model", model, sizeof(model)) ||
      Orvel2GetOptionsAsString(answer, "name", model, sizeof(model))) {
    // Renamed before the lookup, which must search for TC-151. Both names have six characters, so
    // the copy fits.
    if (strcmp(model, "IP8332") == 0) strcpy(model, "TC-151");
    known = Orvel2FindModelPrefix(model) >= 0;
  }
  if (!known && Orvel2GetOptionsAsString(answer, "product", model, sizeof(model))) {
    known = Orvel2FindModelPrefix(model) >= 0;
  }
  if (!known) return FALSE;
  // The record is written only from here on, so a failed detection leaves it as it was. The stored
  // name is the camera's own text, which may be shorter than the row name it matched.
  strcpy(param->ModelName, model);
  param->Brand = LITE_BRAND_TOLMO;
  param->Manufacturer = LITE_MANUFACTORER_ORVEL2;
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

BOOL Orvel2GetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  return CamKvLine(text, key, out, outSize);
}

BOOL Orvel2GetOptionsAsString2(const char* text, const char* key, char* out, int outSize) {
  return CamKvLine(text, key, out, outSize, true);
}

int Orvel2GetResolutionWidth(const QvString& text) { return ResolutionPart(text, false); }
int Orvel2GetResolutionHeight(const QvString& text) { return ResolutionPart(text, true); }

const LITE_MODEL_PARAM* Orvel2GetModelParam(LITE_BRAND brand, int* rowCount) {
  return CamTableOfBrand(brand, LITE_BRAND_TOLMO, sm_Orvel2ModelParam, kOrvel2ModelCount, rowCount);
}

BOOL Orvel2GetDefaultUserNamePassword(LITE_CONNECT_PARAM*, char* userName, char* password) {
  // The account is looked up by manufacturer without a brand; the connection record is not read
  // and may be null.
  return GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL2, LITE_BRAND_NONE, userName, password);
}
