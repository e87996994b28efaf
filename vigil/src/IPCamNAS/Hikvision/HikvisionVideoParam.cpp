// The Hikvision encoder settings: read from the first channel's capability
// document, written by editing the camera's own channel document and
// PUTting it back, so that everything the recorder does not change stays
// byte for byte as the camera sent it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Hikvision/HikvisionIPCamInfo.h"
#include "IPCamNAS/Hikvision/HikvisionParseData.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

const char kLongBitRates[] =
    "32;48;64;80;96;128;160;192;224;256;320;384;448;512;640;768;896;1024;1280;1536;1792;2048;3072;4096;8192;16384";
const char kShortBitRates[] =
    "32;48;64;80;96;128;160;192;224;256;320;384;448;512;640;768;896;1024;1280;1536;1792;2048;3072;4096;8192";
const char kNewQualityNames[] = "Lowest;Lower;Low;Medium;Higher;Highest";
const char kOldQualityNames[] = "Excellent;Fine;Normal;Low;Lower;Lowest";
const char kParamVideoServer[] = "DS-6101HFI-IP";
constexpr int kFixedQualities[] = {2, 5, 9, 11, 13, 15, 17, 21, 41, 61, 81, 101};
constexpr int kMaxShortBitRate = 4000;

HikvisionCamera Camera(const LITE_CONNECT_PARAM& p) {
  return HikvisionCamera{p.HostIP, p.Port, p.UserName, p.Password};
}

bool IsFixedQuality(const QvString& value) {
  const int v = atoi(value.c_str());
  for (int q : kFixedQualities) {
    if (q == v) return true;
  }
  return false;
}

// The firmware generation; FALSE when the device information cannot be read.
BOOL ReadGeneration(const HikvisionCamera& cam, bool* newFirmware) {
  char info[kHikvisionDocSize] = "";
  if (!HikvisionRead(cam, "/System/deviceInfo", info, sizeof(info), CamTiming().recvMs)) {
    QV_ASSERT_FAILF("Hikvision camera %s: no device information", cam.host);
    return FALSE;
  }
  *newFirmware = HikvisionHasRoot(info, "DeviceInfo") && HikvisionIsNewFirmware(info);
  return TRUE;
}

BOOL ReadCapabilities(const HikvisionCamera& cam, char* caps) {
  return HikvisionRead(cam, "/Streaming/channels/1/capabilities", caps, kHikvisionDocSize, CamTiming().recvMs) &&
                 HikvisionHasRoot(caps, "StreamingChannel")
             ? TRUE
             : FALSE;
}

void ReadQuality(const char* caps, bool newFirmware, const char* model, CAMERA_VIDEO_PARAM* video) {
  QvString control;
  HikvisionGetOptionsAsString(caps, "<videoQualityControlType", control);
  if (control == "VBR") {
    const char* pattern = newFirmware ? "<fixedQuality opt=" : "<fixedQuality  opt=";
    QvString value, list;
    HikvisionGetOptionsAsString(caps, pattern, value);
    HikvisionGetOptionsAsStringList(caps, (std::string(pattern) + "\"").c_str(), list);
    video->QualityNameList = newFirmware ? kNewQualityNames : kOldQualityNames;
    video->QualityValue = std::to_string(atoi(value.c_str()) + 1).c_str();
    HikvisionGetQualityStringList(list.c_str(), video->QualityValueList);
    return;
  }
  // The camera's bit-rate range decides whether its encoder takes the
  // largest rate; a camera without one gets the short list.
  long maximum = 0;
  const char* range = strstr(caps, "BitRate min=\"");
  if (range != nullptr) {
    QvString max;
    if (HikvisionGetOptionsAsStringList(range, "max=\"", max)) maximum = strtol(max.c_str(), nullptr, 10);
  }
  QvString current;
  HikvisionGetOptionsAsString(caps, "<constantBitRate", current);
  const char* list =
      maximum > kMaxShortBitRate && strcmp(model, kParamVideoServer) != 0 ? kLongBitRates : kShortBitRates;
  video->QualityValueList = list;
  video->QualityNameList = list;
  HikvisionFindNearBitRate(video->QualityValue, list, current.c_str());
}

