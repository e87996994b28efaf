/*
 * Connects, stops, drops and re-connects cameras, keeping tree items, pane records and each
 * camera's state and channel in step. Most commands and messages end in ConnectTreeItem or
 * DisconnectTreeItem, which take and free channels under ChannelLock; re-connection passes call
 * the former from their own thread. In an item, nDisplay1 is the pane record's index, nDisplay2 is
 * set while it is connected, nDisplay3 is its view or -1, and nDisplay4 is set while it is lost;
 * nKind is 0 playing, 1 stopped, 2 dropped. Bind must come before anything else has an effect.
 */
#include "Vistel/viewer/ViewerCameras.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerTimers.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {

// One counter serves pane records and tree items: an item's id is the ContainerID of its record.
std::atomic<int> g_nextRecordId{1};

// Copies of every tree item, owned here.
std::vector<TreeItemInfo> AllItems(CTreeItemMgr* items) {
  // GetAllItems hands out allocated items, which are copied and deleted here. Callers may
  // therefore change the result freely, but nothing reaches the tree until SetItem or SetAllItems
  // writes it back.
  std::vector<TreeItemInfo> out;
  if (items == nullptr) return out;
  std::vector<TreeItemInfo*> list;
  items->GetAllItems(list);
  for (TreeItemInfo* p : list) {
    out.push_back(*p);
    delete p;
  }
  return out;
}

std::string Translated(const char* text) {
  std::string s = text;
  clientkit::QvTrans().TranslateText(s);
  return s;
}

}  // namespace

// Returns the value before the increment, so two threads never get the same id.
int NextPaneRecordId() { return g_nextRecordId.fetch_add(1); }

// Moves the counter past an id that is already in use and never back: with the counter at 5, id 7
// makes it 8 and id 3 changes nothing. A failed exchange reloads next, so the test runs again on
// the current value.
void NotePaneRecordId(int id) {
  int next = g_nextRecordId.load();
  while (id >= next && !g_nextRecordId.compare_exchange_weak(next, id + 1)) {
  }
}

// The constructing thread counts as the UI thread until SetUiThreadNow says otherwise.
CViewerCameras::CViewerCameras(CLiveViewerModel& viewer, IViewerHost& host)
    : m_viewer(viewer), m_host(host), m_uiThread(std::this_thread::get_id()) {}

// The pass thread uses this object's members, so it has to end before they go.
CViewerCameras::~CViewerCameras() { StopReconnectPasses(); }

// The three pointers are borrowed. Each may be null, and the methods test the ones they need.
void CViewerCameras::Bind(CLiveView* engine, CRemoteServerMgr* servers, CTreeItemMgr* items) {
  m_pEngine = engine;
  m_pServers = servers;
  m_pItems = items;
}

void CViewerCameras::SetUiThreadNow() { m_uiThread = std::this_thread::get_id(); }

bool CViewerCameras::OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }

// View 0 is the one through which pane records are read, added and deleted; CurrentViewMgr is for
// the panes of the view this window shows.
CViewMgr* CViewerCameras::ViewMgr0() { return m_pEngine != nullptr ? m_pEngine->GetViewMgr(0) : nullptr; }

CViewMgr* CViewerCameras::CurrentViewMgr() {
  return m_pEngine != nullptr ? m_pEngine->GetViewMgr(m_nViewIndex) : nullptr;
}

bool CViewerCameras::GetPaneRecord(const TreeItemInfo& item, GridInfo& out) {
  CViewMgr* vm = ViewMgr0();
  return vm != nullptr && item.nDisplay1 >= 0 && vm->GetVirtualCamera(item.nDisplay1, &out);
}

// The commands for all cameras and the e-map work on this server only; -1 means there is none.
int CViewerCameras::FirstServer() {
  if (m_pServers == nullptr) return -1;
  std::vector<int> ids;
  m_pServers->GetServerIds(ids);
  return ids.empty() ? -1 : ids[0];
}

int CViewerCameras::SelectedPane() {
  CQvScreenModel* grid = m_host.MainGrid();
  return grid != nullptr ? grid->GetSelectedPane() : -1;
}

bool CViewerCameras::SelectedPaneCamera(int& serverId, int& cameraId) {
  // Cleared first, so without a grid or a selected pane the caller compares against -1 and matches
  // no camera.
  serverId = cameraId = -1;
  CQvScreenModel* grid = m_host.MainGrid();
  return grid != nullptr && grid->GetSelectedPane() >= 0 && grid->GetPaneCamera(-1, serverId, cameraId);
}

void CViewerCameras::ClearGridSelection() {
  for (CQvScreenModel* grid : {m_host.FullGrid(), m_host.MainGrid()})
    if (grid != nullptr) grid->SelectPane(-1);
}

void CViewerCameras::SelectPaneOfItem(const TreeItemInfo& item) {
  CViewMgr* vm = CurrentViewMgr();
  CQvScreenModel* grid = m_host.MainGrid();
  if (vm == nullptr || grid == nullptr) return;
  const int pane = vm->FindPaneOfCamera(item.nDisplay1);
  if (pane >= 0) grid->SelectPane(pane);
}

// Gives the item's record a pane in every layout, so that the camera is still there after a change
// of layout. True when at least one layout took it.
bool CViewerCameras::AssignToLayouts(TreeItemInfo& item) {
  CViewMgr* vm = CurrentViewMgr();
  if (vm == nullptr || item.nDisplay1 < 0) return false;
  bool took = false;
  for (int layout = 0; layout < kLayoutCount; ++layout) {
    // An unconnected item may still hold panes from its former view. They are cleared before the
    // first assignment, and nDisplay3 = -1 keeps later rounds from clearing the panes just given.
    if (item.nDisplay2 == 0 && item.nDisplay3 != -1) {
      vm->RemoveCameraFromLayouts(item.nDisplay1);
      item.nDisplay3 = -1;
    }
    if (vm->AssignCameraToPane(layout, item.nDisplay1, -1)) took = true;
  }
  return took;
}

void CViewerCameras::RemoveFromLayouts(const TreeItemInfo& item) {
  if (CViewMgr* vm = ViewMgr0()) vm->RemoveCameraFromLayouts(item.nDisplay1);
}

// ------------------------------------------------------------ connections

int CViewerCameras::CountPaneCameras() {
  // Counts cameras that hold a channel, not panes: a camera shown by two items counts once, as it
  // has one stream.
  if (m_pServers == nullptr) return 0;
  int n = 0;
  std::vector<int> servers;
  m_pServers->GetServerIds(servers);
  for (int s : servers) {
    std::vector<int> cameras;
    m_pServers->GetCameraIds(s, cameras);
    for (int c : cameras)
      if (m_pServers->GetCameraChannel(s, c) >= 0) ++n;
  }
  return n;
}

