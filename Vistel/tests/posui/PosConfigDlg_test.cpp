// The POS device settings window on the offscreen platform: what it shows
// of a device at open, the text region drawn and dragged on the preview,
// the seconds rules, filter files deleted only on OK, the "Default" filter
// fixed, serial values outside the tables, and the tag filter editor's
// data pane through its window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Vistel/model/RemoteServer.h"
#include "Vistel/pos/VideoTaggerContainer.h"
#include "Vistel/posui/PosConfigDlg.h"
#include "Vistel/posui/PosPreviewWnd.h"
#include "Vistel/posui/PosTagFilterDlg.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using namespace vistel;

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A recorder of six cameras (ids 11-16), three filters in the rule folder
// and one device to edit.
class PosConfigDlgTest : public testing::Test {
 protected:
  // The Qt application must exist before a window is built. The camera in row n gets the id 11 + n
  // and the name "Door " with n + 1, which the tests use to get from ids to rows.
  void SetUp() override {
    clienttest::EnsureQtApp();
    for (int i = 0; i < 6; ++i) {
      auto* c = new CRemoteCamera;
      c->m_nCameraId = 11 + i;
      c->m_strName = "Door " + std::to_string(i + 1);
      server.m_Cameras.push_back(c);
    }
    folder = CPosConfigModel::RuleFolder();
    ASSERT_FALSE(folder.empty());
    // Files left by an earlier run would show up in the filter list. The folder itself goes too,
    // so the saves in the next line depend on SaveFilterRule making it again.
    std::filesystem::remove_all(folder);
    for (const char* name : {"Default", "Till", "Shop"}) ASSERT_TRUE(tagger->SaveFilterRule(name, kRuleVersion, 0));
  }
  void TearDown() override {
    VideoTagger_Release(tagger);
    std::filesystem::remove_all(folder);
  }
  // This is the live record that the window reads when it opens and writes on OK, so a test sets
  // its values before calling Open.
  EPOS_Setting& Setting() { return *tagger->GetSetting(); }
  // The window is shown without a modal loop, so the test keeps control, clicks the buttons itself
  // and reads result() afterwards.
  std::unique_ptr<CPosConfigDlg> Open() {
    std::unique_ptr<CPosConfigDlg> dlg(new CPosConfigDlg(&server, &container, tagger));
    dlg->show();
    return dlg;
  }
  // Sorted, so that a comparison does not depend on the order in which the list was filled.
  std::vector<std::string> Items(QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A text that is not in the list gives index -1, which leaves the box without a selection.
  void Choose(QComboBox* box, const char* text) { box->setCurrentIndex(box->findText(text)); }

  clienttest::CRecordingUiServices ui;
  CRemoteServer server{"127.0.0.1"};
  CVideoTaggerContainer container;
  // This runs when the fixture is constructed, before SetUp, so the per-user folder is already
  // chosen when SetUp saves its three filters.
  IVideoTagger* tagger = [] {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
    t->SetSaveFolderForNAS(1);
    return t;
  }();
  std::string folder;
};

}  // namespace