void ReadFrameRate(const char* caps, CAMERA_VIDEO_PARAM* video) {
  QvString value, list;
  HikvisionGetOptionsAsString(caps, "<maxFrameRate opt=", value);
  HikvisionGetOptionsAsStringList(caps, "<maxFrameRate opt=\"", list);
  // The camera lists rates down to fractions of a picture a second; the
  // recorder offers them down to one (the entry 100).
  const size_t cut = (list + ";").find(";100;");
  if (cut != std::string::npos) list = list.substr(0, cut + 4).c_str();
  video->FramerateValueList = list;
  HikvisionGenFramerateList(list.c_str(), video->FramerateNameList);
  video->FramerateValue = atoi(value.c_str()) <= 99 ? QvString("100") : value;
}

// Builds the edited channel document element by element: copies the camera's
// text up to and through an edited element's start tag, writes the new value
// and skips the old one. Elements not edited travel with the text around
// them.
class CChannelEditor {
 public:
  explicit CChannelEditor(const char* doc) : m_doc(doc) { m_out[0] = '\0'; }

  // Replaces the value of the first element named name at or after from.
  bool Edit(const char* name, const std::string& value, int from = 0) {
    const char* at = strstr(m_doc + from, name);
    if (at == nullptr || at - m_doc < m_in) return false;  // missing, or before what was copied
    const int offset = static_cast<int>(at - m_doc);
    if (!Append(m_doc + m_in, offset - m_in)) return false;
    m_in = offset;
    int len = m_len;
    if (!HikvisionSetOptionsAsString(m_out, sizeof(m_out), m_doc + m_in, len)) return false;
    m_in += len - m_len;
    m_len = len;
    if (!Append(value.c_str(), static_cast<int>(value.size()))) return false;
    return HikvisionJumpTag(m_doc, m_in) != FALSE;
  }
  // The rest of the camera's document appended; false when it does not fit.
  bool Finish() { return Append(m_doc + m_in, static_cast<int>(strlen(m_doc + m_in))); }
  int Input() const { return m_in; }
  const char* Text() const { return m_out; }

 private:
  bool Append(const char* text, int n) {
    if (n < 0 || m_len + n >= static_cast<int>(sizeof(m_out))) return false;
    memcpy(m_out + m_len, text, static_cast<size_t>(n));
    m_len += n;
    m_out[m_len] = '\0';
    return true;
  }

  const char* m_doc;
  int m_in = 0;
  char m_out[kHikvisionDocSize];
  int m_len = 0;
};

// The edited document into editor; false when an edited element is missing
// or out of order, or the result would not fit the camera's document size.
bool EditChannel(CChannelEditor& editor, const char* channel, bool newFirmware, const CAMERA_VIDEO_PARAM& video) {
  if (video.bFormatChanged) {
    const char* codec = video.VideoFormatValue == COMPRESS_MJPEG   ? "MJPEG"
                        : video.VideoFormatValue == COMPRESS_MPEG4 ? "MPEG4"
                        : video.VideoFormatValue == COMPRESS_H264  ? "H.264"
                                                                   : nullptr;
    if (codec != nullptr && !editor.Edit("videoCodecType", codec)) return false;
  }
  if (video.bResolutionChanged) {
    if (newFirmware) {
      QvString width, height;
      HikvisionParseWidthHeight(video.ResolutionValue.c_str(), width, height);
      if (!editor.Edit("videoResolutionWidth", width) || !editor.Edit("videoResolutionHeight", height)) return false;
    } else if (!editor.Edit("videoResolution", video.ResolutionValue)) {
      return false;
    }
  }
  if (video.bQualityChanged) {
    const bool fixed = IsFixedQuality(video.QualityValue);
    if (!editor.Edit("videoQualityControlType", fixed ? "VBR" : "CBR")) return false;
    const bool edited = fixed ? editor.Edit("fixedQuality", std::to_string(atoi(video.QualityValue.c_str()) - 1))
                              : editor.Edit("constantBitRate", video.QualityValue);
    if (!edited) return false;
  }
  if (video.bFramerateChanged && !editor.Edit("maxFrameRate", video.FramerateValue)) return false;
  if (video.bAudioChanged) {
    // The audio switch is the first "enabled" after the frame rate.
    int from = editor.Input();
    const char* rate = strstr(channel, "maxFrameRate");
    if (rate != nullptr && rate - channel > from) from = static_cast<int>(rate - channel);
    if (!editor.Edit("enabled", video.bEnableAudio ? "true" : "false", from)) return false;
  }
  return editor.Finish();
}

}  // namespace

