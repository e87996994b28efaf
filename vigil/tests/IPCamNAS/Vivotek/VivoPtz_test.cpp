// PTZ, presets and outputs of the Vivotek driver on the wire of the fake
// camera: step URLs per series, joystick forms, the continuous moves with
// the camera's speeds, the diagonal fallback, preset names and their sync,
// outputs per series, and nothing sent unless connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

CamTimings PtzTimings() {
  CamTimings t = ShortTimings();
  t.diagonalStepMs = 150;
  return t;
}

class VivoPtzTest : public ::testing::Test {
 protected:
  size_t AssertLines() {
    const std::string log = vigiltest::ReadFile(QvAssertLogPath());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  // The wire of one action on a fresh log.
  template <typename F>
  std::string WireOf(F action) {
    m_cam.ClearLog();
    action();
    return m_cam.Wire();
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{PtzTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoPtzTest, StepUrlsPerSeries) {
  struct Case {
    const char* model;
    long channel;
    int camid;
    std::string wire;
  } cases[] = {
      {"VS2101", 1, -1, "/cgi-bin/control.cgi?move=right\n"},
      {"VS2401", 2, -1, "/cgi-bin/control.cgi?cam=2&move=right\n"},
      {"VS3102", 1, -1, "/cgi-bin/camctrl.cgi?move=right\n"},
      {"TC5330", 1, -1, "/cgi-bin/camctrl.cgi?move=right\n"},
      {"IP8161", 1, -1, "/cgi-bin/viewer/camctrl.cgi?channel=0&move=right\n"},
      {"VS8801", 3, 4, "/cgi-bin/viewer/camctrl.cgi?channel=2&camid=4&move=right\n"},
  };
  for (const Case& c : cases) {
    CVivoProbe cam;
    cam.Aim(c.model, m_cam.Port(), qvCamConnected, c.channel);
    cam.Param().m_camid = c.camid;
    EXPECT_EQ(WireOf([&] { cam.PanRight(); }), c.wire) << c.model;
  }
  CVivoProbe cam;
  cam.Aim("TC5330", m_cam.Port(), qvCamConnected);
  EXPECT_EQ(WireOf([&] { cam.ZoomStop(); }), "") << "stops only on joystick cameras";
  EXPECT_EQ(WireOf([&] { cam.Move(10, 20); }), "/cgi-bin/camctrl.cgi?x=10&y=20\n");
  cam.Aim("VS2403", m_cam.Port(), qvCamConnected);
  EXPECT_EQ(WireOf([&] { cam.Move(10, 20); }), "");
  cam.Aim("TC5330", m_cam.Port(), qvCamConnecting);
  EXPECT_EQ(WireOf([&] { cam.PanRight(); }), "") << "not connected";
  cam.SetPtz(0x52, FALSE);
  EXPECT_EQ(cam.GetPTZCapabilty(), 0x53u);
}

TEST_F(VivoPtzTest, DiagonalFallbackWaitsBetweenSteps) {
  CVivoProbe cam;
  cam.Aim("VS3102", m_cam.Port(), qvCamConnected);
  EXPECT_EQ(WireOf([&] { cam.DownLeft(); }), "/cgi-bin/camctrl.cgi?move=down\n/cgi-bin/camctrl.cgi?move=left\n");
  const auto log = m_cam.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_GE(log[1].atMs - log[0].atMs, 140u);
}

TEST_F(VivoPtzTest, JoystickCamera) {
  CVivoProbe cam;
  cam.Aim("IP8161", m_cam.Port(), qvCamConnected);
  cam.SetPtz(0x03, TRUE, 7);
  EXPECT_EQ(WireOf([&] { cam.PTZbyJoystick(9, 0, 0); }), "/cgi-bin/viewer/camctrl.cgi?video=0&vx=7&vy=0&vs=7\n");
  EXPECT_EQ(WireOf([&] { cam.PTZbyJoystick(-4, 2, 0); }), "/cgi-bin/viewer/camctrl.cgi?video=0&vx=-3&vy=1&vs=3\n");
  EXPECT_EQ(WireOf([&] { cam.PTZbyJoystick(-4, 2, 5); }), "/cgi-bin/viewer/camctrl.cgi?channel=0&zooming=tele&zs=3\n");
  const size_t before = AssertLines();
  EXPECT_EQ(WireOf([&] { cam.PTZbyJoystick(10, 0, 0); }), "");
  EXPECT_EQ(AssertLines(), before + 1);
  // Continuous moves ask for the speeds first; web speed 1 is joystick 3,
  // -1 is 5, 0 is 4.
  m_cam.Set("camctrl_c0_panspeed", "1");
  m_cam.Set("camctrl_c0_tiltspeed", "-1");
  m_cam.Set("camctrl_c0_zoomspeed", "0");
  std::string wire = WireOf([&] { cam.UpRight(); });
  EXPECT_NE(wire.find("/cgi-bin/viewer/camctrl.cgi?video=0&vx=3&vy=5&vs=5\n"), std::string::npos) << wire;
  wire = WireOf([&] { cam.ZoomWide(); });
  EXPECT_NE(wire.find("/cgi-bin/viewer/camctrl.cgi?channel=0&zooming=wide&zs=4\n"), std::string::npos) << wire;
  wire = WireOf([&] { cam.TiltPanStop(); });
  EXPECT_NE(wire.find("/cgi-bin/viewer/camctrl.cgi?video=0&vx=0&vy=0&vs=0\n"), std::string::npos) << wire;
  // A failed speed query moves at speed 3.
  FakeFault refuse;
  refuse.statusLine = "HTTP/1.0 404 Not Found";
  m_cam.SetFault("/cgi-bin/admin/getparam.cgi", refuse);
  wire = WireOf([&] { cam.PanRight(); });
  EXPECT_NE(wire.find("/cgi-bin/viewer/camctrl.cgi?video=0&vx=3&vy=0&vs=3\n"), std::string::npos) << wire;
}

TEST_F(VivoPtzTest, PresetNames) {
  CVivoProbe cam;
  cam.Aim("VS2101", m_cam.Port(), qvCamConnected);
  EXPECT_EQ(WireOf([&] { cam.GoToPreset(0); }), "/cgi-bin/recall.cgi?recall=Preset%200\n");
  EXPECT_EQ(WireOf([&] { cam.SetPreset(0, ""); }), "/cgi-bin/admin/preset.cgi?addpos=Preset%2001 POST\n");
  EXPECT_STREQ(cam.Preset(0), "Preset 01");
  // Names are encoded both ways.
  EXPECT_EQ(WireOf([&] { cam.SetPreset(1, "Gate A/1"); }), "/cgi-bin/admin/preset.cgi?addpos=Gate%20A%2F1 POST\n");
  EXPECT_EQ(WireOf([&] { cam.GoToPreset(1); }), "/cgi-bin/recall.cgi?recall=Gate%20A%2F1\n");
  EXPECT_EQ(WireOf([&] { cam.ClearPreset(1); }), "/cgi-bin/admin/preset.cgi?delpos=Gate%20A%2F1 POST\n");
  // Numbers of 16 and above: nothing sent or stored.
  EXPECT_EQ(WireOf([&] {
              cam.SetPreset(16, "x");
              cam.GoToPreset(16);
              cam.ClearPreset(200);
            }),
            "");
  EXPECT_STREQ(cam.GetPresetName(16), "");
  // The newer series: GET on the 8000 series, channel counted from 0.
  CVivoProbe newer;
  newer.Aim("IP8161", m_cam.Port(), qvCamConnected);
  EXPECT_EQ(WireOf([&] { newer.SetPreset(2, "Door"); }), "/cgi-bin/operator/preset.cgi?channel=0&addpos=Door\n");
  std::string long40(32, '/');
  long40 += "abcdefgh";
  newer.SetPreset(3, long40.c_str());
  const std::string wire = WireOf([&] { newer.GoToPreset(3); });
  EXPECT_EQ(wire.size(), std::string("/cgi-bin/viewer/recall.cgi?channel=0&recall=").size() + 93 + 1) << wire;
}

// Viewers send the names of the UTF-8 models as "%XX" bytes: those go to the
// camera once encoded, as it decodes them once, and the slot holds the name
// the camera keeps; the rest of a name is still made safe for the query.
TEST_F(VivoPtzTest, PresetNamesAlreadyEncodedAreSentOnce) {
  CVivoProbe newer;
  newer.Aim("IP8161", m_cam.Port(), qvCamConnected);
  const struct {
    const char* given;
    const char* wire;
    const char* slot;
  } cases[] = {
      {"%44%6F%6F%72", "%44%6F%6F%72", "Door"},
      {"%E6%9D%B1%e9%96%80", "%E6%9D%B1%e9%96%80", "\xE6\x9D\xB1\xE9\x96\x80"},
      {"Gate A&B", "Gate%20A%26B", "Gate A&B"},
      {"100% sure", "100%25%20sure", "100% sure"},
      {"%4", "%254", "%4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(WireOf([&] { newer.SetPreset(4, c.given); }),
              std::string("/cgi-bin/operator/preset.cgi?channel=0&addpos=") + c.wire + "\n");
    EXPECT_STREQ(newer.Preset(4), c.slot);
  }
  newer.SetPreset(4, "%44%6F%6F%72");
  EXPECT_EQ(WireOf([&] { newer.GoToPreset(4); }), "/cgi-bin/viewer/recall.cgi?channel=0&recall=Door\n");
  // A long encoded name is cut between escapes, never inside one.
  std::string long100;
  for (int i = 0; i < 100; ++i) long100 += "%41";
  const std::string wire = WireOf([&] { newer.SetPreset(5, long100.c_str()); });
  const std::string sent = wire.substr(wire.find("addpos=") + 7);
  EXPECT_EQ(sent.size() % 3, 1u) << sent;  // whole escapes and the line's end
  EXPECT_EQ(std::string(newer.Preset(5)), std::string(63, 'A'));
}

TEST_F(VivoPtzTest, PresetSync) {
  CVivoProbe newer;
  newer.Aim("IP7161", m_cam.Port(), qvCamConnected);
  newer.SetPreset(7, "stale");
  m_cam.Set("camctrl_c0_preset_i2_name", "Door");
  m_cam.Set("camctrl_c0_preset_i5_name", "Gate");
  EXPECT_TRUE(newer.SyncPresetPoint());
  EXPECT_STREQ(newer.Preset(0), "Door");
  EXPECT_STREQ(newer.Preset(1), "Gate");
  for (int i = 2; i < 16; ++i) EXPECT_STREQ(newer.Preset(i), "") << i;
  CVivoProbe old;
  old.Aim("VS3102", m_cam.Port(), qvCamConnected);
  m_cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Preset2=Door\r\nPreset5=Gate\r\n"));
  EXPECT_TRUE(old.SyncPresetPoint());
  EXPECT_STREQ(old.Preset(1), "Door");
  EXPECT_STREQ(old.Preset(4), "Gate");
  EXPECT_STREQ(old.Preset(0), "");
  old.Aim("VS3102", m_cam.Port(), qvCamConnecting);
  EXPECT_EQ(WireOf([&] { EXPECT_FALSE(old.SyncPresetPoint()); }), "");
}

TEST_F(VivoPtzTest, OutputsPerSeries) {
  struct Case {
    const char* model;
    int pin;
    std::string wire;
  } cases[] = {
      {"TC5330", 0, "/cgi-bin/setdo.cgi?do0=H\n"},      {"IP6124", 0, "/cgi-bin/setdo.cgi?do1=H\n"},
      {"VS2101", 0, "/cgi-bin/setdo.cgi?do1=C\n"},      {"VS3102", 0, "/cgi-bin/setdo.cgi?do=H\n"},
      {"IP7161", 1, "/cgi-bin/dido/setdo.cgi?do1=1\n"}, {"IP8161", 0, "/cgi-bin/dido/setdo.cgi?do0=1 POST\n"},
  };
  // The camera takes the orders.
  m_cam.Answer("/cgi-bin/setdo.cgi", HttpAnswer(200, "OK", ""));
  m_cam.Answer("/cgi-bin/dido/setdo.cgi", HttpAnswer(200, "OK", ""));
  for (const Case& c : cases) {
    CVivoProbe cam;
    cam.Aim(c.model, m_cam.Port(), qvCamConnected);
    cam.Param().m_dwDONum = 2;
    EXPECT_EQ(WireOf([&] { cam.SetDOLevel(c.pin, true); }), c.wire) << c.model;
    // Already active: nothing; a pin past the outputs: nothing.
    cam.SetDOStatusBits(1u << c.pin);
    EXPECT_EQ(WireOf([&] {
                cam.SetDOLevel(c.pin, true);
                cam.SetDOLevel(2, true);
                cam.SetDOLevel(-1, true);
              }),
              "")
        << c.model;
  }
  CVivoProbe idle;
  idle.Aim("TC5330", m_cam.Port(), qvCamConnecting);
  idle.Param().m_dwDONum = 1;
  EXPECT_EQ(WireOf([&] { idle.SetDOLevel(0, true); }), "");
}

}  // namespace
