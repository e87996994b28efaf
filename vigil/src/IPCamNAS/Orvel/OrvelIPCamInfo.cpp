#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"

#include <cctype>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"
#include "core/DefaultCameraAccount.h"

namespace {

constexpr IPCamAudioCodec PCM = qvACodecPCM;
constexpr IPCamAudioCodec NONE = qvACodecNone;

constexpr LITE_MODEL_PARAM Row(const char* name, bool mpeg4, IPCamAudioCodec audio) {
  return CamModelRow(name, 1, 0, 0, mpeg4 ? "MPEG4" : "MJPEG", audio == NONE ? "None" : "ADPCM", audio, FALSE, 640, 480,
                     FALSE, 0, mpeg4 ? qvVideoCodecMPEG4 : qvVideoCodecMJPEG, audio == NONE ? FALSE : TRUE);
}

bool NameIn(const char* name, std::initializer_list<const char*> names) {
  if (name == nullptr) return false;
  for (const char* n : names) {
    if (strcmp(name, n) == 0) return true;
  }
  return false;
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

const LITE_MODEL_PARAM sm_OrvelModelParam[kOrvelModelCount] = {
    Row("TC-154", false, NONE), Row("TC-165", false, NONE), Row("TC-163", true, PCM),  Row("TC-164", true, PCM),
    Row("TC-155", false, NONE), Row("TC-156", false, NONE), Row("TC-157", false, PCM), Row("TC-158", false, PCM),
    Row("TC-159", false, PCM),  Row("TC-160", false, PCM),
};

int OrvelFindModelExact(const char* name) { return kOrvelModels.Exact(name); }
int OrvelFindModelPrefix(const char* name) { return kOrvelModels.Prefix(name); }

BOOL OrvelIsMpeg4Model(const char* name) { return NameIn(name, {"TC-163", "TC-164"}) ? TRUE : FALSE; }
BOOL OrvelIsHttpAudioModel(const char* name) {
  return NameIn(name, {"TC-157", "TC-158", "TC-159", "TC-160"}) ? TRUE : FALSE;
}
BOOL OrvelIsAudioSwitchModel(const char* name) { return NameIn(name, {"TC-159", "TC-160"}) ? TRUE : FALSE; }
BOOL OrvelIsSupportDualStreamModel(const char* name) { return OrvelIsMpeg4Model(name) ? FALSE : TRUE; }

LITE_MANUFACTURER OrvelCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kOrvelModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_ORVEL : LITE_MANUFACTORER_NONE;
}

int OrvelGetCamNumInfo(const char* modelName) { return kOrvelModels.CamNum(modelName); }

LITE_PROTOCOL OrvelGetDefaultProtocol(const char* modelName) {
  return kOrvelModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL OrvelIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kOrvelModels.PrefixRow(modelName) && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}

int OrvelSupportedProtocols(const char* modelName) {
  return kOrvelModels.PrefixRow(modelName) ? IPCAM_SUPPORTED_PROTOCOL_HTTP : IPCAM_SUPPORTED_PROTOCOL_ERROR;
}

BOOL OrvelIsSupportMD(const char* modelName) { return kOrvelModels.SupportMD(modelName); }

BOOL OrvelGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kOrvelModels.IOInfo(modelName, diCount, doCount);
}

BOOL OrvelGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  return kOrvelModels.WebInterfaceUrl(param, url, false);
}

DUAL_STREAM_SUPPORT OrvelIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  // The record's field is compared as it stands, within its 32 bytes.
  for (const LITE_MODEL_PARAM& row : sm_OrvelModelParam) {
    if (strncmp(row.Name, param->ModelName, LITE_MODEL_NAME_SIZE) == 0) {
      return OrvelIsSupportDualStreamModel(row.Name) ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
    }
  }
  return kDUAL_STREAM_SUPPORT_NONE;
}

BOOL OrvelGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "0.1~10", "QVGA~VGA", "0.1~10", "QVGA~VGA");
}

BOOL OrvelGetOptionsAsString2(const char* text, const char* key, char* out, int outSize) {
  return CamKvAfterEquals(text, key, out, outSize, "& \r\n@");
}

BOOL OrvelGetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  return CamKvLine(text, key, out, outSize);
}

BOOL OrvelAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  const CamHttpTarget cam{param->HostIP, param->Port, auth};
  struct Probe {
    const char* page;
    const char* key;
  };
  static const Probe kProbes[] = {{"/isystem.cgi", "Model"},
                                  {"/common/info.cgi", "model"},
                                  {"/getDeviceInfo.asp", "MODEL"},
                                  {"/system.cgi", "CameraName"}};
  char answer[4096] = "";
  const Probe* read = nullptr;
  BOOL noConnect = FALSE;
  for (const Probe& probe : kProbes) {
    if (CamHttpRead(cam, probe.page, answer, sizeof(answer), CamTiming().detectMs, &noConnect)) {
      read = &probe;
      break;
    }
  }
  if (read == nullptr) {
    socketFailed = noConnect;
    return FALSE;
  }
  char model[16] = "";
  if (!OrvelGetOptionsAsString2(answer, read->key, model, sizeof(model))) return FALSE;
  strcpy(param->ModelName, model);
  for (const LITE_MODEL_PARAM& row : sm_OrvelModelParam) {
    if (SameIgnoringCase(row.Name, model)) {
      strcpy(param->ModelName, row.Name);
      param->Brand = LITE_BRAND_TOLMO;
      param->Manufacturer = LITE_MANUFACTORER_ORVEL;
      return TRUE;
    }
  }
  return FALSE;
}

const LITE_MODEL_PARAM* OrvelGetModelParam(LITE_BRAND brand, int* rowCount) {
  return CamTableOfBrand(brand, LITE_BRAND_TOLMO, sm_OrvelModelParam, kOrvelModelCount, rowCount);
}

BOOL OrvelGetDefaultUserNamePassword(LITE_CONNECT_PARAM*, char* userName, char* password) {
  return GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL, LITE_BRAND_NONE, userName, password);
}
