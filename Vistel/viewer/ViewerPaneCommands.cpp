// CViewerCameras: the commands on the selected pane: digital zoom and PTZ,
// the fisheye lens modes, audio, full screen, manual recording, POS text.
#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {
std::string Tr(const char* text) {
  std::string s = text;
  clientkit::QvTrans().TranslateText(s);
  return s;
}
}  // namespace

void CViewerCameras::DigitalZoomIn() {
  const int pane = SelectedPane();
  if (pane >= 0 && m_pEngine != nullptr) m_pEngine->ZoomInPane(m_nViewIndex, pane);
}

void CViewerCameras::DigitalZoomOut() {
  const int pane = SelectedPane();
  if (pane >= 0 && m_pEngine != nullptr) m_pEngine->ZoomOutPane(m_nViewIndex, pane);
}

// The reset goes by camera, not by pane as the zoom steps do, so a selected pane without a camera
// does nothing here.
void CViewerCameras::ResetSelectedZoom() {
  int s = -1, c = -1;
  if (m_pEngine != nullptr && SelectedPaneCamera(s, c)) m_pEngine->ResetCameraZoom(m_nViewIndex, s, c);
}

MenuItemState CViewerCameras::EnableMoveItem() {
  MenuItemState item;
  const bool on = m_viewer.m_bMoveEnabled.load() != 0;
  item.text = Tr(on ? "Disable Move" : "Enable Move");
  int s = -1, c = -1;
  // Bit 0x200 of the PTZ capability adds the second half, as in "Enable Move/Area Zoom".
  if (m_pServers != nullptr && SelectedPaneCamera(s, c) && (m_pServers->GetPTZCapability(s, c) & 0x200) != 0)
    item.text += "/" + Tr("Area Zoom");
  item.checked = on;
  return item;
}

void CViewerCameras::OnDigitalPTZ() {
  CViewMgr* vm = CurrentViewMgr();
  const int p = SelectedPane();
  int s = -1, c = -1;
  if (vm == nullptr || m_pEngine == nullptr || m_pServers == nullptr || !SelectedPaneCamera(s, c)) return;
  bool on;
  // A pane has two flags and at most one is left on: a de-warped channel toggles the OSD flag and
  // clears the lock, any other channel toggles the lock and clears the OSD flag.
  if (m_pEngine->IsImmerVisionEnabled(m_pServers->GetCameraChannel(s, c))) {
    on = vm->GetShowDPTZOSD(p) == 0;
    vm->SetShowDPTZOSD(p, on ? 1 : 0);
    vm->SetDigitalPTZLock(p, 0);
  } else {
    on = vm->GetDigitalPTZLock(p) == 0;
    vm->SetDigitalPTZLock(p, on ? 1 : 0);
    vm->SetShowDPTZOSD(p, 0);
  }
  if (on) m_host.FocusGrid();
  m_host.UpdatePTZControlState(true, false, 0);
  LeaveMoveMode();
}

MenuItemState CViewerCameras::DigitalPTZItem() {
  MenuItemState item;
  CViewMgr* vm = CurrentViewMgr();
  const int p = SelectedPane();
  int s = -1, c = -1;
  // The chain also guards the branch below: when fisheye is true, vm is not null and a camera is
  // selected. The other branch has no such promise and tests vm again.
  const bool fisheye = vm != nullptr && m_pEngine != nullptr && m_pServers != nullptr && SelectedPaneCamera(s, c) &&
                       m_pEngine->IsImmerVisionEnabled(m_pServers->GetCameraChannel(s, c));
  if (fisheye) {
    item.checked = vm->GetShowDPTZOSD(p) != 0;
    item.text = Tr(item.checked ? "Disable ImmerVision PTZ" : "Enable ImmerVision PTZ");
  } else {
    item.checked = vm != nullptr && vm->GetDigitalPTZLock(p) != 0;
    item.text = Tr(item.checked ? "Disable Digital PTZ" : "Enable Digital PTZ");
    // A fisheye flag without de-warping means nothing any more.
    if (vm != nullptr && p >= 0) vm->SetShowDPTZOSD(p, 0);
  }
  return item;
}

void CViewerCameras::OnImmerVisionMode(int id) {
  CViewMgr* vm = CurrentViewMgr();
  const int p = SelectedPane();
  int s = -1, c = -1;
  if (id < kCmdImmerVisionOriginal || id > kCmdImmerVisionPerimeter || vm == nullptr || m_pEngine == nullptr ||
      m_pServers == nullptr || !SelectedPaneCamera(s, c))
    return;
  const int channel = m_pServers->GetCameraChannel(s, c);
  if (id == kCmdImmerVisionOriginal) {
    vm->HideCameraDPTZOSD(s, c);
    m_pEngine->SetImmerVisionMode(channel, 0);
    // The position is read before the reset and written back after it; read later, it would be the
    // reset channel's own.
    int values[15];
    m_pEngine->GetImmerVisionViewPosition(channel, values);
    m_pEngine->ResetImmerVision(channel);
    m_pEngine->SetImmerVisionViewPosition(channel, values);
    return;
  }
  // Only the first step from the original picture to a lens mode runs this block. A channel
  // already de-warped goes straight to the new view type, and its zoom and the pane's flags stay
  // as they are.
  if (!m_pEngine->IsImmerVisionEnabled(channel)) {
    if (m_pEngine->InitImmerVision(channel)) {
      vm->SetDigitalPTZLock(p, 0);
      vm->SetShowDPTZOSD(p, 1);
      m_pEngine->SetImmerVisionMode(channel, 1);
      m_pEngine->ResetCameraZoom(m_nViewIndex, s, c);
    } else {
      vm->HideCameraDPTZOSD(s, c);
      m_pEngine->SetImmerVisionMode(channel, 0);
      m_host.ShowError(Tr("ImmerVision image detection failed."));
    }
  }
  // The menu ids run in the order of the view types: the one right after kCmdImmerVisionOriginal
  // gives 0, the next 1. The original itself has returned above, so the result is not negative.
  m_pEngine->SetImmerVisionViewType(channel, id - kCmdImmerVisionOriginal - 1);
}

