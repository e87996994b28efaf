// The joystick page: the controllers and the viewer's table it opens
// with, the in-place edits of function and parameter, Default, the
// ".bfs" export and import with their refusals, and OK into the viewer
// and its settings.
#include "Vistel/setup/JoystickSetupPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Vistel/joystick/BfsFile.h"
#include "Vistel/joystick/JoystickFunctionMapping.h"
#include "Vistel/tests/joystick/VirtualJoystick.h"
#include "Vistel/tests/viewer/JoystickTestSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "Vistel/viewer/ViewerJoystick.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "clientkit/tests/support/TempFolder.h"
#include "clientkit/ui/EditList.h"
#include "support/QtApp.h"

using namespace vistel;
using viewertest::CActions;
using viewertest::CJoyStore;
using vistel_test::CVirtualJoystick;

namespace {

// Drops every post, so nothing the joystick sends to the viewer window has an effect in these
// tests.
class CHost : public IViewerHost {
 public:
  void PostToViewer(unsigned, int) override {}
};

// A base class is constructed before the members of the class derived from it, so the application
// exists by the time the rig builds its page widget.
struct QtAppFirst {
  QtAppFirst() { clienttest::EnsureQtApp(); }
};

// A viewer's joystick with its settings, and the page over it.
struct CJoystickPageRig : QtAppFirst {
  // The store is attached by address, so a test can still fill its guid and buttons after this, as
  // long as it does so before Open().
  CJoystickPageRig() { joy.SetSettingsStore(&store); }
  void Open() {
    // The joystick goes in before Create(), because the tests read the controller box and the rows
    // directly after Open().
    page.SetJoystick(&joy);
    page.Create(nullptr);
  }
  std::vector<std::string> Row(int i) {
    return {page.List()->GetItemText(i, 0), page.List()->GetItemText(i, 1), page.List()->GetItemText(i, 2)};
  }
  // What an editor reports when the user picks a choice of the cell.
  void Pick(int row, int column, const std::string& text, int index) {
    // No editor is opened. The index is the choice's position in the cell's list, not the function
    // number: "Zoom Tele" is choice 9 but is stored as function 12.
    page.List()->OnEndLabelEdit(row, column, &text, index);
  }
  // The order of these members matters: each one is built from those above it, and the page, being
  // last, is destroyed while the joystick it points to still exists.
  CJoyStore store;
  CLiveViewerModel model;
  CHost host;
  CViewerCameras cams{model, host};
  CActions actions;
  CViewerJoystick joy{model, cams, host, actions};
  CJoystickSetupPage page;
};

// Asks an input object of its own, so the rig's joystick is untouched. The virtual controllers
// must already exist, and the index follows the order in which the test created them.
std::string GuidOf(int device) {
  CJoystickInput probe;
  probe.Init();
  return InstanceGuidText(probe.GetInstanceGuid(device));
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the caller's size check catches.
std::string ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lays out each word low byte first whatever the host's byte order: 20 becomes 14 00 00 00. The
// cast to unsigned makes -1 come out as four FF bytes.
std::string Words(const std::vector<int32_t>& words) {
  std::string out;
  for (int32_t w : words)
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(w) >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

TEST(JoystickSetupPage, OpensWithTheControllersAndTheViewersTable) {
  CVirtualJoystick a("Stick A", 12, 3, 1, 0x0101);
  CVirtualJoystick b("Stick B", 20, 3, 1, 0x0202);
  CJoystickPageRig rig;
  // The stored guid is that of the second controller, which is why the box opens on index 1 and
  // the list has 20 rows.
  rig.store.guid = GuidOf(1);
  // Parameters are stored from zero and shown from one, so view 5 reads "6" and preset 40 reads
  // "41", while preset -2 reads "Home". Only five buttons are stored; from the sixth on the
  // defaults fill in.
  rig.store.buttons = {{1, -2}, {2, 5}, {11, -1}, {1, 40}, {0, -1}};
  rig.Open();
  ASSERT_EQ(rig.page.ControllerBox()->count(), 2);
  EXPECT_EQ(rig.page.ControllerBox()->itemText(0).toStdString(), "Stick A");
  EXPECT_EQ(rig.page.ControllerBox()->currentIndex(), 1);
  ASSERT_EQ(rig.page.List()->GetItemCount(), 20);
  EXPECT_EQ(rig.Row(0), (std::vector<std::string>{"Button 1", "Goto Preset Point", "Home"}));
  EXPECT_EQ(rig.Row(1), (std::vector<std::string>{"Button 2", "Goto View", "6"}));
  EXPECT_EQ(rig.Row(2), (std::vector<std::string>{"Button 3", "Zoom Wide", ""}));
  EXPECT_EQ(rig.Row(3), (std::vector<std::string>{"Button 4", "Goto Preset Point", "41"}));
  EXPECT_EQ(rig.Row(5), (std::vector<std::string>{"Button 6", "Goto Next Camera", ""}));  // a default
  EXPECT_EQ(rig.page.WorkingTable().size(), 20u);

  // The other controller: its rows from the working table.
  rig.page.ControllerBox()->setCurrentIndex(0);
  // Both controllers share one working table. Switching only changes how many rows are shown, 12
  // instead of 20, so button 2 still has the view stored for the other stick.
  EXPECT_EQ(rig.page.ChosenController(), 0);
  ASSERT_EQ(rig.page.List()->GetItemCount(), 12);
  EXPECT_EQ(rig.Row(1), (std::vector<std::string>{"Button 2", "Goto View", "6"}));
}

// No virtual controller is created here, so the page finds an empty controller list. OK must then
// not save, or it would overwrite the stored table with nothing chosen.
TEST(JoystickSetupPage, WithoutAControllerEverythingIsOffAndOkChangesNothing) {
  CJoystickPageRig rig;
  rig.Open();
  for (const char* name : {"1100", "1101", "1102", "1103", "1104"})
    EXPECT_FALSE(rig.page.findChild<QWidget*>(name)->isEnabled()) << name;
  rig.page.OnOK();
  EXPECT_EQ(rig.store.saves, 0);
}

TEST(JoystickSetupPage, TheCellsOfferTheFunctionsAndTheirParameters) {
  CVirtualJoystick pad("Pad", 12);
  CJoystickPageRig rig;
  rig.Open();
  rig.page.resize(600, 400);
  // The cells are opened with real mouse clicks, so the page has to be visible and active before
  // the first one.
  rig.page.show();
  QApplication::setActiveWindow(&rig.page);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.page, 20000));
  clientkit::CEditList* list = rig.page.List();
  auto offered = [&](int row, int column) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(row, column)).center());
    // The editor the click opened: the newest one shown.
    clientkit::CComboItem* combo = nullptr;
    // Editors of earlier clicks may still be children of the viewport, so hidden ones are skipped
    // and the last visible one wins.
    for (clientkit::CComboItem* c : list->viewport()->findChildren<clientkit::CComboItem*>())
      if (c->isVisible()) combo = c;
    std::vector<std::string> texts;
    // An empty result means that the click opened no editor, which is how a cell without a
    // parameter is recognised.
    if (combo == nullptr) return texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
    // Escape closes the list without choosing, so the table stays as it was for the next call. The
    // short wait lets the closing events run before another cell is clicked.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTest::qWait(10);
    return texts;
  };
  const std::vector<std::string> functions = offered(0, 1);
  EXPECT_EQ(functions,
            (std::vector<std::string>{"N/A", "Goto Preset Point", "Goto View", "Goto Previous Camera",
                                      "Goto Next Camera", "Switch Screen Layout", "Toggle Single Camera View",
                                      "Toggle Full Screen", "Zoom Wide", "Zoom Tele", "Start/Stop Patrol"}));
  // "Home" and the numbers 1 to 16 make 17 choices.
  const std::vector<std::string> presets = offered(0, 2);  // button 1: a preset by default
  ASSERT_EQ(presets.size(), 17u);
  EXPECT_EQ(presets.front(), "Home");
  EXPECT_EQ(presets.back(), "16");
  EXPECT_TRUE(offered(4, 2).empty()) << "previous camera takes no parameter";
}

