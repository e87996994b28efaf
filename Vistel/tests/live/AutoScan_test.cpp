// Automatic page cycling through the view manager.
#include <gtest/gtest.h>

#include "Vistel/live/ViewMgr.h"
#include "Vistel/tests/live/LiveTestSupport.h"

using namespace vistel;
using livetest::AddCameras;
using livetest::Page;
typedef std::vector<int> Ids;

namespace {

// A manager on layout `index` with n cameras, cycling on.
void Prepare(CViewMgr& v, int index, int n, int primary = -1, int secondary = -1) {
  v.EnableLargePane();
  v.Resize(800, 600, 0);
  AddCameras(v, n);
  v.SetPrimaryGroupContainerID(primary);
  v.SetSecondaryGroupContainerID(secondary);
  v.SetEnableAutoScan(2);
  v.SetLayoutIndex(index);  // refreshes the rotation
}

}  // namespace

TEST(AutoScan, PagesOfTenCamerasIn2x2) {
  struct Case {
    const char* name;
    int primary;
    std::vector<Ids> pages;
  } cases[] = {
      {"no primary", -1, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, -1, -1}, {0, 1, 2, 3}}},
      {"primary 0", 0, {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 1, 2, 3}}},
      {"primary 5", 5, {{5, 0, 1, 2}, {5, 3, 4, 6}, {5, 7, 8, 9}, {5, 0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CViewMgr v;
    Prepare(v, 1, 10, c.primary);
    for (const Ids& want : c.pages) {
      EXPECT_EQ(v.AutoScanNext(), 1);
      EXPECT_EQ(Page(v), want);
    }
    // Pane counts follow the bindings.
    for (int i = 0; i < 10; ++i) {
      const int shown = std::count(c.pages.back().begin(), c.pages.back().end(), i) ? 1 : 0;
      EXPECT_EQ(v.GetVirtualCameraAt(i)->PaneCount, shown) << i;
    }
  }
}

TEST(AutoScan, SingleViewWithPrimaryAndSecondarySwaps) {
  CViewMgr v;
  Prepare(v, 0, 4, 2, 3);
  EXPECT_EQ(v.AutoScanNext(), 1);
  EXPECT_EQ(Page(v), Ids({2}));
  EXPECT_EQ(v.AutoScanNext(), 1);
  EXPECT_EQ(Page(v), Ids({3}));
  EXPECT_EQ(v.AutoScanNext(), 1);
  EXPECT_EQ(Page(v), Ids({2}));
  // Primary only: it stays, the step reports no change once it is there.
  CViewMgr w;
  Prepare(w, 0, 4, 1);
  EXPECT_EQ(w.AutoScanNext(), 1);
  EXPECT_EQ(Page(w), Ids({1}));
  EXPECT_EQ(w.AutoScanNext(), 0);
  // Neither: the single pane walks the cameras.
  CViewMgr x;
  Prepare(x, 0, 3);
  for (int want : {0, 1, 2, 0}) {
    EXPECT_EQ(x.AutoScanNext(), 1);
    EXPECT_EQ(Page(x), Ids({want}));
  }
}

TEST(AutoScan, EnlargedPaneCyclesTheSmallPanes) {
  CViewMgr v;
  Prepare(v, 12, 12);
  for (int i = 0; i < 12; ++i) v.AssignCameraToPane(12, 11 - i, i);  // pane order differs from list order
  for (int step = 0; step < 13; ++step) {
    ASSERT_EQ(v.AutoScanNext(), 1);
    const GridInfo* big = v.GetPaneObject(12, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->ContainerID, 11 - step % 12) << "step " << step;
    EXPECT_EQ(big->PaneCount, 1) << "the enlarged pane mirrors without counting";
  }
}

TEST(AutoScan, ThreeShownCamerasIn2x2DoNotMove) {
  CViewMgr v;
  Prepare(v, 1, 3);
  for (int i = 0; i < 3; ++i) v.AssignCameraToPane(1, i, i);
  EXPECT_EQ(v.AutoScanNext(), 0);
  EXPECT_EQ(Page(v), Ids({0, 1, 2, -1}));
}

TEST(AutoScan, StepsDoNothingUnlessSwitchedOn) {
  for (int enable : {0, 1, 3}) {
    CViewMgr v;
    Prepare(v, 1, 10);
    v.SetEnableAutoScan(enable);
    EXPECT_EQ(v.AutoScanNext(), 0);
    EXPECT_EQ(Page(v), Ids({-1, -1, -1, -1}));
    EXPECT_FALSE(v.CanAutoScan());
  }
}

TEST(AutoScan, ActiveGroupLimitsTheRotation) {
  CViewMgr v;
  Prepare(v, 1, 10);
  v.SetChannelList({1, 3, 5, 7, 9, 8});
  EXPECT_TRUE(v.CanAutoScan());
  EXPECT_EQ(v.ScanList(), Ids({1, 3, 5, 7, 9, 8}));
  EXPECT_EQ(v.AutoScanNext(), 1);
  EXPECT_EQ(Page(v), Ids({1, 3, 5, 7}));
  EXPECT_EQ(v.AutoScanNext(), 1);
  EXPECT_EQ(Page(v), Ids({9, 8, -1, -1}));
}

TEST(AutoScan, ManagerRotationRecords) {
  AutoScanMgr m;
  const int ids[] = {4, 5, 6, 7, 8};
  m.Setup(5, 6, 99, 3, 2, ids);  // 99 is not among the ids
  EXPECT_EQ(m.PrimaryId(), 6);
  EXPECT_EQ(m.SecondaryId(), -1);
  EXPECT_EQ(m.RotationSize(), 4);
  EXPECT_EQ(m.PanesPerPage(), 3);
  EXPECT_EQ(m.Interval(), 3);
  m.Setup(0, -1, -1, 2, 4096, nullptr);
  EXPECT_EQ(m.RotationSize(), 0);
  int page[17];
  std::fill(page, page + 17, 7);
  m.EnableLargePane(true);
  m.Setup(0, -1, -1, 2, 4096, ids);
  EXPECT_EQ(m.NextPage(page, false), 1);  // an empty rotation changes nothing
  EXPECT_EQ(page[16], 7);
}

// The viewer rebuilds the rotation at every connect and loss; with lost
// cameras retried in turn that came between every two steps, and a rebuild
// that started over held 2x2 on its first page.
TEST(AutoScan, ARebuildThatKeepsTheRotationKeepsItsPlace) {
  const Ids all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    int layout;
    std::vector<Ids> pages;
  } cases[] = {
      {"2x2", 1, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, -1, -1, -1}, {0, 1, 2, 3}}},
      {"1x1", 0, {{0}, {1}, {2}, {3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CViewMgr v;
    Prepare(v, c.layout, 9);
    v.SetChannelList(all);
    for (const Ids& want : c.pages) {
      EXPECT_EQ(v.AutoScanNext(), 1);
      EXPECT_EQ(Page(v), want);
      v.SetChannelList(all);
    }
  }
  // Another rotation starts from its first page.
  CViewMgr v;
  Prepare(v, 1, 9);
  v.SetChannelList(all);
  v.AutoScanNext();
  v.AutoScanNext();
  v.SetChannelList({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(v.AutoScanNext(), 1);
  EXPECT_EQ(Page(v), Ids({0, 1, 2, 3}));
}
