// The Sanyo video settings reader: the encoder status of the camera read
// into the settings record with the option lists of its series.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

const char* const sm_Sanyo_Bitrate_MAP[8] = {
    "100;150;200;250;300;350;400;450;500;600;700;800;900;1000;1250;1500;1750;2000;2500;3000;3500;4000;5000;6000;"
    "7000;8000",
    "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25",
    "64;128;192;264;320;400;480;560;640;720;800;960;1120;1280;1440;1600;1920;2240;2560;2880;3200;3840;4480;5120;"
    "5760;6400;7680;8960;10240;11520;12800;14400;16384",
    "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32",
    "320;352;384;416;448;460;524;588;652;716;780;900;1020;1140;1260;1380;1500;1750;2000;2250;2500;2750;3000;3500;"
    "4000;4500;5000;5500;6000;7000;7250",
    "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30",
    "320;352;384;416;448;460;524;588;652;716;780;900;1020;1140;1260;1380;1500;1750;2000;2250;2500;2750;3000;3500;"
    "4000;4500;5000;5500;6000",
    "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28",
};

namespace {

constexpr int kParamStatusLimit = 4096;
constexpr int kClientLimit = 2048;
const char kQualities[] = "BASIC;NORMAL;ENHANCED;FINE;SUPER FINE";
const char kQualityValues[] = "0;1;2;3;4";

const char* const kF60[] = {"0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips", "0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips;5 ips",
                            "0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips;5 ips;10 ips",
                            "0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips;5 ips;10 ips;15 ips",
                            "0.1 ips;0.2 ips;0.5 ips;1 ips;3 ips;5 ips;10 ips;15 ips;30 ips"};
const char* const kF50[] = {"0.1 ips;0.2 ips;0.5 ips;1 ips;2.5 ips", "0.1 ips;0.2 ips;0.5 ips;1 ips;2.5 ips;5 ips",
                            "0.1 ips;0.2 ips;0.5 ips;1 ips;2.5 ips;5 ips;8 ips",
                            "0.1 ips;0.2 ips;0.5 ips;1 ips;2.5 ips;5 ips;8 ips;12.5 ips",
                            "0.1 ips;0.2 ips;0.5 ips;1 ips;2.5 ips;5 ips;8 ips;12.5 ips;25 ips"};
const char* const kFValues[] = {"0;1;2;3;4", "0;1;2;3;4;5", "0;1;2;3;4;5;6", "0;1;2;3;4;5;6;7", "0;1;2;3;4;5;6;7;8"};

QvString Number(int n) { return QvString().Format("%d", n); }

// The per-resolution frame-rate lists: "xdefx" with F9, then each pair of
// resolution value and list size (5 to 9).
void FrameRatesPerResolution(CAMERA_VIDEO_PARAM* v, bool hz60,
                             std::initializer_list<std::pair<const char*, int>> pairs) {
  const char* const* names = hz60 ? kF60 : kF50;
  v->FramerateNameListExt.clear();
  v->FramerateValueListExt.clear();
  v->FramerateNameListExt.emplace_back("xdefx", names[4]);
  v->FramerateValueListExt.emplace_back("xdefx", kFValues[4]);
  for (const auto& p : pairs) {
    v->FramerateNameListExt.emplace_back(p.first, names[p.second - 5]);
    v->FramerateValueListExt.emplace_back(p.first, kFValues[p.second - 5]);
  }
  v->bFramerateExt = TRUE;
}

bool Text(const std::string& reply, const char* key, QvString& out) {
  return SanyoGetOptionsAsString(reply.c_str(), key, out) != FALSE;
}
bool Int(const std::string& reply, const char* key, int& out) {
  return SanyoGetOptionsAsInt(reply.c_str(), key, out) != FALSE;
}

// Series 1, 3 and 4: one stream's codec, shape and values.
bool ReadStream1(const LITE_CONNECT_PARAM* p, SANYO_SERIES series, const std::string& reply, bool hz60,
                 const char* base64, const QvString& cookie, CAMERA_VIDEO_PARAM* v) {
  v->VideoFormatList = 5;
  int codec = 0, aspect = 0, fps = 0, bitrate = 0, qtyMode = 0;
  if (!Int(reply, "stream1_codec:(", codec) || !Int(reply, "aspect_ratio:(", aspect) ||
      !Text(reply, "stream1_resol:(", v->ResolutionValue) ||
      !Text(reply, "stream1_picture_quality:(", v->QualityValue) || !Int(reply, "stream1_frame_rate:(", fps) ||
      !Int(reply, "stream1_picture_bitrate:(", bitrate) || !Int(reply, "stream1_priority:(", qtyMode))
    return false;
  v->FramerateValue = Number(fps);
  if (codec != 0 && codec != 1) return false;
  const bool wide = aspect == 0;
  if (codec == 0) {
    v->VideoFormatValue = COMPRESS_MJPEG;
    if (wide) {
      v->ResolutionNameList = "640x360;1024x576;1280x720;1920x1080;Change 4:3 Resolution";
      v->ResolutionValueList = "0;1;2;3;4";
      FrameRatesPerResolution(v, hz60, {{"3", 6}, {"2", 7}, {"1", 8}});
    } else if (series == Series_HD_3) {
      v->ResolutionNameList = "320x240;640x480;800x600;1024x768;1280x960;1600x1200;Change 16:9 Resolution";
      v->ResolutionValueList = "0;1;2;3;4;5;6";
      FrameRatesPerResolution(v, hz60, {{"5", 6}, {"4", 7}, {"3", 8}, {"2", 8}});
    } else {
      v->ResolutionNameList = "320x240;640x480;800x600;1024x768;1280x960;1600x1200;2288x1712;Change 16:9 Resolution";
      v->ResolutionValueList = "0;1;2;3;4;5;6;7";
      FrameRatesPerResolution(v, hz60, {{"6", 5}, {"5", 6}, {"4", 7}, {"3", 8}, {"2", 8}});
    }
  } else {
    v->VideoFormatValue = COMPRESS_H264;
    v->ResolutionNameList = wide ? "320x180;640x360;1280x720;1920x1080;Change 4:3 Resolution"
                                 : "320x240;640x480;1024x768;1280x960;1600x1200;Change 16:9 Resolution";
    v->ResolutionValueList = wide ? "0;1;2;3;4" : "0;1;2;3;4;5";
    v->FramerateNameList = hz60 ? "5 ips;10 ips;15 ips;30 ips" : "5 ips;10 ips;12.5 ips;25 ips";
    v->FramerateValueList = "0;1;2;3";
  }
  if (qtyMode == 0) {
    v->QualityNameList = kQualities;
    v->QualityValueList = kQualityValues;
  } else {
    const char* list = sm_Sanyo_Bitrate_MAP[codec == 0 ? 2 : 0];
    v->QualityNameList = list;
    v->QualityValueList = list;
    SanyoSetBitrateValue(list, v->QualityValue, bitrate);
  }
  v->bHasAudio = TRUE;
  int audio = 0;
  if (series == Series_HD_1) {
    std::string client;
    if (!SanyoReadStatus(p, "/cgi-bin/client.cgi?status=1", base64, cookie, false, kClientLimit, &client) ||
        !Int(client, "snd_recv:(", audio))
      return false;
  } else if (!Int(reply, "audio_sw:(", audio)) {
    return false;
  }
  v->bEnableAudio = audio != 0 ? TRUE : FALSE;
  return true;
}

bool ReadHD2(const LITE_CONNECT_PARAM* p, const std::string& reply, bool hz60, CAMERA_VIDEO_PARAM* v) {
  if (v->VideoFormatValue != COMPRESS_MJPEG && v->VideoFormatValue != COMPRESS_H264) return false;
  v->VideoFormatList = 5;
  v->bHasAudio = FALSE;
  v->bEnableAudio = FALSE;
  int aspect = 0, res = 0, fps = 0, bitrate = 0, qtyMode = 0;
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    v->QualityNameList = kQualities;
    v->QualityValueList = kQualityValues;
    if (Int(reply, "aspect_ratio:(", aspect) && Int(reply, "jpeg_resol:(", res) &&
        Text(reply, "jpeg_quality:(", v->QualityValue) && Int(reply, "jframe_rate_admin:(", fps)) {
      v->ResolutionNameList =
          "640x360;1024x576;1280x720;1920x1080;320x240;640x480;800x600;1024x768;1280x960;1600x1200;2288x1712";
      v->ResolutionValueList = "0;1;2;3;4;5;6;7;8;9;10";
      v->ResolutionValue = Number(aspect * 4 + res);
      v->FramerateNameList =
          hz60 ? "1 ips;3 ips;5 ips;10 ips;15 ips;30 ips" : "1 ips;2.5 ips;5 ips;8 ips;12.5 ips;25 ips";
      v->FramerateValueList = "3;4;5;6;7;8";
      v->FramerateValue = Number(fps < 3 ? 3 : fps);
    }
    return true;
  }
  if (!Int(reply, "aspect_ratio:(", aspect) || !Int(reply, "h264_resol:(", res) ||
      !Text(reply, "h264_quality:(", v->QualityValue) || !Text(reply, "h264_frame_rate:(", v->FramerateValue) ||
      !Int(reply, "h264_bitrate:(", bitrate) || !Int(reply, "h264_priority_sw:(", qtyMode))
    return false;
  v->ResolutionNameList = "320x180;640x360;1280x720;1920x1080;320x240;640x480;1024x768;1280x960;1600x1200";
  v->ResolutionValueList = "0;1;2;3;4;5;6;7;8";
  v->ResolutionValue = Number(aspect * 4 + res);
  v->FramerateNameList = hz60 ? "15 ips;30 ips" : "12.5 ips;25 ips";
  v->FramerateValueList = "2;3";
  v->QualityValueList = kQualityValues;
  if (qtyMode == 0) {
    v->QualityNameList = kQualities;
  } else {
    const char* list = sm_Sanyo_Bitrate_MAP[strstr(p->ModelName, "VCC-HD2300") != nullptr ? 6 : 4];
    v->QualityNameList = list;
    v->QualityValueList = list;
    SanyoSetBitrateValue(list, v->QualityValue, bitrate);
  }
  return true;
}