// Shows the item and opens a stream only if the camera is idle (state 0). When the camera plays
// (1) or is connecting (2) the item joins the stream there is. Returns 0, or kConnectRefused
// before the item is changed or stored, so a caller only has to take back its own layout change.
// Runs on the UI thread and on the re-connection thread.
int CViewerCameras::ConnectTreeItem(TreeItemInfo& item) {
  if (m_pEngine == nullptr || m_pServers == nullptr || m_pItems == nullptr) return kConnectRefused;
  const int s = item.nServerId, c = item.nCameraId;
  CViewMgr* vm = CurrentViewMgr();
  CViewMgr* vm0 = ViewMgr0();
  bool leaveMove = false;
  {
    // State test, channel and new state form one step under the lock. Otherwise the UI and the
    // re-connection pass could both see state 0 and open the camera twice.
    clientkit::CCritSecLock lock(CLiveViewerModel::ChannelLock());
    TreeItemInfo stored;
    if (vm == nullptr || vm0 == nullptr || !m_pServers->IsCameraExist(s, c) || !m_pItems->GetItem(item.nItemId, stored))
      return kConnectRefused;
    const int state = m_pServers->GetCameraState(s, c);
    int channel = -1;
    if (state == 0) {
      if (CountPaneCameras() >= m_nMaxChannels || m_pServers->IsChannelLimitReached(s)) return kConnectRefused;
      // The last test that can refuse, so a channel taken here is never left without an owner.
      channel = CLiveViewerModel::AllocChannel();
      if (channel < 0) return kConnectRefused;
    }
    item.nDisplay2 = 1;
    // A lost item still has its view and comes back there; only an item without one gets the shown
    // view.
    if (item.nDisplay3 == -1) item.nDisplay3 = m_nViewIndex;
    // The camera plays already, so no first picture will come to clear this item's lost mark; it
    // is cleared here.
    if (state == 1) {
      item.nDisplay4 = 0;
      m_pServers->SetCameraState(s, c, 1);
      vm->ClearVirtualCameraSlot(item.nDisplay1);
    }
    // Stored before the stream is queued: OnFirstVideo passes over items whose nDisplay2 isn't
    // set.
    StoreConnection(item);
    if (state == 0) {
      // The channel is recorded before the open is queued, because OnFirstVideo and
      // OnConnectionLost find the camera by its channel number.
      m_pServers->SetCameraChannel(s, c, channel);
      std::string type;
      int version[4] = {};
      m_pServers->GetServerVersion(s, type, version);
      m_pEngine->SetServerInfo(channel, type.c_str(), version);
      vm->MarkVirtualCameraChanged(item.nDisplay1);
      std::string address, uri;
      int port = 0;
      m_pServers->GetServerAddress(s, address, port);
      m_pServers->GetCameraText(s, c, uri);
      int ps = -1, pc = -1;
      // OnUiThread is tested before SelectedPaneCamera, so the re-connection thread never reads
      // the grid.
      const BYTE audio =
          CLiveViewerModel::s_enableAudio.load() != 0 && OnUiThread() && SelectedPaneCamera(ps, pc) && ps == s;
      IMVViewPosition position;
      m_pServers->GetCameraIMVPosition(s, c, position);
      // The position goes to the engine as 15 plain ints, copied byte for byte. DisconnectTreeItem
      // copies it back the same way, so struct and array must keep the same size.
      int values[15];
      std::memcpy(values, &position, sizeof values);
      m_pEngine->SetImmerVisionViewPosition(channel, values);
      DWORD session = 0;
      m_pServers->GetSessionNo(s, session);
      m_pEngine->QueueOpen(static_cast<int>(session), channel, uri.c_str(), port, audio, 1);
      vm0->SetCameraEntry(s, c, channel);
      // Connecting, until OnFirstVideo makes it 1 or a loss makes it 0.
      m_pServers->SetCameraState(s, c, 2);
    }
    // A camera that is still marked lost came back by itself, so it doesn't end the user's move
    // mode.
    leaveMove = m_viewer.m_bMoveEnabled.load() != 0 && item.nDisplay4 == 0;
  }
  // Posted, not called: the word for the page is worked out on the UI thread, and after the
  // channel lock has been let go.
  m_host.PostToViewer(kItemStatusMessage, item.nItemId);
  // AfterConnect works on the grids and the status window, so another thread hands it over as a
  // message.
  if (OnUiThread()) AfterConnect(leaveMove);
  else m_host.PostToViewer(kAfterConnectMessage, leaveMove ? 1 : 0);
  return 0;
}

void CViewerCameras::AfterConnect(bool leaveMove) {
  UpdateScanList();
  // Tested again because the message may arrive after move mode has ended, and OnEnableMove is a
  // toggle that would then switch it on.
  if (leaveMove && m_viewer.m_bMoveEnabled.load() != 0) OnEnableMove();
  UpdateStatusWindow();
}

// Takes the item off its stream. With clearView it also loses its view and its lost mark, as for a
// drop; without, it keeps its pane, as for a stop. The caller sets nKind before the call, since
// the whole item is stored here.
void CViewerCameras::DisconnectTreeItem(TreeItemInfo& item, bool clearView) {
  if (m_pEngine == nullptr || m_pServers == nullptr || m_pItems == nullptr) return;
  const int s = item.nServerId, c = item.nCameraId;
  if (item.nDisplay1 < 0) {
    UpdateStatusWindow();
    return;
  }
  // Counts the camera's connected items before anything changes. The stream closes only at a count
  // of 1: with a camera and its duplicate both playing, the first one to go leaves it open for the
  // other.
  int shown = 0;
  const std::vector<TreeItemInfo> all = AllItems(m_pItems);
  for (const TreeItemInfo& it : all)
    if (it.nServerId == s && it.nCameraId == c && it.nDisplay2 != 0) ++shown;
  CViewMgr* vm = CurrentViewMgr();
  const int selected = SelectedPane();
  const bool selectedEmpty = selected >= 0 && vm != nullptr && vm->GetPaneCamera(selected) < 0;
  {
    clientkit::CCritSecLock lock(CLiveViewerModel::ChannelLock());
    const int channel = m_pServers->GetCameraChannel(s, c);
    if (shown == 1 && channel >= 0) {
      int values[15];
      // Saves the view position before the reset, so that ConnectTreeItem can set it again when
      // the camera is next opened.
      if (m_pEngine->GetImmerVisionViewPosition(channel, values)) {
        IMVViewPosition position;
        std::memcpy(&position, values, sizeof position);
        m_pServers->SetCameraIMVPosition(s, c, position);
      }
      m_pEngine->ResetImmerVision(channel);
      m_pEngine->QueueClose(channel);
      m_pEngine->RemoveCameraState(s, c);
      // The number is free from here, yet nobody can take it before the camera forgets it below,
      // since ConnectTreeItem allocates under the same lock.
      CLiveViewerModel::FreeChannel(channel);
      m_pServers->SetCameraState(s, c, 0);
      m_pServers->SetCameraChannel(s, c, -1);
      // The camera's state belongs to all its items, so each of them reports again and not just
      // the one disconnected.
      for (const TreeItemInfo& it : all)
        if (it.nServerId == s && it.nCameraId == c) m_host.PostToViewer(kItemStatusMessage, it.nItemId);
    }
    if (clearView) {
      item.nDisplay3 = -1;
      item.nDisplay4 = 0;
    } else {
      CViewMgr* vm0 = ViewMgr0();
      if (vm0 == nullptr || vm0->FindPaneOfCamera(item.nDisplay1) < 0) return;
      vm0->MarkVirtualCameraChanged(item.nDisplay1);
    }
    item.nDisplay2 = 0;
    StoreConnection(item);
  }
  // OnEnableMove toggles, so this ends a move mode that is on while the selected pane is empty.
  if (m_viewer.m_bMoveEnabled.load() != 0 && selectedEmpty) OnEnableMove();
  m_host.PostToViewer(kItemStatusMessage, item.nItemId);
  // A loss rebuilds the list once the item is lost again: a list without
  // it in between would restart the scan.
  if (!m_bStatusHeld) UpdateScanList();
  UpdateStatusWindow();
}