TEST(JoystickSetupPage, ChoosingAFunctionOrParameterSetsTheEntry) {
  CVirtualJoystick pad("Pad", 12);
  CJoystickPageRig rig;
  rig.Open();
  // Button 5 had a function without a parameter. Choosing one that takes a parameter starts it at
  // the first value, stored as 0 and shown as "1".
  rig.Pick(4, 1, "Goto View", 2);
  EXPECT_EQ(rig.Row(4), (std::vector<std::string>{"Button 5", "Goto View", "1"}));
  EXPECT_EQ(rig.page.WorkingTable()[4], (JoystickButtonMap{2, 0}));
  rig.Pick(4, 2, "3", 2);
  EXPECT_EQ(rig.page.WorkingTable()[4], (JoystickButtonMap{2, 2}));
  // "Home" takes position 0 of the preset list and is stored as -2, which moves the numbered
  // presets up by one: position 4 is stored as 3. Views have no such entry, so there position and
  // stored value are equal.
  rig.Pick(0, 2, "Home", 0);
  EXPECT_EQ(rig.page.WorkingTable()[0], (JoystickButtonMap{1, -2}));
  rig.Pick(0, 2, "4", 4);
  EXPECT_EQ(rig.page.WorkingTable()[0], (JoystickButtonMap{1, 3}));
  // The function editor left with Escape: the list still reports the
  // function the cell shows; the preset stays.
  rig.page.List()->OnEndLabelEdit(0, 1, nullptr, 1);
  EXPECT_EQ(rig.Row(0), (std::vector<std::string>{"Button 1", "Goto Preset Point", "4"}));
  EXPECT_EQ(rig.page.WorkingTable()[0], (JoystickButtonMap{1, 3}));
  // A function without a parameter clears the old one: preset 3 becomes -1 and the cell goes
  // blank.
  rig.Pick(0, 1, "Zoom Tele", 9);
  EXPECT_EQ(rig.Row(0), (std::vector<std::string>{"Button 1", "Zoom Tele", ""}));
  EXPECT_EQ(rig.page.WorkingTable()[0], (JoystickButtonMap{12, -1}));
  // A cancelled edit (the cell keeps its text) takes nothing.
  rig.page.List()->OnEndLabelEdit(0, 1, nullptr, 2);
  EXPECT_EQ(rig.page.WorkingTable()[0], (JoystickButtonMap{12, -1}));
  EXPECT_EQ(rig.Row(0)[1], "Zoom Tele");
}

