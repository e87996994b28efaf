// The Appro encoder settings, read and written through the command page.
// Reading runs in rounds: the cameras answer their parameter page
// unreliably while they restart an encoder, so a round that misses a value
// is repeated (up to fifteen rounds, failurePauseMs apart).
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/Appro/ApproIPCamInfo.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr DWORD kStepPauseMs = 10;
constexpr int kMaxRounds = 15;
constexpr size_t kValueLimit = 19;
constexpr size_t kBitRateLimit = 9;
constexpr int kLowestBitRate = 63;
constexpr int kHighestJpegQuality = 5;

const char kAvcRateNames[] = "64 Kbps;128 Kbps;256 Kbps;512 Kbps;768 Kbps;1 Mbps;1.5 Mbps;2 Mbps;3 Mbps;4 Mbps";
const char kAvcRates[] = "64;128;256;512;768;1024;1500;2000;3000;4000";
const char kMpeg4RateNames[] =
    "64 Kbps;128 Kbps;256 Kbps;512 Kbps;768 Kbps;1 Mbps;1.5 Mbps;2 Mbps;3 Mbps;4 Mbps;6 Mbps;8 Mbps";
const char kMpeg4Rates[] = "64;128;256;512;768;1024;1500;2000;3000;4000;6000;8000";

bool IsFileFormatModel(const char* name) { return strcmp(name, "GLS-2301H") == 0 || strcmp(name, "GLC-1610H") == 0; }

CAMERA_PARAM_INI FormatOnly(bool on) { return CAMERA_PARAM_INI{on ? TRUE : FALSE, FALSE, FALSE, FALSE, FALSE}; }

// A value for the command page: the camera's own list entries pass as they stand.
QvString Q(const QvString& value) { return CamPercentEncode(value.c_str(), "-._~"); }

class CReader {
 public:
  CReader(const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video)
      : m_param(param), m_video(video), m_row(kApproModels.At(ApproGetModelIndex(param->ModelName))) {}

  // False when the call must end with FALSE (the format could not be read).
  bool Round() {
    Int("supportavc", m_supportavc);
    Int("supportmultiprofile", m_multiprofile);
    if (!Int("supportmpeg4", m_supportmpeg4)) {
      ++m_failures;
      return true;
    }
    CamSleepMs(kStepPauseMs);
    if (m_supportmpeg4) {
      if (!Int("format", m_format) || !Int("mpeg4desired", m_mpeg4desired)) return false;
      m_video->VideoFormatList = 3;
    } else if (strcmp(m_row->Name, "GLC-1602H") != 0) {
      m_video->VideoFormatList =
          (strstr(m_row->VideoCodecDesc, "MJPEG") ? 1 : 0) | (strstr(m_row->VideoCodecDesc, "H264") ? 4 : 0);
    } else {
      if (m_video->VideoFormatValue == COMPRESS_H264) ApproSendCGI(m_param, "avccenable=0");
      const bool read = m_supportavc && Int("avccenable", m_avccenable);
      m_video->VideoFormatList = read ? 5 : 1;
    }
    CurrentFormat();
    CamSleepMs(kStepPauseMs);
    const eCompressType value = m_video->VideoFormatValue;
    if (value == COMPRESS_H264 && m_avccenable == 0) {
      H264Lists();
    } else if (value == COMPRESS_MJPEG && m_mpeg4desired == 0) {
      JpegLists();
    } else if (value == COMPRESS_MPEG4 && m_mpeg4desired != 0) {
      Mpeg4Lists();
    }
    return true;
  }
  bool Again() const { return m_failures >= 1 && m_failures < kMaxRounds; }

 private:
  bool Int(const char* name, int& value) { return ApproGetCameraParaAsInt(m_param, name, value) != FALSE; }
  bool Text(const char* name, QvString& value) { return ApproGetCameraParaAsString(m_param, name, value) != FALSE; }

