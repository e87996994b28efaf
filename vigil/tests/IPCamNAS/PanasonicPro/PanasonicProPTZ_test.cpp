// The PanasonicPro driver's PTZ, preset and output commands against the
// fake camera: the request of each series and model, the step sizes, the
// preset-name rules, the WV-NS324's posted preset recall and the names read
// back from the cameras' preset pages.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCam.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace panasonicprotest {
namespace {

using Strings = std::vector<std::string>;

// The tests connect a driver, mark it connected, clear the camera's log, give commands and compare
// what Sent() returns. The camera is strict and gives the session id 4321 unless a test replaces
// it, which is where the UID in the expected requests comes from.
class PanasonicProPtzTest : public ::testing::Test {
 protected:
  PanasonicProPtzTest() {
    // The WV-NM100's settings page.
    m_cam.Page("/admin/set_mode.html", "<script>var opmode = \"jpeg\";\nvar js = 2;\nvar jq = \"3\";</script>");
  }
  // The driver connected (MJPEG) to the fake camera as model on input
  // channel, then marked connected as the frame path would.
  void Connect(CPanasonicProIPCam& driver, const char* model, long channel = 1) {
    // The video format is saved for this record before OnConnect so that the driver starts with
    // MJPEG. The channel state is not touched here: a test that needs a connected driver calls
    // SetChStatus itself. The ASSERTs only leave this helper, so callers that must stop check
    // HasFatalFailure().
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PANASONICPRO);
    p.Brand = LITE_BRAND_PANASONIC;
    p.Channel = channel;
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = COMPRESS_MJPEG;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
    ASSERT_TRUE(driver.OnConnect(&p));
  }
  // The PTZ requests logged so far.
  Strings Sent() {
    // Works as a filter: session, keep-alive and stream requests are dropped, so they cannot
    // disturb the exact comparison. The output pages "/cgi-bin/alarm_out" and "/Set" are listed so
    // that an empty result also proves that no output was switched.
    static const std::set<std::string> kPaths = {"/cgi-bin/directctrl", "/cgi-bin/camctrl",     "/cgi-bin/camctrlid",
                                                 "/cgi-bin/camposiset", "/cgi-bin/set_preposi", "/cgi-bin/reg_preset",
                                                 "/cgi-bin/back_focus", "/cgi-bin/alarm_out",   "/Set",
                                                 "/cgi-bin/preset_on",  "/nphControlCamera"};
    Strings out;
    for (const FakeRequest& r : m_cam.Log()) {
      // The path selects, but the whole target with its query is kept, since the query holds the
      // steps and numbers under test.
      if (kPaths.count(r.path) != 0) out.push_back(r.target);
    }
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the test root and the short
  // timings are in place before the camera starts and outlast it.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicProFakeCamera m_cam;
};

struct PtzCase {
  const char* model;
  // Input of the record, counted from 1. It shows up as "&ch=" in the requests of the WJ-NT cases
  // and not in those of the other models.
  long channel;
  std::function<void(CPanasonicProIPCam&)> act;
  // Expected requests in the order sent; an empty list means that the commands must send nothing.
  Strings requests;
};

TEST_F(PanasonicProPtzTest, RequestsBySeriesAndModel) {
  const PtzCase cases[] = {
      // Direct-step models step by the speed (6), the others by 3 and 2.
      {"WV-NS202",
       1,
       [](CPanasonicProIPCam& d) {
         d.PanLeft();
         d.TiltDown();
       },
       {"/cgi-bin/directctrl?UID=4321&PAN=-6&TILT=0", "/cgi-bin/directctrl?UID=4321&PAN=0&TILT=6"}},
      {"WV-SC385",
       1,
       [](CPanasonicProIPCam& d) {
         d.PanLeft();
         d.TiltUp();
       },
       {"/cgi-bin/directctrl?UID=4321&PAN=-3&TILT=0", "/cgi-bin/directctrl?UID=4321&PAN=0&TILT=-2"}},
      {"WV-NM100",
       1,
       [](CPanasonicProIPCam& d) {
         // This model takes lower-case keys on "/cgi-bin/camctrl" and no session id, for single
         // and diagonal steps alike.
         d.PanLeft();
         d.DownLeft();
       },
       {"/cgi-bin/camctrl?pan=-3&tilt=0", "/cgi-bin/camctrl?pan=-3&tilt=2"}},
      {"WV-NS324", 1, [](CPanasonicProIPCam& d) { d.PanRight(); }, {"/cgi-bin/directctrl?UID=4321&PAN=6&TILT=0"}},
      // Diagonals: direct steps, or a move to a picture point.
      {"WV-NS950",
       1,
       [](CPanasonicProIPCam& d) {
         d.DownLeft();
         d.UpRight();
       },
       {"/cgi-bin/directctrl?UID=4321&PAN=-6&TILT=6", "/cgi-bin/directctrl?UID=4321&PAN=6&TILT=-6"}},
      {"WV-SC385",
       1,
       [](CPanasonicProIPCam& d) {
         // The same model that steps one axis through "/cgi-bin/directctrl" with a session id
         // sends its diagonals to "/cgi-bin/camctrl" without one.
         d.DownLeft();
         d.UpRight();
       },
       {"/cgi-bin/camctrl?PAN=-3&TILT=2", "/cgi-bin/camctrl?PAN=3&TILT=-2"}},
      {"WV-NS202",
       1,
       [](CPanasonicProIPCam& d) {
         // The two opposite corners of a 320 x 240 picture. Left and up are negative, and the
         // range is not symmetric: -5 and -4 at the top left, 6 and 5 at the bottom right.
         d.Move(0, 0);
         d.Move(319, 239);
       },
       {"/cgi-bin/camctrl?PAN=-5&TILT=-4", "/cgi-bin/camctrl?PAN=6&TILT=5"}},
      // Zoom.
      {"WV-NW484",
       1,
       [](CPanasonicProIPCam& d) {
         d.ZoomTele();
         d.ZoomWide();
       },
       {"/cgi-bin/camctrl?times=up", "/cgi-bin/camctrl?times=down"}},
      {"WJ-NT304",
       3,
       [](CPanasonicProIPCam& d) {
         // Zoom steps by 3 even on a model whose pan steps by 6, and both requests carry the
         // input.
         d.ZoomTele();
         d.PanLeft();
       },
       {"/cgi-bin/directctrl?UID=4321&ZOOM=3&ch=3", "/cgi-bin/directctrl?UID=4321&PAN=-6&TILT=0&ch=3"}},
      {"WV-NS324", 1, [](CPanasonicProIPCam& d) { d.ZoomWide(); }, {"/cgi-bin/directctrl?UID=4321&ZOOM=-3"}},
      // Focus: the WV-NS324 the other way round; back focus on its models.
      {"WV-NS324",
       1,
       [](CPanasonicProIPCam& d) {
         // Near is -3 here and +3 on the WV-NS202 below. This model also sends its focus steps
         // with the session id and writes "AF=ON" in capitals.
         d.FocusNear();
         d.FocusStop();
         d.AutoFocus();
       },
       {"/cgi-bin/camctrlid?UID=4321&FOCUS=-3", "/cgi-bin/camctrlid?UID=4321&FOCUS=0", "/cgi-bin/camctrl?AF=ON"}},
      {"WV-NS202",
       1,
       [](CPanasonicProIPCam& d) {
         d.FocusNear();
         d.FocusFar();
         // The stop goes to another page than the steps: "/cgi-bin/camctrlid", with the session
         // id.
         d.FocusStop();
         d.AutoFocus();
       },
       {"/cgi-bin/camctrl?focus=3", "/cgi-bin/camctrl?focus=-3", "/cgi-bin/camctrlid?UID=4321&FOCUS=0",
        "/cgi-bin/camctrl?af=on"}},
      {"WV-SP302",
       1,
       [](CPanasonicProIPCam& d) {
         // Back focus takes the word "near" in place of a step, and its autofocus uses the same
         // page.
         d.FocusNear();
         d.AutoFocus();
       },
       {"/cgi-bin/back_focus?manual=near", "/cgi-bin/back_focus?auto=on"}},
      {"WV-SC385", 1, [](CPanasonicProIPCam& d) { d.FocusStop(); }, {}},
      {"WJ-NT314",
       2,
       [](CPanasonicProIPCam& d) {
         d.AutoFocus();
         // Home is the camera's preset 0. The driver counts presets from 0 and the camera from 1,
         // so GoToPreset(2) asks for preset 3.
         d.Home();
         d.GoToPreset(2);
       },
       {"/cgi-bin/camctrl?af=on&ch=2", "/cgi-bin/camctrl?preset=0&ch=2", "/cgi-bin/camctrl?preset=3&ch=2"}},
      {"WV-NS324", 1, [](CPanasonicProIPCam& d) { d.Home(); }, {"/cgi-bin/camctrlid?UID=4321&PRESET=0"}},
      // Presets: names filtered, upper case, default names by model.
      {"WV-NS202",
       1,
       [](CPanasonicProIPCam& d) {
         // Each call sends two requests, first the position and then its name. The blank and the
         // "!" are dropped and the rest is put in capitals, giving LOBBY1.
         d.SetPreset(0, "lobby 1!");
         // This model has no UTF-8 names, so the percent signs are filtered out like other signs
         // and only E4B8AD is left.
         d.SetPreset(1, "%E4%B8%AD");
       },
       {"/cgi-bin/camposiset?presetset=1",
        "/cgi-bin/set_preposi?preno=1&preposiid_display=1&preposiid=LOBBY1&stoptime=10",
        "/cgi-bin/camposiset?presetset=2",
        "/cgi-bin/set_preposi?preno=2&preposiid_display=1&preposiid=E4B8AD&stoptime=10"}},
      {"DG-NS202",
       1,
       [](CPanasonicProIPCam& d) {
         // A UTF-8 name model keeps the percent-encoded name whole.
         d.SetPreset(0, "%E4%B8%AD");
         // Nothing is left of this name after filtering, so the default name with the camera's
         // preset number is sent: index 1 becomes PRESET02.
         d.SetPreset(1, "?!");
       },
       {"/cgi-bin/camposiset?presetset=1",
        "/cgi-bin/set_preposi?preno=1&preposiid_display=1&preposiid=%E4%B8%AD&stoptime=10",
        "/cgi-bin/camposiset?presetset=2",
        "/cgi-bin/set_preposi?preno=2&preposiid_display=1&preposiid=PRESET02&stoptime=10"}},
      {"WV-NP502", 1, [](CPanasonicProIPCam& d) { d.SetPreset(0, ""); }, {"/cgi-bin/camposiset?presetset=1"}},
      {"WV-NM100",
       1,
       [](CPanasonicProIPCam& d) {
         // One request stores the position and the name together on this model, with index 3 sent
         // as number 4.
         d.SetPreset(3, "Gate");
         d.GoToPreset(3);
       },
       {"/cgi-bin/reg_preset?number=4&name=GATE", "/cgi-bin/camctrl?preset=4"}},
      {"WV-NS324", 1, [](CPanasonicProIPCam& d) { d.SetPreset(0, "x"); }, {"/cgi-bin/camposiset?UID=4321&PRESETSET=1"}},
      // Clearing: only a named preset, and only the newer series tell the
      // camera.
      {"WV-NS950",
       1,
       [](CPanasonicProIPCam& d) {
         // Sends nothing, because preset 4 has no name yet. After the SetPreset below, the same
         // call does send the delete request for number 5.
         d.ClearPreset(4);
         d.SetPreset(4, "a");
         d.ClearPreset(4);
       },
       {"/cgi-bin/camposiset?presetset=5", "/cgi-bin/set_preposi?preno=5&preposiid_display=1&preposiid=A&stoptime=10",
        "/cgi-bin/camposiset?presetdel=5"}},
      // No model has outputs.
      {"WV-NS202",
       1,
       [](CPanasonicProIPCam& d) {
         d.SetDOLevel(0, true);
         d.SetDOLevel(0, false);
       },
       {}},
  };
  for (const PtzCase& c : cases) {
    SCOPED_TRACE(c.model);
    // A new driver for each case, so preset names set in one case are not there in the next.
    CPanasonicProIPCam driver;
    Connect(driver, c.model, c.channel);
    // A failed ASSERT in Connect returns only from Connect; without this check the case would go
    // on with an unconnected driver.
    if (HasFatalFailure()) return;
    // Without this state most commands are dropped, as the next test shows.
    driver.SetChStatus(qvCamConnected);
    // Drops the requests made while connecting, so the comparison sees only those of the commands.
    m_cam.ClearLog();
    c.act(driver);
    // There is no wait before this, so a request has to be in the log once its command has
    // returned. The WV-NS324's posted recall is waited for in a test of its own.
    EXPECT_EQ(c.requests, Sent());
    driver.OnDisconnect();
  }
}

// Before the first picture only Home and preset naming go out.
TEST_F(PanasonicProPtzTest, ConnectingDriverOnlyHomesAndNamesPresets) {
  CPanasonicProIPCam driver;
  // SetChStatus is left out on purpose: the driver stays in the state it has after OnConnect.
  Connect(driver, "WV-NS202");
  m_cam.ClearLog();
  driver.PanLeft();
  driver.UpLeft();
  driver.Move(10, 10);
  driver.ZoomTele();
  driver.FocusNear();
  driver.FocusStop();
  driver.AutoFocus();
  driver.GoToPreset(0);
  driver.SetPreset(0, "a");
  // Preset 0 has a name by now, yet no delete request goes out and, as checked below, the name
  // stays.
  driver.ClearPreset(0);
  driver.Home();
  EXPECT_EQ((Strings{"/cgi-bin/camposiset?presetset=1",
                     "/cgi-bin/set_preposi?preno=1&preposiid_display=1&preposiid=A&stoptime=10",
                     "/cgi-bin/camctrl?preset=0"}),
            Sent());
  EXPECT_STREQ("A", driver.GetPresetName(0));
  // The abilities come from the model's table row and can be read before the first picture.
  EXPECT_EQ(sm_PanasonicProModelParam[PanasonicProGetModelIndex("WV-NS202")].PTZCaps, driver.GetPTZCapabilty());
  driver.OnDisconnect();
}

TEST_F(PanasonicProPtzTest, PresetCountsNamesAndAbilities) {
  struct Case {
    const char* model;
    // Valid indexes run from 0 to one below this count; 0 means that the model has no presets.
    int presets;
    BOOL home, move, utf8;
  } const cases[] = {
      {"WV-NS202", 16, TRUE, TRUE, FALSE}, {"DG-NS202A", 16, TRUE, TRUE, TRUE},  {"WV-NM100", 8, TRUE, TRUE, FALSE},
      {"WV-NP502", 0, TRUE, FALSE, FALSE}, {"WV-SC385", 16, FALSE, TRUE, FALSE}, {"DG-SF334", 0, TRUE, FALSE, FALSE},
      {"DG-NP304", 0, TRUE, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    CPanasonicProIPCam driver;
    Connect(driver, c.model);
    if (HasFatalFailure()) return;
    driver.SetChStatus(qvCamConnected);
    int count = -1;
    BOOL indexed = FALSE;
    driver.GetPresetParam(count, indexed);
    EXPECT_EQ(c.presets, count);
    EXPECT_TRUE(indexed);
    EXPECT_EQ(c.home, driver.SupportHome());
    EXPECT_EQ(c.move, driver.SupportMove());
    EXPECT_EQ(c.utf8, driver.UsingUTF8PresetName());
    // The extra name rule is expected only for the models with UTF-8 names.
    EXPECT_EQ(c.utf8 ? 1u : 0u, driver.AdditionalPresetNameRule());
    // Indexes 7 and 8 lie on both sides of the WV-NM100's limit of 8 presets: "SEVEN" is kept and
    // "EIGHT" is ignored. Models with 16 keep both, models with none keep neither.
    driver.SetPreset(7, "seven");
    driver.SetPreset(8, "eight");
    EXPECT_STREQ(c.presets > 7 ? "SEVEN" : "", driver.GetPresetName(7));
    EXPECT_STREQ(c.presets > 8 ? "EIGHT" : "", driver.GetPresetName(8));
    // An index below the range gives an empty name, not a null pointer.
    EXPECT_STREQ("", driver.GetPresetName(-1));
    driver.OnDisconnect();
    // Disconnecting takes the abilities back to 0, and reading the presets then fails.
    EXPECT_EQ(0u, driver.GetPTZCapabilty());
    EXPECT_FALSE(driver.SyncPresetPoint());
  }
}

// The WV-NS324 recalls a preset with a POST whose body carries the session
// id and the preset number.
TEST_F(PanasonicProPtzTest, Ns324PostsItsPresetRecall) {
  // Replaced before Connect so that the driver works with this id. Its five digits also count in
  // the body length checked below.
  m_cam.SessionAnswer("UID=12345\r\n");
  m_cam.Answer("/cgi-bin/camctrlid", camkittest::HttpAnswer(200, "OK", ""));
  CPanasonicProIPCam driver;
  Connect(driver, "WV-NS324");
  driver.SetChStatus(qvCamConnected);
  m_cam.ClearLog();
  driver.GoToPreset(2);
  // The POST may arrive after GoToPreset has returned, so the log is polled for up to 5 seconds.
  // The ASSERT keeps at(0) below from running on an empty list.
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/camctrlid", 1, 5000));
  const FakeRequest post = m_cam.LogOf("/cgi-bin/camctrlid").at(0);
  EXPECT_EQ("POST", post.method);
  EXPECT_EQ("/cgi-bin/camctrlid", post.target);
  // 9 characters of "UID=12345", the "&", 8 of "PRESET=3" and the closing line break of 2 make 20;
  // the line break belongs to the counted body.
  EXPECT_EQ("20", post.Header("Content-Length"));
  EXPECT_EQ("UID=12345&PRESET=3\r\n", post.body);
  EXPECT_EQ("Basic YWRtaW46c2VjcmV0", post.Header("Authorization"));
  driver.OnDisconnect();
}

TEST_F(PanasonicProPtzTest, PresetNamesReadBackFromTheCamera) {
  // One digit for each of 16 slots; here slots 0, 1 and 15 are marked as set. A slot marked 0 gets
  // no name even if the page lists one, which is why "Roof" in slot 2 is never expected.
  const std::string flags = "sPosi = \"1100000000000001\"\r\n";
  struct Case {
    const char* model;
    std::string page;  // "/cgi-bin/get_camdetail"
    // Without a usable page the WJ-NT314 falls back to the preset numbers, so slot 15 is "16".
    // Slot 15 of the array pages is marked as set but has no entry, so it stays empty.
    Strings names;     // slots 0, 1, 2 and 15
  } const cases[] = {
      {"WJ-NT314", "", {"1", "2", "3", "16"}},
      {"WV-NS954", flags + "p_id1 = new Array(\"Door\",\"Hall way  \",\"Roof\");\r\n", {"Door", "Hall way", "", ""}},
      // UTF-8 name models: a name ends at its last inner blank too.
      {"DG-NS954", flags + "p_id1 = new Array(\"Door  \",\"Hall way\",\"Roof\");\r\n", {"Door", "Hall", "", ""}},
      {"WV-NS202",
       flags + "p_id[0] = \"Gate \"\r\np_id[1] = \"Say \\\"hi\\\"\"\r\np_id[15] = \"Back yard\"\r\n",
       {"Gate", "Say \"hi\"", "", "Back yard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    m_cam.Page("/cgi-bin/get_camdetail", c.page);
    CPanasonicProIPCam driver;
    Connect(driver, c.model);
    if (HasFatalFailure()) return;
    driver.SetChStatus(qvCamConnected);
    // Gives slot 2 a local name that the reading must replace, by "3" or by an empty name; it
    // would stay if unset slots were merely skipped.
    driver.SetPreset(2, "old");
    EXPECT_TRUE(driver.SyncPresetPoint());
    EXPECT_EQ(c.names, (Strings{driver.GetPresetName(0), driver.GetPresetName(1), driver.GetPresetName(2),
                                driver.GetPresetName(15)}));
    driver.OnDisconnect();
  }
}

}  // namespace
}  // namespace panasonicprotest