// The reverse of the id arithmetic in OnImmerVisionMode. Without a camera no mode is checked, not
// even the original one.
bool CViewerCameras::IsImmerVisionModeChecked(int id) {
  int s = -1, c = -1;
  if (m_pEngine == nullptr || m_pServers == nullptr || !SelectedPaneCamera(s, c)) return false;
  int type = -1;
  const bool active = m_pEngine->GetImmerVisionViewType(m_pServers->GetCameraChannel(s, c), &type) != 0;
  if (id == kCmdImmerVisionOriginal) return !active;
  return active && type == id - kCmdImmerVisionOriginal - 1;
}

void CViewerCameras::OnToggleAudio() {
  const bool on = CLiveViewerModel::s_enableAudio.load() == 0;
  CLiveViewerModel::s_enableAudio = on ? 1 : 0;
  // Switching on arms the notice of WatchSound and switching off disarms it, so the user hears
  // about a silent camera only after asking for sound.
  m_bSoundAsked = on;
  int s = -1, c = -1;
  if (m_pEngine != nullptr && m_pServers != nullptr && SelectedPaneCamera(s, c))
    m_pEngine->SetAudioChannel(on ? m_pServers->GetCameraChannel(s, c) : -1);
  // The recorder's answer came with the switch: said now, not after a wait.
  if (on) WatchSound(clientkit::GetTickCount());
  UpdateStatusWindow();
}

// Tells the user once when the chosen camera brings no sound. Each call compares the engine's
// audio channel and its frame count with those kept from earlier calls; a refusal is told at once,
// mere silence only after kSilentSoundMs.
void CViewerCameras::WatchSound(DWORD nowMs) {
  // Audio off or no engine counts as channel -1. The block below takes that as a change too, so
  // the next real channel starts with a fresh clock and frame count.
  const int channel =
      m_pEngine != nullptr && CLiveViewerModel::s_enableAudio.load() != 0 ? m_pEngine->GetAudioChannel() : -1;
  if (channel != m_nSoundChannel) {
    m_nSoundChannel = channel;
    m_dwSoundSince = nowMs;
    m_nSoundFrames = channel >= 0 ? m_pEngine->AudioFrameCount(channel) : 0;
    m_bSoundTold = false;
  }
  if (channel < 0 || m_bSoundTold || !m_bSoundAsked) return;
  if (m_pEngine->IsAudioRefused(channel)) {
    TellNoSound();
    return;
  }
  if (m_pEngine->AudioFrameCount(channel) != m_nSoundFrames) {
    // Sound came: nothing to tell for this camera.
    m_bSoundAsked = false;
    return;
  }
  // Only a camera whose pictures come: a silent stream is the camera's.
  if (!m_pEngine->CheckVideoArrived(channel) || m_pEngine->IsPictureOverdue(channel, nowMs)) {
    // The clock starts again while pictures are missing, so the wait measures only silence
    // alongside a running picture.
    m_dwSoundSince = nowMs;
    return;
  }
  // The signed difference holds when the tick count wraps: from 0xFFFFFF00 to 0x00000100 it is 512
  // ms. A start slightly later than nowMs gives a negative value and just waits on.
  if (static_cast<int32_t>(nowMs - m_dwSoundSince) < static_cast<int32_t>(kSilentSoundMs)) return;
  TellNoSound();
}

void CViewerCameras::TellNoSound() {
  // Both flags change before the box opens, so a WatchSound call made while it is up returns early
  // and opens no second one.
  m_bSoundTold = true;
  m_bSoundAsked = false;
  clientkit::Ui().MessageBox(0, Tr("This camera sends no sound."), Tr("Enable Audio"),
                             clientkit::MB_ICONINFORMATION | clientkit::MB_MODELESS);
}

MenuItemState CViewerCameras::AudioItem() {
  MenuItemState item;
  item.checked = CLiveViewerModel::s_enableAudio.load() != 0;
  item.text = Tr(item.checked ? "Disable Audio" : "Enable Audio");
  return item;
}

void CViewerCameras::OnToggleFullScreen() {
  const bool on = m_viewer.m_bFullScreen.load() == 0;
  // The flag changes before the host is called, so whatever reads it during ShowFullScreen already
  // sees the new state.
  m_viewer.m_bFullScreen = on ? 1 : 0;
  m_host.ShowFullScreen(on);
}

// Works on the current tree item, not on the selected pane, and skips a camera that has no live
// channel. It passes 1 each time, so a second call does not switch the recording off.
void CViewerCameras::OnManualRecord() {
  if (m_pItems == nullptr || m_pServers == nullptr) return;
  TreeItemInfo item;
  if (m_pItems->GetItem(m_nCurrentItem, item) && m_pServers->GetCameraChannel(item.nServerId, item.nCameraId) >= 0)
    m_pServers->SetManualRecord(item.nServerId, item.nCameraId, 1);
}

std::string CViewerCameras::GetPosText(int serverId, int cameraId) {
  if (m_pServers == nullptr) return "";
  // One id of -1 is enough to take the selected pane's camera, and then both ids are replaced: (5,
  // -1) does not stay with recorder 5.
  if ((serverId == -1 || cameraId == -1) && !SelectedPaneCamera(serverId, cameraId)) return "";
  std::string text;
  m_pServers->GetPosText(serverId, cameraId, text);
  return text;
}

}  // namespace vistel
