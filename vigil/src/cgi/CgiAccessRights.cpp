// "logme", "privi_update", "queryaccess" and the rights listing: the web
// login handed to the daemon's system log, and each user's rights line in
// "access" ("name;live;playback;ptz;io;backup;delete[;emap]").
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "base/PathConst.h"
#include "base/SafeFile_linux.h"
#include "base/AtomicFile.h"
#include "base/lockfile.h"
#include "base/utils_files.h"
#include "core/CamMsg.h"
#include "core/LoginNote.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr const char* kAccess = "access";
constexpr size_t kMaxQueryBody = 1023;
constexpr int kLockFlags = LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID;

// The text before the first ';' (all of it when there is none).
std::string FirstField(const std::string& line) { return line.substr(0, line.find(';')); }

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool IsCameraList(const char* v) { return strspn(v, "0123456789,") == strlen(v); }

bool IsFlag(const char* v) { return strcmp(v, "0") == 0 || strcmp(v, "1") == 0; }

// The first word of text: the daemon reads each field of the note up to
// its first white space, and a line break must not start a field of its own.
std::string FirstWord(const char* text) {
  const std::string s = text;
  return s.substr(0, s.find_first_of(" \t\r\n\v\f"));
}

// The seven parameters of a rights line, in the order they are read.
const char* const kRightsParams[] = {"username", "liveview", "playback", "ptz", "io", "pbbackup", "pbdelete"};

// The new rights line, or "" when a value is absent or could forge a line
// or a field of its own: the user must be an appliance account, camera
// lists digits and commas, flags "0" or "1".
std::string RightsLine() {
  const char* v[7];
  for (int i = 0; i < 7; ++i) {
    v[i] = getval(kRightsParams[i]);
    if (v[i] == nullptr) return "";
  }
  if (v[0][0] == '\0' || !checkUserExisted(v[0]) || !IsCameraList(v[1]) || !IsCameraList(v[2])) return "";
  for (int i = 3; i < 7; ++i) {
    if (!IsFlag(v[i])) return "";
  }
  // I/O control and deleting recordings are never granted from here.
  return std::string(v[0]) + ";" + v[1] + ";" + v[2] + ";" + v[3] + ";0;" + v[5] + ";0\n";
}

// The lines with the user's line replaced, or the new line put first.
std::string Rewritten(const QvStrings& lines, const std::string& line, const char* user) {
  std::string out;
  bool replaced = false;
  for (const QvString& old : lines) {
    if (!replaced && SameName(FirstField(old), user)) {
      out += line;
      replaced = true;
    } else {
      out += old;
    }
  }
  return replaced ? out : line + out;
}

// The status text of an update of path, done under the file's lock so a
// concurrent update is never lost; the file is replaced whole, never left
// empty or half written.
std::string UpdateRights(const char* path) {
  const std::string lock = LockFileNameFor(kAccess);
  if (lockfile_create(lock.c_str(), kCgiLockRetries, kLockFlags) != LOCKFILE_OK) {
    return "3 can not open access for writing";
  }
  std::string status;
  QvStrings* lines = nullptr;
  FILE* fp = nullptr;
  if (!readFileAsQvStrings(path, &lines, FALSE)) {
    status = "2 can not read access";
  } else if ((fp = fopen(path, "a")) == nullptr) {
    status = "3 can not open access for writing";
  } else {
    fclose(fp);
    const std::string line = RightsLine();
    if (line.empty()) {
      status = "4 bad arguments";
    } else if (!QvWriteFileAtomic(path, Rewritten(*lines, line, getval("username")))) {
      status = "3 can not open access for writing";
    } else {
      status = "0 OK";
    }
  }
  delete lines;
  lockfile_remove(lock.c_str());
  return status;
}

}  // namespace

bool checkUserExisted(const char* name) {
  if (name == nullptr) return false;
  std::ifstream shadow(QvRootPath(PATH_SHADOW_FILE));
  std::string line;
  while (std::getline(shadow, line)) {
    if (SameName(line.substr(0, line.find(':')), name)) return true;
  }
  return false;
}

