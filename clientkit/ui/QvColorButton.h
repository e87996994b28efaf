// CQvColorButton: a push button that shows a colour. The owner reads and
// writes m_color directly; a disabled button shows only m_disabledColor.
//
// GUI thread only.
#pragma once

#include <QPushButton>

#include "clientkit/res/ColorRef.h"

namespace clientkit {

class CQvColorButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CQvColorButton(QWidget* parent = nullptr);

  COLORREF m_color;
  COLORREF m_faceColor;
  COLORREF m_disabledColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace clientkit
