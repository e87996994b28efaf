// CSoundDlg: the alarm sound page: sound on events, the built-in sound or
// a wave file of the user's. The setup dialog holds it but never shows it.
// Its check refuses a user file without a path.
//
// GUI thread only.
#pragma once

#include <string>

#include "clientkit/ui/TabPageEx.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vistel {

class CLiveViewerDlg;

class CSoundDlg : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  explicit CSoundDlg(QWidget* parent = nullptr);
  ~CSoundDlg() override;

  void SetOwner(CLiveViewerDlg* owner) { m_pOwner = owner; }
  void OnOK() override;
  BOOL UpdateData(BOOL saveAndValidate = TRUE) override;
  // "Enable playing sound on event" (1938) clicked.
  void OnEnableSound();
  // The browse button (1939): a wave file into the path box.
  void OnBrowse();

  QCheckBox* EnableBox() const { return m_pEnable; }
  QRadioButton* DefaultRadio() const { return m_pDefault; }
  QRadioButton* UserRadio() const { return m_pUser; }
  QLineEdit* PathEdit() const { return m_pPath; }
  QPushButton* BrowseButton() const { return m_pBrowse; }

  int m_bEnabled = 0;
  int m_nFileType = 0;  // 0 the built-in sound, 1 the user's file
  std::string m_strPath;

 protected:
  BOOL OnInitDialog() override;

 private:
  CLiveViewerDlg* m_pOwner = nullptr;
  QCheckBox* m_pEnable;
  QGroupBox* m_pGroup;
  QRadioButton* m_pDefault;
  QRadioButton* m_pUser;
  QLineEdit* m_pPath;
  QPushButton* m_pBrowse;
};

}  // namespace vistel
