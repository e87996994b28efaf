#include "base/QvAssert.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"

namespace {

std::string LogPathFor(const tm& t) {
  char name[64];
  snprintf(name, sizeof(name), "/assert.log.%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return QvRootPath(PATH_ASSERT_DIR) + name;
}

// The build names sources by absolute path; the log keeps the part under src/.
const char* ShortSourceName(const char* file) {
  if (file == nullptr) return "?";
  const char* cut = strstr(file, "/src/");
  return cut ? cut + 5 : file;
}

}  // namespace

std::string QvAssertLogPath() { return LogPathFor(QvLocalNow()); }

void QvAssertFail(const char* file, int line, const char* detail) {
  tm t = QvLocalNow();
  char text[1024];
  int n = snprintf(text, sizeof(text), "[%04d-%02d-%02d %02d:%02d:%02d] ASSERT fail: file=%s line=%d%s%s\n",
                   t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                   ShortSourceName(file), line, detail ? " " : "", detail ? detail : "");
  if (n <= 0) return;
  size_t len = static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1;
  if (text[len - 1] != '\n') text[len - 1] = '\n';  // a cut line still ends the line
  // The log lies on the shared recording disk: a link planted under its
  // name is not followed. Failing here leaves nowhere to report to.
  QvAppendFileNoFollow(LogPathFor(t).c_str(), std::string(text, len));
}

void QvAssertFailF(const char* file, int line, const char* fmt, ...) {
  char detail[768];
  va_list args;
  va_start(args, fmt);
  vsnprintf(detail, sizeof(detail), fmt, args);
  va_end(args);
  QvAssertFail(file, line, detail);
}
