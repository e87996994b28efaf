// Helpers of the kit's window tests: a shown, active top-level window and
// waits on the event loop with a long cap (a loaded machine is slow).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include "support/QtApp.h"

namespace uitest {

// First base of a fixture whose members are widgets.
struct QtAppFirst {
  QtAppFirst() { clienttest::EnsureQtApp(); }
};

template <typename F>
bool WaitUntil(F f, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!f()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// Shows w as the active window, so focus changes arrive as they would on
// a desktop.
inline bool ShowActive(QWidget& w) {
  clienttest::EnsureQtApp();
  w.show();
  QApplication::setActiveWindow(&w);
  return QTest::qWaitForWindowActive(&w, 20000);
}

}  // namespace uitest
