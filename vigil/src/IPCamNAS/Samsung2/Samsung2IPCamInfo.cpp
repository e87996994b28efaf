#include "IPCamNAS/Samsung2/Samsung2IPCamInfo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpHelper.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

const CamOptionRule kLine{false, " \r\n", ':', "", "\r\n"};
constexpr DWORD kPtz = qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;
const char kAbout[] = "/cgi-bin/about.cgi?msubmenu=about&action=view";
const char kQualityNames[] = "1;2;3;4;5;6;7;8;9;10";
const char kQualityValues[] = "0;1;2;3;4;5;6;7;8;9";

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t dout, const char* video, IPCamVideoCodec codec,
                               bool audio, int32_t w = 720, int32_t h = 576, BOOL mega = FALSE, DWORD ptz = 0) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, di, dout, video, audio ? "G.711" : "N/A",
                                     audio ? qvACodecG711 : qvACodecNone, FALSE, w, h, mega, ptz, codec, TRUE);
  row.Brand = LITE_BRAND_SAMSUNG;
  return row;
}

constexpr const char* kWithoutAudio[] = {"SNC-B2331", "SNC-B5368", "SNB-2000", "SND-3080"};
constexpr const char* kWithH264[] = {"SNC-B2331", "SNC-B2335", "SNC-B5368", "SNC-B5399",
                                     "SNB-2000",  "SNB-3000",  "SND-3080",  "SNV-3080"};

template <size_t N>
bool Listed(const char* name, const char* const (&list)[N]) {
  for (const char* n : list) {
    if (strcmp(n, name) == 0) return true;
  }
  return false;
}

CAMERA_PARAM_INI FormatAndAudio() { return CAMERA_PARAM_INI{TRUE, FALSE, FALSE, FALSE, TRUE}; }

// A list value for a query: digits and the like pass unchanged.
QvString Q(const QvString& value) { return CamPercentEncode(value.c_str(), "-._~"); }

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_Samsung2ModelParam[sm_Samsung2ModelCount] = {
    Row("SNC-B2315", 2, 2, "MJPEG MPEG4", qvVideoCodecMPEG4, true),
    Row("SNC-B5395", 2, 2, "MJPEG MPEG4", qvVideoCodecMPEG4, true),
    Row("SNC-C6225", 2, 1, "MJPEG MPEG4", qvVideoCodecMPEG4, true, 720, 576, FALSE, kPtz),
    Row("SNC-C7225", 2, 1, "MJPEG MPEG4", qvVideoCodecMPEG4, true, 720, 576, FALSE, kPtz),
    Row("SNC-C7478", 8, 4, "MJPEG MPEG4", qvVideoCodecMPEG4, true, 720, 576, FALSE, kPtz),
    Row("SNC-M300", 2, 2, "MJPEG MPEG4", qvVideoCodecMPEG4, true, 2048, 1536, TRUE),
    Row("SNC-B2331", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, false),
    Row("SNC-B2335", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, true),
    Row("SNC-B5368", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, false),
    Row("SNC-B5399", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, true),
    Row("SNB-2000", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, false),
    Row("SND-3080", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, false),
    Row("SNB-3000", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, true),
    Row("SNV-3080", 2, 2, "MJPEG MPEG4 H264", qvVideoCodecH264, true),
};

const IPCamInfoItem kSamsung2InfoRow = {
    TRUE,
    LITE_MANUFACTORER_SAMSUNG2,
    Samsung2AutoDetectModule,
    Samsung2GetVideoParam,
    Samsung2SetVideoParam,
    Samsung2CheckManufacturer,
    nullptr,
    Samsung2GetIOInfo,
    Samsung2IsSupportMD,
    Samsung2SupportedProtocols,
    Samsung2GetDefaultProtocol,
    Samsung2IsProtocolEnabled,
    Samsung2GetWebInterfaceUrl,
    Samsung2GetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int Samsung2GetCamNumInfo(const char* modelName) { return kSamsung2Models.CamNum(modelName); }
LITE_PROTOCOL Samsung2GetDefaultProtocol(const char* modelName) {
  return kSamsung2Models.PrefixRow(modelName) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_NONE;
}
BOOL Samsung2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kSamsung2Models.PrefixRow(modelName) && protocol == LITE_PROTOCOL_UDP ? TRUE : FALSE;
}
int Samsung2SupportedProtocols(const char* modelName) {
  return kSamsung2Models.Protocols(modelName, Samsung2IsProtocolEnabled);
}
BOOL Samsung2IsSupportMD(const char* modelName) { return kSamsung2Models.SupportMD(modelName); }
BOOL Samsung2GetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kSamsung2Models.IOInfo(modelName, diCount, doCount);
}
LITE_MANUFACTURER Samsung2CheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_SAMSUNG) return LITE_MANUFACTORER_NONE;
  return kSamsung2Models.Exact(modelName) >= 0 ? LITE_MANUFACTORER_SAMSUNG2 : LITE_MANUFACTORER_NONE;
}
BOOL Samsung2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_SAMSUNG) return FALSE;
  return kSamsung2Models.WebInterfaceUrl(param, url);
}
BOOL IsIPCamSupportAudio(const LITE_CONNECT_PARAM* param) {
  return param == nullptr || !Listed(param->ModelName, kWithoutAudio) ? TRUE : FALSE;
}
BOOL IsIPCamSupportH264(const LITE_CONNECT_PARAM* param) {
  return param != nullptr && Listed(param->ModelName, kWithH264) ? TRUE : FALSE;
}

