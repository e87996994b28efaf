// Encoder settings of the Qmik family. VGA cameras run one encoder per
// channel in the format of "Layout.DefaultVideoFormat"; MEGA cameras run
// H.264, MPEG-4 and MJPEG at once and the recorder keeps which one it uses.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Qmik/QmikIPCamInfo.h"
#include "base/utils.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr const char* kQualityNames = "Medium;Standard;Good;Detailed;Excellent";
constexpr const char* kVgaMjpegRates = "5;10;15";
constexpr const char* kVgaMpeg4Rates = "5;10;15;20;25;30";
constexpr const char* kMjpegQualities = "90;75;50;25;10";
constexpr const char* kMpeg4Qualities = "30;24;18;12;6";
constexpr const char* kVgaCbrNames =
    "2048 Kbps;1536 Kbps;1280 Kbps;1024 Kbps;768 Kbps;512 Kbps;384 Kbps;256 Kbps;128 Kbps;64 Kbps";
constexpr const char* kVgaCbrValues = "2048;1536;1280;1024;768;512;384;256;128;64";
constexpr const char* kMegaCbrNames =
    "6 M;5 M;4 M;3 M;2 M;1.5 M;1 M;768 Kbps;512 Kbps;384 Kbps;256 Kbps;128 Kbps;64 Kbps";
constexpr const char* kMegaCbrValues = "6M;5M;4M;3M;2M;1.5M;1M;768K;512K;384K;256K;128K;64K";
constexpr const char* kMegaRates = "1;2;3;4;5;7;10;15;20;25;30";
constexpr const char* kMegaLargeRates = "1;2;3;4;5;7;10;15";
constexpr DWORD kFormatSwitchWaitMs = 500;
constexpr size_t kVgaRequestSize = 512;
constexpr size_t kMegaRequestSize = 1024;

struct QmikCamera {
  char auth[128] = "";
  CamHttpTarget cam{"", 80, ""};
};

bool Open(const LITE_CONNECT_PARAM* param, QmikCamera* out) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return false;
  }
  if (!Build64Auth(param->UserName, param->Password, out->auth, sizeof(out->auth))) out->auth[0] = '\0';
  out->cam = CamHttpTarget{param->HostIP, param->Port, out->auth};
  return true;
}

QvString Value(const char* reply, const QvString& key, int size = 32) {
  std::vector<char> field(static_cast<size_t>(size), '\0');
  QmikGetOptionsAsString(reply, key.c_str(), field.data(), size);
  return QvString(field.data());
}

void SetAuto(CAMERA_VIDEO_PARAM* v) {
  v->QualityNameList = "Auto";
  v->QualityValueList = "Auto";
  v->QualityValue = "Auto";
}

void SetLists(QvString& names, QvString& values, const char* n, const char* v) {
  names = n;
  values = v;
}

QvString Semicolons(QvString text) {
  for (char& c : text)
    if (c == ',') c = ';';
  return text;
}

bool Large(const QvString& resolution) {
  return strcasecmp(resolution.c_str(), "1280x1024") == 0 || strcasecmp(resolution.c_str(), "1280x720") == 0;
}

// The camera lists qualities best last; the pages want them best first.
QvString QualityValues(const QvString& qformat) {
  std::vector<QvString> entries;
  size_t start = 0;
  while (start <= qformat.size()) {
    const size_t comma = qformat.find(',', start);
    const QvString piece = qformat.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) entries.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  entries.resize(5);
  return QvString().Format("%s;%s;%s;%s;%s", entries[4].c_str(), entries[3].c_str(), entries[2].c_str(),
                           entries[1].c_str(), entries[0].c_str());
}

int Encoder(const LITE_CONNECT_PARAM* param) { return param->Channel > 0 ? static_cast<int>(param->Channel) - 1 : 0; }

CAMERA_PARAM_INI Only(BOOL CAMERA_PARAM_INI::*field) {
  CAMERA_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.*field = TRUE;
  return flags;
}

// A value as it may stand in a query.
QvString Q(const QvString& v) { return CamPercentEncode(v.c_str(), ".-_~"); }

