// The playback grid's mouse, wheel and key input, synthetic, over an
// engine with open channels: single pane and back, the search region, the
// pane menu, the wheel's zoom, and the engine's pane-state messages.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <thread>

#include "Replon/tests/viewer/GridFixture.h"
#include "clientkit/platform/MessageBus.h"

using namespace replon;
using gridtest::GridTest;

namespace {

using Strings = std::vector<std::string>;

// A move with the left button held (QTest moves the cursor, which a hidden
// window never sees).
void DragTo(QWidget* w, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(w, &move);
}

class GridInputTest : public GridTest {};

TEST_F(GridInputTest, DoubleClickShowsAnOpenChannelAloneAndGoesBack) {
  OpenChannels(5);
  SetLayout(4);
  // Pane 7 of the 3x3 grid holds no channel.
  QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, PaneCentre(3, 7));
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetLayout(), 4);
  EXPECT_TRUE(m_viewer.buttons.empty());

  QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, PaneCentre(3, 4));
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetLayout(), 2);
  EXPECT_EQ(m_player->GetSelectedChannel(), 4);
  EXPECT_EQ(m_viewer.buttons, (Strings{"BUTTON_VIEW1x1 on", "BUTTON_VIEW3x3 off"}));

  m_viewer.buttons.clear();
  QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetLayout(), 4);
  EXPECT_EQ(m_viewer.buttons, (Strings{"BUTTON_VIEW1x1 off", "BUTTON_VIEW3x3 on"}));
}

TEST_F(GridInputTest, DoubleClickInTheSearchViewDoesNothing) {
  OpenChannels(2);
  SetLayout(0);
  QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 240));
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetLayout(), 0);
  EXPECT_TRUE(m_viewer.buttons.empty());
}

// The search view with a 320x240 picture centred in the 640x480 grid (at
// 160, 120) and region drawing on.
class GridRegionTest : public GridTest {
 protected:
  void SetUp() override {
    OpenChannels(1);
    SetLayout(0);
    m_player->SetSearchPictureSize(320, 240);
    m_player->SetPlayMode(1);
    m_player->RunCommands();
    m_grid->SetRegionDrawing(1, 1);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTest::mousePress(m_grid.get(), Qt::LeftButton, keys, from);
    DragTo(m_grid.get(), to, keys);
    QTest::mouseRelease(m_grid.get(), Qt::LeftButton, keys, to);
    m_player->RunCommands();
  }
  std::vector<std::array<int, 4>> PictureRects() {
    std::vector<RECT> rects;
    m_grid->GetRegionRectsInPicture(rects);
    std::vector<std::array<int, 4>> out;
    for (const RECT& r : rects) out.push_back({r.left, r.top, r.right, r.bottom});
    return out;
  }
};

TEST_F(GridRegionTest, CtrlAddsARectangleAndShiftCutsIt) {
  Drag(QPoint(170, 130), QPoint(209, 169), Qt::ControlModifier);
  EXPECT_EQ(PictureRects(), (std::vector<std::array<int, 4>>{{10, 10, 50, 50}}));
  // Cut the right half; the band's corners may come in either order.
  Drag(QPoint(209, 169), QPoint(190, 130), Qt::ShiftModifier);
  EXPECT_EQ(PictureRects(), (std::vector<std::array<int, 4>>{{10, 10, 30, 50}}));
  EXPECT_EQ(m_viewer.regionAsks, 0);
  // Without a key the region pop-up decides; cancelled, nothing changes.
  Drag(QPoint(250, 250), QPoint(300, 300));
  EXPECT_EQ(m_viewer.regionAsks, 1);
  EXPECT_EQ(PictureRects(), (std::vector<std::array<int, 4>>{{10, 10, 30, 50}}));
}

