// The viewer's game controller: made with the window's cameras, grids and
// recorder model.
#include <QApplication>
#include <QWidget>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerCameraHost.h"
#include "Vistel/viewer/ViewerJoystickActions.h"

namespace vistel {

IJoystickActions::Foreground CLiveViewerDlg::JoystickActions::ForegroundWindow() {
  QWidget* active = QApplication::instance() != nullptr ? QApplication::activeWindow() : nullptr;
  if (active != nullptr && (active == m_v->GetWindow() || active == m_v->GetFullScreenWnd())) return kViewerForeground;
  return kOtherForeground;
}

CViewerJoystick& CLiveViewerDlg::Joystick() {
  if (m_pJoystick) return *m_pJoystick;
  CJoystickFunctionMapping::SetTextSource([](unsigned id, const char* english) { return ModelString(id, english); });
  m_pJoystickActions = std::make_unique<JoystickActions>(this);
  m_pJoystick = std::make_unique<CViewerJoystick>(m_model, *m_pCameras, *m_pCameraHost, *m_pJoystickActions);
  m_pJoystick->SetRegistryKey(CLiveViewerModel::RegistryKey("Joystick"));
  return *m_pJoystick;
}

void CLiveViewerDlg::OpenJoystick(int fromMapping) {
  CViewerJoystick& j = Joystick();
  j.Bind(InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance));
  j.SetSettingsStore(m_pSettings.get());
  j.SetInstance(m_nInstance);
  j.OpenJoystick(fromMapping != 0);
}

bool CLiveViewerDlg::IsJoystickActive() const { return m_pJoystick != nullptr && m_pJoystick->IsOpen(); }

}  // namespace vistel
