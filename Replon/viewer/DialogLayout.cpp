#include "Replon/viewer/DialogLayout.h"

#include "clientkit/res/QvTrans.h"

namespace replon {

void OnCreateRtlLayout(QWidget* window) {
  if (window == nullptr) return;
  window->setLayoutDirection(clientkit::QvTrans().IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace replon
