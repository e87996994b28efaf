// The patrol setup dialog driven with QTest: points added up to the cap,
// the group-name edit and its UTF-8 limit, the first preset activating a
// group, moves of adjacent selections, presets gone since the patrol was
// stored, and what OK and Cancel leave in the basket.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <cstring>

#include "Vistel/viewer/PTZPatrolDlg.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using vistel::CPTZBasket;
using vistel::CPTZPatrolDlg;

namespace {

// Presets 0..count-1 set, named "P0", "P1", ...
CPTZBasket Basket(int count) {
  // Slots from count on keep what a new basket has. The loop does not check count against the
  // basket's arrays; the tests use at most 32.
  CPTZBasket b;
  for (int i = 0; i < count; ++i) {
    b.m_bPresetSet[i] = true;
    b.m_PresetName[i] = "P" + std::to_string(i);
  }
  return b;
}

// Writes the points as given, repeats and invalid indexes included, since some tests need a
// damaged record. The caller keeps to the 32 points a group holds; entries past the given ones are
// left alone.
void SetPoints(CPTZBasket& b, int group, std::vector<int> points) {
  auto& g = b.m_Patrol.Group[group];
  for (size_t i = 0; i < points.size(); ++i) g.PresetPoint[i] = points[i];
  g.PointCount = static_cast<int>(points.size());
}

std::vector<std::string> Texts(QTreeWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0).toStdString());
  return out;
}

// Rows come out in ascending order whatever order they were selected in, so the result can be
// compared with a plain list.
std::vector<int> Selected(QTreeWidget* list) {
  std::vector<int> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) out.push_back(i);
  return out;
}

// Replaces the current selection. Each row must exist, because topLevelItem returns null for one
// that does not.
void Select(QTreeWidget* list, const std::vector<int>& rows) {
  list->clearSelection();
  for (int r : rows) list->topLevelItem(r)->setSelected(true);
}

// Key presses carrying each character, as a keyboard of any layout sends.
void TypeText(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    // The key code is 0 and the character travels as the event's text, which is what a line edit
    // inserts. sendEvent handles the event before it returns and does not take ownership, so an
    // event on the stack is fine.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// Holds a patrol dialog that is already on screen with the given basket. The basket is set before
// show(), and pending events are processed so that a test can click at once.
struct ShownPatrol {
  explicit ShownPatrol(const CPTZBasket& b) {
    dlg.m_Basket = b;
    dlg.show();
    QApplication::processEvents();
  }
  void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // Members are initialised in the order of declaration, so this has to stay above dlg: a widget
  // cannot be constructed before the QApplication exists. The comma expression runs the call and
  // leaves true as the value.
  bool app = (clienttest::EnsureQtApp(), true);
  CPTZPatrolDlg dlg;
};

}  // namespace

TEST(PatrolDlg, AddingStopsAtThirtyTwoPointsInListOrder) {
  CPTZBasket b = Basket(32);
  // Thirty times the same preset: a group may hold a preset more than once, and two places are
  // left before the cap of 32.
  SetPoints(b, 0, std::vector<int>(30, 7));
  ShownPatrol s(b);
  ASSERT_EQ(s.dlg.PresetList()->topLevelItemCount(), 32);
  ASSERT_EQ(s.dlg.GroupList()->topLevelItemCount(), 30);
  // Three are selected for two free places, given out of order. Rows 3 and 9 fill them and 20, the
  // last in list order, is left out.
  Select(s.dlg.PresetList(), {20, 3, 9});
  s.Click(s.dlg.AddButton());
  const std::vector<std::string> items = Texts(s.dlg.GroupList());
  ASSERT_EQ(items.size(), 32u);
  EXPECT_EQ(items[30], "P3") << "selected items go in list order";
  EXPECT_EQ(items[31], "P9");
  EXPECT_TRUE(Selected(s.dlg.PresetList()).empty()) << "added items are deselected";
  Select(s.dlg.PresetList(), {1});
  s.Click(s.dlg.AddButton());
  EXPECT_EQ(s.dlg.GroupList()->topLevelItemCount(), 32) << "a full group takes no more";
}