BOOL GetVga(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v, const QmikCamera& cam) {
  const int n = Encoder(param);
  char reply[4096] = "";
  const QvString path = QvString().Format(
      "/cgi-bin/operator/param?action=list&group=Layout&group=Properties.Image&group=Image.I%d"
      "&group=General.Network.RTSP.Enabled",
      n);
  if (!CamHttpRead(cam.cam, path.c_str(), reply, sizeof(reply), CamTiming().recvMs)) return FALSE;
  const QvString resolutions = Semicolons(Value(reply, "Properties.Image.Resolution", 512));
  v->ResolutionNameList = resolutions;
  v->ResolutionValueList = resolutions;
  const QvString format = Value(reply, "Layout.DefaultVideoFormat", 16);
  int rtsp = 1;
  QmikGetOptionsAsInt(reply, "General.Network.RTSP.Enabled", rtsp);
  const QvString image = QvString().Format("Image.I%d.", n);
  if (rtsp == 0 && format == "mjpeg") {
    SetLists(v->FramerateNameList, v->FramerateValueList, kVgaMjpegRates, kVgaMjpegRates);
    int compression = 0;
    if (QmikGetOptionsAsInt(reply, (image + "MJPEG.Compression").c_str(), compression)) {
      if (compression == 0) {
        SetAuto(v);
      } else {
        SetLists(v->QualityNameList, v->QualityValueList, kQualityNames, kMjpegQualities);
        v->QualityValue.Format("%d", compression);
      }
    }
    const QvString res = Value(reply, image + "MJPEG.Resolution");
    if (!res.empty()) v->ResolutionValue = res;
    const QvString fps = Value(reply, image + "MJPEG.FPS");
    if (!fps.empty()) v->FramerateValue = fps;
    v->VideoFormatValue = COMPRESS_MJPEG;
    v->VideoFormatList = 3;
  } else {
    SetLists(v->FramerateNameList, v->FramerateValueList, kVgaMpeg4Rates, kVgaMpeg4Rates);
    const QvString mode = Value(reply, image + "MPEG4.RateControl.Mode");
    if (mode == "cbr") {
      SetLists(v->QualityNameList, v->QualityValueList, kVgaCbrNames, kVgaCbrValues);
      v->QualityValue = Value(reply, image + "MPEG4.RateControl.TargetBitrate");
    } else if (mode == "auto") {
      SetAuto(v);
    } else {
      SetLists(v->QualityNameList, v->QualityValueList, kQualityNames, kMpeg4Qualities);
      v->QualityValue = Value(reply, image + "MPEG4.RateControl.MinCompression");
    }
    const QvString res = Value(reply, image + "MPEG4.Resolution");
    if (!res.empty()) v->ResolutionValue = res;
    const QvString fps = Value(reply, image + "MPEG4.FPS");
    if (!fps.empty()) v->FramerateValue = fps;
    v->VideoFormatValue = COMPRESS_MPEG4;
    v->VideoFormatList = rtsp ? 2 : 3;
  }
  v->bHasAudio = TRUE;
  v->bEnableAudio = TRUE;
  CAMERA_PARAM_INI flags = Only(&CAMERA_PARAM_INI::EnableAudioInIni);
  IPCamLoadVideoParamFromIni(param, v, &flags);
  return TRUE;
}