BOOL Samsung2GetOptionsAsString(const char* text, const char* key, char* value) {
  return CamOptionString(text, key, value, 32, kLine);
}

BOOL Samsung2Digest(const char* host, long port, const char* user, const char* password, const char* path, char* body,
                    int bodySize, DWORD recvMs, BOOL* socketFailed) {
  CHttpHelper http;
  http.SetAddressPort(host, static_cast<DWORD>(port));
  http.SetUserPassword(user, password);
  http.SetHTTPVersion(CHttpHelper::HTTP_VERSION_10);
  http.SetRecvTimeout(recvMs);
  http.SetResponseTimeout(CamExchangeBoundMs(recvMs));
  const int connectMs = static_cast<int>(CamTiming().connectMs);
  BOOL ok = FALSE;
  if (body != nullptr && bodySize > 0) {
    std::vector<char> scratch(static_cast<size_t>(bodySize), '\0');
    ok = http.HttpOperationDigestRead(path, scratch.data(), bodySize, connectMs);
    if (ok) memcpy(body, scratch.data(), static_cast<size_t>(bodySize));
  } else {
    ok = http.HttpOperationDigest(path, connectMs);
  }
  if (socketFailed != nullptr) *socketFailed = http.IsOpenSocketFail();
  return ok;
}

BOOL Samsung2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char reply[2048] = "";
  BOOL noConnect = FALSE;
  if (!Samsung2Digest(param->HostIP, param->Port, param->UserName, param->Password, kAbout, reply, sizeof(reply),
                      CamTiming().detectMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  char model[32] = "";
  if (!Samsung2GetOptionsAsString(reply, "model", model)) return FALSE;
  for (const LITE_MODEL_PARAM& row : sm_Samsung2ModelParam) {
    if (strstr(model, row.Name) != nullptr) {
      snprintf(param->ModelName, sizeof(param->ModelName), "%s", row.Name);
      break;
    }
  }
  param->Brand = LITE_BRAND_SAMSUNG;
  param->Manufacturer = LITE_MANUFACTORER_SAMSUNG2;
  param->Protocol = LITE_PROTOCOL_TCP;
  return TRUE;
}

// Kept as code, not a table: Digest requests, and the keys follow the broadcast standard and the stored format.
BOOL Samsung2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const DWORD wait = CamTiming().detectMs;
  char reply[4096] = "";
  char standard[32] = "";
  if (!Samsung2Digest(param->HostIP, param->Port, param->UserName, param->Password, kAbout, reply, sizeof(reply),
                      wait) ||
      !Samsung2GetOptionsAsString(reply, "broadcasting", standard)) {
    return FALSE;
  }
  reply[0] = '\0';
  const BOOL videoRead = Samsung2Digest(param->HostIP, param->Port, param->UserName, param->Password,
                                        "/cgi-bin/basic.cgi?msubmenu=video&action=view2", reply, sizeof(reply), wait);
  CAMERA_PARAM_INI flags = FormatAndAudio();
  if (!IPCamLoadVideoParamFromIni(param, video, &flags)) {
    video->VideoFormatValue = COMPRESS_MPEG4;
    video->bEnableAudio = FALSE;
  }
  if (!videoRead) return FALSE;

  video->QualityNameList = kQualityNames;
  video->QualityValueList = kQualityValues;
  if (strcmp(param->ModelName, "SNC-M300") == 0) {
    if (video->VideoFormatValue == COMPRESS_MPEG4) {
      video->ResolutionNameList = "640x480";
      video->ResolutionValueList = "1";
      video->FramerateNameList = "1;3;13;25;Auto";
      video->FramerateValueList = "4;3;2;1;0";
    } else if (video->VideoFormatValue == COMPRESS_MJPEG) {
      video->ResolutionNameList = "1280x1024;1600x1200;2048x1536";
      video->ResolutionValueList = "2;1;0";
      video->FramerateNameListExt.push_back({"xdefx", "1;3;6;12;Auto"});
      video->FramerateNameListExt.push_back({"1", "1;5;10;19;Auto"});
      video->FramerateNameListExt.push_back({"2", "1;6;13;25;Auto"});
      for (const char* key : {"xdefx", "1", "2"}) video->FramerateValueListExt.push_back({key, "4;3;2;1;0"});
      video->bFramerateExt = TRUE;
    } else {
      QV_ASSERT_FAILF("Samsung2 SNC-M300: format %d", video->VideoFormatValue);
      video->QualityNameList.clear();
      video->QualityValueList.clear();
    }
  } else if (strcmp(standard, "PAL") == 0) {
    video->ResolutionNameList = "352x288;640x480;720x576";
    video->ResolutionValueList = "2;1;0";
    video->FramerateNameList = "1;3;6;13;25";
    video->FramerateValueList = "4;3;2;1;0";
  } else if (strcmp(standard, "NTSC") == 0) {
    video->ResolutionNameList = "352x240;640x480;720x480";
    video->ResolutionValueList = "2;1;0";
    video->FramerateNameList = "1;3;8;15;30";
    video->FramerateValueList = "4;3;2;1;0";
  } else {
    QV_ASSERT_FAILF("Samsung2 camera: video standard \"%s\"", standard);
  }

  const char* keys[3] = {nullptr, nullptr, nullptr};
  switch (video->VideoFormatValue) {
    case COMPRESS_MPEG4:
      keys[0] = "m4_resolution";
      keys[1] = "m4_frate";
      keys[2] = "mpeg4_bitrate";
      break;
    case COMPRESS_MJPEG:
      keys[0] = "mp_resolution";
      keys[1] = "mp_frate";
      keys[2] = "mjpeg_bitrate";
      break;
    case COMPRESS_H264:
      keys[0] = "h4_resolution";
      keys[1] = "h4_frate";
      keys[2] = "h264_bitrate";
      break;
    default: QV_ASSERT_FAILF("Samsung2 camera: format %d", video->VideoFormatValue); break;
  }
  char values[3][32] = {"", "", ""};
  for (int i = 0; i < 3 && keys[0] != nullptr; ++i) {
    if (!Samsung2GetOptionsAsString(reply, keys[i], values[i])) {
      QV_ASSERT_FAILF("Samsung2 camera: no %s", keys[i]);
      return FALSE;
    }
  }
  video->VideoFormatList = IsIPCamSupportH264(param) ? 7 : 3;
  video->ResolutionValue = values[0];
  video->FramerateValue = values[1];
  video->QualityValue = values[2];
  video->bHasAudio = IsIPCamSupportAudio(param);
  return TRUE;
}

