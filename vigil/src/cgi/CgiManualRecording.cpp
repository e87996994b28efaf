// "manual_recording", "manual_recording_update" and "start_always": manual
// recording is the mode "Always" with every camera flag set in
// "recordingmode.ini"; stopping it puts back the schedule page's mode,
// kept in "Mode2".
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/CamMsg.h"
#include "core/IPCamConstLite.h"

namespace {

const char* const kSection = "RecordingMode";

int response404(bool busy = false) {
  CgiErrorPage(CgiCantOpenText("recordingmode.ini", busy).c_str());
  return 0;
}

void RecordAlways(CIniFile& ini) {
  ini.SetValue("Mode", "Always", kSection);
  for (int ch = 1; ch <= std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); ++ch) {
    ini.SetValue("Camera" + std::to_string(ch), 1, kSection);
  }
}

}  // namespace

int cgi_manual_recording() {
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", false, &busy);
  if (!ini) return response404(busy);
  CgiHeaderLines("text/plain");
  printf("%s manual recording\n", ini->GetValue("Mode", kSection) == "Always" ? "start" : "stop");
  return 0;
}

int cgi_manual_recording_update() {
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", true, &busy);
  if (!ini) return response404(busy);
  const bool start = CgiIntParam("enableManual", 0) > 0;
  if (start) RecordAlways(*ini);
  else ini->SetValue("Mode", ini->GetValue("Mode2", kSection), kSection);
  if (!ini->FlushToFile()) return response404();
  NotifyBackupConfToFlash(nullptr);
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, start ? "STARTMANUREC" : "STOPMANUREC");
  return cgi_manual_recording();
}

int cgi_start_always_recording() {
  // No daemon command: the daemon takes the mode at its next reload.
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", true, &busy);
  bool ok = false;
  if (ini) {
    RecordAlways(*ini);
    ok = ini->FlushToFile();
  }
  CgiHeaderLines("text/plain");
  printf("%s\n", ok ? "ok" : busy ? "busy" : "failed");
  return 0;
}
