#include "cgi/CgiScheduleFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/AtomicFile.h"
#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/lockfile.h"
#include "base/utils_files.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/IPCamConstLite.h"
#include "record/DaySchedule.h"
#include "record/ScheduleIniFile.h"

namespace {

bool Loads(const std::string& path) {
  ScheduleIniFile file(path.c_str());
  if (!file.IsInitialized()) return false;
  DaySchedule work;
  for (int ch = 0; ch < std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); ++ch) {
    ScheduleData sched;
    if (!file.getSchedule(ch, sched) || !work.Load(sched.daySched)) return false;
    for (const QvStrings& week : sched.weekSched) {
      if (!work.Load(week)) return false;
    }
  }
  return true;
}

void WriteScheduleKind() {
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("recordingmode.ini", true);
  if (!ini) return;  // the kind stays as it was
  const char* mode = getval("schedule_mode");
  ini->SetValue("ScheduleMode", mode != nullptr && strcmp(mode, "week") == 0 ? "week" : "day", "RecordingMode");
  ini->FlushToFile();
}

}  // namespace

CgiScheduleResult CgiReplaceSchedule() {
  char* located = GetIniLocation("schedule.ini", INI_PERM_RW);
  if (located == nullptr) {
    CgiErrorPage("Can't open <em>schedule.ini</em>");
    return CgiScheduleResult::kFailed;
  }
  const std::string path = located;
  free(located);
  const char* data = getval("schedule_data");
  if (data == nullptr) {
    CgiErrorPage("There are no schedule_data!");
    return CgiScheduleResult::kFailed;
  }
  CQvFileReplacement replacement;
  if (!replacement.Prepare(path, data)) {
    CgiErrorPage(("Can't open <em>" + path + "</em>").c_str());
    return CgiScheduleResult::kFailed;
  }
  WriteScheduleKind();
  if (!Loads(replacement.TempPath())) return CgiScheduleResult::kNotLoadable;

  const std::string lock = LockFileNameFor("schedule.ini");
  const int locked = lockfile_create(lock.c_str(), kCgiLockRetries, LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID);
  if (locked != LOCKFILE_OK) {
    CgiErrorPage(locked == LOCKFILE_ERR_BUSY ? CgiCantOpenText("schedule.ini", true).c_str() : kCgiScheduleNotReplaced);
    return CgiScheduleResult::kFailed;
  }
  const bool replaced = replacement.Commit();
  lockfile_remove(lock.c_str());
  return replaced ? CgiScheduleResult::kReplaced : CgiScheduleResult::kNotReplaced;
}
