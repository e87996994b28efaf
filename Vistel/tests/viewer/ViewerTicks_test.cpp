// The viewer's blink and status timers, its bit-rate meter, the tree item
// menu and the Snapshot command on a pane without a decoded picture.
#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/tests/viewer/ViewerCamerasRig.h"
#include "Vistel/tests/viewer/ViewerTestSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerTimers.h"
#include "Vistel/viewer/ViewerTreeMenu.h"
#include "clientkit/platform/MessageBus.h"

using namespace vistel;
using clientkit::CSnapShotDlg;
namespace ck = clientkit;

namespace {

template <typename F>
bool Pump(ck::CMessageLoop& loop, F f, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(ViewerTicks, BitRatesFromByteCountsOverTheElapsedTime) {
  CBitrateMeter meter;
  // (time, bytes of channel 3 or -1 for no receiver, rate after the tick)
  const struct {
    DWORD now;
    long long bytes;
    float rate;
  } ticks[] = {
      {1000, 500, 0.0f},                           // the first tick only counts
      {3000, 1500, 4.0f},                          // 1000 bytes in 2000 ms: 4 kbit/s
      {5000, 1500, 0.0f},                          // nothing came
      {7000, 26500, 100.0f}, {9000, 100, 100.0f},  // a count that went down keeps the rate
      {11000, 600, 2.0f},                          // and counts on from there
      {13000, -1, 0.0f},                           // the receiver went
      {15000, 4000, 0.0f},                         // a new receiver starts counting
      {17000, 5000, 4.0f},
  };
  for (const auto& t : ticks) {
    meter.Update(t.now, [&](int channel, DWORD& bytes) {
      if (channel != 3 || t.bytes < 0) return false;
      bytes = static_cast<DWORD>(t.bytes);
      return true;
    });
    EXPECT_FLOAT_EQ(meter.Rate(3), t.rate) << t.now;
    EXPECT_EQ(meter.Rate(4), 0.0f);
  }
  EXPECT_EQ(meter.Rate(-1), 0.0f);
  EXPECT_EQ(meter.Rate(CBitrateMeter::kChannels), 0.0f);
  EXPECT_EQ(BitrateText(0), "0.0 kbps");
  EXPECT_EQ(BitrateText(1234.56f), "1234.6 kbps");
}

TEST(ViewerTicks, TreeItemMenuKeepsTheItemsCommandsWithTheirStates) {
  viewertest::CCamRig rig(2);
  const int first = rig.ids[0];
  EXPECT_EQ(DescribeMenu(BuildTreeItemMenu(rig.cams, first)),
            (std::vector<std::string>{"32776 &Connect (grey)", "32778 &Disconnect (grey)", "32779 Connect All",
                                      "32780 Disconnect All"}))
      << "no current item yet: the update handlers see none";
  rig.cams.SelectTreeItemForMenu(first);
  EXPECT_EQ(DescribeMenu(BuildTreeItemMenu(rig.cams, first)),
            (std::vector<std::string>{"32776 &Connect", "32778 &Disconnect (grey)", "32779 Connect All",
                                      "32780 Disconnect All"}));
  ASSERT_TRUE(rig.cams.OnCommand(kCmdConnect));
  ASSERT_TRUE(rig.cams.OnCommand(kCmdDuplicateCamera));
  std::vector<TreeItemInfo*> all = rig.All();
  const int dup = all.back()->nItemId;
  for (TreeItemInfo* t : all) delete t;
  EXPECT_EQ(DescribeMenu(BuildTreeItemMenu(rig.cams, first)),
            (std::vector<std::string>{"32776 &Connect (grey)", "32778 &Disconnect", "32779 Connect All",
                                      "32780 Disconnect All"}));
  rig.cams.SelectTreeItemForMenu(dup);
  EXPECT_EQ(DescribeMenu(BuildTreeItemMenu(rig.cams, dup)),
            (std::vector<std::string>{"32776 &Connect", "32778 &Disconnect (grey)", "33978 Delete Camera"}));
  EXPECT_TRUE(BuildTreeItemMenu(rig.cams, -1).size() == 4) << "an unknown item is a camera's first view";
}

namespace {

struct CPage {
  std::vector<std::string> status;
  std::vector<std::string> tree;
  static void OnStatus(const char* a, const char* b, const char* c, const char* d, void* ctx) {
    static_cast<CPage*>(ctx)->status.push_back(std::string(a) + "|" + b + "|" + c + "|" + d);
  }
  static void OnTree(int id, const char* word, void* ctx) {
    static_cast<CPage*>(ctx)->tree.push_back(std::to_string(id) + " " + word);
  }
};

}  // namespace

TEST(ViewerTicks, WindowBlinksReportsStatusShowsTheTreeMenuAndSnapsNothingWithoutAPicture) {
  clienttest::EnsureQtApp();
  ck::CMessageLoop loop;
  viewertest::CRig rig(2, 1);
  // The engine's connection worker carries out the menu's Disconnect.
  rig.engine.Start();
  const int instance = 63;
  SetInstanceEngine(instance, &rig.engine);
  SetInstanceServerMgr(instance, &rig.servers);
  SetInstanceTreeItemMgr(instance, &rig.items);
  {
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.m_nInitialLayout = 1;
    dlg.SetClientRect(0, 0, 320, 240);
    dlg.m_timings.blinkMs = 5;
    dlg.m_timings.statusMs = 5;
    CPage page;
    dlg.SetStatusWndCallback(&CPage::OnStatus, &page);
    dlg.SetTreeItemStatusCallback(&CPage::OnTree, &page);
    ASSERT_TRUE(dlg.Create(183, 0));
    const auto& started = dlg.StartedTimers();
    for (const auto& t : {std::pair<int, int>{4, 5}, std::pair<int, int>{8, 5}})
      EXPECT_NE(std::find(started.begin(), started.end(), t), started.end()) << t.first;

    // Timer 4: both grids count up together.
    CQvScreenModel& main = dlg.GetScreenWnd()->Model();
    CQvScreenModel& full = dlg.GetFullScreenPaneWnd()->Model();
    ASSERT_TRUE(Pump(loop, [&] { return main.BlinkCount() >= 3; }));
    EXPECT_LE(std::abs(main.BlinkCount() - full.BlinkCount()), 1);

    // Timer 8: no pane selected, then camera 1's pane; its channel has no
    // receiver, so no bytes.
    ASSERT_TRUE(Pump(loop, [&] { return !page.status.empty(); }));
    EXPECT_EQ(page.status.back(), "|||");
    main.SelectPane(1);
    ASSERT_TRUE(Pump(loop, [&] { return page.status.back() != "|||"; }));
    EXPECT_EQ(page.status.back(), "R1|Cam1|Playing|0.0 kbps");

    // Snapshot: the pane's channel has no decoded picture: no window, from
    // the pane menu or the page.
    int windows = 0;
    dlg.m_runSnapshot = [&](CSnapShotDlg&) { ++windows; };
    main.Owner()->OnMenuCommand(33993);
    dlg.SaveImage();
    EXPECT_EQ(windows, 0);

    // The tree item menu: the item is selected, the menu shows its
    // commands and the one chosen runs.
    std::vector<std::string> shown;
    dlg.m_showTreeMenu = [&](const std::vector<PaneMenuItem>& menu, int x, int y) {
      shown = DescribeMenu(menu);
      shown.push_back(std::to_string(x) + "," + std::to_string(y));
      return kCmdDisconnect;
    };
    page.tree.clear();
    dlg.ShowTreeItemMenu(7, 9, 100);
    // This recorder is not logged in: Connect All and Disconnect All grey.
    EXPECT_EQ(shown, (std::vector<std::string>{"32776 &Connect (grey)", "32778 &Disconnect", "32779 Connect All (grey)",
                                               "32780 Disconnect All (grey)", "7,9"}));
    ASSERT_FALSE(page.tree.empty());
    EXPECT_EQ(page.tree.front(), "100 CameraSelected");
    // An item the tree does not hold shows no menu.
    shown.clear();
    dlg.ShowTreeItemMenu(7, 9, 555);
    EXPECT_TRUE(shown.empty());
    TreeItemInfo item;
    ASSERT_TRUE(rig.items.GetItem(100, item));
    EXPECT_EQ(item.nKind, 2) << "Disconnect ran on the item";
    rig.engine.Uninitialize();
  }
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
}
