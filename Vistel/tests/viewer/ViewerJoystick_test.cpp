// The viewer's game controller: axes to continuous moves of the selected
// camera (one per change, one zero move at the centre or on losing the
// foreground), fisheye steps, button presses and releases to their
// functions once each, the viewer's opening of the controller and its
// table, and the functions on the real panes and layouts.
#include "Vistel/viewer/ViewerJoystick.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Vistel/joystick/JoystickFunctionMapping.h"
#include "Vistel/tests/joystick/PrivateMachineHive.h"
#include "Vistel/tests/joystick/VirtualJoystick.h"
#include "Vistel/tests/viewer/JoystickTestSupport.h"
#include "Vistel/tests/viewer/ViewerCamerasRig.h"
#include "Vistel/tests/viewer/ViewerOnRig.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "base/QvClock.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/MessageBus.h"
#include "support/ScriptedQvspPeer.h"

using namespace vistel;
using viewertest::CActions;
using viewertest::CCamRig;
using viewertest::CJoyStore;
using vistel_test::CVirtualJoystick;

namespace {

// The camera rig with PTZ cameras whose commands reach the scripted peer,
// all cameras playing, and the viewer's joystick over it.
struct CJoyRig : CCamRig {
  explicit CJoyRig(int count = 4, int layout = 1, bool ptz = true) : CCamRig(count, layout) {
    // The record is changed in a local copy and put back with UpdateServer before OnConnectAll
    // runs, so that the connects already use the peer's port. Connecting first would leave the
    // wait for the DESCRIBE requests below without anything to see.
    CRemoteServer copy;
    servers.GetServer(1, copy);
    copy.m_Client.SetPort(peer.Port());
    copy.m_Client.SetSettings(clienttest::FastQvspSettings());
    for (CRemoteCamera* c : copy.m_Cameras) {
      c->m_bPTZ = ptz ? 1 : 0;
      c->m_PTZSettings.m_bSupportHome = 1;
    }
    servers.UpdateServer(copy);
    cams.OnConnectAll();
    // One DESCRIBE is awaited for each camera, four by default, before any first video frame is
    // handed in. The tests need cameras that are already playing.
    EXPECT_TRUE(peer.WaitFor("DESCRIBE", static_cast<size_t>(count)));
    for (int c = 0; c < count; ++c) FirstVideo(c);
    joy.Bind(&servers, &items);
    actions.Bind(&engine, &servers, &main);
    // Drops what the set-up itself reported, so that a later host.With() counts only what the test
    // caused.
    host.Take();
  }
  // The channels the cameras took go back for the tests that count them.
  ~CJoyRig() { CLiveViewerModel::ResetChannelSlots(); }
  // What the joystick sent the recorder: "x y z" of each move, the
  // command of each PTZ control.
  std::vector<std::string> Sent() {
    // The list is built anew from all requests the peer has had, so it grows over a test and
    // nothing is taken out by reading it. Later expectations therefore repeat the earlier entries
    // or look only at the tail.
    std::vector<std::string> out;
    for (const std::string& r : peer.Requests()) {
      // A match at position 0 is a test for the start of the request. It keeps a joystick move,
      // whose name ends in PTZCONTROL too, from also being counted as a plain PTZ control.
      if (r.rfind("JOYSTICKPTZCONTROL ", 0) == 0) {
        // Cuts the text between the key and the next carriage return, so a header "x: 5" gives
        // "5". The key has to be in the request, as its absence is not checked here.
        auto value = [&](const char* key) {
          const size_t at = r.find(key);
          return r.substr(at + std::strlen(key), r.find('\r', at) - at - std::strlen(key));
        };
        out.push_back("move " + value("x: ") + " " + value("y: ") + " " + value("z: "));
      } else if (r.rfind("PTZCONTROL ", 0) == 0) {
        // The 9 is the length of "Control: ". The value runs to the end of its header line and not
        // to the next space, so "PresetGo 2" keeps its number.
        out.push_back("ptz " +
                      r.substr(r.find("Control: ") + 9, r.find('\r', r.find("Control: ")) - r.find("Control: ") - 9));
      }
    }
    return out;
  }
  CActions actions;
  // Must stay below actions: members are built in the order of declaration and destroyed in
  // reverse, so the actions exist before the joystick gets them and outlast it.
  CViewerJoystick joy{viewer, cams, host, actions};
};

}  // namespace

