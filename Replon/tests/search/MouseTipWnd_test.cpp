// The pointer tip: its size follows the text, and it follows the pointer on
// its timer whether the pointer moves over the timeline or not.
#include "Replon/search/MouseTipWnd.h"

#include <gtest/gtest.h>

#include "clientkit/tests/support/QtApp.h"

namespace {

TEST(MouseTip, FollowsThePointerOnItsTimerAndShrinksOnAnEmptyText) {
  clienttest::EnsureQtApp();
  QWidget owner;
  replon::CMouseTipWnd tip(&owner, false);
  QPoint pointer(300, 200);
  tip.SetPointerSource([&] { return pointer; });
  tip.SetText("12:34:56");
  tip.OnTimer();  // hidden: stays where it was
  EXPECT_EQ(tip.geometry(), QRect(0, 0, 1, 1));

  tip.Show(true);
  tip.OnTimer();
  const QRect shown = tip.geometry();
  EXPECT_EQ(shown.topLeft(), QPoint(300 + 2 * replon::CMouseTipWnd::kCursorWidth / 3, 200));
  EXPECT_GT(shown.width(), 8);
  EXPECT_GT(shown.height(), 6);

  pointer = QPoint(40, 50);  // no mouse event: the next tick moves it
  tip.OnTimer();
  EXPECT_EQ(tip.geometry().topLeft(), QPoint(40 + 2 * replon::CMouseTipWnd::kCursorWidth / 3, 50));
  EXPECT_EQ(tip.geometry().size(), shown.size());

  tip.SetText("");
  tip.OnTimer();
  EXPECT_EQ(tip.geometry().size(), QSize(0, 0));
  EXPECT_TRUE(tip.Shown());

  tip.SetText("Camera 12 at the loading bay");
  tip.OnTimer();
  EXPECT_GT(tip.geometry().width(), shown.width());
}

}  // namespace