// Kept as code, not a table: XML capability documents, not key/value pages.
BOOL HikvisionGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const HikvisionCamera cam = Camera(*param);
  bool newFirmware = false;
  if (!ReadGeneration(cam, &newFirmware)) return FALSE;
  char caps[kHikvisionDocSize] = "";
  if (!ReadCapabilities(cam, caps)) return TRUE;

  QvString codec;
  if (!HikvisionGetOptionsAsString(caps, "<videoCodecType opt=", codec)) {
    QV_ASSERT_FAILF("Hikvision camera %s: no codec in the capabilities", param->HostIP);
    return FALSE;
  }
  if (codec == "MJPEG") {
    video->VideoFormatValue = COMPRESS_MJPEG;
    video->VideoFormatList = 1;
  } else if (codec == "MPEG4") {
    video->VideoFormatValue = COMPRESS_MPEG4;
    video->VideoFormatList = 3;
  } else if (codec == "H.264") {
    video->VideoFormatValue = COMPRESS_H264;
    video->VideoFormatList = 4;
  } else {
    video->VideoFormatValue = COMPRESS_NONE;
  }

  if (newFirmware) {
    QvString width, height, list;
    HikvisionGetOptionsAsString(caps, "videoResolutionWidth opt=", width);
    HikvisionGetOptionsAsString(caps, "<videoResolutionHeight opt=", height);
    video->ResolutionValue = (std::string(width) + "x" + std::string(height)).c_str();
    HikvisionGetOptionsAsStringList(caps, "<videoResolutionWidth opt=\"", list);
    HikvisionGenResolutionNameList(list.c_str(), video->ResolutionValueList);
    video->ResolutionNameList = video->ResolutionValueList;
  } else {
    HikvisionGetOptionsAsString(caps, "<videoResolution opt=", video->ResolutionValue);
    HikvisionGetOptionsAsStringList(caps, "<videoResolution opt=\"", video->ResolutionValueList);
    video->ResolutionNameList = video->ResolutionValueList;
  }
  ReadQuality(caps, newFirmware, param->ModelName, video);
  ReadFrameRate(caps, video);
  const BOOL audio = strcmp(param->ModelName, kParamVideoServer) != 0 ? TRUE : FALSE;
  video->bHasAudio = audio;
  video->bEnableAudio = audio;
  return TRUE;
}

// Kept as code, not a table: the write edits and puts back the camera's own channel document.
BOOL HikvisionSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const HikvisionCamera cam = Camera(*param);
  bool newFirmware = false;
  if (!ReadGeneration(cam, &newFirmware)) return FALSE;
  char channel[kHikvisionDocSize] = "";
  if (!HikvisionRead(cam, "/Streaming/channels/1", channel, sizeof(channel), CamTiming().recvMs)) return FALSE;
  char caps[kHikvisionDocSize] = "";
  if (!ReadCapabilities(cam, caps)) return FALSE;

  CChannelEditor editor(channel);
  if (!EditChannel(editor, channel, newFirmware, *video)) {
    QV_ASSERT_FAILF("Hikvision camera %s: channel document not editable", param->HostIP);
    return FALSE;
  }
  BOOL result = FALSE;
  if (HikvisionPut(cam, "/Streaming/channels/1", editor.Text(), CamTiming().recvMs)) {
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    result = IPCamSaveVideoParamInIni(param, video, &flags);
  }
  // The camera restarts its encoder on a new channel document.
  CamSleepMs(CamTiming().putSettleMs);
  return result;
}
