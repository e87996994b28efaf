// The general, notification, sound and POS pages: what they read from the
// viewer, what they apply to it and to the settings file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "Vistel/tests/setup/SetupTestSupport.h"
#include "clientkit/res/QvOsdFormat.h"

using namespace vistel;
using setuptest::CViewerRig;

namespace {

// For pages whose test needs no features set and no window shown: the page is created but stays
// hidden. As with the dialog's pages, the owner must be in place before it reads the viewer's
// values.
template <typename Page>
std::unique_ptr<Page> MakePage(CViewerRig& r) {
  auto page = std::make_unique<Page>();
  page->SetOwner(&r.viewer);
  page->Create(nullptr);
  return page;
}

}  // namespace

TEST(GeneralPage, AppliesToTheViewerAndTheFileTogglingAudioOnlyOnChange) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  // The middle cases with equal values matter most: with audio already 1 and the box checked, the
  // result must stay 1, where a toggle made without comparing would give 0.
  const struct {
    int audioBefore;
    bool checked;
    int audioAfter;
  } cases[] = {{0, false, 0}, {0, true, 1}, {1, true, 1}, {1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.audioBefore) + (c.checked ? " on" : " off"));
    // Set before the page is made, since the box takes its state at creation.
    CLiveViewerModel::s_enableAudio = c.audioBefore;
    auto page = MakePage<CGeneralPage>(r);
    QCheckBox* audio = page->findChild<QCheckBox*>("1114");
    QCheckBox* sync = page->findChild<QCheckBox*>("1113");
    EXPECT_EQ(audio->isChecked(), c.audioBefore != 0) << "read at creation";
    // The page itself is never shown, so isVisible would be false for every child. isVisibleTo
    // asks whether the list would appear if the page did.
    EXPECT_FALSE(page->findChild<QComboBox*>("1138")->isVisibleTo(page.get()));
    audio->setChecked(c.checked);
    sync->setChecked(c.checked);
    // Called directly, as the setup dialog would on OK, so no dialog is needed here.
    page->OnOK();
    EXPECT_EQ(CLiveViewerModel::s_enableAudio.load(), c.audioAfter);
    // Starting at -1 shows up a getter that leaves its arguments alone, as neither 0 nor 1 would
    // match.
    int a = -1, s = -1;
    r.viewer.GetGeneralSettings(a, s);
    EXPECT_EQ(s, c.checked ? 1 : 0);
    ASSERT_TRUE(r.Reread()->LoadGeneral(a, s));
    EXPECT_EQ(a, c.audioAfter);
    EXPECT_EQ(s, c.checked ? 1 : 0);
  }
  // The audio flag is static and outlives this rig, so it is put back to off for the tests that
  // follow.
  CLiveViewerModel::s_enableAudio = 0;
}

TEST(NotificationPage, SwitchesClearAndDisableBoxesAndValuesReachThePanes) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  auto page = std::make_unique<CNotificationPage>();
  page->SetOwner(&r.viewer);
  page->Create(nullptr);
  page->show();
  using P = CNotificationPage;
  // Creation switches: counting result and e-map pop-up are off.
  EXPECT_FALSE(page->BoxOf(P::kCountingResult)->isVisible());
  EXPECT_FALSE(page->BoxOf(P::kCountingResult)->isChecked());
  EXPECT_FALSE(page->BoxOf(P::kEMapEvent)->isVisible());
  EXPECT_FALSE(page->BoxOf(P::kEMapEvent)->isEnabled());
  EXPECT_FALSE(page->BoxOf(P::kEMapEvent)->isChecked());
  EXPECT_TRUE(page->BoxOf(P::kRecordingStatus)->isChecked());
  // Recording status, camera event and system event start on. This click turns only the camera
  // event off, which gives 1, 0, 0, 1, 0 in the order listed below.
  page->BoxOf(P::kCameraEvent)->click();
  page->OnOK();
  const ViewerNotices n = r.viewer.GetNotificationSettings();
  EXPECT_EQ(std::vector<int>(
                {n.showRecordingStatus, n.showCameraEvent, n.showCountingResult, n.popupSystemEvent, n.popupEMapEvent}),
            std::vector<int>({1, 0, 0, 1, 0}));
  // The normal and the full-screen pane each hold their own display values, so both are checked.
  for (CQvScreenWnd* pane : {r.viewer.GetScreenWnd(), r.viewer.GetFullScreenPaneWnd()}) {
    EXPECT_EQ(pane->Model().m_display.showCameraEvent, 0);
    EXPECT_EQ(pane->Model().m_display.showRecordingStatus, 1);
  }
  NotificationSettings file;
  ASSERT_TRUE(r.Reread()->LoadNotification(file));
  EXPECT_EQ(file.showCameraEvent, 0);
  EXPECT_EQ(file.popupSystemEvent, 1);
  EXPECT_EQ(file.popupEMapEvent, 0);

  // A switch that is off clears its box even when the viewer has it on;
  // the counting result box stays hidden with its switch on.
  SetupFeatures f;
  // The viewer still has recording status at 1 from the first page's OnOK, so an unchecked box
  // below can only come from the switch.
  f.recordingStatus = 0;
  f.countingResult = 1;
  f.emapPopup = 1;
  auto other = std::make_unique<CNotificationPage>();
  other->SetOwner(&r.viewer);
  // The features go in before Create, because the boxes are set up from them there.
  other->SetFeatures(f);
  other->Create(nullptr);
  other->show();
  EXPECT_FALSE(other->BoxOf(P::kRecordingStatus)->isEnabled());
  EXPECT_FALSE(other->BoxOf(P::kRecordingStatus)->isChecked());
  EXPECT_FALSE(other->BoxOf(P::kCountingResult)->isVisible());
  EXPECT_TRUE(other->BoxOf(P::kEMapEvent)->isVisible());
  EXPECT_TRUE(other->BoxOf(P::kEMapEvent)->isEnabled());
}

