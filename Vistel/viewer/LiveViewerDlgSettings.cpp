// The viewer's server list, tree items and layouts in the settings store:
// read back at creation, written when the page is left, the window goes
// or a server logs out.
#include <cstring>
#include <mutex>
#include <vector>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"

namespace vistel {

void CLiveViewerDlg::ApplyLoadedSettings() {
  const int layout = m_model.m_nLayoutIndex;
  if (const char* name = CLiveViewerModel::PreviewWindowButtonName(layout)) m_model.PressButton(name, true);
  SetButtonState("BUTTON_LOGIN", 1);
  SetButtonState("BUTTON_LOGOUT", 0);
  SetButtonState("BUTTON_PLAY", 0);
  SetButtonState("BUTTON_STOP", 0);
  SetButtonState("BUTTON_ZOOMIN", 0);
  SetButtonState("BUTTON_ZOOMOUT", 0);
  if (CLiveView* engine = InstanceEngine(m_nInstance))
    if (CViewMgr* vm = engine->GetViewMgr(0)) vm->SetEnableAutoScan(1);
  UpdatePTZControlState(false, false, 0);
}

void CLiveViewerDlg::StoreFisheyePositions() {
  // Never created: the instance's engine and servers are not ours.
  if (m_hwnd == 0) return;
  CLiveView* engine = InstanceEngine(m_nInstance);
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  if (engine == nullptr || servers == nullptr) return;
  std::vector<CRemoteServer*> copies;
  servers->GetServers(copies);
  {
    clientkit::CCritSecLock lock(CLiveViewerModel::ChannelLock());
    for (const CRemoteServer* s : copies) {
      for (const CRemoteCamera* c : s->m_Cameras) {
        const int channel = servers->GetCameraChannel(s->m_nServerId, c->m_nCameraId);
        int values[15];
        if (channel < 0 || !engine->GetImmerVisionViewPosition(channel, values)) continue;
        IMVViewPosition position;
        std::memcpy(&position, values, sizeof position);
        servers->SetCameraIMVPosition(s->m_nServerId, c->m_nCameraId, position);
        engine->ResetImmerVision(channel);
      }
    }
  }
  for (CRemoteServer* s : copies) delete s;
}

void CLiveViewerDlg::SaveServerLists() {
  if (m_pSettings == nullptr) return;
  m_pSettings->SaveMonitorDisplay();
  m_pSettings->SaveServerList();
}

void CLiveViewerDlg::SaveSettingsOnLeave() {
  Record("SaveSettingsOnLeave");
  StoreFisheyePositions();
  SaveServerLists();
}

void CLiveViewerDlg::OnDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  StoreFisheyePositions();
  // The layouts too: by the destructor the view managers are gone.
  SaveServerLists();
}

}  // namespace vistel
