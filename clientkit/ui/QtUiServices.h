// CQtUiServices: the desktop services of a client with windows. The progress
// window and the colour picker are Qt dialogs; with a display (onScreen)
// message boxes, file and folder dialogs and the clipboard are the
// toolkit's too, else they stay the headless ones. File and folder dialogs
// may also be asked for without a display (fileDialogs): a host's channel
// answers them there.
//
// Message boxes and file dialogs are modal, on the GUI thread. A box asked
// for from another thread is shown without waiting and answered with its
// default button: an engine thread never waits on a user.
//
// Every message box is also told to the box listener with the answer it
// got, so a host can carry it on its channel.
//
// The engines name an owner by its message-bus handle (HWND); the windows
// tell the services which widget a handle stands for (SetOwnerWidget). A
// handle that names no widget gives a window owned by the main window
// (SetMainWindow), so the window manager keeps it above that window; none
// without one.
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
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clientkit/platform/UiServices.h"
#include "clientkit/platform/WakePipe.h"

class QLabel;
class QProgressBar;
class QPushButton;

class QSocketNotifier;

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

struct QtUiOptions {
  bool onScreen = false;     // message boxes, dialogs and clipboard of the desktop
  bool fileDialogs = false;  // file and folder dialogs without onScreen too
  bool colourDialog = true;  // false: the picker is always cancelled
};

// "Name (*.a)|*.a|Other (*.b)|*.b" as the toolkit's "Name (*.a);;Other (*.b)".
std::string QtFileFilter(const std::string& filter);

// Told of every message box once it is answered: its caption, text, style
// and the answer (IDOK...).
using MessageBoxListener =
    std::function<void(const std::string& caption, const std::string& text, UINT style, int answer)>;

class CQtUiServices : public CHeadlessUiServices {
 public:
  // Made on the GUI thread, after the application.
  explicit CQtUiServices(QtUiOptions options = QtUiOptions());
  ~CQtUiServices() override;

  void SetMessageBoxListener(MessageBoxListener listener) { m_boxListener = std::move(listener); }

  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) override;
  bool OpenFileDialog(HWND owner, FileDialogSpec& spec, std::string& path) override;
  bool SaveFileDialog(HWND owner, FileDialogSpec& spec, std::string& path) override;
  bool FolderDialog(HWND owner, const std::string& title, std::string& folder) override;
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string& text) override;
  bool SetClipboardImage(const UiImage& image) override;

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
  // The window that owns what names no owner of its own (null: none). GUI
  // thread; a deleted window is forgotten by itself.
  void SetMainWindow(QWidget* window) { m_main = window; }

  // The window shown (GUI thread; null when none).
  CQtProgressWindow* ProgressWindow() const { return m_window.data(); }

 private:
  // Runs f on the GUI thread: at once there, queued from other threads.
  void OnGui(std::function<void()> f);
  bool OnGuiThread() const;
  QWidget* Owner(HWND hwnd) const;
  bool RunFileDialog(HWND owner, bool save, FileDialogSpec& spec, std::string& path);

  const QtUiOptions m_options;
  MessageBoxListener m_boxListener;

  // Calls from other threads wait in m_calls for the GUI thread, woken
  // through m_wake: a hand-over through our own lock, not a toolkit event
  // made on the calling thread. The pipe outlives m_gui, which owns its
  // notifier.
  void RunQueuedCalls();
  CWakePipe m_wake;
  QObject m_gui;
  std::mutex m_callsMu;
  std::deque<std::function<void()>> m_calls;   // m_callsMu
  QSocketNotifier* m_wakeNotifier = nullptr;   // child of m_gui
  QPointer<CQtProgressWindow> m_window;        // GUI thread
  std::map<HWND, QPointer<QWidget>> m_owners;  // GUI thread
  QPointer<QWidget> m_main;                    // GUI thread
  std::mutex m_mu;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
  // Steps come as often as frames: only the latest position waits for the
  // GUI thread, at most one queued call at a time.
  std::atomic<int> m_position{0};
  std::atomic<bool> m_stepQueued{false};
};

}  // namespace clientkit
