/*
 * Describes the Lumenera models and reads and writes their encoder settings over HTTP. A fixed
 * model table answers the lookups by name, and one row of function pointers gathers the family's
 * entry points. Detection reads the version page and accepts only a model from the table. The
 * settings functions exchange one topic per request, with shared helpers that build the login and
 * extract the value from the reply. The read and write functions use matching number scales, so a
 * change to one side needs the same change on the other.
 */
#include "IPCamNAS/Lumenera/LumeneraIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

// The two rules differ only in the separator: this one has none, for a value that directly follows
// its key, as after "<pre>", while kOption expects '=' between them.
const CamOptionRule kParameter{false, " \r\n\"", '\0', "", "\r\n\" "};
const CamOptionRule kOption{false, " \r\n\"", '=', "", "\r\n\" "};

// Values read from replies are held in 32 bytes.
constexpr int kValueSize = 32;
constexpr int kReplySize = 4096;

// Fixes the columns that all models share, so a table line gives only the name, the largest
// picture size and the megapixel flag.
constexpr LITE_MODEL_PARAM Row(const char* name, int32_t w, int32_t h, BOOL mega) {
  LITE_MODEL_PARAM row =
      CamModelRow(name, 1, 0, 0, "MJPEG", "N/A", qvACodecNone, FALSE, w, h, mega, 0, qvVideoCodecMJPEG, FALSE);
  row.Brand = LITE_BRAND_LUMENERA;
  return row;
}

// The leading decimal integer of a value (blanks and a sign allowed); 0
// without one.
long Number(const char* value) { return strtol(value, nullptr, 10); }

QvString RateList() {
  QvString list;
  for (int i = 1; i <= 30; ++i) list += QvString().Format(i == 1 ? "%d" : ";%d", i);
  return list;
}

// The login text is built in the caller's buffer so that it outlives this call; callers keep that
// buffer in scope as long as they use the target. If it cannot be built, it is left empty and the
// request is still made.
CamHttpTarget Target(const LITE_CONNECT_PARAM& param, char (&auth)[128]) {
  if (!Build64Auth(param.UserName, param.Password, auth, sizeof(auth))) auth[0] = '\0';
  return CamHttpTarget{param.HostIP, param.Port, auth};
}

// The "<pre>" value of a "/cgi-bin/get?" reply; FALSE when the request
// failed. *found tells whether the reply held a value.
BOOL ReadValue(const CamHttpTarget& cam, const char* name, char (&value)[kValueSize], bool* found) {
  char reply[kReplySize] = "";
  *found = false;
  if (!CamHttpRead(cam, QvString().Format("/cgi-bin/get?%s", name).c_str(), reply, sizeof(reply), CamTiming().recvMs)) {
    return FALSE;
  }
  *found = GetParameterAsString(reply, "<pre>", value, sizeof(value)) != FALSE;
  return TRUE;
}

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_LumeneraModelParam[sm_LumeneraModelCount] = {
    Row("le045c", 720, 480, FALSE),     Row("le045c-dn", 720, 480, FALSE),  Row("le075c", 640, 480, FALSE),
    Row("le075c-dn", 640, 480, FALSE),  Row("li165c", 1376, 1032, TRUE),    Row("le165c", 1376, 1032, TRUE),
    Row("le165c-dn", 1376, 1032, TRUE), Row("le175c", 1280, 1024, TRUE),    Row("le175c-dn", 1280, 1024, TRUE),
    Row("le259c", 1920, 1080, TRUE),    Row("le275c", 1600, 1200, TRUE),    Row("le275c-dn", 1600, 1200, TRUE),
    Row("le375c", 2048, 1536, TRUE),    Row("le375c-dn", 2048, 1536, TRUE), Row("le11059c", 4000, 2656, TRUE),
};

