/*
 * Sets a window's direction from the translator and builds the closing button row, naming its
 * buttons through Ctrl so that DlgItem can find them.
 */
#include "Replon/viewer/DialogLayout.h"

#include <QPushButton>

#include "clientkit/res/QvTrans.h"

namespace replon {

void OnCreateRtlLayout(QWidget* window) {
  if (window == nullptr) return;
  window->setLayoutDirection(clientkit::QvTrans().IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void AddOkCancel(QDialog* dialog, QBoxLayout* layout) {
  auto* buttons = new QHBoxLayout();
  auto* ok = Ctrl(new QPushButton(QStringLiteral("OK"), dialog), 1);
  auto* cancel = Ctrl(new QPushButton(QStringLiteral("Cancel"), dialog), 2);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // The row is created without a parent; adding it here hands its ownership to layout.
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}  // namespace replon