TEST_F(PosConfigDlgTest, OpensOnTheDevicesCamerasAndFilter) {
  // The second value is the use-default flag, so camera 15 has a region of its own and camera 12
  // does not. The ids 12 and 15 belong to rows 1 and 4.
  Setting().vAssociation = {{12, 1, 0, 0, 0, 0}, {15, 0, 100, 100, 500, 500}};
  Setting().TagFilterName = "till";
  Setting().Name = "Till_1";
  Setting().IP = "10.0.0.9";
  Setting().Port = 4001;
  auto dlg = Open();
  ASSERT_EQ(dlg->m_cameraList->count(), 6);
  EXPECT_EQ(dlg->m_cameraList->item(1)->text().toStdString(), "CAM02 Door 2");
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(dlg->m_cameraList->item(row)->checkState() == Qt::Checked, row == 1 || row == 4) << row;
  }
  // The last ticked camera is the current one, with its own region.
  EXPECT_EQ(dlg->Model().Current(), 4);
  EXPECT_EQ(dlg->m_cameraList->currentRow(), 4);
  EXPECT_TRUE(dlg->m_userDefine->isChecked());
  EXPECT_TRUE(dlg->m_userDefine->isEnabled());
  // The setting says "till": the name is matched without regard to case and shown as the file is
  // spelled.
  EXPECT_EQ(dlg->m_filterList->currentText().toStdString(), "Till");
  EXPECT_EQ(Items(dlg->m_filterList), (std::vector<std::string>{"Default", "Shop", "Till"}));
  EXPECT_EQ(dlg->m_name->text().toStdString(), "Till_1");
  EXPECT_EQ(dlg->m_port->text().toStdString(), "4001");
  EXPECT_TRUE(dlg->m_serialSetting->isHidden());

  // Unticking the current camera leaves no current camera: the radios go.
  dlg->m_cameraList->item(4)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dlg->Model().Current(), -1);
  EXPECT_FALSE(dlg->m_userDefine->isEnabled());
  EXPECT_TRUE(dlg->m_default->isChecked());
  dlg->m_ok->click();
  ASSERT_EQ(dlg->result(), QDialog::Accepted);
  // Just the ticked cameras are written back, so the region of camera 15 goes with its tick.
  ASSERT_EQ(Setting().vAssociation.size(), 1u);
  EXPECT_EQ(Setting().vAssociation[0].CameraId, 12u);
}

TEST_F(PosConfigDlgTest, UserRegionDrawnInRedAndDragged) {
  Setting().vAssociation = {{11, 1, 0, 0, 0, 0}};
  auto dlg = Open();
  CPosPreviewWnd* preview = dlg->Preview();
  ASSERT_EQ(preview->size(), QSize(400, 300));
  ASSERT_EQ(dlg->Model().Current(), 0);
  EXPECT_FALSE(dlg->Model().UsesUserRegion());

  dlg->m_userDefine->click();
  // A reference into the model, so the checks below see each drag without asking again.
  const ECamera_Association& r = dlg->Model().CurrentEntry()->region;
  // Regions are kept in thousandths of the preview's width and height, not in pixels, and this is
  // the region a camera starts with.
  EXPECT_EQ((std::vector<DWORD>{r.left, r.top, r.right, r.bottom}), (std::vector<DWORD>{150, 200, 850, 900}));
  const QImage shot = preview->grab().toImage();
  // In thousandths the first point is (500, 500), inside the region, and the second is (50, 66),
  // left of it and above it.
  const QColor inside = shot.pixelColor(200, 150), outside = shot.pixelColor(20, 20);
  EXPECT_GT(inside.red(), 40);
  EXPECT_EQ(inside.green(), 0);
  EXPECT_EQ(inside.blue(), 0);
  EXPECT_EQ(outside, QColor(Qt::black));

  // A drag from (100, 50) to (299, 149) gives left 100 * 1000 / 400 = 250 and top 50 * 1000 / 300
  // = 166, rounded down. The far edge counts the pixel under the pointer: 300 * 1000 / 400 = 750
  // and 150 * 1000 / 300 = 500. So a drag to the last pixel reaches 1000.
  struct Drag {
    QPoint from, to;
    std::vector<DWORD> region;
  } drags[] = {
      {{100, 50}, {299, 149}, {250, 166, 750, 500}},
      {{299, 149}, {100, 50}, {250, 166, 750, 500}},  // either corner first
      {{1, 1}, {399, 299}, {2, 3, 1000, 1000}},
      {{10, 20}, {10, 120}, {2, 3, 1000, 1000}},  // the same x: nothing
      {{10, 20}, {200, 20}, {2, 3, 1000, 1000}},  // the same y: nothing
  };
  for (const Drag& d : drags) {
    // No move event is sent: the press stores one corner and the release alone completes the
    // region. A drag without width or height leaves the region of the previous one, so the order
    // of the cases matters.
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, d.from);
    EXPECT_TRUE(preview->Dragging());
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, d.to);
    EXPECT_FALSE(preview->Dragging());
    EXPECT_EQ((std::vector<DWORD>{r.left, r.top, r.right, r.bottom}), d.region) << d.from.x() << "," << d.from.y();
  }

  // "Default" again: no drag starts.
  dlg->m_default->click();
  QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(preview->Dragging());
  QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  dlg->m_ok->click();
  ASSERT_EQ(Setting().vAssociation.size(), 1u);
  EXPECT_EQ(Setting().vAssociation[0].bUseDefault, 1);
  // Going back to the default sets the flag but keeps the region last drawn, here still with its
  // right edge at 1000.
  EXPECT_EQ(Setting().vAssociation[0].right, 1000u);
}

