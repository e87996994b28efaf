// Paths and folders: path resolution, clearing folders, recording day folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/NoFollowDir_linux.h"
#include "base/PathConst.h"
#include "base/utils_files.h"
#include "base/utils_text.h"

namespace {

constexpr int kDirNameLimit = 256;
constexpr DWORD kUPnPFileMaxAgeMs = 40000;

// The reference time of one ClearUPnPTMPFiles pass.
std::atomic<DWORD> g_upnpReference{0};

bool IsOpenableDir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

bool AllDigits(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int DigitsValue(const char* s, size_t n) {
  int value = 0;
  for (size_t i = 0; i < n; i++) value = value * 10 + (s[i] - '0');
  return value;
}

}  // namespace

BOOL IsDir(const char* fpath) {
  struct stat st;
  return fpath != nullptr && stat(fpath, &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

char* ResolvePath(char* path, int bufLen) {
  if (path == nullptr || bufLen <= 0) return nullptr;
  size_t len = strnlen(path, static_cast<size_t>(bufLen));
  if (len >= static_cast<size_t>(bufLen)) return nullptr;
  if (path[0] == '/') return path;

  char cwdBuf[256];
  if (getcwd(cwdBuf, sizeof(cwdBuf)) == nullptr) return nullptr;
  std::string cwd(cwdBuf);
  const char* rest = path;
  for (;;) {
    size_t left = strlen(rest);
    if (left > 2 && strncmp(rest, "./", 2) == 0) {
      rest += 2;
    } else if (left > 3 && strncmp(rest, "../", 3) == 0) {
      size_t slash = cwd.rfind('/');
      if (slash == std::string::npos) return nullptr;
      cwd.erase(slash);
      rest += 3;
    } else {
      break;
    }
  }
  std::string result = cwd + "/" + rest;
  if (result.size() + 1 > static_cast<size_t>(bufLen)) return nullptr;
  memcpy(path, result.c_str(), result.size() + 1);
  return path;
}

BOOL ClearDir(const char* dir, ChkIsDeleteFile fnChk, int* dels) {
  if (dir == nullptr || *dir == '\0' || strlen(dir) >= static_cast<size_t>(kDirNameLimit)) return FALSE;
  // The folders cleared lie in "/tmp": a link planted at one of them or at a
  // parent makes the call fail, so nothing outside the folder ever goes.
  CQvNoFollowDir folder;
  std::vector<std::string> names;
  if (!folder.Open(dir) || !folder.List(names)) return FALSE;
  int count = 0;
  for (const std::string& name : names) {
    if (fnChk != nullptr && !fnChk(name.c_str(), nullptr)) continue;
    if (folder.RemoveFile(name.c_str())) count++;
  }
  if (dels) *dels = count;
  return TRUE;
}

BOOL chkUPnPFile(const char* fn, void* flag) {
  if (flag != nullptr) g_upnpReference = GetAbsMSCount();
  if (fn == nullptr || strncmp(fn, "upnp.", 5) != 0) return FALSE;
  // Session numbers use all 32 bits (a tick count since boot).
  unsigned stamp = 0;
  if (sscanf(fn, "upnp.%u", &stamp) != 1) return FALSE;
  return g_upnpReference.load() - static_cast<DWORD>(stamp) > kUPnPFileMaxAgeMs ? TRUE : FALSE;
}

BOOL ClearUPnPTMPFiles(const char* path, int* dels) {
  static int set = 1;
  chkUPnPFile(nullptr, &set);
  return ClearDir(path, chkUPnPFile, dels);
}

int FindDateFolder(const char* date, QvStrings& folders) {
  folders.clear();
  if (!IsPlainFileName(date)) return 0;
  for (int i = 0; i < VOLUMES_COUNT; i++) {
    std::string path = QvRootPath(VIDEODATA_PATH[i]) + "/" + date;
    if (IsOpenableDir(path)) folders.push_back(QvString(path));
  }
  return static_cast<int>(folders.size());
}

int FindAllDateFolder(QvStrings& folders) {
  folders.clear();
  std::vector<std::string> names;
  for (int i = 0; i < VOLUMES_COUNT; i++) {
    std::string volume = QvRootPath(VIDEODATA_PATH[i]);
    DIR* d = opendir(volume.c_str());
    if (d == nullptr) continue;
    while (dirent* entry = readdir(d)) {
      if (CheckIsRecordDir(entry->d_name, volume.c_str())) names.push_back(entry->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end(), sortStringDate);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) folders.push_back(QvString(name));
  return static_cast<int>(folders.size());
}

BOOL CheckIsRecordDir(const char* filename, const char* pathname) {
  if (filename == nullptr || strlen(filename) != 8 || !AllDigits(filename, 8)) return FALSE;
  std::string path = pathname && *pathname ? std::string(pathname) + "/" + filename : std::string(filename);
  if (!IsOpenableDir(path)) return FALSE;
  int year = DigitsValue(filename, 4), month = DigitsValue(filename + 4, 2), day = DigitsValue(filename + 6, 2);
  return year >= 1900 && year <= 2200 && month >= 1 && month <= 12 && day >= 1 && day <= 31 ? TRUE : FALSE;
}

BOOL ChechIsRecordChannelDir(const char* filename, const char* pathname) {
  if (filename == nullptr || strlen(filename) != 6 || filename[0] != 'C' || !AllDigits(filename + 1, 5)) {
    return FALSE;
  }
  std::string path = pathname && *pathname ? std::string(pathname) + "/" + filename : std::string(filename);
  return IsDir(path.c_str()) && DigitsValue(filename + 1, 5) <= 256 ? TRUE : FALSE;
}

bool sortStringDate(const std::string& d1, const std::string& d2) { return d1 < d2; }
