// The setup dialog: which tabs the instance's switches give, OK applying
// every tab's page, Cancel applying none, and a failed page check keeping
// both the tab and the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "Vistel/tests/setup/SetupTestSupport.h"

using namespace vistel;
using setuptest::CViewerRig;

namespace {

std::vector<std::string> SetupLabels(CSetupDlg& dlg) {
  std::vector<std::string> out;
  for (int i = 0; i < dlg.Tabs()->TabBar()->count(); ++i) out.push_back(dlg.Tabs()->TabBar()->tabText(i).toStdString());
  return out;
}

// A page that tells whether the dialog applied or dropped it.
class CLogPage : public clientkit::CTabPageEx {
 public:
  explicit CLogPage(std::vector<std::string>* log) : m_log(log) {}
  void OnOK() override { m_log->push_back("ok"); }
  void OnCancel() override { m_log->push_back("cancel"); }

 private:
  std::vector<std::string>* m_log;
};

// A shown dialog whose camera tab logs what the dialog does to it.
std::unique_ptr<CSetupDlg> LoggedDialog(CViewerRig& r, std::vector<std::string>* log) {
  auto dlg = std::make_unique<CSetupDlg>(&r.viewer);
  dlg->SetInstance(CViewerRig::kInstance);
  dlg->SetPageFactory(CSetupDlg::kCameraTab, [log](CSetupDlg&) { return new CLogPage(log); });
  dlg->show();
  return dlg;
}

int MessageBoxes(clienttest::CRecordingUiServices& ui) {
  int n = 0;
  for (const std::string& c : ui.Calls()) n += c.rfind("MessageBox|", 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace

TEST(SetupDlg, TabsFollowTheInstanceSwitches) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  const std::vector<std::string> all = {" General ",         " Camera ",       " OSD ",
                                        " Monitor Display ", " Notification ", " Joystick "};
  struct Case {
    const char* what;
    void (*change)(SetupFeatures&);
    std::vector<std::string> tabs;
  };
  const Case cases[] = {
      {"creation values", [](SetupFeatures&) {}, all},
      {"camera event alone keeps Notification", [](SetupFeatures& f) { f.recordingStatus = 0; }, all},
      {"the e-map pop-up alone gives no Notification",
       [](SetupFeatures& f) {
         f.recordingStatus = f.cameraEvent = f.countingResult = f.systemEventPopup = 0;
         f.emapPopup = 1;
       },
       {" General ", " Camera ", " OSD ", " Monitor Display ", " Joystick "}},
      {"counting result alone gives Notification",
       [](SetupFeatures& f) {
         f.recordingStatus = f.cameraEvent = f.systemEventPopup = 0;
         f.countingResult = 1;
       },
       all},
      {"camera and joystick off, OSD switch not exactly 1",
       [](SetupFeatures& f) {
         f.cameraPage = f.joystick = 0;
         f.osd = 2;
       },
       {" General ", " Monitor Display ", " Notification "}},
  };
  for (const Case& c : cases) {
    SetupFeatures f;
    c.change(f);
    auto dlg = r.Dialog(f);
    EXPECT_EQ(SetupLabels(*dlg), c.tabs) << c.what;
    EXPECT_EQ(dlg->Tabs()->GetActiveTab(), 0) << c.what;
  }
  // A page made by a factory fills its slot; the tab's caller value is its
  // position.
  std::vector<std::string> log;
  CSetupDlg dlg(&r.viewer);
  dlg.SetInstance(CViewerRig::kInstance);
  dlg.SetPageFactory(CSetupDlg::kJoystickTab, [&log](CSetupDlg&) { return new CLogPage(&log); });
  dlg.show();
  ASSERT_EQ(dlg.Tabs()->GetPageCount(), 6);
  EXPECT_NE(dynamic_cast<CLogPage*>(dlg.Tabs()->GetPage(5)), nullptr);
  EXPECT_EQ(dlg.Tabs()->GetPage(1), dlg.GetPage(CSetupDlg::kCameraTab)) << "an empty page without a factory";
  EXPECT_FALSE(dlg.PosPage().isVisible()) << "made without a tab";
}

// Opened, the window is wide enough for every tab: none hides behind the
// tab bar's scroll buttons (the fifth and sixth did, the window being
// sized before its tabs came).
TEST(SetupDlg, EveryTabShowsWhenTheWindowOpens) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  CSetupDlg dlg(&r.viewer);
  dlg.SetInstance(CViewerRig::kInstance);
  dlg.show();
  QTabBar* bar = dlg.Tabs()->TabBar();
  ASSERT_EQ(bar->count(), 6);
  const QRect last = bar->tabRect(bar->count() - 1);
  EXPECT_LE(last.right(), bar->width()) << "the last tab ends at " << last.right() << " of " << bar->width();
  EXPECT_GE(dlg.Tabs()->width(), bar->sizeHint().width());
}

TEST(SetupDlg, OkAppliesEveryTabsPageAndCancelNone) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  CLiveViewerModel::s_enableAudio = 0;
  const ViewerOsd before = r.viewer.GetOsdSettings();
  const ViewerNotices noticesBefore = r.viewer.GetNotificationSettings();

