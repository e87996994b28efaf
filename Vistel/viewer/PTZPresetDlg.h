// CPTZPresetDlg: "PTZ Preset Point", which names a camera's preset slot or
// deletes it. The viewer makes it once and hides it when closed; the
// server manager's preset menu shows it for a slot (IPresetNameDlg), and
// OK hands the result to the manager's preset save of the control
// instance, which stores the name and sends the command.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <string>

#include "Vistel/model/ModelUi.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vistel {

class CPTZPresetDlg : public QDialog, public IPresetNameDlg {
  Q_OBJECT

 public:
  explicit CPTZPresetDlg(QWidget* parent = nullptr);

  void SetControlIndex(int index) { m_nControlIndex = index; }
  void SetPreset(int serverId, int cameraId, int slot);
  // Sets the slot, centres the dialog over its parent and shows it.
  void Show(int serverId, int cameraId, int slot) override;

  QLineEdit* NameEdit() const { return m_edtName; }
  QCheckBox* DeleteCheck() const { return m_chkDelete; }
  QPushButton* OkButton() const { return m_btnOk; }
  QPushButton* CancelButton() const { return m_btnCancel; }

  // Longest name the user may type.
  static constexpr int kMaxNameChars = 16;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnOK();

  int m_nPreset = 0;
  int m_nServerId = -1;
  int m_nCameraId = -1;
  std::string m_strStoredName;  // a set slot's name, sent back unchanged
  bool m_bSet = false;
  int m_nControlIndex = 0;
  QLineEdit* m_edtName;
  QCheckBox* m_chkDelete;
  QPushButton* m_btnOk;
  QPushButton* m_btnCancel;
};

}  // namespace vistel
