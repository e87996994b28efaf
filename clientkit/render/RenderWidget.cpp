#include "clientkit/render/RenderWidget.h"

#include <QPainter>

namespace clientkit {

CRenderWidget::CRenderWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRenderWidget::Present(const QImage& frame) {
  m_frame = frame;
  update();
}

void CRenderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (m_frame.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(0, 0, m_frame);
}

}  // namespace clientkit