TEST(JoystickSetupPage, DefaultGivesEveryButtonItsDefault) {
  CVirtualJoystick pad("Pad", 12);
  CJoystickPageRig rig;
  rig.store.guid = GuidOf(0);
  // Every button starts with the same non-default function, so any row that Default missed would
  // show.
  rig.store.buttons = std::vector<std::pair<int, int>>(12, {13, -1});
  rig.Open();
  rig.page.findChild<QPushButton*>("1104")->click();
  EXPECT_EQ(rig.Row(0), (std::vector<std::string>{"Button 1", "Goto Preset Point", "1"}));
  EXPECT_EQ(rig.Row(8), (std::vector<std::string>{"Button 9", "Switch Screen Layout", ""}));
  EXPECT_EQ(rig.Row(11), (std::vector<std::string>{"Button 12", "N/A", ""}));
  EXPECT_EQ(rig.page.WorkingTable()[3], (JoystickButtonMap{1, 3}));
  EXPECT_EQ(rig.page.WorkingTable()[7], (JoystickButtonMap{7, -1}));
}

TEST(JoystickSetupPage, ExportWritesTheChosenControllersButtons) {
  CVirtualJoystick pad("Pad", 12);
  clienttest::CTempFolder dir("joypage");
  clienttest::CRecordingUiServices ui;
  CJoystickPageRig rig;
  rig.Open();
  // The answer has no extension; the file is expected under the name with ".bfs" added.
  ui.AnswerFileDialog(dir.Path() + "/mine");
  rig.page.findChild<QPushButton*>("1103")->click();
  const std::string bytes = ReadRaw(dir.Path() + "/mine.bfs");
  // Two header words take 8 bytes and each of the 12 buttons takes two words: 8 + 12 * 8 = 104.
  ASSERT_EQ(bytes.size(), 104u);
  // The length is passed explicitly because the text contains zero bytes. The second word is the
  // button count, 0c for 12.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x09\x01\x18\x03\x0c\x00\x00\x00", 8));
  EXPECT_EQ(ui.Calls().front(), "SaveFileDialog|||Setting Files (*.bfs)|*.bfs||");
}

TEST(JoystickSetupPage, ImportTakesTheControllersButtonsAndCorrectsThem) {
  CVirtualJoystick pad("Pad", 12);
  clienttest::CTempFolder dir("joypage");
  clienttest::CRecordingUiServices ui;
  CJoystickPageRig rig;
  rig.Open();
  std::vector<int32_t> words = {static_cast<int32_t>(kBfsMagic), 20};
  // The file holds 20 buttons for a controller with 12. Button n has its function at words[2n] and
  // its parameter at words[2n + 1], so button 1 starts at words[2].
  for (int i = 0; i < 20; ++i) words.insert(words.end(), {13, -1});
  words[2] = 9;  // button 1: a function not offered
  words[4] = 2;  // button 2: view 64
  words[5] = 64;
  words[6] = 1;  // button 3: preset 99, kept but shown as preset 1
  words[7] = 99;
  words[8] = 2;  // button 4: view -5, kept but shown as view 1
  words[9] = -5;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // import reads it.
  std::ofstream(dir.Path() + "/in.bfs", std::ios::binary) << Words(words);
  ui.AnswerFileDialog(dir.Path() + "/in.bfs");
  rig.page.findChild<QPushButton*>("1102")->click();
  EXPECT_EQ(rig.Row(0), (std::vector<std::string>{"Button 1", "N/A", ""}));
  EXPECT_EQ(rig.Row(1), (std::vector<std::string>{"Button 2", "Goto View", "1"}));
  EXPECT_EQ(rig.Row(2), (std::vector<std::string>{"Button 3", "Goto Preset Point", "1"}));
  EXPECT_EQ(rig.Row(3), (std::vector<std::string>{"Button 4", "Goto View", "1"}));
  EXPECT_EQ(rig.Row(11), (std::vector<std::string>{"Button 12", "Start/Stop Patrol", ""}));
  // View 64 is corrected in the table itself, unlike the two entries below, where only the shown
  // text falls back to the first choice.
  EXPECT_EQ(rig.page.WorkingTable()[1], (JoystickButtonMap{2, 0}));
  EXPECT_EQ(rig.page.WorkingTable()[2], (JoystickButtonMap{1, 99}));
  EXPECT_EQ(rig.page.WorkingTable()[3], (JoystickButtonMap{2, -5}));
  EXPECT_EQ(rig.page.List()->GetItemCount(), 12);
}

