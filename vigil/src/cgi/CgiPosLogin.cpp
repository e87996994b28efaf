#include "cgi/CgiPosLogin.h"

#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/lockfile.h"

namespace {

constexpr long kFirstDelayMs = 2000;
constexpr int kMaxDoublings = 4;
constexpr long kTurnWaitMs = 60000;
constexpr time_t kForgetAfterS = 15 * 60;

// Test builds divide the delays by VIGIL_TEST_AUTH_DELAY_DIVISOR.
long Scaled(long ms) {
#ifdef VIGIL_TEST_HOOKS
  const char* text = getenv("VIGIL_TEST_AUTH_DELAY_DIVISOR");
  const long divisor = text ? atol(text) : 0;
  if (divisor > 1) return ms / divisor > 0 ? ms / divisor : 1;
#endif
  return ms;
}

void SleepMs(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

// The address as a file name part: digits, hex letters, '.' and ':' only.
std::string AddressName(const char* address) {
  std::string name;
  for (const char* p = address; p != nullptr && *p != '\0' && name.size() < 45; ++p) {
    if (isxdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == ':') name += *p;
  }
  return name.empty() ? "unknown" : name;
}

bool TakeTurn(int fd) {
  for (long waited = 0;; waited += 50) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (waited >= Scaled(kTurnWaitMs)) return false;
    SleepMs(50);
  }
}

struct Failures {
  int count = 0;
  long long last = 0;
};

Failures Read(int fd) {
  char text[64] = {};
  Failures f;
  if (pread(fd, text, sizeof(text) - 1, 0) > 0 && sscanf(text, "%d %lld", &f.count, &f.last) != 2) f = Failures();
  if (f.count < 0) f.count = 0;
  return f;
}

void Write(int fd, const Failures& f) {
  char text[64];
  const int n = snprintf(text, sizeof(text), "%d %lld\n", f.count, f.last);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
    fprintf(stderr, "POS transfer: failure count not kept\n");
  }
}

}  // namespace

bool CgiPosLoginChecked(const std::function<bool()>& check) {
  const char* remote = getenv("REMOTE_ADDR");
  const std::string address = remote ? remote : "unknown";
  const std::string path = LockFileNameFor("poslogin." + AddressName(remote));
  const int fd = QvOpenPrivateNoFollow(path.c_str());
  if (fd < 0 || !TakeTurn(fd)) {
    fprintf(stderr, "POS transfer: refused unchecked from %s, too many attempts waiting\n", address.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  Failures f = Read(fd);
  const long long now = static_cast<long long>(QvWallSeconds());
  if (now - f.last > kForgetAfterS || now < f.last) f.count = 0;
  const bool granted = check();
  if (granted) {
    if (f.count != 0) Write(fd, Failures());
    close(fd);
    return true;
  }
  f.count = f.count < 1000000 ? f.count + 1 : f.count;
  f.last = now;
  Write(fd, f);
  fprintf(stderr, "POS transfer: wrong credentials from %s (%d in a row)\n", address.c_str(), f.count);
  fflush(stderr);
  const int doublings = f.count - 1 < kMaxDoublings ? f.count - 1 : kMaxDoublings;
  // The turn is held through the delay, so parallel guesses wait in line.
  SleepMs(Scaled(kFirstDelayMs) << doublings);
  close(fd);
  return false;
}