// Six calls with a deflection or the centre become three requests: the repeats of 5 -2 0 are
// swallowed, the change to 9 sends a second move, and the first centre sends the zero move. After
// that zero move no camera is held as moving, so further centres find nothing to stop.
TEST(ViewerJoystick, AHeldDeflectionSendsOneMoveAndTheCentreOneZeroMove) {
  CJoyRig rig;
  rig.main.SelectPane(2);
  for (int i = 0; i < 3; ++i) rig.joy.JoystickMove(5, -2, 0);
  EXPECT_EQ(rig.actions.MoveCamera(), 2);
  rig.joy.JoystickMove(9, -2, 0);
  for (int i = 0; i < 3; ++i) rig.joy.JoystickMove(0, 0, 0);
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"move 5 -2 0", "move 9 -2 0", "move 0 0 0"}));
  EXPECT_EQ(rig.actions.MoveCamera(), -1);
  EXPECT_EQ(rig.actions.MoveServer(), -1);
}

TEST(ViewerJoystick, LosingTheForegroundOrTheCameraStopsAMove) {
  CJoyRig rig;
  rig.main.SelectPane(1);
  rig.joy.JoystickMove(3, 0, 0);
  rig.actions.fg = IJoystickActions::kOtherForeground;
  // The stick is still held at 3, but with another application in front it counts as centred. The
  // first call sends the zero move, and the other two send nothing since the move has already
  // ended.
  for (int i = 0; i < 3; ++i) rig.joy.JoystickMove(3, 0, 0);
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"move 3 0 0", "move 0 0 0"}));

  // Back in front: the same deflection moves again; another camera
  // selected stops the first one before the second moves.
  rig.actions.fg = IJoystickActions::kViewerForeground;
  rig.joy.JoystickMove(3, 0, 0);
  rig.main.SelectPane(3);
  rig.joy.JoystickMove(3, 0, 0);
  const std::vector<std::string> sent = rig.Sent();
  // Five entries are the two from before plus three new ones: the move of camera 1 taken up again,
  // its zero move when pane 3 is selected, and the move of camera 3. The texts do not tell the
  // camera, so MoveCamera() is checked as well.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.end()),
            (std::vector<std::string>{"move 3 0 0", "move 0 0 0", "move 3 0 0"}));
  EXPECT_EQ(rig.actions.MoveCamera(), 3);
  // An empty pane: the move ends.
  rig.main.SelectPane(-1);
  rig.joy.JoystickMove(3, 0, 0);
  EXPECT_EQ(rig.Sent().back(), "move 0 0 0");
  EXPECT_EQ(rig.actions.MoveCamera(), -1);
}

// The centre is tried after the refused deflection because no move was begun: a zero move here
// would mean that the camera had been noted as moving.
TEST(ViewerJoystick, ACameraWithoutPtzGetsNoMove) {
  CJoyRig rig(2, 1, false);
  rig.main.SelectPane(0);
  rig.joy.JoystickMove(5, 5, 0);
  rig.joy.JoystickMove(0, 0, 0);
  EXPECT_TRUE(rig.Sent().empty());
}

