// The viewer's e-map commands, device events and start menu.
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerEMap.h"

namespace vistel {

// Runs the viewer's e-map through one CViewerEMap, built on first use and reached only through
// EMapParts(). Menu commands come back through m_fnCommand, which sends the I/O panel to its own
// method and the rest to OnEMapCommand. Device events arrive as a pointer to a heap record that
// this code must release.
CViewerEMap& CLiveViewerDlg::EMapParts() {
  if (!m_pEMap) {
    m_pEMap = std::make_unique<CViewerEMap>([this] { return m_pCameras->CanOpenEMap(); });
    m_pEMap->m_fnCommand = [this](int id) {
      if (id == kCmdOpenIOControlPanel) OpenIOControlPanel();
      else OnEMapCommand(id);
    };
  }
  return *m_pEMap;
}

void CLiveViewerDlg::OpenEMap() {
  Record("OpenEMap");
  EMapParts().OpenEMap();
}

void CLiveViewerDlg::CloseEMapWindow() {
  Record("CloseEMapWindow");
  EMapParts().CloseEMapWindow();
}

void CLiveViewerDlg::CloseServerEMap() {
  Record("CloseServerEMap");
  EMapParts().CloseServerEMap();
}

void CLiveViewerDlg::ShowStartMenu() {
  Record("ShowStartMenu");
  EMapParts().ShowStartMenu(m_pDialog.get());
}

bool CLiveViewerDlg::OnEMapCommand(int id) {
  if (id == kCmdOpenEMap || id == kCmdEMap2) {
    OpenEMap();
    return true;
  }
  if (id != kCmdEMap3) return false;
  // At the camera of the main window's selected pane.
  int server = -1, camera = -1;
  // Without a selected pane that has a camera nothing opens, yet the command still counts as
  // handled.
  if (m_pScreen != nullptr && m_pScreen->Model().GetSelectedPane() >= 0 &&
      m_pScreen->Model().GetPaneCamera(-1, server, camera))
    EMapParts().OpenEMapAtCamera(server, camera);
  return true;
}

void CLiveViewerDlg::OnEMapEvent(clientkit::WPARAM record) {
  auto* rec = reinterpret_cast<STextSessionRecord*>(record);
  if (rec == nullptr) return;
  // Copied first, so the record is released once, before the event handler runs.
  const STextSessionRecord event = *rec;
  FreeTextSessionRecord(rec);
  EMapParts().OnDeviceEvent(event.serverKey, static_cast<int>(event.id), event.value);
}

}  // namespace vistel
