// Editable list: which editor a click opens and where, how an edit ends
// (Enter, Escape, a chosen entry, nothing chosen), the drop-down's scroll
// style, the first column's cut and row deletion.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/tests/ui/UiTestSupport.h"
#include "clientkit/ui/EditList.h"

using namespace clientkit;

namespace {

// Drives the editable list with simulated mouse and key events and checks both what the cells hold
// afterwards and who was told of it. A click asks the owner's begin callback, whose answer picks
// the editor; the end of an edit passes through OnEndLabelEdit of the list and from there may
// reach the owner's end callback. A fixture holds a list that records the first of these calls and
// an owner that records the callbacks, so a test can compare the two logs. Editors open and close
// through the event loop, so the tests wait for a popup, for focus or for the editor's
// disappearance before they go on.
struct EndEdit {
  int item, column;
  bool hasText;
  std::string text;
  LPARAM value;
};

// Records what reaches the list and the owner.
class RecordingList : public CEditList {
 public:
  // Logs the call and then hands it to the base class, which does the real work: without that
  // second step no cell would be written and the owner would hear nothing. A null text means a
  // cancelled edit; it is kept as hasText false, since an empty string alone could also be a cell
  // the user emptied.
  void OnEndLabelEdit(int item, int column, const std::string* text, LPARAM value) override {
    ends.push_back({item, column, text != nullptr, text ? *text : std::string(), value});
    CEditList::OnEndLabelEdit(item, column, text, value);
  }
  std::vector<EndEdit> ends;
};

// Stands in for the window that owns the list. The callbacks are plain static functions, so each
// gets its Owner back through the user pointer, which must be the address given to the list when
// the callback was set.
struct Owner {
  int answer = 0;
  std::vector<std::string> choices;
  std::vector<std::pair<int, int>> begins;
  std::vector<EndEdit> ends;

  // Fills the choices whatever the answer is; the answer alone decides whether they are used. 1
  // opens a drop-down, 0 a text box, and the other values tested here (2 and -1) open nothing.
  static int Begin(int item, int column, std::vector<std::string>& choices, void* user) {
    auto* o = static_cast<Owner*>(user);
    o->begins.push_back({item, column});
    choices = o->choices;
    return o->answer;
  }
  static void End(int item, int column, LPARAM value, void* user) {
    // This callback carries no text, so hasText and text are mere fillers in the owner's records;
    // only item, column and value mean something there.
    static_cast<Owner*>(user)->ends.push_back({item, column, false, "", value});
  }
};

// A joystick-mapping-like list: button, function, parameter; three rows.
struct Fixture : uitest::QtAppFirst {
  // A widget needs the application object before it is constructed. Base classes are constructed
  // ahead of members, so the base is the place for that; the constructor's body runs after this
  // member already exists.
  RecordingList list;
  Owner owner;

  Fixture() {
    clienttest::EnsureQtApp();
    // The columns add up to 380 pixels, so at this width a click can reach each cell without
    // scrolling.
    list.resize(420, 300);
    list.AddColumn("Button", CEditList::kFormatLeft, 120);
    list.AddColumn("Function", CEditList::kFormatLeft, 160);
    list.AddColumn("Parameter", CEditList::kFormatRight, 100);
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, "Button " + std::to_string(i + 1));
      list.SetItemText(i, 1, "Zoom In");
      // The parameters are 0, 10 and 20, different in each row, so a write to the wrong row shows.
      list.SetItemText(i, 2, std::to_string(i * 10));
    }
    list.SetBeginEditCallback(&Owner::Begin, &owner);
    list.SetEndEditCallback(&Owner::End, &owner);
  }

  // The rectangle is in viewport coordinates, the same that the editors' geometry uses, as they
  // are children of the viewport.
  QRect Cell(int item, int column) { return list.visualRect(list.model()->index(item, column)); }
  void Click(int item, int column) {
    // An item view takes its mouse events on the viewport, not on the list widget itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, Cell(item, column).center());
  }
  template <typename T>
  T* Editor() {
    // Only a visible child counts: an editor that has ended may live on hidden for a while. Null
    // therefore means that no editor of this type is open.
    for (T* e : list.viewport()->findChildren<T*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
};

std::vector<std::string> Choices(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("Choice " + std::to_string(i));
  return v;
}

}  // namespace

