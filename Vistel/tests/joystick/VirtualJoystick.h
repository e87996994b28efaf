// A game controller for tests: SDL's virtual joystick, attached for the
// object's lifetime, whose axes, hats and buttons the test sets. The
// joystick layer reads it as it reads a real one.
#pragma once

#include <SDL.h>

#include <string>

namespace vistel_test {

// The constructor returns at the first step that fails and throws nothing, so a test checks Ok()
// before it sets any control. m_bSubsystem and m_handle record how far it got, and the destructor
// undoes just that much.
class CVirtualJoystick {
 public:
  CVirtualJoystick(const std::string& name, int buttons, int axes = 3, int hats = 1, Uint16 product = 0x0101)
      : m_name(name) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    m_bSubsystem = true;
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    d.naxes = static_cast<Uint16>(axes);
    d.nbuttons = static_cast<Uint16>(buttons);
    d.nhats = static_cast<Uint16>(hats);
    d.vendor_id = 0x1209;
    d.product_id = product;
    d.name = m_name.c_str();
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) return;
    // The index from the attach can shift as devices come and go; the instance id stays with this
    // device, so Unplug finds it by that.
    m_id = SDL_JoystickGetDeviceInstanceID(index);
    m_handle = SDL_JoystickOpen(index);
  }
  ~CVirtualJoystick() {
    // The device must be detached and closed while the joystick subsystem still runs.
    Unplug();
    // SDL counts the inits of a subsystem, so this gives back only the constructor's own.
    if (m_bSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  CVirtualJoystick(const CVirtualJoystick&) = delete;
  CVirtualJoystick& operator=(const CVirtualJoystick&) = delete;

  bool Ok() const { return m_handle != nullptr; }
  void Axis(int axis, int value) { SDL_JoystickSetVirtualAxis(m_handle, axis, static_cast<Sint16>(value)); }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_handle, button, down ? 1 : 0); }
  void Hat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(m_handle, hat, value); }
  void Unplug() {
    if (m_handle == nullptr) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == m_id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(m_handle);
    m_handle = nullptr;
  }

 private:
  std::string m_name;
  bool m_bSubsystem = false;
  SDL_JoystickID m_id = -1;
  SDL_Joystick* m_handle = nullptr;
};

}  // namespace vistel_test
