// The maintenance handlers, which the command table leaves out: the plain
// files of a volume folder as XML, and the engineering handler of the dump
// files ("engmode"), which puts the first volume's dump folder in place or
// sets it aside, lists the dumps and sends one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace fs = std::filesystem;

namespace {

// The buffers the paths are built in on the appliance; a longer path is
// treated as one that does not open.
constexpr size_t kFolderPathMax = 511;
constexpr size_t kDumpPathMax = 511;
constexpr size_t kCopyBlock = 4096;

constexpr const char* kVolume = "/VOLUME1";
constexpr const char* kDumps = "/VOLUME1/.DUMPS";
constexpr const char* kDumpsAside = "/VOLUME1/.DUMPS.bak";

// One path component: no '/', not "." or "..", not empty.
bool IsPlainComponent(const char* s) {
  return s != nullptr && s[0] != '\0' && strchr(s, '/') == nullptr && strcmp(s, ".") != 0 && strcmp(s, "..") != 0;
}

// The maintenance account; a setting so an appliance can rename it.
std::string MaintenanceAccount() {
  char* path = GetIniLocation("daemon.ini", INI_PERM_RO);
  std::string account;
  if (path != nullptr) {
    CIniFile ini(path, INI_MODE_RO);
    account = ini.GetValue("Account", "Maintenance");
  }
  free(path);
  return account.empty() ? "engmode" : account;
}

void responseMsg(const char* message) {
  CgiHeaderLines("text/plain");
  printf("msg: %s\n", message);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// The volume is mounted when its folder lies on another device than the
// system's own file system: switching an unmounted one would put dumps on
// the flash.
int EnableDebug(bool on) {
  unsigned long long rootDevice = 0, volumeDevice = 0;
  if (!QvFileDevice(QvSystemFsPath().c_str(), &rootDevice)) return 4;
  if (QvFileDevice(QvRootPath(kVolume).c_str(), &volumeDevice) && volumeDevice != rootDevice) {
    const std::string dumps = QvRootPath(kDumps), aside = QvRootPath(kDumpsAside);
    std::error_code ec;
    if (on) {
      const fs::file_status st = fs::symlink_status(dumps, ec);
      if (!fs::exists(st)) {
        if (IsFolder(aside)) {
          fs::rename(aside, dumps, ec);
        } else {
          fs::create_directory(dumps, ec);
        }
      } else if (!fs::is_directory(st)) {
        fs::remove(dumps, ec);
        fs::create_directory(dumps, ec);
      }
    } else if (IsFolder(dumps)) {
      fs::rename(dumps, aside, ec);
    }
  }
  return on ? 0 : 1;
}

// The entry names of a folder in directory order; false when it does not open.
bool Entries(const std::string& folder, std::vector<std::string>& names) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
  return true;
}

void responseDumpList(const char* action) {
  const std::string base = std::string("/cgi-bin/cgi_main?cmd=engmode&debug=download&action=") + action;
  CgiHeaderLines("text/html");
  printf("<html><title>Dump List</title><body>\n");
  std::vector<std::string> names;
  if (Entries(QvRootPath(kDumps), names)) {
    printf("<h3>Dump in %s</h3>\n", kDumps);
    for (const std::string& n : names) printf("<a href=\"%s&dn=%s\">%s</a><br>\n", base.c_str(), n.c_str(), n.c_str());
  }
  names.clear();
  if (Entries(QvRootPath(kDumpsAside), names)) {
    printf("<h3>Dump in %s</h3>\n", kDumpsAside);
    for (const std::string& n : names) {
      std::error_code ec;
      const uintmax_t size = fs::file_size(QvRootPath(kDumpsAside) + "/" + n, ec);
      const long mbs = ec ? -1 : static_cast<long>(size >> 20);
      printf("<a href=\"%s&dn=%s\">%s</a> %ld Mbs<br>\n", base.c_str(), n.c_str(), n.c_str(), mbs);
    }
  }
  printf("</body></html>");
}

// The dump of that name as a regular file, the dump folder first.
FILE* OpenDump(const char* name, long long* size) {
  if (!IsPlainComponent(name)) return nullptr;
  for (const char* folder : {kDumps, kDumpsAside}) {
    const std::string path = std::string(folder) + "/" + name;
    if (path.size() > kDumpPathMax) continue;
    const std::string real = QvRootPath(path);
    *size = QvFileSize(real.c_str());
    if (*size < 0) continue;
    FILE* fp = fopen(real.c_str(), "rb");
    if (fp != nullptr) return fp;
  }
  return nullptr;
}

void handle_download() {
  const char* name = getval("dn");
  if (name == nullptr) return responseMsg("no target");
  long long size = 0;
  FILE* fp = OpenDump(name, &size);
  if (fp == nullptr) return responseMsg("target is not found");
  printf("Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n");
  printf("Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n");
  printf("Pragma: no-cache\r\n");
  printf("Accept-Ranges: bytes\r\n");
  printf("Content-Transfer-Encoding: binary\r\n");
  printf("Content-Length: %lld\r\n", size);
  printf("Content-Type: application/octet-stream\r\n");
  printf("Content-Disposition: attachment; filename=%s;\r\n\r\n", name);
  char block[kCopyBlock];
  long long sent = 0;
  while (sent < size) {
    const size_t got = fread(block, 1, sizeof(block), fp);
    if (got == 0) break;
    fwrite(block, 1, got, stdout);
    sent += static_cast<long long>(got);
  }
  fclose(fp);
}

}  // namespace

int cgi_getallfilenames() {
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  const char* volume = getval("volume");
  const char* folder = getval("folder");
  if (IsPlainComponent(volume) && IsPlainComponent(folder)) {
    printf("<Info><Volume>%s</Volume>", CgiEscaped(volume, 1023, 1024).c_str());
    printf("<Folder>%s</Folder></Info>\n", CgiEscaped(folder, 1023, 1024).c_str());
    const std::string path = std::string("/") + volume + "/" + folder;
    std::vector<std::string> names;
    if (path.size() <= kFolderPathMax && Entries(QvRootPath(path), names)) {
      for (const std::string& n : names) {
        std::error_code ec;
        if (n.find(".log") != std::string::npos) continue;
        if (!fs::is_regular_file(fs::symlink_status(QvRootPath(path + "/" + n), ec))) continue;
        printf("<entity>%s</entity>\n", CgiEscaped(n, 1023, 1024).c_str());
      }
    }
  }
  printf("</Root>\n");
  return 0;
}

int cgi_zylo_debug() {
  static const char* const kMessages[] = {"Enable Debug OK", "Disable Debug OK", "Enable Debug Failed",
                                          "Disable Debug Failed", "Unable to get root fs"};
  const char* debug = getval("debug");
  const char* action = getval("action");
  if (debug == nullptr) {
    responseMsg("no debug");
  } else if (action == nullptr) {
    responseMsg("no action");
  } else if (!CheckUserPW(MaintenanceAccount().c_str(), action)) {
    responseMsg("bad action");
  } else if (strcmp(debug, "on") == 0 || strcmp(debug, "off") == 0) {
    responseMsg(kMessages[EnableDebug(strcmp(debug, "on") == 0)]);
  } else if (strcmp(debug, "list_dump") == 0) {
    responseDumpList(action);
  } else if (strcmp(debug, "download") == 0) {
    handle_download();
  } else {
    responseMsg("oops");
  }
  return 0;
}
