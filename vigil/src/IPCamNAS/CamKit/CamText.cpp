#include "IPCamNAS/CamKit/CamText.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"
#include "base/utils_text.h"

BOOL CamCopySetting(char* dst, int size, const char* text) {
  if (dst == nullptr || size < 1) return FALSE;
  dst[0] = '\0';
  if (text == nullptr) return TRUE;
  int len = 0;
  if (!IsSafeString(text, size, &len)) {
    QV_ASSERT_FAILF("setting longer than %d characters refused", size - 1);
    return FALSE;
  }
  memcpy(dst, text, static_cast<size_t>(len) + 1);
  return TRUE;
}

QvString CamPercentEncode(const char* text, const char* keep, bool keepEscapes) {
  QvString out;
  if (text == nullptr) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    const bool escape = keepEscapes && *p == '%' && isxdigit(p[1]) && isxdigit(p[2]);
    if (escape || (*p < 0x80 && isalnum(*p)) || (keep != nullptr && strchr(keep, *p) != nullptr)) {
      out += static_cast<char>(*p);
    } else {
      char piece[4];
      snprintf(piece, sizeof(piece), "%%%02x", *p);
      out += piece;
    }
  }
  return out;
}

QvString CamPercentDecode(const char* text) {
  QvString out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned value = 0;
    if (*p == '%' && isxdigit(static_cast<unsigned char>(p[1])) && isxdigit(static_cast<unsigned char>(p[2])) &&
        sscanf(p + 1, "%2x", &value) == 1) {
      out += static_cast<char>(value);
      p += 2;
    } else {
      out += *p;
    }
  }
  return out;
}

namespace {

// Copies text up to stop (or CR, LF, end) into out, cut to size; the
// position after the part, past stop when stop ended it.
const char* CopyPresetPart(const char* text, char stop, char* out, int size) {
  int n = 0;
  for (; *text != '\0' && *text != stop && *text != '\r' && *text != '\n'; ++text) {
    if (n + 1 < size) out[n++] = *text;
  }
  if (size > 0) out[n] = '\0';
  return *text == stop ? text + 1 : text;
}

// Reads the digits at text as a number, at most maxDigits of them (all with
// 0), held at the largest int.
int PresetNumber(const char* text, int maxDigits) {
  long long value = 0;
  for (int n = 0; *text >= '0' && *text <= '9' && (maxDigits <= 0 || n < maxDigits); ++text, ++n) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(value);
}

}  // namespace

BOOL CamParsePresetPos(const char* text, char* name, int nameSize, char* type, int typeSize, int& number,
                       int maxDigits) {
  if (text == nullptr) return FALSE;
  const char* p = CopyPresetPart(text, '~', name, nameSize);
  const bool hadTilde = p != text && p[-1] == '~';
  if (!hadTilde) {
    // No type follows a name that ran to the end of its line.
    if (typeSize > 0) type[0] = '\0';
    number = 0;
    return TRUE;
  }
  const char* q = CopyPresetPart(p, ':', type, typeSize);
  number = q != p && q[-1] == ':' ? PresetNumber(q, maxDigits) : 0;
  return TRUE;
}

BOOL CamParsePresetPosByLine(const char* text, char* name, int nameSize, char* type, int typeSize, int& number,
                             int maxDigits) {
  if (text == nullptr) return FALSE;
  const char* p = CopyPresetPart(text, '~', name, nameSize);
  // The separator that ended the name, whichever it was; the text's end is
  // not stepped over.
  if (p[0] != '\0' && (p == text || p[-1] != '~')) ++p;
  const char* q = CopyPresetPart(p, ':', type, typeSize);
  if (q[0] != '\0' && (q == p || q[-1] != ':')) ++q;
  number = PresetNumber(q, maxDigits);
  return TRUE;
}

BOOL CamSdpAacSampleRate(const char* sdp, DWORD& rate) {
  const char* key = "a=rtpmap:97 mpeg4-generic/";
  const char* p = sdp != nullptr ? strstr(sdp, key) : nullptr;
  if (p == nullptr) return FALSE;
  p += strlen(key);
  char digits[21] = "";
  size_t n = 0;
  while (n < 20 && p[n] != '\0' && strchr(" \r\n/", p[n]) == nullptr) {
    digits[n] = p[n];
    ++n;
  }
  digits[n] = '\0';
  char* end = nullptr;
  const unsigned long v = strtoul(digits, &end, 10);
  if (end == digits) return FALSE;
  rate = static_cast<DWORD>(v);
  return TRUE;
}