TEST(PatrolDlg, GroupNameEditAndItsUtf8Limit) {
  clienttest::CRecordingUiServices ui;
  const QString nine = QString::fromUtf8("日日日日日日日日日");  // 27 bytes
  struct Case {
    const char* name;
    QString start, typed, shown;
    bool refused;
  };
  // A name has 32 bytes with its terminating null, so 31 bytes of text are the most. "Group 1" has
  // 7 characters and takes 23 more to reach 30. Nine characters of 3 bytes make 27: four letters
  // reach 31 and fit, while 27 + 3 + 2 and 27 + 2 + 3 both reach 32 and are taken back.
  const Case cases[] = {
      {"ASCII stops at 30 characters", "", QString(35, 'x'), "Group 1" + QString(23, 'x'), false},
      {"31 bytes fit", nine, "abcd", nine + "abcd", false},
      {"a two-byte letter reaching 32 bytes reverts", nine + "abc", QString::fromUtf8("é"), nine + "abc", true},
      {"a three-byte letter reaching 32 bytes reverts", nine + "ab", QString::fromUtf8("日"), nine + "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPTZBasket b = Basket(2);
    // Cut to 32 bytes with the null, so a start text cannot run over the record. An empty one
    // leaves the dialog to supply "Group 1".
    std::snprintf(b.m_Patrol.Group[0].Name, 32, "%s", c.start.toUtf8().constData());
    ShownPatrol s(b);
    const size_t before = ui.Calls().size();
    // Puts the cursor behind the existing name, so the typed text is appended and replaces
    // nothing.
    QTest::keyClick(s.dlg.NameEdit(), Qt::Key_End);
    TypeText(s.dlg.NameEdit(), c.typed);
    EXPECT_EQ(s.dlg.NameEdit()->text(), c.shown);
    // Taking a letter back brings one message; the stop at 30 characters is silent.
    EXPECT_EQ(ui.Calls().size() - before, c.refused ? 1u : 0u);
    s.Click(s.dlg.OkButton());
    EXPECT_EQ(std::string(s.dlg.m_Basket.m_Patrol.Group[0].Name), c.shown.toStdString()) << "what OK keeps";
  }
  EXPECT_NE(ui.Calls().back().find("MessageBox|"), std::string::npos);
}

TEST(PatrolDlg, FirstPresetOfAnInactivePatrolActivatesItsGroup) {
  struct Case {
    const char* name;
    int active;        // before
    int tab;           // the group edited
    int stored;        // points the edited group already has
    int expectActive;  // after adding one preset
  };
  // Adding activates the edited group under two conditions together: no group is active and the
  // edited one was empty. The second row fails the first condition, the third row the second.
  const Case cases[] = {
      {"none active: the group of the first preset", -1, 2, 0, 2},
      {"another group active: it stays", 0, 2, 0, 0},
      {"none active, the group had points: none", -1, 1, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPTZBasket b = Basket(4);
    b.m_Patrol.ActiveGroupIndex = c.active;
    if (c.stored) SetPoints(b, c.tab, std::vector<int>(static_cast<size_t>(c.stored), 1));
    ShownPatrol s(b);
    s.dlg.Tabs()->setCurrentIndex(c.tab);
    EXPECT_EQ(s.dlg.Model()->Patrol().ActiveGroupIndex, c.active) << "showing a page alone changes nothing";
    Select(s.dlg.PresetList(), {3});
    s.Click(s.dlg.AddButton());
    EXPECT_EQ(s.dlg.Model()->Patrol().ActiveGroupIndex, c.expectActive);
    // The box speaks for the page on view, so it stays clear when another group is the active one.
    EXPECT_EQ(s.dlg.ActiveCheck()->isChecked(), c.expectActive == c.tab);
  }
  // The check box itself: off leaves no group active.
  ShownPatrol s(Basket(2));
  Select(s.dlg.PresetList(), {0});
  s.Click(s.dlg.AddButton());
  ASSERT_TRUE(s.dlg.ActiveCheck()->isChecked());
  s.dlg.ActiveCheck()->click();
  EXPECT_EQ(s.dlg.Model()->Patrol().ActiveGroupIndex, -1);
}

TEST(PatrolDlg, UpAndDownMoveSelectionsPastUnselectedNeighbours) {
  struct Case {
    bool up;
    std::vector<int> selected;
    std::vector<std::string> order;
    std::vector<int> after;
  };
  // A selected row changes places with its neighbour unless that is selected too or the list ends
  // there. Up with {0, 2, 4}: row 0 stays, P2 passes P1, P4 passes P3. Up with {1, 2}: P1 passes
  // P0 and then P2 does, so the block moves as one. Down works the same from the bottom: with {2,
  // 3}, P3 passes P4 first and P2 after it.
  const Case cases[] = {
      {true, {0}, {"P0", "P1", "P2", "P3", "P4"}, {0}},
      {true, {0, 1}, {"P0", "P1", "P2", "P3", "P4"}, {0, 1}},
      {true, {1, 2}, {"P1", "P2", "P0", "P3", "P4"}, {0, 1}},
      {true, {0, 2, 4}, {"P0", "P2", "P1", "P4", "P3"}, {0, 1, 3}},
      {false, {4}, {"P0", "P1", "P2", "P3", "P4"}, {4}},
      {false, {3, 4}, {"P0", "P1", "P2", "P3", "P4"}, {3, 4}},
      {false, {2, 3}, {"P0", "P1", "P4", "P2", "P3"}, {3, 4}},
      {false, {0, 2}, {"P1", "P0", "P3", "P2", "P4"}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.up ? "up" : "down") + " of " + std::to_string(c.selected.size()));
    CPTZBasket b = Basket(5);
    SetPoints(b, 0, {0, 1, 2, 3, 4});
    ShownPatrol s(b);
    Select(s.dlg.GroupList(), c.selected);
    s.Click(c.up ? s.dlg.UpButton() : s.dlg.DownButton());
    EXPECT_EQ(Texts(s.dlg.GroupList()), c.order);
    // The selection goes with the items, so repeated clicks keep moving the same points.
    EXPECT_EQ(Selected(s.dlg.GroupList()), c.after);
    s.Click(s.dlg.OkButton());
    EXPECT_EQ(s.dlg.m_Basket.m_Patrol.Group[0].PresetPoint[0], std::stoi(c.order[0].substr(1)));
  }
}

// Groups as the recorder stored them, with presets cleared since, indexes
// out of range, a count past the points and a name filling all 32 bytes.
TEST(PatrolDlg, PresetsGoneSinceTheStoreVanishFromEveryGroup) {
  CPTZBasket b = Basket(6);
  b.m_bPresetSet[3] = false;
  b.m_PresetName[1] = std::string(100, 'n');
  b.m_PresetName[2] = "\xff\xfe bad";
  // Preset 3 is cleared and 40 and -1 are no presets, so of these six points 1 and 2 remain. Group
  // 2 likewise keeps 5 and 0.
  SetPoints(b, 0, {3, 1, 3, 40, -1, 2});
  SetPoints(b, 2, {5, 3, 0});
  // The count claims far more than the 32 points there are. Those are all 0, a set preset, so 32
  // of them survive.
  b.m_Patrol.Group[1].PointCount = 1000;
  // Fills the whole field and leaves no terminating null.
  std::memset(b.m_Patrol.Group[3].Name, 'g', 32);
  b.m_Patrol.Group[0].Period = 0;
  const CPTZBasket stored = b;
  {
    ShownPatrol s(b);
    EXPECT_EQ(s.dlg.PresetList()->topLevelItemCount(), 5) << "only set presets are offered";
    EXPECT_EQ(s.dlg.GroupList()->topLevelItemCount(), 2);
    EXPECT_EQ(s.dlg.GroupList()->topLevelItem(0)->text(0).size(), 100);
    EXPECT_EQ(s.dlg.PeriodSlider()->value(), 1) << "a period of 0 shows as 1";
    EXPECT_EQ(s.dlg.PeriodLabel()->text().toStdString(), "1 Sec");
    for (int tab : {1, 2, 3}) s.dlg.Tabs()->setCurrentIndex(tab);
    // The last tab visited is 3, so this is the name without its end mark: 31 characters are taken
    // and the edit shows 30 of them, its own limit.
    EXPECT_EQ(s.dlg.Model()->GroupName(), std::string(31, 'g')) << "the name ends inside its record";
    EXPECT_EQ(s.dlg.NameEdit()->text().toStdString(), std::string(30, 'g'));
    EXPECT_EQ(s.dlg.Tabs()->tabText(1).toStdString(), "Group 2");
    s.Click(s.dlg.RemoveButton());  // nothing selected: nothing goes
    s.Click(s.dlg.OkButton());
    const auto& p = s.dlg.m_Basket.m_Patrol;
    EXPECT_EQ(p.Group[0].PointCount, 2);
    EXPECT_EQ(std::vector<int>(p.Group[0].PresetPoint, p.Group[0].PresetPoint + 3), (std::vector<int>{1, 2, 0}))
        << "kept points move up, the rest is zeroed";
    EXPECT_EQ(p.Group[1].PointCount, 32) << "a count past the record reads its 32 points only";
    EXPECT_EQ(p.Group[2].PointCount, 2);
    // This 0 is the kept preset 0 and not a cleared entry, as the count of 2 shows.
    EXPECT_EQ(p.Group[2].PresetPoint[1], 0);
    EXPECT_EQ(std::string(p.Group[1].Name), "Group 2") << "an empty name takes its tab's";
  }
  ShownPatrol cancelled(b);
  cancelled.dlg.Tabs()->setCurrentIndex(2);
  Select(cancelled.dlg.GroupList(), {0});
  cancelled.Click(cancelled.dlg.RemoveButton());
  // Makes sure that the removal did happen in the dialog; otherwise the comparison after Cancel
  // would prove nothing.
  ASSERT_EQ(cancelled.dlg.GroupList()->topLevelItemCount(), 1);
  cancelled.dlg.reject();
  // Compares the whole patrol record, so the dropped presets, the corrected count and the
  // filled-in names must not reach the basket either unless OK is pressed.
  EXPECT_EQ(std::memcmp(&cancelled.dlg.m_Basket.m_Patrol, &stored.m_Patrol, sizeof stored.m_Patrol), 0)
      << "Cancel leaves the basket as it came";
}

TEST(PatrolDlg, PeriodSliderSetsTheGroupsPeriod) {
  CPTZBasket b = Basket(1);
  b.m_Patrol.Group[1].Period = 12;
  ShownPatrol s(b);
  EXPECT_EQ(s.dlg.PeriodSlider()->value(), 5) << "a new basket's period";
  s.dlg.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(s.dlg.PeriodSlider()->value(), 12);
  s.dlg.PeriodSlider()->setFocus();
  // One key press is one step of the slider, from 12 to 13 seconds.
  QTest::keyClick(s.dlg.PeriodSlider(), Qt::Key_Right);
  EXPECT_EQ(s.dlg.PeriodLabel()->text().toStdString(), "13 Sec");
  s.Click(s.dlg.OkButton());
  EXPECT_EQ(s.dlg.m_Basket.m_Patrol.Group[1].Period, 13);
  // Group 0 keeps its own 5 although the slider was moved on the page of group 1.
  EXPECT_EQ(s.dlg.m_Basket.m_Patrol.Group[0].Period, 5);
}
