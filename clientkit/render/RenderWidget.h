// CRenderWidget: a window a render target presents to. It keeps the last
// frame and paints it.
//
// Present may come from the render target's own thread: the frame is
// copied under m_frameLock (the target draws its next turn into the same
// memory) and flagged; the window's own timer turns the flag into a
// repaint on its thread (nothing is posted across threads).
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "base/Mutex.h"
#include "clientkit/render/D3DDevice.h"

namespace clientkit {

class CRenderWidget : public QWidget, public IRenderWindow {
 public:
  explicit CRenderWidget(QWidget* parent = nullptr);

  QSize ClientSize() const override { return size(); }
  void ClearRightToLeft() override { setLayoutDirection(Qt::LeftToRight); }
  void Present(const QImage& frame) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kRepaintMs = 20;
  CMutex m_frameLock;
  QImage m_frame GUARDED_BY(m_frameLock);
  std::atomic<bool> m_bNewFrame{false};
};

}  // namespace clientkit
