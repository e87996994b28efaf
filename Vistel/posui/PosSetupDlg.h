// CPosSetupDlg: the "POS Application" dialog of the POS-settings control,
// with one tab, "Data Source" (CPosSetupPage): the recorder's POS devices
// with a box each, a toolbar to insert, delete and configure them, an
// information panel on the selected device and its associated cameras.
// The page draws what CPosSetupPageModel (Vistel/pos) says; while OK or
// Cancel stores the page, a small CWaitDlg says "Configuring system,
// please wait ...".
//
// GUI thread only. The container and the recorder are the caller's.
#pragma once

#include <string>

#include "Vistel/pos/PosLivePreview.h"
#include "Vistel/pos/PosSetupModel.h"
#include "clientkit/ui/TabPageEx.h"
#include "clientkit/ui/ToolTipDialog.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QToolBar;

namespace clientkit {
class CTabCtrlEx;
}

namespace vistel {

class CVideoPreviewWnd;

class CWaitDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CWaitDlg(QWidget* parent);
};

class CPosSetupPage : public clientkit::CTabPageEx {
  Q_OBJECT
 public:
  explicit CPosSetupPage(QWidget* parent = nullptr);
  ~CPosSetupPage() override;

  // The page opening on the container and the recorder.
  void Open(CVideoTaggerContainer* container, CRemoteServer* server);
  void OnOK() override;
  void OnCancel() override {}
  // The page closing: the timer stops and the live session ends.
  void ClosePreview();

  CPosSetupPageModel& Model() { return m_model; }
  QListWidget* DeviceList() const { return m_pDevices; }
  QListWidget* CameraList() const { return m_pCameras; }
  QAction* InsertAction() const { return m_pInsert; }
  QAction* DeleteAction() const { return m_pDelete; }
  QAction* ConfigureAction() const { return m_pConfigure; }
  QLabel* InfoLabel(int n) const { return m_pInfo[n]; }

  // Redraws the lists, the panel and the toolbar from the model.
  void Refresh();
  // The preview's live session follows the current camera.
  CPosLivePreview& Preview() { return m_preview; }
  CVideoPreviewWnd* PreviewWindow() const { return m_pPreview; }
  int PreviewCamera() const { return m_nPreviewCamera; }

 private:
  void OnDeviceChanged(QListWidgetItem* item);
  void OnDeviceRow(int row);
  void OnCameraRow(int row);
  void FollowCurrentCamera();
  void OnPreviewTimer();

  CPosSetupPageModel m_model;
  QListWidget* m_pDevices = nullptr;
  QListWidget* m_pCameras = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QAction* m_pInsert = nullptr;
  QAction* m_pDelete = nullptr;
  QAction* m_pConfigure = nullptr;
  QLabel* m_pInfo[4] = {};
  CVideoPreviewWnd* m_pPreview = nullptr;
  QTimer* m_pTimer = nullptr;
  CPosLivePreview m_preview;
  int m_nPreviewCamera = -1;
  std::vector<BYTE> m_frame;
  bool m_bFilling = false;
};

class CPosSetupDlg : public clientkit::CToolTipDialog {
  Q_OBJECT
 public:
  explicit CPosSetupDlg(QWidget* parent = nullptr);
  ~CPosSetupDlg() override;

  void SetContainer(CVideoTaggerContainer* container) { m_pContainer = container; }
  void SetServer(CRemoteServer* server) { m_pServer = server; }
  // Kept for the dialogs; the setup dialog itself uses none of them.
  void SetLoginInfo(const std::string& host, int port, const std::string& user, const std::string& password);

  // Fills the device list from the recorder's POS settings (those of its
  // login), opens the page and runs the dialog: IDOK or IDCANCEL.
  int DoModal();

  CPosSetupPage* Page() const { return m_pPage; }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }

 protected:
  void OnOK();
  void OnCancel();

 private:
  clientkit::CTabCtrlEx* m_pTabs = nullptr;
  CPosSetupPage* m_pPage = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  CVideoTaggerContainer* m_pContainer = nullptr;
  CRemoteServer* m_pServer = nullptr;
  std::string m_host, m_user, m_password;
  int m_port = 0;
};

}  // namespace vistel
