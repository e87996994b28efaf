// The "setting" command with its dialog driven offscreen: what the General
// page shows and what the viewer keeps after OK or Cancel, and the OSD
// page's own Apply.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <fstream>
#include <sstream>

#include "Replon/app/ViewerSettings.h"
#include "Replon/viewer/DialogLayout.h"
#include "Replon/viewer/SettingDlg.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/ui/QvColorButton.h"
#include "clientkit/ui/TabCtrlEx.h"
#include "clientkit/tests/support/QtApp.h"
#include "support/RecordingUiServices.h"

using replon::COptionDlg;
using replon::COsdPage;
using replon::CSettingDlg;
using replon::DlgItem;
namespace ck = clientkit;

namespace {

// Runs the viewer's setting command without a user: a test puts values in the store, a callback
// works the dialog's controls, and the checks read the store again once the command has returned.
// Run joins these steps. It shows the dialog, lets the callback edit it, closes it by accept or
// reject and hands the answer back to the command. The store belongs to the fixture, so a second
// Run in the same test opens with what the first one left behind.
class SettingDialogTest : public testing::Test {
 protected:
  // The store is built in the initialiser list, before EnsureQtApp runs in the body. A widget as a
  // member would therefore exist before the application object, which Qt does not allow.
  SettingDialogTest()
      : m_store([](std::string& address) {
          address = "10.0.0.9";
          return true;
        }) {
    clienttest::EnsureQtApp();
  }

  // The command with the dialog shown and edit run on it; answer: accept
  // (OK) or reject (Cancel).
  int Run(const std::function<void(CSettingDlg&)>& edit, bool ok) {
    return replon::SettingCommand(m_store, nullptr, nullptr, 0, [&](CSettingDlg& dlg) {
      // Shown before the edits, because a child of a hidden window reports isVisible() as false
      // and the layout checks need real positions.
      dlg.show();
      edit(dlg);
      if (ok) {
        dlg.accept();
      } else {
        dlg.reject();
      }
      // The answer is read back from the dialog and not from ok, so an accept that the dialog did
      // not carry through would come back as IDCANCEL.
      return dlg.result() == QDialog::Accepted ? clientkit::IDOK : clientkit::IDCANCEL;
    });
  }

  // The pointer leads into the dialog's General page, so it is good only inside Run's callback.
  static QLineEdit* Edit(CSettingDlg& dlg, int id) { return DlgItem<QLineEdit>(&dlg.General(), id); }