TEST(EditList, TheOwnersAnswerOpensADropDownATextBoxOrNothingOverTheCell) {
  const struct {
    int answer;
    bool combo, edit;
  } rows[] = {{1, true, false}, {0, false, true}, {2, false, false}, {-1, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.answer);
    Fixture f;
    ASSERT_TRUE(uitest::ShowActive(f.list));
    f.owner.answer = r.answer;
    f.owner.choices = {"Zoom Out", "Zoom In", "Focus"};
    f.Click(1, 1);
    // The owner is asked once per click, also when its answer then opens nothing.
    ASSERT_EQ(f.owner.begins, (std::vector<std::pair<int, int>>{{1, 1}}));
    CComboItem* combo = f.Editor<CComboItem>();
    CEditItem* edit = f.Editor<CEditItem>();
    EXPECT_EQ(combo != nullptr, r.combo);
    EXPECT_EQ(edit != nullptr, r.edit);
    if (combo) {
      EXPECT_EQ(combo->geometry(), f.Cell(1, 1));
      EXPECT_EQ(combo->count(), 3);
      EXPECT_EQ(combo->currentIndex(), 1);  // the cell's text
      // Each entry carries its position as data; this is the value that the owner gets at the end
      // of an edit.
      EXPECT_EQ(combo->itemData(2).toLongLong(), 2);
      EXPECT_TRUE(uitest::WaitUntil([&] { return combo->view()->isVisible(); }));
    }
    if (edit) {
      EXPECT_EQ(edit->geometry(), f.Cell(1, 1));
      EXPECT_EQ(edit->text().toStdString(), "Zoom In");
      // The cursor starts before the text with nothing selected, so typed characters are put in
      // front of the old text and don't replace it.
      EXPECT_EQ(edit->cursorPosition(), 0);
      EXPECT_FALSE(edit->hasSelectedText());
      EXPECT_TRUE(uitest::WaitUntil([&] { return edit->hasFocus(); }));
    }
  }
}

TEST(EditList, EnterWritesTheCellAndEscapeKeepsIt) {
  Fixture f;
  ASSERT_TRUE(uitest::ShowActive(f.list));
  f.owner.answer = 0;

  f.Click(2, 2);
  CEditItem* edit = f.Editor<CEditItem>();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
  ASSERT_TRUE(uitest::WaitUntil([&] { return edit->hasFocus(); }));
  // Without this the cell would end as "4520", as the old "20" would stay behind the typed digits.
  edit->selectAll();
  QTest::keyClicks(edit, "45");
  QTest::keyClick(edit, Qt::Key_Return);
  // The editor must be gone before the cell and the logs are read.
  ASSERT_TRUE(uitest::WaitUntil([&] { return f.Editor<CEditItem>() == nullptr; }));
  EXPECT_EQ(f.list.GetItemText(2, 2), "45");
  ASSERT_EQ(f.list.ends.size(), 1u);
  EXPECT_TRUE(f.list.ends[0].hasText);
  ASSERT_EQ(f.owner.ends.size(), 1u);
  EXPECT_EQ(f.owner.ends[0].item, 2);
  EXPECT_EQ(f.owner.ends[0].column, 2);

  f.Click(0, 2);
  edit = f.Editor<CEditItem>();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(uitest::WaitUntil([&] { return edit->hasFocus(); }));
  // The editor now reads "9990"; Escape must discard that and leave the cell at "0".
  QTest::keyClicks(edit, "999");
  QTest::keyClick(edit, Qt::Key_Escape);
  ASSERT_TRUE(uitest::WaitUntil([&] { return f.Editor<CEditItem>() == nullptr; }));
  EXPECT_EQ(f.list.GetItemText(0, 2), "0");
  ASSERT_EQ(f.list.ends.size(), 2u);
  EXPECT_FALSE(f.list.ends[1].hasText);  // a null text: cancelled
  EXPECT_EQ(f.list.ends[1].item, 0);
  ASSERT_EQ(f.owner.ends.size(), 2u);  // the owner hears of it all the same
  EXPECT_EQ(f.owner.ends[1].column, 2);
}

