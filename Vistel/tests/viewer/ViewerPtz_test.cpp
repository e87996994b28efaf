// PTZ of the viewer: a skin button acts by the selected pane (camera PTZ,
// digital PTZ, fisheye PTZ), the joystick's continuous moves, the focus
// commands and the page's PTZ controls raised on change only. The held
// button's repeat runs on the viewer's own timer.
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/tests/viewer/ViewerOnRig.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerPtz.h"
#include "clientkit/platform/MessageBus.h"

using namespace vistel;
namespace ck = clientkit;

namespace {

struct Cam {
  bool ptz;
  bool home;
  int capability;
  int channel;
};

// Recorder 1 again, its camera i with the given PTZ properties.
void PutRecorder(CRemoteServerMgr& servers, const std::vector<Cam>& cams) {
  servers.RemoveAllServers();
  CRemoteServer r("127.0.0.1");
  r.m_nServerId = 1;
  r.m_strName = "R1";
  for (size_t i = 0; i < cams.size(); ++i) {
    auto* c = new CRemoteCamera;
    c->m_nCameraId = static_cast<int>(i);
    c->m_pServer = &r;
    c->m_strName = ("Cam" + std::to_string(i)).c_str();
    c->m_nState = 1;
    c->m_nLiveChannel = cams[i].channel;
    c->m_bReconnecting = 0;
    c->m_bPTZ = cams[i].ptz ? 1 : 0;
    c->m_PTZSettings.m_bSupportHome = cams[i].home ? 1 : 0;
    c->m_PTZSettingsExt.m_nPTZCapability = cams[i].capability;
    r.m_Cameras.push_back(c);
  }
  servers.AddServer(r);
}

// The viewer's side as lines.
class CPtzLog : public IPtzHost {
 public:
  explicit CPtzLog(CQvScreenModel& grid) : m_grid(grid) {}
  bool SelectedCamera(bool, int& s, int& c) override { return m_grid.GetPaneCamera(-1, s, c); }
  void StartTimer(int id, unsigned ms) override { Log("Timer+ " + std::to_string(id) + " " + std::to_string(ms)); }
  void StopTimer(int id) override { Log("Timer- " + std::to_string(id)); }
  void Wheel(int delta) override { Log("Wheel " + std::to_string(delta)); }
  bool IsForeground() override { return foreground; }
  void EnablePTZControl(int a, int b, int c, int d, int e, int f, int g) override {
    Log("Enable " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e) +
        " home " + std::to_string(f) + " dptz " + std::to_string(g));
  }
  void SendPTZCommand(int s, int c, const std::string& word) override {
    Log("PTZ " + std::to_string(s) + "/" + std::to_string(c) + " " + word);
  }
  void JoystickPTZ(int s, int c, int x, int y, int z) override {
    Log("Joy " + std::to_string(s) + "/" + std::to_string(c) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
        std::to_string(z));
  }
  void MoveFisheyeView(int channel, float pan, int tilt, int zoom, int view) override {
    Log("Fisheye " + std::to_string(channel) + " " + std::to_string(static_cast<int>(pan)) + " " +
        std::to_string(tilt) + " " + std::to_string(zoom) + " view " + std::to_string(view));
  }
  std::string Take() {
    std::string out;
    for (const std::string& l : m_log) out += (out.empty() ? "" : "|") + l;
    m_log.clear();
    return out;
  }
  bool foreground = true;

 private:
  void Log(const std::string& l) { m_log.push_back(l); }
  CQvScreenModel& m_grid;
  std::vector<std::string> m_log;
};

