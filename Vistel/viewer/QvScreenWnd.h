// CQvScreenWnd: the window the live engine renders the panes of a layout
// into; it is repainted as each frame comes. It keeps the presented frame
// by sharing it with the render target, and one more that came before that
// one was painted, painted right after it; it lets go of each under its
// frame lock, where the render target asks (Holds) before it draws into
// that buffer again. It forwards mouse and keyboard input to its
// CQvScreenModel and repaints; on the render thread it draws the model's
// overlay (gathered on the UI thread by RefreshScene) over each frame
// before it is presented.
//
// On an X display with shared memory the window is painted on screen: each
// frame goes from the render target's buffer to the X server, never copied
// into Qt's backing store; the paint does not wait for the server, and
// Holds lets a buffer go only once the server has read it. Elsewhere
// (offscreen) Qt draws it.
//
// Threads: the UI thread, except Present, Holds and the two callbacks
// (render thread), which touch only the frames, the scene copy and the
// overlay.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/QvScreenOverlay.h"
#include "base/Mutex.h"
#include "clientkit/render/D3DDevice.h"
#include "clientkit/render/PictureSlot.h"

class QMenu;

namespace vistel {

// Adds a pane or tree item menu to a pop-up, each command's id as its data.
void AddPaneMenuItems(QMenu* menu, const std::vector<PaneMenuItem>& items);

class CQvScreenWnd : public QWidget, public clientkit::IRenderWindow {
 public:
  explicit CQvScreenWnd(QWidget* parent = nullptr);
  ~CQvScreenWnd() override;

  CQvScreenModel& Model() { return m_model; }
  // Moves and sizes the window; the renderer reads the size at once, shown
  // or not.
  void Place(const QRect& rect);

  // IRenderWindow (render thread).
  QSize ClientSize() const override;
  void Present(const QImage& frame) override;
  bool Holds(const QImage& frame) const override;
  bool TakeRedrawRequest() override;
  int PresentedFrames() const { return m_nPresented.load(); }
  // Frames handed to the paint, each counted once, and the number (in
  // presenting order) of the last one (UI thread).
  int PaintedFrames() const { return m_nPaintedFrames; }
  int LastPaintedNumber() const { return m_nPaintedNumber; }
  QImage LastFrame() const;  // the newest presented

  // Gathers the overlay the next frames draw (UI thread); a changed one
  // asks the renderer for a frame.
  void RefreshScene();
  // Repaints when a frame came since the last call (UI thread: a frame's
  // arrival and the viewer's tick).
  void RepaintIfNewFrame();
  // How a presented frame asks the UI thread to paint it (any thread; set
  // before the window is rendered into): notify hands OnFrameNotice over.
  void SetFrameNotify(std::function<void()> notify) { m_notifyFrame = std::move(notify); }
  void OnFrameNotice();
  static void OverlayCallback(int monitor, clientkit::CSoftDevice* device, BOOL firstFrame, void* window);
  static void DeviceResetCallback(int monitor, void* window);

  // Shows a pane menu; tests put their own in instead of the pop-up.
  std::function<void(const std::vector<PaneMenuItem>&, const QPoint&)> m_showMenu;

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
  void AfterInput();
  void ShowMenu(const std::vector<PaneMenuItem>& menu, const QPoint& at);

  const bool m_bOnScreen;  // frames put to the X server by X11Put
  CQvScreenModel m_model;
  CQvScreenOverlay m_overlay;  // render thread
  mutable CMutex m_lock;
  // Each frame numbered in presenting order; the current one undrawn until
  // it is painted.
  clientkit::CPictureSlot<QImage, int> m_frames GUARDED_BY(m_lock);
  OverlayScene m_scene GUARDED_BY(m_lock);
  std::atomic<int> m_nPresented{0};
  std::atomic<bool> m_bRepaintQueued{false};
  std::function<void()> m_notifyFrame;
  int m_nPaintedNumber = 0, m_nPaintedFrames = 0;  // UI thread
  std::atomic<int> m_nWidth{0}, m_nHeight{0};
  std::atomic<bool> m_bResetPending{false};
  std::atomic<bool> m_bRedraw{true};
  int m_nCursor = -1;
};

}  // namespace vistel
