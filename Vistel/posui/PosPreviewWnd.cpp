/*
 * Paints the current camera's text region over the video and lets the user drag a new one with the
 * left button. Press starts a drag only if the model uses a user region, move follows the point,
 * and release passes both corners and the window size to the model.
 */
#include "Vistel/posui/PosPreviewWnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "Vistel/pos/PosConfigModel.h"

namespace vistel {

CPosPreviewWnd::CPosPreviewWnd(QWidget* parent) : CVideoPreviewWnd(parent) {
  setWindowTitle("Preview Window");
  // Without tracking, moves arrive only while a button is pressed, and the cross cursor would not
  // appear on hovering.
  setMouseTracking(true);
}

void CPosPreviewWnd::paintEvent(QPaintEvent* event) {
  CVideoPreviewWnd::paintEvent(event);
  QPainter p(this);
  if (m_bDrag) {
    const QRect r = QRect(m_start, m_point).normalized();
    p.fillRect(r, QColor(255, 255, 0, 64));
    p.setPen(QColor(255, 255, 0));
    p.drawRect(r);
  } else if (m_pModel && m_pModel->UsesUserRegion()) {
    const ECamera_Association& a = m_pModel->CurrentEntry()->region;
    const int w = width(), h = height();
    // Regions are stored in thousandths of the window. At width 400, left 250 and right 750 give
    // pixels 100 to 299; the - 1 is there because QRect includes its bottom-right point.
    const QRect r(QPoint(static_cast<int>(a.left) * w / 1000, static_cast<int>(a.top) * h / 1000),
                  QPoint(static_cast<int>(a.right) * w / 1000 - 1, static_cast<int>(a.bottom) * h / 1000 - 1));
    p.fillRect(r, QColor(255, 0, 0, 64));
    p.setPen(QColor(255, 0, 0));
    p.drawRect(r);
  }
}

void CPosPreviewWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_pModel == nullptr || !m_pModel->UsesUserRegion()) return;
  m_bDrag = true;
  m_start = m_point = event->pos();
  // A pressed button keeps the mouse with this window until released.
  setCursor(Qt::SizeAllCursor);
}

void CPosPreviewWnd::mouseMoveEvent(QMouseEvent* event) {
  // The point stays inside the window, as the confined cursor did.
  m_point = QPoint(qBound(0, event->x(), width() - 1), qBound(0, event->y(), height() - 1));
  if (m_bDrag) {
    update();
  } else if (m_pModel && m_pModel->UsesUserRegion()) {
    setCursor(Qt::CrossCursor);
  } else {
    unsetCursor();
  }
}

void CPosPreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_bDrag) return;
  // At width 400, a release at x = 420 counts as 399.
  m_point = QPoint(qBound(0, event->x(), width() - 1), qBound(0, event->y(), height() - 1));
  // Ending the drag first makes the next paint show the model's region instead of the yellow
  // rectangle.
  m_bDrag = false;
  setCursor(Qt::CrossCursor);
  if (m_pModel && m_pModel->DragRegion(m_start.x(), m_start.y(), m_point.x(), m_point.y(), width(), height())) {
    m_lastDrag = QRect(m_start, m_point).normalized();
  }
  update();
}

}  // namespace vistel
