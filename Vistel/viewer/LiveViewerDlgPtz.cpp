// CLiveViewerDlg: PTZ by skin buttons, joystick and the focus menu (its
// CViewerPtz), the preset and patrol pop-ups, the I/O status window and
// playback page launches, and the recorder's system-event, camera-lost
// and fisheye-mount notices.
#include <QApplication>
#include <QCursor>
#include <QMenu>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/AlarmSound.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerNotices.h"
#include "Vistel/viewer/ViewerPtzHost.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// Carries out PTZ, preset, patrol and playback commands for the selected camera and handles the
// recorder's notices. Button, joystick and focus input goes through Ptz() to one CViewerPtz, which
// calls back through PtzHost for timers, the selected camera and sending. Preset commands build a
// menu, show it with TrackPopup and dispatch the chosen id by range. The engine and server manager
// are looked up by instance number at each use and may be null, so the methods test them before
// use or pass them on as they are.
constexpr ck::UINT_PTR kAlarmSoundTimer = 9;

// Preset dialogs not wired: the command opens nothing.
struct NoLiLinPresetDlg : ILiLinPresetDlg {
  void Show(int, int, int, BYTE, BYTE, const std::string&) override {}
};
struct NoPresetNameDlg : IPresetNameDlg {
  void Show(int, int, int) override {}
};
struct NoLiLinGroupDlg : ILiLinGroupDlg {
  void Show(int, int, BYTE) override {}
};

}  // namespace

// ------------------------------------------------------------------ host

bool CLiveViewerDlg::PtzHost::SelectedCamera(bool inUse, int& serverId, int& cameraId) {
  // Full screen matters only when the caller asks for the pane in use; with inUse false the main
  // grid answers even while the full-screen pane is showing.
  CQvScreenWnd* pane = inUse && m_v->IsFullScreen() ? m_v->m_pFullPane : m_v->m_pScreen;
  return pane != nullptr && pane->Model().GetPaneCamera(-1, serverId, cameraId);
}
void CLiveViewerDlg::PtzHost::StartTimer(int id, unsigned ms) {
  // These timers live on the viewer's own window, so their ids must stay distinct from its other
  // timers, such as 9 for the alarm sound.
  if (m_v->m_hwnd != 0) ck::SetTimer(m_v->m_hwnd, static_cast<ck::UINT_PTR>(id), ms);
}
void CLiveViewerDlg::PtzHost::StopTimer(int id) {
  if (m_v->m_hwnd != 0) ck::KillTimer(m_v->m_hwnd, static_cast<ck::UINT_PTR>(id));
}
void CLiveViewerDlg::PtzHost::Wheel(int delta) {
  if (m_v->m_pScreen != nullptr) m_v->m_pScreen->Model().Wheel(delta);
}
bool CLiveViewerDlg::PtzHost::IsForeground() { return m_v->IsViewerInFront(); }
void CLiveViewerDlg::PtzHost::EnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home,
                                               int digitalPtz) {
  m_v->NotifyEnablePTZControl(pan, tilt, zoom, focus, preset, home, digitalPtz);
}
void CLiveViewerDlg::PtzHost::SendPTZCommand(int serverId, int cameraId, const std::string& word) {
  // Without a server manager the command is dropped silently; the caller gets no result to test.
  if (CRemoteServerMgr* servers = InstanceServerMgr(m_v->m_nInstance))
    servers->SendPTZCommand(serverId, cameraId, word.c_str());
}
void CLiveViewerDlg::PtzHost::JoystickPTZ(int serverId, int cameraId, int x, int y, int z) {
  if (CRemoteServerMgr* servers = InstanceServerMgr(m_v->m_nInstance))
    servers->JoystickPTZ(serverId, cameraId, x, y, z);
}
void CLiveViewerDlg::PtzHost::MoveFisheyeView(int channel, float pan, int tilt, int zoom, int view) {
  if (CLiveView* engine = InstanceEngine(m_v->m_nInstance))
    engine->SetImmerVisionPosition(channel, pan, tilt, zoom, 1, view);
}

// ------------------------------------------------------------------ PTZ

CViewerPtz& CLiveViewerDlg::Ptz() {
  // The host is made first because CViewerPtz is constructed on a reference to it. Both are then
  // kept, while the Bind below runs on each call, so a changed instance takes effect with the next
  // PTZ command.
  if (!m_pPtz) {
    m_pPtzHost = std::make_unique<PtzHost>(this);
    m_pPtz = std::make_unique<CViewerPtz>(*m_pPtzHost);
  }
  // The control may name the instance after construction.
  m_pPtz->Bind(InstanceEngine(m_nInstance), InstanceServerMgr(m_nInstance));
  return *m_pPtz;
}