// Filled in by position, so the entries must follow the member order of IPCamInfoItem; null marks
// an entry this family does not provide.
const IPCamInfoItem kLumeneraInfoRow = {
    TRUE,
    LITE_MANUFACTORER_LUMENERA,
    LumeneraAutoDetectModule,
    LumeneraGetVideoParam,
    LumeneraSetVideoParam,
    LumeneraCheckManufacturer,
    nullptr,
    LumeneraGetIOInfo,
    LumeneraIsSupportMD,
    LumeneraSupportedProtocols,
    LumeneraGetDefaultProtocol,
    LumeneraIsProtocolEnabled,
    LumeneraGetWebInterfaceUrl,
    LumeneraGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Only li165c lacks the feature, by an exact, case-sensitive match; a null name counts as
// supported. The next two functions give the same answer, so the three features come and go
// together.
BOOL LumeneraIsSupportResolution(const char* modelName) {
  return modelName == nullptr || strcmp(modelName, "li165c") != 0;
}
BOOL LumeneraIsSupportMaxFramerate(const char* modelName) { return LumeneraIsSupportResolution(modelName); }
BOOL LumeneraIsSupportBandwidth(const char* modelName) { return LumeneraIsSupportResolution(modelName); }

LITE_MANUFACTURER LumeneraCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_LUMENERA) return LITE_MANUFACTORER_NONE;
  // Needs the full model name, whereas the protocol functions below look the row up by prefix.
  return kLumeneraModels.Exact(modelName) >= 0 ? LITE_MANUFACTORER_LUMENERA : LITE_MANUFACTORER_NONE;
}

BOOL LumeneraGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kLumeneraModels.IOInfo(modelName, diCount, doCount);
}
BOOL LumeneraIsSupportMD(const char* modelName) { return kLumeneraModels.SupportMD(modelName); }
int LumeneraSupportedProtocols(const char* modelName) {
  return kLumeneraModels.Protocols(modelName, LumeneraIsProtocolEnabled);
}
LITE_PROTOCOL LumeneraGetDefaultProtocol(const char* modelName) {
  return kLumeneraModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}
BOOL LumeneraIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kLumeneraModels.PrefixRow(modelName) && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}
BOOL LumeneraGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_LUMENERA) return FALSE;
  return kLumeneraModels.WebInterfaceUrl(param, url);
}
int LumeneraGetCamNumInfo(const char* modelName) { return kLumeneraModels.CamNum(modelName); }

BOOL GetParameterAsString(const char* text, const char* key, char* value, int valueSize) {
  return CamOptionString(text, key, value, valueSize, kParameter);
}

BOOL LumeneraGetOptionsAsString(const char* text, const char* key, char* value, int valueSize) {
  return CamOptionString(text, key, value, valueSize, kOption);
}

// Changes param only after every check has passed, so a failed detection leaves it as it was.
// socketFailed is written only when the request fails; on all other paths it keeps the caller's
// value.
BOOL LumeneraAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  char auth[128];
  const CamHttpTarget cam = Target(*param, auth);
  char body[2048] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(cam, "/version", body, sizeof(body), CamTiming().detectMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char model[kValueSize] = "";
  // The model is the text after ": " in the reply, and it must equal a table name in full; another
  // device's version page is turned down here.
  if (!GetParameterAsString(body, ": ", model, sizeof(model)) || kLumeneraModels.Exact(model) < 0) return FALSE;
  param->Brand = LITE_BRAND_LUMENERA;
  param->Manufacturer = LITE_MANUFACTORER_LUMENERA;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", model);
  param->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

// Kept as code, not a table: a failed automatic-quality read is ignored where the others fail the read, and the quality
// key asked for follows its answer.
BOOL LumeneraGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  const bool resolution = LumeneraIsSupportResolution(param->ModelName);
  const bool rate = LumeneraIsSupportMaxFramerate(param->ModelName);
  video->FramerateNameList = rate ? RateList() : QvString();
  video->FramerateValueList = video->FramerateNameList;
  // For li165c the resolution and rate lists are empty, and the matching values are not read from
  // the camera below.
  video->ResolutionNameList = resolution ? "FULL;HALF;QUARTER" : "";
  video->ResolutionValueList = resolution ? "0;1;2" : "";
  video->QualityNameList = "Auto;High;Medium;Low";
  video->QualityValueList = "0;1;2;3";

  char auth[128];
  const CamHttpTarget cam = Target(*param, auth);
  // Reused by all the reads below, so it may hold an earlier answer and is used only when found is
  // true.
  char value[kValueSize] = "";
  bool found = false;
  if (resolution) {
    if (!ReadValue(cam, "subsampled", value, &found)) return FALSE;
    // The camera holds the divisor minus one: 0 and 1 pass through as they are, and 3 (a quarter)
    // becomes "2". LumeneraSetVideoParam writes the same scale.
    if (found) video->ResolutionValue = Number(value) > 1 ? "2" : value;
  }
  bool autoQuality = false;
  // If the read fails or holds no value, autoQuality stays false and the numeric quality is asked
  // for instead.
  if (ReadValue(cam, "auto_jpeg_quality", value, &found) && found) autoQuality = Number(value) == 1;
  if (autoQuality) {
    video->QualityValue = "0";
  } else {
    if (!ReadValue(cam, "jpeg_quality", value, &found)) return FALSE;
    if (found) {
      const long quality = Number(value);
      // Turns the camera's number into the nearest offered step: the 100, 75 and 50 that
      // LumeneraSetVideoParam writes come back as "1", "2" and "3", and 78 gives "2".
      video->QualityValue = quality >= 80 ? "1" : quality >= 75 ? "2" : "3";
    }
  }
  // The resolution flag serves here too, because both support functions give the same answer for a
  // model.
  if (resolution) {
    if (!ReadValue(cam, "maximum_framerate", value, &found)) return FALSE;
    if (found) video->FramerateValue = value;
  }
  video->VideoFormatList = 1;
  video->VideoFormatValue = COMPRESS_MJPEG;
  video->bHasAudio = FALSE;
  video->bEnableAudio = FALSE;
  return TRUE;
}

