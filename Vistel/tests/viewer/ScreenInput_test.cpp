// Mouse and keyboard input of the video screen window, sent through QTest
// to the window over a live engine's view manager.
#include <QApplication>
#include <QTest>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>

#include "Vistel/live/LayoutSnapshot.h"
#include "Vistel/tests/viewer/ViewerTestSupport.h"
#include "Vistel/viewer/QvScreenWnd.h"

using namespace vistel;
using viewertest::CRig;

namespace {

// Ties a window to a rig's engine and keeps what the window would have shown as menus. The window
// is given pointers to the rig's members, so the rig has to be declared first and outlive the
// Screen. Points handed to the helpers are in window pixels.
struct Screen {
  // Bind hands over the rig's parts and Attach comes after it; a window that is bound but not
  // attached ignores all input, as NothingHappensBeforeAttach checks.
  explicit Screen(CRig& rig) {
    wnd.Place(QRect(0, 0, rig.width(), rig.height()));
    wnd.Model().Bind(&rig.engine, &rig.servers, &rig.items, &rig.owner);
    wnd.Model().Attach(0);
    // Each menu is recorded instead of popped up, so a test goes on without anyone closing it. The
    // lambda holds this, so a Screen must not be copied or moved once built.
    wnd.m_showMenu = [this](const std::vector<PaneMenuItem>& m, const QPoint&) { menus.push_back(m); };
  }
  void Click(QPoint p) { QTest::mouseClick(&wnd, Qt::LeftButton, Qt::NoModifier, p); }
  // One press, one move, one release. With from equal to to, the move is still sent, but the
  // window gets no distance to drag over.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(&wnd, Qt::LeftButton, Qt::NoModifier, from);
    Move(to);
    QTest::mouseRelease(&wnd, Qt::LeftButton, Qt::NoModifier, to);
  }
  // QTest moves the cursor, which reaches no window without a screen.
  void Move(QPoint p) {
    // In a move event the changed button is NoButton, and the held one goes in the button state.
    // Without LeftButton there, the window would see a plain hover and not a drag.
    QMouseEvent e(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &e);
  }
  void RightClick(QPoint p) { QTest::mouseClick(&wnd, Qt::RightButton, Qt::NoModifier, p); }
  // Only the angle delta is filled in; 120 is one notch of an ordinary wheel, and a negative value
  // turns it the other way. The pointer is fixed at 10,10, inside the first pane.
  void Wheel(int delta) {
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&wnd, &e);
  }
  CQvScreenWnd wnd;
  std::vector<std::vector<PaneMenuItem>> menus;
};

// Reads the layout current at the time of the call, so after a switch of layout the same pane
// number may mean another pane. An empty pane gives -1, which is no camera's key here.
int CameraIn(CViewMgr* vm, int pane) {
  const GridInfo* g = vm->GetPaneObject(vm->GetLayoutIndex(), pane);
  return g != nullptr ? g->CameraKey : -1;
}

// The whole line has to match, but its place in the log and how often it occurs are not looked at.
// Tests that need exactly one line compare the log itself.
bool Logged(const CRig& rig, const std::string& line) {
  return std::find(rig.owner.log.begin(), rig.owner.log.end(), line) != rig.owner.log.end();
}

}  // namespace

// The 2x2 grid halves the 320x240 window at x 160 and y 120, so 240,180 is in the lower right
// pane, number 3. Both the window's model and the engine's view manager have to agree on the
// selection.
TEST(ScreenInput, ClickSelectsAndFiresCameraSelected) {
  CRig rig(4, 1);
  Screen s(rig);
  s.Click(QPoint(240, 180));
  EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 3);
  EXPECT_EQ(rig.vm->GetSelectedPane(), 3);
  EXPECT_TRUE(Logged(rig, "CameraSelected 103"));
  // An empty pane selects nothing.
  CRig two(1, 1);
  Screen t(two);
  // The single camera fills pane 0, so the same point now hits an empty pane 3.
  t.Click(QPoint(240, 180));
  EXPECT_EQ(t.wnd.Model().GetSelectedPane(), -1);
  EXPECT_TRUE(two.owner.log.empty());
}