// The recorded form of a button press. OnPTZButtonDown does the same work without a record entry.
void CLiveViewerDlg::OnButtonDown(const std::string& name) {
  Record("OnButtonDown " + name);
  OnPTZButtonDown(name);
}
void CLiveViewerDlg::OnButtonUp(const std::string& name) {
  Record("OnButtonUp " + name);
  OnPTZButtonUp(name);
}
void CLiveViewerDlg::OnPTZButtonDown(const std::string& name) { Ptz().OnPTZButtonDown(name); }
void CLiveViewerDlg::OnPTZButtonUp(const std::string& name) { Ptz().OnPTZButtonUp(name); }
void CLiveViewerDlg::StepDigitalPTZ(const std::string& name) { Ptz().StepDigitalPTZ(name); }
void CLiveViewerDlg::StepImmerVisionPTZ(const std::string& name, int speed) { Ptz().StepImmerVisionPTZ(name, speed); }
void CLiveViewerDlg::JoystickMove(int x, int y, int z) { Ptz().JoystickMove(x, y, z); }
void CLiveViewerDlg::StopPTZMove() { Ptz().StopPTZMove(); }
void CLiveViewerDlg::OnZoomButtonUp(int button, int flag) {
  // The table lookup is installed when the joystick is first made. Before that the button counts
  // as having no function, given as -1.
  Ptz().OnZoomButtonUp(m_joystickFunction ? m_joystickFunction(button) : -1, flag);
}
void CLiveViewerDlg::UpdatePTZControlState(bool hasPtz, bool home, int capability) {
  Ptz().UpdatePTZControlState(hasPtz, home, capability);
}
bool CLiveViewerDlg::IsAreaZoomSupported() { return Ptz().IsAreaZoomSupported(); }

void CLiveViewerDlg::ShowFocusMenu() {
  Record("ShowFocusMenu");
  if (!Ptz().CanFocus()) return;
  const std::vector<PopupItem> menu = {{kFocusAutoCommand, TranslateEnglish("Auto Focus"), true, false},
                                       {},
                                       {kFocusNearCommand, TranslateEnglish("Focus Near"), true, false},
                                       {kFocusFarCommand, TranslateEnglish("Focus Far"), true, false}};
  // Zero means the menu was dismissed, so a real command must never have id 0.
  const int chosen = TrackPopup(menu);
  if (chosen != 0) OnFocusCommand(chosen);
}

void CLiveViewerDlg::OnFocusCommand(int command) {
  Record("OnFocusCommand " + std::to_string(command));
  Ptz().OnFocusCommand(command);
}

// ------------------------------------------------------------------ menus

int CLiveViewerDlg::TrackPopup(const std::vector<PopupItem>& items) {
  // The cursor position first: building the items may take a while.
  const QPoint at = QApplication::instance() != nullptr ? QCursor::pos() : QPoint();
  // A hook replaces the whole menu: it gets the same items and position, and its answer is
  // returned unchanged, even for an empty list.
  if (m_trackPopup) return m_trackPopup(items, at.x(), at.y());
  if (m_pDialog == nullptr || items.empty()) return 0;
  QMenu popup(m_pDialog.get());
  for (const PopupItem& i : items) {
    // Id 0 marks a separator, which leaves 0 free to mean that nothing was chosen.
    if (i.id == 0) {
      popup.addSeparator();
      continue;
    }
    QAction* a = popup.addAction(QString::fromStdString(i.text));
    a->setData(static_cast<int>(i.id));
    a->setEnabled(i.enabled);
    // Checkable has to be set before checked, as QAction ignores a tick on an action that is not
    // checkable.
    a->setCheckable(i.checked);
    a->setChecked(i.checked);
  }
  // exec() runs its own event loop until the menu closes, so other messages can be handled
  // meanwhile. The action belongs to the local menu, so its id is read before the menu is
  // destroyed.
  QAction* a = popup.exec(at);
  return a != nullptr ? a->data().toInt() : 0;
}

void CLiveViewerDlg::BuildPresetMenus() {
  // Cleared before the checks, so that an early return leaves empty menus and not those of the
  // camera selected earlier.
  m_presetMenus = PresetMenus();
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  int s = -1, c = -1;
  if (servers == nullptr || m_pScreen == nullptr || !m_pScreen->Model().GetPaneCamera(-1, s, c)) return;
  // The namespace is needed: inside the class the plain name finds this method, which hides the
  // free function.
  vistel::BuildPresetMenus(*servers, s, c, m_presetNames, m_presetMenus);
}

