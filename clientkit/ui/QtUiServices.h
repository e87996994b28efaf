// CQtUiServices: the desktop services of a client with windows. The progress
// window is a Qt dialog; the other services are still the headless ones.
//
// The engines name an owner by its message-bus handle (HWND); the windows
// tell the services which widget a handle stands for (SetOwnerWidget). A
// handle that names no widget gives a window without owner.
//
// The engines report progress from their own threads: the progress calls
// may come from any thread and are carried out on the thread that made the
// services (the GUI thread), without waiting for it, so an engine never
// blocks on a busy GUI. A cancel is seen by the next ProgressStep.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clientkit/platform/UiServices.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace clientkit {

// Where a window of size goes to be centred on owner (integer halves).
QPoint CentredOn(const QRect& owner, const QSize& size);
// The time-left text of a window at position of range after elapsedMs; empty
// while nothing can be estimated yet.
std::string RemainingTimeText(DWORD elapsedMs, int position, int range);

// The progress window itself. GUI thread only.
class CQtProgressWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLineWidth = 360;

  CQtProgressWindow(QWidget* owner, const ProgressSpec& spec, std::shared_ptr<std::atomic<bool>> cancelled);

  void SetLine(int line, const std::string& text, bool compactPath);
  void SetPosition(int position);
  // The user cancelled (the button or the window's close box).
  void Cancel();

  QString LineText(int line) const;
  QString TimeText() const;
  QProgressBar* Bar() const { return m_bar; }
  QPushButton* CancelButton() const { return m_cancel; }

 protected:
  void reject() override { Cancel(); }

 private:
  ProgressSpec m_spec;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
  DWORD m_startTick = 0;
  QLabel* m_lines[3] = {nullptr, nullptr, nullptr};
  QLabel* m_time = nullptr;
  QProgressBar* m_bar = nullptr;
  QPushButton* m_cancel = nullptr;
};

class CQtUiServices : public CHeadlessUiServices {
 public:
  // Made on the GUI thread, after the application.
  CQtUiServices();
  ~CQtUiServices() override;

  // False without a Qt application with windows.
  bool ProgressBegin(HWND owner, const ProgressSpec& spec) override;
  void ProgressLine(int line, const std::string& text, bool compactPath) override;
  bool ProgressStep(int position) override;
  void ProgressEnd() override;
  // The toolkit's colour picker, modal (GUI thread).
  bool ColorDialog(HWND owner, uint32_t& colour) override;

  // The widget behind a window handle, for owning progress windows; null
  // forgets the handle. GUI thread; a deleted widget is forgotten by itself.
  void SetOwnerWidget(HWND hwnd, QWidget* widget);

  // The window shown (GUI thread; null when none).
  CQtProgressWindow* ProgressWindow() const { return m_window.data(); }

 private:
  // Runs f on the GUI thread: at once there, queued from other threads.
  void OnGui(std::function<void()> f);

  QObject m_gui;
  QPointer<CQtProgressWindow> m_window;  // GUI thread
  std::map<HWND, QPointer<QWidget>> m_owners;  // GUI thread
  std::mutex m_mu;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
  // Steps come as often as frames: only the latest position waits for the
  // GUI thread, at most one queued call at a time.
  std::atomic<int> m_position{0};
  std::atomic<bool> m_stepQueued{false};
};

}  // namespace clientkit
