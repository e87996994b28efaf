#include "clientkit/render/RenderWidget.h"

#include <QPainter>
#include <QTimer>

#include "clientkit/render/KeptFrame.h"

namespace clientkit {

CRenderWidget::CRenderWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  QTimer* repaint = new QTimer(this);
  connect(repaint, &QTimer::timeout, this, [this] {
    if (m_bNewFrame.exchange(false)) update();
  });
  repaint->start(kRepaintMs);
}

void CRenderWidget::Present(const QImage& frame) {
  {
    CMutexLock lock(m_frameLock);
    KeepFrame(m_frame, frame);
  }
  m_bNewFrame = true;
}

void CRenderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Drawn under the lock: no share of the frame outlives it on this thread.
  CMutexLock lock(m_frameLock);
  if (m_frame.isNull()) p.fillRect(rect(), Qt::black);
  else p.drawImage(0, 0, m_frame);
}

}  // namespace clientkit