int cgi_do_log_login() {
  const char* user = getval("username");
  const char* host = getval("hostip");
  std::string body = "ok";
  if (user == nullptr || host == nullptr) {
    body = "no username or hostip";
  } else {
    // The record names whom the web server admitted and where from, not
    // what the page claims; a command line has only the parameters.
    const char* admitted = getenv("REMOTE_USER");
    const char* address = getenv("REMOTE_ADDR");
    const int pid = static_cast<int>(getpid());
    const std::string note =
        "username=" + FirstWord(admitted ? admitted : user) + "\nhost=" + FirstWord(address ? address : host) + "\n";
    if (!QvWriteNewPrivateFile(LoginNotePath(pid).c_str(), note)) {
      body = "fopen failed";
    } else {
      CgiSendCommand(1, ("USERLOGIN" + std::to_string(pid)).c_str());
    }
  }
  CgiHeaderLines("text/plain");
  printf("%s\n", body.c_str());
  return 0;
}

int cgi_ipcam_users_access_update() {
  char* path = GetIniLocation(kAccess, INI_PERM_RW);
  const std::string status = path == nullptr ? "1 can not find access" : UpdateRights(path);
  free(path);
  if (status == "0 OK") {
    NotifyBackupConfToFlash(kAccess);
    QvCreateNewFile(QvRootPath("/tmp/access.flag").c_str());
  }
  CgiLowerHeaderLines("text/plain");
  printf("%s\n", status.c_str());
  return 0;
}

int cgi_ipcam_users_access_query() {
  const char* user = getval("username");
  std::string body;
  char* path = user ? GetIniLocation(kAccess, INI_PERM_RO) : nullptr;
  QvStrings* lines = nullptr;
  if (user == nullptr) {
    body = "400 Bad Request";
  } else if (path == nullptr || !readFileAsQvStrings(path, &lines, TRUE)) {
    body = "403 Forbidden";
  } else if (lines->empty()) {
    body = "400 Bad Request";
  } else {
    bool found = false;
    for (const QvString& line : *lines) {
      if (!SameName(FirstField(line), user)) continue;
      const size_t semi = line.find(';');
      body = "200 " + (semi == std::string::npos ? std::string() : line.substr(semi + 1));
      found = true;
      break;
    }
    if (!found && checkUserExisted(user)) body = "200 ;;0;0;0;0";
  }
  delete lines;
  free(path);
  if (body.size() > kMaxQueryBody) body.resize(kMaxQueryBody);
  CgiLowerHeaderLines("text/plain", static_cast<long>(body.size()));
  printf("%s", body.c_str());
  return 0;
}

int cgi_ipcam_users_access() {
  static const char* const kFields[] = {"username", "live", "playback", "ptz", "io", "pbbackup", "pbdelete"};
  CgiLowerHeaderLines("application/xml");
  printf("<AccountInfo>");
  char* path = GetIniLocation(kAccess, INI_PERM_RO);
  QvStrings* lines = nullptr;
  if (path != nullptr && readFileAsQvStrings(path, &lines, TRUE)) {
    for (const QvString& line : *lines) {
      if (line.find_first_not_of(';') == std::string::npos) continue;
      printf("<userinfo>");
      size_t start = 0;
      for (const char* field : kFields) {
        const size_t semi = start == std::string::npos ? std::string::npos : line.find(';', start);
        const std::string value = start == std::string::npos
                                      ? std::string()
                                      : line.substr(start, semi == std::string::npos ? semi : semi - start);
        start = semi == std::string::npos ? std::string::npos : semi + 1;
        printf("<%s>%s</%s>", field, CgiEscaped(value, value.size(), static_cast<int>(value.size()) * 6 + 1).c_str(),
               field);
      }
      printf("</userinfo>\n");
    }
  }
  delete lines;
  free(path);
  printf("</AccountInfo>\n");
  return 0;
}
