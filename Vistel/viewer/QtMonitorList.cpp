// The monitor list of the viewers: the application's screens.
#include <QGuiApplication>
#include <QScreen>
#include <atomic>

#include "Vistel/viewer/LiveViewerModel.h"

namespace vistel {

namespace {

class CScreenList : public IMonitorList {
 public:
  std::vector<MonitorArea> Monitors() const override {
    std::vector<MonitorArea> out;
    // Screens are known only once an application object exists; before that the list is empty.
    if (QGuiApplication::instance() == nullptr) return out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
      const QRect g = s->geometry();
      // Right and bottom are exclusive, as RECT expects. QRect::right() would be one less: left
      // 1920 and width 1920 give 3840, not 3839.
      out.push_back({RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, s == primary});
    }
    return out;
  }
};

std::atomic<const IMonitorList*> g_testList{nullptr};

}  // namespace

const IMonitorList& ProcessMonitors() {
  static const CScreenList screens;
  const IMonitorList* test = g_testList.load();
  return test != nullptr ? *test : screens;
}

// The list is not owned and must outlive its use; null brings the real screens back.
void SetMonitorListForTest(const IMonitorList* list) { g_testList = list; }

}  // namespace vistel
