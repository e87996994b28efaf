// Config: the viewer opens its instance's setup dialog, with the instance's
// switches and its camera and joystick pages, applies it only after OK and
// restarts auto-scan either way.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "Vistel/control/ViewerSetupLinks.h"
#include "Vistel/joystick/JoystickFunctionMapping.h"
#include "Vistel/setup/CameraPage.h"
#include "Vistel/setup/JoystickSetupPage.h"
#include "Vistel/tests/joystick/VirtualJoystick.h"
#include "Vistel/tests/setup/SetupTestSupport.h"
#include "Vistel/viewer/MultiTree.h"
#include "Vistel/viewer/ViewerJoystick.h"
#include "clientkit/ui/EditList.h"

using namespace vistel;
using setuptest::CViewerRig;
using vistel_test::CVirtualJoystick;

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
  EXPECT_NE(vm->GetAutoScanSettings().AutoScanInterval, 17);

  r.viewer.Config();
  dlg = OpenDialog(r);
  ASSERT_NE(dlg, nullptr);
  Change(*dlg);
  QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  EXPECT_EQ(OpenDialog(r), nullptr);
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 1);
  EXPECT_EQ(vm->GetAutoScanSettings().AutoScanInterval, 17);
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

TEST(Config, TheCameraAndJoystickTabsAreThePagesOfTheRecorderAndTheController) {
  CVirtualJoystick pad("Pad", 12);
  ASSERT_TRUE(pad.Ok());
  CViewerRig r;
  ASSERT_TRUE(r.created);
  InstanceFeatureSet features;
  features.CameraPage = features.OSDPage = features.JoystickPage = features.NotifyCameraEvent = 1;
  setuptest::PutEntry(InstanceFeatures, CViewerRig::kInstance, features);
  WireViewerSetup(r.viewer, CViewerRig::kInstance);

  r.viewer.Config();
  CSetupDlg* dlg = OpenDialog(r);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Labels(*dlg), (std::vector<std::string>{" General ", " Camera ", " OSD ", " Monitor Display ",
                                                    " Notification ", " Joystick "}));
  // The camera tab shows the instance's recorder with its cameras.
  auto* cameras = qobject_cast<CCameraPage*>(dlg->GetPage(CSetupDlg::kCameraTab));
  ASSERT_NE(cameras, nullptr);
  ASSERT_EQ(cameras->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(cameras->Tree()->topLevelItem(0)->text(0), "R1");
  EXPECT_EQ(cameras->Tree()->topLevelItem(0)->childCount(), 4);
  for (int id = 0; id < 4; ++id) EXPECT_NE(cameras->CameraItem(id), nullptr) << id;
  // The joystick tab edits the viewer's controller; OK keeps its table in
  // the viewer's settings file.
  auto* joystick = qobject_cast<CJoystickSetupPage*>(dlg->GetPage(CSetupDlg::kJoystickTab));
  ASSERT_NE(joystick, nullptr);
  ASSERT_EQ(joystick->List()->GetItemCount(), 12);
  const std::string pick = "Toggle Full Screen";
  joystick->List()->OnEndLabelEdit(2, 1, &pick, 7);
  QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  EXPECT_EQ(OpenDialog(r), nullptr);
  int function = 0, parameter = 0;
  ASSERT_TRUE(r.viewer.Joystick().Mapping().Get(2, function, parameter));
  EXPECT_EQ(function, 7);
  JoystickGuid guid;
  std::vector<std::pair<int, int>> buttons;
  ASSERT_TRUE(r.Reread()->LoadJoystick(guid, buttons));
  ASSERT_EQ(buttons.size(), 12u);
  EXPECT_EQ(buttons[2], std::make_pair(7, -1));
  EXPECT_EQ(InstanceGuidText(guid), InstanceGuidText(r.viewer.Joystick().Input().GetInstanceGuid(0)));
  setuptest::PutEntry(InstanceFeatures, CViewerRig::kInstance, InstanceFeatureSet());
}
