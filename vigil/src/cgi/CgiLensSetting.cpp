// "lens_setting" and "lens_setting_update": each channel's panoramic-lens
// switch and mounting position in "lenssetting.ini", which the daemon's
// live viewers straighten the picture by; and their reset on a camera
// change.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "cgi/CgiCameraRecord.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiStreamSettings.h"
#include "cgi/CgiText.h"

namespace {

const char* const kLensFile = "lenssetting.ini";
// The daemon keeps a position in 16 bytes.
constexpr size_t kPositionMax = 15;

void PlainError(const char* message) {
  CgiHeaderLines("text/plain");
  printf("<html><head><title>Error</title></head><body><H1> %s</H1></body></html>\n", message);
}

// The position stored for the page's text: the text when it names the
// ceiling or the ground and fits the daemon's field, the word it names when
// it is longer, else "Wall".
std::string Position(const char* text) {
  for (const char* word : {"Ceiling", "Ground"}) {
    if (strstr(text, word) != nullptr) return strlen(text) <= kPositionMax ? text : word;
  }
  return "Wall";
}

// A text that an ini line can keep: no CR, LF or escaped NUL.
bool Storable(const char* name) {
  const char* text = getval(name);
  return text != nullptr && strpbrk(text, "\r\n") == nullptr && !getvalhasnul(name);
}

// The whole listing; 1 when a file is missing, 2 when one does not load,
// 3 when another owner kept one's lock.
int GetLensSetting() {
  char* lensPath = GetIniLocation(kLensFile, INI_PERM_RO);
  char* cameraPath = GetIniLocation("camera.ini", INI_PERM_RO);
  int result = lensPath == nullptr || cameraPath == nullptr ? 1 : 0;
  std::unique_ptr<CIniFile> lens, cameras;
  if (result == 0) {
    lens.reset(new CIniFile(lensPath, INI_MODE_RO));
    if (!lens->LockBusy()) cameras.reset(new CIniFile(cameraPath, INI_MODE_RO));
    if (!cameras || cameras->LockBusy()) result = 3;
    else if (!lens->IsOpened() || !cameras->IsOpened()) result = 2;
  }
  free(lensPath);
  free(cameraPath);
  if (result != 0) return result;
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  for (int i = 0; i < NUM_OF_IPCAM; ++i) {
    const std::string section = CgiCameraSection(i);
    std::string position = lens->GetValue("CameraPosition", section);
    if (position != "Ceiling" && position != "Ground") position = "Wall";
    printf(
        "    <IPCamera>        <ChannelIndex>%d</ChannelIndex>        <CameraName>%s</CameraName>"
        "        <Enable>%s</Enable>        <CameraPosition>%s</CameraPosition>    </IPCamera>",
        i, CgiEscaped(cameras->GetValue("CameraName", section), 1023, 1024).c_str(),
        CgiEscaped(lens->GetValue("Enable", section), 1023, 1024).c_str(), CgiEscaped(position, 1023, 1024).c_str());
  }
  printf("</Root>\n");
  return 0;
}

}  // namespace

int cgi_ipcam_lens_setting() {
  const int result = GetLensSetting();
  if (result == 3) {
    CgiHeaderLines("text/html");
    printf("<html><head><title>Error</title></head><body><h1>Get IPCam Lens Settings busy</h1></body></html>\n");
  } else if (result != 0) {
    CgiHeaderLines("text/html");
    printf("<html><head><title>Error</title></head><body><h1>Get IPCam Lens Settings failed(%d)</h1></body></html>\n",
           result);
  }
  return 0;
}

int cgi_ipcam_lens_setting_update() {
  bool valid = false;
  const int ch = CgiChannelIndexParam("ChannelIndex", &valid);
  if (!valid) {
    PlainError("Channel Index is not Valid!!");
    return 0;
  }
  // A CR or LF would start a line of its own in the file.
  if (!Storable("Enable") || !Storable("CameraPosition")) {
    PlainError("getval Fail!!");
    return 0;
  }
  char* path = GetIniLocation(kLensFile, INI_PERM_RW);
  if (path == nullptr) {
    CgiErrorPage("Can't open <em>lenssetting.ini</em>");
    return 0;
  }
  CIniFile ini(path, INI_MODE_RW);
  free(path);
  if (!ini.IsOpened()) {
    PlainError(ini.LockBusy() ? "Ini file busy!!" : "Ini file Open Fail!!");
    return 0;
  }
  const std::string section = CgiCameraSection(ch);
  ini.SetValue("Enable", getval("Enable"), section);
  ini.SetValue("CameraPosition", Position(getval("CameraPosition")), section);
  if (!ini.FlushToFile()) {
    PlainError("Ini file Save Fail!!");
    return 0;
  }
  NotifyBackupConfToFlash(kLensFile);
  CgiSendCommand(ch + 1, "LENSUPDATED");
  CgiHeaderLines("text/plain");
  printf("Lens Update OK\n");
  return 0;
}

BOOL ClearLensSetting(int channel_index) {
  char* path = GetIniLocation(kLensFile, INI_PERM_RW);
  if (path == nullptr) {
    QV_ASSERT_FAILF("%s not located", kLensFile);
    return FALSE;
  }
  CIniFile ini(path, INI_MODE_RW);
  free(path);
  if (!ini.IsOpened()) {
    QV_ASSERT_FAILF("%s not opened", kLensFile);
    return FALSE;
  }
  const std::string section = CgiCameraSection(channel_index);
  ini.SetValue("Enable", "0", section);
  ini.SetValue("CameraPosition", "Wall", section);
  if (!ini.FlushToFile()) return FALSE;
  NotifyBackupConfToFlash(kLensFile);
  return TRUE;
}