TEST(SoundPage, BrowseAndApplyToTheViewerAndTheFile) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  // Sound off and the default file chosen, so the path field starts disabled and the click on the
  // enable box turns it on.
  r.viewer.ApplySoundSettings(0, 0, "");
  auto page = MakePage<CSoundDlg>(r);
  EXPECT_FALSE(page->PathEdit()->isEnabled());
  page->EnableBox()->click();
  EXPECT_TRUE(page->PathEdit()->isEnabled());
  // Enabling the sound does not choose the user's file: the path can be edited while the default
  // is still selected.
  EXPECT_TRUE(page->DefaultRadio()->isChecked());
  r.ui.AnswerFileDialog("");
  page->BrowseButton()->click();
  EXPECT_TRUE(page->PathEdit()->text().isEmpty()) << "a cancelled dialog leaves the path";
  r.ui.AnswerFileDialog("/sounds/bell.wav");
  page->BrowseButton()->click();
  // The log holds the filter handed to the dialog, which offers wave files only.
  EXPECT_EQ(r.ui.Calls().back(), "OpenFileDialog||Wave Files (*.wav)|*.wav");
  EXPECT_EQ(page->PathEdit()->text().toStdString(), "/sounds/bell.wav");
  // Browsing only fills in the path. The user's file is used once this button is chosen, which is
  // stored as 1 in the viewer and as fileType 1 in the file.
  page->UserRadio()->click();
  page->OnOK();
  int enabled = -1, user = -1;
  std::string path;
  r.viewer.GetSoundSettings(enabled, user, path);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(user, 1);
  EXPECT_EQ(path, "/sounds/bell.wav");
  SoundSettings file;
  ASSERT_TRUE(r.Reread()->LoadSound(file));
  EXPECT_EQ(file.enabled, 1);
  EXPECT_EQ(file.fileType, 1);
  EXPECT_EQ(file.fileName, "/sounds/bell.wav");
}

TEST(PosPage, WithoutATabOkChangesNothingButItsApplyDoes) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  // Both are read before any page exists, because the format returned by PosOsdFormat is shared
  // and does not belong to the rig.
  const ViewerPosLook before = r.viewer.GetPosSettings();
  const int formatSize = clientkit::PosOsdFormat().m_nPointSize;
  {
    auto dlg = r.Dialog();
    CPOSPage& pos = dlg->PosPage();
    // The opposite of the viewer's present value, so that if OK did apply this page, the
    // comparison after the block would show it.
    pos.EnableBox()->setChecked(before.enable == 0);
    pos.Look().m_pSize->setCurrentIndex(pos.Look().m_pSize->findText("24"));
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
  }
  EXPECT_EQ(r.viewer.GetPosSettings().enable, before.enable);
  EXPECT_EQ(r.viewer.GetPosSettings().fontSize, before.fontSize);
  EXPECT_EQ(clientkit::PosOsdFormat().m_nPointSize, formatSize);

  // The same page made on its own, without the dialog, where its Apply button does the work.
  auto page = MakePage<CPOSPage>(r);
  // Unlike the OSD page's size list, this one has no "Auto" entry.
  EXPECT_EQ(page->Look().m_pSize->findText("Auto"), -1);
  page->EnableBox()->click();
  page->Look().m_pSize->setCurrentIndex(page->Look().m_pSize->findText("24"));
  // Setting the index does not emit activated, so it is sent by hand, as a user's choice would.
  emit page->Look().m_pSize->activated(page->Look().m_pSize->currentIndex());
  ASSERT_TRUE(page->ApplyButton()->isEnabled());
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  const ViewerPosLook now = r.viewer.GetPosSettings();
  EXPECT_EQ(now.enable, before.enable == 0 ? 1 : 0);
  EXPECT_EQ(now.fontSize, 24);
  // This flag and the format's m_bAutoSize do not mirror each other: after choosing 24 the first
  // reads 1 and the second is false.
  EXPECT_EQ(now.autoFontSize, 1);
  EXPECT_EQ(clientkit::PosOsdFormat().m_nPointSize, 24);
  EXPECT_FALSE(clientkit::PosOsdFormat().m_bAutoSize);
  // Size 24 has to arrive in three places: the viewer's settings, the shared format and the pane's
  // own look.
  EXPECT_EQ(r.viewer.GetScreenWnd()->Model().m_posLook.size, 24);
}
