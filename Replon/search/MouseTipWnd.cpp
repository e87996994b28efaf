/*
 * Polls the pointer source on a timer, fits the window to its text beside the pointer and paints
 * the text highlighted in a bordered white box. Ticks do nothing while the tip is hidden, so a new
 * text or position shows from the next tick on.
 */
#include "Replon/search/MouseTipWnd.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPainter>

namespace replon {

CMouseTipWnd::CMouseTipWnd(QWidget* owner, bool runTimer)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("MouseTip");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(QFont("Tahoma", 9));
  setMinimumSize(0, 0);
  setGeometry(0, 0, 1, 1);
  m_pointer = [] { return QCursor::pos(); };
  m_timer.setInterval(kTickMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  if (runTimer) m_timer.start();
}

void CMouseTipWnd::Show(bool show) {
  m_bShown = show;
  setVisible(show);
}

void CMouseTipWnd::OnTimer() {
  if (!m_bShown) return;
  QSize size(0, 0);
  if (!m_text.isEmpty()) {
    const QFontMetrics fm(font());
    // The extra 8 and 6 pixels leave room for the border and for the text's offset of 2.
    size = QSize(fm.horizontalAdvance(m_text) + 8, fm.height() + 6);
  }
  const QPoint p = m_pointer();
  // Two thirds of 32 is 21 in integer arithmetic, so the tip starts 21 pixels right of the
  // pointer.
  setGeometry(QRect(QPoint(p.x() + 2 * kCursorWidth / 3, p.y()), size));
  update();
}

void CMouseTipWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QFontMetrics fm(font());
  const QRect text(2, 2, fm.horizontalAdvance(m_text), fm.height());
  painter.fillRect(text, palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, m_text);
}

}  // namespace replon
