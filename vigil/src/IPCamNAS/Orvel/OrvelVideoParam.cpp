// The Orvel video settings, in the three dialects of the model groups: the
// plain MJPEG models read "image.cgi" and post "/NULLVDO.HTM"; the
// HTTP-audio models read "/image.cgi" and "/iaudio.cgi" and post a form with
// a numbered resolution and the audio switch; the MPEG-4 models exchange
// their resolution over the command port. Values in the posted form are
// percent-encoded (Content-Length counts the encoded body).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel/OrvelCommandPort.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "base/SocketHelper_linux.h"
#include "base/utils_text.h"

namespace {

constexpr long kDefaultCommandPort = 5100;
const char* const kResolutionNames = "640x480;320x240;160x120";
const char* const kFullRates = "Auto;30;20;15;7;5;1";

// The value after "key=" into a 32-byte text; empty when missing.
QvString Value(const char* page, const char* key) {
  char out[32] = "";
  OrvelGetOptionsAsString2(page, key, out, sizeof(out));
  return out;
}

// The camera's command port as the device page names it.
long CommandPort(const char* page) {
  char port[16] = "";
  if (!OrvelGetOptionsAsString2(page, "IPV-SERVER-PORT", port, sizeof(port))) return kDefaultCommandPort;
  const long value = atol(port);
  return value > 0 && value <= 65535 ? value : kDefaultCommandPort;
}

void PushRates(CAMERA_VIDEO_PARAM* v, const char* resolution, const char* rates) {
  v->FramerateNameListExt.push_back(std::make_pair(QvString(resolution), QvString(rates)));
  v->FramerateValueListExt.push_back(std::make_pair(QvString(resolution), QvString(rates)));
}

// Values are cut to 31 characters before use.
QvString Cut(const QvString& text) { return QvString(text.c_str()).substr(0, 31); }

}  // namespace

// Kept as code, not a table: the page and keys follow the codec and the audio model.
BOOL OrvelGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  if (param == nullptr || v == nullptr) return FALSE;
  const int index = OrvelFindModelExact(param->ModelName);
  const bool mjpeg = index >= 0 && strstr(sm_OrvelModelParam[index].VideoCodecDesc, "MPEG4") == nullptr;
  const bool httpAudio = OrvelIsHttpAudioModel(param->ModelName) != FALSE;
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  const CamHttpTarget cam{param->HostIP, param->Port, auth};
  const DWORD ms = CamTiming().recvMs;
  char page[8000] = "";
  QvString resolution, rate, quality;
  BOOL result = FALSE;
  if (mjpeg) {
    result = CamHttpRead(cam, httpAudio ? "/image.cgi" : "image.cgi", page, sizeof(page), ms);
    if (result) {
      resolution = Value(page, "VideoResolution");
      quality = Value(page, "CompressionRate");
      rate = Value(page, "FrameRate");
    }
  } else {
    result = CamHttpRead(cam, "/getDeviceInfo.asp", page, sizeof(page), ms);
    if (result) {
      QvString name;
      const OrvelCommandResult r = OrvelReadResolution(param->HostIP, CommandPort(page), &name);
      if (r == ORVEL_COMMAND_FAILED) return FALSE;
      resolution = name == "VGA" ? "2" : name == "QVGA" ? "1" : "0";
    }
  }
  if (httpAudio) {
    char audio[2048] = "";
    result = CamHttpRead(cam, "/iaudio.cgi", audio, sizeof(audio), ms);
    if (result) {
      v->bHasAudio = TRUE;
      v->bEnableAudio = atoi(Value(audio, "Audio").c_str());
    } else {
      v->bHasAudio = FALSE;
    }
  }
  v->ResolutionNameList = kResolutionNames;
  v->ResolutionValueList = "2;1;0";
  v->ResolutionValue = resolution;
  if (!mjpeg) {
    v->VideoFormatValue = COMPRESS_MPEG4;
    v->VideoFormatList = 1u << COMPRESS_MPEG4;
    v->bHasAudio = FALSE;
    v->bEnableAudio = TRUE;
    return result;
  }
  if (httpAudio) {
    v->ResolutionValueList = kResolutionNames;
    for (const char* r : {"xdefx", "160x120", "320x240"}) PushRates(v, r, kFullRates);
    PushRates(v, "640x480", "Auto;20;15;7;5;1");
    v->bFramerateExt = TRUE;
    const int number = atoi(resolution.c_str());
    if (number < 0 || number > 2) return FALSE;
    v->ResolutionValue = number == 2 ? "640x480" : number == 1 ? "320x240" : "160x120";
  } else {
    v->FramerateNameList = kFullRates;
    v->FramerateValueList = kFullRates;
  }
  v->FramerateValue = httpAudio && rate == "0" ? QvString("Auto") : rate;
  v->QualityNameList = "Very High;High;Medium;Low;Very Low";
  v->QualityValueList = "0;1;2;3;4";
  v->QualityValue = quality;
  v->VideoFormatValue = COMPRESS_MJPEG;
  v->VideoFormatList = 1u << COMPRESS_MJPEG;
  return result;
}

// Kept as code, not a table: a POST form for MJPEG, a command-port write for the other codecs.
BOOL OrvelSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v) {
  if (param == nullptr || v == nullptr) return FALSE;
  char auth[128] = "";
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  QvString resolution = Cut(v->ResolutionValue);
  QvString quality = Cut(v->QualityValue);
  QvString rate = Cut(v->FramerateValue);
  if (v->VideoFormatValue != COMPRESS_MJPEG) {
    const char* name = resolution == "2" ? "VGA" : resolution == "1" ? "QVGA" : "QQVGA";
    const CamHttpTarget cam{param->HostIP, param->Port, auth};
    char page[8000] = "";
    if (!CamHttpRead(cam, "/getDeviceInfo.asp", page, sizeof(page), CamTiming().recvMs)) return TRUE;
    return OrvelWriteResolution(param->HostIP, CommandPort(page), name) == ORVEL_COMMAND_FAILED ? FALSE : TRUE;
  }
  QvString body;
  if (OrvelIsHttpAudioModel(param->ModelName)) {
    if (rate == "Auto") rate = "0";
    const int number = resolution == "640x480" ? 2 : resolution == "320x240" ? 1 : 0;
    body.Format("FrameRate=%s&VideoResolution=%d&CompressionRate=%s&AudioEnable=%d&ConfigVideo=+Save+",
                CamPercentEncode(rate.c_str()).c_str(), number, CamPercentEncode(quality.c_str()).c_str(),
                v->bEnableAudio ? 1 : 0);
  } else {
    body.Format("FrameRate=%s&VideoResolution=%s&CompressionRate=%s&ConfigVideo=+Save+",
                CamPercentEncode(rate.c_str()).c_str(), CamPercentEncode(resolution.c_str()).c_str(),
                CamPercentEncode(quality.c_str()).c_str());
  }
  QvString request;
  request.Format(
      "POST /NULLVDO.HTM HTTP/1.1\r\nAccept: */*\r\nReferer: \r\nAccept-Language: zh-tw\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nAccept-Encoding: gzip, deflate\r\n"
      "User-Agent: Mozilla/4.0\r\nHost: %s\r\nContent-Length: %d\r\nConnection: Keep-Alive\r\n"
      "Cache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n%s",
      param->HostIP, static_cast<int>(body.length()), auth, body.c_str());
  CSocketHelper sock(false);
  CamExchangeSpec spec;
  spec.host = param->HostIP;
  spec.port = static_cast<DWORD>(param->Port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  return CamHttpExchange(sock, spec, request).error == CAM_EX_OK ? TRUE : FALSE;
}
