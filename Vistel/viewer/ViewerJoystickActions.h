// What the viewer window does for its game controller: the foreground
// test and the skin-button PTZ the joystick's functions ask for.
#pragma once

#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerJoystick.h"

namespace vistel {

class CLiveViewerDlg::JoystickActions : public IJoystickActions {
 public:
  explicit JoystickActions(CLiveViewerDlg* v) : m_v(v) {}
  // Only the viewer's own windows count as its foreground; any other
  // active window, or none of ours, is another application's.
  Foreground ForegroundWindow() override;
  void PTZButtonDown(const std::string& name) override { m_v->OnButtonDown(name); }
  void PTZButtonUp(const std::string& name) override { m_v->OnButtonUp(name); }
  void StepFisheyePTZ(const std::string& name, int speed) override { m_v->StepFisheyeForJoystick(name, speed); }
  void PatrolCommand(int id) override { m_v->PatrolCommandForJoystick(id); }

 private:
  CLiveViewerDlg* m_v;
};

}  // namespace vistel