// Six panes (layout 2), camera i in pane i: 0 PTZ with home, 1 PTZ
// without, 2 PTZ without a live channel, 3 no PTZ, 4 digitally zoomed
// (x4, zoom window at 100,100 of its 320 x 240 picture), 5 de-warped.
struct CPtzRig {
  CPtzRig() {
    PutRecorder(rig.servers, {{true, true, 0x7C, 10},
                              {true, false, 0x7C, 11},
                              {true, true, 0x7C, -1},
                              {false, false, 0, 13},
                              {false, false, 0, 14},
                              {false, false, 0, 15}});
    rig.model.Attach(0);
    ptz.Bind(&rig.engine, &rig.servers);
    for (int p = 0; p < 6; ++p) {
      rig.vm->SetDigitalPTZLock(p, p == 4);
      rig.vm->SetShowDPTZOSD(p, p == 5);
    }
    Zoomed()->ZoomRatio = 4.0f;
    ResetZoom();
  }
  GridInfo* Zoomed() { return rig.vm->GetPaneObject(2, 4); }
  void ResetZoom() { Zoomed()->ZoomX = Zoomed()->ZoomY = 100; }
  void Select(int pane) {
    rig.model.SelectPane(pane);
    log.Take();
  }
  viewertest::CRig rig{6, 2};
  CPtzLog log{rig.model};
  CViewerPtz ptz{log};
};

}  // namespace

TEST(ViewerPtz, ButtonsActByTheSelectedPane) {
  CPtzRig r;
  struct Case {
    int pane;
    const char* button;
    std::string press, release;
    int dx, dy;  // the zoom window's move
  };
  const Case cases[] = {
      // Camera PTZ: the press word, then the stop word.
      {0, "BUTTON_PTZ_UP", "PTZ 1/0 TiltUp", "PTZ 1/0 TiltStop", 0, 0},
      {0, "BUTTON_PTZ_UPRIGHT", "PTZ 1/0 UpRight", "PTZ 1/0 TiltPanStop", 0, 0},
      {0, "BUTTON_PTZ_RIGHT", "PTZ 1/0 PanRight", "PTZ 1/0 PanStop", 0, 0},
      {0, "BUTTON_PTZ_DOWNLEFT", "PTZ 1/0 DownLeft", "PTZ 1/0 TiltPanStop", 0, 0},
      {0, "BUTTON_PTZ_ZOOM_TELE", "PTZ 1/0 ZoomTele", "PTZ 1/0 ZoomStop", 0, 0},
      {0, "BUTTON_PTZ_ZOOM_WIDE", "PTZ 1/0 ZoomWide", "PTZ 1/0 ZoomStop", 0, 0},
      // Focus and home have no release word; home only where supported.
      {0, "BUTTON_PTZ_FOCUS_FAR", "PTZ 1/0 FocusFar", "", 0, 0},
      {0, "BUTTON_PTZ_AUTO_FOCUS", "PTZ 1/0 AutoFocus", "", 0, 0},
      {0, "BUTTON_PTZ_HOME", "PTZ 1/0 Home", "", 0, 0},
      {1, "BUTTON_PTZ_HOME", "", "", 0, 0},
      {1, "BUTTON_PTZ_LEFT", "PTZ 1/1 PanLeft", "PTZ 1/1 PanStop", 0, 0},
      // No live channel, no PTZ, no PTZ button: nothing.
      {2, "BUTTON_PTZ_UP", "", "", 0, 0},
      {3, "BUTTON_PTZ_UP", "", "", 0, 0},
      {0, "BUTTON_PLAY", "", "", 0, 0},
      {0, "BUTTON_PTZ_SIDEWAYS", "", "", 0, 0},
      // Digital PTZ: one step at once, the rest on timer 6.
      {4, "BUTTON_PTZ_RIGHT", "Timer+ 6 50", "Timer- 6", 20, 0},
      {4, "BUTTON_PTZ_UPLEFT", "Timer+ 6 50", "Timer- 6", -20, -20},
      {4, "BUTTON_PTZ_DOWN", "Timer+ 6 50", "Timer- 6", 0, 20},
      {4, "BUTTON_PTZ_ZOOM_TELE", "Timer+ 6 50|Wheel 1", "Timer- 6", 0, 0},
      {4, "BUTTON_PTZ_ZOOM_WIDE", "Timer+ 6 50|Wheel -1", "Timer- 6", 0, 0},
      {4, "BUTTON_PTZ_HOME", "Timer+ 6 50", "Timer- 6", 0, 0},
      // Fisheye PTZ: the view moves relative to where it is, on timer 10.
      {5, "BUTTON_PTZ_RIGHT", "Timer+ 10 50|Fisheye 15 1 0 0 view 1", "Timer- 10", 0, 0},
      {5, "BUTTON_PTZ_DOWNLEFT", "Timer+ 10 50|Fisheye 15 -1 -1 0 view 1", "Timer- 10", 0, 0},
      {5, "BUTTON_PTZ_ZOOM_TELE", "Timer+ 10 50|Fisheye 15 0 0 -1 view 1", "Timer- 10", 0, 0},
      {5, "BUTTON_PTZ_ZOOM_WIDE", "Timer+ 10 50|Fisheye 15 0 0 1 view 1", "Timer- 10", 0, 0},
  };
  for (const Case& k : cases) {
    r.Select(k.pane);
    r.ResetZoom();
    r.ptz.OnPTZButtonDown(k.button);
    EXPECT_EQ(r.log.Take(), k.press) << k.pane << " " << k.button;
    EXPECT_EQ(r.Zoomed()->ZoomX - 100, k.dx) << k.button;
    EXPECT_EQ(r.Zoomed()->ZoomY - 100, k.dy) << k.button;
    r.ptz.OnPTZButtonUp(k.button);
    EXPECT_EQ(r.log.Take(), k.release) << k.pane << " " << k.button;
    EXPECT_EQ(r.ptz.HeldButton(), "");
  }
}

