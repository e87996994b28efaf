// Saved video settings of a channel in "cameraparam.ini".
#include <cstdlib>
#include <string>

#include "base/IniFile.h"
#include "base/utils.h"
#include "core/IPCamInfo.h"

namespace {

constexpr const char* kFileName = "cameraparam.ini";
// Longest resolution, frame-rate or quality value taken from the file.
constexpr size_t kMaxValue = 31;

// A value with a line break would end its line in the file and could forge
// further keys.
bool OneLine(const QvString& value) { return value.find_first_of("\r\n") == std::string::npos; }

// A text value: false when missing or empty.
bool TakeText(CIniFile& ini, const char* key, const std::string& section, QvString* out) {
  std::string v = ini.GetValue(key, section);
  if (v.empty()) return false;
  *out = v.substr(0, kMaxValue).c_str();
  return true;
}

}  // namespace

BOOL IPCamSaveVideoParamInIni(const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video, CAMERA_PARAM_INI* flags) {
  if (param == nullptr || video == nullptr || flags == nullptr) return FALSE;
  if ((flags->ResolutionInIni && !OneLine(video->ResolutionValue)) ||
      (flags->FramerateInIni && !OneLine(video->FramerateValue)) ||
      (flags->QualityInIni && !OneLine(video->QualityValue)))
    return FALSE;
  char* path = GetIniLocation(kFileName, INI_PERM_RW);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RW);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string section = CameraIniSection(param->ID);
  ini.SetValue("Manufacturer", static_cast<int>(param->Manufacturer), section);
  if (flags->VideoFormatInIni) ini.SetValue("VideoFormat", static_cast<int>(video->VideoFormatValue), section);
  if (flags->ResolutionInIni) ini.SetValue("Resolution", video->ResolutionValue.c_str(), section);
  if (flags->FramerateInIni) ini.SetValue("Framerate", video->FramerateValue.c_str(), section);
  if (flags->QualityInIni) ini.SetValue("Quality", video->QualityValue.c_str(), section);
  if (flags->EnableAudioInIni) ini.SetValue("EnableAudio", static_cast<int>(video->bEnableAudio), section);
  if (!ini.FlushToFile()) return FALSE;
  NotifyBackupConfToFlash(kFileName);
  return TRUE;
}

BOOL IPCamLoadVideoParamFromIni(const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video, CAMERA_PARAM_INI* flags) {
  if (param == nullptr || video == nullptr || flags == nullptr) return FALSE;
  char* path = GetIniLocation(kFileName, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string section = CameraIniSection(param->ID);
  // Settings saved for another family mean nothing to this one.
  const int family = ini.GetIntValue("Manufacturer", section, 0);
  if (family == 0 || family != param->Manufacturer) return FALSE;

  if (flags->VideoFormatInIni) {
    int format = ini.GetIntValue("VideoFormat", section, -1);
    if (format == -1) return FALSE;
    video->VideoFormatValue = (format >= 1 && format <= 3) ? static_cast<eCompressType>(format) : COMPRESS_MJPEG;
  }
  if (flags->ResolutionInIni && !TakeText(ini, "Resolution", section, &video->ResolutionValue)) return FALSE;
  if (flags->FramerateInIni && !TakeText(ini, "Framerate", section, &video->FramerateValue)) return FALSE;
  if (flags->QualityInIni && !TakeText(ini, "Quality", section, &video->QualityValue)) return FALSE;
  if (flags->EnableAudioInIni) {
    int audio = ini.GetIntValue("EnableAudio", section, -1);
    if (audio == -1) return FALSE;
    video->bEnableAudio = audio == 1 ? TRUE : FALSE;
  }
  return TRUE;
}
