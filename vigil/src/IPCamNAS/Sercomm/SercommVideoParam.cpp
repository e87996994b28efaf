// The Sercomm camera's video settings for the recorder, the chosen stream
// format (kept in "cameraparam.ini"), and the camera's recognition.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "base/HeaderOptions.h"
#include "base/HttpHelper.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kReplySize = 2048;
constexpr DWORD kCivsSettleMs = 3000;
constexpr DWORD kLoginWaitMs = 3000;

bool Credentials(const LITE_CONNECT_PARAM* param, char (&auth)[128]) {
  if (param == nullptr || !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr) ||
      !Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) {
    QV_ASSERT_FAILF("Sercomm credentials not encoded");
    return false;
  }
  return true;
}

// One settings order on its own connection; no answer is read.
void SendGroup(const LITE_CONNECT_PARAM* param, const char* auth, const char* group, const QvString& values) {
  QvString request;
  request.Format(
      "GET /adm/set_group.cgi?group=%s%s HTTP/1.1\r\nHost: %s\r\nUser-Agent: Mozilla/5.0\r\n"
      "Authorization: Basic %s\r\n\r\n",
      group, values.c_str(), param->HostIP, auth);
  // The camera is not asked whether it took the values.
  CamSendWithoutAnswer(param->HostIP, param->Port, request);
}

QvString Joined(int count, const std::function<QvString(int)>& item) {
  QvString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ";";
    out += item(i);
  }
  return out;
}

// A value read from the camera, cut to fit ModelName; the model stays as
// it was when the value is longer.
void TakeModelName(LITE_CONNECT_PARAM* param, const char* name) {
  if (strlen(name) < sizeof(param->ModelName)) snprintf(param->ModelName, sizeof(param->ModelName), "%s", name);
}

}  // namespace

void SercommSetCustomParamToDefault(SERCOMM_CUSTOM_PARAM_t* customParam) {
  if (customParam != nullptr) customParam->m_eVideoCompressType = COMPRESS_MPEG4;
}

void SercommGetCustomParam(const LITE_CONNECT_PARAM* param, SERCOMM_CUSTOM_PARAM_t* customParam) {
  if (customParam == nullptr) return;
  customParam->m_eVideoCompressType = COMPRESS_MPEG4;
  if (param == nullptr) return;
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(param, &saved, &flags)) return;
  if (saved.VideoFormatValue != COMPRESS_MJPEG && saved.VideoFormatValue != COMPRESS_MPEG4) {
    QV_ASSERT_FAILF("Sercomm saved format %d", saved.VideoFormatValue);
    return;
  }
  customParam->m_eVideoCompressType = saved.VideoFormatValue;
}

// Kept as code, not a table: one configuration parse into the family's record, with lists by model.
BOOL SercommGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  std::unique_ptr<SERCOMM_GENERAL_PARAM> general(new SERCOMM_GENERAL_PARAM());
  SercommSetCustomParamToDefault(&general->CUSTOM);
  SercommGetCustomParam(param, &general->CUSTOM);
  char auth[128];
  if (!Credentials(param, auth)) return FALSE;
  if (!sercommGetParameter(param->HostIP, param->Port, auth, general.get(), param->ModelName)) {
    QV_ASSERT_FAILF("Sercomm configuration not read");
    return FALSE;
  }
  const bool civs = SercommIsCivs2500(param->ModelName);
  const SERCOMM_GENERAL_PARAM& g = *general;
  video->VideoFormatList = (1u << COMPRESS_MJPEG) | (1u << COMPRESS_MPEG4);
  video->VideoFormatValue = g.CUSTOM.m_eVideoCompressType;
  const int count = g.supportedResolutionCount < 0   ? 0
                    : g.supportedResolutionCount > 8 ? 8
                                                     : g.supportedResolutionCount;
  video->ResolutionNameList =
      Joined(count, [&g](int i) { return QvString().Format("%d x %d", g.width[i], g.height[i]); });
  video->ResolutionValueList = Joined(count, [civs](int i) { return QvString(i + (civs ? 4 : 1)); });
  video->FramerateNameList = video->FramerateValueList =
      civs ? "25;20;15;10;8;6;5;4;3;2;1" : "30;25;20;15;10;8;6;5;4;3;2;1";
  video->QualityNameList = "Very High;High;Normal;Low;Very Low";
  video->QualityValueList = civs ? "1;2;3;4;5" : "5;4;3;2;1";
  const bool mpeg4 = video->VideoFormatValue == COMPRESS_MPEG4;
  video->ResolutionValue = QvString(mpeg4 ? g.MPEG4.resolution : g.JPEG.resolution);
  video->FramerateValue = QvString(mpeg4 ? g.MPEG4.frame_rate : g.JPEG.frame_rate);
  video->QualityValue = QvString(mpeg4 ? g.MPEG4.quality_level : g.JPEG.quality_level);
  video->bHasAudio = TRUE;
  video->bEnableAudio = g.AUDIO.audio_mode == 1 && g.AUDIO.audio_in == 1 ? TRUE : FALSE;
  return TRUE;
}