TEST_F(PosConfigDlgTest, SecondsRules) {
  struct {
    bool show, lastFor;
    const char* seconds;
    bool accepted;
    int stored;
  } cases[] = {
      {true, false, "0", true, 10},  // "Always Display": put right
      {true, true, "0", false, 0},   // "Last for": refused
      {true, true, "61", false, 0},  {true, true, "60", true, 60},
      {false, true, "99", true, 10},  // not shown: put right
      {true, false, "", true, 10},
  };
  for (const auto& c : cases) {
    // All cases share one tagger, so both values are cleared first. A stored 0 after a refusal
    // then means that nothing was written.
    Setting().DisplayTimeout = 0;
    Setting().bDisplayTimeout = 0;
    auto dlg = Open();
    // The radio buttons are set by code, which works on a disabled button too. That is how "Last
    // for" gets chosen while the text is not shown.
    dlg->m_show->setChecked(c.show);
    (c.lastFor ? dlg->m_lastFor : dlg->m_always)->setChecked(true);
    // The seconds can be edited only when the text is shown and "Last for" is chosen; this is also
    // the one combination in which a wrong value is refused instead of replaced by 10.
    EXPECT_EQ(dlg->m_seconds->isEnabled(), c.show && c.lastFor);
    EXPECT_EQ(dlg->m_lastFor->isEnabled(), c.show);
    dlg->m_seconds->setText(c.seconds);
    const size_t before = ui.Calls().size();
    dlg->m_ok->click();
    EXPECT_EQ(dlg->result() == QDialog::Accepted, c.accepted) << c.seconds;
    if (c.accepted) {
      EXPECT_EQ(Setting().DisplayTimeout, c.stored) << c.seconds;
      // The flag follows the radio button even when the text is not shown, as the case with "99"
      // proves.
      EXPECT_EQ(Setting().bDisplayTimeout, c.lastFor ? 1 : 0);
      // The replaced value also goes back into the field, so window and setting agree.
      EXPECT_EQ(dlg->m_seconds->text().toStdString(), std::to_string(c.stored));
    } else {
      // A refusal gives exactly one message and leaves the setting as it was.
      ASSERT_EQ(ui.Calls().size(), before + 1);
      EXPECT_EQ(ui.Calls().back(), "MessageBox|Vistel|Please enter an integer between 1 and 60.|48");
      EXPECT_EQ(Setting().DisplayTimeout, 0);
    }
  }
}