bool ReadHD5(const std::string& reply, bool hz60, CAMERA_VIDEO_PARAM* v) {
  v->VideoFormatList = 5;
  v->QualityNameList = kQualities;
  v->QualityValueList = kQualityValues;
  v->bHasAudio = FALSE;
  v->bEnableAudio = FALSE;
  int aspect = 0;
  if (!Int(reply, "aspect_ratio:(", aspect)) return true;
  if (aspect == 3) v->VideoFormatValue = COMPRESS_H264;
  if (aspect == 2) v->VideoFormatValue = COMPRESS_MJPEG;
  int res = 0, fps = 0;
  if (v->VideoFormatValue == COMPRESS_MJPEG) {
    if (Int(reply, "jpeg_resol:(", res) && Text(reply, "jpeg_quality:(", v->QualityValue) &&
        Int(reply, "jframe_rate_admin:(", fps)) {
      v->ResolutionNameList = "640x360;1024x576;1280x720;320x240;640x480;800x600;1024x768;1280x960;1600x1200;2288x1712";
      v->ResolutionValueList = "0;1;2;3;4;5;6;7;8;9";
      v->ResolutionValue = Number(aspect == 1 || aspect == 2 ? res + 3 : res);
      v->FramerateNameList = hz60 ? "6 ips;7.5 ips;10 ips;15 ips;MAX ips" : "5 ips;6.25 ips;8.3 ips;12.5 ips;MAX ips";
      v->FramerateValueList = "1;2;3;4;5";
      if (fps >= 0 && fps <= 6) v->FramerateValue = "1";
      if (fps == 7) v->FramerateValue = "2";
      if (fps == 8) v->FramerateValue = "3";
      if (fps == 9) v->FramerateValue = "4";
      if (fps >= 10 && fps <= 12) v->FramerateValue = "5";
    }
    return true;
  }
  if (v->VideoFormatValue != COMPRESS_H264) return false;
  if (!Int(reply, "h264_resol:(", res) || !Text(reply, "h264_quality:(", v->QualityValue) ||
      !Text(reply, "h264_frame_rate:(", v->FramerateValue))
    return false;
  v->ResolutionNameList = hz60 ? "320x180;640x360;960x540;1280x720;1920x1080;360x240;720x480;1080x720"
                               : "320x180;640x360;960x540;1280x720;1920x1080;360x288;720x576;1080x864";
  v->ResolutionValueList = "0;1;2;3;4;5;6;7";
  v->ResolutionValue = Number(aspect == 1 ? res + 5 : res);
  v->FramerateNameList = hz60 ? "15 ips;30 ips" : "12.5 ips;25 ips";
  v->FramerateValueList = "1;2";
  return true;
}

}  // namespace