TEST_F(GridRegionTest, ADragSharingAnXOrAYChangesNothing) {
  // The picture's place is taken when a drawing starts.
  Drag(QPoint(200, 150), QPoint(200, 150), Qt::ControlModifier);
  const RECT start[1] = {{5, 5, 25, 25}};
  m_grid->SetRegionRects(start, 1);
  const struct {
    QPoint from, to;
  } drags[] = {{{200, 150}, {200, 220}}, {{200, 150}, {260, 150}}, {{200, 150}, {200, 150}}};
  for (const auto& d : drags) {
    Drag(d.from, d.to, Qt::ControlModifier);
    Drag(d.from, d.to, Qt::ShiftModifier);
    Drag(d.from, d.to);
  }
  EXPECT_EQ(PictureRects(), (std::vector<std::array<int, 4>>{{5, 5, 25, 25}}));
  EXPECT_EQ(m_viewer.regionAsks, 0);
  // Outside region mode a real drag replaces the search rectangle.
  m_grid->SetRegionDrawing(1, 0);
  Drag(QPoint(200, 150), QPoint(180, 140));
  RECT r;
  m_grid->GetDrawRect(r);
  EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{180, 140, 201, 151}));
}

TEST_F(GridInputTest, APaneMenuWithoutAFisheyeLensHasOnlyToggleFullscreen) {
  OpenChannels(4);
  SetLayout(3);
  std::vector<Strings> shown;
  m_grid->m_showMenu = [&](const std::vector<GridMenuItem>& menu, const QPoint&) {
    shown.push_back(DescribeGridMenu(menu));
    return static_cast<int>(kCmdToggleFullscreen);
  };
  QTest::mouseClick(m_grid.get(), Qt::RightButton, Qt::NoModifier, PaneCentre(2, 3));
  m_player->RunCommands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Strings{"33119 Toggle Fullscreen"});
  EXPECT_EQ(m_viewer.commands, std::vector<int>{kCmdToggleFullscreen});
  EXPECT_EQ(m_player->GetSelectedChannel(), 3);
  // In the viewer's search mode no menu shows.
  m_viewer.searchMode = true;
  QTest::mouseClick(m_grid.get(), Qt::RightButton, Qt::NoModifier, PaneCentre(2, 1));
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(GridInputTest, TheWheelZoomsTheSelectedChannelNotThePaneUnderIt) {
  OpenChannels(4);
  SetLayout(3);
  m_player->SelectChannel(1);
  m_player->RunCommands();
  const QPoint over3 = PaneCentre(2, 3);
  QWheelEvent away(over3, m_grid->mapToGlobal(over3), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(m_grid.get(), &away);
  EXPECT_TRUE(m_player->IsChannelZoomed(1));
  EXPECT_FALSE(m_player->IsChannelZoomed(3));
  QWheelEvent toward(over3, m_grid->mapToGlobal(over3), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(m_grid.get(), &toward);
  EXPECT_FALSE(m_player->IsChannelZoomed(1));
}

TEST_F(GridInputTest, ADragOnAZoomedPanePansItsChannel) {
  OpenChannels(1);
  SetLayout(2);
  StartRendering();
  for (int i = 0; i < 4; ++i) m_player->ZoomIn(0);
  const POINT before = m_player->Renderer().PanOf(0);
  QTest::mousePress(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  EXPECT_EQ(m_grid->Model().CursorKind(), CQvGridModel::kClosingHand);
  DragTo(m_grid.get(), QPoint(280, 190));
  QTest::mouseRelease(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(280, 190));
  const POINT after = m_player->Renderer().PanOf(0);
  EXPECT_TRUE(after.x != before.x || after.y != before.y);
  EXPECT_EQ(m_grid->Model().CursorKind(), CQvGridModel::kOpenHand);
}

TEST_F(GridInputTest, EscapeAsksTheViewerToLeaveFullScreen) {
  QTest::keyRelease(m_grid.get(), Qt::Key_Escape);
  QTest::keyRelease(m_grid.get(), Qt::Key_Return);
  EXPECT_EQ(m_viewer.leaves, 1);
}

TEST_F(GridInputTest, UnattachedGridHandlesNothing) {
  OpenChannels(5);
  SetLayout(4);
  CQvScreenWnd loose;
  loose.Place(QRect(0, 0, 640, 480));
  loose.Model().SetOwner(&m_viewer);
  QTest::mouseDClick(&loose, Qt::LeftButton, Qt::NoModifier, PaneCentre(3, 4));
  QTest::keyRelease(&loose, Qt::Key_Escape);
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetLayout(), 4);
  EXPECT_TRUE(m_viewer.buttons.empty());
  EXPECT_EQ(m_viewer.leaves, 0);
}

TEST_F(GridInputTest, PaneStatesComeFromTheEnginesMessagesForChannels0To15) {
  CQvScreenWnd::ResetPaneStates();
  ASSERT_NE(m_grid->Hwnd(), 0u);
  const struct {
    UINT msg;
    int channel, state;
  } posts[] = {{kGridMsgNotRecord, 3, 1},     {kGridMsgNotAvailable, 15, 1}, {kGridMsgNotRecord, 16, 1},
               {kGridMsgNotAvailable, -1, 1}, {kGridMsgNotRecord, 63, 1},    {kGridMsgNotAvailable, 2, 1},
               {kGridMsgNotAvailable, 2, 0}};
  for (const auto& p : posts) clientkit::PostMessage(m_grid->Hwnd(), p.msg, p.channel, p.state);
  m_log.Take();  // runs the test thread's loop
  EXPECT_TRUE(CQvGridModel::PaneNotRecord(3));
  EXPECT_TRUE(CQvGridModel::PaneNotAvailable(15));
  EXPECT_FALSE(CQvGridModel::PaneNotRecord(16));
  EXPECT_FALSE(CQvGridModel::PaneNotRecord(63));
  EXPECT_FALSE(CQvGridModel::PaneNotAvailable(2));
  CQvScreenWnd::ResetPaneStates();
  EXPECT_FALSE(CQvGridModel::PaneNotRecord(3));
}

// Channel 0 comes from a fisheye camera (lens at position 0), channel 1
// from a plain one; the engine's thread runs (it answers the lens queries).
class GridFisheyeTest : public GridTest {
 protected:
  void SetUp() override {
    playertest::FixtureFile f;
    f.osd = 0x1000;
    f.packets = Frames(30, 10, 0, 100);
    ASSERT_TRUE(f.Write(Path("fisheye.rec")));
    Attach(0, Path("fisheye.rec"), 3000);
    Attach(1, WriteFile("plain.rec", Frames(30, 10, 50, 100)), 3000);
    SetLayout(3);
    StartRendering();
    m_player->Start();
  }
  void TearDown() override { m_player->StopThread(); }
};

TEST_F(GridFisheyeTest, OnlyAFisheyePaneOffersTheLensCommands) {
  std::vector<Strings> shown;
  m_grid->m_showMenu = [&](const std::vector<GridMenuItem>& menu, const QPoint&) {
    shown.push_back(DescribeGridMenu(menu));
    return 0;
  };
  QTest::mouseClick(m_grid.get(), Qt::RightButton, Qt::NoModifier, PaneCentre(2, 0));
  QTest::mouseClick(m_grid.get(), Qt::RightButton, Qt::NoModifier, PaneCentre(2, 1));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (Strings{"33119 Toggle Fullscreen", "33140 Enable ImmerVision", "ImmerVision Lens Setting",
                               "  33142 Original", "  33143 PTZ Mode", "  33144 Quad Mode", "  33145 Perimeter Mode"}));
  EXPECT_EQ(shown[1], Strings{"33119 Toggle Fullscreen"});
  EXPECT_TRUE(m_viewer.commands.empty());
}

TEST_F(GridFisheyeTest, ADragTellsTheEngineWhichViewItMoved) {
  m_viewer.fisheye[0] = 1;
  ASSERT_TRUE(m_player->EnableFisheye(0));
  // Pane 0 is (1, 1)-(319, 239), its centre (160, 120).
  const struct {
    int viewType;
    QPoint at;
    int view;  // -1: no drag at all
  } cases[] = {{0, {250, 200}, 1}, {1, {250, 200}, 4}, {1, {250, 50}, 2},
               {1, {50, 200}, 3},  {1, {160, 120}, 1}, {2, {100, 100}, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewType) + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    m_player->SetFisheyeViewType(0, c.viewType);
    m_player->SetFisheyeMode(0, 0);
    QTest::mousePress(m_grid.get(), Qt::LeftButton, Qt::NoModifier, c.at);
    EXPECT_EQ(m_grid->Model().FisheyeDragging(), c.view != -1);
    if (c.view != -1) {
      EXPECT_EQ(m_grid->Model().CursorKind(), CQvGridModel::kFourWay);
    }
    QTest::mouseRelease(m_grid.get(), Qt::LeftButton, Qt::NoModifier, c.at);
    EXPECT_FALSE(m_grid->Model().FisheyeDragging());
    int mode = -1;
    ASSERT_TRUE(m_player->GetFisheyeMode(0, mode));
    EXPECT_EQ(mode, c.view == -1 ? 0 : c.view);
  }
}

TEST_F(GridFisheyeTest, TheWheelMovesADewarpedViewInsteadOfZooming) {
  ASSERT_TRUE(m_player->EnableFisheye(0));
  const float start = m_player->Filters().GetFisheyeSettings(0).zoom[0];
  auto wheel = [&](int delta) {
    const QPoint at = PaneCentre(2, 0);
    QWheelEvent e(at, m_grid->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_grid.get(), &e);
  };
  // Without the viewer's fisheye flag a de-warped pane neither zooms nor
  // moves its view.
  wheel(120);
  EXPECT_FALSE(m_player->IsChannelZoomed(0));
  m_player->StoreFisheyeView(0);
  EXPECT_FLOAT_EQ(m_player->Filters().GetFisheyeSettings(0).zoom[0], start);
  // With it, the wheel either way moves the de-warped view (by a zoom step
  // the de-warper takes as its position) and never zooms the channel.
  m_viewer.fisheye[0] = 1;
  float after[2];
  const int deltas[2] = {-120, 120};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m_player->EnableFisheye(0));
    wheel(deltas[i]);
    m_player->StoreFisheyeView(0);
    after[i] = m_player->Filters().GetFisheyeSettings(0).zoom[0];
    m_player->ResetFisheye();
  }
  EXPECT_FALSE(m_player->IsChannelZoomed(0));
  EXPECT_NE(after[0], start);
  EXPECT_NE(after[1], start);
}

