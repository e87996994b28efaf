#include "base/QvAssert.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"

namespace {

// A day file past this size moves to "<name>.1" (replacing an older one):
// the log lies on the recording disk and no failing check may fill it.
constexpr long long kLogCapBytes = 4 * 1024 * 1024;

constexpr int kDefaultRateMs = 1000;

// Call sites remembered for the rate limit; a site beyond them takes the
// place of another (which then may write once more early).
constexpr int kSites = 512;

struct Site {
  const char* file = nullptr;
  int line = 0;
  long long lastMs = 0;  // the monotonic time of the site's last line
  bool wrote = false;
  unsigned dropped = 0;  // lines refused since
};

std::mutex g_mutex;  // guards g_sites and the rotation
Site g_sites[kSites];
std::atomic<int> g_rateMs{-1};  // -1: not yet read from the environment

// The system's monotonic milliseconds, not the installed clock: a test's
// frozen clock must not silence a site for good.
long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int RateMs() {
  int ms = g_rateMs.load();
  if (ms >= 0) return ms;
  const char* env = getenv("VIGIL_ASSERT_RATE_MS");
  ms = env != nullptr && *env != '\0' ? atoi(env) : kDefaultRateMs;
  if (ms < 0) ms = kDefaultRateMs;
  int unset = -1;
  g_rateMs.compare_exchange_strong(unset, ms);
  return g_rateMs.load();
}

// Whether the site may write now; *dropped gets the lines it was refused
// since its last one. REQUIRES: g_mutex held.
bool Admit(const char* file, int line, unsigned* dropped) {
  size_t h = std::hash<std::string>()(file ? file : "") ^ static_cast<size_t>(line) * 2654435761u;
  Site* slot = nullptr;
  for (int probe = 0; probe < 8 && slot == nullptr; ++probe) {
    Site& s = g_sites[(h + static_cast<size_t>(probe)) % kSites];
    if (s.file == nullptr || (s.line == line && strcmp(s.file, file) == 0)) slot = &s;
  }
  if (slot == nullptr) slot = &g_sites[h % kSites];
  if (slot->file == nullptr || slot->line != line || strcmp(slot->file, file) != 0) {
    *slot = Site();
    slot->file = file;
    slot->line = line;
  }
  const long long now = MonotonicMs();
  if (slot->wrote && now - slot->lastMs < RateMs()) {
    ++slot->dropped;
    return false;
  }
  slot->wrote = true;
  slot->lastMs = now;
  *dropped = slot->dropped;
  slot->dropped = 0;
  return true;
}

// Moves a full day file aside. REQUIRES: g_mutex held.
void RotateWhenFull(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kLogCapBytes) return;
  rename(path.c_str(), (path + ".1").c_str());
}

std::string LogPathFor(const tm& t) {
  char name[64];
  snprintf(name, sizeof(name), "/assert.log.%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return QvRootPath(PATH_ASSERT_DIR) + name;
}

// The build names sources by absolute path; the log keeps the part under
// the tree's src/, the last one: the checkout's own path may hold another.
const char* ShortSourceName(const char* file) {
  if (file == nullptr) return "?";
  const char* cut = nullptr;
  for (const char* at = strstr(file, "/src/"); at != nullptr; at = strstr(at + 1, "/src/")) cut = at;
  return cut ? cut + 5 : file;
}

}  // namespace

std::string QvAssertLogPath() { return LogPathFor(QvLocalNow()); }

void QvAssertSetRateMs(int ms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_rateMs = ms < 0 ? -1 : ms;
  for (Site& site : g_sites) site = Site();
}

void QvAssertFail(const char* file, int line, const char* detail) {
  const char* source = ShortSourceName(file);
  std::lock_guard<std::mutex> lock(g_mutex);
  unsigned dropped = 0;
  if (!Admit(source, line, &dropped)) return;
  tm t = QvLocalNow();
  char more[48] = "";
  if (dropped > 0) snprintf(more, sizeof(more), " (%u more dropped)", dropped);
  char text[1024];
  int n = snprintf(text, sizeof(text), "[%04d-%02d-%02d %02d:%02d:%02d] ASSERT fail: file=%s line=%d%s%s%s\n",
                   t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, source, line,
                   detail ? " " : "", detail ? detail : "", more);
  if (n <= 0) return;
  size_t len = static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1;
  if (text[len - 1] != '\n') text[len - 1] = '\n';  // a cut line still ends the line
  // The log lies on the shared recording disk: a link planted under its
  // name is not followed, and other accounts may not read it. Failing here
  // leaves nowhere to report to.
  const std::string path = LogPathFor(t);
  RotateWhenFull(path);
  QvAppendPrivateFileNoFollow(path.c_str(), std::string(text, len));
}

void QvAssertFailF(const char* file, int line, const char* fmt, ...) {
  char detail[768];
  va_list args;
  va_start(args, fmt);
  vsnprintf(detail, sizeof(detail), fmt, args);
  va_end(args);
  QvAssertFail(file, line, detail);
}
