// STAND-IN resets of the sub-stream and lens settings, until their commands are
// built.
#include <memory>
#include <string>

#include "base/Globals.h"
#include "cgi/CgiStreamSettings.h"
#include "cgi/CgiText.h"

namespace {

BOOL Reset(const char* file, int ch, bool lens) {
  if (ch < 0 || ch >= NUM_OF_IPCAM) return FALSE;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(file, true);
  if (!ini) return FALSE;
  const std::string section = CgiCameraSection(ch);
  ini->SetValue("Enable", 0, section);
  if (lens) ini->SetValue("CameraPosition", "Wall", section);
  return ini->FlushToFile();
}

}  // namespace

BOOL Clear2ndStreamSetting(int channel_index) { return Reset("dualstreaming.ini", channel_index, false); }
BOOL ClearLensSetting(int channel_index) { return Reset("lenssetting.ini", channel_index, true); }
