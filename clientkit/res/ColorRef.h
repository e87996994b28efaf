// Colours as the clients pass them: Windows COLORREF values, 0x00BBGGRR.
#pragma once

#include "base/Types.h"

namespace clientkit {

typedef DWORD COLORREF;  // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

}  // namespace clientkit
