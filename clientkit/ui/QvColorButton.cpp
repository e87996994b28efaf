/*
 * Draws a push button that shows a colour: the style paints the bevel, then face, black frame and
 * colour field are laid over it in ever smaller rectangles. The starting colours come from the
 * palette at construction.
 */
#include "clientkit/ui/QvColorButton.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace clientkit {

namespace {

COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The width of a push button's sunken edge.
constexpr int kEdge = 2;

}  // namespace

CQvColorButton::CQvColorButton(QWidget* parent)
    : QPushButton(parent),
      m_color(ToColorRef(palette().color(QPalette::ButtonText))),
      m_faceColor(ToColorRef(palette().color(QPalette::Button))),
      m_disabledColor(ToColorRef(palette().color(QPalette::Disabled, QPalette::Window))) {}

void CQvColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton frame;
  initStyleOption(&frame);
  frame.text.clear();
  frame.icon = QIcon();
  style()->drawControl(QStyle::CE_PushButtonBevel, &frame, &p, this);

  QRect r = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
  // A disabled button gets one flat fill and hides its colour.
  if (!isEnabled()) {
    p.fillRect(r, ToQColor(m_disabledColor));
    return;
  }
  p.fillRect(r, ToQColor(m_faceColor));
  r.adjust(1, 1, -1, -1);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the rectangle's width and height, so shrinking
  // it keeps the frame inside r.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  r.adjust(2, 2, -2, -2);
  p.fillRect(r, ToQColor(m_color));
}

}  // namespace clientkit