void CViewerCameras::StoreConnection(const TreeItemInfo& item) { m_pItems->SetItem(item.nItemId, item); }

void CViewerCameras::OnConnect() {
  if (m_pItems == nullptr) return;
  TreeItemInfo item;
  if (!m_pItems->GetItem(m_nCurrentItem, item) || item.nServerId < 0 || item.nCameraId < 0) return;
  // A lost camera is the re-connection pass's.
  if (item.nDisplay4 != 0) return;
  ConnectIntoLayouts(item);
}

// Panes come first, then the connection. If that is refused the panes are given back, and the
// stored item keeps its old kind, because nKind changed only in the copy.
void CViewerCameras::ConnectIntoLayouts(TreeItemInfo& item) {
  if (!AssignToLayouts(item)) return;
  item.nKind = 0;
  if (ConnectTreeItem(item) == 0) SelectPaneOfItem(item);
  else RemoveFromLayouts(item);
}

void CViewerCameras::OnDisconnect() {
  if (m_pItems == nullptr || m_pServers == nullptr) return;
  TreeItemInfo item;
  if (!m_pItems->GetItem(m_nCurrentItem, item) || !m_pServers->IsCameraExist(item.nServerId, item.nCameraId) ||
      item.nKind == 2)
    return;
  // Read before the layouts change; afterwards the pane is empty and no longer tells which camera
  // it showed.
  int ss = -1, sc = -1;
  const bool wasSelected = SelectedPaneCamera(ss, sc) && ss == item.nServerId && sc == item.nCameraId;
  item.nDisplay4 = 0;
  RemoveFromLayouts(item);
  item.nKind = 2;
  DisconnectTreeItem(item, true);
  UpdateStatusWindow();
  if (wasSelected) ClearGridSelection();
}

void CViewerCameras::OnConnectAll() {
  const int server = FirstServer();
  if (server == -1) return;
  for (TreeItemInfo item : AllItems(m_pItems)) {
    // Items the user stopped keep their pane and stay stopped, and lost ones are left to the
    // re-connection, so in effect the dropped ones are connected.
    if (item.nServerId == server && item.nDisplay2 == 0 && item.nDisplay4 == 0 && item.nKind != 1)
      ConnectIntoLayouts(item);
  }
}

void CViewerCameras::OnDisconnectAll() {
  const int server = FirstServer();
  if (server == -1) return;
  int ss = -1, sc = -1;
  // Noted before the loop empties the panes; hit then tells whether the selected pane's camera was
  // among those dropped.
  SelectedPaneCamera(ss, sc);
  bool hit = false;
  for (TreeItemInfo item : AllItems(m_pItems)) {
    if (item.nServerId != server || item.nKind == 2) continue;
    RemoveFromLayouts(item);
    item.nKind = 2;
    DisconnectTreeItem(item, true);
    if (item.nServerId == ss && item.nCameraId == sc) hit = true;
  }
  UpdateStatusWindow();
  if (!hit) return;
  ClearGridSelection();
  m_host.StatusWndChanged("", "", "", "");
  for (const char* name : {"BUTTON_PLAY", "BUTTON_STOP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT"})
    m_host.SetSkinButton(name, 0);
}

// Drops all items of one server, whichever it is, and closes their streams. Unlike OnDisconnectAll
// it leaves selection and buttons alone. The server's own lost mark goes first, so that none of
// its cameras counts as lost through it.
void CViewerCameras::DisconnectServerCameras(int serverId) {
  m_lostServers.erase(serverId);
  for (TreeItemInfo item : AllItems(m_pItems)) {
    if (item.nServerId != serverId) continue;
    RemoveFromLayouts(item);
    item.nKind = 2;
    DisconnectTreeItem(item, true);
  }
}

// Notes the ids of the playing items, lost ones included, for RestoreShownCameras to connect after
// the next login. Stopped items aren't noted and stay dropped.
void CViewerCameras::RememberShownCameras(int serverId) {
  std::vector<int> shown;
  for (const TreeItemInfo& item : AllItems(m_pItems))
    if (item.nServerId == serverId && item.nKind == 0) shown.push_back(item.nItemId);
  // Reset twice on the way (the logout's and the login's): the first one,
  // which still saw them, counts.
  if (!shown.empty()) m_shownAtLogout[serverId] = std::move(shown);
}

void CViewerCameras::RestoreShownCameras(int serverId) {
  auto it = m_shownAtLogout.find(serverId);
  if (it == m_shownAtLogout.end() || m_pItems == nullptr || m_pServers == nullptr) return;
  // Taken out and erased before the login test, so a list is used at most once and can't bring
  // back old cameras at some later login.
  const std::vector<int> shown = std::move(it->second);
  m_shownAtLogout.erase(it);
  if (!m_pServers->IsServerLogin(serverId)) return;
  for (int id : shown) {
    TreeItemInfo item;
    // Only items still dropped are connected; one that the user has connected meanwhile is left as
    // it is, and one that is gone is passed over.
    if (m_pItems->GetItem(id, item) && item.nServerId == serverId && item.nKind == 2 &&
        m_pServers->IsCameraExist(serverId, item.nCameraId))
      ConnectIntoLayouts(item);
  }
}

void CViewerCameras::OnDeleteCamera() {
  if (m_pItems == nullptr) return;
  TreeItemInfo item;
  if (!m_pItems->GetItem(m_nCurrentItem, item)) return;
  // Disconnect while the record still exists, then read the item again, since the disconnect
  // stored a changed one.
  OnDisconnect();
  m_pItems->GetItem(m_nCurrentItem, item);
  const int index = item.nDisplay1;
  if (CViewMgr* vm = ViewMgr0()) vm->DeleteVirtualCamera(index);
  // The view manager renumbers its list: the items after the deleted
  // record follow it, or they would name their neighbours' records.
  std::vector<TreeItemInfo> all = AllItems(m_pItems);
  std::vector<TreeItemInfo*> kept;
  for (TreeItemInfo& it : all) {
    if (it.nItemId == item.nItemId) continue;
    // With record 2 deleted, items that named records 3 and 4 now name 2 and 3; those below 2
    // stay.
    if (index >= 0 && it.nDisplay1 > index) --it.nDisplay1;
    kept.push_back(&it);
  }
  m_pItems->SetAllItems(kept);
  UpdateScanList();
  m_host.ModifyCameraInfo("CameraDelete", item.nItemId, "Delete");
}