  void CurrentFormat() {
    if (IsFileFormatModel(m_row->Name)) {
      CAMERA_PARAM_INI flags = FormatOnly(true);
      if (!IPCamLoadVideoParamFromIni(m_param, m_video, &flags)) m_video->VideoFormatValue = COMPRESS_MJPEG;
      if (m_video->VideoFormatValue == COMPRESS_H264) m_avccenable = 0;
      if (m_video->VideoFormatValue == COMPRESS_MJPEG) m_mpeg4desired = 0;
      if (m_video->VideoFormatValue == COMPRESS_MPEG4) m_mpeg4desired = 1;
    } else if (m_supportavc) {
      m_video->VideoFormatValue = m_avccenable == 0 ? COMPRESS_H264 : COMPRESS_MJPEG;
    } else {
      m_video->VideoFormatValue = static_cast<eCompressType>(m_format);
    }
  }

  void H264Lists() {
    CAMERA_VIDEO_PARAM& v = *m_video;
    if (!Text("avcresolutionname.all", v.ResolutionNameList) || !Text("avcresolution", v.ResolutionValue) ||
        !Text("avcqualityname.all", v.QualityNameList) || !Text("avcquality", v.QualityValue) ||
        !Text("avcframeratename.all", v.FramerateNameList) || !Text("avcframerate", v.FramerateValue)) {
      return;
    }
    int avcc = 0;
    Int("avccenable", avcc);
    if (avcc != 0 && strcmp(m_row->Name, "GLC-1602H") != 0) {
      v.QualityNameList = kAvcRateNames;
      v.QualityValueList = kAvcRates;
      Text("avccvalue", v.QualityValue);
    } else {
      ApproGenerateValueList(v.QualityNameList.c_str(), v.QualityValueList);
    }
    ApproGenerateValueList(v.ResolutionNameList.c_str(), v.ResolutionValueList);
    ApproGenerateValueList(v.FramerateNameList.c_str(), v.FramerateValueList);
    Audio(false);
  }

  void JpegLists() {
    CAMERA_VIDEO_PARAM& v = *m_video;
    bool current = false;
    if (m_row->CamNum > 1) {
      current = ApproGetMultiChannelCameraParaAsString(m_param, "getliveresolution", v.ResolutionValue) != FALSE;
      current = ApproGetMultiChannelCameraParaAsString(m_param, "getlivequality", v.QualityValue) != FALSE || current;
    } else if (m_multiprofile) {
      current = Text("jpegresolution.1", v.ResolutionValue);
      current = Text("jpegquality.1", v.QualityValue) || current;
    } else {
      current = Text("liveresolution", v.ResolutionValue);
      current = Text("livequality", v.QualityValue) || current;
    }
    if (current && Text("resolutionname.all", v.ResolutionNameList) && Text("qualityname.all", v.QualityNameList)) {
      ApproGenerateValueList(v.ResolutionNameList.c_str(), v.ResolutionValueList);
      ApproGenerateValueList(v.QualityNameList.c_str(), v.QualityValueList);
      Audio(true);
      return;
    }
    ++m_failures;
  }

  void Mpeg4Lists() {
    CAMERA_VIDEO_PARAM& v = *m_video;
    if (!Text("mpeg4resname.all", v.ResolutionNameList) || !Text("mpeg4resolution", v.ResolutionValue) ||
        !Text("mpeg4qualityname.all", v.QualityNameList) || !Text("mpeg4quality", v.QualityValue) ||
        !Text("mpeg4frameratename.all", v.FramerateNameList) || !Text("mpeg4framerate", v.FramerateValue)) {
      ++m_failures;
      return;
    }
    ApproGenerateValueList(v.ResolutionNameList.c_str(), v.ResolutionValueList);
    int cenable = 0;
    Int("mpeg4cenable", cenable);
    if (cenable != 0) {
      v.QualityNameList = kMpeg4RateNames;
      v.QualityValueList = kMpeg4Rates;
      Text("mpeg4cvalue", v.QualityValue);
    } else {
      ApproGenerateValueList(v.QualityNameList.c_str(), v.QualityValueList);
    }
    ApproGenerateValueList(v.FramerateNameList.c_str(), v.FramerateValueList);
    Audio(true);
  }

