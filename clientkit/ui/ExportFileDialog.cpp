/*
 * Runs a save dialog built from Qt's own widgets and rewrites the name in its file-name box when
 * another type is chosen. The filterSelected signal leads to OnTypeChange, which reads the box,
 * has the name adapted to the type, then writes back both the name and the default suffix.
 */
#include "clientkit/ui/ExportFileDialog.h"

#include <QLineEdit>

#include "clientkit/res/ExportFileName.h"

namespace clientkit {

namespace {
// The dialog's own file-name box (the widget dialog, not the desktop's).
QLineEdit* NameBox(const QFileDialog* d) { return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
}  // namespace

CExportFileDialog::CExportFileDialog(const std::string& defaultExt, const std::string& fileName,
                                     const std::string& filter, QWidget* parent)
    : QFileDialog(parent) {
  // With the desktop's own dialog, NameBox would have no child widget to find, so the name could
  // be neither read nor rewritten.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setNameFilter(QString::fromStdString(filter));
  setDefaultSuffix(QString::fromStdString(defaultExt));
  if (!fileName.empty()) selectFile(QString::fromStdString(fileName));
  connect(this, &QFileDialog::filterSelected, this, &CExportFileDialog::OnTypeChange);
}

std::string CExportFileDialog::FileNameText() const {
  QLineEdit* box = NameBox(this);
  return box != nullptr ? box->text().toStdString() : std::string();
}

void CExportFileDialog::OnTypeChange(const QString& typeText) {
  QLineEdit* box = NameBox(this);
  if (box == nullptr) return;
  std::string name = box->text().toStdString();
  std::string ext;
  // A type without an extension in parentheses leaves the name alone.
  if (!FileNameForType(typeText.toStdString(), name, ext)) return;
  box->setText(QString::fromStdString(name));
  setDefaultSuffix(QString::fromStdString(ext));
}

}  // namespace clientkit