TEST(ViewerJoystick, AFisheyePaneTakesOneStepPerPollByTheAxesSigns) {
  CJoyRig rig(1, 0, false);
  rig.main.SelectPane(0);
  // The camera has no PTZ, so without this setting on the pane a deflection would lead to nothing,
  // as in the test above. With it the steps go to the view in the viewer, and the peer must still
  // get no request at the end.
  rig.vm->SetShowDPTZOSD(0, 1);
  const int channel = rig.servers.GetCameraChannel(1, 0);
  ASSERT_GE(channel, 0);
  // The view's pan, tilt and zoom change: the direction's signs times the
  // largest deflection (zoom alone only at the centre of X and Y).
  const struct {
    int x, y, z;
    const char* step;
  } rows[] = {{4, 0, 0, "4 0 0"}, {0, 3, 0, "0 3 0"},     {-2, 0, 0, "-2 0 0"}, {0, -9, 0, "0 -9 0"},
              {2, 5, 0, "5 5 0"}, {-6, -1, 0, "-6 -6 0"}, {-3, 3, 7, "-3 3 0"}, {4, -4, 0, "4 -4 0"},
              {0, 0, 2, "0 0 2"}, {0, 0, -8, "0 0 -8"},   {0, 0, 0, nullptr}};
  // For 2 5 0 the larger deflection is 5 and both signs are plus, which gives 5 5 0; -6 -1 0 gives
  // -6 -6 0 in the same way. In -3 3 7 the zoom is dropped because X and Y are off the centre,
  // while 0 0 2 zooms. Unlike a PTZ move, a held stick repeats its step, so two calls must log two
  // steps.
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.z));
    rig.joy.JoystickMove(r.x, r.y, r.z);
    rig.joy.JoystickMove(r.x, r.y, r.z);  // held: a step every poll
    const auto log = rig.actions.Take();
    if (r.step == nullptr) {
      EXPECT_TRUE(log.empty());
    } else {
      const std::string step = "fisheye " + std::to_string(channel) + " " + r.step;
      EXPECT_EQ(log, (std::vector<std::string>{step, step}));
    }
  }
  EXPECT_TRUE(rig.Sent().empty());
}

TEST(ViewerJoystick, AHeldButtonActsOnceAndItsReleaseOnce) {
  CVirtualJoystick pad("Pad", 12);
  ASSERT_TRUE(pad.Ok());
  CJoyRig rig;
  rig.joy.OpenJoystick(false);
  ASSERT_TRUE(rig.joy.IsOpen());
  // Set after OpenJoystick, since opening fills the table from the settings and the defaults and
  // would replace an entry made earlier.
  rig.joy.Mapping().Set(0, kJoyZoomTele, -1);
  rig.main.SelectPane(1);
  pad.Button(0, true);
  // The press runs on the first poll only; the next two see the same button still down. The zoom
  // goes on by itself until the release sends ZoomStop, which is also sent once over three polls.
  for (int i = 0; i < 3; ++i) rig.joy.Poll();
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"ptz ZoomTele"}));
  EXPECT_TRUE(rig.actions.ptz.m_bZoomMoving);
  EXPECT_EQ(rig.actions.MoveCamera(), 1);
  pad.Button(0, false);
  for (int i = 0; i < 3; ++i) rig.joy.Poll();
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"ptz ZoomTele", "ptz ZoomStop"}))
      << "a zoom by button sends no continuous move";
  EXPECT_FALSE(rig.actions.ptz.m_bZoomMoving);
  EXPECT_EQ(rig.actions.MoveCamera(), -1);
}

TEST(ViewerJoystick, PressesUnderAnotherApplicationAreRememberedButRunNothing) {
  CVirtualJoystick pad("Pad", 12);
  CJoyRig rig;
  rig.joy.OpenJoystick(false);
  rig.joy.Mapping().Set(0, kJoyZoomWide, -1);
  rig.main.SelectPane(0);
  pad.Button(0, true);
  rig.actions.fg = IJoystickActions::kOtherForeground;
  // This poll notes the button as down without running its function. The next poll, with the
  // viewer in front, then finds no change from up to down and so sends nothing.
  rig.joy.Poll();
  rig.actions.fg = IJoystickActions::kViewerForeground;
  rig.joy.Poll();
  EXPECT_TRUE(rig.Sent().empty()) << "the press was seen in the other application's time";
  pad.Button(0, false);
  // The release still sends its stop although the press ran nothing.
  rig.joy.Poll();
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"ptz ZoomStop"}));

  // With no window in front nothing is even remembered.
  pad.Button(0, true);
  rig.actions.fg = IJoystickActions::kNoForeground;
  // Here the poll leaves the remembered buttons as they were, that is, up. The following poll in
  // front of the viewer therefore sees a fresh press and sends ZoomWide, unlike the case above.
  rig.joy.Poll();
  rig.actions.fg = IJoystickActions::kViewerForeground;
  rig.joy.Poll();
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"ptz ZoomStop", "ptz ZoomWide"}));
}