TEST(ViewerPtz, TheHeldButtonRepeatsOnItsTimerUntilReleased) {
  CPtzRig r;
  r.Select(4);
  r.ptz.OnPTZButtonDown("BUTTON_PTZ_LEFT");
  r.ptz.OnTimer(kDigitalPtzTimer);
  r.ptz.OnTimer(kDigitalPtzTimer);
  EXPECT_EQ(r.Zoomed()->ZoomX, 40) << "three steps of 20 picture pixels";
  EXPECT_EQ(r.log.Take(), "Timer+ 6 50");
  r.ptz.OnPTZButtonUp("BUTTON_PTZ_LEFT");
  r.ptz.OnTimer(kDigitalPtzTimer);
  EXPECT_EQ(r.Zoomed()->ZoomX, 40) << "a tick after the release does nothing";
  // The zoom window stops at the picture's edge.
  r.ptz.OnPTZButtonDown("BUTTON_PTZ_LEFT");
  for (int i = 0; i < 5; ++i) r.ptz.OnTimer(kDigitalPtzTimer);
  EXPECT_EQ(r.Zoomed()->ZoomX, 0);
  r.ptz.OnPTZButtonUp("BUTTON_PTZ_LEFT");

  r.Select(5);
  r.ptz.OnPTZButtonDown("BUTTON_PTZ_UP");
  r.ptz.OnTimer(kFisheyePtzTimer);
  r.ptz.OnPTZButtonUp("BUTTON_PTZ_UP");
  r.ptz.OnTimer(kFisheyePtzTimer);
  EXPECT_EQ(r.log.Take(), "Timer+ 10 50|Fisheye 15 0 1 0 view 1|Fisheye 15 0 1 0 view 1|Timer- 10");
  // A release without a press stops nothing that runs and sends no word.
  r.ptz.OnPTZButtonUp("BUTTON_PTZ_UP");
  EXPECT_EQ(r.log.Take(), "");
}