TEST(ScreenInput, NothingHappensBeforeAttach) {
  CRig rig(4, 1);
  CQvScreenWnd wnd;
  wnd.Place(QRect(0, 0, 320, 240));
  wnd.Model().Bind(&rig.engine, &rig.servers, &rig.items, &rig.owner);
  QTest::mouseClick(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  QTest::mouseDClick(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  QTest::keyClick(&wnd, Qt::Key_Escape);
  EXPECT_EQ(wnd.Model().GetSelectedPane(), -1);
  // Still the grid, so the double click did not switch to one pane; the empty log below also shows
  // that Escape asked for nothing.
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 1);
  EXPECT_TRUE(rig.owner.log.empty());
}

// The drag runs from pane 0 to pane 3. The selection goes along with the dragged camera, and the
// drop target is back to -1 once the button is up.
TEST(ScreenInput, DragOntoAnOccupiedPaneSwapsCameras) {
  CRig rig(4, 1);
  Screen s(rig);
  s.Drag(QPoint(40, 40), QPoint(240, 180));
  EXPECT_EQ(CameraIn(rig.vm, 3), 0);
  EXPECT_EQ(CameraIn(rig.vm, 0), 3);
  EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 3);
  EXPECT_EQ(s.wnd.Model().GetDropTarget(), -1);
  // Onto an empty pane: moved, the old pane left empty.
  CRig three(3, 1);
  Screen t(three);
  t.Drag(QPoint(40, 40), QPoint(240, 180));
  EXPECT_EQ(CameraIn(three.vm, 3), 0);
  EXPECT_EQ(CameraIn(three.vm, 0), -1);
}

// The large pane of 12+1 and 16+1 takes no camera of its own: it stays
// black until a click on a small pane shows that pane's camera there too.
TEST(ScreenInput, AClickOnASmallPaneShowsItsCameraInTheLargePane) {
  for (int layout : {11, 12}) {
    CRig rig(2, layout);
    Screen s(rig);
    const int large = layout == 11 ? 12 : 16;
    EXPECT_EQ(rig.vm->GetPaneObject(layout, large), nullptr) << layout;
    // Pane 1 first, then pane 0: the second click shows that the large pane changes over to the
    // new camera and does not keep the first one it got.
    for (int pane : {1, 0}) {
      LayoutSnapshot shown;  // as the preview keeps it between frames
      // Taken before the click and alive until the checks are done, so the click changes a layout
      // of which a snapshot is still held.
      rig.vm->TakeSnapshot(&shown, nullptr, nullptr, 0);
      const RECT r = rig.Pane(pane);
      s.Click(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
      ASSERT_NE(rig.vm->GetPaneObject(layout, pane), nullptr);
      // Pointers are compared: the large pane shares the small pane's object and has no second one
      // for the same camera.
      EXPECT_EQ(rig.vm->GetPaneObject(layout, large), rig.vm->GetPaneObject(layout, pane)) << layout << " " << pane;
      EXPECT_EQ(s.wnd.Model().GetSelectedPane(), pane);
      EXPECT_TRUE(rig.vm->LayoutChanged()) << "the preview draws the large pane anew";
    }
  }
}

TEST(ScreenInput, TheLargePaneIgnoresClicksAndRightClickClearsTheSelection) {
  for (int layout : {11, 12}) {
    CRig rig(4, layout);
    Screen s(rig);
    s.Click(QPoint(10, 10));
    ASSERT_EQ(s.wnd.Model().GetSelectedPane(), 0);
    const int large = layout == 11 ? 12 : 16;
    // The large pane gets a camera other than the selected one, so a click that did select there
    // would show in the selection or the log, and the pane is not passed over merely for being
    // empty.
    rig.vm->SetPaneObject(layout, large, rig.vm->GetPaneObject(layout, 1));
    rig.owner.log.clear();
    s.Click(QPoint(160, 120));
    EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 0) << layout;
    EXPECT_TRUE(rig.owner.log.empty());
    // Unlike the left click, the right click acts on the large pane: it drops the selection in the
    // model and in the view manager alike.
    s.RightClick(QPoint(160, 120));
    EXPECT_EQ(s.wnd.Model().GetSelectedPane(), -1);
    EXPECT_EQ(rig.vm->GetSelectedPane(), -1);
    EXPECT_EQ(rig.vm->GetCurrentPane(), -1);
    EXPECT_TRUE(s.menus.empty()) << "no menu";
  }
}