TEST(ViewerJoystick, AStateOfAll0xFFActsOnlyOnTheControllersButtons) {
  CVirtualJoystick pad("Pad", 12);
  CJoyRig rig;
  rig.joy.OpenJoystick(false);
  for (int b = 0; b < 12; ++b) rig.joy.Mapping().Set(b, kJoyZoomWide, -1);
  rig.main.SelectPane(0);
  JoystickState s;
  // With each byte 0xFF a signed axis reads as -1 and each button byte is non-zero. Only the
  // twelve buttons in the controller's table may act, however many bytes the state holds.
  std::memset(static_cast<void*>(&s), 0xFF, sizeof s);
  rig.joy.JoystickMove(s.lX, s.lY, s.lZ);
  rig.joy.OnJoystickButtons(s.rgbButtons);
  // Thirteen entries: one move, which overwrites the first, and one ZoomWide for each of the
  // twelve buttons.
  std::vector<std::string> sent(13, "ptz ZoomWide");
  sent[0] = "move -1 -1 -1";
  EXPECT_EQ(rig.Sent(), sent);
}

TEST(ViewerJoystick, OpeningTakesTheControllerAndTableOfTheSettings) {
  CVirtualJoystick a("Stick A", 12, 3, 1, 0x0101);
  CVirtualJoystick b("Stick B", 16, 3, 1, 0x0202);
  CJoyRig rig(1, 0);
  CJoyStore store;
  rig.joy.SetSettingsStore(&store);
  // A second input object lists the controllers only to learn the identity of the one at index 1,
  // which is then stored as the chosen one.
  CJoystickInput probe;
  ASSERT_EQ(probe.Init(), S_OK);
  store.has = true;
  store.guid = InstanceGuidText(probe.GetInstanceGuid(1));
  store.buttons = {{13, -1}, {2, 7}};
  rig.joy.OpenJoystick(false);
  EXPECT_TRUE(rig.joy.IsOpen());
  EXPECT_EQ(rig.joy.Input().GetCurrentDevice(), 1);
  // Sized for the controller with the most buttons; defaults past the stored table.
  ASSERT_EQ(rig.joy.Mapping().GetButtonCount(), 16);
  EXPECT_EQ(rig.joy.Mapping().Table()[0], (JoystickButtonMap{13, -1}));
  EXPECT_EQ(rig.joy.Mapping().Table()[1], (JoystickButtonMap{2, 7}));
  EXPECT_EQ(rig.joy.Mapping().Table()[2], (JoystickButtonMap{1, 2}));
  EXPECT_EQ(store.saves, 0);

  // An identity no controller has: the first one.
  store.guid = "{00000000-0000-0000-0000-000000000001}";
  // No controller matches, so the choice falls back to index 0. The argument true would allow the
  // import from the registry, but that happens only when the settings name no controller, hence
  // still no save.
  rig.joy.OpenJoystick(true);
  EXPECT_EQ(rig.joy.Input().GetCurrentDevice(), 0);
  EXPECT_EQ(store.saves, 0) << "the settings hold a controller: no registry import";
}

