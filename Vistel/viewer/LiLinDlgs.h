// The two small dialogs of LiLin PTZ cameras. CLiLinPresetDlg ("LiLin PTZ
// Preset") saves the camera's position as a preset with a dwell time and a
// speed; CLiLinGroupDlg ("LiLin AutoPan Group") picks the preset groups of
// auto pan. The viewer makes both once and hides them when closed; the
// server manager's preset menu fills and shows them, and OK sends through
// the manager of the control instance.
//
// GUI thread only.
#pragma once

#include <string>

#include "Vistel/model/ModelUi.h"
#include "clientkit/ui/ToolTipDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vistel {

// Dwell-slider positions 1-5 are 2, 3, 5, 10 and 15 seconds; any other
// position counts as 2.
int LiLinDwellSeconds(int position);
// The position of those seconds; 0 for any other value.
int LiLinDwellPosition(int seconds);
// "Slowest" ... "Fastest" for speeds 1-5, else "".
std::string LiLinSpeedName(int speed);

class CLiLinPresetDlg : public clientkit::CToolTipDialog, public ILiLinPresetDlg {
  Q_OBJECT

 public:
  explicit CLiLinPresetDlg(QWidget* parent = nullptr);

  void SetControlIndex(int index) { m_nControlIndex = index; }
  void SetServerId(int id) { m_nServerId = id; }
  void SetCameraId(int id) { m_nCameraId = id; }
  void SetPresetIndex(int index) { m_nPreset = index; }
  void SetDwellTime(int seconds);
  void SetSpeed(int speed);
  void SetTitle(const std::string& title) { m_strTitle = title; }
  void UpdatePresetTitle();
  // Fills the dialog, centres it over its parent and shows it.
  void Show(int serverId, int cameraId, int slot, BYTE dwell, BYTE speed, const std::string& title) override;

  int DwellTime() const { return m_nDwell; }
  int Speed() const { return m_nSpeed; }
  QSlider* DwellSlider() const { return m_sldDwell; }
  QSlider* SpeedSlider() const { return m_sldSpeed; }
  QLabel* DwellLabel() const { return m_lblDwell; }
  QLabel* SpeedLabel() const { return m_lblSpeed; }
  QLabel* TitleLabel() const { return m_lblTitle; }
  QPushButton* OkButton() const { return m_btnOk; }
  QPushButton* CancelButton() const { return m_btnCancel; }

 private:
  void OnOK();

  int m_nPreset = 1;
  int m_nServerId = -1;
  int m_nCameraId = -1;
  int m_nDwell = 5;
  BYTE m_nSpeed = 3;
  int m_nControlIndex = 0;
  std::string m_strTitle;
  QSlider* m_sldSpeed;
  QSlider* m_sldDwell;
  QLabel* m_lblDwell;
  QLabel* m_lblSpeed;
  QLabel* m_lblTitle;
  QPushButton* m_btnOk;
  QPushButton* m_btnCancel;
};

class CLiLinGroupDlg : public clientkit::CToolTipDialog, public ILiLinGroupDlg {
  Q_OBJECT

 public:
  explicit CLiLinGroupDlg(QWidget* parent = nullptr);

  void SetControlIndex(int index) { m_nControlIndex = index; }
  void SetServerId(int id) { m_nServerId = id; }
  void SetCameraId(int id) { m_nCameraId = id; }
  // Bits 0-3: groups 1-4; higher bits are not shown.
  void SetGroups(BYTE mask);
  void Show(int serverId, int cameraId, BYTE groups) override;

  QCheckBox* GroupCheck(int group) const { return m_chkGroup[group]; }
  QPushButton* OkButton() const { return m_btnOk; }
  QPushButton* CancelButton() const { return m_btnCancel; }

 private:
  void OnOK();

  int m_nServerId = -1;
  int m_nCameraId = -1;
  int m_nControlIndex = 0;
  QCheckBox* m_chkGroup[4];
  QPushButton* m_btnOk;
  QPushButton* m_btnCancel;
};

}  // namespace vistel
