// Tests that paint, measure text or list screens need one Qt application
// per program; it lives until the program ends.
#pragma once

#include <QApplication>

#include <chrono>
#include <thread>

namespace clienttest {

inline void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "clienttest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Runs the application's events for about `ms`, as a window's owner would.
inline void PumpQt(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace clienttest