TEST(ViewerJoystick, AtCreationSettingsWithoutAControllerImportTheRegistryAtOnce) {
  vistel_test::CPrivateMachineHive machine;
  const std::string key = CLiveViewerModel::RegistryKey("Joystick");
  const auto hive = clientkit::RegHive::LocalMachine;
  ASSERT_TRUE(clientkit::CFileRegistry::SetDword(hive, key, "ButtonCount", 2));
  // The key names count from 00, so "Button01" is the second button and lands at index 1 of the
  // table.
  ASSERT_TRUE(clientkit::CFileRegistry::SetDword(hive, key + "\\Button01", "Function", 7));
  ASSERT_TRUE(clientkit::CFileRegistry::SetDword(hive, key + "\\Button01", "Parameter", 0xFFFFFFFF));
  CVirtualJoystick pad("Pad", 3);
  CJoyRig rig(1, 0);
  CJoyStore store;
  rig.joy.SetSettingsStore(&store);
  // The store and the key have to be set before OpenJoystick, which does the import and the save
  // within the call.
  rig.joy.SetRegistryKey(key);
  rig.joy.OpenJoystick(true);
  EXPECT_EQ(store.saves, 1);
  // Button 0 has no key and gets its default. Button 1 has the imported function 7, with
  // 0xFFFFFFFF read as -1. Button 2 lies past the ButtonCount of 2 but exists on the three-button
  // pad, so it is filled with its default too.
  EXPECT_EQ(store.buttons, (std::vector<std::pair<int, int>>{{1, 0}, {7, -1}, {1, 2}}));
  EXPECT_EQ(store.guid, InstanceGuidText(rig.joy.Input().GetInstanceGuid(0)));
}

TEST(ViewerJoystick, WithoutAControllerTheFirstPollClosesIt) {
  CJoyRig rig(1, 0);
  rig.joy.OpenJoystick(false);
  // Opening succeeds with no device present; it is the first poll that fails to find one and
  // closes the input. Polling a closed input leaves it closed.
  EXPECT_TRUE(rig.joy.IsOpen());
  rig.joy.Poll();
  EXPECT_FALSE(rig.joy.IsOpen());
  rig.joy.Poll();
  EXPECT_FALSE(rig.joy.IsOpen());
}

TEST(ViewerJoystick, PresetButtonsGoToThePresetOrHome) {
  CJoyRig rig(1, 0);
  // Gives the table a single button without opening a controller. The tests that do this call
  // DoJoystickAction directly, so neither polling nor the foreground plays a part.
  rig.joy.Mapping().SetFromList(1, nullptr);
  rig.main.SelectPane(0);
  const struct {
    int parameter;
    const char* sent;
  } rows[] = {{-2, "ptz Home"}, {2, "ptz PresetGo 2"}, {15, "ptz PresetGo 15"},
              {-1, nullptr},    {99, nullptr},         {2147483647, nullptr}};
  size_t sent = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.parameter);
    rig.joy.Mapping().Set(0, kJoyGotoPreset, r.parameter);
    rig.joy.DoJoystickAction(0);
    const auto all = rig.Sent();
    // A refused parameter must leave the count as it was, and an accepted one adds exactly one
    // request.
    ASSERT_EQ(all.size(), sent + (r.sent ? 1 : 0));
    if (r.sent) {
      EXPECT_EQ(all.back(), r.sent);
    }
    sent = all.size();
  }
}

TEST(ViewerJoystick, GotoViewClicksAPaneOfTheLayoutOnly) {
  CJoyRig rig(4, 1);  // 2x2
  rig.joy.Mapping().SetFromList(1, nullptr);
  rig.main.SelectPane(0);
  const struct {
    int view;
    int selected;
  } rows[] = {{3, 3}, {4, 3}, {63, 3}, {-5, 3}, {1, 1}};
  // The first row moves the selection to pane 3, so the next three can show that it stays there: a
  // 2x2 layout has panes 0 to 3, and 4, 63 and -5 are outside. The last row shows that a valid
  // view still works afterwards.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.view);
    rig.joy.Mapping().Set(0, kJoyGotoView, r.view);
    rig.joy.DoJoystickAction(0);
    EXPECT_EQ(rig.main.GetSelectedPane(), r.selected);
  }
}