void CViewerCameras::OnDuplicateCamera() {
  CViewMgr* vm = ViewMgr0();
  if (vm == nullptr || m_pItems == nullptr || m_pServers == nullptr) return;
  const int s = m_pItems->GetServerId(m_nCurrentItem), c = m_pItems->GetCameraId(m_nCurrentItem);
  if (s < 0 || c < 0 || !m_pServers->IsCameraExist(s, c)) return;
  const int d = vm->GetNextDuplicateIndex(c, s);
  // Items read back from settings may hold ids the counter hasn't reached, so it is moved past
  // them before a new id is drawn.
  for (const TreeItemInfo& item : AllItems(m_pItems)) NotePaneRecordId(item.nItemId);
  auto* g = new GridInfo;
  g->CameraKey = c;
  g->ServerKey = s;
  g->DuplicateViewIndex = d;
  g->ContainerID = NextPaneRecordId();
  // Must come before the item is filled in: g->ListIndex is read below as the new record's place
  // in the list.
  vm->NotifyVirtualCamera(g);
  auto* item = new TreeItemInfo;
  item->nServerId = s;
  item->nCameraId = c;
  item->nDisplay1 = g->ListIndex;
  item->nItemId = g->ContainerID;
  item->nStream = d;
  item->nKind = 2;
  // Read before AddItem is handed the item, so that the pointer isn't used afterwards.
  const int id = item->nItemId;
  m_pItems->AddItem(item);
  m_host.ModifyCameraInfo("CameraDuplicate", id, "DuplicateDisConnect");
}

namespace {
// The pane record a pane of the current layout shows; false when empty.
bool PaneRecord(CViewMgr* vm, int pane, GridInfo& out) {
  if (vm == nullptr || pane < 0) return false;
  // The record is copied under the pane lock, so the caller can go on using it when the layout
  // changes.
  vm->LockPanes();
  const GridInfo* g = vm->GetPaneObject(vm->GetLayoutIndex(), pane);
  if (g != nullptr) out = *g;
  vm->UnlockPanes();
  return g != nullptr;
}
}  // namespace

// Joins the selected pane to its tree item by server, camera and view index. On false, record and
// item may be only partly filled and mustn't be used.
bool CViewerCameras::SelectedPaneItem(GridInfo& record, TreeItemInfo& item) {
  if (m_pItems == nullptr || m_pServers == nullptr || !PaneRecord(CurrentViewMgr(), SelectedPane(), record))
    return false;
  const int id = m_pItems->FindItem(record.ServerKey, record.CameraKey, record.DuplicateViewIndex);
  return m_pItems->GetItem(id, item) && m_pServers->IsCameraExist(record.ServerKey, record.CameraKey);
}

void CViewerCameras::Play() {
  GridInfo g;
  TreeItemInfo item;
  // Only a stopped item resumes, into the pane it kept. Success of SelectedPaneItem also proves
  // that CurrentViewMgr isn't null for the next line.
  if (!SelectedPaneItem(g, item) || item.nKind != 1) return;
  CurrentViewMgr()->ClearVirtualCameraSlot(g.ListIndex);
  item.nKind = 0;
  ConnectTreeItem(item);
}

void CViewerCameras::Stop() {
  CViewMgr* vm = CurrentViewMgr();
  GridInfo g;
  if (!PaneRecord(vm, SelectedPane(), g)) {
    m_host.SetSkinButton("BUTTON_STOP", 0);
    m_host.SetSkinButton("BUTTON_STOP", 1);
    return;
  }
  TreeItemInfo item;
  if (!SelectedPaneItem(g, item) || item.nKind != 0) return;
  item.nKind = 1;
  // False keeps the item's view and pane, so that Play can resume it there.
  DisconnectTreeItem(item, false);
}

void CViewerCameras::Drop() {
  GridInfo g;
  TreeItemInfo item;
  if (!SelectedPaneItem(g, item) || item.nKind == 2) return;
  // The pane is emptied as well, unlike in Stop; so the selection is cleared at the end.
  RemoveFromLayouts(item);
  item.nKind = 2;
  DisconnectTreeItem(item, true);
  UpdateStatusWindow();
  ClearGridSelection();
}

// Makes the item the current one and acts by its kind: a dropped item is connected into the
// layouts, a stopped one resumes if the layout in use shows its record, a playing one is left
// alone.
void CViewerCameras::ConnectByTreeItemDoubleClick(int itemId) {
  if (m_pItems == nullptr || m_pServers == nullptr) return;
  m_nCurrentItem = itemId;
  TreeItemInfo item;
  if (!m_pItems->GetItem(itemId, item) || !m_pServers->IsServerLogin(item.nServerId)) return;
  if (!m_pServers->IsCameraExist(item.nServerId, item.nCameraId)) return;
  if (item.nKind == 2) {
    OnConnect();
    return;
  }
  CViewMgr* vm = ViewMgr0();
  if (item.nKind == 1 && vm != nullptr && item.nDisplay1 >= 0 &&
      vm->IsInCurrentLayout(vm->GetVirtualCameraAt(item.nDisplay1))) {
    item.nKind = 0;
    ConnectTreeItem(item);
  }
}

void CViewerCameras::ConnectByTreeItemDrop(int itemId) {
  CQvScreenModel* grid = m_host.MainGrid();
  CViewMgr* vm = CurrentViewMgr();
  if (grid == nullptr || vm == nullptr || m_pItems == nullptr || m_pServers == nullptr) return;
  const int target = grid->GetDropTarget();
  if (target < 0) return;
  TreeItemInfo item;
  if (!m_pItems->GetItem(itemId, item) || item.nKind != 2) return;
  m_nCurrentItem = itemId;
  const int layout = vm->GetLayoutIndex();
  if ((layout == 11 && target == 12) || (layout == 12 && target == 16)) return;
  if (!grid->MoveMode()) grid->SelectPane(target);
  GridInfo shown;
  // The pane is taken, so the camera in it is dropped first; otherwise its item would go on as
  // playing without a pane.
  if (PaneRecord(vm, target, shown)) {
    TreeItemInfo other;
    if (m_pItems->GetItem(m_pItems->FindItem(shown.ServerKey, shown.CameraKey, shown.DuplicateViewIndex), other)) {
      other.nKind = 2;
      RemoveFromLayouts(other);
      DisconnectTreeItem(other, true);
      m_host.TreeItemStatusChanged(other.nItemId, other.nStream < 2 ? "CameraDisConnect" : "DuplicateDisConnect");
    }
  }
  // Read again, because dropping the other camera wrote to the tree in between.
  m_pItems->GetItem(itemId, item);
  // The layout in use gets the very pane the user dropped on; the others get -1, as in
  // AssignToLayouts, and find a place themselves.
  for (int l = 0; l < kLayoutCount; ++l) vm->AssignCameraToPane(l, item.nDisplay1, l == layout ? target : -1);
  item.nKind = 0;
  // Refused: the panes just given are taken back, while the camera that was there before stays
  // dropped.
  if (ConnectTreeItem(item) != 0) {
    RemoveFromLayouts(item);
    grid->SelectPane(-1);
  }
  m_host.RepaintGrids();
}

