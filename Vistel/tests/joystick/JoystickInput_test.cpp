// The controller as the viewer reads it: attached controllers listed and
// opened, axes scaled with the dead zone and forward made positive,
// buttons and hats, selection by index and identity, an unplugged one.
#include "Vistel/joystick/JoystickInput.h"

#include <gtest/gtest.h>

#include "Vistel/tests/joystick/VirtualJoystick.h"

using vistel::CJoystickInput;
using vistel::JoystickState;
using vistel_test::CVirtualJoystick;

TEST(JoystickInput, AxesReadScaledWithTheDeadZoneAndForwardPositive) {
  CVirtualJoystick pad("Pad", 12, 6);
  ASSERT_TRUE(pad.Ok());
  CJoystickInput input;
  ASSERT_EQ(input.Init(), S_OK);
  ASSERT_EQ(input.GetDeviceCount(), 1);
  ASSERT_EQ(input.SelectDevice(0), S_OK);
  // raw value, then what X, Y (its sign turned), Z and the rotation Rx read.
  const struct {
    int raw;
    LONG x, y, z, rx;
  } rows[] = {
      {-32768, -9, 9, -9, -10},                      // full deflection: -10 steps to -9; forward on Y reads +9
      {32767, 9, -9, 9, 10},    {3277, 0, 0, 0, 1},  // 1 is inside the dead zone
      {-3277, 0, 0, 0, -1},     {6554, 1, -1, 1, 2}, {0, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.raw);
    for (int a = 0; a < 4; ++a) pad.Axis(a, r.raw);
    JoystickState s;
    ASSERT_EQ(input.Poll(&s), S_OK);
    EXPECT_EQ(s.lX, r.x);
    EXPECT_EQ(s.lY, r.y);
    EXPECT_EQ(s.lZ, r.z);
    EXPECT_EQ(s.lRx, r.rx);
  }
}

TEST(JoystickInput, ButtonsAndHatsFillTheState) {
  CVirtualJoystick pad("Pad", 12);
  CJoystickInput input;
  ASSERT_EQ(input.Init(), S_OK);
  ASSERT_EQ(input.SelectDevice(0), S_OK);
  pad.Button(0, true);
  pad.Button(11, true);
  pad.Hat(0, SDL_HAT_RIGHTDOWN);
  JoystickState s;
  ASSERT_EQ(input.Poll(&s), S_OK);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  EXPECT_EQ(s.rgbButtons[11], 0x80);
  EXPECT_EQ(s.rgbButtons[12], 0);
  EXPECT_EQ(s.rgdwPOV[0], 13500u);
  EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);  // no second hat: centred
  pad.Button(0, false);
  pad.Hat(0, SDL_HAT_CENTERED);
  ASSERT_EQ(input.Poll(&s), S_OK);
  EXPECT_EQ(s.rgbButtons[0], 0);
  EXPECT_EQ(s.rgdwPOV[0], 0xFFFFFFFFu);
}

TEST(JoystickInput, ControllersAreListedAndChosenByIndexOrIdentity) {
  CVirtualJoystick a("Stick A", 12, 3, 1, 0x0101);
  CVirtualJoystick b("Stick B", 20, 3, 1, 0x0202);
  CJoystickInput input;
  ASSERT_EQ(input.Init(), S_OK);
  ASSERT_EQ(input.GetDeviceCount(), 2);
  EXPECT_EQ(input.GetProductName(0), "Stick A");
  EXPECT_EQ(input.GetProductName(1), "Stick B");
  EXPECT_EQ(input.GetButtonCount(1), 20);
  EXPECT_EQ(input.GetButtonCount(2), 0);
  EXPECT_EQ(input.GetMaxButtonCount(), 20);
  EXPECT_NE(input.GetInstanceGuid(0), input.GetInstanceGuid(1));
  EXPECT_TRUE(input.GetInstanceGuid(5).IsNull());
  EXPECT_EQ(input.GetCurrentDevice(), -1);

  EXPECT_EQ(input.SelectDeviceByGuid(input.GetInstanceGuid(1)), S_OK);
  EXPECT_EQ(input.GetCurrentDevice(), 1);
  // The current one again, or one out of range: refused, the current one stays open.
  EXPECT_EQ(input.SelectDevice(1), E_FAIL);
  EXPECT_EQ(input.SelectDevice(2), E_FAIL);
  EXPECT_EQ(input.SelectDevice(-1), E_FAIL);
  EXPECT_EQ(input.GetCurrentDevice(), 1);
  b.Button(19, true);
  JoystickState s;
  ASSERT_EQ(input.Poll(&s), S_OK);
  EXPECT_EQ(s.rgbButtons[19], 0x80);

  EXPECT_EQ(input.SelectDeviceByGuid(vistel::JoystickInstanceGuid()), E_FAIL);
  EXPECT_EQ(input.GetCurrentDevice(), 1);
}

TEST(JoystickInput, PollFailsWithoutAControllerAndAfterItIsUnplugged) {
  CJoystickInput idle;
  JoystickState s;
  EXPECT_EQ(idle.Poll(&s), E_FAIL);  // not initialised
  {
    CJoystickInput none;
    ASSERT_EQ(none.Init(), S_OK);
    EXPECT_EQ(none.GetDeviceCount(), 0);
    EXPECT_EQ(none.Poll(&s), E_FAIL);
  }
  CVirtualJoystick pad("Pad", 12);
  CJoystickInput input;
  ASSERT_EQ(input.Init(), S_OK);
  ASSERT_EQ(input.SelectDevice(0), S_OK);
  ASSERT_EQ(input.Poll(&s), S_OK);
  pad.Unplug();
  EXPECT_EQ(input.Poll(&s), E_FAIL);
  input.Release();
  EXPECT_FALSE(input.IsInitialised());
  EXPECT_EQ(input.GetCurrentDevice(), -1);
  EXPECT_EQ(input.GetDeviceCount(), 0);
}
