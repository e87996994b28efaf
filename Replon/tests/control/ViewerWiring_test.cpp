// A control's viewer with its own video grid and the instance's running
// engine, driven by the page's words and the grid's input: search mode
// shows the intelligent search tool, whose zones and object size are the
// ones drawn on the grid (in search-picture coordinates); "fullscreen"
// and the pane menu's 33119 move the pictures to the full-screen window
// and back; the pane menu shows what the viewer says of each entry and
// its fisheye commands reach the viewer; the setting dialog's OSD choices
// reach the grid's overlay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "Replon/app/InstanceTables.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/search/InteSearchDlg.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridOwner.h"
#include "Replon/viewer/ViewerSearchSlots.h"
#include "clientkit/platform/MessageBus.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using namespace replon;
namespace ck = clientkit;

namespace {

constexpr UINT kCommand = 0x0111;

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<RECT> Zones(CQvScreenWnd& grid) {
  std::vector<RECT> out;
  grid.GetRegionRects(out);
  return out;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct WiringTest : ::testing::Test {
  WiringTest() {
    clienttest::EnsureQtApp();
    SetViewerDialogs(BuiltInViewerDialogs());
    std::string error;
    std::unique_ptr<IScriptControl> made = CreateReplonControl("REPLON.ReplonCtrl.1", error);
    EXPECT_TRUE(made) << error;
    // The viewer's own login waits for the page: no recorder here.
    made->SetObjectParam("LoginFromParam", "0");
    made->SetObjectParam("IP", "127.0.0.1");
    control.reset(static_cast<CReplonCtrl*>(made.release()));
    EXPECT_EQ(control->CreateControlWindow(800, 600), 0);
    viewer = control->Viewer();
    engine = control->Engine();
    grid = dynamic_cast<CQvScreenWnd*>(viewer->Grid());
  }
  ~WiringTest() override {
    control.reset();
    SetViewerDialogs(BuiltInViewerDialogs());
  }

  ck::CMessageLoop loop;
  std::unique_ptr<CReplonCtrl> control;
  CViewerDlg* viewer = nullptr;
  CH264Player* engine = nullptr;
  CQvScreenWnd* grid = nullptr;
};

}  // namespace

TEST_F(WiringTest, SearchModeDrawsTheToolsRegionsOnTheGrid) {
  ASSERT_NE(grid, nullptr);
  clienttest::CRecordingUiServices ui;
  InstanceSwitches* s = GetInstanceSwitches(control->Instance());
  ASSERT_NE(s, nullptr);
  s->intelligentSearch = s->generalMotion = s->foreignObject = s->focusLost = 1;
  s->missingObject = s->cameraOcclusion = 0;
  CInteSearchDlg* tool = viewer->SearchTool();
  ASSERT_NE(tool, nullptr);
  EXPECT_FALSE(tool->isVisible());

  control->SendWebCmd("search_mode");
  ASSERT_TRUE(WaitFor([&] { return engine->GetPlayMode() == 1 && engine->GetLayout() == 0; }));
  EXPECT_TRUE(tool->isVisible());
  ASSERT_EQ(tool->Detectors()->count(), 3) << "the instance's detectors only";
  EXPECT_EQ(tool->Detectors()->itemData(2).toInt(), kEventFocusLost);
  EXPECT_TRUE(grid->Model().RegionDrawing());
  EXPECT_EQ(grid->Model().RegionMode(), 1) << "zones are the grid's region";

  // A Ctrl drag inside the search picture (centred in the grid) adds a zone.
  int pw = 0, ph = 0;
  engine->GetSearchPictureSize(pw, ph);
  ASSERT_GT(pw, 0);
  const QPoint origin((grid->width() - pw) / 2, (grid->height() - ph) / 2);
  ASSERT_GT(origin.x(), 0) << "a grid larger than the picture shows the offset";
  QTest::mousePress(grid, Qt::LeftButton, Qt::ControlModifier, origin + QPoint(20, 30));
  QTest::mouseMove(grid, origin + QPoint(100, 90));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::ControlModifier, origin + QPoint(100, 90));
  ASSERT_EQ(Zones(*grid).size(), 1u);
  const RECT drawn = Zones(*grid)[0];
  EXPECT_TRUE(Same(drawn, RECT{origin.x() + 20, origin.y() + 30, origin.x() + 101, origin.y() + 91}));

  // Another detector takes the zone to the engine in picture coordinates;
  // back on general motion the grid shows it where it was drawn.
  tool->Detectors()->setCurrentIndex(1);
  tool->Detectors()->setCurrentIndex(0);
  engine->SelectEventDetector(kEventMotion);
  std::vector<DetectRect> stored;
  engine->GetDetectionRegions(0, stored);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (DetectRect{20, 30, 101, 91}));
  ASSERT_EQ(Zones(*grid).size(), 1u);
  EXPECT_TRUE(Same(Zones(*grid)[0], drawn));

  // "All": the zone is the whole picture where the grid shows it.
  tool->findChild<QPushButton*>(QString::number(CInteSearchDlg::kIdAll))->click();
  ASSERT_EQ(Zones(*grid).size(), 1u);
  EXPECT_TRUE(Same(Zones(*grid)[0], RECT{origin.x(), origin.y(), origin.x() + pw, origin.y() + ph}));

  // The object size: the grid's rectangle, in picture coordinates for the
  // tool.
  tool->OnRegionKind(1);
  EXPECT_EQ(grid->Model().RegionMode(), 0);
  QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, origin + QPoint(10, 10));
  QTest::mouseMove(grid, origin + QPoint(50, 60));
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, origin + QPoint(50, 60));
  RECT object;
  grid->GetDrawRect(object);
  EXPECT_TRUE(Same(object, RECT{origin.x() + 10, origin.y() + 10, origin.x() + 51, origin.y() + 61}));
  CGridSearchCanvas canvas(*grid);
  DetectRect seen;
  canvas.GetDrawRect(seen);
  EXPECT_EQ(seen, (DetectRect{10, 10, 51, 61}));
  canvas.SetDrawRect(seen);
  grid->GetDrawRect(object);
  EXPECT_TRUE(Same(object, RECT{origin.x() + 10, origin.y() + 10, origin.x() + 51, origin.y() + 61}));

  // A detector without zones keeps the grid from drawing; browse mode
  // gives it back and hides the tool.
  tool->Detectors()->setCurrentIndex(2);
  EXPECT_FALSE(grid->isEnabled());
  control->SendWebCmd("browse_mode");
  EXPECT_TRUE(grid->isEnabled());
  EXPECT_FALSE(tool->isVisible());
  EXPECT_EQ(viewer->SearchMode(), 0);

  // Closing the tool goes back to browse mode too.
  control->SendWebCmd("search_mode");
  ASSERT_TRUE(tool->isVisible());
  tool->close();
  EXPECT_FALSE(tool->isVisible());
  EXPECT_EQ(viewer->SearchMode(), 0);
  ASSERT_TRUE(WaitFor([&] { return engine->GetPlayMode() == 0; }));
}