// Selects the pane of a clicked item if that item is stopped or playing in the shown view.
// Otherwise the selection stays and only the PTZ controls are switched off.
void CViewerCameras::SelectCameraByTreeItemID(int itemId) {
  if (m_pServers == nullptr || m_pItems == nullptr || !m_pServers->IsServerLogin(FirstServer())) return;
  m_nCurrentItem = itemId;
  TreeItemInfo item;
  CViewMgr* vm = CurrentViewMgr();
  CQvScreenModel* grid = m_host.MainGrid();
  if (vm != nullptr && grid != nullptr && m_pItems->GetItem(itemId, item) &&
      m_pServers->IsCameraExist(item.nServerId, item.nCameraId) && item.nKind != 2 && item.nDisplay3 == m_nViewIndex) {
    // The move comes before the pane is looked up, so that the pane found is the one the camera
    // has now.
    if (vm->GetViewType() == 1) vm->MoveCameraToPane(1, item.nDisplay1, 0);
    if (grid->MoveMode()) LeaveMoveMode();
    const int pane = vm->FindPaneOfCamera(item.nDisplay1);
    grid->SelectPane(pane);
    m_host.RepaintGrids();
    // Sound follows the selection only for a camera that plays. The engine needs no test here, as
    // CurrentViewMgr gives null without one.
    if (m_pServers->GetCameraState(item.nServerId, item.nCameraId) == 1 && CLiveViewerModel::s_enableAudio.load() != 0)
      m_pEngine->SetAudioChannel(m_pServers->GetCameraChannel(item.nServerId, item.nCameraId));
    return;
  }
  m_host.UpdatePTZControlState(false, false, 0);
}

// Closes the stream of a lost camera but keeps its items wanted: nKind stays 0 and nDisplay4 is
// set, which is what the retries look for. A channel that names no camera any more, as after a
// disconnect, is ignored.
void CViewerCameras::OnConnectionLost(int channel) {
  if (m_pServers == nullptr) return;
  int s = -1, c = -1;
  m_pServers->FindCameraByChannel(channel, s, c);
  if (s < 0 || c < 0) return;
  // Read before the loop, because the first disconnect sets the state to 0.
  const bool played = m_pServers->GetCameraState(s, c) == 1;
  for (TreeItemInfo item : AllItems(m_pItems)) {
    if (item.nServerId != s || item.nCameraId != c || item.nKind != 0) continue;
    // A camera that played is tried again soon; one that never did waits
    // for the re-connection timer.
    auto retry = m_lostRetry.find(item.nItemId);
    if (played || retry != m_lostRetry.end()) {
      // The first loss of a playing camera waits kLostFirstRetryMs; a try that fails finds the
      // entry still there and waits kLostRetryMs.
      const DWORD delay = retry == m_lostRetry.end() ? kLostFirstRetryMs : kLostRetryMs;
      m_lostRetry[item.nItemId] = clientkit::GetTickCount() + delay;
    }
    // DisconnectTreeItem clears the view and the lost mark, so both are put back afterwards;
    // without the view the camera would not return to where it was.
    const int view = item.nDisplay3;
    // Lost before the status goes out: the page hears "CameraLost".
    item.nDisplay4 = 1;
    m_pItems->SetItem(item.nItemId, item);
    // Holds back the status window and the scan list, which would otherwise show the moment in
    // which the item is neither connected nor lost.
    m_bStatusHeld = true;
    DisconnectTreeItem(item, true);
    m_bStatusHeld = false;
    m_pServers->SetCameraReconnecting(s, c, false);
    item.nDisplay3 = view;
    item.nDisplay4 = 1;
    m_pItems->SetItem(item.nItemId, item);
  }
  // The disconnect above saw the item without its view.
  UpdateScanList();
  UpdateStatusWindow();
}

// Only marks the server; the channels stay as they are. While the mark stands, IsCameraLost is
// true for the server's connected, playing items.
void CViewerCameras::OnServerLost(int serverId) {
  m_lostServers.insert(serverId);
  m_host.RepaintGrids();
  UpdateStatusWindow();
}

// A camera counts as lost in three cases: its server is marked lost, its pictures are overdue
// although it is connected, or it waits for a retry after having played. Stopped and dropped items
// never count, and a camera that never played doesn't either through its lost mark alone.
bool CViewerCameras::IsCameraLost(int serverId, int cameraId) {
  const bool serverLost = m_lostServers.count(serverId) != 0;
  const int channel = m_pServers != nullptr && m_pServers->GetCameraState(serverId, cameraId) == 1
                          ? m_pServers->GetCameraChannel(serverId, cameraId)
                          : -1;
  const bool stalled =
      channel >= 0 && m_pEngine != nullptr && m_pEngine->IsPictureOverdue(channel, clientkit::GetTickCount());
  for (const TreeItemInfo& item : AllItems(m_pItems)) {
    if (item.nServerId != serverId || item.nCameraId != cameraId || item.nKind != 0) continue;
    if ((serverLost || stalled) && item.nDisplay2 != 0) return true;
    if (item.nDisplay4 != 0 && m_lostRetry.count(item.nItemId) != 0) return true;
  }
  return false;
}

void CViewerCameras::WatchSelectedPictures() {
  int s = -1, c = -1;
  bool stalled = false;
  if (m_pServers != nullptr && m_pEngine != nullptr && SelectedPaneCamera(s, c) &&
      m_pServers->GetCameraState(s, c) == 1) {
    const int channel = m_pServers->GetCameraChannel(s, c);
    stalled = channel >= 0 && m_pEngine->IsPictureOverdue(channel, clientkit::GetTickCount());
  }
  // Acts on a change only, so it can be called often without sending the same status to the page
  // each time.
  if (stalled == m_bSelectedStalled) return;
  m_bSelectedStalled = stalled;
  UpdateStatusWindow();
}

