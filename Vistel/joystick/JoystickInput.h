// CJoystickInput: the game controllers attached to the PC through SDL's
// joystick subsystem (no video). Init opens every controller attached,
// SelectDevice makes one current, Poll reads its state: every axis scaled
// to -10..10, then X, Y and Z one step towards 0 (a dead zone of 1, so
// -9..9) and Y negated so that forward is positive.
//
// Not thread-safe: the viewer's UI thread and the joystick setup page use
// it in turn.
#pragma once

#include <string>
#include <vector>

#include "Vistel/joystick/JoystickTypes.h"
#include "clientkit/platform/WinTypes.h"

struct _SDL_Joystick;

namespace vistel {

class CJoystickInput {
 public:
  CJoystickInput() = default;
  ~CJoystickInput();
  CJoystickInput(const CJoystickInput&) = delete;
  CJoystickInput& operator=(const CJoystickInput&) = delete;

  // Lists and opens the attached controllers (after a Release when done
  // before); the window is kept for the caller. E_FAIL when the joystick
  // subsystem cannot start.
  HRESULT Init(clientkit::HWND window = 0);
  int Release();
  bool IsInitialised() const { return m_bInitialised; }

  int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
  // 0 for an index out of range; at most 32.
  int GetButtonCount(int device) const;
  // The largest button count of all controllers.
  int GetMaxButtonCount() const;
  std::string GetProductName(int device) const;
  // All zero for an index out of range.
  JoystickInstanceGuid GetInstanceGuid(int device) const;

  // E_FAIL when the device is already current or out of range.
  HRESULT SelectDevice(int device);
  // The first controller with that identity; E_FAIL when none has it.
  HRESULT SelectDeviceByGuid(const JoystickInstanceGuid& guid);
  int GetCurrentDevice() const { return m_nCurrent; }

  // E_FAIL when not initialised, without a current controller, or when it
  // is gone and cannot be opened again.
  HRESULT Poll(JoystickState* out);

  // -32768..32767 to -10..10, rounded as a linear range.
  static LONG ScaleAxis(int raw);
  // One step towards 0.
  static LONG DeadZone(LONG v) { return v < 0 ? v + 1 : v > 0 ? v - 1 : 0; }
  // SDL's hat bits to hundredths of a degree (0xFFFFFFFF centred).
  static DWORD HatToPov(unsigned hat);

 private:
  struct Device {
    _SDL_Joystick* handle = nullptr;
    std::string name;
    JoystickInstanceGuid guid;
    int buttons = 0;
  };
  bool Read(Device& d, JoystickState& out);
  // The controller was unplugged: open the one with its identity again.
  bool Reacquire(Device& d);

  clientkit::HWND m_hWnd = 0;
  std::vector<Device> m_devices;
  bool m_bInitialised = false;
  bool m_bSubsystem = false;
  int m_nCurrent = -1;
};

}  // namespace vistel