// Kept as code, not a table: Digest requests, and the order follows the format, the changed values and the model.
BOOL Samsung2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const bool audio = video->bEnableAudio == TRUE && video->bHasAudio == TRUE;
  const bool both = video->bResolutionChanged && video->bFramerateChanged;
  const QvString res = Q(video->ResolutionValue), rate = Q(video->FramerateValue), quality = Q(video->QualityValue);
  QvString path;
  bool known = true;
  switch (video->VideoFormatValue) {
    case COMPRESS_MJPEG:
      if (both) {
        path.Format("/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_resolution=%s&mp_frate=%s&mjpeg_bitrate=%s",
                    res.c_str(), rate.c_str(), quality.c_str());
      } else {
        path.Format("/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_resolution=0&mp_frate=1&mjpeg_bitrate=%s",
                    quality.c_str());
      }
      break;
    case COMPRESS_MPEG4:
      if (both && strstr(param->ModelName, "SNC-M300") != nullptr) {
        if (video->FramerateValue == "0") {
          path.Format(
              "/cgi-bin/basic.cgi?msubmenu=video&action=apply&m4_resolution=%s&mp_frate=0&m4_frate=0"
              "&mpeg4_bitrate=%s",
              res.c_str(), quality.c_str());
        } else {
          path.Format(
              "/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_frate=2&m4_resolution=%s&m4_frate=%s"
              "&mpeg4_bitrate=%s",
              res.c_str(), rate.c_str(), quality.c_str());
        }
      } else if (both) {
        path.Format("/cgi-bin/basic.cgi?msubmenu=video&action=apply&m4_resolution=%s&m4_frate=%s&mpeg4_bitrate=%s",
                    res.c_str(), rate.c_str(), quality.c_str());
      } else {
        path.Format(
            "/cgi-bin/basic.cgi?msubmenu=video&action=apply&mp_frate=2&mp_resolution=2&m4_resolution=1"
            "&m4_frate=1&mpeg4_bitrate=%s",
            quality.c_str());
      }
      break;
    case COMPRESS_H264:
      path.Format(
          "/cgi-bin/basic.cgi?msubmenu=video&action=apply&h4_bit_control=0&h4_resolution=%s&h4_frate=%s"
          "&h264_bitrate=%s",
          res.c_str(), rate.c_str(), quality.c_str());
      break;
    default:
      QV_ASSERT_FAILF("Samsung2 camera: format %d", video->VideoFormatValue);
      known = false;
      break;
  }
  BOOL sent = FALSE;
  if (known) {
    if (audio) path += "&audio_input_gain=10";
    sent = Samsung2Digest(param->HostIP, param->Port, param->UserName, param->Password, path.c_str(), nullptr, 0,
                          CamTiming().detectMs);
  }
  CAMERA_PARAM_INI flags = FormatAndAudio();
  const BOOL saved = IPCamSaveVideoParamInIni(param, video, &flags);
  return sent && saved ? TRUE : FALSE;
}