TEST(ViewerJoystick, NextAndPreviousCameraIn1x1StepThroughTheShownCameras) {
  {
    CJoyRig one(1, 0);
    one.joy.Mapping().SetFromList(1, nullptr);
    one.joy.Mapping().Set(0, kJoyNextCamera, -1);
    one.main.SelectPane(0);
    one.joy.DoJoystickAction(0);
    EXPECT_EQ(one.PaneCamera(0), 0) << "the only camera stays";
  }
  CJoyRig rig(3, 0);
  rig.joy.Mapping().SetFromList(1, nullptr);
  rig.main.SelectPane(0);
  const int first = rig.PaneCamera(0);
  ASSERT_GE(first, 0);
  rig.joy.Mapping().Set(0, kJoyNextCamera, -1);
  rig.joy.DoJoystickAction(0);
  // The step wraps over three cameras. Starting from 0, next gives 1, and the two previous steps
  // below give 0 and then 2, which is (first + 2) % 3.
  EXPECT_EQ(rig.PaneCamera(0), (first + 1) % 3);
  EXPECT_EQ(rig.host.With("Tree ").size(), 1u) << "the new camera reported selected";
  rig.joy.Mapping().Set(0, kJoyPreviousCamera, -1);
  rig.joy.DoJoystickAction(0);
  rig.joy.DoJoystickAction(0);
  EXPECT_EQ(rig.PaneCamera(0), (first + 2) % 3);
}

TEST(ViewerJoystick, NextCameraInAGridClicksTheNextPaneWithACamera) {
  CJoyRig rig(2, 1);  // cameras in panes 0 and 1 of 2x2
  rig.joy.Mapping().SetFromList(1, nullptr);
  rig.joy.Mapping().Set(0, kJoyNextCamera, -1);
  rig.main.SelectPane(1);
  // From pane 1 the search passes the empty panes 2 and 3 and comes round to pane 0.
  rig.joy.DoJoystickAction(0);
  EXPECT_EQ(rig.main.GetSelectedPane(), 0) << "wrapped past the empty panes";
}

TEST(ViewerJoystick, TheLayoutCycle) {
  const struct {
    int current, next;
    const char* button;
  } rows[] = {
      {0, 1, "BUTTON_PREVIEW_WINDOW_2"},    {1, 2, "BUTTON_PREVIEW_WINDOW_3"}, {2, 3, "BUTTON_PREVIEW_WINDOW_4"},
      {3, 6, "BUTTON_PREVIEW_WINDOW_7"},    {4, 6, "BUTTON_PREVIEW_WINDOW_7"}, {5, 6, "BUTTON_PREVIEW_WINDOW_7"},
      {6, -1, "BUTTON_PREVIEW_WINDOW_8"},   {7, 0, "BUTTON_PREVIEW_WINDOW_1"}, {10, 0, "BUTTON_PREVIEW_WINDOW_1"},
      {11, 12, "BUTTON_PREVIEW_WINDOW_10"}, {12, 0, "BUTTON_PREVIEW_WINDOW_1"}};
  for (const auto& r : rows) {
    // The step depends on the current index alone. A result of -1, from layout 6, means that the
    // size is not fixed here and the view manager supplies it, as the second half of the test
    // shows.
    const CViewerJoystick::LayoutStep s = CViewerJoystick::NextLayout(r.current);
    EXPECT_EQ(s.layout, r.next) << r.current;
    EXPECT_STREQ(s.button, r.button) << r.current;
  }
  // On the viewer: 4x4 goes to the NxN size of the view manager; the new
  // button pressed, the other nine released.
  CJoyRig rig(1, 6);
  std::vector<std::string> events;
  rig.viewer.SetButtonSink([&](const std::string& n, clientkit::ButtonStatus s) {
    events.push_back(n + " " + std::to_string(static_cast<int>(s)));
  });
  rig.joy.Mapping().SetFromList(9, nullptr);
  rig.joy.DoJoystickAction(8);  // the default of button 9
  EXPECT_EQ(rig.viewer.m_nLayoutIndex, 7);
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0], "BUTTON_PREVIEW_WINDOW_8 3");
  for (size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i].substr(events[i].size() - 1), "2") << events[i];
}