TEST(JoystickSetupPage, ImportRefusalsAndShortFiles) {
  CVirtualJoystick pad("Pad", 12);
  clienttest::CTempFolder dir("joypage");
  clienttest::CRecordingUiServices ui;
  CJoystickPageRig rig;
  rig.Open();
  // A copy, to prove that neither refused import changed an entry.
  const std::vector<JoystickButtonMap> before = rig.page.WorkingTable();
  std::ofstream(dir.Path() + "/foreign.bfs", std::ios::binary) << Words({0x12345678, 1, 13, -1});
  ui.AnswerFileDialog(dir.Path() + "/foreign.bfs");
  rig.page.OnImport();
  ui.AnswerFileDialog(dir.Path() + "/missing.bfs");
  rig.page.OnImport();
  std::vector<std::string> boxes;
  // The recorded calls also include the file dialogs, so only the message boxes are kept for the
  // comparison.
  for (const std::string& c : ui.Calls())
    if (c.rfind("MessageBox|", 0) == 0) boxes.push_back(c);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"MessageBox|Error|Invalid file selected.|0",
                                      "MessageBox|Error|Failed to open file " + dir.Path() + "/missing.bfs.|16"}));
  EXPECT_EQ(rig.page.WorkingTable(), before);

  // A file that claims more than it holds: the rest (0, -1).
  std::ofstream(dir.Path() + "/short.bfs", std::ios::binary) << Words({static_cast<int32_t>(kBfsMagic), 12, 13, -1});
  ui.AnswerFileDialog(dir.Path() + "/short.bfs");
  rig.page.OnImport();
  EXPECT_EQ(rig.page.WorkingTable()[0], (JoystickButtonMap{13, -1}));
  for (size_t i = 1; i < 12; ++i) EXPECT_EQ(rig.page.WorkingTable()[i], (JoystickButtonMap{0, -1})) << i;
  EXPECT_EQ(rig.Row(1), (std::vector<std::string>{"Button 2", "N/A", ""}));
}

TEST(JoystickSetupPage, OkSelectsTheChosenControllerAndStoresItsTable) {
  CVirtualJoystick a("Stick A", 12, 3, 1, 0x0101);
  CVirtualJoystick b("Stick B", 4, 3, 1, 0x0202);
  CJoystickPageRig rig;
  // The viewer starts on stick A, so the device check after OK proves that the page switched it.
  rig.store.guid = GuidOf(0);
  rig.Open();
  rig.page.ControllerBox()->setCurrentIndex(1);
  rig.Pick(2, 1, "Toggle Full Screen", 7);
  rig.page.OnOK();
  EXPECT_EQ(rig.joy.Input().GetCurrentDevice(), 1);
  EXPECT_EQ(rig.store.saves, 1);
  EXPECT_EQ(rig.store.guid, InstanceGuidText(rig.joy.Input().GetInstanceGuid(1)));
  // Button 3 as chosen; the rest of the 4 from the working table (stick A's defaults for 1, 2, 4).
  EXPECT_EQ(rig.store.buttons, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {7, -1}, {1, 3}}));
  int f = 0, p = 0;
  // The viewer's live mapping must have the change as well, not only the settings.
  ASSERT_TRUE(rig.joy.Mapping().Get(2, f, p));
  EXPECT_EQ(f, 7);
}

TEST(JoystickSetupPage, TheSetupDialogHandsItTheViewer) {
  CVirtualJoystick pad("Pad", 12);
  // This test has no rig to start the application, so it must do so itself before the first widget
  // is built.
  clienttest::EnsureQtApp();
  CLiveViewerDlg viewer;
  CJoystickSetupPage page;
  // Here the page gets the whole viewer instead of a joystick, again before Create(), which fills
  // the 12 rows from the viewer's own controller.
  page.SetViewer(&viewer);
  page.Create(nullptr);
  EXPECT_TRUE(viewer.IsJoystickActive()) << "the page opened the viewer's controller again";
  EXPECT_EQ(page.List()->GetItemCount(), 12);
}
