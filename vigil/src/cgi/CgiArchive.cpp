// "autoarchive", "archiveserver" and "autoarchive_update": the daily FTP
// archive's schedule, cameras and server, kept in "autoarchive.ini", which
// the archive process rereads when its queue tells it to.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "services/ArchiveMain.h"

namespace {

constexpr const char* kArchiveIni = "autoarchive.ini";
constexpr const char* kEventIni = "eventaction.ini";
constexpr int kCameraCount = 9;
// System event rule types the archive page shows.
constexpr int kUnableAccessFTP = 105;
constexpr int kUnfinishedBackup = 106;
constexpr int kSystemEnd = 111;
// Stored host, user name and folder texts are cut to this many characters.
constexpr size_t kMaxText = 511;
// Slots looked at: a page sends two; a huge count must not keep the request
// busy looking for names no request can carry.
constexpr int kMaxSlots = 4096;

void TextReply(const char* text) {
  CgiHeaderLines("text/plain");
  fputs(text, stdout);
}

// The settings file opened; on failure the reply "Couldn't found <name>"
// (missing, or it cannot be made), "<name> busy" (another owner kept its
// lock) or "Couldn't open <name>" is written.
std::unique_ptr<CIniFile> OpenOrSay(const char* name, bool write) {
  const std::string path = QvRootPath(PATH_SETTINGS_DIR) + "/" + name;
  struct stat st;
  bool located = stat(path.c_str(), &st) == 0;
  if (!located && write) {
    char* made = GetIniLocation(name, INI_PERM_RW);
    located = made != nullptr;
    free(made);
  }
  std::unique_ptr<CIniFile> ini;
  bool busy = false;
  if (located) {
    ini.reset(new CIniFile(path.c_str(), write ? INI_MODE_RW : INI_MODE_RO));
    busy = ini->LockBusy();
    if (!ini->IsOpened()) ini.reset();
  }
  const std::string failed = (located ? "Couldn't open " : "Couldn't found ") + std::string(name);
  if (!ini) TextReply((CgiBusyOr(name, busy, failed) + "\r\n").c_str());
  return ini;
}

std::string Xml(const std::string& text) { return CgiEscaped(text, kMaxText, static_cast<int>(kMaxText) * 6 + 1); }

void XmlHead() {
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>");
}

// A value that would break its settings line (CR, LF, or cut short by an
// escaped NUL) is refused: it would add keys of its own to the file.
bool Storable(const char* name) {
  const char* v = getval(name);
  return v == nullptr || (strpbrk(v, "\r\n") == nullptr && !getvalhasnul(name));
}

// What the archive run can use: its connection record holds a host of 127
// characters, a user name and a password of 31 and a folder of 255, and
// connects to a port from 1 to 65535.
bool FitsTheArchiveRun() {
  const struct {
    const char* name;
    size_t most;
  } texts[] = {{"serverIP", 127}, {"serverUsername", 31}, {"serverPassword", 31}, {"serverFolder", 255}};
  for (const auto& t : texts) {
    const char* v = getval(t.name);
    if (v != nullptr && strlen(v) > t.most) return false;
  }
  const char* port = getval("serverPort");
  if (port == nullptr) return true;
  if (*port == '\0' || strlen(port) > 5 || strspn(port, "0123456789") != strlen(port)) return false;
  return atoi(port) >= 1 && atoi(port) <= 65535;
}

const char* const kServerParams[][2] = {
    {"serverType", "ServerType"},   {"serverIP", "HostIP"},         {"serverPort", "Port"},
    {"serverUsername", "Username"}, {"serverPassword", "Password"}, {"serverFolder", "RemoteFolder"},
};

void UpdateAutoArchiveSettings(CIniFile& ini) {
  const char* const times[][2] = {
      {"version", "Version"},
      {"dailyTimeHour", "AutoArchiveTimeHour"},
      {"dailyTimeMinute", "AutoArchiveTimeMinute"},
      {"dailyStartTimeHour", "AutoArchiveStartTimeHour"},
      {"dailyStartTimeMinute", "AutoArchiveStartTimeMinute"},
      {"dailyEndTimeHour", "AutoArchiveEndTimeHour"},
      {"dailyEndTimeMinute", "AutoArchiveEndTimeMinute"},
  };
  for (const auto& t : times) {
    if (const char* v = getval(t[0])) ini.SetValue(t[1], atoi(v), "AutoArchive");
  }
  ini.SetValue("EnableAutoArchive", CgiIntParam("enableAutoArchive", 0), "AutoArchive");
  for (int i = 0; i < kCameraCount; ++i) {
    char param[32], key[16];
    snprintf(param, sizeof(param), "dailyChannelEnable%d", i);
    snprintf(key, sizeof(key), "Camera%02d", i + 1);
    ini.SetValue(key, CgiIntParam(param, 0), "AutoArchive");
  }
}

void UpdateArchiveServerSettings(CIniFile& ini) {
  for (const auto& p : kServerParams) {
    const char* v = getval(p[0]);
    if (v == nullptr) continue;
    if (strcmp(p[1], "Password") == 0 && v[0] == '\0') continue;
    ini.SetValue(p[1], v, "ArchiveServer00");
  }
  ini.SetValue("ServerCount", 1, "ArchiveServer");
}

// The 32-byte record of type 1 on the archive process's queue; nothing
// when the queue is missing.
void SendArchiveCommand(const char* command) {
  int id = -1;
  if (QvSysVQueueGet(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), FALSE, 0, &id) != 0) return;
  AAMsg msg = {};
  msg.mtype = 1;
  strncpy(msg.buf, command, sizeof(msg.buf) - 1);
  QvSysVQueueSend(id, msg.mtype, msg.buf, sizeof(msg.buf), FALSE);
}

}  // namespace

