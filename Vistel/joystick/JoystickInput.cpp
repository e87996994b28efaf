/*
 * Opens the attached controllers through SDL and turns the current one's raw axes, hats and
 * buttons into a JoystickState. Init has to come first, then a selection, then Poll as often as
 * wanted. Poll refreshes SDL's state itself, reads through Read and tries Reacquire once when that
 * fails. The device indexes used throughout are places in m_devices, valid until the next Init or
 * Release.
 */
#include "Vistel/joystick/JoystickInput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace vistel {

namespace {
constexpr int kMaxButtons = 32;

JoystickInstanceGuid GuidOf(const SDL_JoystickGUID& g) {
  JoystickInstanceGuid out;
  std::memcpy(out.bytes, g.data, sizeof out.bytes);
  return out;
}
}  // namespace

CJoystickInput::~CJoystickInput() { Release(); }

HRESULT CJoystickInput::Init(clientkit::HWND window) {
  m_hWnd = window;
  // Starting again drops the old handles and the selection, so a device must be selected anew
  // after each Init.
  if (m_bInitialised || m_bSubsystem) Release();
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return E_FAIL;
  m_bSubsystem = true;
  // States are read by polling; nobody drains an event queue.
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_JoystickUpdate();
  m_devices.clear();
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    // A controller that will not open is left out, so later indexes can be lower than SDL's own.
    if (j == nullptr) continue;
    Device d;
    d.handle = j;
    const char* name = SDL_JoystickName(j);
    d.name = name != nullptr ? name : "";
    d.guid = GuidOf(SDL_JoystickGetGUID(j));
    d.buttons = std::clamp(SDL_JoystickNumButtons(j), 0, kMaxButtons);
    m_devices.push_back(d);
  }
  m_bInitialised = true;
  return S_OK;
}

// Handles are closed while the subsystem still runs. The flag pairs each quit with one successful
// start, so a repeated call, such as the destructor's, does nothing more.
int CJoystickInput::Release() {
  for (Device& d : m_devices)
    if (d.handle != nullptr) SDL_JoystickClose(d.handle);
  m_devices.clear();
  if (m_bSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  m_bSubsystem = false;
  m_bInitialised = false;
  m_nCurrent = -1;
  return 0;
}

int CJoystickInput::GetButtonCount(int device) const {
  return device >= 0 && device < GetDeviceCount() ? m_devices[static_cast<size_t>(device)].buttons : 0;
}

int CJoystickInput::GetMaxButtonCount() const {
  int most = 0;
  for (const Device& d : m_devices) most = std::max(most, d.buttons);
  return most;
}

std::string CJoystickInput::GetProductName(int device) const {
  return device >= 0 && device < GetDeviceCount() ? m_devices[static_cast<size_t>(device)].name : std::string();
}

JoystickInstanceGuid CJoystickInput::GetInstanceGuid(int device) const {
  return device >= 0 && device < GetDeviceCount() ? m_devices[static_cast<size_t>(device)].guid
                                                  : JoystickInstanceGuid();
}

HRESULT CJoystickInput::SelectDevice(int device) {
  // Selecting the current device again is an error here; SelectDeviceByGuid tests for that case
  // first and returns S_OK.
  if (device == m_nCurrent || device < 0 || device >= GetDeviceCount()) return E_FAIL;
  m_nCurrent = device;
  return S_OK;
}

HRESULT CJoystickInput::SelectDeviceByGuid(const JoystickInstanceGuid& guid) {
  for (int i = 0; i < GetDeviceCount(); ++i) {
    if (m_devices[static_cast<size_t>(i)].guid != guid) continue;
    // The one already open counts as selected.
    if (i == m_nCurrent) return S_OK;
    return SelectDevice(i);
  }
  return E_FAIL;
}

// The shift to 0..65535 keeps the dividend from going negative, so adding half the divisor rounds
// to the nearest of 20 steps. Raw 0 gives (32768 * 40 + 65535) / 131070 = 10, less 10 is 0; the
// two ends give exactly -10 and 10.
LONG CJoystickInput::ScaleAxis(int raw) {
  const long long shifted = std::clamp(raw, -32768, 32767) + 32768LL;
  return static_cast<LONG>((shifted * 40 + 65535) / (2 * 65535)) - 10;
}

DWORD CJoystickInput::HatToPov(unsigned hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

// SDL's indexes may have changed since Init, so the controller is looked for by its GUID. If none
// opens, the handle stays null, Read fails on it, and the next Poll searches again.
bool CJoystickInput::Reacquire(Device& d) {
  SDL_JoystickClose(d.handle);
  d.handle = nullptr;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (GuidOf(SDL_JoystickGetDeviceGUID(i)) != d.guid) continue;
    d.handle = SDL_JoystickOpen(i);
    if (d.handle != nullptr) return true;
  }
  return false;
}

bool CJoystickInput::Read(Device& d, JoystickState& out) {
  if (d.handle == nullptr || !SDL_JoystickGetAttached(d.handle)) return false;
  JoystickState s;
  // SDL's axis numbers map to the fields in this order. Axes the controller lacks stay 0, and
  // those past the eighth are ignored.
  LONG* axes[8] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
  const int nAxes = std::min(SDL_JoystickNumAxes(d.handle), 8);
  for (int i = 0; i < nAxes; ++i) *axes[i] = ScaleAxis(SDL_JoystickGetAxis(d.handle, i));
  const int nHats = SDL_JoystickNumHats(d.handle);
  // Missing hats must be set to centred, because the struct's initial 0 would mean north.
  for (int i = 0; i < 4; ++i) s.rgdwPOV[i] = i < nHats ? HatToPov(SDL_JoystickGetHat(d.handle, i)) : 0xFFFFFFFFu;
  const int nButtons = std::min(SDL_JoystickNumButtons(d.handle), kMaxButtons);
  for (int i = 0; i < nButtons; ++i) s.rgbButtons[i] = SDL_JoystickGetButton(d.handle, i) ? 0x80 : 0;
  out = s;
  return true;
}

HRESULT CJoystickInput::Poll(JoystickState* out) {
  if (!m_bInitialised || m_nCurrent < 0 || m_nCurrent >= GetDeviceCount() || out == nullptr) return E_FAIL;
  Device& d = m_devices[static_cast<size_t>(m_nCurrent)];
  SDL_JoystickUpdate();
  JoystickState s;
  if (!Read(d, s)) {
    if (!Reacquire(d)) return E_FAIL;
    SDL_JoystickUpdate();
    if (!Read(d, s)) return E_FAIL;
  }
  // Only these three get the dead zone; rotations and sliders keep the full -10..10. A Y of -10
  // becomes -9 and is then negated to 9.
  s.lX = DeadZone(s.lX);
  s.lY = -DeadZone(s.lY);
  s.lZ = DeadZone(s.lZ);
  *out = s;
  return S_OK;
}

}  // namespace vistel