// A held zoom button of a digitally zoomed pane: one wheel turn at the
// press (a click is one step), then one every 400 ms (the 50 ms timer's
// eighth repeat), so a second held is three steps, not twenty (the label
// 1.0x to 1.77x rather than to 45x); a pan still moves at every repeat.
TEST(ViewerPtz, AHeldZoomStepsAtAPaceAUserCanStopAt) {
  CPtzRig r;
  r.Select(4);
  for (const char* button : {"BUTTON_PTZ_ZOOM_TELE", "BUTTON_PTZ_ZOOM_WIDE"}) {
    SCOPED_TRACE(button);
    const std::string turn = std::string("Wheel ") + (button[16] == 'T' ? "1" : "-1");
    r.ptz.OnPTZButtonDown(button);
    EXPECT_EQ(r.log.Take(), "Timer+ 6 50|" + turn) << "the click's own step";
    std::string held;
    for (int tick = 1; tick <= 20; ++tick) {
      r.ptz.OnTimer(kDigitalPtzTimer);
      held += r.log.Take().empty() ? "." : "W";
    }
    EXPECT_EQ(held, ".......W.......W....") << "a second held";
    r.ptz.OnPTZButtonUp(button);
    EXPECT_EQ(r.log.Take(), "Timer- 6");
    // The next press counts afresh.
    r.ptz.OnPTZButtonDown(button);
    for (int tick = 1; tick <= 7; ++tick) r.ptz.OnTimer(kDigitalPtzTimer);
    EXPECT_EQ(r.log.Take(), "Timer+ 6 50|" + turn);
    r.ptz.OnPTZButtonUp(button);
    r.log.Take();
  }
}

TEST(ViewerPtz, JoystickSendsOneMovePerChangeAndStopsWhenItMustNot) {
  CPtzRig r;
  r.Select(0);
  const struct {
    bool foreground;
    int x, y, z;
    std::string sent;
  } steps[] = {
      {true, 5, 0, 0, "Joy 1/0 5 0 0"},
      {true, 5, 0, 0, ""},  // held: no second move
      {true, 5, 3, 0, "Joy 1/0 5 3 0"},
      {true, 0, 0, 0, "Joy 1/0 0 0 0"},  // back to the centre: one zero move
      {true, 0, 0, 0, ""},
      {true, 0, 0, -4, "Joy 1/0 0 0 -4"},
      {false, 0, 0, -4, "Joy 1/0 0 0 0"},  // another application in front
      {false, 3, 3, 3, ""},
      {true, 3, 3, 3, "Joy 1/0 3 3 3"},
  };
  for (const auto& s : steps) {
    r.log.foreground = s.foreground;
    r.ptz.JoystickMove(s.x, s.y, s.z);
    EXPECT_EQ(r.log.Take(), s.sent) << s.x << " " << s.y << " " << s.z;
  }
  // Another camera selected: the running move ends first.
  r.Select(1);
  r.ptz.JoystickMove(0, 2, 0);
  EXPECT_EQ(r.log.Take(), "Joy 1/0 0 0 0|Joy 1/1 0 2 0");
  // A camera without PTZ: the move ends, nothing is sent to it.
  r.Select(3);
  r.ptz.JoystickMove(0, 2, 0);
  EXPECT_EQ(r.log.Take(), "Joy 1/1 0 0 0");
  int s = 0, c = 0;
  r.ptz.GetPTZMoveCamera(s, c);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(c, -1);
  // A de-warped pane: the deflection becomes a step of its view.
  r.Select(5);
  const struct {
    int x, y, z;
    std::string moved;
  } fisheye[] = {
      {-3, 5, 0, "Fisheye 15 -5 5 0 view 1"},
      {7, -2, 0, "Fisheye 15 7 -7 0 view 1"},
      {0, 0, 2, "Fisheye 15 0 0 2 view 1"},
      {0, 0, -6, "Fisheye 15 0 0 -6 view 1"},
      {0, 0, 0, ""},
  };
  for (const auto& f : fisheye) {
    r.ptz.JoystickMove(f.x, f.y, f.z);
    EXPECT_EQ(r.log.Take(), f.moved) << f.x << " " << f.y << " " << f.z;
  }
}