TEST_F(WiringTest, FullScreenWordAndPaneMenu) {
  ASSERT_NE(grid, nullptr);
  CViewerFullScreen* fs = viewer->FullScreen();
  ASSERT_NE(fs, nullptr);
  fs->SetMonitors({RECT{0, 0, 1280, 1024}});
  CQvScreenWnd* child = fs->ChildGrid();

  control->SendWebCmd("fullscreen");
  EXPECT_EQ(viewer->IsFullScreen(), 1);
  EXPECT_TRUE(child->isVisible());
  EXPECT_FALSE(viewer->Window()->isVisible());
  EXPECT_EQ(child->geometry(), QRect(0, 32, 1280, 960));
  EXPECT_TRUE(viewer->ScreenMenuState(kCmdToggleFullScreen).checked);
  // 33119 once from full screen comes back; twice restores the state.
  ck::SendMessage(viewer->Hwnd(), kCommand, kCmdToggleFullScreen, 0);
  EXPECT_EQ(viewer->IsFullScreen(), 0);
  EXPECT_TRUE(viewer->Window()->isVisible());
  EXPECT_FALSE(child->isVisible());
  for (int i = 0; i < 2; ++i) ck::SendMessage(viewer->Hwnd(), kCommand, kCmdToggleFullScreen, 0);
  EXPECT_EQ(viewer->IsFullScreen(), 0);
  EXPECT_TRUE(viewer->Window()->isVisible());

  // The pane menu of a plain channel: "Toggle Fullscreen" alone, checked
  // as the viewer says; chosen there it switches full screen.
  std::vector<GridMenuItem> shown;
  grid->m_showMenu = [&](const std::vector<GridMenuItem>& items, const QPoint&) {
    shown = items;
    return kCmdToggleFullScreen;
  };
  QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  ASSERT_EQ(DescribeGridMenu(shown), std::vector<std::string>{"33119 Toggle Fullscreen"});
  EXPECT_FALSE(shown[0].checked);
  EXPECT_EQ(viewer->IsFullScreen(), 1);
  child->m_showMenu = grid->m_showMenu;
  QTest::mouseClick(child, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].checked);
  EXPECT_EQ(viewer->IsFullScreen(), 0);
  EXPECT_TRUE(viewer->Window()->isVisible());

  // A fisheye mode chosen for a plain channel: refused with 33151.
  clienttest::CRecordingUiServices ui;
  for (int id : {kCmdLensPtz, kCmdLensQuad, kCmdLensPerimeter}) {
    SCOPED_TRACE(id);
    const size_t before = ui.Calls().size();
    viewer->GridOwner()->OnGridCommand(id);
    ASSERT_EQ(ui.Calls().size(), before + 1);
    EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|ImmerVision image detects fail!|16");
    EXPECT_EQ(viewer->FisheyeFlag(engine->GetSelectedChannel()), 0);
  }
  // The states the pane menu would show for a fisheye pane, from the viewer.
  GridMenuItem ptz{kCmdEnableImmerVision, "Enable ImmerVision", {}};
  viewer->GridOwner()->MenuItemState(0, ptz);
  EXPECT_EQ(ptz.text, "Enable ImmerVision PTZ");
  EXPECT_FALSE(ptz.enabled) << "not de-warped";
  GridMenuItem original{kCmdLensOriginal, "Original", {}};
  viewer->GridOwner()->MenuItemState(0, original);
  EXPECT_TRUE(original.checked);
}

TEST_F(WiringTest, SettingsSavedRefreshTheGridsOsd) {
  ViewerDialogs d = BuiltInViewerDialogs();
  // As the OSD page does on OK: it writes the viewer's settings.
  d.setting = [](CViewerDlg& v, int, GeneralSettings&) {
    v.Settings()->Values().osd.showDate = 0;
    v.Settings()->Values().osd.showCameraName = 0;
    v.Settings()->Values().pos.enabled = 1;
    return ck::IDOK;
  };
  SetViewerDialogs(d);
  ASSERT_EQ(viewer->GridOwner()->OsdSwitches().showDate, 1);
  control->SendWebCmd("setting");
  const GridOsdSwitches sw = viewer->GridOwner()->OsdSwitches();
  EXPECT_EQ(sw.showDate, 0);
  EXPECT_EQ(sw.showCameraName, 0);
  EXPECT_EQ(sw.posEnabled, 1);
  EXPECT_EQ(sw.showTime, 1);
}