BOOL SanyoReadStatus(const LITE_CONNECT_PARAM* p, const char* path, const char* base64, const QvString& cookie,
                     bool cookieSemicolon, int limit, std::string* reply) {
  QvString request;
  request.Format("GET %s HTTP/1.1\r\nConnection: Keep-Alive\r\nAuthorization: Basic %s\r\nCookie: NOBSESS=%s%s\r\n\r\n",
                 path, base64, cookie.c_str(), cookieSemicolon ? ";" : "");
  CSocketHelper sock(false);
  sock.Open(p->HostIP, static_cast<int>(p->Port), CamTiming().connectMs);
  if (!sock.IsOk()) return FALSE;
  try {
    sock.SetRecvTimeout(CamTiming().recvMs);
    // The camera keeps the connection: the end line ends the reply, and the
    // whole exchange is bounded.
    CCamExchangeDeadline deadline(sock, 0);
    sock.SendStr(request);
    CCamStreamReader in(sock);
    QvString text;
    in.ReadUntil("end\r\n\r\n", limit, &text);
    *reply = text.c_str();
  } catch (int) {
    sock.Close();
    return FALSE;
  }
  sock.Close();
  return TRUE;
}

void SanyoSetBitrateValue(const char* sValueList, QvString& sValue, int bitRate) {
  sValue.clear();
  if (sValueList == nullptr || sValueList[0] == '\0') return;
  int last = 0;
  const char* p = sValueList;
  for (int n = 0; n < 33 && *p != '\0'; ++n) {
    last = atoi(p);
    if (last >= bitRate) {
      sValue = Number(last);
      return;
    }
    const char* next = strchr(p, ';');
    if (next == nullptr) break;
    p = next + 1;
  }
  sValue = Number(last);
}

