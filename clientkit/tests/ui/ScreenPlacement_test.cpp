// Top-level windows placed wholly inside the screen's work area, their
// frame counted.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "clientkit/ui/ScreenPlacement.h"
#include "support/QtApp.h"

using clientkit::ClientRectInside;

TEST(ScreenPlacement, AWindowIsShrunkAndMovedInsideWithItsFrame) {
  const QRect work(0, 0, 1600, 1000);
  const QMargins frame(4, 28, 4, 4);
  const struct {
    const char* what;
    QRect client, placed;
  } cases[] = {
      {"inside: left alone", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"15 px below the bottom", {100, 272, 1000, 739}, {100, 257, 1000, 739}},
      {"off the right", {900, 100, 800, 600}, {796, 100, 800, 600}},
      {"above the top", {100, 0, 800, 600}, {100, 28, 800, 600}},
      {"taller than the screen", {100, 50, 800, 1200}, {100, 28, 800, 968}},
      {"wider than the screen", {-50, 100, 1700, 600}, {4, 100, 1592, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect got = ClientRectInside(c.client, frame, work);
    EXPECT_EQ(got, c.placed) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    const QRect outer = got.marginsAdded(frame);
    EXPECT_TRUE(work.contains(outer)) << "the frame too";
  }
}

TEST(ScreenPlacement, AShownWindowEndsInsideTheWorkArea) {
  clienttest::EnsureQtApp();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget w;
  w.setGeometry(work.left() + 40, work.bottom() - 100, work.width() / 2, work.height());
  clientkit::ShowOnScreen(&w);
  EXPECT_TRUE(work.contains(w.frameGeometry())) << w.frameGeometry().y() << " " << w.frameGeometry().height();
  EXPECT_EQ(w.width(), work.width() / 2) << "wide enough already";
}
