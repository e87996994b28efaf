#include "formats/RecordFormat.h"

#include <cstring>
#include <initializer_list>

DWORD RecordReadDword(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

WORD RecordReadWord(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

void RecordPutDword(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

DWORD RecordCameraID(const char* identifier) {
  if (identifier == nullptr) return 0;
  const char* p = identifier;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  // Wraps like a 32-bit C conversion would; identifiers are short numbers.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - value : value;
}

bool IsRecordFileTag(const BYTE* tag) {
  for (const char* known : {"QVMJ", "QVM4", "M4NP", "H264", "MXPG", "VIVO"}) {
    if (memcmp(tag, known, 4) == 0) return true;
  }
  return false;
}
