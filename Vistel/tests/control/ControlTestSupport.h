// What the control tests share: a message loop and a Qt application on the
// test's thread, and an event sink that keeps what the control fired.
#pragma once

#include <string>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "clientkit/platform/MessageBus.h"
#include "support/QtApp.h"

namespace controltest {

struct Fired {
  int dispid;
  std::string name;
  std::vector<vistel::CtlValue> args;
};

struct EventLog {
  std::vector<Fired> events;
  static void Sink(int dispid, const char* name, const std::vector<vistel::CtlValue>& args, void* ctx) {
    static_cast<EventLog*>(ctx)->events.push_back({dispid, name, args});
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const Fired& f : events) n += f.name == name ? 1 : 0;
    return n;
  }
};

struct UiThread {
  UiThread() { clienttest::EnsureQtApp(); }
  clientkit::CMessageLoop loop;
};

}  // namespace controltest
