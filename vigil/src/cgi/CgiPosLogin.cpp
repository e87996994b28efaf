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

// An address as it stands, in its one written form (an IPv4-mapped one as
// IPv4); "unknown" when it is none. When v64 is set, an IPv6 address by
// its /64, the unit the throttle counts (one site hands out the rest at
// will).
std::string AddressText(const char* address, bool v64) {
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
      if (v64) memset(&v6.s6_addr[8], 0, 8);
      if (inet_ntop(AF_INET6, &v6, text, sizeof(text)) != nullptr) return std::string(text) + (v64 ? "/64" : "");
    }
  }
  return "unknown";
}

// Delays run on the tick count, which the CGI processes share.
long long MonotonicMs() { return static_cast<long long>(QvClock().MonotonicMs()); }

// A state file's lock, held only to read and write it; every wait of an
// attempt shares one minute.
bool Lock(int fd, long long deadlineMs) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (MonotonicMs() >= deadlineMs) return false;
    SleepMs(10);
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
  long long untilMs = 0;  // its next check not before this tick
  std::string key;        // the address it counts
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

// The turn to be checked on a file that paces checks (an account's, a known
// address's): taken when the last refusal's delay has run out, and held
// against the next attempt until Count writes the check's outcome; a check
// that never ends (its process gone) holds it for the longest delay. Waits
// with no lock held, looking again often, since a held turn may end early;
// false when the minute runs out first.
bool TakeCheck(int fd, long long deadlineMs) {
  const long long longest = Scaled(kFirstDelayMs) << kMaxDoublings;
  const long long look = Scaled(kFirstDelayMs) / 4 > 0 ? Scaled(kFirstDelayMs) / 4 : 1;
  for (;;) {
    if (!Lock(fd, deadlineMs)) return false;
    Failures f = Read(fd);
    const long long now = MonotonicMs();
    // A tick further ahead than any delay is one of before a restart.
    long long wait = f.untilMs - now;
    if (wait > longest) wait = 0;
    if (wait <= 0) {
      f.untilMs = now + longest;
      Write(fd, f);
      flock(fd, LOCK_UN);
      return true;
    }
    flock(fd, LOCK_UN);
    if (now >= deadlineMs) return false;
    if (wait > look) wait = look;
    SleepMs(static_cast<long>(wait < deadlineMs - now ? wait : deadlineMs - now));
  }
}

// After the check, under the file's lock: a grant clears the count of the
// address it counts (a shared file's count stays), a refusal adds one;
// paced, the next check waits the refusal's delay. The delay, or 0; the
// count goes to *count.
long Count(int fd, bool granted, const std::string& key, bool paced, int* count) {
  *count = granted ? 0 : 1;
  if (fd < 0 || !Lock(fd, MonotonicMs() + Scaled(kTurnWaitMs))) return granted ? 0 : DelayMs(1);
  Failures f = Read(fd);
  const long long now = static_cast<long long>(QvWallSeconds());
  // A file another address counted, now forgotten, starts afresh; one it
  // still counts is shared (the crowd's file always is).
  if (Forgotten(f, now)) {
    f.count = 0;
    f.key = key;
  }
  long delay = 0;
  if (granted) {
    if (f.key == key) f.count = 0;
    if (paced) f.untilMs = 0;
  } else {
    f.count = f.count < 1000000 ? f.count + 1 : f.count;
    f.last = now;
    delay = DelayMs(f.count);
    if (paced) f.untilMs = MonotonicMs() + delay;
  }
  Write(fd, f);
  flock(fd, LOCK_UN);
  *count = f.count;
  return delay;
}

// Addresses that logged in to an account with its password: one line each,
// "<wall seconds> <account> <address>", newest last. Lines past their time
// go to *dropped when given.
struct Known {
  long long at = 0;
  std::string account, address;
};

std::vector<Known> ReadKnown(int fd, std::vector<Known>* dropped = nullptr) {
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
    char account[128] = {}, address[64] = {};
    Known k;
    if (sscanf(text.substr(begin, end - begin).c_str(), "%lld %127s %63s", &k.at, account, address) == 3) {
      k.account = account;
      k.address = address;
      if (now - k.at <= kKnownForS && now >= k.at) list.push_back(k);
      else if (dropped != nullptr) dropped->push_back(k);
    }
    begin = end + 1;
  }
  return list;
}

