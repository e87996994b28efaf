// CGeneralPage: the "General" tab of the setup dialog: audio on the active
// channel and synchronised video frames, applied to the viewer on OK.
//
// GUI thread only.
#pragma once

#include "clientkit/ui/TabPageEx.h"

class QCheckBox;
class QComboBox;
class QGroupBox;

namespace vistel {

class CLiveViewerDlg;

class CGeneralPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  explicit CGeneralPage(QWidget* parent = nullptr);
  ~CGeneralPage() override;

  // The viewer whose settings the page edits; before the page is created.
  void SetOwner(CLiveViewerDlg* owner) { m_pOwner = owner; }
  void OnOK() override;
  BOOL UpdateData(BOOL saveAndValidate = TRUE) override;

  int m_bEnableAudio = 0;
  int m_bSyncVideo = 0;

 protected:
  BOOL OnInitDialog() override;

 private:
  CLiveViewerDlg* m_pOwner = nullptr;
  QCheckBox* m_pAudio;
  QCheckBox* m_pSync;
  QGroupBox* m_pMonitorGroup;
  QComboBox* m_pMonitor;
};

}  // namespace vistel
