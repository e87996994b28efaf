#include "IPCamNAS/CamKit/CamText.h"

#include <cctype>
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