  // Cancel, after changes on several pages and the OSD page's Default.
  {
    std::vector<std::string> log;
    auto shown = LoggedDialog(r, &log);
    CSetupDlg& dlg = *shown;
    dlg.GeneralPage().findChild<QCheckBox*>("1113")->setChecked(true);
    CViewerRig::ClickTab(dlg, 2);
    QTest::mouseClick(dlg.OsdPage().DefaultButton(), Qt::LeftButton);
    dlg.OsdPage().EnableBox()->setChecked(false);
    dlg.NotificationPage().BoxOf(CNotificationPage::kCameraEvent)->setChecked(false);
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(log, std::vector<std::string>{"cancel"});
  }
  int audio = -1, sync = -1;
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 0);
  EXPECT_EQ(r.viewer.GetOsdSettings().enable, before.enable);
  EXPECT_EQ(r.viewer.GetOsdSettings().fontName, before.fontName);
  EXPECT_EQ(r.viewer.GetNotificationSettings().showCameraEvent, noticesBefore.showCameraEvent);
  int fileAudio = -1, fileSync = -1;
  ASSERT_TRUE(r.Reread()->LoadGeneral(fileAudio, fileSync)) << "the new file's import";
  EXPECT_EQ(fileSync, 0);
  NotificationSettings unsaved;
  EXPECT_FALSE(r.Reread()->LoadNotification(unsaved));

  // OK with only the general tab ever shown: the OSD, monitor and
  // notification pages apply what they read or were given.
  std::vector<std::string> log;
  auto shown = LoggedDialog(r, &log);
  CSetupDlg& dlg = *shown;
  dlg.GeneralPage().findChild<QCheckBox*>("1113")->setChecked(true);
  dlg.NotificationPage().BoxOf(CNotificationPage::kCameraEvent)->setChecked(false);
  dlg.OsdPage().EnableBox()->setChecked(false);
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(log, std::vector<std::string>{"ok"});
  r.viewer.GetGeneralSettings(audio, sync);
  EXPECT_EQ(sync, 1);
  EXPECT_EQ(r.viewer.GetOsdSettings().enable, 0);
  EXPECT_EQ(r.viewer.GetNotificationSettings().showCameraEvent, 0);
  auto file = r.Reread();
  ASSERT_TRUE(file->LoadGeneral(fileAudio, fileSync));
  EXPECT_EQ(fileSync, 1);
  OsdSettings osd;
  ASSERT_TRUE(file->LoadOSD(osd));
  EXPECT_EQ(osd.enable, 0);
  NotificationSettings n;
  ASSERT_TRUE(file->LoadNotification(n));
  EXPECT_EQ(n.showCameraEvent, 0);
  EXPECT_EQ(n.showRecordingStatus, 1);
  CViewMgr probe;
  EXPECT_TRUE(file->LoadMonitorDisplay({&probe})) << "the monitor page saved too";
}

// A failed check keeps the page's tab on a tab click and the dialog open
// on OK: the monitor page's interval, and a sound page that wants a file.
TEST(SetupDlg, AFailedPageCheckKeepsItsTabAndTheDialog) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  for (const char* interval : {"0", "1000"}) {
    SCOPED_TRACE(interval);
    auto dlg = r.Dialog();
    CViewerRig::ClickTab(*dlg, 3);
    ASSERT_EQ(dlg->Tabs()->GetActiveTab(), 3);
    dlg->MonitorPage().IntervalEdit()->setText(interval);
    const int boxes = MessageBoxes(r.ui);
    CViewerRig::ClickTab(*dlg, 0);
    EXPECT_EQ(dlg->Tabs()->GetActiveTab(), 3);
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(MessageBoxes(r.ui), boxes + 2);
    EXPECT_EQ(r.ui.Calls().back(), "MessageBox|Vistel|Please enter an integer between 1 and 999.|48");
    dlg->MonitorPage().IntervalEdit()->setText("999");
    CViewerRig::ClickTab(*dlg, 0);
    EXPECT_EQ(dlg->Tabs()->GetActiveTab(), 0);
  }
  CSetupDlg dlg(&r.viewer);
  dlg.SetInstance(CViewerRig::kInstance);
  CSoundDlg* sound = nullptr;
  dlg.SetPageFactory(CSetupDlg::kJoystickTab, [&sound](CSetupDlg&) { return sound = new CSoundDlg; });
  dlg.show();
  CViewerRig::ClickTab(dlg, 5);
  ASSERT_EQ(dlg.Tabs()->GetActiveTab(), 5);
  sound->EnableBox()->click();
  sound->UserRadio()->click();
  sound->PathEdit()->clear();
  CViewerRig::ClickTab(dlg, 0);
  EXPECT_EQ(dlg.Tabs()->GetActiveTab(), 5);
  EXPECT_EQ(r.ui.Calls().back(), "MessageBox|Error|User defined wave file can't be empty.|16");
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());
  sound->PathEdit()->setText("/tmp/ring.wav");
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}
