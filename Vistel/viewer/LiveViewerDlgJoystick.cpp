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

// Tells whether the viewer is in front and builds its game controller on first use. Joystick()
// wires the controller to the model, cameras and actions; OpenJoystick() then binds the instance's
// managers and settings before opening it, an order to keep.
bool CLiveViewerDlg::IsViewerInFront() {
  if (m_isForeground) return m_isForeground();
  QWidget* active = QApplication::instance() != nullptr ? QApplication::activeWindow() : nullptr;
  return active != nullptr && (active == GetWindow() || active == GetFullScreenWnd());
}

CViewerJoystick& CLiveViewerDlg::Joystick() {
  if (m_pJoystick) return *m_pJoystick;
  CJoystickFunctionMapping::SetTextSource([](unsigned id, const char* english) { return ModelString(id, english); });
  // The actions come first because the controller is constructed on a reference to them.
  m_pJoystickActions = std::make_unique<JoystickActions>(this);
  m_pJoystick = std::make_unique<CViewerJoystick>(m_model, *m_pCameras, *m_pCameraHost, *m_pJoystickActions);
  m_pJoystick->SetRegistryKey(CLiveViewerModel::RegistryKey("Joystick"));
  // The viewer's OnZoomButtonUp reads the button's function from the table.
  m_joystickFunction = [this](int button) { return m_pJoystick ? m_pJoystick->FunctionOf(button) : -1; };
  return *m_pJoystick;
}

void CLiveViewerDlg::OpenJoystick(int fromMapping) {
  CViewerJoystick& j = Joystick();
  // Bound at each opening, so the managers are those of the current instance.
  j.Bind(InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance));
  j.SetSettingsStore(m_pSettings.get());
  j.SetInstance(m_nInstance);
  j.OpenJoystick(fromMapping != 0);
  ParkJoystickTimer();
}

bool CLiveViewerDlg::IsJoystickActive() const { return m_pJoystick != nullptr && m_pJoystick->IsOpen(); }

}  // namespace vistel
