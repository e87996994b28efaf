// What the tests of the hosts' pages share: a wait that keeps the message
// bus and Qt going, and the channel's side of a control's events, one line
// an event ("ButtonStatusChanged BUTTON_VIEW2x2 3").
#pragma once

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/ScriptControl.h"

namespace clienttest {

template <typename F>
bool PumpUntil(clientkit::CMessageLoop& loop, F done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct ChannelLog {
  std::vector<std::string> lines;
  static void Sink(int, const char* name, const std::vector<clientkit::CtlValue>& args, void* ctx) {
    std::string line = name;
    for (const clientkit::CtlValue& a : args)
      line += " " + (a.type == clientkit::CtlValue::kString ? a.s : std::to_string(a.n));
    static_cast<ChannelLog*>(ctx)->lines.push_back(line);
  }
  bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // Whether a line began with start.
  bool SawStart(const std::string& start) const {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
  std::string Joined() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

}  // namespace clienttest
