// CViewerJoystick: the game controller of a viewer window. Timer 3 polls
// it while it is open: its X, Y and Z axes move the selected camera (one
// continuous move per change of deflection, one zero move at the centre
// or when the viewer loses the foreground), and each button change runs
// the function the mapping gives it (presets, views, cameras, layouts,
// single view, full screen, zoom, patrol) on press and ends a zoom on
// release. Toolkit-free: the window hands it its cameras, grids and
// recorder model; moves, zooms and fisheye steps are the viewer's own PTZ
// operations (CViewerPtz), reached through IJoystickActions.
//
// Threads: the viewer's UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Vistel/joystick/JoystickFunctionMapping.h"
#include "Vistel/joystick/JoystickInput.h"

namespace vistel {

class CLiveViewerModel;
class CViewerCameras;
class IViewerHost;
class IViewerSettingsStore;
class CRemoteServerMgr;
class CTreeItemMgr;
class CQvScreenModel;
class CViewerPtz;

// What the joystick asks of the window beyond its cameras.
class IJoystickActions {
 public:
  // No window active, another application's (or another of ours), or the
  // viewer's top-level or full-screen window.
  enum Foreground { kNoForeground, kOtherForeground, kViewerForeground };
  virtual ~IJoystickActions() = default;
  virtual Foreground ForegroundWindow() = 0;
  // The viewer's PTZ: continuous moves, skin-button presses and fisheye
  // steps of the selected camera.
  virtual CViewerPtz& Ptz() = 0;
  // The patrol menu's Start Patrol (33940) or Stop Patrol (33941) for the
  // selected camera.
  virtual void PatrolCommand(int id) = 0;
};

class CViewerJoystick {
 public:
  CViewerJoystick(CLiveViewerModel& viewer, CViewerCameras& cams, IViewerHost& host, IJoystickActions& actions);
  CViewerJoystick(const CViewerJoystick&) = delete;
  CViewerJoystick& operator=(const CViewerJoystick&) = delete;

  void Bind(CRemoteServerMgr* servers, CTreeItemMgr* items) {
    m_pServers = servers;
    m_pItems = items;
  }
  // The viewer settings the controller and its table live in (may be null).
  void SetSettingsStore(IViewerSettingsStore* store) { m_pStore = store; }
  void SetInstance(int instance) { m_nInstance = instance; }
  // Where the old settings are (CLiveViewerModel::RegistryKey("Joystick")).
  void SetRegistryKey(const std::string& key) { m_mapping.SetRegistryKey(key); }

  // fromMapping (the window's creation): without a joystick section in the
  // settings, the controller and table come from the old registry and are
  // saved at once. Otherwise (also after the setup page) from the settings.
  void OpenJoystick(bool fromMapping);
  bool IsOpen() const { return m_bOpen; }
  // Timer 3: reads the state; a failed read closes and releases the
  // controller, and the axes and buttons go on as all zero.
  void Poll();
  // Axes as the controller layer hands them (-9..9, forward positive), to
  // the viewer's PTZ.
  void JoystickMove(int x, int y, int z);
  // The 32 button bytes of a state.
  void OnJoystickButtons(const BYTE* buttons);
  void DoJoystickAction(int button);
  // The mapping's function of a button; -1 for none.
  int FunctionOf(int button) const;

  CJoystickInput& Input() { return m_input; }
  CJoystickFunctionMapping& Mapping() { return m_mapping; }
  // The table with the current controller's identity into the settings.
  bool SaveMapping();

  // From start, one step at a time back or forward through count virtual
  // cameras (wrapping; each visited once, start last) to the first that
  // is shown; -1 when none is.
  static int StepVirtualCamera(int start, int count, bool forward, const std::function<bool(int)>& shown);
  // The layout after the current one in the joystick's cycle (6 is NxN:
  // -1) and the preview-window button it presses.
  struct LayoutStep {
    int layout;
    const char* button;
  };
  static LayoutStep NextLayout(int current);

 private:
  CQvScreenModel* VisibleGrid();
  bool SelectedCamera(int& serverId, int& cameraId);
  void ClickPane(CQvScreenModel* grid, int pane);
  void StepCamera(bool forward);
  void SwitchLayout();
  void ToggleSingleView();

  CLiveViewerModel& m_viewer;
  CViewerCameras& m_cams;
  IViewerHost& m_host;
  IJoystickActions& m_actions;
  CRemoteServerMgr* m_pServers = nullptr;
  CTreeItemMgr* m_pItems = nullptr;
  IViewerSettingsStore* m_pStore = nullptr;
  int m_nInstance = 0;

  CJoystickInput m_input;
  CJoystickFunctionMapping m_mapping;
  std::vector<BYTE> m_buttonStates;
  bool m_bOpen = false;
};

}  // namespace vistel