TEST_F(PosConfigDlgTest, DeletedFilterGoesOnlyOnOK) {
  {
    auto dlg = Open();
    // The "Default" filter can be neither edited nor deleted, so both buttons are off while it is
    // selected.
    Choose(dlg->m_filterList, "Default");
    EXPECT_FALSE(dlg->m_edit->isEnabled());
    EXPECT_FALSE(dlg->m_delete->isEnabled());
    Choose(dlg->m_filterList, "Shop");
    ASSERT_TRUE(dlg->m_delete->isEnabled());
    dlg->m_delete->click();
    // The name leaves the list at once, while the file waits for OK.
    EXPECT_EQ(Items(dlg->m_filterList), (std::vector<std::string>{"Default", "Till"}));
    dlg->m_cancel->click();
  }
  EXPECT_TRUE(Exists(folder + "Shop.ini"));
  EXPECT_EQ(std::string(Setting().TagFilterName), "Default");
  {
    auto dlg = Open();
    Choose(dlg->m_filterList, "Shop");
    dlg->m_delete->click();
    // After the deletion another filter is picked, and OK then does both: it removes the file of
    // "Shop" and stores "Till" as the device's filter.
    Choose(dlg->m_filterList, "Till");
    dlg->m_ok->click();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
  }
  EXPECT_FALSE(Exists(folder + "Shop.ini"));
  EXPECT_TRUE(Exists(folder + "Till.ini"));
  EXPECT_EQ(std::string(Setting().TagFilterName), "Till");
  {
    // "Default" stays; the last other filter deleted leaves it selected.
    auto dlg = Open();
    Choose(dlg->m_filterList, "Till");
    dlg->m_delete->click();
    EXPECT_EQ(dlg->m_filterList->currentText().toStdString(), "Default");
    EXPECT_FALSE(dlg->m_delete->isEnabled());
    dlg->m_cancel->click();
  }
  // With one file removed and the other renamed, the folder has no ".ini" file left, so the list
  // must come up empty although "Till.keep" is there.
  std::filesystem::remove(folder + "Default.ini");
  std::filesystem::rename(folder + "Till.ini", folder + "Till.keep");
  {
    // An empty list: nothing to edit, and OK refused.
    auto dlg = Open();
    EXPECT_EQ(dlg->m_filterList->count(), 0);
    EXPECT_FALSE(dlg->m_filterList->isEnabled());
    EXPECT_FALSE(dlg->m_edit->isEnabled());
    dlg->m_ok->click();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|No Tag Filter is selected! Please select a filter.|16");
  }
  EXPECT_TRUE(Exists(folder + "Till.keep"));
}

TEST_F(PosConfigDlgTest, SerialValuesOutsideTheTablesSavedAsTheFirst) {
  Setting().Baudrate = "12345";
  Setting().DataBits = "9";
  Setting().StopBits = "1.5";  // in its table: kept
  Setting().Parity = "odd";
  Setting().FlowControl = "";
  Setting().FIFOStatus = "Disable";
  // A type the list does not hold (the recorder's own names) is kept.
  Setting().SerialBoxType = "KTX-R47";
  {
    auto dlg = Open();
    // An unknown type selects no row, and OK without a selection leaves the stored type alone. The
    // serial values are treated differently: one that is not in its table becomes the first entry.
    EXPECT_EQ(dlg->m_modelList->currentIndex(), -1);
    dlg->m_ok->click();
  }
  const EPOS_Setting& s = Setting();
  EXPECT_EQ((std::vector<std::string>{s.Baudrate, s.DataBits, s.StopBits, s.Parity, s.FlowControl, s.FIFOStatus}),
            (std::vector<std::string>{"50", "5", "1.5", "None", "None", "Disable"}));
  EXPECT_EQ(std::string(s.SerialBoxType), "KTX-R47");
  {
    auto dlg = Open();
    dlg->m_modelList->setCurrentIndex(1);
    dlg->m_ok->click();
  }
  // Once the user picks a row, its type replaces the unknown one.
  EXPECT_EQ(std::string(Setting().SerialBoxType), "KVR-T52_A");
}