// Kept as code, not a table: the values are grouped per stream and the audio order follows the model.
BOOL SercommSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  IPCamSaveVideoParamInIni(param, video, &flags);
  char auth[128];
  if (!Credentials(param, auth)) return FALSE;
  const bool civs = SercommIsCivs2500(param->ModelName);
  const bool mpeg4 = video->VideoFormatValue == COMPRESS_MPEG4;
  QvString values;
  if (!video->ResolutionValue.empty()) values += "&resolution=" + CamPercentEncode(video->ResolutionValue.c_str());
  if (!video->FramerateValue.empty()) values += "&frame_rate=" + CamPercentEncode(video->FramerateValue.c_str());
  if (!video->QualityValue.empty()) {
    const QvString quality = CamPercentEncode(video->QualityValue.c_str());
    if (mpeg4) {
      values += "&quality_level=" + quality + "&quality_type=1";
    } else if (video->VideoFormatValue == COMPRESS_MJPEG) {
      values += "&quality_level=" + quality;
    }
  }
  if (!values.empty()) SendGroup(param, auth, mpeg4 ? "MPEG4" : "JPEG", values);
  const char* audio = !video->bEnableAudio ? "&audio_mode=0"
                      : civs               ? "&audio_mode=1&audio_in=1"
                                           : "&audio_mode=1&audio_in=1&operation_mode=3";
  SendGroup(param, auth, "AUDIO", audio);
  // The Cisco cameras need a moment before the next request.
  if (civs) CamSleepMs(kCivsSettleMs);
  return TRUE;
}

BOOL SercommAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  const CamHttpTarget& cam = target.cam;
  const char* auth = target.auth;
  char reply[kReplySize] = "";
  BOOL socketFailed = FALSE;
  if (!CamHttpRead(cam, "/util/query.cgi", reply, sizeof(reply), CamTiming().detectMs, &socketFailed)) {
    bOpenSocketFail = socketFailed;
    return FALSE;
  }
  QvString companyText, modelText, hostText;
  GetOptionAsString(reply, "company_name=", companyText);
  GetOptionAsString(reply, "model_number=", modelText);
  const char* company = companyText.c_str();
  const char* model = modelText.c_str();

  if (strcasecmp(company, "Cisco") == 0 || strcasecmp(company, "Linksys") == 0) {
    bool found = false;
    if (SercommIsCivs2500(model)) {
      TakeModelName(param, model);
      param->Brand = LITE_BRAND_CISCO;
      found = true;
    } else if (strcasecmp(company, "Cisco") == 0) {
      // The Cisco cameras tell their product only after a login.
      CHttpHelper http;
      http.SetAddressPort(param->HostIP, static_cast<DWORD>(param->Port));
      http.SetBase64Auth(auth);
      http.SetRecvTimeout(kLoginWaitMs);
      http.SetResponseTimeout(2 * kLoginWaitMs);
      char login[kReplySize] = "";
      const QvString loginPath = "/System.xml?version=1.0&action=login&userName=" + CamPercentEncode(param->UserName) +
                                 "&password=" + CamPercentEncode(param->Password);
      char session[128] = "";
      char info[kReplySize] = "";
      char product[32] = "";
      if (http.HttpOperationReadSession(loginPath.c_str(), login, sizeof(login),
                                        static_cast<int>(CamTiming().connectMs)) &&
          SercommGetOptionsAsSessionString(login, "sessionID", session, sizeof(session)) &&
          CamHttpRead(
              cam, ("/DeviceBasicInfo.xml?version=1.0&sessionID=" + CamPercentEncode(session) + "&action=get").c_str(),
              info, sizeof(info), CamTiming().recvMs) &&
          SercommParseXMLElementAsString(info, static_cast<int>(strlen(info)), "model", product, sizeof(product))) {
        if (strstr(product, "CIVS-IPC-2500W") != nullptr) {
          TakeModelName(param, "CIVS-IPC-2500W");
        } else if (strstr(product, "CIVS-IPC-2500") != nullptr) {
          TakeModelName(param, "CIVS-IPC-2500");
        } else if (strstr(product, "CIVS-IPC-2410") != nullptr) {
          TakeModelName(param, "CIVS-IPC-2410");
        }
        param->Brand = LITE_BRAND_CISCO;
        found = true;
      }
    } else {
      TakeModelName(param, model);
      param->Brand = LITE_BRAND_LINKSYS;
      found = true;
    }
    if (found) {
      param->Manufacturer = LITE_MANUFACTORER_SERCOMM;
      param->Protocol = LITE_PROTOCOL_TCP;
      return TRUE;
    }
  }
  if (strcasecmp(company, "DDC") == 0) {
    static const char* const kNames[][2] = {{"FCS0010", "FCS-0010"}, {"WCS0010", "WCS-0010"}, {"WCS1090", "WCS-1090"},
                                            {"FCS1091", "FCS-1091"}, {"WCS0020", "WCS-0020"}, {"FCS0020", "FCS-0020"}};
    const char* name = model;
    for (const auto& n : kNames) {
      if (strcmp(model, n[0]) == 0) name = n[1];
    }
    TakeModelName(param, name);
    param->Brand = LITE_BRAND_LEVELONE;
    param->Manufacturer = LITE_MANUFACTORER_SERCOMM;
    param->Protocol = LITE_PROTOCOL_HTTP;
    return TRUE;
  }
  GetOptionAsString(reply, "hostname=", hostText);
  const char* host = hostText.c_str();
  if (strcmp(host, "FCS0010") == 0 || strcmp(host, "WCS0010") == 0) {
    TakeModelName(param, strcmp(host, "FCS0010") == 0 ? "FCS-0010" : "WCS-0010");
    param->Brand = LITE_BRAND_LEVELONE;
    param->Manufacturer = LITE_MANUFACTORER_SERCOMM;
    param->Protocol = LITE_PROTOCOL_HTTP;
    return TRUE;
  }
  return FALSE;
}