  void Audio(bool codecRule) {
    CamSleepMs(kStepPauseMs);
    int has = m_video->bHasAudio, enabled = m_video->bEnableAudio;
    const bool read = Int("supportaudio", has) && Int("audioenable", enabled);
    m_video->bHasAudio = has != 0 ? TRUE : FALSE;
    m_video->bEnableAudio = enabled != 0 ? TRUE : FALSE;
    if (!read) {
      ++m_failures;
      return;
    }
    m_failures = 0;
    if (codecRule && m_row->AudioCodec == 0) m_video->bHasAudio = m_video->bEnableAudio = FALSE;
  }

  const LITE_CONNECT_PARAM* m_param;
  CAMERA_VIDEO_PARAM* m_video;
  const LITE_MODEL_PARAM* m_row;
  int m_supportmpeg4 = 0, m_supportavc = 0, m_multiprofile = 0, m_format = 0, m_mpeg4desired = 0, m_avccenable = 0;
  int m_failures = 0;
};

// The names of a resolution list, each marked as offering no sub-stream.
QvString NoSubstream(const QvString& names) {
  QvString out;
  QvStrings parts;
  names.Token(parts, ";");
  for (const QvString& name : parts) {
    if (name.empty()) continue;
    if (!out.empty()) out += ";";
    out += name + "(no substream)";
  }
  return out;
}

}  // namespace

// Kept as code, not a table: it logs in and reads in rounds until the camera's answers settle.
BOOL ApproGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  // The table's codec, channel and audio columns are needed: an unknown model is refused.
  if (ApproGetModelIndex(param->ModelName) < 0) return FALSE;
  if (ApproSendCGI(param, ApproLoginCommand(param->UserName, param->Password).c_str())) {
    CamSleepMs(kStepPauseMs);
    CReader reader(param, video);
    do {
      if (!reader.Round()) return FALSE;
      CamSleepMs(CamTiming().failurePauseMs);
    } while (reader.Again());
  }
  if (strcmp(param->ModelName, "GLC-1701/IR") == 0 && video->VideoFormatValue == COMPRESS_MPEG4) {
    video->ResolutionNameList = NoSubstream(video->ResolutionNameList);
  }
  return TRUE;
}

