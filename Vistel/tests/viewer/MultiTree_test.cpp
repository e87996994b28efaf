// The multi-select tree under synthetic mouse and key input: when a press
// on a selected item decides, what a drag takes along, collapsing a
// branch with the caret, the parent's veto, and the rubber band.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <set>
#include <string>
#include <vector>

#include "Vistel/viewer/MultiTree.h"
#include "support/QtApp.h"

using vistel::CMultiTree;

namespace {

// Root "R" with the children A to E, expanded, on screen.
struct CTreeRig {
  // The application before the first widget.
  struct CQtFirst {
    CQtFirst() { clienttest::EnsureQtApp(); }
  } qt;
  CTreeRig() {
    tree.resize(300, 300);
    root = new QTreeWidgetItem(&tree, QStringList("R"));
    for (const char* name : {"A", "B", "C", "D", "E"}) new QTreeWidgetItem(root, QStringList(name));
    root->setExpanded(true);
    tree.show();
    QApplication::processEvents();
    QObject::connect(&tree, &CMultiTree::BeginDrag, [this](QTreeWidgetItem* item, QPoint) {
      dragged = item->text(0).toStdString() + " with " + Selected();
    });
    QObject::connect(&tree, &CMultiTree::SelChanged, [this](QTreeWidgetItem* item, bool on) {
      changes.push_back(item->text(0).toStdString() + (on ? "+" : "-"));
    });
  }
  QTreeWidgetItem* Item(const char* name) {
    const QList<QTreeWidgetItem*> found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found[0];
  }
  // On the item's label, or on the empty end of its row.
  QPoint Label(const char* name) {
    const QRect r = tree.visualItemRect(Item(name));
    return QPoint(r.left() + 4, r.center().y());
  }
  QPoint RowEnd(const char* name) {
    const QRect r = tree.visualItemRect(Item(name));
    return QPoint(r.right() - 10, r.center().y());
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
             Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, at, tree.viewport()->mapToGlobal(at), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, mods);
    QApplication::sendEvent(tree.viewport(), &e);
  }
  void Click(const char* name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, Label(name), mods);
    Mouse(QEvent::MouseButtonRelease, Label(name), mods);
  }
  // The selected items, in display order ("A,C").
  std::string Selected() {
    std::vector<QTreeWidgetItem*> items;
    tree.CollectSelected(items);
    std::string out;
    for (QTreeWidgetItem* it : items) out += (out.empty() ? "" : ",") + it->text(0).toStdString();
    return out;
  }
  std::string Caret() { return tree.currentItem() ? tree.currentItem()->text(0).toStdString() : "none"; }

  CMultiTree tree;
  QTreeWidgetItem* root = nullptr;
  std::string dragged;
  std::vector<std::string> changes;
};

}  // namespace

TEST(MultiTree, APressOnASelectedItemDecidesOnButtonUpSoADragTakesTheWholeSelection) {
  const struct {
    Qt::KeyboardModifiers mods;
    bool drag;
    const char* afterPress;
    const char* atEnd;
    const char* dragged;
  } cases[] = {
      // Ctrl+click deselects, but only when the button comes up.
      {Qt::ControlModifier, false, "A,B,C", "A,C", ""},
      {Qt::ControlModifier, true, "A,B,C", "A,B,C", "B with A,B,C"},
      // A plain click keeps the others until the button comes up.
      {Qt::NoModifier, false, "A,B,C", "B", ""},
      {Qt::NoModifier, true, "A,B,C", "A,B,C", "B with A,B,C"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.drag ? "drag " : "click ") + (k.mods ? "Ctrl" : "plain"));
    CTreeRig rig;
    rig.Click("A");
    rig.Click("C", Qt::ShiftModifier);
    ASSERT_EQ(rig.Selected(), "A,B,C");
    rig.Mouse(QEvent::MouseButtonPress, rig.Label("B"), k.mods);
    EXPECT_EQ(rig.Selected(), k.afterPress);
    if (k.drag) {
      rig.Mouse(QEvent::MouseMove, rig.Label("B") + QPoint(0, 3 * QApplication::startDragDistance()), k.mods);
      EXPECT_EQ(rig.dragged, k.dragged);
    }
    rig.Mouse(QEvent::MouseButtonRelease, rig.Label("B") + QPoint(0, k.drag ? 30 : 0), k.mods);
    EXPECT_EQ(rig.Selected(), k.atEnd);
    EXPECT_EQ(rig.dragged, k.dragged);
    EXPECT_EQ(rig.Caret(), "B");
  }
}