// Pane 1 starts at x 160 and is 160x120, so a point in it is doubled to reach the 320x240 grid:
// 200,60 is 40,60 in the pane and is sent as 80,120. A move sends the release point. The area zoom
// sends the middle of the band and the ratio: corners 40,60 and 200,180 give the centre 120,120,
// and 320 / 160 gives 2.
TEST(ScreenInput, MoveModeSendsMoveOrAreaZoomInThe320By240Grid) {
  struct Case {
    QPoint from, to;
    bool areaZoom;
    std::string text;
  } cases[] = {
      {{200, 60}, {200, 60}, false, "PTZ 1/1 Move 80 120"},
      {{200, 60}, {202, 62}, true, "PTZ 1/1 Move 84 124"},  // 2 pixels is a click
      {{180, 30}, {260, 90}, false, "PTZ 1/1 Move 200 180"},
      {{180, 30}, {260, 90}, true, "PTZ 1/1 AreaZoom 120 120 2.000000"},
  };
  for (const Case& c : cases) {
    CRig rig(4, 1);
    Screen s(rig);
    // The pane has to be selected before move mode goes on, since in that mode a click on another
    // pane selects nothing. The log is then cleared of the selection's own line.
    s.Click(QPoint(170, 10));
    rig.owner.log.clear();
    rig.owner.areaZoom = c.areaZoom;
    s.wnd.Model().SetMoveMode(true);
    s.Drag(c.from, c.to);
    // The whole log is compared, so a second command or a new selection line would fail it too.
    EXPECT_EQ(rig.owner.log, std::vector<std::string>{c.text});
    EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 1);
  }
  // Another pane in move mode: neither selected nor moved, and no menu.
  CRig rig(4, 1);
  Screen s(rig);
  s.Click(QPoint(170, 10));
  s.wnd.Model().SetMoveMode(true);
  rig.owner.log.clear();
  s.Drag(QPoint(40, 200), QPoint(40, 200));
  s.RightClick(QPoint(40, 200));
  EXPECT_TRUE(rig.owner.log.empty());
  EXPECT_TRUE(s.menus.empty());
  EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 1);
}

TEST(ScreenInput, WheelStepsByATenthUpToEight) {
  CRig rig(1, 0);
  Screen s(rig);
  s.Click(QPoint(100, 100));
  s.Wheel(120);
  EXPECT_FLOAT_EQ(rig.vm->GetPaneObject(0, 0)->ZoomRatio, 1.0f) << "only with digital PTZ";
  rig.vm->SetDigitalPTZLock(0, 1);
  s.Wheel(120);
  EXPECT_FLOAT_EQ(rig.vm->GetPaneObject(0, 0)->ZoomRatio, 1.1f);
  // A fixed 0.1 a notch would only come to 1.1 + 40 * 0.1 = 5.1, so the step has to grow with the
  // ratio. At a factor of 1.1, 22 notches give about 8.14, which the limit cuts to 8.
  for (int i = 0; i < 40; ++i) s.Wheel(120);
  EXPECT_FLOAT_EQ(rig.vm->GetPaneObject(0, 0)->ZoomRatio, 8.0f);
  // More notches than the way back needs, so the ratio has to stop at 1 and not go below it.
  for (int i = 0; i < 40; ++i) s.Wheel(-120);
  EXPECT_FLOAT_EQ(rig.vm->GetPaneObject(0, 0)->ZoomRatio, 1.0f);
}