TEST(ViewerJoystick, StepVirtualCameraVisitsEachOnceAndWraps) {
  auto shownOf = [](std::vector<int> shown) {
    return [shown](int i) { return std::find(shown.begin(), shown.end(), i) != shown.end(); };
  };
  // The search begins beside the start and tries the start itself last, which is why a lone camera
  // finds itself. From 2 of 4 it tries 3, then 0; backwards from 0 it tries 3, then 2. When
  // nothing is shown, or the start is outside the count, the result is -1.
  EXPECT_EQ(CViewerJoystick::StepVirtualCamera(0, 1, true, shownOf({0})), 0);
  EXPECT_EQ(CViewerJoystick::StepVirtualCamera(2, 4, true, shownOf({0, 2})), 0);
  EXPECT_EQ(CViewerJoystick::StepVirtualCamera(0, 4, false, shownOf({1, 2})), 2);
  EXPECT_EQ(CViewerJoystick::StepVirtualCamera(1, 4, true, shownOf({})), -1);
  EXPECT_EQ(CViewerJoystick::StepVirtualCamera(5, 4, true, shownOf({0})), -1);
  int visits = 0;
  // The comma counts the visit and then returns false, so the search never ends early and must
  // stop by itself after all five.
  CViewerJoystick::StepVirtualCamera(1, 5, true, [&](int) { return ++visits, false; });
  EXPECT_EQ(visits, 5);
}

TEST(ViewerJoystick, TheWindowPollsItsControllerOnTimer3) {
  CVirtualJoystick pad("Pad", 12);
  clienttest::EnsureQtApp();
  clientkit::CMessageLoop loop;
  CLiveViewerDlg dlg;
  dlg.SetMgrIndex(61);
  dlg.m_nDeferLogin = 1;
  // The interval has to be set before Create, which opens the controller and starts its polling.
  dlg.m_timings.joystickMs = 5;
  ASSERT_TRUE(dlg.Create(183, 0));
  ASSERT_TRUE(dlg.IsJoystickActive());
  dlg.Joystick().Mapping().Set(0, kJoyToggleFullScreen, -1);

  // Presses act only while the viewer is in front, so the window must be active before the button
  // goes down. The button is then left down: as a held button acts once, full screen is not
  // switched back by later polls.
  QApplication::setActiveWindow(dlg.GetWindow());
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetWindow(), 20000));
  pad.Button(0, true);
  EXPECT_TRUE(viewertest::PumpUntil(
      loop, [&] { return dlg.IsFullScreen(); }, 20000));

  // Unplugged: the next poll closes it, and it stays closed.
  pad.Unplug();
  EXPECT_TRUE(viewertest::PumpUntil(
      loop, [&] { return !dlg.IsJoystickActive(); }, 20000));
}

// Wake-ups of a loop driven from outside over one second of the clock: it
// is woken once each time its next timer comes due.
int WakesOverASecond(clientkit::CMessageLoop& loop, CQvManualClock& clock) {
  int wakes = 0;
  for (int elapsed = 0, guard = 0; guard < 10000; ++guard) {
    const int next = loop.NextTimerMs();
    // Ends when no timer is left or the next one would fall past the second. A single 5 ms timer
    // gives 200 wakes, the last at exactly 1000. The guard bounds the loop should timers keep
    // coming due with no wait.
    if (next < 0 || elapsed + next > 1000) break;
    clock.Advance(static_cast<uint64_t>(next));
    elapsed += next;
    loop.DispatchPending();
    ++wakes;
  }
  return wakes;
}

