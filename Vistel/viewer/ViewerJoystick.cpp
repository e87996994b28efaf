/*
 * Turns a game controller's state into viewer commands. OpenJoystick picks the device and loads
 * the button table; from then on every Poll passes the axes to the PTZ model and compares the
 * buttons with their last known state. A button that goes down runs its mapped function on the
 * grid in view or the selected camera, and one that comes up is reported to the PTZ model as a
 * zoom release. Pane changes go through simulated mouse clicks, so they take the same path as a
 * user's.
 */
#include "Vistel/viewer/ViewerJoystick.h"

#include "Vistel/live/LayoutTypes.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "Vistel/viewer/ViewerPtz.h"

namespace vistel {

namespace {

// The grid's mouse handling, as a user's click (and double click) at the
// rectangle's centre; nothing for a rectangle of all -1.
void Click(CQvScreenModel& grid, const RECT& r, bool doubleClick) {
  // A grid or view manager with no matching pane leaves all four at -1. Otherwise the centre is
  // used: left 100 and right 300 give x 200.
  if (r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1) return;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  grid.LButtonDown(x, y);
  grid.LButtonUp(x, y);
  if (!doubleClick) return;
  // Windows reports a double click as down, up, double click, up; the same order is kept here.
  grid.DoubleClick(x, y);
  grid.LButtonUp(x, y);
}

}  // namespace

CViewerJoystick::CViewerJoystick(CLiveViewerModel& viewer, CViewerCameras& cams, IViewerHost& host,
                                 IJoystickActions& actions)
    : m_viewer(viewer), m_cams(cams), m_host(host), m_actions(actions) {}

// Finds the controller and its button table in one of three ways: from the settings, from the old
// mapping when fromMapping is set and the settings hold none, or else with an empty table.
void CViewerJoystick::OpenJoystick(bool fromMapping) {
  JoystickInstanceGuid guid;
  std::string guidText;
  std::vector<std::pair<int, int>> loaded;
  const bool stored = m_pStore != nullptr && m_pStore->LoadJoystick(guidText, loaded);
  // The old registry is read once: while the settings hold no controller.
  const bool import = fromMapping && m_pStore != nullptr && !stored;
  if (import) guid = m_mapping.ReadActiveJoystickGuid();
  else if (stored) ParseInstanceGuid(guidText, guid);
  // Stays false until everything below is done, so a failed Init leaves Poll idle.
  m_bOpen = false;
  if (m_input.Init() != S_OK) return;
  // When the wanted controller cannot be selected, device 0 is tried instead.
  if (m_input.SelectDeviceByGuid(guid) != S_OK) m_input.SelectDevice(0);
  const int count = m_input.GetMaxButtonCount();
  // All buttons start as released, so one held down during opening counts as a press at the first
  // poll.
  m_buttonStates.assign(static_cast<size_t>(count), 0);
  if (import) {
    m_mapping.Reset(count);
    // Once this is stored, the next open finds a controller in the settings and skips the import.
    SaveMapping();
  } else {
    std::vector<JoystickButtonMap> table;
    for (const auto& [function, parameter] : loaded) table.push_back(JoystickButtonMap{function, parameter});
    m_mapping.SetFromList(count, &table);
  }
  m_mapping.SetControlIndex(m_nInstance);
  m_bOpen = true;
}

bool CViewerJoystick::SaveMapping() {
  if (m_pStore == nullptr) return false;
  IViewerSettingsStore* store = m_pStore;
  // The id saved is that of the device in use, which may be the fallback and not the one asked
  // for.
  return m_mapping.Save(m_input.GetInstanceGuid(m_input.GetCurrentDevice()),
                        [store](const std::string& guid, const std::vector<std::pair<int, int>>& buttons) {
                          return store->SaveJoystick(guid, buttons);
                        });
}

void CViewerJoystick::Poll() {
  if (!m_bOpen) return;
  JoystickState s;
  // A failed read closes the controller. One last default state still goes through the handlers
  // below, then Poll does nothing until OpenJoystick succeeds again.
  if (m_input.Poll(&s) != S_OK) {
    m_bOpen = false;
    m_input.Release();
    s = JoystickState();
  }
  JoystickMove(s.lX, s.lY, s.lZ);
  OnJoystickButtons(s.rgbButtons);
}

CQvScreenModel* CViewerJoystick::VisibleGrid() {
  return m_viewer.m_bFullScreen.load() != 0 ? m_host.FullGrid() : m_host.MainGrid();
}

bool CViewerJoystick::SelectedCamera(int& serverId, int& cameraId) {
  CQvScreenModel* grid = VisibleGrid();
  // Both ids are reset first, so a caller without a grid gets -1, -1 and not old values.
  serverId = cameraId = -1;
  return grid != nullptr && grid->GetPaneCamera(-1, serverId, cameraId);
}

void CViewerJoystick::JoystickMove(int x, int y, int z) { m_actions.Ptz().JoystickMove(x, y, z); }

// Acts on changes only: a button held over many polls runs its function once. With no foreground
// window the stored states stay untouched, so a change made meanwhile is noticed later if it still
// holds.
void CViewerJoystick::OnJoystickButtons(const BYTE* buttons) {
  const IJoystickActions::Foreground fg = m_actions.ForegroundWindow();
  if (fg == IJoystickActions::kNoForeground || buttons == nullptr) return;
  int count = m_input.GetButtonCount(m_input.GetCurrentDevice());
  // The device may report more buttons than were counted at opening; the limit keeps the index
  // inside the stored states.
  if (count > static_cast<int>(m_buttonStates.size())) count = static_cast<int>(m_buttonStates.size());
  for (int i = 0; i < count && i < 32; ++i) {
    BYTE& stored = m_buttonStates[static_cast<size_t>(i)];
    if (buttons[i] == stored) continue;
    // Stored before the foreground test, so a button pressed while another window is in front is
    // not replayed when the viewer comes back.
    stored = buttons[i];
    if (fg != IJoystickActions::kViewerForeground) continue;
    // Releases are passed on whatever the button's function is, with -1 for an unmapped one.
    if (buttons[i] != 0) DoJoystickAction(i);
    else m_actions.Ptz().OnZoomButtonUp(FunctionOf(i), 0);
  }
}

int CViewerJoystick::FunctionOf(int button) const {
  int function = 0, parameter = -1;
  return m_mapping.Get(button, function, parameter) ? function : -1;
}

void CViewerJoystick::ClickPane(CQvScreenModel* grid, int pane) {
  if (grid != nullptr) Click(*grid, grid->GetPaneRect(pane), false);
}

void CViewerJoystick::DoJoystickAction(int button) {
  int function = 0, parameter = -1;
  if (!m_mapping.Get(button, function, parameter)) return;
  int s = -1, c = -1;
  // Looked up once for all functions; those that steer a camera do nothing when the selected pane
  // has none.
  const bool known = SelectedCamera(s, c);
  switch (function) {
    // The home parameter goes through the PTZ button and needs no camera looked up here; other
    // values are offsets from the first preset command.
    case kJoyGotoPreset:
      if (parameter == kJoyHomeParameter) {
        m_actions.Ptz().OnPTZButtonDown("BUTTON_PTZ_HOME");
      } else if (known && m_pServers != nullptr && parameter >= 0 && parameter <= 31) {
        // Only the menu's preset range: a value from a file must not reach another command.
        m_pServers->OnPresetGoCommand(s, c, ID_PRESET_GO_FIRST + static_cast<UINT>(parameter));
      }
      break;
    case kJoyGotoView:
      // The parameter counts panes from 0, so a layout of four panes accepts 0 to 3.
      if (parameter >= 0 && parameter < PaneCountOfIndex(m_viewer.m_nLayoutIndex)) ClickPane(VisibleGrid(), parameter);
      break;
    case kJoyPreviousCamera:
    case kJoyNextCamera: StepCamera(function == kJoyNextCamera); break;
    case kJoySwitchLayout: SwitchLayout(); break;
    case kJoyToggleSingleView: ToggleSingleView(); break;
    case kJoyToggleFullScreen: m_cams.OnToggleFullScreen(); break;
    case kJoyZoomWide:
    case kJoyZoomTele: {
      if (!known) break;
      // The zoom runs until the button's release or a stop of the moves.
      CViewerPtz& ptz = m_actions.Ptz();
      // The camera and the moving flag are set before the button goes down, so the zoom starts
      // with its target known.
      ptz.SetPTZMoveCamera(s, c);
      ptz.m_bZoomMoving = true;
      ptz.OnPTZButtonDown(function == kJoyZoomWide ? "BUTTON_PTZ_ZOOM_WIDE" : "BUTTON_PTZ_ZOOM_TELE");
      break;
    }
    case kJoyPatrol: {
      if (!known || m_pServers == nullptr) break;
      // The presets are queried before the patrol state is read. One button serves both ways:
      // start is tried first, and stop only if a patrol cannot start but is running.
      m_pServers->QueryPTZPresets(s, c);
      bool canStart = false, running = false;
      m_pServers->GetPatrolState(s, c, canStart, running);
      if (canStart) m_actions.PatrolCommand(static_cast<int>(ID_PATROL_START));
      else if (running) m_actions.PatrolCommand(static_cast<int>(ID_PATROL_STOP));
      break;
    }
    default: break;
  }
}

// Walks the list in a circle and returns the first index that shown accepts. With count 4, forward
// from 3 gives 0 and backward from 0 gives 3. The start is tried last, so it comes back when it
// alone qualifies; -1 means none does, or start is out of range.
int CViewerJoystick::StepVirtualCamera(int start, int count, bool forward, const std::function<bool(int)>& shown) {
  if (count <= 0 || start < 0 || start >= count) return -1;
  int i = start;
  for (int step = 0; step < count; ++step) {
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    if (shown(i)) return i;
  }
  return -1;
}

void CViewerJoystick::StepCamera(bool forward) {
  CQvScreenModel* grid = VisibleGrid();
  CViewMgr* vm = grid != nullptr ? grid->ViewMgr() : nullptr;
  if (vm == nullptr) return;
  // Outside layout 0 a step selects the neighbouring pane; in layout 0 it puts another camera into
  // the selected pane.
  if (m_viewer.m_nLayoutIndex != 0) {
    RECT r{-1, -1, -1, -1};
    if (forward ? vm->GetNextPaneRect(&r) : vm->GetPrevPaneRect(&r)) Click(*grid, r, false);
    return;
  }
  const int pane = vm->GetSelectedPane();
  const GridInfo* current = pane >= 0 ? vm->GetPaneObject(vm->GetLayoutIndex(), pane) : nullptr;
  if (current == nullptr) return;
  int oldServer = -1, oldCamera = -1;
  // Asked before the move, since afterwards the pane holds the new camera.
  const bool knewCamera = grid->GetPaneCamera(-1, oldServer, oldCamera);
  // Entries without a tree item, or whose item has nDisplay2 at 0, are stepped over.
  const int next = StepVirtualCamera(current->ListIndex, vm->GetVirtualCameraCount(), forward, [&](int i) {
    GridInfo g;
    TreeItemInfo item;
    return m_pItems != nullptr && vm->GetVirtualCamera(i, &g) &&
           m_pItems->GetItem(m_pItems->FindItem(g.ServerKey, g.CameraKey, g.DuplicateViewIndex), item) &&
           item.nDisplay2 != 0;
  });
  if (next < 0) return;
  vm->MoveCameraToPane(vm->GetViewType(), next, pane);
  GridInfo g;
  // The page hears of the selection only if the pane had a known camera before and tree events are
  // on.
  if (knewCamera && m_host.IsTreeEventsEnabled() && m_pItems != nullptr && vm->GetVirtualCamera(next, &g)) {
    const int item = m_pItems->FindItem(g.ServerKey, g.CameraKey, g.DuplicateViewIndex);
    if (item >= 0) m_host.TreeItemStatusChanged(item, "CameraSelected");
  }
  m_cams.LeaveMoveMode();
  m_cams.UpdateStatusWindow();
}

// From layout 0 the button goes through 1, 2, 3 and 6 to the NxN family. Layouts 4 and 5 also lead
// to 6, 11 leads to 12, and the remaining ones return to 0.
CViewerJoystick::LayoutStep CViewerJoystick::NextLayout(int current) {
  // -1: the NxN family, one button for all its layouts.
  const auto step = [](int layout) {
    return LayoutStep{layout, CLiveViewerModel::PreviewWindowButtonName(layout < 0 ? kFirstNxNLayout : layout)};
  };
  switch (current) {
    case 0: return step(1);
    case 1: return step(2);
    case 2: return step(3);
    case 3:
    case 4:
    case 5: return step(6);
    case 6: return step(-1);
    case 11: return step(12);
    default: return step(0);
  }
}

void CViewerJoystick::SwitchLayout() {
  // Worked out before the switch, which may change the layout index it depends on.
  const LayoutStep next = NextLayout(m_viewer.m_nLayoutIndex);
  if (next.layout < 0) m_cams.ViewNxN();
  else m_cams.View(next.layout);
  m_viewer.PressButton(next.button, true);
  // The other preview buttons are released, so only the new layout's stays pressed.
  for (const LayoutButton& b : LayoutButtons())
    if (b.previewName != next.button) m_viewer.PressButton(b.previewName, false);
}

void CViewerJoystick::ToggleSingleView() {
  m_cams.LeaveMoveMode();
  CQvScreenModel* grid = VisibleGrid();
  if (grid == nullptr) return;
  const int pane = grid->GetSelectedPane();
  // The grid's own double click handling does the switch; without a selected pane only move mode
  // is left.
  if (pane >= 0) Click(*grid, grid->GetPaneRect(pane), true);
}

}  // namespace vistel
