#include "clientkit/platform/UserFolders.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace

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
