// The Hunt cameras' video settings over their multimedia pages.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Hunt/HuntHttp.h"
#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "base/utils_text.h"

namespace {

const char kStepNames[] = "Best;High;Standard;Medium;Low";
const char kStepValues[] = "5;7;10;14;19";
const char kAllRates[] = "2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30";

struct RateList {
  int fps[2];
  const char* names;
  const char* values;
};

// The constant-bit-rate choices of the one H.264 model, by frame rate.
const RateList kBitRates[] = {
    {{5, 5}, "320Kbps;256Kbps;192Kbps;128Kbps;96Kbps;64Kbps;48Kbps;32Kbps", "320;256;192;128;96;64;48;32"},
    {{10, 10},
     "1Mbps;768Kbps;704Kbps;640Kbps;576Kbps;512Kbps;448Kbps;384Kbps;320Kbps;256Kbps;192Kbps;128Kbps;96Kbps;64Kbps;"
     "48Kbps;32Kbps",
     "1000;768;704;640;576;512;448;384;320;256;192;128;96;64;48;32"},
    {{15, 20},
     "2Mbps;1.5Mbps;1Mbps;768Kbps;704Kbps;640Kbps;576Kbps;512Kbps;448Kbps;384Kbps;320Kbps;256Kbps;192Kbps;128Kbps;"
     "96Kbps;64Kbps;48Kbps;32Kbps",
     "2000;1500;1000;768;704;640;576;512;448;384;320;256;192;128;96;64;48;32"},
    {{25, 30},
     "4Mbps;3.5Mbps;3Mbps;2.5Mbps;2Mbps;1.5Mbps;1Mbps;768Kbps;704Kbps;640Kbps;576Kbps;512Kbps;448Kbps;384Kbps;"
     "320Kbps;256Kbps;192Kbps;128Kbps;96Kbps;64Kbps;48Kbps;32Kbps",
     "4000;3500;3000;2500;2000;1500;1000;768;704;640;576;512;448;384;320;256;192;128;96;64;48;32"},
};

struct Pair {
  const char* from;
  const char* to;
};

// The camera names resolutions other than the recorder's lists do.
const Pair kReadNames[] = {{"vga", "4cif"}, {"qvga", "cif"}, {"qqvga", "qcif"}, {"d1", "sxga"},
                           {"sxga", "d1"},  {"4cif", "vga"}, {"cif", "qvga"},   {"qcif", "qqvga"}};
const Pair kWriteNames[] = {{"4cif", "vga"},        {"cif", "qvga"},    {"qcif", "qqvga"},   {"sxga", "d1"},
                            {"800x592", "800x600"}, {"640x480", "vga"}, {"320x240", "qvga"}, {"176x144", "qqvga"}};
// Quality step and the camera's JPEG quality.
const Pair kJpegQuality[] = {{"5", "5"}, {"7", "4"}, {"10", "3"}, {"14", "2"}, {"19", "1"}};

const char* Translate(const Pair* table, size_t n, const char* value) {
  for (size_t i = 0; i < n; ++i) {
    if (strcmp(table[i].from, value) == 0) return table[i].to;
  }
  return nullptr;
}

const char* StepOfVbr(int vbr) {
  if (vbr < 7) return "5";
  if (vbr < 10) return "7";
  if (vbr < 14) return "10";
  if (vbr < 19) return "14";
  return "19";
}

int ChannelIndex(const LITE_CONNECT_PARAM* param) { return param->Channel > 0 ? param->Channel - 1 : 0; }

bool IsModel(const LITE_CONNECT_PARAM* param, const char* name) {
  return strncmp(param->ModelName, name, LITE_MODEL_NAME_SIZE) == 0;
}

bool Read(const char* text, const char* key, char (&out)[32]) {
  return HuntGetParameterAsString(text, key, out, sizeof(out)) != FALSE;
}

// The texts of the record must be terminated where the requests read them.
bool SafeRecord(const LITE_CONNECT_PARAM* param) {
  return param != nullptr && IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) &&
         IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) &&
         IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr);
}

struct CameraOf {
  explicit CameraOf(const LITE_CONNECT_PARAM* param) {
    if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
    cam = HuntCamera{param->HostIP, param->Port, auth};
  }
  char auth[128];
  HuntCamera cam;
};