TEST(EditList, ADropDownEndsWithTheChosenEntryOrWithNothing) {
  Fixture f;
  ASSERT_TRUE(uitest::ShowActive(f.list));
  f.owner.answer = 1;
  f.owner.choices = {"Zoom Out", "zoom in", "Focus Near", "Focus Far"};

  // The cell's "Zoom In" selects "zoom in" (prefix, any case); one down.
  f.Click(0, 1);
  CComboItem* combo = f.Editor<CComboItem>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentIndex(), 1);
  ASSERT_TRUE(uitest::WaitUntil([&] { return combo->view()->isVisible(); }));
  // From entry 1 the highlight moves to entry 2, "Focus Near", and Return takes it.
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Return);
  ASSERT_TRUE(uitest::WaitUntil([&] { return f.Editor<CComboItem>() == nullptr; }));
  EXPECT_EQ(f.list.GetItemText(0, 1), "Focus Near");
  ASSERT_EQ(f.owner.ends.size(), 1u);
  EXPECT_EQ(f.owner.ends[0].value, 2);  // the choice's position

  // Escape in the dropped list: cancelled, the cell keeps its text.
  f.Click(1, 1);
  combo = f.Editor<CComboItem>();
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(uitest::WaitUntil([&] { return combo->view()->isVisible(); }));
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Escape);
  ASSERT_TRUE(uitest::WaitUntil([&] { return f.Editor<CComboItem>() == nullptr; }));
  EXPECT_EQ(f.list.GetItemText(1, 1), "Zoom In");
  // The second record is the cancelled edit: a null text at the list, yet still a call to the
  // owner.
  ASSERT_EQ(f.list.ends.size(), 2u);
  EXPECT_FALSE(f.list.ends[1].hasText);
  EXPECT_EQ(f.owner.ends.size(), 2u);

  // A cell text no choice begins with: nothing chosen, nothing reported.
  f.list.SetItemText(2, 1, "Preset 7");
  f.Click(2, 1);
  combo = f.Editor<CComboItem>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentIndex(), -1);
  ASSERT_TRUE(uitest::WaitUntil([&] { return combo->view()->isVisible(); }));
  QTest::keyClick(combo->view(), Qt::Key_Escape);
  ASSERT_TRUE(uitest::WaitUntil([&] { return f.Editor<CComboItem>() == nullptr; }));
  // Both counts stay at 2 from the edits before: with no entry selected, closing the list calls
  // neither the list's end method nor the owner.
  EXPECT_EQ(f.list.ends.size(), 2u);
  EXPECT_EQ(f.owner.ends.size(), 2u);
  EXPECT_EQ(f.list.GetItemText(2, 1), "Preset 7");
}

TEST(EditList, TwentyEightChoicesAndMoreScroll) {
  const struct {
    int choices;
    bool scrolls;
  } rows[] = {{3, false}, {27, false}, {28, true}, {40, true}};
  for (const auto& r : rows) {
    Fixture f;
    ASSERT_TRUE(uitest::ShowActive(f.list));
    // Opens the drop-down directly, without a click, so the owner's callback plays no part here.
    CComboItem* combo = f.list.ComboCell(0, 1, Choices(r.choices));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->HasVerticalScrollBar(), r.scrolls) << r.choices;
    EXPECT_EQ(combo->count(), r.choices);
  }
}

