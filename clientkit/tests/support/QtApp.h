// Tests that paint, measure text or list screens need one Qt application
// per program; it lives until the program ends.
#pragma once

#include <QApplication>

namespace clienttest {

inline void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "clienttest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace clienttest