// Kept as code, not a table: the orders follow the codecs the camera reports enabled and the model's file format.
BOOL ApproSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  const LITE_MODEL_PARAM* row = kApproModels.At(ApproGetModelIndex(param->ModelName));
  if (row == nullptr) return FALSE;
  if (!ApproSendCGI(param, ApproLoginCommand(param->UserName, param->Password).c_str())) return FALSE;
  int supportavc = 0, avcc = 0, mpeg4c = 0;
  ApproGetCameraParaAsInt(param, "supportavc", supportavc);
  ApproGetCameraParaAsInt(param, "avccenable", avcc);
  ApproGetCameraParaAsInt(param, "mpeg4cenable", mpeg4c);
  // Values longer than the camera's fields are refused, not cut.
  if (video->ResolutionValue.size() > kValueLimit || video->FramerateValue.size() > kValueLimit ||
      video->QualityValue.size() > kValueLimit) {
    return FALSE;
  }
  const QvString res = video->ResolutionValue.empty() ? QvString("0") : Q(video->ResolutionValue);
  const QvString rate = video->FramerateValue.empty() ? QvString("0") : Q(video->FramerateValue);
  QvString quality = !video->QualityValue.empty() ? Q(video->QualityValue)
                     : avcc != 0 || mpeg4c != 0   ? QvString("1024")
                                                  : QvString("0");
  const bool changed = video->bFramerateChanged != FALSE;
  const long ch = param->Channel;
  const bool fileFormat = IsFileFormatModel(row->Name);
  QvString command;
  switch (video->VideoFormatValue) {
    case COMPRESS_H264:
      if (strcmp(row->Name, "GLC-1602H") == 0 || avcc == 0) {
        command = changed ? QvString().Format("avcresolution=%s&avcquality=%s&avcframerate=%s&avccenable=0",
                                              res.c_str(), quality.c_str(), rate.c_str())
                          : QvString("avcresolution=0&avcquality=0&avcframerate=0&avccenable=0");
      } else if (!changed) {
        command = "avcresolution=0&avccvalue=1024&avcframerate=0&avccenable=1";
      } else if (atoi(quality.c_str()) > kLowestBitRate) {
        command.Format("avcresolution=%s&avccvalue=%s&avcframerate=%s&avccenable=1", res.c_str(), quality.c_str(),
                       rate.c_str());
      } else {
        int current = 0;
        ApproGetCameraParaAsInt(param, "avccvalue", current);
        command.Format("avcresolution=%s&avccvalue=%d&avcframerate=%s&avccenable=1", res.c_str(), current,
                       rate.c_str());
      }
      break;
    case COMPRESS_MJPEG: {
      int format = 0;
      if (!ApproGetCameraParaAsInt(param, "format", format)) return FALSE;
      if (atoi(quality.c_str()) > kHighestJpegQuality) quality = "0";
      if (supportavc != 0) {
        command = changed ? QvString("resolution=1&quality=0")
                          : QvString().Format("resolution=%s&quality=%s", res.c_str(), quality.c_str());
        if (!fileFormat) command += "&avccenable=1";
      } else if (strcmp(row->Name, "GLS-2104") == 0) {
        command.Format("resolution=%ld:%s&quality=%ld:%s", ch, res.c_str(), ch, quality.c_str());
      } else if (row->CamNum > 1) {
        command.Format("imageformat=0&resolution=%ld:%s&quality=%ld:%s", ch, res.c_str(), ch, quality.c_str());
      } else {
        command.Format("imageformat=0&resolution=%s&quality=%s", res.c_str(), quality.c_str());
      }
      break;
    }
    case COMPRESS_MPEG4: {
      int format = 0;
      if (!ApproGetCameraParaAsInt(param, "format", format)) return FALSE;
      if (mpeg4c != 0) {
        if (quality.size() > kBitRateLimit) return FALSE;
        const QvString bitRate = atoi(quality.c_str()) <= kLowestBitRate ? QvString("1024") : quality;
        command = changed ? QvString().Format(
                                "imageformat=1&mpeg4resolution=%s&mpeg4cvalue=%s&mpeg4framerate=%s&mpeg4cenable=1",
                                res.c_str(), bitRate.c_str(), rate.c_str())
                          : QvString().Format(
                                "imageformat=1&mpeg4resolution=%s&mpeg4cvalue=%s&mpeg4framerate=0"
                                "&mpeg4cenable=1",
                                res.c_str(), bitRate.c_str());
      } else {
        command = changed ? QvString().Format(
                                "imageformat=1&mpeg4resolution=%s&mpeg4quality=%s&mpeg4framerate=%s&mpeg4cenable=0",
                                res.c_str(), quality.c_str(), rate.c_str())
                          : QvString().Format(
                                "imageformat=1&mpeg4resolution=%s&mpeg4quality=%s&mpeg4framerate=0"
                                "&mpeg4cenable=0",
                                res.c_str(), quality.c_str());
      }
      break;
    }
    default: QV_ASSERT_FAILF("Appro camera: format %d", video->VideoFormatValue); return FALSE;
  }
  if (row->AudioCodec != 0) {
    const int audio = video->bEnableAudio ? 1 : 0;
    command += QvString().Format("&audiostream=%d&audioenable=%d", audio, audio);
  }
  const BOOL sent = ApproSendCGI(param, command.c_str());
  CAMERA_PARAM_INI flags = FormatOnly(fileFormat);
  const BOOL saved = IPCamSaveVideoParamInIni(param, video, &flags);
  // The camera restarts its encoder after a settings command.
  CamSleepMs(CamTiming().codecSettleMs);
  return sent && saved ? TRUE : FALSE;
}
