/*
 * Ties the e-map files, the e-map window, the window of the recorder's own picture and the start
 * menu to one viewer instance. Create has to come first: until it has made the files and windows,
 * the other calls find null pointers and return without effect. Opening the map and device events
 * both load a server's store into the shared list and then point the window at that server.
 * Loading takes the window's indicator lock, because the pin poller writes to the same list.
 */
#include "Vistel/viewer/ViewerEMap.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <mutex>

#include "Vistel/emap/EMapDlg.h"
#include "Vistel/emap/EMapFiles.h"
#include "Vistel/emap/VideoPreviewWnd.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/MapPictureWnd.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "clientkit/ui/ScreenPlacement.h"

namespace vistel {

namespace ck = clientkit;

CViewerEMap::CViewerEMap(std::function<bool()> canOpenEMap) : m_fnCanOpen(std::move(canOpenEMap)) {}

CViewerEMap::~CViewerEMap() {
  // The menu goes first because its actions capture this object.
  m_pStartMenu.reset();
  // The window's poller and preview use the files and the source.
  m_pDlg.reset();
  m_pServerDlg.reset();
  m_pPreview.reset();
  m_pFiles.reset();
}

// A second call refreshes the pointers but keeps the files and windows that exist. Without a Qt
// application only the files are made, so SyncEMap and LoadEMap still work.
void CViewerEMap::Create(int instance, QWidget* parent) {
  m_nInstance = instance;
  m_pServers = InstanceServerMgr(instance);
  m_pItems = InstanceTreeItemMgr(instance);
  m_pParent = parent;
  if (m_pServers == nullptr || m_pFiles) return;
  m_pFiles = std::make_unique<CEMapFiles>(*m_pServers);
  if (QApplication::instance() == nullptr) return;
  m_pPreview = std::make_unique<CLivePreviewSource>(InstanceEngine(instance), m_pServers);
  m_pDlg = std::make_unique<CEMapDlg>(*m_pFiles);
  m_pDlg->SetInstance(instance);
  m_pDlg->SetPreviewSource(m_pPreview.get());
  m_pDlg->hide();
  m_pServerDlg = std::make_unique<CTolmoEMapDlg>(parent);
  m_pServerDlg->hide();
}

void CViewerEMap::SyncEMap(int server) {
  if (m_pFiles) m_pFiles->SyncEMap(server);
}

bool CViewerEMap::LoadEMap(int server) {
  if (!m_pFiles) return false;
  // Without a window there is no pin poller, so no lock is needed.
  if (!m_pDlg) return m_pFiles->LoadEMap(server);
  std::lock_guard<std::recursive_mutex> lock(m_pDlg->IndicatorLock());
  return m_pFiles->LoadEMap(server);
}

void CViewerEMap::OpenEMap() {
  if (!m_pDlg) return;
  TreeItemInfo item;
  // With no item in the table, server 0 is tried without a camera. An item whose server is -1
  // loads nothing, and SetServer(-1, -1) then shows the empty map.
  const bool exists = m_pItems != nullptr && m_pItems->GetItem(0, item);
  int server = exists ? item.nServerId : 0;
  int device = exists ? item.nCameraId : -1;
  if (exists && item.nServerId == -1) {
    device = -1;
  } else if (CanOpen()) {
    LoadEMap(server);
  } else {
    server = device = -1;
  }
  m_pDlg->SetServer(server, device);
  ck::ShowOnScreen(m_pDlg.get());
}

void CViewerEMap::OpenEMapAtCamera(int server, int camera) {
  if (!m_pDlg || m_pServers == nullptr || server < 0 || camera < 0) return;
  // All conditions are checked before loading, so a refusal leaves the window as it was.
  if (!m_pServers->IsServerLogin(server) || !m_pServers->HasEMapRight(server)) return;
  int version = 0;
  if (!m_pServers->GetEMapVersion(server, version) || version < 1) return;
  LoadEMap(server);
  m_pDlg->SetServer(server, camera);
  ck::ShowOnScreen(m_pDlg.get());
}

void CViewerEMap::OnDeviceEvent(int server, int device, int state) {
  if (!m_pDlg) return;
  const int popup = PopupSetting();
  m_pDlg->m_bJumpToAlarm = popup;
  if (server != -1 && CanOpen()) {
    bool empty;
    {
      std::lock_guard<std::recursive_mutex> lock(m_pDlg->IndicatorLock());
      empty = m_pDlg->List().empty();
    }
    // An empty list has no indicators, so it is filled before HasIndicator is asked below.
    if (empty) LoadEMap(server);
    // Only state 1 for a device on the map raises the window, and not when it already shows that
    // server. With the popup setting at 0 the event just updates the device's state below.
    if (state == 1 && popup == 1 && m_pDlg->HasIndicator(device) &&
        (m_pDlg->m_nServer != server || !m_pDlg->isVisible())) {
      LoadEMap(server);
      // Read before SetServer, so the test below uses the flag as it stood before the switch.
      const bool wasSet = m_pDlg->m_bOpened;
      m_pDlg->SetServer(server, device);
      if (!wasSet) ck::ShowOnScreen(m_pDlg.get());
    }
  }
  m_pDlg->OnDeviceStateChanged(device, state);
}

void CViewerEMap::OnServerEMapPopup() {
  if (!m_pServerDlg || m_pServers == nullptr || m_pServerDlg->isVisible()) return;
  int server = -1;
  if (m_pItems != nullptr) {
    std::vector<TreeItemInfo*> items;
    m_pItems->GetAllItems(items);
    if (!items.empty()) server = items.front()->nServerId;
    // GetAllItems hands over heap objects that this caller must delete; only the first one's
    // server id is kept.
    for (TreeItemInfo* i : items) delete i;
  }
  m_pServerDlg->FetchAndShow(*m_pServers, server);
}

void CViewerEMap::CloseServerEMap() { m_pServerDlg.reset(); }

void CViewerEMap::CloseEMapWindow() {
  if (!m_pDlg) return;
  m_pDlg->close();
  // m_pFiles stays set, so a later Create returns early and does not build the window again.
  m_pDlg.reset();
}

void CViewerEMap::AfterLogout() {
  if (!m_pDlg || m_pServers == nullptr || m_pDlg->m_nServer < 0) return;
  // The logout of another server leaves the window alone.
  if (!m_pServers->IsServerLogin(m_pDlg->m_nServer)) m_pDlg->OnServerLogout(m_pDlg->m_nServer);
}

std::vector<StartMenuItem> CViewerEMap::StartMenuItems() {
  std::vector<StartMenuItem> items;
  // These defaults stand when no callback is set: the panel is offered, the e-map is not.
  int offerEMap = 0, offerIOPanel = 1;
  if (m_fnOffers) m_fnOffers(offerEMap, offerIOPanel);
  if (offerIOPanel)
    items.push_back({kCmdOpenIOControlPanel, ModelString(kCmdOpenIOControlPanel, "Open I/O Control Panel"), true});
  if (offerEMap) items.push_back({kCmdOpenEMap, ModelString(kCmdOpenEMap, "Open E-Map"), CanOpen()});
  return items;
}

QMenu* CViewerEMap::ShowStartMenu(QWidget* over) {
  // Replacing the pointer deletes the previous menu, so a pointer returned earlier is dead after
  // this call. The menu is a member because popup returns at once, while the menu is still open.
  m_pStartMenu = std::make_unique<QMenu>();
  for (const StartMenuItem& i : StartMenuItems()) {
    QAction* a = m_pStartMenu->addAction(QString::fromStdString(i.text));
    a->setEnabled(i.enabled);
    // The id is captured by value, as the item list is gone by the time an action fires.
    const int id = i.id;
    QObject::connect(a, &QAction::triggered, [this, id] {
      if (m_fnCommand) m_fnCommand(id);
    });
  }
  const QPoint at(kStartMenuX, kStartMenuY);
  m_pStartMenu->popup(over != nullptr ? over->mapToGlobal(at) : at);
  return m_pStartMenu.get();
}

}  // namespace vistel
