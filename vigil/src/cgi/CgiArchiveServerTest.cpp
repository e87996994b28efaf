// "archiveservertest": tries an FTP archive server with the values the
// archive page is about to save (log in, change folder, make a test folder,
// upload the page's banner) and answers with one coded line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FtpClient/FtpClient.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr const char* kServerTestArchiveIni = "autoarchive.ini";
constexpr const char* kTestFile = "FTP_TEST.jpg";
constexpr const char* kBanner = "/var/www/web/images/banner.gif";
// The password of an anonymous login: "autoarchive.ini", section
// "ArchiveServer", key "AnonymousPassword"; this when missing or empty.
constexpr const char* kAnonymousPassword = "nvr@localhost";
constexpr size_t kErrorSize = 1024;

struct ServerSettings {
  const char* servertype = nullptr;
  const char* hostip = nullptr;
  const char* port = nullptr;
  int _port = 0;
  const char* username = nullptr;
  const char* password = nullptr;
  const char* folder = nullptr;
};

const char* Text(const char* s) { return s != nullptr ? s : ""; }

bool checkServerSettings(ServerSettings& s) {
  if (s.servertype == nullptr || s.hostip == nullptr || s.port == nullptr) return false;
  s._port = atoi(s.port);
  return strcmp(s.servertype, "FTP") == 0 && s._port >= 1 && s._port <= 65535;
}

// The server's last reply without its line end: the reply is one line.
std::string LastResponse(netbuf* control) {
  std::string r = Text(FtpLastResponse(control));
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r;
}

void SetError(char* err, size_t size, const std::string& text) { snprintf(err, size, "%s", text.c_str()); }

const char* reduceErrorMsg(const char* text) { return text; }

// The password to log in with. The archive page never shows the stored
// password, so a test of the stored server comes without one: the stored
// password stands in, but only for the very server it was stored for, so a
// request cannot send it to a server of its own choosing.
std::string PasswordFor(const ServerSettings& s) {
  const std::string given = Text(s.password);
  if (!given.empty()) return given;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(kServerTestArchiveIni, false);
  if (!ini) return given;
  const char* section = "ArchiveServer00";
  const bool same = ini->GetValue("ServerType", section) == s.servertype &&
                    ini->GetValue("HostIP", section) == s.hostip && ini->GetIntValue("Port", section, 21) == s._port &&
                    ini->GetValue("Username", section) == Text(s.username);
  return same ? ini->GetValue("Password", section) : given;
}

std::string AnonymousPassword() {
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(kServerTestArchiveIni, false);
  const std::string password = ini ? ini->GetValue("AnonymousPassword", "ArchiveServer") : "";
  return password.empty() ? kAnonymousPassword : password;
}

// Every step after the connection; false with the error text in err.
bool RunSteps(const ServerSettings& s, netbuf* control, char* err, size_t size) {
  const bool named = s.username != nullptr && s.username[0] != '\0';
  const std::string user = named ? s.username : "anonymous";
  const std::string password = named ? PasswordFor(s) : AnonymousPassword();
  if (!FtpLogin(user.c_str(), password.c_str(), control)) {
    SetError(err, size, "login failed: " + LastResponse(control));
    return false;
  }
  if (s.folder != nullptr && s.folder[0] != '\0') {
    FtpMkdir(s.folder, control);
    if (!FtpChdir(s.folder, control)) {
      SetError(err, size, "change folder failed: " + LastResponse(control));
      return false;
    }
  }
  char host[128] = {};
  std::string name = "NVR_";
  if (gethostname(host, sizeof(host) - 1) == 0) {
    name += host;
  } else {
    name += std::to_string(getpid());
  }
  FtpMkdir(name.c_str(), control);
  if (!FtpChdir(name.c_str(), control)) {
    SetError(err, size, "could not change to " + name + ": " + LastResponse(control));
    return false;
  }
  FtpDelete(kTestFile, control);
  if (!FtpPut(QvRootPath(kBanner).c_str(), kTestFile, FTPLIB_IMAGE, control)) {
    SetError(err, size, "upload file failed: " + LastResponse(control));
    return false;
  }
  return true;
}

bool doFtpServerTest(const ServerSettings& s, char* err, size_t size) {
  netbuf* control = nullptr;
  if (!FtpConnect(s.hostip, s._port, &control)) {
    SetError(err, size, std::string("could not connect to ") + s.hostip + ":" + std::to_string(s._port));
    return false;
  }
  if (control == nullptr) {
    SetError(err, size, "create client failed");
    return false;
  }
  const bool ok = RunSteps(s, control, err, size);
  FtpQuit(control);
  return ok;
}

}  // namespace

int cgi_archive_server_test() {
  ServerSettings s;
  s.servertype = getval("serverType");
  s.hostip = getval("serverIP");
  s.port = getval("serverPort");
  s.username = getval("serverUsername");
  s.password = getval("serverPassword");
  s.folder = getval("serverFolder");
  if (!checkServerSettings(s)) {
    CgiHeaderLines("text/plain");
    printf("999 bad parameters.\r\n");
    printf(
        "server type: %s\r\nserver host: %s\r\nserver port: %s\r\nserver port: %d\r\nserver username: %s\r\n"
        "server password: %s\r\nserver folder: %s\r\n",
        Text(s.servertype), Text(s.hostip), Text(s.port), s._port, Text(s.username), "", Text(s.folder));
    return 0;
  }
  FtpInit();
  char err[kErrorSize] = {};
  const bool passed = doFtpServerTest(s, err, sizeof(err));
  CgiHeaderLines("text/plain");
  if (passed) {
    printf("200 OK.\r\n");
  } else if (strncmp(err, "could not connect to", 20) == 0) {
    printf("900 %s\r\n", err);
  } else {
    printf("%s\r\n", reduceErrorMsg(err));
  }
  return 0;
}
