#include "clientkit/script/ScriptHostChannel.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "clientkit/platform/OwnerSocket.h"
#include "clientkit/script/ScriptHostDialog.h"
#include "clientkit/script/ScriptHostInput.h"
#include "clientkit/script/ScriptHostOutput.h"
#include "clientkit/script/ScriptHostRequest.h"

namespace clientkit::scripthost {

namespace {

// A dialog's or a menu's own loop runs, nested in the host's. A window
// modal to the page that is only shown (a progress window) runs none: the
// page's script goes on as before.
bool InNestedLoop() { return QThread::currentThread()->loopLevel() > 0; }

// Calls back, once the event is through, whenever a modal window or a menu
// shows or hides: that changes who takes the next queued line, and whether
// a nested loop must carry the bus.
class CModalWatch : public QObject {
 public:
  explicit CModalWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWidgetType()) {
      const QWidget* w = static_cast<QWidget*>(object);
      if (w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup)) QTimer::singleShot(0, this, m_changed);
    }
    return false;
  }

 private:
  std::function<void()> m_changed;
};

}  // namespace

bool ServeChannel(const ScriptHostSpec& spec, IScriptControl& control, clientkit::CMessageLoop& loop, int listenFd,
                  int in) {
  ChannelInput input;
  bool running = true;
  std::unique_ptr<QSocketNotifier> notifier, listener;
  // While a dialog is modal its own loop runs: the channel is read and the
  // bus dispatched from there, so the channel's user can answer it.
  auto pumpInDialog = [&] {
    if (!InNestedLoop() || QApplication::activeModalWidget() == nullptr) return;
    // One answer per dialog: the next line waits for the next dialog.
    while (!input.lines.empty() && !Answered(ActiveDialog())) {
      const std::string line = input.lines.front();
      input.lines.pop_front();
      HandleQueued(spec, control, line, true);
    }
    if (input.ended) {
      while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
      }
    }
  };
  // The loop sleeps in the toolkit's wait until there is work: a line, a
  // client at the socket, a message on the bus or the bus's next timer.
  // Nothing wakes it on a period of its own.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  QTimer busTimer;
  busTimer.setSingleShot(true);
  busTimer.setTimerType(Qt::PreciseTimer);
  auto armBusTimer = [&] {
    const int ms = loop.NextTimerMs();
    if (ms < 0) {
      busTimer.stop();
    } else if (!busTimer.isActive() || busTimer.remainingTime() > ms) {
      busTimer.start(ms);
    }
  };
  // A menu's loop (QMenu::exec) is nested as a dialog's is: the bus goes on
  // under it too, or the pictures and the clock stand still while it is open.
  auto pumpModal = [&] {
    if (!InNestedLoop()) return;
    if (QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr) return;
    loop.DispatchPending();
    pumpInDialog();
    armBusTimer();
  };
  loop.SetWakeHandler([dispatcher] { dispatcher->wakeUp(); });
  const QMetaObject::Connection onAwake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, pumpModal);
  QObject::connect(&busTimer, &QTimer::timeout, pumpModal);
  auto modalWatch = std::make_unique<CModalWatch>(pumpModal);
  auto watch = [&](int fd) {
    input.Reset(fd);
    notifier.reset();
    if (fd < 0) return;
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
      input.ReadNow();
      if (input.ended) notifier->setEnabled(false);
      pumpInDialog();
    });
  };
  if (listenFd >= 0) {
    listener = std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read);
    QObject::connect(listener.get(), &QSocketNotifier::activated, [&] {
      if (in >= 0) return;
      // Only the user who runs the host may drive it.
      const int client = AcceptOwnerPeer(listenFd);
      if (client < 0) return;
      ForgetStates();
      in = client;
      SetOutputFd(client);
      listener->setEnabled(false);
      watch(in);
    });
  }
  watch(in);
  while (running) {
    loop.DispatchPending();
    QApplication::processEvents();
    while (running && !input.lines.empty()) {
      const std::string line = input.lines.front();
      input.lines.pop_front();
      running = HandleQueued(spec, control, line, false);
    }
    if (!running) break;
    if (input.ended) {
      if (listenFd < 0) break;  // end of input: the page is left
      ::close(in);
      in = -1;
      SetOutputFd(-1);
      watch(-1);
      listener->setEnabled(true);
      continue;
    }
    armBusTimer();
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Nothing of the loop runs while the control goes.
  QObject::disconnect(onAwake);
  busTimer.stop();
  busTimer.disconnect();
  modalWatch.reset();
  loop.SetWakeHandler(nullptr);
  listener.reset();
  notifier.reset();
  return running;
}

}  // namespace clientkit::scripthost