TEST_F(PosConfigDlgTest, NameAndAddressRules) {
  auto dlg = Open();
  dlg->m_name->setFocus();
  QTest::keyClicks(dlg->m_name, "Till");
  // The space is typed alone so that the message can be tied to it. The field must still read
  // "Till" afterwards.
  QTest::keyClicks(dlg->m_name, " ");
  EXPECT_EQ(dlg->m_name->text().toStdString(), "Till");
  // The first 40 characters end just after "Please enter character", so the rest of the message is
  // not compared.
  EXPECT_EQ(ui.Calls().back().substr(0, 40), "MessageBox|Vistel|Please enter character");
  // 70000 is above the largest port, 65535. The window stays open after the message, which lets
  // the test go on with it.
  dlg->m_port->setText("70000");
  dlg->m_ok->click();
  EXPECT_NE(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Vistel|Please enter an integer between 1 and 65535.|48");
  // Without an address (or a text session) the box test fails at once.
  dlg->m_port->setText("4000");
  dlg->m_test->click();
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|POS Till () is unreachable|16");
  // The button must be usable again after a failed test, so that the user can correct the address
  // and retry.
  EXPECT_TRUE(dlg->m_test->isEnabled());
}

TEST_F(PosConfigDlgTest, NewFilterThroughTheEditor) {
  // Replaces the step that runs the editor. The editor is shown without a modal loop, filled in
  // and confirmed by code, and its result goes back to the settings window as if a user had closed
  // it.
  struct Editor : CPosConfigDlg {
    using CPosConfigDlg::CPosConfigDlg;
    int RunTagFilterEditor(CPosTagFilterDlg& editor) override {
      editor.show();
      wasNew = editor.IsNew();
      editor.m_nameEdit->setText("Till");
      // An existing name: the user confirms the overwrite.
      editor.m_ok->click();
      return editor.result();
    }
    bool wasNew = false;
  };
  // The answer has to be prepared before the click, since the question about the existing name
  // comes up while the click is being handled.
  ui.AnswerMessageBox(clientkit::IDYES);
  Editor dlg(&server, &container, tagger);
  dlg.show();
  dlg.m_new->click();
  EXPECT_TRUE(dlg.wasNew);
  std::vector<std::string> items;
  for (int i = 0; i < dlg.m_filterList->count(); ++i) items.push_back(dlg.m_filterList->itemText(i).toStdString());
  // Overwriting "Till" must not list it twice: there are still three filters, with "Till" now last
  // and selected.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.back(), "Till");
  EXPECT_EQ(dlg.m_filterList->currentText().toStdString(), "Till");
}

TEST(PosTagFilterDlg, DataPaneThroughTheWindow) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  IVideoTagger* rules = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  rules->SetFilterData("AB\r\nCD");
  {
    CPosTagFilterDlg dlg(nullptr, rules, "", true, {});
    dlg.show();
    // Each control byte is shown as four characters, so <0d> takes the positions 2 to 5, <0a>
    // takes 6 to 9, and "CD" begins at 10.
    EXPECT_EQ(dlg.m_data->toPlainText().toStdString(), "AB<0d><0a>CD");
    // Without a selection there is no text to make a rule from.
    for (QPushButton* b : dlg.m_ruleButtons) EXPECT_FALSE(b->isEnabled());
    // The last three characters of <0d>, then Shift released.
    QTextCursor c = dlg.m_data->textCursor();
    c.setPosition(3);
    c.setPosition(6, QTextCursor::KeepAnchor);
    dlg.m_data->setTextCursor(c);
    // Releasing Shift ends a selection made with the keyboard. The window then widens it to whole
    // codes: 3 to 6 cuts into <0d>, so the start moves back to 2.
    QTest::keyRelease(dlg.m_data, Qt::Key_Shift);
    EXPECT_EQ(dlg.m_data->textCursor().selectionStart(), 2);
    EXPECT_EQ(dlg.m_data->textCursor().selectionEnd(), 6);
    EXPECT_TRUE(dlg.m_ruleButtons[CPosTagFilterModel::kAddNewLine]->isEnabled());
    EXPECT_TRUE(dlg.m_ruleButtons[CPosTagFilterModel::kHeaderEnd]->isHidden());
    // Positions 2 to 10 cover both codes exactly, so one rule is made for the pair.
    c.setPosition(2);
    c.setPosition(10, QTextCursor::KeepAnchor);
    dlg.m_data->setTextCursor(c);
    dlg.m_ruleButtons[CPosTagFilterModel::kAddNewLine]->click();
    ASSERT_EQ(dlg.m_rules->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.m_rules->topLevelItem(0)->text(0).toStdString(), "<0d><0a>");
    EXPECT_EQ(dlg.m_rules->topLevelItem(0)->text(1).toStdString(), "<New Line>");
    // The data pane keeps the codes and breaks the line after them, while the result pane shows
    // just the break.
    EXPECT_EQ(dlg.m_data->toPlainText().toStdString(), "AB<0d><0a>\nCD");
    QTextCursor red(dlg.m_data->document());
    // A cursor reports the format of the character before it, so position 3 reads the "<" at
    // position 2, the first character that the rule covers.
    red.setPosition(3);
    EXPECT_EQ(red.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(red.charFormat().fontUnderline());
    EXPECT_EQ(dlg.m_result->toPlainText().toStdString(), "AB\nCD");
    dlg.m_nameEdit->setText("Till");
    dlg.m_ok->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Name(), "Till");
  }
  // The codes exist only in the panes; the sample data still has its two raw bytes. The inner
  // block has destroyed the window by now, before the tagger it worked on is released.
  EXPECT_EQ(std::string(rules->GetFilterData()), "AB\r\nCD");
  EXPECT_EQ(rules->GetFilterRuleCount(), 1);
  VideoTagger_Release(rules);
}