BOOL GetMega(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v, const QmikCamera& cam) {
  v->VideoFormatList = 7;
  CAMERA_PARAM_INI flags = Only(&CAMERA_PARAM_INI::VideoFormatInIni);
  const bool stored = IPCamLoadVideoParamFromIni(param, v, &flags) != 0;
  if (!stored) v->VideoFormatValue = COMPRESS_H264;
  if (stored && (strcmp(param->ModelName, "B6110") == 0 || strcmp(param->ModelName, "B5110") == 0 ||
                 strcmp(param->ModelName, "D6111") == 0)) {
    char out[8192] = "";
    if (CamHttpRead(cam.cam, "/cgi-bin/admin/param?action=list&group=Image.VideoOut.Enabled", out, sizeof(out),
                    CamTiming().recvMs) &&
        Value(out, "Image.VideoOut.Enabled") == "on") {
      // No MPEG-4 while the video output is on.
      v->VideoFormatList = 5;
      if (v->VideoFormatValue == COMPRESS_MPEG4) v->VideoFormatValue = COMPRESS_H264;
    }
  }
  char reply[8192] = "";
  if (!CamHttpRead(cam.cam, "/cgi-bin/admin/param?action=list&group=Image&group=ImageSource.I0.Sensor&group=Audio",
                   reply, sizeof(reply), CamTiming().recvMs))
    return FALSE;
  const QvString resolutions = Semicolons(Value(reply, "Image.I0.ResolutionFormat", 512));
  v->ResolutionNameList = resolutions;
  v->ResolutionValueList = resolutions;
  QvString res[3];
  bool anyLarge = false;
  for (int i = 0; i < 3; ++i) {
    res[i] = Value(reply, QvString().Format("Image.I%d.Resolution", i));
    anyLarge = anyLarge || Large(res[i]);
  }
  static const char* const kCodec[3] = {"H264", "MPEG4", "MJPEG"};
  int k = -1;
  if (v->VideoFormatValue == COMPRESS_MJPEG) k = 2;
  if (v->VideoFormatValue == COMPRESS_MPEG4) k = 1;
  if (v->VideoFormatValue == COMPRESS_H264) k = 0;
  QvString mode, quant, bitrate, qformat;
  bool othersSmall = false;
  if (k >= 0) {
    v->ResolutionValue = res[k];
    const QvString fps = Value(reply, QvString().Format("Image.I%d.FPS", k));
    if (!fps.empty()) v->FramerateValue = fps;
    const QvString base = QvString().Format("Image.I%d.%s.Quality.", k, kCodec[k]);
    mode = Value(reply, base + "Mode");
    quant = Value(reply, base + "Quant");
    if (k != 2) bitrate = Value(reply, base + "BitRate");
    qformat = Value(reply, base + "QFormat", 512);
    othersSmall = true;
    for (int i = 0; i < 3; ++i)
      if (i != k && Large(res[i])) othersSmall = false;
  }
  if (othersSmall) {
    v->bFramerateExt = TRUE;
    const std::pair<const char*, const char*> pairs[] = {
        {"xdefx", kMegaLargeRates}, {"320x240", kMegaRates}, {"640x480", kMegaRates}};
    for (const auto& p : pairs) {
      v->FramerateNameListExt.emplace_back(p.first, p.second);
      v->FramerateValueListExt.emplace_back(p.first, p.second);
    }
  } else {
    const char* rates = anyLarge ? kMegaLargeRates : kMegaRates;
    SetLists(v->FramerateNameList, v->FramerateValueList, rates, rates);
  }
  if (mode == "cbr") {
    SetLists(v->QualityNameList, v->QualityValueList, kMegaCbrNames, kMegaCbrValues);
    v->QualityValue = bitrate;
  } else if (mode == "auto") {
    SetAuto(v);
  } else {
    v->QualityNameList = kQualityNames;
    v->QualityValueList = QualityValues(qformat);
    v->QualityValue = quant;
  }
  if (anyLarge && atoi(v->FramerateValue.c_str()) > 15) v->FramerateValue = "15";
  v->bEnableAudio = Value(reply, "Audio.AudioSource.A0.AudioEncoding") == "Off" ? FALSE : TRUE;
  return TRUE;
}

int MjpegCompression(const QvString& quality) {
  int q = quality == "Auto" ? 0 : atoi(quality.c_str());
  if (quality != "Auto" && q == 0) q = 50;
  if (q == 0) return 0;
  if (q >= 76) return 90;
  if (q >= 51) return 75;
  if (q >= 26) return 50;
  if (q >= 11) return 25;
  return 10;
}

BOOL SetVga(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v, const QmikCamera& cam) {
  const int n = Encoder(param);
  char reply[1024] = "";
  if (!CamHttpRead(cam.cam, "/cgi-bin/operator/param?action=list&group=Layout.DefaultVideoFormat", reply, sizeof(reply),
                   CamTiming().recvMs))
    return FALSE;
  const QvString format = Value(reply, "Layout.DefaultVideoFormat", 16);
  if (!format.empty()) {
    const eCompressType current = format == "mjpeg" ? COMPRESS_MJPEG : COMPRESS_MPEG4;
    if (v->VideoFormatValue != current) {
      const bool mjpeg = v->VideoFormatValue == COMPRESS_MJPEG;
      // A format change is sent alone; the camera restarts its encoder.
      const BOOL ok = CamHttpSend(
          cam.cam,
          QvString()
              .Format("/cgi-bin/admin/param?action=update&Layout.DefaultVideoFormat=%s", mjpeg ? "mjpeg" : "mpeg4")
              .c_str(),
          CamTiming().recvMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(kFormatSwitchWaitMs));
      return ok;
    }
  }
  QvString request;
  if (v->VideoFormatValue == COMPRESS_MPEG4) {
    QvString mode = "auto";
    int target = 0, maxC = 1, minC = 31;
    if (v->QualityValue != "Auto") {
      const int q = atoi(v->QualityValue.c_str());
      if (q < 32) {
        mode = "vbr";
        maxC = minC = q;
      } else {
        mode = "cbr";
        target = q;
      }
    }
    request.Format(
        "/cgi-bin/admin/param?action=update&Image.I%d.MPEG4.Resolution=%s&Image.I%d.MPEG4.FPS=%s"
        "&Image.I%d.MPEG4.RateControl.Mode=%s",
        n, Q(v->ResolutionValue).c_str(), n, Q(v->FramerateValue).c_str(), n, mode.c_str());
    if (mode == "cbr" && target > 63)
      request += QvString().Format("&Image.I%d.MPEG4.RateControl.TargetBitrate=%d", n, target);
    request += QvString().Format(
        "&Image.I%d.MPEG4.RateControl.MaxCompression=%d&Image.I%d.MPEG4.RateControl.MinCompression=%d", n, maxC, n,
        minC);
  } else {
    request.Format(
        "/cgi-bin/admin/param?action=update&Image.I%d.MJPEG.Resolution=%s&Image.I%d.MJPEG.FPS=%s"
        "&Image.I%d.MJPEG.Compression=%d&General.Network.RTSP.Enabled=0",
        n, Q(v->ResolutionValue).c_str(), n, Q(v->FramerateValue).c_str(), n, MjpegCompression(v->QualityValue));
  }
  if (request.size() >= kVgaRequestSize) return FALSE;
  const BOOL ok = CamHttpSend(cam.cam, request.c_str(), CamTiming().recvMs);
  if (ok) {
    CAMERA_PARAM_INI flags = Only(&CAMERA_PARAM_INI::EnableAudioInIni);
    IPCamSaveVideoParamInIni(param, v, &flags);
  }
  return ok;
}