// Kept as code, not a table: a size outside the list fails the write though no request is sent for it.
BOOL LumeneraSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  char auth[128];
  const CamHttpTarget cam = Target(*param, auth);
  const DWORD wait = CamTiming().recvMs;

  // Starts as false, so an empty or unlisted resolution makes the result FALSE, though the quality
  // and rate are still sent.
  bool resolutionOk = false;
  const char* res = video->ResolutionValue.c_str();
  // Only the listed values have a camera request: no shift past the list.
  if (strcmp(res, "0") == 0 || strcmp(res, "1") == 0 || strcmp(res, "2") == 0) {
    if (LumeneraIsSupportResolution(param->ModelName)) {
      // For le165c (1376x1032), "2" gives divisor 4 and sends width 344, height 258 and subsampled
      // 3.
      const int divisor = 1 << Number(res);
      const LITE_MODEL_PARAM* row = kLumeneraModels.At(kLumeneraModels.Exact(param->ModelName));
      const int width = row ? row->MaxWidth : 0;
      const int height = row ? row->MaxHeight : 0;
      resolutionOk = CamHttpSend(cam,
                                 QvString()
                                     .Format("/cgi-bin/set?width=%d&height=%d&subsampled=%d", width / divisor,
                                             height / divisor, divisor - 1)
                                     .c_str(),
                                 wait) != FALSE;
    } else {
      // A model without this setting has nothing to send and counts as done.
      resolutionOk = true;
    }
  }

  // Starts as true, unlike the other two: an empty quality means no change and does not fail the
  // write.
  bool qualityOk = true;
  if (!video->QualityValue.empty()) {
    const long choice = Number(video->QualityValue.c_str());
    if (choice == 0) {
      qualityOk = CamHttpSend(cam, "/cgi-bin/set?auto_jpeg_quality=1", wait) != FALSE;
    } else {
      // Choice 1 sends 100, 2 sends 75 and any other number except 0 sends 50. These numbers have
      // to stay within the bands that LumeneraGetVideoParam uses.
      const int quality = choice == 1 ? 100 : choice == 2 ? 75 : 50;
      // Automatic quality is switched off first, as a read reports "Auto" while it is on, whatever
      // the number. Only the result of the second request counts.
      CamHttpSend(cam, "/cgi-bin/set?auto_jpeg_quality=0", wait);
      qualityOk = CamHttpSend(cam, QvString().Format("/cgi-bin/set?jpeg_quality=%d", quality).c_str(), wait) != FALSE;
    }
  }

  // An empty frame rate leaves this false, so the write reports failure even if the other requests
  // succeeded.
  bool rateOk = false;
  if (!video->FramerateValue.empty()) {
    if (LumeneraIsSupportMaxFramerate(param->ModelName)) {
      rateOk =
          CamHttpSend(
              cam,
              QvString().Format("/cgi-bin/set?maximum_framerate=%ld", Number(video->FramerateValue.c_str())).c_str(),
              wait) != FALSE;
    } else {
      rateOk = true;
    }
  }
  // Each part is tried whatever became of the earlier ones, so FALSE can also mean that some of
  // the settings were changed.
  return resolutionOk && qualityOk && rateOk ? TRUE : FALSE;
}
