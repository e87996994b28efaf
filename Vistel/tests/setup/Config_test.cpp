// Config: the viewer opens its instance's setup dialog, with the instance's
// switches, applies it only after OK and restarts auto-scan either way.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "Vistel/control/ViewerSetupLinks.h"
#include "Vistel/tests/setup/SetupTestSupport.h"

using namespace vistel;
using setuptest::CViewerRig;

namespace {

// The open setup dialog of the viewer (null when none), after pending
// deletions.
CSetupDlg* OpenDialog(CViewerRig& r, int* count = nullptr) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QList<CSetupDlg*> all = r.viewer.GetWindow()->findChildren<CSetupDlg*>();
  if (count != nullptr) *count = all.size();
  return all.isEmpty() ? nullptr : all.front();
}

std::vector<std::string> Labels(CSetupDlg& dlg) {
  std::vector<std::string> out;
  for (int i = 0; i < dlg.Tabs()->TabBar()->count(); ++i) out.push_back(dlg.Tabs()->TabBar()->tabText(i).toStdString());
  return out;
}

// The user's changes: synchronised frames and a scan interval of 17.
void Change(CSetupDlg& dlg) {
  dlg.GeneralPage().findChild<QCheckBox*>("1113")->setChecked(true);
  dlg.MonitorPage().IntervalEdit()->setText("17");
}

}  // namespace

TEST(Config, OpensTheInstancesSetupDialogAndAppliesOnlyAfterOk) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  InstanceFeatureSet features;  // every page switch off but one notice
  features.NotifyRecordingStatus = 1;
  setuptest::PutEntry(InstanceFeatures, CViewerRig::kInstance, features);
  WireViewerSetup(r.viewer, CViewerRig::kInstance);
  CViewMgr* vm = r.rig.vm;
  vm->SetChannelList({0, 1, 2, 3});
  ASSERT_GT(vm->GetAutoScanMgr()->Count(), 0);

  r.viewer.Config();
  CSetupDlg* dlg = OpenDialog(r);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(r.viewer.IsSetupOpen());
  EXPECT_EQ(dlg->GetInstance(), CViewerRig::kInstance);
  EXPECT_EQ(Labels(*dlg), (std::vector<std::string>{" General ", " Monitor Display ", " Notification "}));
  int open = 0;
  r.viewer.Config();
  OpenDialog(r, &open);
  EXPECT_EQ(open, 1) << "no second dialog while one is open";
  Change(*dlg);
  QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
  EXPECT_EQ(OpenDialog(r), nullptr);
  EXPECT_FALSE(r.viewer.IsSetupOpen());
  int audio = -1, sync = -1;
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 0);
  EXPECT_NE(vm->GetAutoScanSettings()->AutoScanInterval, 17);

  r.viewer.Config();
  dlg = OpenDialog(r);
  ASSERT_NE(dlg, nullptr);
  Change(*dlg);
  QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  EXPECT_EQ(OpenDialog(r), nullptr);
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 1);
  EXPECT_EQ(vm->GetAutoScanSettings()->AutoScanInterval, 17);
  // The page restarted scanning; the viewer's rebuilt list runs it again.
  EXPECT_GT(vm->GetAutoScanMgr()->Count(), 0);
  EXPECT_EQ(vm->GetAutoScanMgr()->Interval(), 17);
  const std::vector<std::string> calls = r.viewer.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Config"), 3);

  // A dialog still open when the viewer goes goes with it.
  r.viewer.Config();
  EXPECT_NE(OpenDialog(r), nullptr);
  setuptest::PutEntry(InstanceFeatures, CViewerRig::kInstance, InstanceFeatureSet());
}
