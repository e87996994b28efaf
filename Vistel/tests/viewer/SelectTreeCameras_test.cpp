// The "Copy to ..." dialog under real clicks on its check boxes: a
// server's box takes its cameras along, a camera's box only itself, OK
// returns exactly the checked cameras and Cancel nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

#include "Vistel/viewer/SelectTreeCamerasDlg.h"
#include "support/QtApp.h"

using vistel::CSelectTreeCamerasDlg;
using vistel::SelectServerCameras;
using Selection = std::map<int, std::vector<int>>;

namespace {

// Servers 1 and 2 shown, server 3 not.
struct CDlgRig {
  // The application before the first widget.
  struct CQtFirst {
    // Qt ends the program if a widget is built before the application. Members are built in the
    // order they are declared, so qt has to stay above dlg.
    CQtFirst() { clienttest::EnsureQtApp(); }
  } qt;
  // Server 3 has a name and a camera but is marked as not shown. The dialog is shown and its
  // events handled here, because Check needs a tree that is already laid out.
  CDlgRig() {
    std::map<int, SelectServerCameras> servers;
    servers[1].cameras = {{10, "Front"}, {11, "Back"}, {12, "Side"}};
    servers[2].cameras = {{20, "Gate"}};
    servers[3].cameras = {{30, "Roof"}};
    servers[3].bShown = false;
    dlg.SetInputs({{1, "R1(10.0.0.1)"}, {2, "10.0.0.2"}, {3, "R3(10.0.0.3)"}}, servers, 1);
    dlg.resize(300, 300);
    dlg.show();
    QApplication::processEvents();
  }
  // A click on the item's check box.
  void Check(QTreeWidgetItem* item) {
    // Asks the style where it draws the box, so the click does not depend on the theme's margins.
    // The item has to be visible, with its parent expanded, or its rectangle is empty. The click
    // toggles: a second Check clears the box.
    QTreeWidget* tree = dlg.Tree();
    QStyleOptionViewItem opt;
    opt.initFrom(tree->viewport());
    opt.rect = tree->visualItemRect(item);
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                   QStyleOptionViewItem::HasDecoration;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
  }
  bool Checked(QTreeWidgetItem* item) { return item->checkState(0) == Qt::Checked; }
  Selection Result() {
    // Starts with an entry no server has, so a GetSelection that only added to the map, or left it
    // alone on Cancel, would be noticed.
    Selection out{{99, {99}}};
    dlg.GetSelection(out);
    return out;
  }
  CSelectTreeCamerasDlg dlg;
};

}  // namespace

TEST(SelectTreeCameras, OnlyShownServersAreListedWithTheirCamerasInIdOrder) {
  CDlgRig rig;
  QTreeWidget* tree = rig.dlg.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "R1(10.0.0.1)");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "10.0.0.2");
  EXPECT_EQ(rig.dlg.ServerItem(3), nullptr);
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 3);
  // The third child is camera 12, the highest id of server 1.
  EXPECT_EQ(tree->topLevelItem(0)->child(2)->text(0), "Side");
  EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
}

TEST(SelectTreeCameras, AServersBoxChecksAndClearsAllItsCamerasOnly) {
  CDlgRig rig;
  rig.Check(rig.dlg.ServerItem(1));
  for (int c : {10, 11, 12}) EXPECT_TRUE(rig.Checked(rig.dlg.CameraItem(1, c))) << c;
  EXPECT_FALSE(rig.Checked(rig.dlg.CameraItem(2, 20)));
  // A camera cleared by hand leaves the server's box checked.
  rig.Check(rig.dlg.CameraItem(1, 10));
  EXPECT_FALSE(rig.Checked(rig.dlg.CameraItem(1, 10)));
  EXPECT_TRUE(rig.Checked(rig.dlg.ServerItem(1)));
  rig.dlg.accept();
  // The server's box is still checked, yet camera 10 is missing: the result comes from the
  // cameras' boxes alone.
  EXPECT_EQ(rig.Result(), (Selection{{1, {11, 12}}}));

  rig.dlg.show();
  // The boxes kept their state while the dialog was closed, so this click clears the server's box.
  // Camera 10, already clear, must stay clear and not be toggled on.
  rig.Check(rig.dlg.ServerItem(1));
  for (int c : {10, 11, 12}) EXPECT_FALSE(rig.Checked(rig.dlg.CameraItem(1, c))) << c;
}

TEST(SelectTreeCameras, SingleChecksLeaveTheServerBoxAndOkReturnsExactlyThem) {
  CDlgRig rig;
  rig.Check(rig.dlg.CameraItem(1, 12));
  rig.Check(rig.dlg.CameraItem(2, 20));
  rig.Check(rig.dlg.CameraItem(1, 10));
  EXPECT_FALSE(rig.Checked(rig.dlg.ServerItem(1)));
  EXPECT_FALSE(rig.Checked(rig.dlg.ServerItem(2)));
  rig.dlg.accept();
  EXPECT_EQ(rig.dlg.result(), QDialog::Accepted);
  // Camera 12 was checked before 10, but the lists are compared in order, so the result has to
  // come by id.
  EXPECT_EQ(rig.Result(), (Selection{{1, {10, 12}}, {2, {20}}}));
}

TEST(SelectTreeCameras, CancelGivesAnEmptySelection) {
  CDlgRig rig;
  rig.Check(rig.dlg.ServerItem(1));
  rig.dlg.accept();
  // Shows that the same dialog did return cameras on OK, so the empty result below is due to
  // Cancel and not to nothing being checked.
  ASSERT_FALSE(rig.Result().empty());
  rig.dlg.show();
  rig.Check(rig.dlg.CameraItem(2, 20));
  rig.dlg.reject();
  EXPECT_EQ(rig.dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(rig.Result().empty());
}
