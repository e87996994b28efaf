// The Orvel2 PTZ, preset, focus and output request lines against the fake
// camera: each dialect by model and by what the capability probe found,
// the RS-485 fallback, the held stop of the direction group, Move's steps,
// preset names in every dialect, and the output state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"

namespace orvel2test {
namespace {

class Orvel2PtzTest : public Orvel2Test {
 protected:
  Orvel2PtzTest() {
    m_cam.Page("/config/video.cgi?profileid=1", "codec=MJPEG\r\n");
    m_cam.Page("/config/video.cgi?profileid=2", "codec=MJPEG\r\n");
    m_cam.Page("/config/mic.cgi", "enable=no\r\n");
    // The output poller must not report the camera's outputs in between;
    // the camera takes the output orders.
    m_cam.Answer("/config/io.cgi", [](const FakeRequest& r) {
      return r.query.empty() ? HttpAnswer(404, "Not Found", "") : HttpAnswer(200, "OK", "");
    });
    m_cam.Page("/config/audio.cgi?profileid=1", "codec=G.711\r\nsamplerate=8000\r\nbitrate=64000\r\nchannel=1\r\n");
  }
  // The requests op sends on a connected driver of model, with the probe
  // answers given.
  std::vector<std::string> Sent(const char* model, const std::function<void(COrvel2IPCam&)>& op, const char* ptz = "",
                                const char* rs485 = "0") {
    m_cam.Page("/common/info.cgi", std::string("ptz=") + ptz + "\r\n");
    m_cam.Page("/config/rs485.cgi", std::string("enable=") + rs485 + "\r\n");
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record(model, m_cam.Port());
    EXPECT_TRUE(driver.OnConnectBase(&p));
    m_cam.ClearLog();
    op(driver);
    std::vector<std::string> sent = m_cam.Targets();
    driver.OnDisconnectBase();
    for (const char* path : {kMjpg, kNotify, kAcas}) m_cam.Script(path).Drop();
    return sent;
  }
};

using V = std::vector<std::string>;

TEST_F(Orvel2PtzTest, DirectionsByDialect) {
  struct Case {
    const char* name;
    const char* model;
    std::function<void(COrvel2IPCam&)> op;
    const char* ptz;
    const char* rs485;
    V sent;
  };
  const Case cases[] = {
      {"TC-133 relative with zoom", "TC-133", [](COrvel2IPCam& d) { d.TiltUp(); }, "", "0",
       V{"/config/ptz_move_rel.cgi?p=0&t=10&z=0"}},
      {"TC-129 relative", "TC-129", [](COrvel2IPCam& d) { d.PanLeft(); }, "", "0",
       V{"/config/ptz_move_rel.cgi?p=-10&t=0"}},
      {"TC-121 diagonal: two RS-485 commands", "TC-121", [](COrvel2IPCam& d) { d.UpRight(); }, "", "0",
       V{"/config/rs485_do.cgi?direction=1&speed=2", "/config/rs485_do.cgi?direction=5&speed=2"}},
      {"direction group", "TC-145", [](COrvel2IPCam& d) { d.DownLeft(); }, "", "0",
       V{"/config/ptz_direction.cgi?direction=downleft&speed=2"}},
      {"newer with pan, tilt and zoom", "TC-110", [](COrvel2IPCam& d) { d.DownRight(); }, "PTZ", "0",
       V{"/config/ptz_move_rel.cgi?p=10&t=-10&z=0"}},
      {"newer with pan and tilt", "TC-110", [](COrvel2IPCam& d) { d.PanRight(); }, "PT", "0",
       V{"/config/ptz_move_rel.cgi?p=10&t=0"}},
      {"newer RS-485", "TC-110", [](COrvel2IPCam& d) { d.TiltDown(); }, "", "1",
       V{"/config/rs485_do.cgi?direction=7&speed=2"}},
      {"newer without anything: the older CGI", "TC-110", [](COrvel2IPCam& d) { d.TiltDown(); }, "", "no",
       V{"/cgi/ptz485dc.cgi?command=move&dirX=0&dirY=-1&speedX=2&speedY=2"}},
      {"older model", "TC-116", [](COrvel2IPCam& d) { d.UpLeft(); }, "", "0",
       V{"/cgi/ptz485dc.cgi?command=move&dirX=-1&dirY=1&speedX=2&speedY=2"}},
      {"zoom of newer pan/tilt without zoom: nothing", "TC-110", [](COrvel2IPCam& d) { d.ZoomTele(); }, "PT", "0", V{}},
      {"zoom of TV-202-1", "TV-202-1", [](COrvel2IPCam& d) { d.ZoomWide(); }, "", "0",
       V{"/config/rs485_do.cgi?direction=0&speed=5"}},
      {"zoom of TC-133", "TC-133", [](COrvel2IPCam& d) { d.ZoomTele(); }, "", "0",
       V{"/config/ptz_move_rel.cgi?p=0&t=0&z=1"}},
      {"Move to the centre: tilt written -0", "TC-129", [](COrvel2IPCam& d) { d.Move(160, 120); }, "", "0",
       V{"/config/ptz_move_rel.cgi?p=0&t=-0"}},
      {"Move to the lower left", "TC-133", [](COrvel2IPCam& d) { d.Move(0, 239); }, "", "0",
       V{"/config/ptz_move_rel.cgi?p=-16&t=-15&z=0"}},
      {"Move just left of the centre: pan -0", "TC-129", [](COrvel2IPCam& d) { d.Move(159, 0); }, "", "0",
       V{"/config/ptz_move_rel.cgi?p=-0&t=16"}},
      {"Home of newer models", "TC-110", [](COrvel2IPCam& d) { d.Home(); }, "", "0", V{"/config/ptz_home.cgi?act=go"}},
      {"Home of older models", "TC-116", [](COrvel2IPCam& d) { d.Home(); }, "", "0",
       V{"/cgi/ptz485dc.cgi?command=go_home"}},
      {"focus of the direction group", "TC-148", [](COrvel2IPCam& d) { d.FocusNear(); }, "", "0",
       V{"/config/focus_type.cgi?act=set&type=0", "/config/manual_focus.cgi?step=-10"}},
      {"focus of TC-151", "TC-151", [](COrvel2IPCam& d) { d.FocusFar(); }, "", "0",
       V{"/config/rs485_do.cgi?direction=6"}},
      {"stops only on the direction group", "TC-129", [](COrvel2IPCam& d) { d.PanStop(); }, "", "0", V{}},
      {"output 1 on twice: one order", "TC-108",
       [](COrvel2IPCam& d) {
         d.SetDOLevel(0, true);
         d.SetDOLevel(0, true);
       },
       "", "0", V{"/config/io.cgi?out1=on"}},
      {"output beyond the model's count", "TC-108", [](COrvel2IPCam& d) { d.SetDOLevel(1, true); }, "", "0", V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sent, Sent(c.model, c.op, c.ptz, c.rs485));
  }
}

TEST_F(Orvel2PtzTest, RS485FallbackAndRepeatedHome) {
  // A newer RS-485 model whose first command fails: only the older command follows.
  m_cam.Fail("/config/rs485_do.cgi?direction=1&speed=2");
  EXPECT_EQ(
      (V{"/config/rs485_do.cgi?direction=1&speed=2", "/cgi/ptz485dc.cgi?command=move&dirX=1&dirY=1&speedX=2&speedY=2"}),
      Sent(
          "TC-110", [](COrvel2IPCam& d) { d.UpRight(); }, "", "1"));
  m_cam.Fail("/config/ptz_home.cgi");
  EXPECT_EQ((V{"/config/ptz_home.cgi?act=go", "/config/ptz_home.cgi?act=go", "/config/rs485_do.cgi?direction=4"}),
            Sent("TC-110", [](COrvel2IPCam& d) { d.Home(); }));
}

TEST_F(Orvel2PtzTest, AStopSoonAfterTheStartIsHeld) {
  CamTimings t = ShortTimings();
  t.ptzStopHoldMs = 400;
  CCamTimingOverride hold(t);
  uint64_t held = 0;
  const V sent = Sent("TC-145", [&held](COrvel2IPCam& d) {
    d.PanLeft();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t start = NowMs();
    d.TiltPanStop();
    held = NowMs() - start;
  });
  EXPECT_EQ((V{"/config/ptz_direction.cgi?direction=left&speed=2", "/config/ptz_direction.cgi?direction=stop"}), sent);
  EXPECT_GE(held, 250u);
  EXPECT_LT(held, 400u + 1000u);
}

TEST_F(Orvel2PtzTest, PresetNamesInEveryDialect) {
  m_cam.Page("/config/ptz_preset_list.cgi", "presets=first,nonsetting,second%20one\r\n");
  // The list fills the slots in order, "nonsetting" skipped; names are shown decoded.
  Sent(
      "TC-110",
      [](COrvel2IPCam& d) {
        EXPECT_TRUE(d.SyncPresetPoint());
        EXPECT_STREQ("first", d.GetPresetName(0));
        EXPECT_STREQ("second one", d.GetPresetName(1));
        EXPECT_STREQ("", d.GetPresetName(2));
        EXPECT_STREQ("", d.GetPresetName(16));
        int count = 0;
        BOOL hasIndex = TRUE;
        d.GetPresetParam(count, hasIndex);
        EXPECT_EQ(16, count);
        EXPECT_FALSE(hasIndex);
      },
      "PT");

  const std::string name63(63, 'n');
  struct Case {
    const char* name;
    const char* model;
    std::function<void(COrvel2IPCam&)> op;
    V sent;
  };
  const Case cases[] = {
      {"newer model: the space encoded", "TC-110", [](COrvel2IPCam& d) { d.SetPreset(0, "my pos"); },
       V{"/config/ptz_preset.cgi?name=my%20pos&act=add"}},
      {"direction group: '_' for the space", "TC-145", [](COrvel2IPCam& d) { d.SetPreset(0, "my pos"); },
       V{"/config/ptz_preset.cgi?name=my_pos&act=add"}},
      {"unsafe characters never reach the line raw", "TC-145", [](COrvel2IPCam& d) { d.SetPreset(0, "a&b#c%d\r\ne"); },
       V{"/config/ptz_preset.cgi?name=a%26b%23c%25d%0d%0ae&act=add"}},
      {"TC-129 substitutions", "TC-129", [](COrvel2IPCam& d) { d.SetPreset(0, "a&b<c\"d e%"); },
       V{"/config/ptz_preset.cgi?name=a_b_c_d_e%25&act=add"}},
      {"Orvel models keep the rest", "TC-125", [](COrvel2IPCam& d) { d.SetPreset(0, "a b<c>-d"); },
       V{"/config/ptz_preset.cgi?name=a_b_c_-d&act=add"}},
      {"recall on the direction group: the camera's name as it gave it", "TC-145",
       [](COrvel2IPCam& d) {
         d.SyncPresetPoint();
         d.GoToPreset(1);
       },
       V{"/config/ptz_preset_list.cgi", "/config/ptz_preset.cgi?name=second%20one&act=go"}},
      {"delete on a newer model", "TC-110",
       [](COrvel2IPCam& d) {
         d.SyncPresetPoint();
         d.ClearPreset(0);
       },
       V{"/config/ptz_preset_list.cgi", "/config/ptz_preset.cgi?name=first&act=del"}},
      {"a camera without preset bits gets nothing", "TC-108",
       [](COrvel2IPCam& d) {
         d.GoToPreset(0);
         d.SetPreset(0, "x");
       },
       V{}},
      {"63 characters uncut", "TC-110", [name63](COrvel2IPCam& d) { d.SetPreset(0, (name63 + " ").c_str()); },
       V{"/config/ptz_preset.cgi?name=" + name63 + "%20&act=add"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sent, Sent(c.model, c.op, "PT"));
  }
}

}  // namespace
}  // namespace orvel2test

// The preset-position reader the driver keeps for its callers.
TEST(Orvel2PresetPos, NameTypeAndNumber) {
  struct Case {
    const char* text;
    const char* name;
    const char* type;
    int number;
  } cases[] = {
      {"name~type:12", "name", "type", 12},
      {"door~ptz:7\r\nnext~x:9", "door", "ptz", 7},
      {"no tilde:12", "no tilde:12", "", 0},
      {"gate~no colon", "gate", "no colon", 0},
      {"gate~abs:", "gate", "abs", 0},
      {"gate~abs:4x5", "gate", "abs", 4},
      {"gate~abs:99999999999", "gate", "abs", 2147483647},
      {"", "", "", 0},
      {"a very long preset name~t:1", "a very long pre", "t", 1},
  };
  for (const Case& c : cases) {
    char name[16] = "old";
    char type[16] = "old";
    int number = -1;
    EXPECT_TRUE(Orvel2ParsePresetPos(c.text, name, sizeof(name), type, sizeof(type), number)) << c.text;
    EXPECT_STREQ(c.name, name) << c.text;
    EXPECT_STREQ(c.type, type) << c.text;
    EXPECT_EQ(c.number, number) << c.text;
  }
  char name[8] = "old", type[8] = "old";
  int number = -1;
  EXPECT_FALSE(Orvel2ParsePresetPos(nullptr, name, sizeof(name), type, sizeof(type), number));
  EXPECT_STREQ("old", name);
  EXPECT_EQ(-1, number);
}