// A value as it may stand in the request line: unreserved characters as
// they are, every other byte as "%XX", so '&', '#' or a line break cannot
// add parameters or end the request.
QvString UrlValue(const char* value) {
  QvString out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != '\0'; ++p) {
    if (isalnum(*p) || *p == '.' || *p == '-' || *p == '_' || *p == '~') {
      out += static_cast<char>(*p);
    } else {
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", *p);
      out += hex;
    }
  }
  return out;
}

}  // namespace

void SetFrameRateList(BOOL bNtsc, const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return;
  const char* list = kAllRates;
  if (IsModel(param, "TC-161")) list = bNtsc ? strNtscFramerateName : strPalFramerateName;
  video->FramerateNameList = list;
  video->FramerateValueList = list;
}

void PutDefaultFrameListExt(BOOL bNtsc, CAMERA_VIDEO_PARAM* video) {
  if (video == nullptr) return;
  const char* list = bNtsc ? strNtscFramerateName : strPalFramerateName;
  video->FramerateNameListExt.emplace_back(QvString("xdefx"), QvString(list));
  video->FramerateValueListExt.emplace_back(QvString("xdefx"), QvString(list));
}

// Kept as code, not a table: the values are translated per model and the lists follow the compression mode.
BOOL HuntGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (!SafeRecord(param) || video == nullptr) return FALSE;
  CameraOf camera(param);
  char page[48];  // room for any int
  snprintf(page, sizeof(page), "/GetMultimedia.cgi?CH=%d", ChannelIndex(param));
  char answer[2048] = "";
  const bool ok = HuntHttpRead(camera.cam, page, answer, sizeof(answer)) != FALSE;

  char compression[32] = "", mode[32] = "", fpsText[32] = "";
  Read(answer, "Compression_Type", compression);
  const bool hasMode = Read(answer, "Mode", mode);
  const bool hasFps = Read(answer, "Fps", fpsText);
  const int fps = hasFps ? atoi(fpsText) : 0;
  const bool bitRateCamera = IsModel(param, "TC-161") && strcmp(compression, "0") == 0;

  if (!ok || !bitRateCamera || strcmp(mode, "h264") != 0) {
    video->QualityNameList = kStepNames;
    video->QualityValueList = kStepValues;
  } else {
    for (const RateList& rates : kBitRates) {
      if (fps == rates.fps[0] || fps == rates.fps[1]) {
        video->QualityNameList = rates.names;
        video->QualityValueList = rates.values;
      }
    }
  }
  const int row = HuntFindModelExact(param->ModelName);
  if (row >= 0) {
    video->ResolutionNameList = sm_HuntModelResolution[row];
    video->ResolutionValueList = sm_HuntModelResolution[row];
  }
  video->VideoFormatList = IsNotSupportH264(param->ModelName) ? 3 : 5;
  if (!ok) return FALSE;

  video->VideoFormatValue = COMPRESS_MJPEG;
  if (hasMode && strcmp(mode, "mpeg4") == 0) video->VideoFormatValue = COMPRESS_MPEG4;
  if (hasMode && strcmp(mode, "h264") == 0) video->VideoFormatValue = COMPRESS_H264;

  char format[32] = "";
  Read(answer, "Format", format);
  SetFrameRateList(strcmp(format, "PAL") != 0, param, video);
  if (hasFps) video->FramerateValue = fpsText;

  char resolution[32];
  if (Read(answer, "Resolution", resolution)) {
    if (strstr(video->ResolutionValueList.c_str(), resolution) != nullptr) {
      video->ResolutionValue = resolution;
    } else if (const char* ours = Translate(kReadNames, sizeof(kReadNames) / sizeof(kReadNames[0]), resolution)) {
      video->ResolutionValue = ours;
    }
  }

  char value[32];
  if (video->VideoFormatValue != COMPRESS_MJPEG) {
    if (bitRateCamera) {
      if (Read(answer, "Bitrate", value)) video->QualityValue = value;
    } else if (Read(answer, "VBR", value)) {
      video->QualityValue = StepOfVbr(atoi(value));
    }
  } else if (Read(answer, "Jpeg_Quality", value)) {
    for (const Pair& q : kJpegQuality) {
      if (strcmp(q.to, value) == 0) video->QualityValue = q.from;
    }
  }

  video->bHasAudio = NotSupportAudioModel(param->ModelName) ? FALSE : TRUE;
  const char* audioAt = strstr(answer, "Audio=");
  char audio[32] = "";
  Read(audioAt != nullptr ? audioAt : answer, "Audio", audio);
  video->bEnableAudio = strcmp(audio, "1") == 0 ? TRUE : FALSE;
  return TRUE;
}