void CLiveViewerDlg::ShowPresetSetMenu() {
  Record("ShowPresetSetMenu");
  RunPresetMenu(true);
}

void CLiveViewerDlg::ShowPresetGoMenu() {
  Record("ShowPresetGoMenu");
  RunPresetMenu(false);
}

void CLiveViewerDlg::RunPresetMenu(bool set) {
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  int s = -1, c = -1;
  if (servers == nullptr || m_pScreen == nullptr || !m_pScreen->Model().GetPaneCamera(-1, s, c)) return;
  // A camera without a channel, or one that is not PTZ, gets no menu at all.
  if (servers->GetCameraChannel(s, c) < 0 || !servers->IsCameraPTZ(s, c)) return;
  BuildPresetMenus();
  m_nPresetMenuSource = 0;
  const int id = TrackPopup(set ? m_presetMenus.set : m_presetMenus.go);
  // The ranges are tested in order. The go range holds 36 ids: ID_PRESET_GO_FIRST + 35 is still a
  // preset, while + 36 falls through to the patrol commands. An id added to either menu must fit
  // this split. Zero, a dismissed menu, matches no branch as long as the ranges start above it.
  if (id >= static_cast<int>(ID_PRESET_SET_FIRST) && id <= static_cast<int>(ID_PRESET_CLEAR_ALL))
    OnPresetSet(static_cast<UINT>(id));
  else if (id >= static_cast<int>(ID_PRESET_GO_FIRST) && id <= static_cast<int>(ID_PRESET_GO_FIRST) + 35)
    OnPresetGo(static_cast<UINT>(id));
  else if (id != 0) OnPatrolCommand(static_cast<UINT>(id));
}

void CLiveViewerDlg::OnPresetSet(UINT id) {
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  int s = -1, c = -1;
  if (servers == nullptr || m_pScreen == nullptr || !m_pScreen->Model().GetPaneCamera(-1, s, c)) return;
  // The command takes its dialogs by reference, so each one that is not wired is replaced by a
  // local that does nothing. These locals die when this method returns, so the callee must not
  // keep them.
  NoLiLinPresetDlg noLiLin;
  NoPresetNameDlg noName;
  NoLiLinGroupDlg noGroups;
  servers->OnPresetSetCommand(s, c, id, m_presetDialogs.lilin ? *m_presetDialogs.lilin : noLiLin,
                              m_presetDialogs.name ? *m_presetDialogs.name : noName,
                              m_presetDialogs.groups ? *m_presetDialogs.groups : noGroups, m_hwnd);
}

void CLiveViewerDlg::OnPresetGo(UINT id) {
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  // Recalling a preset follows the pane in use, whereas setting presets and patrols reads the main
  // grid.
  CQvScreenWnd* pane = IsFullScreen() ? m_pFullPane : m_pScreen;
  int s = -1, c = -1;
  if (servers == nullptr || pane == nullptr || !pane->Model().GetPaneCamera(-1, s, c)) return;
  servers->OnPresetGoCommand(s, c, id);
}

void CLiveViewerDlg::OnPatrolCommand(UINT id) {
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  int s = -1, c = -1;
  if (servers == nullptr || m_pScreen == nullptr || !m_pScreen->Model().GetPaneCamera(-1, s, c)) return;
  // Starting and stopping send the same word with 1 or 0. Setting up a patrol needs the dialog
  // hook, and an unknown id does nothing.
  if (id == ID_PATROL_START) servers->SendPTZCommand(s, c, "Patrol 1");
  else if (id == ID_PATROL_STOP) servers->SendPTZCommand(s, c, "Patrol 0");
  else if (id == kCmdSetPatrol) RunSetPatrol(*servers, s, c, m_pCameras->MaxChannels(), m_presetDialogs.runPatrol);
}

// ------------------------------------------------------------------ launches

void CLiveViewerDlg::OpenIOControlPanel() {
  Record("OpenIOControlPanel");
  int serverId = -1;
  TreeItemInfo item;
  CTreeItemMgr* items = InstanceTreeItemMgr(m_nInstance);
  // The server comes from the current tree item. If the item is not found the opener still runs,
  // with server -1.
  if (items != nullptr && items->GetItem(m_nCurrentTreeItem, item)) serverId = item.nServerId;
  if (m_openIOStatus) m_openIOStatus(m_nInstance, serverId);
}

void CLiveViewerDlg::StopEventSound() {
  Record("StopEventSound");
  // The timer goes first, so no new tick is set off once the sound has stopped.
  if (m_hwnd != 0) ck::KillTimer(m_hwnd, kAlarmSoundTimer);
  if (m_pAlarm) m_pAlarm->Stop();
}

