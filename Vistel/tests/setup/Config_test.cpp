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

// What the dialog showed, and whether the user presses OK.
struct Answer {
  bool ok = false;
  std::vector<std::string> tabs;
  int instance = -1;
};
Answer g_answer;

void AnswerDialog(CSetupDlg& dlg) {
  QTimer::singleShot(0, &dlg, [&dlg] {
    g_answer.instance = dlg.GetInstance();
    g_answer.tabs.clear();
    for (int i = 0; i < dlg.Tabs()->TabBar()->count(); ++i)
      g_answer.tabs.push_back(dlg.Tabs()->TabBar()->tabText(i).toStdString());
    dlg.GeneralPage().findChild<QCheckBox*>("1113")->setChecked(true);
    dlg.MonitorPage().IntervalEdit()->setText("17");
    QTest::mouseClick(g_answer.ok ? dlg.OkButton() : dlg.CancelButton(), Qt::LeftButton);
  });
}

}  // namespace

TEST(Config, OpensTheInstancesSetupDialogAndAppliesOnlyAfterOk) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  InstanceFeatureSet features;  // every page switch off but the defaults
  features.NotifyRecordingStatus = 1;
  setuptest::PutEntry(InstanceFeatures, CViewerRig::kInstance, features);
  WireViewerSetup(r.viewer, CViewerRig::kInstance);
  SetSetupDialogHookForTest(&AnswerDialog);
  CViewMgr* vm = r.rig.vm;
  vm->SetChannelList({0, 1, 2, 3});
  ASSERT_GT(vm->GetAutoScanMgr()->Count(), 0);

  g_answer.ok = false;
  r.viewer.Config();
  EXPECT_EQ(g_answer.instance, CViewerRig::kInstance);
  EXPECT_EQ(g_answer.tabs, (std::vector<std::string>{" General ", " Monitor Display ", " Notification "}));
  int audio = -1, sync = -1;
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 0);
  EXPECT_NE(vm->GetAutoScanSettings()->AutoScanInterval, 17);

  g_answer.ok = true;
  r.viewer.Config();
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 1);
  EXPECT_EQ(vm->GetAutoScanSettings()->AutoScanInterval, 17);
  // The page restarted scanning; the viewer's rebuilt list runs it again.
  EXPECT_GT(vm->GetAutoScanMgr()->Count(), 0);
  EXPECT_EQ(vm->GetAutoScanMgr()->Interval(), 17);
  const std::vector<std::string> calls = r.viewer.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Config"), 2);

  SetSetupDialogHookForTest(nullptr);
  setuptest::PutEntry(InstanceFeatures, CViewerRig::kInstance, InstanceFeatureSet());
}