// Kept as code, not a table: the order asks the camera for its compression and picture size while it is built.
BOOL HuntSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  static const char* const kModes[] = {"mjpeg", "mpeg4", "h264"};
  if (!SafeRecord(param) || video == nullptr) return FALSE;
  // No mode text exists for another format: nothing is sent.
  if (video->VideoFormatValue < COMPRESS_MJPEG || video->VideoFormatValue > COMPRESS_H264) return FALSE;
  CameraOf camera(param);
  const char* mode = kModes[video->VideoFormatValue];
  const char* audioPart = !video->bHasAudio ? "" : (video->bEnableAudio ? "&Audio=1" : "&Audio=0");
  // A value the caller did not change stays out of the order, so the
  // camera keeps its own.
  const QvString rate = video->bFramerateChanged ? video->FramerateValue : QvString();
  const QvString resolution = video->bResolutionChanged ? video->ResolutionValue : QvString();

  QvString resolutionPart;
  if (!resolution.empty()) {
    const char* theirs = Translate(kWriteNames, sizeof(kWriteNames) / sizeof(kWriteNames[0]), resolution.c_str());
    resolutionPart = "&Resolution=" + UrlValue(theirs ? theirs : resolution.c_str());
  }

  QvString qualityPart;
  const char* quality = video->QualityValue.c_str();
  if (quality[0] != '\0') {
    if (video->VideoFormatValue != COMPRESS_MJPEG) {
      char answer[2048] = "";
      char compression[32] = "";
      if (HuntHttpRead(camera.cam, "/GetMultimedia.cgi", answer, sizeof(answer))) {
        Read(answer, "Compression_Type", compression);
      }
      const bool bitRate = IsModel(param, "TC-161") && strcmp(compression, "0") == 0;
      qualityPart = bitRate ? "&Bitrate=" : "&VBR=";
      qualityPart += UrlValue(quality);
    } else if (const char* jpeg = Translate(kJpegQuality, sizeof(kJpegQuality) / sizeof(kJpegQuality[0]), quality)) {
      qualityPart = QvString("&Jpeg_Quality=") + jpeg;
    }
  }

  QvString ratePart;
  if (!rate.empty()) {
    char answer[2048] = "";
    char videoSize[32] = "";
    if (HuntHttpRead(camera.cam, "/GetMultimedia.cgi", answer, sizeof(answer))) {
      Read(answer, "Video_Size", videoSize);
    }
    const bool capped = strcmp(videoSize, "1280x1024") == 0 || strcmp(video->ResolutionValue.c_str(), "sxga") == 0;
    if (capped && atoi(rate.c_str()) > 10) {
      ratePart = "&Fps=10";
    } else {
      ratePart = "&Fps=" + UrlValue(rate.c_str());
    }
  }

  QvString inputPart;
  if (IsTwoMegaPixelIPcam(*param) && !video->FramerateValue.empty()) {
    const char* fps = video->FramerateValue.c_str();
    const char* size = "800x592";
    if (strstr(strSpeicalHDframerateName, fps)) {
      size = "1600x1200";
    } else if (strstr(str1280x1024framerateName, fps)) {
      size = "1280x1024";
    } else if (strstr(str1280x960framerateName, fps)) {
      size = "1280x960";
    } else if (strstr(strTwoMegaframerateName, fps)) {
      size = "1280x720";
    }
    inputPart = QvString("&Video_Input_Size=") + size;
  }

  QvString order;
  order.Format("/SetMultimedia.cgi?CH=%d%s%s%s%s&Mode=%s%s", ChannelIndex(param), inputPart.c_str(),
               resolutionPart.c_str(), qualityPart.c_str(), ratePart.c_str(), mode, audioPart);
  return HuntHttpSend(camera.cam, order.c_str());
}

BOOL LoadConnectStreamFromIni(int& index) {
  char* path = GetIniLocation("FineStreamIndex.ini", INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  index = static_cast<int>(strtol(ini.GetValue("StreamIndex", "StreamIndex").c_str(), nullptr, 10));
  return TRUE;
}

BOOL SaveConnectStreamToIni(int index) {
  char* path = GetIniLocation("FineStreamIndex.ini", INI_PERM_RW);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RW);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  char text[16];
  snprintf(text, sizeof(text), "%d", index);
  if (!ini.SetValue("StreamIndex", text, "StreamIndex")) return FALSE;
  return ini.FlushToFile() ? TRUE : FALSE;
}