  replon::CViewerSettingsStore m_store;
};

TEST_F(SettingDialogTest, AutomaticSaveFillsTheHostFolder) {
  m_store.Values().captureType = 1;
  m_store.Values().captureDirectory = "";
  Run(
      [](CSettingDlg& dlg) {
        EXPECT_FALSE(Edit(dlg, COptionDlg::IDC_CAPTURE_FOLDER)->isEnabled());
        EXPECT_TRUE(Edit(dlg, COptionDlg::IDC_CAPTURE_FOLDER)->text().isEmpty());
        // click() acts as a user's press and also emits clicked, which setChecked would not.
        DlgItem<QRadioButton>(&dlg.General(), COptionDlg::IDC_CAPTURE_AUTO)->click();
        EXPECT_TRUE(Edit(dlg, COptionDlg::IDC_CAPTURE_FOLDER)->isEnabled());
      },
      true);
  EXPECT_EQ(m_store.Values().captureType, 2u);
  EXPECT_EQ(m_store.Values().captureDirectory, clientkit::ProgramFolder());

  // Opened in that mode with the folder emptied: filled at once; a folder
  // typed stays.
  m_store.Values().captureDirectory = "";
  // captureType is still 2 from the first Run, so here the folder is filled on opening, with no
  // button pressed.
  Run(
      [](CSettingDlg& dlg) {
        EXPECT_EQ(Edit(dlg, COptionDlg::IDC_CAPTURE_FOLDER)->text().toStdString(), clientkit::ProgramFolder());
        Edit(dlg, COptionDlg::IDC_CAPTURE_FOLDER)->setText("/srv/shots");
      },
      true);
  EXPECT_EQ(m_store.Values().captureDirectory, "/srv/shots");
}

TEST_F(SettingDialogTest, OpensShowingItsPageWithEveryRowLabelled) {
  Run(
      [](CSettingDlg& dlg) {
        COptionDlg& page = dlg.General();
        ASSERT_TRUE(page.isVisible());
        // A page smaller than its size hint would have its rows squeezed or cut off, and the
        // message gives the dialog's size to explain it.
        EXPECT_GE(page.width(), page.sizeHint().width()) << dlg.width() << "x" << dlg.height();
        EXPECT_GE(page.height(), page.sizeHint().height()) << dlg.width() << "x" << dlg.height();
        // Each interval row: one field (the spin box; the text it keeps in
        // step is not shown beside it), a label of its own before it.
        for (int id : {COptionDlg::IDC_NEXT_INTERVAL, COptionDlg::IDC_PREV_INTERVAL}) {
          EXPECT_FALSE(Edit(dlg, id)->isVisible()) << "interval " << id << ": a text field beside the spin box";
          // The spin box is found by its object name, the decimal text of the id one above the
          // hidden text field's.
          QWidget* spin = page.findChild<QSpinBox*>(QString::number(id + 1));
          ASSERT_NE(spin, nullptr);
          ASSERT_TRUE(spin->isVisible());
          // Field and labels may have different parents, so both are mapped to the page before
          // their rectangles are compared.
          const QRect field(spin->mapTo(&page, QPoint(0, 0)), spin->size());
          std::string label;
          for (QLabel* l : page.findChildren<QLabel*>()) {
            const QRect r(l->mapTo(&page, QPoint(0, 0)), l->size());
            // A label counts when it ends left of the field and shares some height with it.
            // QRect's right() is left + width - 1, so a label 100 wide at 0 ends at 99 and still
            // passes beside a field at 100.
            if (r.right() < field.left() && r.top() < field.bottom() && field.top() < r.bottom())
              label = l->text().toStdString();
          }
          EXPECT_FALSE(label.empty()) << "interval " << id << " has no label";
        }
      },
      false);
}

// Every button on both pages says what it is: the image folder's browse
// button has its text, and each colour bar (which shows only its colour)
// has its name beside it.
TEST_F(SettingDialogTest, EveryButtonAndColourBarIsNamed) {
  Run(
      [](CSettingDlg& dlg) {
        for (QWidget* page : {static_cast<QWidget*>(&dlg.General()), static_cast<QWidget*>(&dlg.Osd())}) {
          for (QPushButton* b : page->findChildren<QPushButton*>()) {
            // Colour bars are push buttons too, so findChildren returns them. They carry no text
            // and are judged by the label beside them further down.
            if (qobject_cast<ck::CQvColorButton*>(b) != nullptr) continue;
            EXPECT_FALSE(b->text().isEmpty()) << "button " << b->objectName().toStdString() << " has no text";
          }
        }
        // The labels of a page behind another tab are not visible and may not be laid out yet, so
        // the OSD page is brought forward and the events are processed before anything is
        // measured.
        dlg.Tabs()->SetActiveTab(1);
        QApplication::processEvents();
        COsdPage& osd = dlg.Osd();
        for (int id : {COsdPage::IDC_FONT_COLOR, COsdPage::IDC_BACK_COLOR}) {
          QWidget* bar = DlgItem<ck::CQvColorButton>(&osd, id);
          ASSERT_NE(bar, nullptr);
          const QRect field(bar->mapTo(&osd, QPoint(0, 0)), bar->size());
          std::string label;
          for (QLabel* l : osd.findChildren<QLabel*>()) {
            const QRect r(l->mapTo(&osd, QPoint(0, 0)), l->size());
            if (l->isVisible() && r.right() < field.left() && r.top() < field.bottom() && field.top() < r.bottom())
              label = l->text().toStdString();
          }
          // With no label found the text stays empty and find gives npos, so a missing label fails
          // here just as a wrong one does.
          EXPECT_NE(label.find("Color"), std::string::npos) << "colour bar " << id << " has no name beside it";
        }
      },
      false);
}

TEST_F(SettingDialogTest, IntervalsAndImageFormat) {
  // Empty text and 0 both end as 1, and a format of gif ends as bmp. In the last row the previous
  // interval is emptied while the store holds 99 from the row before, so the 1 shows that an empty
  // field does not fall back to the old value.
  const struct {
    const char* next;
    const char* prev;
    const char* format;  // the value the dialog is opened with
    DWORD nextWant, prevWant;
    const char* formatWant;
  } cases[] = {
      {"", "5", "gif", 1, 5, "bmp"},
      {"0", "99", "jpg", 1, 99, "jpg"},
      {"12", "", "bmp", 12, 1, "bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.next << "' '" << c.prev << "' " << c.format);
    m_store.Values().imageFormat = c.format;
    Run(
        [&](CSettingDlg& dlg) {
          Edit(dlg, COptionDlg::IDC_NEXT_INTERVAL)->setText(c.next);
          Edit(dlg, COptionDlg::IDC_PREV_INTERVAL)->setText(c.prev);
        },
        true);
    EXPECT_EQ(m_store.Values().nextInterval, c.nextWant);
    EXPECT_EQ(m_store.Values().prevInterval, c.prevWant);
    EXPECT_EQ(m_store.Values().imageFormat, c.formatWant);
  }
  // And the file was written with them.
  std::ifstream in(m_store.GetSettingsFilePath());
  std::stringstream text;
  text << in.rdbuf();
  // The file is read once, after the loop, so it must hold the last row's 12.
  EXPECT_NE(text.str().find("<NextInterval>12</NextInterval>"), std::string::npos) << text.str();
}

TEST_F(SettingDialogTest, CancelKeepsGeneralButNotWhatOsdApplied) {
  // s refers into the store, so the checks after each Run see what the command has written there.
  replon::ViewerSettings& s = m_store.Values();
  s.nextInterval = 3;
  s.openWhenPlay = 0;
  s.osd.showDate = 0;
  s.osd.showTime = 0;
  Run(
      [](CSettingDlg& dlg) {
        Edit(dlg, COptionDlg::IDC_NEXT_INTERVAL)->setText("40");
        DlgItem<QCheckBox>(&dlg.General(), COptionDlg::IDC_PLAY_WHEN_OPEN)->setChecked(true);
        DlgItem<QCheckBox>(&dlg.Osd(), COsdPage::IDC_OSD_DATE)->setChecked(true);
        // Apply stores the OSD page at once, with the date on and the time still off. The reject
        // that follows does not take that back.
        DlgItem<QPushButton>(&dlg.Osd(), COsdPage::IDC_APPLY)->click();
        DlgItem<QCheckBox>(&dlg.Osd(), COsdPage::IDC_OSD_TIME)->setChecked(true);  // not applied
      },
      false);
  EXPECT_EQ(s.nextInterval, 3u);
  EXPECT_FALSE(s.openWhenPlay);
  EXPECT_TRUE(s.osd.showDate);
  EXPECT_FALSE(s.osd.showTime);

  // OK applies both pages.
  Run([](CSettingDlg& dlg) { DlgItem<QCheckBox>(&dlg.Osd(), COsdPage::IDC_OSD_TIME)->setChecked(true); }, true);
  // Apply was not pressed in this second Run, so the time can only have come through OK.
  EXPECT_TRUE(s.osd.showTime);
}

// The OSD page's Apply carries its look: formats, size, bold, translucency,
// opacity and a colour picked in the colour dialog; a cancelled pick
// leaves the colour.
TEST_F(SettingDialogTest, OsdPageAppliesItsLook) {
  clienttest::CRecordingUiServices ui;
  replon::ViewerSettings& s = m_store.Values();
  // The starting colours are known values, so the picked green and the untouched black can both be
  // told from a colour that was lost.
  s.osd.fontColor = 0xFFFFFF;
  s.osd.backgroundColor = 0x000000;
  Run(
      [&ui](CSettingDlg& dlg) {
        COsdPage& page = dlg.Osd();
        DlgItem<QComboBox>(&page, COsdPage::IDC_DATE_FORMAT)->setCurrentIndex(2);
        DlgItem<QComboBox>(&page, COsdPage::IDC_TIME_FORMAT)->setCurrentIndex(1);
        DlgItem<QSpinBox>(&page, COsdPage::IDC_FONT_SIZE)->setValue(14);
        DlgItem<QSpinBox>(&page, COsdPage::IDC_OPACITY)->setValue(100);
        DlgItem<QCheckBox>(&page, COsdPage::IDC_BOLD)->setChecked(true);
        DlgItem<QCheckBox>(&page, COsdPage::IDC_TRANSLUCENT)->setChecked(true);
        // The answer is set before the click, because the click itself asks for the colour.
        ui.AnswerColorDialog(0x00FF00);
        DlgItem<QPushButton>(&page, COsdPage::IDC_FONT_COLOR)->click();
        // -1 stands for a cancelled pick. Taken as a colour it would replace the 0 that is checked
        // for at the end.
        ui.AnswerColorDialog(-1);
        DlgItem<QPushButton>(&page, COsdPage::IDC_BACK_COLOR)->click();
        // Run ends with Cancel, so every value checked below must have been stored by this click.
        DlgItem<QPushButton>(&page, COsdPage::IDC_APPLY)->click();
      },
      false);
  EXPECT_EQ(s.osd.dateFormat, 2u);
  EXPECT_EQ(s.osd.timeFormat, 1u);
  EXPECT_EQ(s.osd.fontSize, 14u);
  EXPECT_EQ(s.osd.backgroundOpacity, 100u);
  EXPECT_TRUE(s.osd.bold);
  EXPECT_TRUE(s.osd.translucent);
  EXPECT_EQ(s.osd.fontColor, 0x00FF00u);
  EXPECT_EQ(s.osd.backgroundColor, 0u);
}

}  // namespace
