#include "base/Rc4.h"

#include <utility>

void Rc4(BYTE* data, DWORD len, const BYTE* key, DWORD keylen) {
  BYTE s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<BYTE>(i);
  BYTE j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<BYTE>(j + s[i] + key[static_cast<DWORD>(i) % keylen]);
    std::swap(s[i], s[j]);
  }
  BYTE i = 0;
  j = 0;
  for (DWORD n = 0; n < len; ++n) {
    i = static_cast<BYTE>(i + 1);
    j = static_cast<BYTE>(j + s[i]);
    std::swap(s[i], s[j]);
    data[n] ^= s[static_cast<BYTE>(s[i] + s[j])];
  }
}