// A known address's own state file: named by account and address, so each
// keeps its own count however the list moves.
std::string KnownFile(const std::string& account, const std::string& address) {
  return LockFileNameFor("poslogin.known." + account + "." + address);
}

bool IsKnown(const std::string& account, const std::string& address) {
  const int fd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.known").c_str());
  if (fd < 0) return false;
  flock(fd, LOCK_SH);
  const std::vector<Known> list = ReadKnown(fd);
  close(fd);
  for (const Known& k : list)
    if (k.account == account && k.address == address) return true;
  return false;
}

// The login joins the list as its newest; the state files of those that
// leave it go with them, so there are never more than the list holds.
void RememberLogin(const std::string& account, const std::string& address) {
  const int fd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.known").c_str());
  if (fd < 0) return;
  flock(fd, LOCK_EX);
  std::vector<Known> dropped;
  std::vector<Known> list = ReadKnown(fd, &dropped);
  for (auto it = list.begin(); it != list.end();)
    it = it->account == account && it->address == address ? list.erase(it) : it + 1;
  if (list.size() >= kMaxKnown) {
    const auto cut = list.begin() + static_cast<long>(list.size() - kMaxKnown + 1);
    dropped.insert(dropped.end(), list.begin(), cut);
    list.erase(list.begin(), cut);
  }
  Known k;
  k.at = static_cast<long long>(QvWallSeconds());
  k.account = account;
  k.address = address;
  list.push_back(k);
  std::string text;
  for (const Known& e : list) text += std::to_string(e.at) + " " + e.account + " " + e.address + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    fprintf(stderr, "POS transfer: login not remembered\n");
  for (const Known& d : dropped) {
    bool kept = false;
    for (const Known& e : list) kept = kept || (e.account == d.account && e.address == d.address);
    if (!kept) unlink(KnownFile(d.account, d.address).c_str());
  }
  close(fd);
}

}  // namespace

bool CgiPosLoginChecked(const std::string& account, const std::function<bool()>& check) {
  const char* remote = getenv("REMOTE_ADDR");
  const std::string shown = remote ? remote : "unknown";
  const std::string key = AddressText(remote, true);
  const std::string address = AddressText(remote, false);
  // An address that logged in to this account before has a state file of
  // its own, by the whole address (a neighbour in its /64 is someone else),
  // and is not held behind the account's refusals elsewhere.
  const std::string accountName = account.empty() ? "" : AccountName(account);
  const bool known =
      !accountName.empty() && accountName != "*" && address != "unknown" && IsKnown(accountName, address);
  const std::string path = known ? KnownFile(accountName, address) : AddressSlot(key);
  const long long deadline = MonotonicMs() + Scaled(kTurnWaitMs);
  const int fd = QvOpenPrivateNoFollow(path.c_str());
  // The account's checks, from whatever address, wait for its last
  // refusal's delay; a known address's wait for its own.
  int paceFd = fd;
  if (!known && !account.empty())
    paceFd = QvOpenPrivateNoFollow(LockFileNameFor("poslogin.user." + accountName).c_str());
  if (fd < 0 || paceFd < 0 || ((known || !account.empty()) && !TakeCheck(paceFd, deadline))) {
    fprintf(stderr, "POS transfer: refused unchecked from %s, too many attempts waiting\n", shown.c_str());
    if (paceFd >= 0 && paceFd != fd) close(paceFd);
    if (fd >= 0) close(fd);
    return false;
  }
  const bool granted = check();
  // Counted and written before the delay, which is slept with no lock held:
  // a reply that comes late costs only the one who waits for it.
  int count = 0, accountCount = 0;
  long delay = Count(fd, granted, known ? address : key, known, &count);
  if (paceFd != fd) {
    const long accountDelay = Count(paceFd, granted, "", true, &accountCount);
    if (accountDelay > delay) delay = accountDelay;
    close(paceFd);
  }
  close(fd);
  if (granted) {
    if (!accountName.empty() && accountName != "*" && address != "unknown") RememberLogin(accountName, address);
    return true;
  }
  fprintf(stderr, "POS transfer: wrong credentials from %s (%d in a row)\n", shown.c_str(), count);
  fflush(stderr);
  SleepMs(delay);
  return false;
}