TEST(EditList, AnotherColumnsEditCutsTheFirstColumnTo15Characters) {
  Fixture f;
  const std::string longName = "Joystick button number 12";  // 25 characters
  const std::string hebrewName =
      "\xd7\x90\xd7\x91\xd7\x92\xd7\x93\xd7\x94\xd7\x95\xd7\x96\xd7\x97"
      "\xd7\x98\xd7\x99\xd7\x9a\xd7\x9b\xd7\x9c\xd7\x9d\xd7\x9e\xd7\x9f";  // 16
  f.list.SetItemText(0, 0, longName);
  f.list.SetItemText(1, 0, hebrewName);
  std::string text = "Focus";
  // Called directly with no editor open: the cut belongs to the end of an edit and hangs on the
  // column and on a text being given.
  f.list.OnEndLabelEdit(0, 1, &text, 0);
  EXPECT_EQ(f.list.GetItemText(0, 0), "Joystick button");
  f.list.OnEndLabelEdit(1, 2, &text, 0);
  // The limit counts characters, not bytes. Each of these letters takes two bytes in UTF-8, so 16
  // letters are 32 bytes and the 15 kept are 30; a cut at 15 bytes would split the eighth letter.
  EXPECT_EQ(f.list.GetItemText(1, 0), hebrewName.substr(0, 30));  // whole characters
  // Editing the first column itself, or a cancelled edit, cuts nothing.
  f.list.SetItemText(2, 0, longName);
  f.list.OnEndLabelEdit(2, 1, nullptr, 0);
  EXPECT_EQ(f.list.GetItemText(2, 0), longName);
  f.list.OnEndLabelEdit(2, 0, &longName, 0);
  EXPECT_EQ(f.list.GetItemText(2, 0), longName);
  // A row that is gone is not written.
  f.list.OnEndLabelEdit(7, 1, &text, 0);
  f.list.OnEndLabelEdit(-1, 1, &text, 0);
  EXPECT_EQ(f.list.GetItemCount(), 3);
}

TEST(EditList, ACellScrolledOutToTheLeftIsScrolledBackForItsEditor) {
  Fixture f;
  // Narrower than the 380 pixels of the columns, so that the list can scroll sideways.
  f.list.resize(200, 200);
  ASSERT_TRUE(uitest::ShowActive(f.list));
  f.list.horizontalScrollBar()->setValue(f.list.horizontalScrollBar()->maximum());
  ASSERT_LT(f.Cell(0, 1).left(), 0);
  CEditItem* edit = f.list.EditCell(0, 1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->x(), 0);
  EXPECT_EQ(f.Cell(0, 1).left(), 0);
  // Cut at the viewport's right edge.
  EXPECT_EQ(edit->geometry().right(), std::min(f.Cell(0, 1).right(), f.list.viewport()->width() - 1));
  // A row or column outside the list gives null and no editor: there are three rows and three
  // columns.
  EXPECT_EQ(f.list.EditCell(5, 1), nullptr);
  EXPECT_EQ(f.list.ComboCell(0, 9, Choices(2)), nullptr);
}

TEST(EditList, DeleteRemovesTheCurrentRowAndNoCallbackMeansNoEditor) {
  Fixture f;
  // Takes away the callback the fixture had set.
  f.list.SetBeginEditCallback(nullptr, nullptr);
  ASSERT_TRUE(uitest::ShowActive(f.list));
  f.Click(1, 1);
  EXPECT_EQ(f.Editor<CEditItem>(), nullptr);
  EXPECT_EQ(f.Editor<CComboItem>(), nullptr);
  // The click still makes its row current, and Delete depends on that.
  EXPECT_EQ(f.list.currentIndex().row(), 1);
  QTest::keyClick(&f.list, Qt::Key_Delete);
  ASSERT_EQ(f.list.GetItemCount(), 2);
  // The row below has moved up into the place of the deleted "Button 2".
  EXPECT_EQ(f.list.GetItemText(1, 0), "Button 3");
  // Rows carry a check box in the first column.
  EXPECT_TRUE(f.list.SetCheck(0, TRUE));
  EXPECT_TRUE(f.list.GetCheck(0));
  EXPECT_FALSE(f.list.GetCheck(1));
  EXPECT_FALSE(f.list.SetCheck(5, TRUE));
}
