/*
 * Finds a key's first occurrence in an answer and takes the text behind it. The syntax-driven
 * readers share ValueStart, which locates the value; the number readers go through Collect and
 * then sscanf. The line, equals and separator readers apply their own rule to what follows the
 * key. Later occurrences of the key are not tried when the first one does not fit the rule.
 */
#include "IPCamNAS/CamKit/CamKeyValue.h"

#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"

namespace {

// strchr also matches the terminator of set, so NUL is ruled out first; otherwise the skip loops
// would run past the end of the text.
bool IsIn(char c, const char* set) { return c != '\0' && set != nullptr && strchr(set, c) != nullptr; }

// The first character of the value after key, or null when key is missing.
const char* ValueStart(const char* text, const char* key, const CamKvSyntax& syntax) {
  if (text == nullptr || key == nullptr || key[0] == '\0') return nullptr;
  const char* p = strstr(text, key);
  if (p == nullptr) return nullptr;
  // With skip "=" and quote ', the text name='cam' gives a pointer to the c. Both quotes of an
  // empty value are skipped, so a stop character must follow for it to read as empty.
  p += strlen(key);
  while (IsIn(*p, syntax.skip)) ++p;
  while (syntax.quote != '\0' && *p == syntax.quote) ++p;
  return p;
}

// The value collected into a 128-byte text; false when it does not fit.
bool Collect(const char* text, const char* key, const CamKvSyntax& syntax, char (&value)[128]) {
  const char* p = ValueStart(text, key, syntax);
  if (p == nullptr) return false;
  size_t n = 0;
  // With quote 0 the last test merely repeats the NUL test. At most 127 characters pass, leaving
  // room for the terminator.
  while (p[n] != '\0' && !IsIn(p[n], syntax.stops) && p[n] != syntax.quote) {
    if (++n >= sizeof(value)) {
      QV_ASSERT_FAILF("value of %s too long", key);
      return false;
    }
  }
  memcpy(value, p, n);
  value[n] = '\0';
  return true;
}

}  // namespace

BOOL CamKvString(const char* text, const char* key, char* ret, int retSize, const CamKvSyntax& syntax) {
  const char* p = ValueStart(text, key, syntax);
  if (p == nullptr || ret == nullptr || retSize < 1) return FALSE;
  int n = 0;
  while (p[n] != '\0' && !IsIn(p[n], syntax.stops) && !(syntax.quote != '\0' && p[n] == syntax.quote)) {
    // Tested only when another character is waiting, so an exact fit succeeds: with retSize 4,
    // "abc" gives TRUE, while "abcd" leaves "abc" and gives FALSE.
    if (n == retSize - 1) {
      ret[n] = '\0';
      return FALSE;
    }
    ret[n] = p[n];
    ++n;
  }
  ret[n] = '\0';
  return TRUE;
}

BOOL CamKvText(const char* text, const char* key, char* out, int outSize, const CamKvSyntax& syntax) {
  if (text == nullptr || key == nullptr || key[0] == '\0' || out == nullptr || outSize < 1) return FALSE;
  if (strstr(text, key) == nullptr) return FALSE;
  // The result is ignored because FALSE here can only mean the value was cut, which this reader
  // accepts; a missing key was ruled out above.
  CamKvString(text, key, out, outSize, syntax);
  return TRUE;
}

BOOL CamKvLine(const char* text, const char* key, char* out, int outSize, bool keyHasEquals) {
  if (text == nullptr || key == nullptr || key[0] == '\0' || out == nullptr || outSize < 1) return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  if (!keyHasEquals) {
    while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
    if (*p != '=') return FALSE;
    ++p;
  }
  // Blanks after the '=' belong to the value: "codec = H264" yields " H264" with its leading
  // blank.
  int n = 0;
  while (p[n] != '\0' && p[n] != '\r' && p[n] != '\n' && n < outSize - 1) {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
  return TRUE;
}

BOOL CamKvAfterEquals(const char* text, const char* key, char* out, int outSize, const char* stops) {
  if (text == nullptr || key == nullptr || key[0] == '\0' || out == nullptr || outSize < 1) return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  // For key "di1", the text "di10=1&di1=0" fails here, since the first match is followed by '0'.
  if (*p != '=') return FALSE;
  ++p;
  int n = 0;
  while (p[n] != '\0' && !IsIn(p[n], stops) && n < outSize - 1) {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
  return TRUE;
}

BOOL CamKvSeparated(const char* text, const char* key, const char* skip, const char* separators, const char* stops,
                    char* out, int outSize) {
  if (text == nullptr || key == nullptr || key[0] == '\0' || out == nullptr || outSize < 1) return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  while (IsIn(*p, skip)) ++p;
  // A character listed in both skip and separators would already be consumed above. Text that ends
  // after the key fails too.
  if (!IsIn(*p, separators)) return FALSE;
  ++p;
  size_t n = 0;
  while (p[n] != '\0' && !IsIn(p[n], stops)) ++n;
  // Measured before copying so that out stays untouched on failure; n equal to outSize would leave
  // no room for the terminator.
  if (n >= static_cast<size_t>(outSize)) return FALSE;
  memcpy(out, p, n);
  out[n] = '\0';
  return TRUE;
}

BOOL CamKvUnsigned(const char* text, const char* key, unsigned long& ret, const CamKvSyntax& syntax) {
  char value[128];
  unsigned int number = 0;
  // "25fps" gives 25. The local number keeps ret unchanged on failure.
  if (!Collect(text, key, syntax, value) || sscanf(value, "%u", &number) != 1) return FALSE;
  ret = number;
  return TRUE;
}

BOOL CamKvSigned(const char* text, const char* key, int& ret, const CamKvSyntax& syntax) {
  char value[128];
  int number = 0;
  if (!Collect(text, key, syntax, value) || sscanf(value, "%d", &number) != 1) return FALSE;
  ret = number;
  return TRUE;
}

BOOL CamIsDigitsOrEmpty(const char* text) {
  if (text == nullptr) return FALSE;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return FALSE;
  }
  return TRUE;
}