// Starts the tries that are due. Entries of items that are gone, stopped, dropped or no longer
// lost are removed on the way; the others stay until a first picture erases them.
void CViewerCameras::RetryLostCameras(DWORD nowMs) {
  if (m_lostRetry.empty() || m_pItems == nullptr || m_pServers == nullptr) return;
  for (auto it = m_lostRetry.begin(); it != m_lostRetry.end();) {
    TreeItemInfo item;
    if (!m_pItems->GetItem(it->first, item) || item.nKind != 0 || item.nDisplay4 == 0) {
      it = m_lostRetry.erase(it);
      continue;
    }
    // While its recorder is logged out (a restart) it waits for the login.
    // Wrap-safe: due when now is at or past the time.
    if (m_pServers->IsServerLogin(item.nServerId) && static_cast<int32_t>(nowMs - it->second) >= 0 &&
        m_pServers->GetCameraState(item.nServerId, item.nCameraId) == 0) {
      // Set before the try, so that a refused connection also waits its full turn. As for the test
      // above: due at 0xFFFFFFF0 and now 0x10 differ by 32, so it is due; due at 100 and now 90
      // give -10, so it isn't.
      it->second = nowMs + kLostRetryMs;
      ConnectTreeItem(item);
    }
    ++it;
  }
}

// The first picture ends the connecting state: the camera becomes connected, and its shown items
// lose their lost mark and their retry entry. Later losses therefore begin again with the short
// delay.
void CViewerCameras::OnFirstVideo(int channel) {
  if (m_pServers == nullptr || m_pEngine == nullptr) return;
  int s = -1, c = -1;
  m_pServers->FindCameraByChannel(channel, s, c);
  if (s < 0 || c < 0) return;
  m_pServers->QueryPTZPresets(s, c);
  m_pEngine->SetAudioChannel(CLiveViewerModel::s_enableAudio.load() != 0 ? channel : -1);
  for (TreeItemInfo item : AllItems(m_pItems)) {
    // The camera is set to connected only if some item still shows it; items not connected are
    // passed over.
    if (item.nServerId != s || item.nCameraId != c || item.nDisplay2 == 0) continue;
    m_pServers->SetCameraState(s, c, 1);
    if (CViewMgr* vm = CurrentViewMgr()) vm->ClearVirtualCameraSlot(item.nDisplay1);
    item.nDisplay4 = 0;
    m_lostRetry.erase(item.nItemId);
    m_pItems->SetItem(item.nItemId, item);
    m_host.PostToViewer(kItemStatusMessage, item.nItemId);
  }
  UpdateStatusWindow();
}

// Closes the camera's stream but leaves the tree item alone, so its view and lost mark survive for
// the second half of ReconnectLostCameras.
void CViewerCameras::ReleaseChannel(const TreeItemInfo& item) {
  clientkit::CCritSecLock lock(CLiveViewerModel::ChannelLock());
  const int s = item.nServerId, c = item.nCameraId;
  const int channel = m_pServers->GetCameraChannel(s, c);
  m_pServers->SetCameraState(s, c, 0);
  if (channel < 0) return;
  m_pEngine->QueueClose(channel);
  m_pEngine->RemoveCameraState(s, c);
  CLiveViewerModel::FreeChannel(channel);
  // A freed number another camera may take must not still name this one.
  m_pServers->SetCameraChannel(s, c, -1);
}

bool CViewerCameras::PassesStopped() {
  CMutexLock lock(m_passStopLock);
  return m_bPassStop;
}

// Runs one pass at a time on its own thread, as a pass waits between cameras; a call during a pass
// does nothing.
void CViewerCameras::StartReconnectPass() {
  if (m_bPassRunning.load() || PassesStopped()) return;
  // The last pass has ended but its thread object is still joinable, and assigning over a joinable
  // std::thread ends the program.
  if (m_passThread.joinable()) m_passThread.join();
  // Set before the thread starts, so a second call can't slip in before the pass gets going.
  m_bPassRunning = true;
  m_passThread = std::thread([this] {
    ReconnectLostCameras();
    m_bPassRunning = false;
  });
}

// Ends the pass that runs and lets no other start. A pass in its delay wakes at once; one in the
// middle of a connect finishes that first, and the join waits for it.
void CViewerCameras::StopReconnectPasses() {
  {
    CMutexLock lock(m_passStopLock);
    // Changed under the lock the pass waits with, so the wake-up can't fall between its test of
    // the flag and its wait.
    m_bPassStop = true;
  }
  m_passWake.notify_all();
  if (m_passThread.joinable()) m_passThread.join();
}

// Tries each lost item in turn, first waiting m_nReconnectDelayMs, so three lost cameras at 2000
// ms take at least 6 seconds. Cameras with an automatic profile are opened and released again, and
// the second loop then opens only those their view shows.
void CViewerCameras::ReconnectLostCameras() {
  if (m_pServers == nullptr || m_pItems == nullptr || PassesStopped()) return;
  // Passes that are called directly wait here for each other, so two never work on the same items.
  std::lock_guard<std::mutex> one(m_passLock);
  // Stopped while this one waited for the last pass to end.
  if (PassesStopped()) return;
  const std::vector<TreeItemInfo> copies = AllItems(m_pItems);
  auto autoProfile = [this](const TreeItemInfo& it) {
    std::string name;
    bool on = false;
    return m_pServers->GetActiveProfile(it.nServerId, it.nCameraId, name, on) && on;
  };
  // Each item is read at its turn and again after its wait, never taken
  // from the list of the pass's start: the waits before it make that copy
  // stale, and written back or connected it would undo what the user did
  // meanwhile (a disconnect, a logout).
  for (const TreeItemInfo& listed : copies) {
    TreeItemInfo item;
    if (!m_pItems->GetItem(listed.nItemId, item)) continue;
    const int s = item.nServerId, c = item.nCameraId;
    if (!m_pServers->IsServerLogin(s)) {
      // With no login under way the item stops being lost, and this pass won't try it again; with
      // one pending the mark stays for a later pass.
      if (!m_host.IsServerPending(s)) {
        item.nDisplay4 = 0;
        m_pItems->SetItem(item.nItemId, item);
      }
      continue;
    }
    if (item.nDisplay4 == 0) continue;
    // Stays set through the wait and the try, and is taken back on each way out, the stop
    // included.
    m_pServers->SetCameraReconnecting(s, c, true);
    {
      CMutexLock lock(m_passStopLock);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(m_nReconnectDelayMs, 0));
      // no_timeout means a notification or a wake-up without cause; the loop goes on to the same
      // end time, so neither shortens the delay.
      while (!m_bPassStop && m_passWake.wait_until(m_passStopLock, until) == std::cv_status::no_timeout) {
      }
      if (m_bPassStop) {
        m_pServers->SetCameraReconnecting(s, c, false);
        return;
      }
    }
    if (m_pItems->GetItem(listed.nItemId, item) && item.nDisplay4 != 0 && m_pServers->IsServerLogin(s) &&
        ConnectTreeItem(item) == 0 && autoProfile(item))
      ReleaseChannel(item);
    m_pServers->SetCameraReconnecting(s, c, false);
  }
  // Opening a stream doesn't clear nDisplay4, so the items released above are still marked lost
  // and are found again here.
  for (const TreeItemInfo& listed : copies) {
    TreeItemInfo item;
    if (!m_pItems->GetItem(listed.nItemId, item) || !autoProfile(item) || !m_pServers->IsServerLogin(item.nServerId) ||
        item.nDisplay4 == 0)
      continue;
    CViewMgr* vm = m_pEngine != nullptr ? m_pEngine->GetViewMgr(item.nDisplay3) : nullptr;
    CViewMgr* vm0 = ViewMgr0();
    if (vm == nullptr || vm0 == nullptr || item.nDisplay1 < 0) continue;
    // The item's own view decides, not the one this window shows; a camera hidden by the layout
    // gets no stream.
    if (vm->IsInCurrentLayout(vm0->GetVirtualCameraAt(item.nDisplay1))) ConnectTreeItem(item);
  }
}

