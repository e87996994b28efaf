// The values the joystick layer hands out: the 80-byte controller state
// the viewer polls, one button's entry of the mapping table, and a
// controller's identity (SDL's joystick GUID) with its text form in the
// viewer settings ("{%08x-%04x-...}", braces optional when read).
#pragma once

#include <cstdint>
#include <string>

#include "base/Types.h"

namespace vistel {

// X, Y, Z, three rotations and two sliders (each -10..10), four hats in
// hundredths of a degree clockwise from north (0xFFFFFFFF centred) and 32
// buttons (0x80 pressed).
struct JoystickState {
  LONG lX = 0, lY = 0, lZ = 0;
  LONG lRx = 0, lRy = 0, lRz = 0;
  LONG rglSlider[2] = {0, 0};
  DWORD rgdwPOV[4] = {0, 0, 0, 0};
  BYTE rgbButtons[32] = {};
};
static_assert(sizeof(JoystickState) == 80, "the state's layout");

struct JoystickButtonMap {
  int function = 0;
  int parameter = -1;
  bool operator==(const JoystickButtonMap& o) const { return function == o.function && parameter == o.parameter; }
};

// 16 bytes laid out as a Windows GUID (Data1, Data2 and Data3 little-endian).
struct JoystickInstanceGuid {
  uint8_t bytes[16] = {};
  bool operator==(const JoystickInstanceGuid& o) const;
  bool operator!=(const JoystickInstanceGuid& o) const { return !(*this == o); }
  bool IsNull() const;
};

std::string InstanceGuidText(const JoystickInstanceGuid& guid);
// False (guid unchanged) for anything but 32 hex digits in the 8-4-4-4-12
// groups, with or without braces.
bool ParseInstanceGuid(const std::string& text, JoystickInstanceGuid& guid);

}  // namespace vistel
