// CQvScreenWnd: the window the playback engine renders a viewer's video
// grid into. It hands mouse, wheel and key input to its CQvGridModel, pops
// the pane menu, keeps the engine's pane-state messages (1124, 1125 on its
// message-bus handle) and draws the engine's frames; its overlay paints
// over each frame on the engine's render thread.
//
// On an X display with shared memory the window is a native one that Qt
// neither paints nor composes: each frame goes to the X server with one
// put from the buffer the renderer drew it in (X11Put), uncopied.
//
// Threads: the UI thread, except ClientSize, Present and Holds (render
// thread); the frame they share is under m_frameLock.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

#include "Replon/viewer/GridModel.h"
#include "Replon/viewer/GridOverlay.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "base/Mutex.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/render/D3DDevice.h"

namespace replon {

class CQvScreenWnd : public QWidget, public clientkit::IRenderWindow, public IViewerGrid {
 public:
  explicit CQvScreenWnd(QWidget* parent = nullptr);
  ~CQvScreenWnd() override;

  // ---- the grid's operations
  void Attach(int instance) { m_model.Attach(instance); }
  static void ResetPaneStates() { CQvGridModel::ResetPaneStates(); }
  void SetRegionDrawing(int draw, int regionMode) { m_model.SetRegionDrawing(draw, regionMode); }
  void SetDrawRect(const RECT& rect) { m_model.SetDrawRect(rect); }
  void GetDrawRect(RECT& rect) const { m_model.GetDrawRect(rect); }
  void SetRegionRects(const RECT* rects, int count) { m_model.SetRegionRects(rects, count); }
  QRegion GetRegion() const { return m_model.GetRegion(); }
  int GetRegionRects(std::vector<RECT>& out) const { return m_model.GetRegionRects(out); }
  int GetRegionRectsInPicture(std::vector<RECT>& out) const { return m_model.GetRegionRectsInPicture(out); }
  void ClearDrawRect() { m_model.ClearDrawRect(); }
  void ClearRegion() { m_model.ClearRegion(); }

  CQvGridModel& Model() { return m_model; }
  CGridOverlay& Overlay() { return m_overlay; }
  // Where the engine posts 1124 and 1125 (0 without a message loop on
  // this thread).
  clientkit::HWND Hwnd() const { return m_hwnd; }
  // Moves and sizes the window; the renderer reads the size at once.
  void Place(const QRect& rect) override;

  // IViewerGrid: the viewer dialog's view of its grid
  QWidget* Widget() override { return this; }
  void SetInstance(int instance) override { Attach(instance); }
  clientkit::IRenderWindow* RenderWindow() override { return this; }
  clientkit::HWND MessageWindow() override { return m_hwnd; }
  // The pane states go with the recording they were reported for.
  void ClearDrawingCaches() override { ResetPaneStates(); }
  void Repaint() override { update(); }
  void SetNotice(const std::string& text) override;

  // IRenderWindow (render thread)
  QSize ClientSize() const override;
  void Present(const QImage& frame) override;
  bool Holds(const QImage& frame) const override;
  QImage LastFrame() const;
  bool PutsOnScreen() const { return m_bOnScreen; }
  int PresentedFrames() const { return m_nPresented.load(); }

  // Shows a pane menu and answers the command chosen (0: none); tests put
  // their own in place of the pop-up.
  std::function<int(const std::vector<GridMenuItem>&, const QPoint& global)> m_showMenu;

 protected:
  QPaintEngine* paintEngine() const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void ApplyCursor();
  int PopMenu(const std::vector<GridMenuItem>& items, const QPoint& global);

  CQvGridModel m_model;
  CGridOverlay m_overlay;
  clientkit::HWND m_hwnd = 0;
  const bool m_bOnScreen;  // frames put to the X server by X11Put
  mutable CMutex m_frameLock;
  QImage m_frame GUARDED_BY(m_frameLock);
  std::atomic<int> m_nPresented{0};
  std::atomic<int> m_nWidth{0}, m_nHeight{0};
  std::atomic<bool> m_bFramePending{false};
};

}  // namespace replon
