// "recordingmode_xml", "recordingmode_update" and
// "recordingmode_schedule_update": the recording mode in
// "recordingmode.ini" (section "RecordingMode"), which the daemon's
// scheduler reloads on "RECMODE".
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiScheduleFile.h"
#include "cgi/CgiText.h"
#include "core/CamMsg.h"
#include "core/IPCamConstLite.h"

namespace {

const char* const kModeSection = "RecordingMode";
const char* const kCantOpen = "Can't open <em>recordingmode.ini</em>";
// "Mode" is judged on its first characters only.
constexpr size_t kModeChars = 15;

int ChannelCount() { return std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); }

std::string CameraKey(int channel) { return "Camera" + std::to_string(channel); }

// The recording-mode form of either update page.
struct ModeForm {
  std::string mode;
  int cameras[MAX_NUM_OF_IPCAM] = {0};
  int autoRecycle = 0;
  int keepDays = 0;
  int keepDaysDays = -1;

  // missingMode: the mode when the form has none; daysWithoutKeep: the days
  // when "keepdayenable" is absent.
  void Read(const char* missingMode, int daysWithoutKeep) {
    const char* m = getval("Mode");
    if (m == nullptr) {
      mode = missingMode;
    } else {
      const std::string first(m, strnlen(m, kModeChars));
      mode = first == "Always" || first == "Schedule" ? first : "No";
    }
    for (int ch = 1; ch <= ChannelCount(); ++ch) cameras[ch - 1] = CgiIntParam(CameraKey(ch).c_str(), 0) == 1 ? 1 : 0;
    autoRecycle = getval("autorecycle") != nullptr ? 1 : 0;
    keepDays = getval("keepdayenable") != nullptr ? 1 : 0;
    keepDaysDays = keepDays ? std::max(0, CgiIntParam("keepday", -1)) : daysWithoutKeep;
  }

  void WriteCameras(CIniFile& ini) const {
    for (int ch = 1; ch <= ChannelCount(); ++ch) ini.SetValue(CameraKey(ch), cameras[ch - 1], kModeSection);
    ini.SetValue("AutoRecycle", autoRecycle, kModeSection);
    ini.SetValue("KeepDays", keepDays, kModeSection);
  }
};

// The redirect page of both update commands (a tab before the meta line,
// a closing body tag).
void Redirect(const char* page) {
  CgiHeaderLines("text/html");
  printf("<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n");
  printf("<body onLoad=\"javescript:document.location.href='%s'\"></body>\n</html>\n", page);
}

// A stored integer key differs from value; a missing one always does.
bool Differs(CIniFile& ini, const char* key, int value) {
  const std::string stored = ini.GetValue(key, kModeSection);
  return stored.empty() || atoi(stored.c_str()) != value;
}

}  // namespace

int cgi_ipcam_recordingmode_xml() {
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", false, &busy);
  if (!ini) {
    CgiErrorPage(busy ? CgiCantOpenText("recordingmode.ini", true).c_str() : kCantOpen);
    return 0;
  }
  // The stored texts are the pages' own words, but the file is editable.
  auto text = [&ini](const char* key) {
    const std::string v = ini->GetValue(key, kModeSection);
    return CgiEscaped(v, v.size(), static_cast<int>(v.size() * 6 + 1));
  };
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n  <RecordingMode>\n");
  printf("    <Mode>%s</Mode>\n", text("Mode").c_str());
  for (int ch = 1; ch <= ChannelCount(); ++ch) {
    const std::string key = CameraKey(ch);
    printf("    <%s>%d</%s>\n", key.c_str(), ini->GetIntValue(key, kModeSection, 0), key.c_str());
  }
  printf("    <AutoRecycle>%d</AutoRecycle>\n", ini->GetIntValue("AutoRecycle", kModeSection, 0));
  printf("    <KeepDays>%d</KeepDays>\n", ini->GetIntValue("KeepDays", kModeSection, 0));
  printf("    <KeepDaysDays>%d</KeepDaysDays>\n", ini->GetIntValue("KeepDaysDays", kModeSection, 0));
  printf("    <Mode2>%s</Mode2>\n", text("Mode2").c_str());
  printf("  </RecordingMode>\n</Root>\n");
  return 0;
}

int cgi_ipcam_recordingmode_update() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  ModeForm form;
  form.Read("", -1);
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", true, &busy);
  if (!ini) {
    CgiErrorPage(busy ? CgiCantOpenText("recordingmode.ini", true).c_str() : kCantOpen);
    return 0;
  }
  ini->SetValue("Mode", form.mode, kModeSection);
  form.WriteCameras(*ini);
  if (form.keepDaysDays > 0) ini->SetValue("KeepDaysDays", form.keepDaysDays, kModeSection);
  if (!ini->FlushToFile()) {
    CgiErrorPage(kCantOpen);
    return 0;
  }
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "RECMODE");
  Redirect("/web/nvr/recordingmode_4ch.html");
  return 0;
}

int cgi_ipcam_recordingmode_schedule_update() {
  switch (CgiReplaceSchedule()) {
    case CgiScheduleResult::kFailed: return 0;
    case CgiScheduleResult::kReplaced:
      NotifyBackupConfToFlash(nullptr);
      CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "RECSCHE");
      break;
    case CgiScheduleResult::kNotLoadable:
    case CgiScheduleResult::kNotReplaced: break;  // the mode is stored all the same
  }
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  ModeForm form;
  form.Read("Schedule", 7);
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", true, &busy);
  if (!ini) {
    CgiErrorPage(busy ? CgiCantOpenText("recordingmode.ini", true).c_str() : kCantOpen);
    return 0;
  }
  ini->SetValue("Mode2", form.mode, kModeSection);
  bool changed = true;
  if (ini->GetValue("Mode", kModeSection) != "Always") {
    ini->SetValue("Mode", form.mode, kModeSection);
  } else {
    // Manual recording holds the mode; only the disk switches count.
    changed = Differs(*ini, "AutoRecycle", form.autoRecycle) || Differs(*ini, "KeepDays", form.keepDays) ||
              Differs(*ini, "KeepDaysDays", form.keepDaysDays);
  }
  form.WriteCameras(*ini);
  ini->SetValue("KeepDaysDays", form.keepDaysDays, kModeSection);
  if (!ini->FlushToFile()) {
    CgiErrorPage(kCantOpen);
    return 0;
  }
  NotifyBackupConfToFlash(nullptr);
  if (changed) CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "RECMODE");
  Redirect("/web/nvr/ipcam_schedule-beta.html");
  return 0;
}
