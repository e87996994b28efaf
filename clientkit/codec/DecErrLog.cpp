#include "clientkit/codec/DecErrLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <mutex>
#include <string>

#include "clientkit/platform/UserFolders.h"

namespace clientkit {

namespace {
std::mutex g_logLock;
// GetAppDataFolder's path and its NUL.
constexpr size_t kDataFolderSize = 260;
}  // namespace

void WriteDecErrLog(const BYTE* data, int length, const char* format, ...) {
  char stamp[32] = "";
  const time_t now = time(nullptr);
  if (ctime_r(&now, stamp) != nullptr) {
    char* nl = strchr(stamp, '\n');
    if (nl != nullptr) *nl = '\0';
  }
  char line[1023];
  int n = snprintf(line, sizeof line, "[%s] ", stamp);
  if (n < 0) n = 0;
  if (n < static_cast<int>(sizeof line)) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(line + n, sizeof line - static_cast<size_t>(n), format, ap);
    va_end(ap);
  }

  char folder[kDataFolderSize] = "";
  if (!GetAppDataFolder(folder)) return;
  const std::string path = std::string(folder) + "decerr.log";
  std::lock_guard<std::mutex> g(g_logLock);
  FILE* f = fopen(path.c_str(), "a");
  if (f == nullptr) return;
  fputs(line, f);
  if (data != nullptr) {
    const int count = length < 64 ? length : 64;
    for (int i = 0; i < count; ++i) fprintf(f, "%02X ", data[i]);
    fputs("\n", f);
  }
  fclose(f);
}

}  // namespace clientkit