TEST(ViewerPtz, ZoomButtonReleaseAndFocusCommands) {
  CPtzRig r;
  r.Select(0);
  r.ptz.OnZoomButtonUp(12, 0);
  r.ptz.OnZoomButtonUp(11, 1);  // flag set: the state only
  r.ptz.OnZoomButtonUp(5, 0);   // not a zoom function
  EXPECT_EQ(r.log.Take(), "PTZ 1/0 ZoomStop");
  // A stop after a joystick zoom ends with "ZoomStop".
  r.ptz.JoystickMove(0, 0, 3);
  r.ptz.m_bZoomMoving = true;
  r.ptz.StopPTZMove();
  EXPECT_EQ(r.log.Take(), "Joy 1/0 0 0 3|Joy 1/0 0 0 0|PTZ 1/0 ZoomStop");
  EXPECT_FALSE(r.ptz.m_bZoomMoving);

  EXPECT_TRUE(r.ptz.CanFocus());
  for (int id : {kFocusAutoCommand, kFocusNearCommand, kFocusFarCommand, 33945}) r.ptz.OnFocusCommand(id);
  EXPECT_EQ(r.log.Take(), "PTZ 1/0 AutoFocus|PTZ 1/0 FocusNear|PTZ 1/0 FocusFar");
  for (int pane : {2, 3}) {
    r.Select(pane);
    EXPECT_FALSE(r.ptz.CanFocus()) << "no focus menu without a live channel or PTZ: pane " << pane;
  }
}

TEST(ViewerPtz, PageControlsAreRaisedOnlyWhenTheyChange) {
  CPtzRig r;
  r.Select(0);
  const struct {
    bool ptz, home;
    int capability;
    std::string raised;
    bool areaZoom;
  } steps[] = {
      {false, false, 0, "", false},  // the state the viewer starts with
      {true, true, 0x7C, "Enable 11111 home 1 dptz 0", false},
      {true, true, 0x7C, "", false},
      {true, false, 0x14, "Enable 10100 home 0 dptz 0", false},
      // A camera without PTZ: every camera flag 0, whatever else comes.
      {false, true, 0x7C, "Enable 00000 home 0 dptz 0", false},
      {false, false, 0, "", false},
      {true, false, 0x21C, "Enable 11100 home 0 dptz 0", true},
      {true, false, 0x21C, "", true},
      {false, false, 0x200, "Enable 00000 home 0 dptz 0", false},
  };
  for (const auto& s : steps) {
    r.ptz.UpdatePTZControlState(s.ptz, s.home, s.capability);
    EXPECT_EQ(r.log.Take(), s.raised) << s.ptz << s.home << " " << s.capability;
    EXPECT_EQ(r.ptz.IsAreaZoomSupported(), s.areaZoom) << s.capability;
  }
  // The digital-PTZ flag of the selected pane goes along.
  r.Select(4);
  r.ptz.UpdatePTZControlState(true, false, 0x1C);
  EXPECT_EQ(r.log.Take(), "Enable 11100 home 0 dptz 1");
}

