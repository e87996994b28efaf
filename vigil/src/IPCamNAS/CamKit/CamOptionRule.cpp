#include "IPCamNAS/CamKit/CamOptionRule.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool In(const char* set, char c) { return c != '\0' && set != nullptr && strchr(set, c) != nullptr; }

// The value's first character and its length; null when the key or the
// separator is missing.
const char* FindValue(const char* text, const char* key, const CamOptionRule& rule, size_t* length) {
  if (text == nullptr || key == nullptr || key[0] == '\0') return nullptr;
  const char* p = strstr(text, key);
  if (p == nullptr) return nullptr;
  p += strlen(key);
  if (rule.onLastKeyChar) --p;
  while (In(rule.skip, *p)) ++p;
  if (rule.separator != '\0') {
    if (*p != rule.separator) return nullptr;
    ++p;
    while (In(rule.skipAfter, *p)) ++p;
  }
  size_t n = 0;
  while (p[n] != '\0' && !In(rule.stops, p[n])) ++n;
  *length = n;
  return p;
}

}  // namespace

BOOL CamOptionString(const char* text, const char* key, char* out, int outSize, const CamOptionRule& rule) {
  size_t length = 0;
  const char* value = FindValue(text, key, rule, &length);
  if (value == nullptr || out == nullptr || outSize < 1 || length > static_cast<size_t>(outSize - 1)) return FALSE;
  memcpy(out, value, length);
  out[length] = '\0';
  return TRUE;
}

BOOL CamOptionInt(const char* text, const char* key, int& value, const CamOptionRule& rule) {
  char number[128];
  if (!CamOptionString(text, key, number, sizeof(number), rule)) return FALSE;
  // strtol rather than "%d": a number past the int range is refused, not
  // read as something else.
  char* end = nullptr;
  errno = 0;
  const long read = strtol(number, &end, 10);
  if (end == number || errno == ERANGE || read < INT_MIN || read > INT_MAX) return FALSE;
  value = static_cast<int>(read);
  return TRUE;
}