// Brings panes and tree in line with a server's new camera list by update mark: 2 is removed, 1 is
// added, and at the end all go back to 0 so the next call doesn't repeat it. Then the page gets
// the whole item list.
void CViewerCameras::RefreshServerCameras(int serverId) {
  m_lostServers.erase(serverId);
  CViewMgr* vm = ViewMgr0();
  if (vm == nullptr || m_pServers == nullptr || m_pItems == nullptr) return;
  // Layouts come first, while the items still name their records; the items go next and the
  // cameras last.
  for (const TreeItemInfo& item : AllItems(m_pItems))
    if (item.nServerId == serverId && m_pServers->GetCameraUpdateMark(serverId, item.nCameraId) == 2)
      vm->RemoveCameraFromLayouts(item.nDisplay1);
  m_pItems->RemoveMarkedItems(serverId);
  m_pServers->RemoveMarkedCameras(serverId);
  // Items read back from the settings keep their ids: new ones go past them.
  for (const TreeItemInfo& item : AllItems(m_pItems)) NotePaneRecordId(item.nItemId);
  std::vector<int> cameras;
  m_pServers->GetCameraIds(serverId, cameras);
  for (int c : cameras) {
    if (m_pServers->GetCameraUpdateMark(serverId, c) != 1) continue;
    auto* g = new GridInfo;
    g->CameraKey = c;
    // A new camera gets a pane record and an item under one id, with view index 1, and begins as
    // dropped: it is listed but not connected.
    g->ServerKey = serverId;
    g->DuplicateViewIndex = 1;
    g->ContainerID = NextPaneRecordId();
    vm->NotifyVirtualCamera(g);
    auto* item = new TreeItemInfo;
    item->nServerId = serverId;
    item->nCameraId = c;
    item->nItemId = g->ContainerID;
    item->nStream = 1;
    item->nDisplay1 = g->ListIndex;
    item->nKind = 2;
    m_pItems->AddItem(item);
  }
  m_pServers->SetServerCamerasUpdateMark(serverId, 0);
  std::string info;
  const std::vector<TreeItemInfo> all = AllItems(m_pItems);
  for (const TreeItemInfo& item : all) {
    char entry[64];
    // Items 4 and 9, the second a duplicate, give "4,CameraDisConnect;9,DuplicateDisConnect;". The
    // longest entry is far below 64 bytes. The list covers the items of all servers, as does the
    // count.
    std::snprintf(entry, sizeof entry, "%u,%s;", static_cast<unsigned>(item.nItemId),
                  item.nStream > 1 ? "DuplicateDisConnect" : "CameraDisConnect");
    info += entry;
  }
  m_host.CameraInfoChanged(static_cast<int>(all.size()), info);
  // The list names every item disconnected; one that plays on (its stream
  // lived through a re-login, so no first picture comes) or waits for its
  // camera would stay so in the page's tree: its own status follows.
  for (const TreeItemInfo& item : all)
    if (item.nKind != 2) m_host.PostToViewer(kItemStatusMessage, item.nItemId);
}

// Puts a server's items back to dropped, without view panes or lost marks. It closes no stream and
// frees no channel; DisconnectServerCameras does that.
void CViewerCameras::ResetServerItems(int serverId) {
  m_lostServers.erase(serverId);
  if (m_pItems == nullptr) return;
  for (TreeItemInfo item : AllItems(m_pItems)) {
    if (item.nServerId != serverId) continue;
    item.nDisplay4 = 0;
    RemoveFromLayouts(item);
    item.nKind = 2;
    m_pItems->SetItem(item.nItemId, item);
  }
}

// ------------------------------------------------------------ commands

bool CViewerCameras::OnCommand(int id) {
  switch (id) {
    case kCmdConnect: OnConnect(); return true;
    case kCmdDisconnect: OnDisconnect(); return true;
    case kCmdConnectAll: OnConnectAll(); return true;
    case kCmdDisconnectAll: OnDisconnectAll(); return true;
    case kCmdDeleteCamera: OnDeleteCamera(); return true;
    case kCmdDuplicateCamera: OnDuplicateCamera(); return true;
    case kCmdEnableMove: OnEnableMove(); return true;
    case kCmdDigitalPTZ: OnDigitalPTZ(); return true;
    case kCmdEnableAudio: OnToggleAudio(); return true;
    case kCmdToggleFullScreen: OnToggleFullScreen(); return true;
    case kCmdManualRecord: OnManualRecord(); return true;
    default:
      // Two ranges of ids share one handler each, which gets the id to tell the choices apart.
      if (id >= kCmdImmerVisionOriginal && id <= kCmdImmerVisionPerimeter) {
        OnImmerVisionMode(id);
        return true;
      }
      if (id >= kStreamProfileAuto && id <= kStreamProfileLast) {
        OnStreamProfile(id);
        return true;
      }
      // Not a camera command; the caller can handle the id itself.
      return false;
  }
}

bool CViewerCameras::CanOpenEMap() {
  const int s = FirstServer();
  return m_pServers != nullptr && m_pServers->IsServerLogin(s) && m_pServers->HasEMapRight(s);
}

bool CViewerCameras::IsCommandEnabled(int id) {
  if (m_pServers == nullptr) return false;
  const int first = FirstServer();
  const bool exists = m_pServers->IsServerExist(first), login = m_pServers->IsServerLogin(first);
  TreeItemInfo item;
  const bool known = m_pItems != nullptr && m_pItems->GetItem(m_nCurrentItem, item) &&
                     m_pServers->IsCameraExist(item.nServerId, item.nCameraId);
  switch (id) {
    case kCmdLoginServer: return exists && !login;
    case kCmdLogoutServer:
    case kCmdConnectAll:
    case kCmdDisconnectAll: return exists && login;
    // A stopped or dropped item can be connected, a playing or stopped one disconnected; so a
    // stopped item offers both.
    case kCmdConnect: return known && item.nKind != 0;
    case kCmdDisconnect: return known && item.nKind != 2;
    case kCmdDuplicateCamera: return m_host.IsTreeEventsEnabled() && known;
    case kCmdOpenEMap:
    case kCmdEMap2: return CanOpenEMap();
    case kCmdEMap3: return exists && login && m_pServers->HasEMapRight(first);
    // Ids without a rule here count as disabled, even those OnCommand carries out.
    default: return false;
  }
}