TEST_F(GridFisheyeTest, HoldingADragDrawsItsLineAndMovesTheView) {
  m_viewer.fisheye[0] = 1;
  ASSERT_TRUE(m_player->EnableFisheye(0));
  const float start = m_player->Filters().GetFisheyeSettings(0).pan[0];
  QTest::mousePress(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  DragTo(m_grid.get(), QPoint(200, 100));
  // A frame the engine draws once the move is in carries the line from the
  // press point. The engine's thread draws one frame at a time: the first
  // presented from here on may have been drawn before the move (while the
  // channels play), the second was begun after it. Two repaints asked for
  // make two frames where the channels do not play.
  const int presented = m_grid->PresentedFrames();
  m_player->Repaint();
  m_player->Repaint();
  for (int i = 0; i < 500 && m_grid->PresentedFrames() < presented + 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(m_grid->PresentedFrames(), presented + 2);
  const QImage f = m_grid->LastFrame();
  ASSERT_FALSE(f.isNull());
  EXPECT_EQ(f.pixel(150, 100), qRgb(200, 180, 220));
  EXPECT_NE(f.pixel(150, 110), qRgb(200, 180, 220));
  QTest::mouseRelease(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
  m_player->StoreFisheyeView(0);
  EXPECT_NE(m_player->Filters().GetFisheyeSettings(0).pan[0], start);
}

TEST(GridGeometry, PanesAndHitsOfEachLayout) {
  const struct {
    int layout, x, y, pane;
  } cases[] = {{3, 0, 0, 0},     {3, 639, 479, 3}, {3, 320, 10, 1}, {4, 214, 160, 4},
               {4, 212, 159, 0}, {5, 639, 0, 3},   {5, 0, 479, 12}, {5, 480, 360, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(PaneAt(GridDimension(c.layout), c.x, c.y, 640, 480), c.pane) << c.layout << " " << c.x << "," << c.y;
  }
  // Layouts above 5 have no panes, dividers or badges.
  for (int layout : {6, 7, -1}) {
    EXPECT_EQ(GridDimension(layout), 0);
    EXPECT_TRUE(DividerLines(layout, 640, 480).empty());
    EXPECT_EQ(PaneAt(GridDimension(layout), 10, 10, 640, 480), -1);
  }
}

TEST(GridGeometry, QuadrantsOfAPane) {
  const RECT pane{1, 1, 319, 239};  // centre (160, 120)
  const struct {
    int x, y, quadrant;
  } cases[] = {{10, 10, 1}, {160, 120, 1}, {161, 120, 2}, {160, 121, 3}, {300, 200, 4}, {0, 10, -1}, {320, 10, -1}};
  for (const auto& c : cases) EXPECT_EQ(QuadrantOf(pane, c.x, c.y), c.quadrant) << c.x << "," << c.y;
}

}  // namespace