TEST(ScreenInput, AreaZoomRubberBandZoomsThePane) {
  CRig rig(1, 0);
  Screen s(rig);
  s.Click(QPoint(100, 100));
  rig.vm->SetDigitalPTZLock(0, 1);
  // A picture four times the pane: the engine's zoom window is the pane's
  // left quarter, so a press further right starts a band.
  rig.vm->GetPaneObject(0, 0)->Width = 1280;
  rig.vm->GetPaneObject(0, 0)->Height = 960;
  // The left quarter ends at 320 / 4 = 80, so x 100 is outside it. The button stays down while the
  // scene is checked, because the band is gone after the release.
  QTest::mousePress(&s.wnd, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
  s.Move(QPoint(260, 200));
  OverlayScene scene = s.wnd.Model().BuildScene(0);
  ASSERT_TRUE(scene.hasAreaZoom);
  EXPECT_EQ(scene.areaZoom.left, 100);
  EXPECT_EQ(scene.areaZoom.bottom, 200);
  const QImage img = rig.DrawScene(scene);
  // This point is on the band's left edge: x 100, with y 140 between the press at 80 and the move
  // at 200.
  EXPECT_TRUE(CRig::Is(img.pixel(100, 140), 150, 130, 170)) << "band frame";
  QTest::mouseRelease(&s.wnd, Qt::LeftButton, Qt::NoModifier, QPoint(260, 200));
  // The band is 160x120, half the pane each way, so a ratio near 2 is expected; the check leaves
  // room for rounding.
  EXPECT_GT(rig.vm->GetPaneObject(0, 0)->ZoomRatio, 1.5f);
  EXPECT_FALSE(s.wnd.Model().BuildScene(0).hasAreaZoom) << "band cleared";
}

TEST(ScreenInput, DoubleClickShowsTheCameraAloneAndBack) {
  CRig rig(4, 1);
  Screen s(rig);
  QTest::mouseDClick(&s.wnd, Qt::LeftButton, Qt::NoModifier, QPoint(240, 40));
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 0);
  EXPECT_EQ(CameraIn(rig.vm, 0), 1);
  EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 0);
  EXPECT_TRUE(Logged(rig, "Layout 0"));
  // The single pane fills the window, so any point in it would do.
  QTest::mouseDClick(&s.wnd, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 1);
  EXPECT_TRUE(Logged(rig, "Layout 1"));
  // CameraIn now reads the grid again, where camera 1 is back in pane 1, not in pane 0 where it
  // was shown alone.
  EXPECT_EQ(CameraIn(rig.vm, 1), 1) << "the grid as it was";
}

TEST(ScreenInput, EscapeAsksToLeaveFullScreen) {
  CRig rig(1, 0);
  Screen s(rig);
  // The window does not leave full screen by itself: the key ends as a request to the owner, which
  // the rig writes to its log.
  QTest::keyClick(&s.wnd, Qt::Key_Escape);
  EXPECT_TRUE(Logged(rig, "LeaveFullScreen"));
}

TEST(ScreenInput, RightClickShowsTheTrimmedMenu) {
  CRig rig(4, 1);
  Screen s(rig);
  s.RightClick(QPoint(240, 180));
  ASSERT_EQ(s.menus.size(), 1u);
  EXPECT_EQ(DescribeMenu(s.menus[0]), (std::vector<std::string>{"33982 Enable Digital PTZ", "32786 Enable Audio",
                                                                "33993 Snapshot", "32784 Toggle Fullscreen"}));
  EXPECT_EQ(s.wnd.Model().GetSelectedPane(), 3) << "the pane was selected first";
  EXPECT_EQ(rig.vm->GetCurrentPane(), 3);
}

// The switch reads as the pane has it: on, the item offers to turn it off
// and is ticked.
TEST(ScreenInput, ThePaneMenuTellsThePanesDigitalPtzIsOn) {
  CRig rig(4, 1);
  Screen s(rig);
  // Set before the pane is ever selected, so the menu has to read the pane's state at the click.
  rig.vm->SetDigitalPTZLock(3, 1);
  s.RightClick(QPoint(240, 180));
  ASSERT_EQ(s.menus.size(), 1u);
  EXPECT_EQ(DescribeMenu(s.menus[0]).front(), "33982 Disable Digital PTZ (ticked)");
  rig.vm->SetDigitalPTZLock(3, 0);
  s.RightClick(QPoint(240, 180));
  ASSERT_EQ(s.menus.size(), 2u);
  EXPECT_EQ(DescribeMenu(s.menus[1]).front(), "33982 Enable Digital PTZ");
}

