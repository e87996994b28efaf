// The account check of utils_text.h: a password against the shadow file.
#include <crypt.h>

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

// True when the line's account expiry (its eighth field: the day, counted
// from 1970-01-01, from which the account is disabled) has come.
bool Expired(const char* fields) {
  const char* p = fields;
  for (int i = 0; i < 5 && p != nullptr; ++i) {
    p = strchr(p, ':');
    if (p != nullptr) ++p;
  }
  if (p == nullptr || *p < '0' || *p > '9') return false;  // empty: never
  char* end = nullptr;
  const long long day = strtoll(p, &end, 10);
  if (*end != ':' && *end != '\n' && *end != '\r' && *end != '\0') return false;
  const long long today = static_cast<long long>(QvWallSeconds()) / 86400;
  return today >= day;
}

// The hash field of username's line: after the first ':' up to the second;
// an account past its expiry day reads as locked ("!"). FALSE when the file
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
