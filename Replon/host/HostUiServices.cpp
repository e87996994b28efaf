#include "Replon/host/HostUiServices.h"

#include <QFileDialog>
#include <QStringList>

namespace replon {

namespace {

bool RunFileDialog(bool save, clientkit::FileDialogSpec& spec, std::string& path) {
  QFileDialog dialog(nullptr, QString::fromStdString(spec.title), QString::fromStdString(spec.folder));
  // The toolkit's own: the same window on every desktop, and one the
  // channel can answer.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = QString::fromStdString(QtFileFilter(spec.filter)).split(";;", Qt::SkipEmptyParts);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (spec.filterIndex >= 0 && spec.filterIndex < filters.size()) dialog.selectNameFilter(filters[spec.filterIndex]);
  }
  if (!spec.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(spec.defaultExt));
  if (!spec.fileName.empty()) dialog.selectFile(QString::fromStdString(spec.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front().toStdString();
  const int index = filters.indexOf(dialog.selectedNameFilter());
  if (index >= 0) spec.filterIndex = index;
  return true;
}

}  // namespace

std::string QtFileFilter(const std::string& filter) {
  std::string out;
  size_t at = 0;
  for (int part = 0; at <= filter.size(); ++part) {
    size_t bar = filter.find('|', at);
    if (bar == std::string::npos) bar = filter.size();
    if (part % 2 == 0 && bar > at) out += (out.empty() ? "" : ";;") + filter.substr(at, bar - at);
    at = bar + 1;
  }
  return out;
}

bool CHostUiServices::OpenFileDialog(clientkit::HWND, clientkit::FileDialogSpec& spec, std::string& path) {
  return RunFileDialog(false, spec, path);
}

bool CHostUiServices::SaveFileDialog(clientkit::HWND, clientkit::FileDialogSpec& spec, std::string& path) {
  return RunFileDialog(true, spec, path);
}

bool CHostUiServices::FolderDialog(clientkit::HWND, const std::string& title, std::string& folder) {
  QFileDialog dialog(nullptr, QString::fromStdString(title), QString::fromStdString(folder));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = dialog.selectedFiles().front().toStdString();
  return true;
}

}  // namespace replon
