#include "cgi/CgiPosLogin.h"

#include <arpa/inet.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/lockfile.h"
#include "base/utils_text.h"

namespace {

constexpr long kFirstDelayMs = 2000;
constexpr int kMaxDoublings = 4;
constexpr long kTurnWaitMs = 60000;
constexpr time_t kForgetAfterS = 15 * 60;
// Addresses' state: this many slot files, a few tried per address, and one
// file shared by every address that finds them all taken.
constexpr unsigned kAddressSlots = 64;
constexpr unsigned kSlotsTried = 8;
// Addresses that logged in to an account, kept this long, at most this many.
constexpr time_t kKnownForS = 30 * 86400;
constexpr size_t kMaxKnown = 32;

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

// The address as the throttle counts it: an IPv6 address by its /64 (one
// site hands out the rest at will), an IPv4-mapped one as IPv4.
std::string AddressKey(const char* address) {
  char text[INET6_ADDRSTRLEN + 4] = {};
  in_addr v4{};
  in6_addr v6{};
  if (address != nullptr && inet_pton(AF_INET, address, &v4) == 1) {
    if (inet_ntop(AF_INET, &v4, text, sizeof(text)) != nullptr) return text;
  } else if (address != nullptr && inet_pton(AF_INET6, address, &v6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      memcpy(&v4, &v6.s6_addr[12], sizeof(v4));
      if (inet_ntop(AF_INET, &v4, text, sizeof(text)) != nullptr) return text;
    } else {
      memset(&v6.s6_addr[8], 0, 8);
      if (inet_ntop(AF_INET6, &v6, text, sizeof(text)) != nullptr) return std::string(text) + "/64";
    }
  }
  return "unknown";
}

// Delays run on the tick count, which the CGI processes share.
long long MonotonicMs() { return static_cast<long long>(QvClock().MonotonicMs()); }

// Both turns an attempt waits for share one minute.
bool TakeTurn(int fd, long long deadlineMs) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (MonotonicMs() >= deadlineMs) return false;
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

long DelayMs(int count) {
  const int doublings = count - 1 < kMaxDoublings ? count - 1 : kMaxDoublings;
  return Scaled(kFirstDelayMs) << doublings;
}

struct Failures {
  int count = 0;
  long long last = 0;
  long long untilMs = 0;  // an account's: its next check not before this tick
  std::string key;        // an address slot's: the address it counts
};

Failures Parse(const char* text) {
  char key[64] = {};
  Failures f;
  if (*text != '\0' && sscanf(text, "%d %lld %lld %63s", &f.count, &f.last, &f.untilMs, key) < 2) f = Failures();
  if (f.count < 0) f.count = 0;
  f.key = key;
  return f;
}

Failures Read(int fd) {
  char text[160] = {};
  if (pread(fd, text, sizeof(text) - 1, 0) <= 0) text[0] = '\0';
  return Parse(text);
}

void Write(int fd, const Failures& f) {
  char text[160];
  const int n = snprintf(text, sizeof(text), "%d %lld %lld %s\n", f.count, f.last, f.untilMs, f.key.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof(text) || ftruncate(fd, 0) != 0 ||
      pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
    fprintf(stderr, "POS transfer: failure count not kept\n");
  }
}

bool Forgotten(const Failures& f, long long now) {
  return f.count == 0 || now - f.last > kForgetAfterS || now < f.last;
}

// The slot state file of an address: the one that counts it already, else
// the first free one of those it may use, else the shared one.
std::string AddressSlot(const std::string& key) {
  unsigned hash = 2166136261u;
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  const long long now = static_cast<long long>(QvWallSeconds());
  std::string freeSlot;
  for (unsigned i = 0; i < kSlotsTried; ++i) {
    const std::string path = LockFileNameFor("poslogin." + std::to_string((hash + i) % kAddressSlots));
    std::string text;
    const Failures f = QvReadSmallFileNoFollow(path.c_str(), 160, text) ? Parse(text.c_str()) : Failures();
    if (f.key == key) return path;
    if (freeSlot.empty() && Forgotten(f, now)) freeSlot = path;
  }
  return freeSlot.empty() ? LockFileNameFor("poslogin.crowd") : freeSlot;
}

// Addresses that logged in to an account with its password: one line each,
// "<wall seconds> <account> <address>", newest last.
struct Known {
  long long at = 0;
  std::string account, key;
};

std::vector<Known> ReadKnown(int fd) {
  std::vector<Known> list;
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof(buffer), at);
    if (n <= 0 || text.size() > 64 * 1024) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  const long long now = static_cast<long long>(QvWallSeconds());
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    char account[128] = {}, key[64] = {};
    Known k;
    if (sscanf(text.substr(begin, end - begin).c_str(), "%lld %127s %63s", &k.at, account, key) == 3 &&
        now - k.at <= kKnownForS && now >= k.at) {
      k.account = account;
      k.key = key;
      list.push_back(k);
    }
    begin = end + 1;
  }
  return list;
}