void SanyoParseBitRate(const char* sValueList, QvString sValue, QvString& fpsValue) {
  if (sValueList == nullptr) return;
  const int wanted = atoi(sValue.c_str());
  const std::string list = sValueList;
  size_t start = 0;
  for (int index = 0;; ++index) {
    const size_t end = list.find(';', start);
    const std::string piece = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (index == wanted || end == std::string::npos) {
      fpsValue = piece.c_str();
      return;
    }
    start = end + 1;
  }
}

BOOL SanyoGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  const SANYO_MODEL_PARAM* row = kSanyoModels.At(SanyoGetCamIndex(connParam->ModelName));
  if (row == nullptr || !IsSafeString(connParam->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  CAMERA_PARAM_INI formatOnly{TRUE, FALSE, FALSE, FALSE, FALSE};
  if (!IPCamLoadVideoParamFromIni(connParam, videoParam, &formatOnly)) {
    videoParam->VideoFormatValue = COMPRESS_MJPEG;
    videoParam->FramerateValue = "5";
    videoParam->bEnableAudio = FALSE;
  }
  // Credentials and cookie belong to this call alone.
  char base64[128] = "";
  if (!Build64Auth(connParam->UserName, connParam->Password, base64, sizeof(base64))) return FALSE;
  QvString cookie;
  if (!SanyoGetCookie(connParam, cookie, base64, FALSE)) return FALSE;
  std::string camSet, codec;
  if (!SanyoReadStatus(connParam, "/cgi-bin/cam_set.cgi?status=1", base64, cookie, false, kParamStatusLimit, &camSet))
    return FALSE;
  int tvFormat = -1;
  Int(camSet, "tv_format:(", tvFormat);
  const bool hz60 = tvFormat == 0;
  if (!SanyoReadStatus(connParam, "/cgi-bin/codec_stream.cgi?status=1", base64, cookie, false, kParamStatusLimit,
                       &codec))
    return FALSE;
  switch (row->Series) {
    case Series_HD_1:
    case Series_HD_3:
    case Series_HD_4:
      return ReadStream1(connParam, row->Series, codec, hz60, base64, cookie, videoParam) ? TRUE : FALSE;
    case Series_HD_2: return ReadHD2(connParam, codec, hz60, videoParam) ? TRUE : FALSE;
    case Series_HD_5: return ReadHD5(codec, hz60, videoParam) ? TRUE : FALSE;
    case Series_SanyoUnknown: return TRUE;
    default: return FALSE;
  }
}

BOOL SanyoGetRtspPort(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM*, int& rtspPort, const QvString& cookie) {
  if (connParam == nullptr) return FALSE;
  const SANYO_MODEL_PARAM* row = kSanyoModels.At(SanyoGetCamIndex(connParam->ModelName));
  if (row == nullptr || !IsSafeString(connParam->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  char base64[128] = "";
  if (!Build64Auth(connParam->UserName, connParam->Password, base64, sizeof(base64))) return FALSE;
  std::string codec;
  if (!SanyoReadStatus(connParam, "/cgi-bin/codec_stream.cgi?status=1", base64, cookie, true, kParamStatusLimit,
                       &codec))
    return FALSE;
  if (row->Series < Series_HD_1 || row->Series > Series_HD_5) return FALSE;
  int port = 0;
  if (!Int(codec, "rtsp_port:(", port)) return FALSE;
  rtspPort = port;
  return TRUE;
}

BOOL SanyoSetOptionsAsString(char* header, int headerSize, const char* ptr, int& ret) {
  if (header == nullptr || ptr == nullptr || ret < 0) return FALSE;
  const char* mark = strchr(ptr, '>');
  if (mark == nullptr) return FALSE;
  const int n = static_cast<int>(mark - ptr) + 1;
  if (ret + n >= headerSize) return FALSE;
  memcpy(header + ret, ptr, static_cast<size_t>(n));
  ret += n;
  header[ret] = '\0';
  return TRUE;
}
