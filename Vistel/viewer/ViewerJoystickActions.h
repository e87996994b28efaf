// What the viewer window does for its game controller: the foreground
// test, its PTZ and its patrol commands.
#pragma once

#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerJoystick.h"

namespace vistel {

class CLiveViewerDlg::JoystickActions : public IJoystickActions {
 public:
  explicit JoystickActions(CLiveViewerDlg* v) : m_v(v) {}
  // Only the viewer's own windows count as its foreground; any other
  // active window, or none of ours, is another application's.
  Foreground ForegroundWindow() override { return m_v->IsViewerInFront() ? kViewerForeground : kOtherForeground; }
  CViewerPtz& Ptz() override { return m_v->Ptz(); }
  void PatrolCommand(int id) override { m_v->OnPatrolCommand(static_cast<UINT>(id)); }

 private:
  CLiveViewerDlg* m_v;
};

}  // namespace vistel