// Checks the menu built from facts alone, with no window or engine. Each set of facts is a copy of
// an earlier one with a little changed, so the order of these lines matters: a field set on the
// base after the copy would not reach it.
TEST(PaneMenu, Trimming) {
  PaneMenuFacts connected;
  connected.known = connected.connected = true;
  PaneMenuFacts ptz = connected;
  ptz.ptzType = 100;
  ptz.mouseMove = ptz.ptz = ptz.autoPan = true;
  PaneMenuFacts noAutoPan = ptz;
  // Only autoPan differs from the set above, and that alone takes the move item out of the menu.
  noAutoPan.autoPan = false;
  PaneMenuFacts profiles = connected;
  profiles.profiles = {"High", "Low"};
  PaneMenuFacts halvane = profiles;
  // Adds an Auto entry, 34007, ahead of the profiles. The profiles keep their numbers, counted
  // from 34008 by their place in the list.
  halvane.halvane = true;
  PaneMenuFacts one = connected;
  one.profiles = {"Only"};
  PaneMenuFacts fisheye = connected;
  fisheye.fisheye = true;
  PaneMenuFacts idle;
  idle.known = true;
  PaneMenuFacts idleProfiles = idle;
  idleProfiles.profiles = {"High"};
  // All defaults, and not the same as idle: the unknown camera keeps audio and snapshot, while the
  // known but unconnected one is left with full screen only.
  PaneMenuFacts unknown;
  PaneMenuFacts soundOn = connected;
  soundOn.audioOn = true;
  PaneMenuFacts digitalPtz = connected;
  digitalPtz.digitalPtz = true;
  PaneMenuFacts dewarping = fisheye;
  dewarping.dewarping = true;
  // Left on to show that it no longer counts: while de-warping, item 33982 takes its text and tick
  // from fisheyePtz, so it still reads Enable here.
  dewarping.digitalPtz = true;
  PaneMenuFacts fisheyePtz = dewarping;
  fisheyePtz.fisheyePtz = true;
  // The end shared by the menus of connected cameras with sound off. Cases that end otherwise are
  // written out in full.
  const std::vector<std::string> tail = {"32786 Enable Audio", "33993 Snapshot", "32784 Toggle Fullscreen"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const struct {
    const char* name;
    PaneMenuFacts facts;
    std::vector<std::string> menu;
  } cases[] = {
      {"connected", connected, with({"33982 Enable Digital PTZ"})},
      {"PTZ with mouse moves", ptz, with({"32782 Enable Move", "33982 Enable Digital PTZ"})},
      {"PTZ without auto pan", noAutoPan, with({"33982 Enable Digital PTZ"})},
      {"profiles", profiles,
       with({"33982 Enable Digital PTZ", "-", "0 Stream Profile", "  34008 High", "  34009 Low", "-"})},
      {"Halvane profiles", halvane,
       with({"33982 Enable Digital PTZ", "-", "0 Stream Profile", "  34007 Auto", "  34008 High", "  34009 Low", "-"})},
      {"one profile", one, with({"33982 Enable Digital PTZ", "-", "0 Stream Profile (grey)", "  34008 Only", "-"})},
      {"fisheye", fisheye,
       with({"33982 Enable Digital PTZ", "0 ImmerVision Lens Setting", "  34069 Original", "  34070 PTZ Mode",
             "  34071 Quad Mode", "  34072 Perimeter Mode", "-"})},
      {"idle", idle, {"32784 Toggle Fullscreen"}},
      {"idle with profiles", idleProfiles, {"32784 Toggle Fullscreen"}},
      {"unknown camera", unknown, {"32786 Enable Audio", "33993 Snapshot", "32784 Toggle Fullscreen"}},
      {"sound on",
       soundOn,
       {"33982 Enable Digital PTZ", "32786 Disable Audio (ticked)", "33993 Snapshot", "32784 Toggle Fullscreen"}},
      {"digital PTZ on", digitalPtz, with({"33982 Disable Digital PTZ (ticked)"})},
      {"de-warping", dewarping,
       with({"33982 Enable ImmerVision PTZ", "0 ImmerVision Lens Setting", "  34069 Original", "  34070 PTZ Mode",
             "  34071 Quad Mode", "  34072 Perimeter Mode", "-"})},
      {"ImmerVision PTZ on", fisheyePtz,
       with({"33982 Disable ImmerVision PTZ (ticked)", "0 ImmerVision Lens Setting", "  34069 Original",
             "  34070 PTZ Mode", "  34071 Quad Mode", "  34072 Perimeter Mode", "-"})},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeMenu(BuildPaneMenu(c.facts)), c.menu) << c.name;
}
