// "event_update": the event-rules page's whole new "eventaction.ini", from
// the page's numbering into the stored one; the daemon reloads the rules on
// "EVTACT".
//
// The file's lock is held from before the text is written until the
// converted file has replaced it: the text goes to a temporary file beside
// it, is converted there and renamed over the file, so the event engine
// never loads the page's numbers, and a failure leaves the old rules.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/QvString_linux.h"
#include "base/lockfile.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiEventRules.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/CamMsg.h"
#include "events/MailSettings.h"

namespace {

void PlainLine(const char* line) {
  CgiHeaderLines("text/plain");
  printf("%s\n", line);
}

// The actions of one rule into the stored numbering; false, changing
// nothing, without a section name or an "ActionCount".
bool RemappingActionType(CIniFile& ini, const std::string& section) {
  if (section.empty()) return false;
  const int count = ini.GetIntValue("ActionCount", section, -1);
  if (count == -1) return false;
  // The action keys the rule holds, whatever the count says: a missing one
  // would only be left as it is.
  std::vector<std::string> keys;
  for (const CIniFile::Record& r : ini.GetSection(section)) keys.push_back(r.Key);
  for (int k : IniNameIndices(keys, "ActionType%02d", count)) {
    const std::string typeKey = QvString().Format("ActionType%02d", k);
    const int web = ini.GetIntValue(typeKey, section, -1);
    const int stored = CgiStoredActionType(web);
    if (stored < 0) {
      QvAssertFailF(__FILE__, __LINE__, "%s: action %d of unknown type %d", section.c_str(), k, web);
      continue;
    }
    ini.SetValue(typeKey, stored, section);
    if (web == 1) {
      const std::string optionKey = QvString().Format("ActionOption%02d", k);
      ini.SetValue(optionKey, RewriteDOOptionStr(ini.GetValue(optionKey, section)), section);
    }
  }
  return true;
}

// A rule's "Type" from the page's number by the table (pairs of page
// number, stored number), then its actions.
void ConvertRule(CIniFile& ini, const std::string& section, std::initializer_list<std::pair<int, int>> table) {
  const int type = ini.GetIntValue("Type", section, -1);
  int stored = type;
  bool known = false;
  for (const auto& t : table) {
    if (t.first == type) {
      stored = t.second;
      known = true;
    }
  }
  if (!known) QvAssertFailF(__FILE__, __LINE__, "%s: unknown type %d", section.c_str(), type);
  ini.SetValue("Type", stored, section);
  RemappingActionType(ini, section);
}

void Convert(CIniFile& ini) {
  const int cameras = std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM);
  for (int n = 1; n <= cameras; ++n) {
    const std::string camera = QvString().Format("Camera%02d", n);
    if (!ini.SectionExists(camera)) continue;
    const int count = ini.GetIntValue("EventCount", camera, -1);
    // A missing rule is created with "Type" -1 (the engine skips it) among
    // the first hundred; past them only the sections the text holds count,
    // so a count no page sends costs nothing.
    const int created = std::min(count, 100);
    for (int m = 0; m < created; ++m)
      ConvertRule(ini, QvString().Format("Camera%02dEvent%02d", n, m), {{1, 400}, {3, 50}});
    for (int m : IniSectionIndices(ini, (camera + "Event%02d").c_str(), count)) {
      if (m >= created) ConvertRule(ini, QvString().Format("Camera%02dEvent%02d", n, m), {{1, 400}, {3, 50}});
    }
  }
  if (ini.SectionExists("DigitalInput")) {
    for (int m : IniSectionIndices(ini, "DigitalInputEvent%02d", ini.GetIntValue("EventCount", "DigitalInput", -1))) {
      const std::string s = QvString().Format("DigitalInputEvent%02d", m);
      if (ini.GetIntValue("DeviceID", s, -1) >= 1) ConvertRule(ini, s, {{1, 200}});
      else ConvertRule(ini, s, {{2, 200}});
    }
  }
  if (ini.SectionExists("System")) {
    for (int m : IniSectionIndices(ini, "SystemEvent%02d", ini.GetIntValue("EventCount", "System", -1)))
      ConvertRule(ini, QvString().Format("SystemEvent%02d", m), {{1, 100}, {2, 104}, {3, 105}, {4, 106}, {5, 108}});
  }
  ini.SetValue("VERSION", 2, "INI_INFO");
}

}  // namespace

int CgiStoredActionType(int web) {
  switch (web) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return -1;
  }
}

std::string RewriteDOOptionStr(const std::string& option) {
  std::string out;
  for (const QvString& piece : SplitPieces(option.c_str(), ";\r")) {
    long d = 0;
    int p = 0;
    if (sscanf(piece.c_str(), "%ld,%d", &d, &p) != 2) continue;
    if (!out.empty()) out += ";";
    if (d < NUM_OF_IPCAM.load()) out += QvString().Format("(Camera %ld)DO%d (Output %d)", d + 1, p, p);
    else out += QvString().Format("(IOBox %ld)DO%d (Output %d)", d, p, p);
  }
  return out;
}

int cgi_ipcam_event_update() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  char* located = GetIniLocation("eventaction.ini", INI_PERM_RW);
  if (located == nullptr) {
    CgiErrorPage("Can't open <em>eventaction.ini</em>");
    return 0;
  }
  const std::string path = located;
  free(located);
  const char* data0 = getval("submitData0");
  const char* data1 = getval("submitData1");
  if (data0 == nullptr && data1 == nullptr) {
    PlainLine("Your submitData is NULL!!");
    return 0;
  }
  const std::string lock = LockFileNameFor("eventaction.ini");
  const int locked = lockfile_create(lock.c_str(), kCgiLockRetries, LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID);
  if (locked != LOCKFILE_OK) {
    PlainLine(locked == LOCKFILE_ERR_BUSY ? "eventaction.ini busy" : "Can't open eventaction.ini");
    return 0;
  }
  bool replaced = false;
  {
    CQvFileReplacement replacement;
    if (!replacement.Prepare(path, std::string(data0 ? data0 : "") + (data1 ? data1 : ""))) {
      lockfile_remove(lock.c_str());
      PlainLine("fopen failed!");
      return 0;
    }
    std::unique_ptr<CIniFile> ini(new CIniFile(replacement.TempPath().c_str(), INI_MODE_RW));
    if (ini->IsOpened()) {
      Convert(*ini);
      replaced = ini->FlushToFile();
      ini.reset();
      replaced = replaced && replacement.Commit();
    }
  }
  lockfile_remove(lock.c_str());
  if (!replaced) {
    PlainLine("Can't open eventaction.ini");
    return 0;
  }
  NotifyBackupConfToFlash(nullptr);
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "EVTACT");
  CgiHeaderLines("text/html");
  printf("<html>\n<head>\n    <meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n");
  printf("<body onLoad=\"javescript:document.location.href='/web/nvr/ipcam_event.html'\"></html>\n");
  return 0;
}
