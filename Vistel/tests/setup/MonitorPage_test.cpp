// The monitor display page: the one listed monitor, the channel rules, the
// NxN type and auto-scan written back to the view manager and the file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "Vistel/tests/setup/SetupTestSupport.h"

using namespace vistel;
using setuptest::CViewerRig;

namespace {

// The page of the rig's instance, created as the dialog creates it.
std::unique_ptr<CMonitorPage> MakePage(CViewerRig& r) {
  auto page = std::make_unique<CMonitorPage>();
  page->SetInstance(CViewerRig::kInstance);
  page->SetOwner(&r.viewer);
  page->Create(nullptr);
  return page;
}

void Choose(QComboBox* box, int itemData) {
  const int at = box->findData(itemData);
  ASSERT_GE(at, 0) << itemData;
  box->setCurrentIndex(at);
}

}  // namespace

TEST(MonitorPage, ListsTheFirstScreenOnlyAndNoneWithoutScreens) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  auto page = MakePage(r);
  ASSERT_EQ(page->MonitorList()->topLevelItemCount(), 1);
  EXPECT_EQ(page->MonitorList()->topLevelItem(0)->text(0).toStdString(), "#1");
  EXPECT_EQ(page->MonitorList()->topLevelItem(0)->text(1).toStdString(), "1920 x 1080");
  EXPECT_EQ(page->Title()->text().toStdString(), "Monitor 1");
  EXPECT_FALSE(page->GroupBox()->isVisibleTo(page.get()));

  // No screen at all: no row, nothing to edit, OK leaves the view manager.
  r.screens.list.clear();
  CViewMgr* vm = r.rig.vm;
  vm->SetAutoScanInterval(7);
  auto none = MakePage(r);
  EXPECT_EQ(none->MonitorList()->topLevelItemCount(), 0);
  EXPECT_EQ(none->MonitorCount(), 0);
  EXPECT_FALSE(none->PrimaryBox()->isEnabled());
  EXPECT_TRUE(none->UpdateData(TRUE));
  none->OnOK();
  EXPECT_EQ(vm->GetAutoScanSettings().AutoScanInterval, 7);
}

TEST(MonitorPage, ChannelRules) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  CViewMgr* vm = r.rig.vm;
  // A primary whose tree item is gone shows as unused and is stored so.
  vm->SetPrimaryGroupContainerID(555);
  vm->SetSecondaryGroupContainerID(101);
  auto page = MakePage(r);
  EXPECT_EQ(page->PrimaryBox()->currentData().toInt(), -1);
  EXPECT_EQ(page->PrimaryBox()->currentText().toStdString(), "(Not Used)");
  EXPECT_EQ(page->SecondaryBox()->currentText().toStdString(), "Cam1");
  ASSERT_EQ(page->PrimaryBox()->count(), 5) << "(Not Used) and the four items";
  page->OnOK();
  EXPECT_EQ(vm->GetAutoScanSettings().PrimaryGroupContainerID, -1);
  EXPECT_EQ(vm->GetAutoScanSettings().SecondaryGroupContainerID, 101);

  // One camera as primary and secondary keeps it as primary only.
  Choose(page->PrimaryBox(), 102);
  Choose(page->SecondaryBox(), 102);
  page->OnOK();
  EXPECT_EQ(vm->GetAutoScanSettings().PrimaryGroupContainerID, 102);
  EXPECT_EQ(vm->GetAutoScanSettings().SecondaryGroupContainerID, -1);
  auto file = r.Reread();
  CViewMgr stored;
  ASSERT_TRUE(file->LoadMonitorDisplay({&stored}));
  EXPECT_EQ(stored.GetAutoScanSettings().PrimaryGroupContainerID, 102);
  EXPECT_EQ(stored.GetAutoScanSettings().SecondaryGroupContainerID, -1);
}

// Auto-scan restarts only when its own values change; the NxN type alone
// switches a shown NxN layout at once.
TEST(MonitorPage, NxNTypeAloneSwitchesTheLayoutWithoutRestartingTheScan) {
  CViewerRig r(7);  // 5x5
  ASSERT_TRUE(r.created);
  CViewMgr* vm = r.rig.vm;
  ASSERT_TRUE(vm->IsNxNView());
  vm->SetChannelList({0, 1, 2, 3});
  const int scanned = vm->GetAutoScanMgr()->Count();
  ASSERT_GT(scanned, 0);
  auto page = MakePage(r);
  EXPECT_EQ(page->NxNBox()->currentData().toInt(), 64);
  Choose(page->NxNBox(), 256);
  page->OnOK();
  EXPECT_EQ(vm->GetAutoScanSettings().NxNType, 256);
  EXPECT_EQ(vm->GetViewType(), 256) << "the shown NxN layout follows";
  EXPECT_EQ(vm->GetAutoScanMgr()->Count(), scanned) << "scanning goes on";

  page->IntervalEdit()->setText("9");
  ASSERT_TRUE(page->UpdateData(TRUE));
  page->OnOK();
  EXPECT_EQ(vm->GetAutoScanSettings().AutoScanInterval, 9);
  EXPECT_EQ(vm->GetAutoScanMgr()->Count(), 0) << "scanning restarts";

  auto file = r.Reread();
  CViewMgr stored;
  ASSERT_TRUE(file->LoadMonitorDisplay({&stored}));
  EXPECT_EQ(stored.GetAutoScanSettings().NxNType, 256);
  EXPECT_EQ(stored.GetAutoScanSettings().AutoScanInterval, 9);
  std::string text;
  {
    FILE* f = fopen(r.settings->Path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  EXPECT_NE(text.find("MonitorDiaplay"), std::string::npos);

  // Not shown as NxN: the type is stored, the layout stays.
  vm->SetLayoutIndex(1);
  const int type = vm->GetViewType();
  Choose(page->NxNBox(), 512);
  page->OnOK();
  EXPECT_EQ(vm->GetAutoScanSettings().NxNType, 512);
  EXPECT_EQ(vm->GetViewType(), type);
}
