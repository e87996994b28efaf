// The viewer's e-map commands, device events and start menu.
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerEMap.h"

namespace vistel {

CViewerEMap& CLiveViewerDlg::EMapParts() {
  if (!m_pEMap) {
    m_pEMap = std::make_unique<CViewerEMap>([this] { return m_pCameras->CanOpenEMap(); });
    m_pEMap->m_fnCommand = [this](int id) {
      if (id == kCmdOpenEMap)
        OpenEMap();
      else if (id == kCmdOpenIOControlPanel)
        OpenIOControlPanel();
    };
  }
  return *m_pEMap;
}

void CLiveViewerDlg::OpenEMap() {
  Record("OpenEMap");
  EMapParts().OpenEMap();
}

void CLiveViewerDlg::CloseServerEMap() {
  Record("CloseServerEMap");
  EMapParts().CloseServerEMap();
}

void CLiveViewerDlg::ShowStartMenu() {
  Record("ShowStartMenu");
  EMapParts().ShowStartMenu(m_pDialog.get());
}

void CLiveViewerDlg::OnEMapEvent(clientkit::WPARAM record) {
  auto* rec = reinterpret_cast<STextSessionRecord*>(record);
  if (rec == nullptr) return;
  const STextSessionRecord event = *rec;
  FreeTextSessionRecord(rec);
  EMapParts().OnDeviceEvent(event.serverKey, static_cast<int>(event.id), event.value);
}

}  // namespace vistel