// The position of the account and address in the list, or -1.
int KnownIndex(const std::string& account, const std::string& key) {
  const int fd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.known").c_str());
  if (fd < 0) return -1;
  flock(fd, LOCK_SH);
  const std::vector<Known> list = ReadKnown(fd);
  close(fd);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].account == account && list[i].key == key) return static_cast<int>(i);
  return -1;
}

void RememberLogin(const std::string& account, const std::string& key) {
  const int fd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.known").c_str());
  if (fd < 0) return;
  flock(fd, LOCK_EX);
  std::vector<Known> list = ReadKnown(fd);
  for (auto it = list.begin(); it != list.end();)
    it = it->account == account && it->key == key ? list.erase(it) : it + 1;
  if (list.size() >= kMaxKnown) list.erase(list.begin(), list.begin() + static_cast<long>(list.size() - kMaxKnown + 1));
  Known k;
  k.at = static_cast<long long>(QvWallSeconds());
  k.account = account;
  k.key = key;
  list.push_back(k);
  std::string text;
  for (const Known& e : list) text += std::to_string(e.at) + " " + e.account + " " + e.key + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    fprintf(stderr, "POS transfer: login not remembered\n");
  close(fd);
}

}  // namespace

bool CgiPosLoginChecked(const std::string& account, const std::function<bool()>& check) {
  const char* remote = getenv("REMOTE_ADDR");
  const std::string address = remote ? remote : "unknown";
  const std::string key = AddressKey(remote);
  // An address that logged in to this account before has a slot of its own
  // and is not held behind the account's refusals elsewhere.
  const std::string accountName = account.empty() ? "" : AccountName(account);
  const int known = accountName.empty() || accountName == "*" ? -1 : KnownIndex(accountName, key);
  const std::string path = known >= 0 ? LockFileNameFor("poslogin.known." + std::to_string(known)) : AddressSlot(key);
  const long long turnDeadline = MonotonicMs() + Scaled(kTurnWaitMs);
  const int fd = QvOpenPrivateNoFollow(path.c_str());
  if (fd < 0 || !TakeTurn(fd, turnDeadline)) {
    fprintf(stderr, "POS transfer: refused unchecked from %s, too many attempts waiting\n", address.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  // The account's turn is taken after the address's and held only up to
  // its check.
  int accountFd = -1;
  if (!account.empty() && known < 0) {
    accountFd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.user." + accountName).c_str());
    if (accountFd < 0 || !TakeTurn(accountFd, turnDeadline)) {
      fprintf(stderr, "POS transfer: refused unchecked from %s, too many attempts waiting\n", address.c_str());
      if (accountFd >= 0) close(accountFd);
      close(fd);
      return false;
    }
  }
  Failures f = Read(fd);
  long long now = static_cast<long long>(QvWallSeconds());
  // A slot another address counted, now forgotten, starts afresh; one it
  // still counts is shared (the crowd's file always is).
  if (Forgotten(f, now)) f = Failures();
  if (f.count == 0) f.key = key;
  Failures a;
  if (accountFd >= 0) {
    a = Read(accountFd);
    if (Forgotten(a, now)) a.count = 0;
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
    if (!accountName.empty() && accountName != "*") RememberLogin(accountName, key);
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
