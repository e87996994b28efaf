// The account check of utils_text.h: a password against the shadow file.
#include <crypt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils_text.h"

namespace {

// The line's fields after the hash, read as the C library reads them (its
// unsigned conversion: leading blanks and a sign taken; a value of 32 bits
// stored as an int, so 4294967295 is -1), or -1 for a field that holds no
// number, or more than a number, or a value beyond 32 bits (no limit: the
// largest number written for "never" stays never).
struct Aging {
  long long changed = -1;   // day of the last change (third field)
  long long maxDays = -1;   // days a password stays valid (fifth)
  long long inactive = -1;  // days an expired one is still taken (seventh)
  long long expiry = -1;    // day the account is disabled from (eighth)
};

bool FieldEnd(char c) { return c == ':' || c == '\n' || c == '\r' || c == '\0'; }

Aging ReadAging(const char* fields) {
  long long values[6];  // third to eighth field
  const char* p = fields;
  for (long long& value : values) {
    value = -1;
    if (p == nullptr) continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(p, &end, 10);
    if (end != p && FieldEnd(*end) && errno == 0 && v <= 0xFFFFFFFFul)
      value = static_cast<int>(static_cast<unsigned int>(v));
    p = strchr(p, ':');
    if (p != nullptr) ++p;
  }
  Aging aging;
  aging.changed = values[0];
  aging.maxDays = values[2];
  aging.inactive = values[4];
  aging.expiry = values[5];
  return aging;
}

// True when the system's own login would refuse the account for its age:
// its expiry day has come, or its password expired and the inactive period
// after that has passed too. Only -1 sets no limit: any other value counts,
// an empty last change (read as -1) included. A last change of day 0 asks
// for a new password at the next login and is left to the system. Each
// value is an int: no difference or sum of them overflows a long long.
bool Expired(const char* fields) {
  const Aging a = ReadAging(fields);
  const long long today = static_cast<long long>(QvWallSeconds()) / 86400;
  if (a.expiry != -1 && today >= a.expiry) return true;
  if (a.changed == 0 || a.maxDays == -1 || a.inactive == -1) return false;
  const long long age = today - a.changed;
  return age > a.maxDays && age > a.inactive && age > a.maxDays + a.inactive;
}

// The hash field of username's line: after the first ':' up to the second;
// an account refused for its age reads as locked ("!"). FALSE when the file
// does not open (*unreadable, when given, then set), the account is missing
// or its line has no second ':'.
BOOL FindHashField(const char* username, size_t userLen, std::string* hash, bool* unreadable = nullptr) {
  FILE* file = fopen(QvRootPath(PATH_SHADOW_FILE).c_str(), "re");
  if (unreadable != nullptr) *unreadable = file == nullptr;
  if (file == nullptr) return FALSE;
  char* line = nullptr;
  size_t cap = 0;
  BOOL found = FALSE;
  while (getline(&line, &cap, file) >= 0) {
    if (strncmp(line, username, userLen) != 0 || line[userLen] != ':') continue;
    const char* field = line + userLen + 1;
    const char* end = strchr(field, ':');
    if (end != nullptr) {
      hash->assign(field, static_cast<size_t>(end - field));
      if (Expired(end + 1)) hash->insert(0, "!");
      found = TRUE;
    }
    break;
  }
  free(line);
  fclose(file);
  return found;
}

}  // namespace

BOOL IsApplianceAccount(const char* username) {
  int userLen = 0;
  if (!IsSafeString(username, 32, &userLen) || userLen == 0) return FALSE;
  std::string hash;
  if (!FindHashField(username, static_cast<size_t>(userLen), &hash)) return FALSE;
  return !hash.empty() && hash[0] != '!' && hash[0] != '*';
}

BOOL CheckUserPW(const char* username, const char* password) {
  return CheckUserPassword(username, password) == kPasswordMatches ? TRUE : FALSE;
}

PasswordCheck CheckUserPassword(const char* username, const char* password) {
  int userLen = 0;
  if (!IsSafeString(username, 32, &userLen) || userLen == 0) return kPasswordRefused;
  if (!IsSafeString(password, 32, nullptr)) return kPasswordRefused;

  std::string hash;
  bool unreadable = false;
  if (!FindHashField(username, static_cast<size_t>(userLen), &hash, &unreadable)) {
    return unreadable ? kPasswordStoreUnreadable : kPasswordRefused;
  }
  if (hash.size() <= 14) QV_ASSERT_FAILF("short password field");
  // An empty field or a locking marker is never a password.
  if (hash.empty() || hash[0] == '!' || hash[0] == '*') return kPasswordRefused;

  // crypt() shares one static buffer across threads; logins run in parallel.
  auto work = std::make_unique<crypt_data>();
  const char* result = crypt_r(password, hash.c_str(), work.get());
  const bool ok = result != nullptr && strcmp(result, hash.c_str()) == 0;
  explicit_bzero(work.get(), sizeof(crypt_data));
  return ok ? kPasswordMatches : kPasswordRefused;
}
