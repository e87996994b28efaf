// CSetupDlg: the viewer's setup dialog ("LiveView Setting"). Its tab
// control shows the general, camera, OSD, monitor display, notification
// and joystick pages, as the control instance's feature switches allow.
// Every page reads its values when the dialog is shown; OK checks the
// page in view, then applies every page that has a tab (opened or not),
// in tab order; Cancel applies nothing. The POS overlay page is made but
// gets no tab; the sound page is held but never made.
//
// The camera and joystick pages come from factories set by whoever builds
// the dialog; without one their tab holds an empty page.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "Vistel/setup/GeneralPage.h"
#include "Vistel/setup/MonitorPage.h"
#include "Vistel/setup/NotificationPage.h"
#include "Vistel/setup/OsdDlg.h"
#include "Vistel/setup/POSPage.h"
#include "Vistel/setup/SetupFeatures.h"
#include "Vistel/setup/SoundDlg.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "clientkit/ui/TabCtrlEx.h"
#include "clientkit/ui/ToolTipDialog.h"

class QPushButton;

namespace vistel {

class CLiveViewerDlg;

class CSetupDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  // The tabs, in their order.
  enum Tab { kGeneralTab, kCameraTab, kOsdTab, kMonitorTab, kNotificationTab, kJoystickTab, kTabCount };
  // Makes a page (not yet created) for the dialog; the dialog owns it.
  using PageFactory = std::function<clientkit::CTabPageEx*(CSetupDlg& dlg)>;

  explicit CSetupDlg(CLiveViewerDlg* owner, QWidget* parent = nullptr);
  ~CSetupDlg() override;

  // The control instance whose viewer opened the dialog; before it shows.
  void SetInstance(int instance) { m_nInstance = instance; }
  int GetInstance() const { return m_nInstance; }
  void SetFeatures(const SetupFeatures& features) { m_features = features; }
  const SetupFeatures& Features() const { return m_features; }
  CLiveViewerDlg* Owner() const { return m_pOwner; }
  // For kCameraTab and kJoystickTab; before the dialog shows.
  void SetPageFactory(Tab tab, PageFactory factory);

  // Runs modally: IDOK or IDCANCEL.
  int DoModal();
  // Where the stream profiles that OK applied to connected cameras come
  // from (the camera page, set with its factory); none: no changes.
  void SetProfileChangesSource(std::function<ProfileRequest()> source) { m_profileChanges = std::move(source); }
  ProfileRequest ProfileChanges() const { return m_profileChanges ? m_profileChanges() : ProfileRequest(); }

  // The page of a tab slot (null before the dialog showed, and for the
  // camera and joystick slots without a factory until then).
  clientkit::CTabPageEx* GetPage(Tab tab) const;
  clientkit::CTabCtrlEx* Tabs() const { return m_pTabs; }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }
  CGeneralPage& GeneralPage() { return *m_pGeneral; }
  COsdDlg& OsdPage() { return *m_pOsd; }
  CMonitorPage& MonitorPage() { return *m_pMonitor; }
  CNotificationPage& NotificationPage() { return *m_pNotification; }
  CPOSPage& PosPage() { return *m_pPos; }
  CSoundDlg& SoundPage() { return *m_pSound; }

 public slots:
  // OK (1044) and Cancel (2).
  void accept() override;
  void reject() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  CLiveViewerDlg* m_pOwner;
  int m_nInstance = 0;
  SetupFeatures m_features;
  PageFactory m_factories[kTabCount];
  std::function<ProfileRequest()> m_profileChanges;
  clientkit::CTabCtrlEx* m_pTabs = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  std::unique_ptr<CGeneralPage> m_pGeneral;
  std::unique_ptr<COsdDlg> m_pOsd;
  std::unique_ptr<CMonitorPage> m_pMonitor;
  std::unique_ptr<CNotificationPage> m_pNotification;
  std::unique_ptr<CPOSPage> m_pPos;
  std::unique_ptr<CSoundDlg> m_pSound;
  std::unique_ptr<clientkit::CTabPageEx> m_pCamera;
  std::unique_ptr<clientkit::CTabPageEx> m_pJoystick;
};

}  // namespace vistel
