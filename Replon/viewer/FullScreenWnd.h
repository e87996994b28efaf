// Full screen for the playback viewer: CFullScreenWnd, the hidden top-level
// window ("Viewer") with the second video grid inside it, and
// CViewerFullScreen, the viewer's switch: it moves the engine's rendering
// from the viewer's own grid to the second one, placed as the 4:3 part of
// the current monitor, and back.
//
// Monitors are the application's screens unless a list is set.
//
// Threads: the UI thread. SetFullScreen waits until the engine has
// attached to the new window.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Replon/viewer/QvScreenWnd.h"

namespace replon {

class CFullScreenWnd : public QWidget {
 public:
  explicit CFullScreenWnd(QWidget* parent = nullptr);
  CQvScreenWnd* Grid() { return m_grid; }
  // Escape released here: called, then the window's default handling.
  std::function<void()> m_onEscape;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  CQvScreenWnd* m_grid;
};

// The monitor rectangles of the application's screens, in their order.
std::vector<RECT> ApplicationMonitorRects();

class CViewerFullScreen {
 public:
  // viewer: the window hidden while full screen is on; mainGrid its grid.
  CViewerFullScreen(QWidget* viewer, CQvScreenWnd* mainGrid);
  ~CViewerFullScreen();
  CViewerFullScreen(const CViewerFullScreen&) = delete;
  CViewerFullScreen& operator=(const CViewerFullScreen&) = delete;

  void SetMonitors(std::vector<RECT> monitors) { m_monitors = std::move(monitors); }
  void SetCurrentMonitor(int index) { m_nMonitor = index; }
  int CurrentMonitor() const { return m_nMonitor; }
  // The viewer's window handle the engine reports to.
  void SetNotifyWindow(clientkit::HWND notify) { m_hNotify = notify; }

  // The grids draw through this route; call before the engine's first
  // window (the renderer's callbacks are set then, never again), then
  // attaches the engine to the main grid.
  BOOL Connect(CH264Player& engine);
  // The Escape handlers and the commands set the flag, then switch.
  void SetFullScreen(int on);
  int m_bFullScreen = 0;
  void OnFullScreen();        // "fullscreen", "BUTTON_FULLSCREEN"
  void OnToggleFullScreen();  // 33119 "Toggle Fullscreen"
  // The viewer's key-up of Escape: true when it left full screen.
  bool OnEscapeUp();

  CFullScreenWnd* Window() { return m_window.get(); }
  CQvScreenWnd* ChildGrid() { return m_window->Grid(); }
  CQvScreenWnd* MainGrid() { return m_main; }

 private:
  RECT MonitorRect() const;

  QWidget* m_viewer;
  CQvScreenWnd* m_main;
  std::unique_ptr<CFullScreenWnd> m_window;
  CGridRoute m_route;
  CH264Player* m_pEngine = nullptr;
  std::vector<RECT> m_monitors;
  int m_nMonitor = 0;
  clientkit::HWND m_hNotify = 0;
};

}  // namespace replon