BOOL SetMega(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* v, const QmikCamera& cam) {
  CAMERA_PARAM_INI flags = Only(&CAMERA_PARAM_INI::VideoFormatInIni);
  IPCamSaveVideoParamInIni(param, v, &flags);
  if (!v->bResolutionChanged && !v->bFramerateChanged && !v->bQualityChanged && !v->bAudioChanged) return TRUE;
  QvString mode = "vbr", bitrate;
  int quant = 0;
  if (v->QualityValue == "Auto") {
    mode = "auto";
  } else if (v->QualityValue.find('K') != std::string::npos || v->QualityValue.find('M') != std::string::npos) {
    mode = "cbr";
    bitrate = v->QualityValue;
  } else {
    quant = atoi(v->QualityValue.c_str());
  }
  int k = -1;
  if (v->VideoFormatValue == COMPRESS_H264) k = 0;
  if (v->VideoFormatValue == COMPRESS_MPEG4) k = 1;
  if (v->VideoFormatValue == COMPRESS_MJPEG) k = 2;
  static const char* const kCodec[3] = {"H264", "MPEG4", "MJPEG"};
  QvString request = "/cgi-bin/admin/param?action=update";
  if (k >= 0) {
    request +=
        QvString().Format("&Image.I%d.Resolution=%s&Image.I%d.FPS=%s&Image.I%d.%s.Quality.Mode=%s", k,
                          Q(v->ResolutionValue).c_str(), k, Q(v->FramerateValue).c_str(), k, kCodec[k], mode.c_str());
    if (mode == "cbr" && k != 2)
      request += QvString().Format("&Image.I%d.%s.Quality.BitRate=%s", k, kCodec[k], Q(bitrate).c_str());
    if (mode == "vbr") request += QvString().Format("&Image.I%d.%s.Quality.Quant=%d", k, kCodec[k], quant);
  }
  if (v->bAudioChanged) {
    char audio[4096] = "";
    if (CamHttpRead(cam.cam, "/cgi-bin/admin/param?action=list&group=Audio", audio, sizeof(audio),
                    CamTiming().recvMs)) {
      const bool off = Value(audio, "Audio.AudioSource.A0.AudioEncoding") == "Off";
      if (off && v->bEnableAudio) request += "&Audio.AudioSource.A0.AudioEncoding=g.711%20u-law";
      if (!off && !v->bEnableAudio) request += "&Audio.AudioSource.A0.AudioEncoding=Off";
    }
  }
  if (request.size() >= kMegaRequestSize) return FALSE;
  return CamHttpSend(cam.cam, request.c_str(), CamTiming().recvMs);
}

}  // namespace

// Kept as code, not a table: the keys carry the channel's encoder and the codec read from the camera; three MEGA models
// ask a second page, with a stored format only.
BOOL QmikGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  QmikCamera cam;
  if (videoParam == nullptr || !Open(connParam, &cam)) return FALSE;
  return QmikGetSeries(connParam) == QMIK_SERIES_MEGA ? GetMega(connParam, videoParam, cam)
                                                      : GetVga(connParam, videoParam, cam);
}

// Kept as code, not a table: the camera's format is read first and a change sent alone; the order's parts follow the
// quality's kind and the camera's audio answer.
BOOL QmikSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  QmikCamera cam;
  if (videoParam == nullptr || !Open(connParam, &cam)) return FALSE;
  return QmikGetSeries(connParam) == QMIK_SERIES_MEGA ? SetMega(connParam, videoParam, cam)
                                                      : SetVga(connParam, videoParam, cam);
}
