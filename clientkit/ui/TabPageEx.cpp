#include "clientkit/ui/TabPageEx.h"

#include <QKeyEvent>

namespace clientkit {

CTabPageEx::CTabPageEx(QWidget* parent) : CToolTipDialog(parent) {}

CTabPageEx::~CTabPageEx() = default;

BOOL CTabPageEx::UpdateData(BOOL) { return TRUE; }

void CTabPageEx::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // A default button of the page still works; nothing else, and the
      // key does not reach the host dialog.
      CToolTipDialog::keyPressEvent(event);
      event->accept();
      return;
    default: CToolTipDialog::keyPressEvent(event);
  }
}

}  // namespace clientkit