TEST(MultiTree, ShiftAndCtrlClicksAndArrowKeysExtendOrMoveTheSelection) {
  CTreeRig rig;
  rig.Click("B");
  rig.Click("D", Qt::ShiftModifier);
  EXPECT_EQ(rig.Selected(), "B,C,D");
  // The range keeps its anchor; Ctrl adds to it instead of replacing.
  rig.Click("A", Qt::ShiftModifier);
  EXPECT_EQ(rig.Selected(), "A,B");
  rig.Click("E", Qt::ControlModifier);
  EXPECT_EQ(rig.Selected(), "A,B,E");
  // Ctrl+arrow moves only the caret; Shift+arrow spans from the anchor
  // the first Shift+click set.
  QTest::keyClick(&rig.tree, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(rig.Caret(), "D");
  EXPECT_EQ(rig.Selected(), "A,B,E");
  QTest::keyClick(&rig.tree, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(rig.Selected(), "B,C");
  QTest::keyClick(&rig.tree, Qt::Key_Down);
  EXPECT_EQ(rig.Selected(), "D");
  EXPECT_EQ(rig.Caret(), "D");
}

TEST(MultiTree, CollapsingTheCaretsBranchLeavesNoHiddenSelection) {
  const struct {
    bool rootSelected;
    const char* selected;
    const char* caret;
  } cases[] = {
      {false, "", "none"},  // the caret was the only selection: nothing is left
      {true, "R", "R"},     // the collapsed item is selected: it takes the caret
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.rootSelected);
    CTreeRig rig;
    if (k.rootSelected) rig.Click("R");
    rig.Click("C", k.rootSelected ? Qt::ControlModifier : Qt::NoModifier);
    // A press on the expand button.
    const QRect r = rig.tree.visualItemRect(rig.root);
    rig.Mouse(QEvent::MouseButtonPress, QPoint(r.left() - rig.tree.indentation() / 2, r.center().y()));
    rig.Mouse(QEvent::MouseButtonRelease, QPoint(r.left() - rig.tree.indentation() / 2, r.center().y()));
    ASSERT_FALSE(rig.root->isExpanded());
    EXPECT_EQ(rig.Selected(), k.selected);
    EXPECT_FALSE(rig.Item("C")->isSelected());
    EXPECT_EQ(rig.Caret(), k.caret);
  }
}

TEST(MultiTree, AVetoedSelectionChangeKeepsTheItemAsItWasAndIsNotReported) {
  CTreeRig rig;
  rig.Click("A");
  rig.changes.clear();
  // The parent refuses to let A go and to take C.
  rig.tree.m_selChanging = [&](QTreeWidgetItem* item, bool on) {
    EXPECT_TRUE(rig.tree.IsNotifying());
    return (item->text(0) == "A" && !on) || (item->text(0) == "C" && on);
  };
  rig.Click("B");
  EXPECT_EQ(rig.Selected(), "A,B");
  rig.Click("C", Qt::ControlModifier);
  EXPECT_EQ(rig.Selected(), "A,B");
  EXPECT_EQ(rig.Caret(), "C");
  EXPECT_EQ(rig.changes, std::vector<std::string>{"B+"});
  EXPECT_FALSE(rig.tree.IsNotifying());
}

TEST(MultiTree, ABandOverRowsSelectsThemAndWithCtrlInvertsWhatWasSelected) {
  const struct {
    Qt::KeyboardModifiers mods;
    const char* overBC;  // the band over B and C
    const char* overB;   // then pulled back over B alone
    const char* atEnd;
  } cases[] = {
      {Qt::NoModifier, "B,C", "B", "B"},
      {Qt::ControlModifier, "A,B", "A,B,C", "A,B,C"},
      {Qt::ShiftModifier, "A,B,C", "A,B", "A,B"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mods));
    CTreeRig rig;
    int clicks = 0;
    QObject::connect(&rig.tree, &CMultiTree::Clicked, [&] { ++clicks; });
    rig.Click("A");
    rig.Click("C", Qt::ControlModifier);
    ASSERT_EQ(rig.Selected(), "A,C");
    clicks = 0;
    // From the empty end of B's row down into C's.
    rig.Mouse(QEvent::MouseButtonPress, rig.RowEnd("B"), k.mods);
    EXPECT_EQ(rig.Selected(), "A,C") << "nothing before the mouse moves";
    rig.Mouse(QEvent::MouseMove, rig.RowEnd("C"), k.mods);
    EXPECT_EQ(rig.Selected(), k.overBC);
    rig.Mouse(QEvent::MouseMove, rig.RowEnd("B") + QPoint(-20, 0), k.mods);
    EXPECT_EQ(rig.Selected(), k.overB);
    rig.Mouse(QEvent::MouseButtonRelease, rig.RowEnd("B") + QPoint(-20, 0), k.mods);
    EXPECT_EQ(rig.Selected(), k.atEnd);
    EXPECT_EQ(clicks, 1);
  }
}

