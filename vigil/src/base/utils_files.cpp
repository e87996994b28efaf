#include "base/utils_files.h"

#include <unistd.h>

#include <cstring>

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
