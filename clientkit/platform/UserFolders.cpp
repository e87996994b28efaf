#include "clientkit/platform/UserFolders.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "clientkit/platform/PlatformSettings.h"

namespace clientkit {

namespace {

constexpr size_t kMaxPath = 259;  // characters, without the terminating zero

std::string XdgFolder(const char* var, const char* underHome) {
  const char* v = getenv(var);
  // The XDG rules ignore a relative value.
  if (v != nullptr && v[0] == '/') return v;
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + underHome;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The pictures folder user-dirs.dirs names (XDG_PICTURES_DIR="$HOME/..."
// or an absolute path); "" when it names none.
std::string NamedPicturesFolder(const std::string& configHome, const std::string& home) {
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  std::string named;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) continue;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    named = value;  // the last one stands, as xdg-user-dir reads it
  }
  return named;
}

}  // namespace

std::string UserHomeFolder() {
  const char* home = getenv("HOME");
  return home != nullptr && IsFolder(home) ? std::string(home) : std::string();
}

std::string UserPicturesFolder() {
  const std::string home = UserHomeFolder();
  const char* set = getenv("XDG_PICTURES_DIR");
  if (set != nullptr && IsFolder(set)) return set;
  const std::string named = NamedPicturesFolder(XdgConfigHome(), home);
  if (IsFolder(named)) return named;
  if (!home.empty() && IsFolder(home + "/Pictures")) return home + "/Pictures";
  return home;
}

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

bool MakeFolders(const std::string& folder, unsigned mode) {
  if (folder.empty()) return false;
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProductConfigFolder() {
  const std::string folder = XdgConfigHome() + "/" + GetPlatformSettings().developerName;
  return MakeFolders(folder, 0700) ? folder : std::string();
}

int GetAppDataFolder(char* path) {
  if (path == nullptr) return 0;
  const std::string folder = XdgDataHome() + "/" + GetPlatformSettings().developerName + "/";
  if (folder.size() > kMaxPath) return 0;
  if (!MakeFolders(folder.substr(0, folder.size() - 1), 0700)) return 0;
  memcpy(path, folder.c_str(), folder.size() + 1);
  return 1;
}

}  // namespace clientkit
