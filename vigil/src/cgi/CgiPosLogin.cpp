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
#include "base/utils_text.h"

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

// An account name as a file name part; a name that is no appliance account
// shares one file, so invented names make no files.
std::string AccountName(const std::string& account) {
  if (!IsApplianceAccount(account.c_str())) return "*";
  std::string name;
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : account) {
    if (isalnum(c) || c == '_' || c == '-') {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += hex[c >> 4];
      name += hex[c & 15];
    }
  }
  return name;
}

// Delays run on the tick count, which the CGI processes share.
long long MonotonicMs() { return static_cast<long long>(QvClock().MonotonicMs()); }

long DelayMs(int count) {
  const int doublings = count - 1 < kMaxDoublings ? count - 1 : kMaxDoublings;
  return Scaled(kFirstDelayMs) << doublings;
}

struct Failures {
  int count = 0;
  long long last = 0;
  long long untilMs = 0;  // an account's: its next check not before this tick
};

Failures Read(int fd) {
  char text[96] = {};
  Failures f;
  if (pread(fd, text, sizeof(text) - 1, 0) > 0 &&
      sscanf(text, "%d %lld %lld", &f.count, &f.last, &f.untilMs) < 2)
    f = Failures();
  if (f.count < 0) f.count = 0;
  return f;
}

void Write(int fd, const Failures& f) {
  char text[96];
  const int n = snprintf(text, sizeof(text), "%d %lld %lld\n", f.count, f.last, f.untilMs);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
    fprintf(stderr, "POS transfer: failure count not kept\n");
  }
}

}  // namespace

bool CgiPosLoginChecked(const std::string& account, const std::function<bool()>& check) {
  const char* remote = getenv("REMOTE_ADDR");
  const std::string address = remote ? remote : "unknown";
  const std::string path = LockFileNameFor("poslogin." + AddressName(remote));
  const int fd = QvOpenPrivateNoFollow(path.c_str());
  if (fd < 0 || !TakeTurn(fd)) {
    fprintf(stderr, "POS transfer: refused unchecked from %s, too many attempts waiting\n", address.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  // The account's turn is taken after the address's and held only up to
  // its check.
  int accountFd = -1;
  if (!account.empty()) {
    accountFd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.user." + AccountName(account)).c_str());
    if (accountFd < 0 || !TakeTurn(accountFd)) {
      fprintf(stderr, "POS transfer: refused unchecked from %s, too many attempts waiting\n", address.c_str());
      if (accountFd >= 0) close(accountFd);
      close(fd);
      return false;
    }
  }
  Failures f = Read(fd);
  long long now = static_cast<long long>(QvWallSeconds());
  if (now - f.last > kForgetAfterS || now < f.last) f.count = 0;
  Failures a;
  if (accountFd >= 0) {
    a = Read(accountFd);
    if (now - a.last > kForgetAfterS || now < a.last) a.count = 0;
    // The last refusal's delay, from whatever address it came, runs out
    // before this account is checked again.
    const long long wait = a.count > 0 ? a.untilMs - MonotonicMs() : 0;
    if (wait > 0) SleepMs(static_cast<long>(wait < Scaled(kTurnWaitMs) ? wait : Scaled(kTurnWaitMs)));
    now = static_cast<long long>(QvWallSeconds());
  }
  const bool granted = check();
  if (granted) {
    if (f.count != 0) Write(fd, Failures());
    if (accountFd >= 0) {
      if (a.count != 0) Write(accountFd, Failures());
      close(accountFd);
    }
    close(fd);
    return true;
  }
  f.count = f.count < 1000000 ? f.count + 1 : f.count;
  f.last = now;
  Write(fd, f);
  long delay = DelayMs(f.count);
  if (accountFd >= 0) {
    a.count = a.count < 1000000 ? a.count + 1 : a.count;
    a.last = now;
    const long accountDelay = DelayMs(a.count);
    a.untilMs = MonotonicMs() + accountDelay;
    Write(accountFd, a);
    close(accountFd);
    if (accountDelay > delay) delay = accountDelay;
  }
  fprintf(stderr, "POS transfer: wrong credentials from %s (%d in a row)\n", address.c_str(), f.count);
  fflush(stderr);
  // The address's turn is held through the delay, so its parallel guesses
  // wait in line.
  SleepMs(delay);
  close(fd);
  return false;
}