TEST(ViewerJoystick, WithoutAControllerTimer3DoesNotWakeTheWindowsThread) {
  constexpr unsigned kPollMs = 5;  // 200 polls a second, far above the other timers
  CQvManualClock clock;
  // The manual clock is put in place before the loop and the window are made, so that their timers
  // run on it from the start.
  CQvClockOverride use(&clock);
  clienttest::EnsureQtApp();
  clientkit::CMessageLoop loop;
  CLiveViewerDlg dlg;
  dlg.SetMgrIndex(62);
  dlg.m_nDeferLogin = 1;
  dlg.m_timings.joystickMs = kPollMs;
  ASSERT_TRUE(dlg.Create(183, 0));
  // The first poll finds no device and closes the input.
  WakesOverASecond(loop, clock);
  ASSERT_FALSE(dlg.IsJoystickActive());
  // The limit is 1000 / 5 / 2 = 100 wakes. Polling alone would make about 200, while the window's
  // other timers stay well below the limit.
  EXPECT_LT(WakesOverASecond(loop, clock), static_cast<int>(1000 / kPollMs / 2));

  // A controller opened from its setup page is polled on every step again.
  CVirtualJoystick pad("Pad", 12);
  dlg.OpenJoystick(0);
  ASSERT_TRUE(dlg.IsJoystickActive());
  // At least 199 wakes: one poll fewer than 200 is allowed, since the timer need not start in step
  // with the measured second.
  EXPECT_GE(WakesOverASecond(loop, clock), static_cast<int>(1000 / kPollMs) - 1);

  // Unplugged, the poll that finds it gone is the last.
  pad.Unplug();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The timers follow the manual clock, but the unplugging may take real time to be noticed. Each
  // pass therefore advances the clock by one poll and also sleeps, with a real deadline so that
  // the test cannot hang.
  while (dlg.IsJoystickActive() && std::chrono::steady_clock::now() < end) {
    clock.Advance(kPollMs);
    loop.DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(dlg.IsJoystickActive());
  EXPECT_LT(WakesOverASecond(loop, clock), static_cast<int>(1000 / kPollMs / 2));
}

TEST(ViewerJoystick, SingleViewAndFullScreenToggle) {
  CJoyRig rig(4, 1);                          // 2x2
  rig.joy.Mapping().SetFromList(9, nullptr);  // button 7 single view, 8 full screen
  rig.main.SelectPane(-1);
  rig.joy.DoJoystickAction(6);
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 1) << "no selected pane: nothing";
  rig.main.SelectPane(2);
  // The first press goes from 2x2 to the single view with the selected pane's camera, now in pane
  // 0; the second press returns to the layout that was left.
  rig.joy.DoJoystickAction(6);
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 0);
  EXPECT_EQ(rig.PaneCamera(0), 2);
  rig.joy.DoJoystickAction(6);
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 1);

  rig.host.Take();
  rig.joy.DoJoystickAction(7);
  rig.joy.DoJoystickAction(7);
  EXPECT_EQ(rig.host.With("FullScreen"), (std::vector<std::string>{"FullScreen 1", "FullScreen 0"}));
}

TEST(ViewerJoystick, PatrolButtonReloadsThePresetsThenStartsOrStops) {
  CJoyRig rig(3, 1);
  CRemoteServer copy;
  rig.servers.GetServer(1, copy);
  // Camera 0 can start, camera 1 runs, camera 2 has no points.
  for (int i = 0; i < 2; ++i) {
    auto& patrol = copy.m_Cameras[static_cast<size_t>(i)]->m_PTZSettings.m_Patrol;
    patrol.ActiveGroupIndex = 0;
    patrol.Group[0].PointCount = 2;
    // The index doubles as the running flag: 0 leaves camera 0 stopped and 1 marks camera 1 as
    // running.
    patrol.bEnable = i;
  }
  rig.servers.UpdateServer(copy);
  rig.joy.Mapping().SetFromList(1, nullptr);
  rig.joy.Mapping().Set(0, kJoyPatrol, -1);
  const struct {
    int pane;
    std::vector<std::string> commands;
  } rows[] = {{0, {"patrol 33940"}}, {1, {"patrol 33941"}}, {2, {}}, {3, {}}};
  // The stopped patrol gets command 33940 and the running one 33941. Camera 2 has no points and
  // gets no command, yet its presets are still reloaded, since that comes before the decision.
  // Pane 3 is empty, so there is not even a reload.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pane);
    const size_t before = rig.peer.Count("PTZGETPRESET");
    rig.main.SelectPane(r.pane);
    rig.joy.DoJoystickAction(0);
    EXPECT_EQ(rig.actions.Take(), r.commands);
    EXPECT_EQ(rig.peer.Count("PTZGETPRESET"), before + (r.pane < 3 ? 1 : 0)) << "reloaded for a known camera";
  }
}