void CLiveViewerDlg::ToggleDigitalPTZ() {
  Record("ToggleDigitalPTZ");
  m_pCameras->OnDigitalPTZ();
}

void CLiveViewerDlg::ResetDigitalPTZ() {
  Record("ResetDigitalPTZ");
  m_pCameras->ResetSelectedZoom();
}

void CLiveViewerDlg::TrackDragPoint(int x, int y) {
  Record("TrackDragPoint " + std::to_string(x) + " " + std::to_string(y));
  CQvScreenWnd* pane = IsFullScreen() ? m_pFullPane : m_pScreen;
  if (pane == nullptr) return;
  // A drag reports many points, so the pane is repainted only when the target changes. Moving from
  // one point to another within the same target costs no paint.
  const int before = pane->Model().GetDropTarget();
  pane->Model().UpdateDropTarget(x, y);
  if (pane->Model().GetDropTarget() != before) pane->update();
}

void CLiveViewerDlg::Playback() {
  Record("Playback");
  std::string url;
  // Not a host's name or address: nothing that could reach the opener.
  if (!PlaybackPageUrl(m_strWebHost, m_nWebPort, url)) return;
  // An installed launcher is tried before the system's opener. If it returns false the page is
  // opened through the shell after all, so a launcher should return true only when it has taken
  // over the request.
  if (const PlaybackLauncher& launch = GetPlaybackLauncher()) {
    PlaybackRequest r;
    r.page = url;
    if (CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance)) {
      std::vector<int> ids;
      servers->GetServerIds(ids);
      // Only the first server in the list is described; with no servers the request carries just
      // the page.
      if (!ids.empty()) {
        servers->GetServerAddress(ids.front(), r.address, r.livePort);
        if (servers->IsServerLogin(ids.front()) && servers->GetLoginUser(ids.front(), r.user))
          servers->GetLoginPassword(ids.front(), r.password);
      }
    }
    if (launch(r)) return;
  }
  // An opener that does not start is not reported.
  ck::Ui().ShellOpen(url);
}

// ------------------------------------------------------------------ notices

bool CLiveViewerDlg::OnPtzMessage(unsigned msg, ck::WPARAM wParam, ck::LPARAM lParam) {
  // Only the two PTZ timers are claimed. Another timer, such as the alarm's 9, passes the tests
  // below and returns false, leaving it to the caller.
  if (msg == ck::WM_TIMER && (wParam == kDigitalPtzTimer || wParam == kFisheyePtzTimer)) {
    Ptz().OnTimer(static_cast<int>(wParam));
    return true;
  }
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  if (msg == WM_TS_SYSTEM_EVENT) {
    // The message counts as handled even when nothing is shown. A missing hook means that pop-ups
    // are allowed; a hook returning 0 suppresses them.
    if (servers == nullptr || (m_fnPopupSystemEvent && m_fnPopupSystemEvent() == 0)) return true;
    const std::string text = SystemEventMessage(*servers, static_cast<int>(wParam), static_cast<int>(lParam));
    if (!text.empty()) ck::Ui().MessageBox(m_hwnd, text, "", ck::MB_OK);
    return true;
  }
  if (msg != WM_TS_SIGNAL_LOST && msg != WM_TS_IMV_POSITION) return false;
  // The message carries ownership of the record. No branch below may return early, or the release
  // at the end would be missed.
  auto* rec = reinterpret_cast<STextSessionRecord*>(wParam);
  if (rec != nullptr && servers != nullptr) {
    const int camera = static_cast<int>(rec->id);
    if (msg == WM_TS_SIGNAL_LOST) {
      // A camera without a channel has no connection to lose.
      const int channel = servers->GetCameraChannel(rec->serverKey, camera);
      // Posted, so the connection is dealt with after this message is finished. Only the channel
      // number travels, which lets the record be freed here.
      if (channel >= 0 && m_hwnd != 0)
        ck::PostMessage(m_hwnd, kConnectionLostMessage, static_cast<ck::WPARAM>(channel), 0);
    } else {
      // Without an engine the view manager is null too, and both are passed on, so
      // ApplyImmerVisionPosition has to accept null for either.
      CLiveView* engine = InstanceEngine(m_nInstance);
      ApplyImmerVisionPosition(*servers, engine, engine != nullptr ? engine->GetViewMgr(0) : nullptr, rec->serverKey,
                               camera, rec->value);
    }
  }
  FreeTextSessionRecord(rec);
  return true;
}

}  // namespace vistel