TEST(MultiTree, AClickOnEmptySpaceClearsAndEscapeEndsABandWithNothingSelected) {
  CTreeRig rig;
  rig.Click("A");
  rig.Click("B", Qt::ControlModifier);
  rig.Mouse(QEvent::MouseButtonPress, rig.RowEnd("D"));
  rig.Mouse(QEvent::MouseButtonRelease, rig.RowEnd("D"));
  EXPECT_EQ(rig.Selected(), "");

  rig.Click("A");
  rig.Mouse(QEvent::MouseButtonPress, rig.RowEnd("B"), Qt::ControlModifier);
  rig.Mouse(QEvent::MouseMove, rig.RowEnd("D"), Qt::ControlModifier);
  ASSERT_EQ(rig.Selected(), "A,B,C,D");
  QTest::keyClick(&rig.tree, Qt::Key_Escape);
  EXPECT_EQ(rig.Selected(), "");
  // The band is over: the release and later moves select nothing.
  rig.Mouse(QEvent::MouseMove, rig.RowEnd("E"), Qt::ControlModifier);
  rig.Mouse(QEvent::MouseButtonRelease, rig.RowEnd("E"), Qt::ControlModifier);
  EXPECT_EQ(rig.Selected(), "");
}

TEST(MultiTree, WithMultipleSelectionOffOnlyTheCaretStaysAndClicksSelectOneItem) {
  CTreeRig rig;
  rig.Click("A");
  rig.Click("C", Qt::ControlModifier);
  EXPECT_TRUE(rig.tree.EnableMultiSelection(FALSE));
  EXPECT_EQ(rig.Selected(), "C");
  rig.changes.clear();
  QTest::mouseClick(rig.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, rig.Label("B"));
  QTest::mouseClick(rig.tree.viewport(), Qt::LeftButton, Qt::ShiftModifier, rig.Label("E"));
  EXPECT_EQ(rig.tree.CountSelected(), 1);
  EXPECT_EQ(rig.changes.back(), rig.Selected() + "+") << "the parent still hears every change";
  EXPECT_FALSE(rig.tree.EnableMultiSelection(TRUE));
}

TEST(MultiTree, TheRightButtonSelectsAnUnselectedItemAloneAndWithCtrlChangesNothing) {
  const struct {
    const char* item;
    Qt::KeyboardModifiers mods;
    const char* selected;
    const char* caret;
  } cases[] = {
      {"D", Qt::NoModifier, "D", "D"},           // not selected: it alone
      {"B", Qt::NoModifier, "A,B,C", "B"},       // selected: the menu is for all of them
      {"D", Qt::ControlModifier, "A,B,C", "C"},  // Ctrl: nothing changes
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.item);
    CTreeRig rig;
    int rclicks = 0;
    QObject::connect(&rig.tree, &CMultiTree::RClicked, [&] { ++rclicks; });
    rig.Click("A");
    rig.Click("C", Qt::ShiftModifier);
    rig.Mouse(QEvent::MouseButtonPress, rig.Label(k.item), k.mods, Qt::RightButton);
    rig.Mouse(QEvent::MouseButtonRelease, rig.Label(k.item), k.mods, Qt::RightButton);
    EXPECT_EQ(rig.Selected(), k.selected);
    EXPECT_EQ(rig.Caret(), k.caret);
    EXPECT_EQ(rclicks, 1);
  }
}