int cgi_autoarchive() {
  std::unique_ptr<CIniFile> ini = OpenOrSay(kArchiveIni, false);
  if (!ini) return 0;
  std::unique_ptr<CIniFile> events = OpenOrSay(kEventIni, false);
  if (!events) return 0;
  XmlHead();
  printf("<MaxIPCam>%d</MaxIPCam>", kCameraCount);
  printf("<Version>%s</Version>", Xml(ini->GetValue("Version", "AutoArchive")).c_str());
  for (const char* key :
       {"EnableAutoArchive", "AutoArchiveTimeHour", "AutoArchiveTimeMinute", "AutoArchiveStartTimeHour",
        "AutoArchiveStartTimeMinute", "AutoArchiveEndTimeHour", "AutoArchiveEndTimeMinute"}) {
    printf("<%s>%d</%s>", key, ini->GetIntValue(key, "AutoArchive", 0), key);
  }
  for (int i = 0; i < kCameraCount; ++i) {
    char key[16];
    snprintf(key, sizeof(key), "Camera%02d", i + 1);
    if (ini->GetIntValue(key, "AutoArchive", 0) != 0) printf("<Channel id=\"%d\" enable=\"%d\"></Channel>", i, 1);
  }
  // The system rules the file holds: a missing one has no type.
  for (int j : IniSectionIndices(*events, "SystemEvent%02d", events->GetIntValue("EventCount", "System", -1))) {
    char section[32];
    snprintf(section, sizeof(section), "SystemEvent%02d", j);
    const int type = events->GetIntValue("Type", section, kSystemEnd);
    const char* name = type == kUnableAccessFTP    ? "UnableAccessFTP"
                       : type == kUnfinishedBackup ? "UnfinishedBackup"
                                                   : nullptr;
    if (name == nullptr) continue;
    printf("<Event name=\"%s\" action=\"email\" enable=\"%d\">%s</Event>", name,
           events->GetIntValue("Enable", section, 0), "");
  }
  printf("</Root>\n");
  return 0;
}

int cgi_archiveserver() {
  std::unique_ptr<CIniFile> ini = OpenOrSay(kArchiveIni, false);
  if (!ini) return 0;
  XmlHead();
  printf("<Version>%s</Version>", Xml(ini->GetValue("Version", "ArchiveServer")).c_str());
  const int count = ini->GetIntValue("ServerCount", "ArchiveServer", 0);
  printf("<ServerCount>%d</ServerCount>", count);
  // The servers the file holds: a missing one has no type.
  for (int k : IniSectionIndices(*ini, "ArchiveServer%02d", count)) {
    char section[32];
    snprintf(section, sizeof(section), "ArchiveServer%02d", k);
    if (ini->GetValue("ServerType", section) != "FTP") continue;
    printf("<Server type=\"FTP\">");
    printf("<HostIP>%s</HostIP>", Xml(ini->GetValue("HostIP", section)).c_str());
    printf("<Port>%d</Port>", ini->GetIntValue("Port", section, 21));
    printf("<Username>%s</Username>", Xml(ini->GetValue("Username", section)).c_str());
    printf("<Password>%s</Password>", "");
    printf("<RemoteFolder>%s</RemoteFolder>", Xml(ini->GetValue("RemoteFolder", section)).c_str());
    printf("</Server>");
  }
  printf("</Root>\n");
  return 0;
}

int cgi_autoarchive_update() {
  const char* countText = getval("sectionCount");
  const int count = countText != nullptr ? atoi(countText) : 0;
  if (count <= 0) {
    TextReply("section count is not correct.\n");
    return 0;
  }
  for (const auto& p : kServerParams) {
    if (!Storable(p[0])) {
      TextReply("bad parameters.\r\n");
      return 0;
    }
  }
  if (!FitsTheArchiveRun()) {
    TextReply("bad parameters.\r\n");
    return 0;
  }
  std::unique_ptr<CIniFile> ini = OpenOrSay(kArchiveIni, true);
  if (!ini) return 0;
  // The archive process is told only once the file is saved and its lock
  // released: told earlier, it could reload the old file or give up on the
  // lock.
  std::vector<const char*> reloads;
  for (int s = 1; s <= count && s <= kMaxSlots; ++s) {
    char param[32];
    snprintf(param, sizeof(param), "section%d", s);
    const char* section = getval(param);
    if (section == nullptr) continue;
    if (strcmp(section, "autoarchive") == 0) {
      UpdateAutoArchiveSettings(*ini);
      reloads.push_back("RELOADSCHEDULE");
    } else if (strcmp(section, "archiveserver") == 0) {
      UpdateArchiveServerSettings(*ini);
      reloads.push_back("RELOADSERVER");
    }
  }
  if (!ini->FlushToFile()) {
    TextReply(("Couldn't open " + std::string(kArchiveIni) + "\r\n").c_str());
    return 0;
  }
  NotifyBackupConfToFlash(kArchiveIni);
  for (const char* command : reloads) SendArchiveCommand(command);
  TextReply("Settings update ok.\r\n");
  return 0;
}
