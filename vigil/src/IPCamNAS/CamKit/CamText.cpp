#include "IPCamNAS/CamKit/CamText.h"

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