// 10 MiB of binary bytes as a rule file in the folder and as an import:
// neither is offered nor taken, and the window goes on.
TEST_F(PosConfigDlgTest, BinaryRuleFiles) {
  std::string junk(10 * 1024 * 1024, '\0');
  // A fixed formula fills the buffer, so each run tests the same bytes. Zero bytes are among them,
  // the first one included.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 131) >> 3);
  {
    std::ofstream(folder + "Junk.ini", std::ios::binary) << junk;
    std::ofstream(folder + "../Other.ini", std::ios::binary) << junk;
  }
  auto dlg = Open();
  // The file lies in the rule folder with the right ending, so its content is what keeps it off
  // the list.
  EXPECT_EQ(Items(dlg->m_filterList), (std::vector<std::string>{"Default", "Shop", "Till"}));
  ui.AnswerFileDialog(folder + "../Other.ini");
  dlg->m_import->click();
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Vistel|Error|0");
  EXPECT_EQ(Items(dlg->m_filterList), (std::vector<std::string>{"Default", "Shop", "Till"}));
  // The refused import must not leave a copy behind, or the next window would find it in the
  // folder.
  EXPECT_FALSE(Exists(folder + "Other.ini"));
  // This file lies beside the rule folder, where TearDown does not reach.
  std::filesystem::remove(folder + "../Other.ini");
  dlg->m_ok->click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(std::string(Setting().TagFilterName), "Default");
}

// "Import" copies a rule file in and selects it (an existing name only when
// confirmed); "Export" writes the selected filter where the user says.
TEST_F(PosConfigDlgTest, ImportAndExportFilters) {
  const std::string outside = folder + "../Cafe.v2.ini";
  {
    IVideoTagger* other = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
    other->AddFilterRule("\x1b", "", -1);
    // The last argument 1 writes to the given path instead of to a set in the rule folder.
    ASSERT_TRUE(other->SaveFilterRule(outside.c_str(), kRuleVersion, 1));
    VideoTagger_Release(other);
  }
  Setting().TagFilterName = "Till";
  auto dlg = Open();
  ui.AnswerFileDialog(outside);
  dlg->m_import->click();
  // Listed up to the last point, stored up to the first.
  EXPECT_EQ(dlg->m_filterList->currentText().toStdString(), "Cafe.v2");
  EXPECT_TRUE(Exists(folder + "Cafe.ini"));
  ui.AnswerFileDialog(outside);
  // Importing the same file again meets the name already listed, and the answer No ends the import
  // without a change. The list keeps its four entries: the three from SetUp and "Cafe.v2".
  ui.AnswerMessageBox(clientkit::IDNO);
  dlg->m_import->click();
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|Filter with the same name exists. Overwrite?|4");
  EXPECT_EQ(dlg->m_filterList->count(), 4);

  // Export takes the filter selected in the list, so it is chosen first; the device's own filter
  // plays no part.
  Choose(dlg->m_filterList, "Shop");
  const std::string exported = folder + "../Shop-copy.ini";
  ui.AnswerFileDialog(exported);
  dlg->m_export->click();
  EXPECT_TRUE(Exists(exported));
  std::filesystem::remove(exported);
  std::filesystem::remove(outside);
  // Neither changed the device's own filter; Cancel keeps it.
  dlg->m_cancel->click();
  EXPECT_EQ(std::string(Setting().TagFilterName), "Till");
}
