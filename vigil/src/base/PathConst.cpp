#include "base/PathConst.h"

#include <cerrno>
#include <cstdlib>

const char* const VIDEODATA_PATH[VOLUMES_COUNT] = {"/mnt/HD/HD_a2/VIDEODATA"};
const char* const SMB_VIDEODATA_FOLDER_NAME[VOLUMES_COUNT] = {"disk1"};
const char* const EMAP_PATH[EMAP_COUNT] = {"/etc", "/usr/local/modules/default/nvr"};
const char* const EMAP_FILENAME[EMAP_FILENAME_COUNT] = {"emap.jpg"};

std::string QvRootPrefix() {
  const char* root = std::getenv("VIGIL_ROOT");
  if (root == nullptr) return std::string();
  std::string prefix(root);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::string QvRootPath(const char* fixedPath) { return QvRootPrefix() + (fixedPath ? fixedPath : ""); }

std::string QvSystemFsPath() {
  const char* path = std::getenv("VIGIL_SYSTEM_FS");
  if (path != nullptr && *path != '\0') return path;
  return QvRootPath("/");
}

int QvIpcKey(int offset) {
  int base = IPC_KEY_DEFAULT_BASE;
  const char* text = std::getenv("VIGIL_IPC_KEY_BASE");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && value > 0 && value < 0x7FFF0000L) {
      base = static_cast<int>(value);
    }
  }
  return base + offset;
}
