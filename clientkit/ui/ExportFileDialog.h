// CExportFileDialog: a save dialog whose file name follows the chosen
// file type (the extension in the type's description, as in
// "BMP (*.bmp)") and whose default suffix is that type's.
//
// GUI thread only.
#pragma once

#include <QFileDialog>

#include <string>

namespace clientkit {

class CExportFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // filter: types separated by ";;".
  CExportFileDialog(const std::string& defaultExt, const std::string& fileName, const std::string& filter,
                    QWidget* parent = nullptr);

  // The text of the file-name box.
  std::string FileNameText() const;

 protected:
  virtual void OnTypeChange(const QString& typeText);
};

}  // namespace clientkit