// The menu's commands act on m_nCurrentItem, so it is set before the menu is used.
void CViewerCameras::SelectTreeItemForMenu(int itemId) {
  m_nCurrentItem = itemId;
  m_host.TreeItemStatusChanged(itemId, "CameraSelected");
}

// A duplicate's menu loses the commands for all cameras and is the only one to keep delete; a
// first item (nStream 1) is the other way round.
bool CViewerCameras::TreeItemMenuKeeps(int itemId, int id) {
  TreeItemInfo item;
  const bool duplicate = m_pItems != nullptr && m_pItems->GetItem(itemId, item) && item.nStream > 1;
  switch (id) {
    case kCmdLoginServer:
    case kCmdLogoutServer: return false;
    case kCmdConnectAll:
    case kCmdDisconnectAll: return !duplicate;
    case kCmdDeleteCamera: return duplicate;
    default: return true;
  }
}

// ------------------------------------------------------------ messages

bool CViewerCameras::OnMessage(unsigned msg, uintptr_t wParam) {
  // Enough for ids, channels and flags. The profile message carries a pointer and uses wParam
  // itself, which a cast to int could cut.
  const int value = static_cast<int>(wParam);
  switch (msg) {
    case kItemStatusMessage: OnItemStatus(value); return true;
    case kAfterConnectMessage: AfterConnect(value != 0); return true;
    case kProfileChangeMessage:
      // The request is only borrowed: whoever sends it keeps it alive until this returns.
      if (wParam != 0) OnProfileChange(*reinterpret_cast<const ProfileRequest*>(wParam));
      return true;
    case kConnectionLostMessage: OnConnectionLost(value); return true;
    case kFirstVideoMessage: OnFirstVideo(value); return true;
    default: return false;
  }
}

// The first match wins: dropped, then playing, then lost, and stopped for the rest. A camera that
// is still connecting (kind 0, state 2, not lost) therefore reads "CameraStop", and a lost
// duplicate "DuplicateLost".
const char* CViewerCameras::ItemStatusWord(int stream, int kind, int cameraState, bool lost) {
  const bool duplicate = stream >= 2;
  if (kind == 2) return duplicate ? "DuplicateDisConnect" : "CameraDisConnect";
  if (kind == 0 && cameraState == 1) return duplicate ? "DuplicatePlay" : "CameraPlay";
  if (kind == 0 && lost) return duplicate ? "DuplicateLost" : "CameraLost";
  return duplicate ? "DuplicateStop" : "CameraStop";
}

void CViewerCameras::OnItemStatus(int itemId) {
  if (!m_host.IsTreeEventsEnabled() || m_pItems == nullptr || m_pServers == nullptr) return;
  TreeItemInfo item;
  if (!m_pItems->GetItem(itemId, item)) return;
  // State and item are read now and not when the message was posted, so several posts in a row all
  // report the latest state.
  const int state = m_pServers->GetCameraState(item.nServerId, item.nCameraId);
  // Without a retry entry the camera never played, and it is reported as stopped although its lost
  // mark is set.
  const bool lost = item.nDisplay4 != 0 && m_lostRetry.count(itemId) != 0;
  m_host.TreeItemStatusChanged(itemId, ItemStatusWord(item.nStream, item.nKind, state, lost));
}

// ------------------------------------------------------------ pane commands

void CViewerCameras::UpdateStatusWindow() {
  if (m_bStatusHeld) return;
  std::string server, camera, state = "", bitrate = "";
  int s = -1, c = -1;
  if (SelectedPane() >= 0 && m_pServers != nullptr) {
    SelectedPaneCamera(s, c);
    // A pane without a camera leaves s and c at -1, which ends in "Not Connected" below.
    const int channel = m_pServers->GetCameraChannel(s, c);
    // A lost camera between its tries has no channel: still "Lost".
    if (m_pServers->IsCameraExist(s, c) && channel < 0 && IsCameraLost(s, c)) {
      m_pServers->GetServerName(s, server);
      m_pServers->GetCameraName(s, c, camera);
      state = Translated("Lost");
      bitrate = BitrateText(0);
    } else if (m_pServers->IsCameraExist(s, c) && channel >= 0) {
      m_pServers->GetServerName(s, server);
      m_pServers->GetCameraName(s, c, camera);
      const int cs = m_pServers->GetCameraState(s, c);
      const bool lost = IsCameraLost(s, c);
      state = Translated(lost ? "Lost" : cs == 1 ? "Playing" : "Stopped");
      // A camera that is lost or not yet playing shows a rate of 0, even if the counter still
      // holds its last value.
      if (m_channelBitrate) bitrate = BitrateText(cs == 1 && !lost ? m_channelBitrate(channel) : 0);
    } else {
      bitrate = "0.0 kbps";
      state = Translated("Not Connected");
    }
  }
  m_host.StatusWndChanged(server, camera, state, bitrate);
}

// Switches move mode over, whatever its name says; on is the mode before the call. Entering it
// takes the selected pane out of digital PTZ and resets its zoom and view, leaving it resets
// nothing.
void CViewerCameras::OnEnableMove() {
  CViewMgr* vm = CurrentViewMgr();
  const bool on = m_viewer.m_bMoveEnabled.load() != 0;
  if (vm != nullptr) {
    if (on) {
      vm->SetCurrentPaneValue(0);
    } else {
      const int p = vm->GetSelectedPane();
      vm->SetCurrentPaneValue(1);
      vm->SetDigitalPTZLock(p, 0);
      int s = -1, c = -1;
      CQvScreenModel* grid = m_host.MainGrid();
      // An empty pane has no camera whose zoom could be reset.
      if (grid != nullptr && p >= 0 && grid->GetPaneCamera(p, s, c) && m_pEngine != nullptr && m_pServers != nullptr) {
        vm->SetShowDPTZOSD(p, 0);
        m_pEngine->ResetCameraZoom(m_nViewIndex, s, c);
        const int channel = m_pServers->GetCameraChannel(s, c);
        if (m_pEngine->IsImmerVisionEnabled(channel)) m_pEngine->ResetImmerVision(channel);
      }
    }
  }
  m_viewer.m_bMoveEnabled = on ? 0 : 1;
  // Both grids follow, so the full-screen one is in the same mode when it is shown.
  for (CQvScreenModel* grid : {m_host.FullGrid(), m_host.MainGrid()})
    if (grid != nullptr) grid->SetMoveMode(!on);
}

void CViewerCameras::LeaveMoveMode() {
  // OnEnableMove is a toggle, so it is called only while the mode is on.
  if (m_viewer.m_bMoveEnabled.load() != 0) OnEnableMove();
}

}  // namespace vistel
