// Names the client code keeps from the Windows services it was written
// against: numeric window handles, message parameters and message numbers.
// Message numbers stay numeric everywhere (WM_USER+1100 is 2124 on the bus,
// in logs and in tests).
#pragma once

#include <cstdint>

#include "base/Types.h"

namespace clientkit {

typedef uintptr_t HWND;  // 0: no window
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;

struct MSG {
  HWND hwnd = 0;  // 0 for a thread message
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // Set for a posted record (PostMessageRecord): frees wParam when the
  // message cannot be delivered.
  void (*freeRecord)(void*) = nullptr;
};

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;

}  // namespace clientkit