// Through the viewer window: the page's button goes to the selected pane,
// the viewer's timer 6 repeats the step until the release, and selecting
// panes raises EnablePTZControl for what changed.
TEST(ViewerPtz, ViewerHoldsTheButtonOnItsTimerAndReportsSelections) {
  viewertest::CViewerOnRig v(71, 2, 0);
  ASSERT_TRUE(v.created);
  CLiveViewerDlg& dlg = v.dlg;
  viewertest::CRig& rig = v.rig;
  PutRecorder(rig.servers, {{true, true, 0x7C, 10}, {false, false, 0, 11}});
  std::vector<std::string> raised;
  dlg.SetEnablePTZControlCallback(
      [](int a, int b, int c, int d, int e, int f, int g, void* ctx) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(
            std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e) +
            std::to_string(f) + std::to_string(g));
      },
      &raised);
  CQvScreenModel& grid = dlg.GetScreenWnd()->Model();
  grid.SelectPane(0);
  EXPECT_EQ(raised, (std::vector<std::string>{"1111110"})) << "camera 0: PTZ with home";

  // Camera 0, digitally zoomed x2 in the 320 x 240 pane.
  GridInfo* g = rig.vm->GetPaneObject(0, 0);
  ASSERT_NE(g, nullptr);
  g->Width = 320;
  g->Height = 240;
  g->ZoomRatio = 2.0f;
  g->ZoomX = g->ZoomY = 0;
  rig.vm->SetDigitalPTZLock(0, 1);
  dlg.OnButtonDown("BUTTON_PTZ_RIGHT");
  EXPECT_EQ(g->ZoomX, 20) << "one step at the press";
  ASSERT_TRUE(viewertest::PumpUntil(v.loop, [&] { return g->ZoomX >= 60; })) << g->ZoomX;
  dlg.OnButtonUp("BUTTON_PTZ_RIGHT");
  const int released = g->ZoomX;
  EXPECT_EQ(released % 20, 0) << "whole steps of 20 picture pixels";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  v.Drain();
  EXPECT_EQ(g->ZoomX, released) << "no step after the release";
  EXPECT_EQ(g->ZoomY, 0);

  // Selecting the camera without PTZ switches the page's controls off.
  raised.clear();
  rig.vm->AssignCameraToPane(0, 1, 0);
  grid.SelectPane(0);
  EXPECT_EQ(raised, (std::vector<std::string>{"0000000"}));
}

// The page's web commands and drag: "digitalptz" turns the active pane's
// digital PTZ on and off (its pane record's lock), "resetdigitalptz" takes
// its zoom back to the whole picture and the lock off; the other panes keep
// theirs. A drag from the page's tree highlights the pane under the point.
TEST(ViewerPtz, WebCommandsWorkTheActivePanesDigitalPtzAndTheDragHighlights) {
  viewertest::CViewerOnRig v(72, 4, 1);
  ASSERT_TRUE(v.created);
  CLiveViewerDlg& dlg = v.dlg;
  viewertest::CRig& rig = v.rig;
  PutRecorder(rig.servers,
              {{false, false, 0, 10}, {false, false, 0, 11}, {false, false, 0, 12}, {false, false, 0, 13}});
  CQvScreenModel& grid = dlg.GetScreenWnd()->Model();
  grid.SelectPane(1);
  rig.vm->SetDigitalPTZLock(2, 1);
  const int layout = 1;
  for (int expected : {1, 0, 1}) {
    dlg.ToggleDigitalPTZ();
    EXPECT_EQ(rig.vm->GetDigitalPTZLock(1), expected);
  }
  GridInfo* g = rig.vm->GetPaneObject(layout, 1);
  ASSERT_NE(g, nullptr);
  g->ZoomRatio = 2.0f;
  g->ZoomX = g->ZoomY = 40;
  dlg.ResetDigitalPTZ();
  EXPECT_EQ(rig.vm->GetDigitalPTZLock(1), 0);
  EXPECT_EQ(g->ZoomRatio, 1.0f);
  EXPECT_EQ(g->ZoomX, 0);
  EXPECT_EQ(g->ZoomY, 0);
  EXPECT_EQ(rig.vm->GetDigitalPTZLock(2), 1) << "another pane keeps its own";

  // 2x2 in 320 x 240: pane 3 is the lower right one.
  struct Case {
    int x, y, pane;
  } drags[] = {{240, 180, 3}, {10, 10, 0}, {-5, 10, -1}, {170, 20, 1}};
  for (const Case& c : drags) {
    dlg.TrackDragPoint(c.x, c.y);
    EXPECT_EQ(grid.GetDropTarget(), c.pane) << c.x << "," << c.y;
  }
}
