/*
 * Makes the two translated buttons as children of parent, hands them back through ok and cancel,
 * and returns a row layout whose leading stretch pushes them right.
 */
#include "Vistel/viewer/OkCancelRow.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "Vistel/model/ModelText.h"

namespace vistel {

QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton** ok, QPushButton** cancel) {
  *ok = new QPushButton(QString::fromStdString(TranslateEnglish("OK")), parent);
  *cancel = new QPushButton(QString::fromStdString(TranslateEnglish("Cancel")), parent);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(*ok);
  row->addWidget(*cancel);
  return row;
}

}  // namespace vistel
