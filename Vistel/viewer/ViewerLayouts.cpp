// CViewerCameras: layout switches, the auto-scan toggle and its clock, and
// the scan list.
#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerCameras.h"

namespace vistel {

void CViewerCameras::View(int layout) {
  if (layout < 0 || layout >= kLayoutCount) return;
  const int old = m_viewer.m_nLayoutIndex;
  CQvScreenModel* grid = m_viewer.m_bFullScreen.load() != 0 ? m_host.FullGrid() : m_host.MainGrid();
  const int selected = SelectedCameraRecord(grid);
  m_viewer.m_nLayoutIndex = layout;
  if (layout != old) LeaveMoveMode();
  if (m_pEngine != nullptr) m_pEngine->SetLayoutIndex(m_nViewIndex, layout);
  // The large pane of 12+1 and 16+1 mirrors another: its size picks nothing.
  if (layout != 11 && layout != 12) ApplyLayoutProfiles(layout, old);
  m_host.RepaintGrids();
  if (layout != old && grid != nullptr) grid->SelectPane(-1);
  m_host.UpdateLayoutButtons(layout);
  m_host.SetSkinButton("BUTTON_STOP", 0);
  m_host.SetSkinButton("BUTTON_DROP", 0);
  m_host.UpdatePTZControlState(false, false, 0);
  if (layout != old) SelectCameraRecord(grid, selected);
}

int CViewerCameras::SelectedCameraRecord(CQvScreenModel* grid) {
  CViewMgr* vm = CurrentViewMgr();
  if (vm == nullptr || grid == nullptr || grid->GetSelectedPane() < 0) return -1;
  return vm->GetPaneCamera(grid->GetSelectedPane());
}

void CViewerCameras::SelectCameraRecord(CQvScreenModel* grid, int record) {
  // The camera the user chose stays chosen where the new panes still show
  // it: its buttons stay live over it.
  CViewMgr* vm = CurrentViewMgr();
  if (vm == nullptr || grid == nullptr || record < 0) return;
  const int pane = vm->FindPaneOfCamera(record);
  if (pane < 0) return;
  grid->SelectPane(pane);
  m_host.RepaintGrids();
  UpdateStatusWindow();
}

void CViewerCameras::ViewNxN() {
  CViewMgr* vm = CurrentViewMgr();
  int layout = m_viewer.m_nLayoutIndex;
  if (vm != nullptr) {
    switch (vm->GetAutoScanSettings().NxNType) {
      case 64: layout = 7; break;
      case 128: layout = 8; break;
      case 256: layout = 9; break;
      case 512: layout = 10; break;
      default: break;
    }
  }
  View(layout);
}

void CViewerCameras::AutoScan() {
  CViewMgr* vm = CurrentViewMgr();
  if (vm == nullptr) return;
  int state, selected = -1;
  if (vm->GetAutoScanSettings().EnableAutoScan == 2) {
    state = 1;
  } else {
    if (m_pServers == nullptr || !m_pServers->IsAnyServerLogin()) return;
    vm->SetCurrentPaneValue(0);
    for (CQvScreenModel* grid : {m_host.FullGrid(), m_host.MainGrid()})
      if (grid != nullptr) grid->SetMoveMode(false);
    m_viewer.m_bMoveEnabled = 0;
    selected = SelectedCameraRecord(m_host.MainGrid());
    if (CQvScreenModel* grid = m_host.MainGrid()) grid->SelectPane(-1);
    vm->SetCurrentPane(-1);
    vm->SetSelectedPane(-1);
    state = 2;
  }
  vm->SetEnableAutoScan(state);
  // The page's button looks pressed while the scan runs.
  m_host.ButtonStatus("BUTTON_PREVIEW_AUTOSCAN",
                      state == 2 ? clientkit::ButtonStatus::kPressed : clientkit::ButtonStatus::kReleased);
  m_host.SetSkinButton("BUTTON_STOP", 0);
  m_host.SetSkinButton("BUTTON_DROP", 0);
  m_host.UpdatePTZControlState(false, false, 0);
  SelectCameraRecord(m_host.MainGrid(), selected);
}

void CViewerCameras::AutoScanTick() {
  CViewMgr* vm = ViewMgr0();
  if (vm == nullptr || !vm->CanAutoScan() || vm->GetAutoScanSettings().EnableAutoScan != 2) return;
  bool step = false;
  vm->Lock();
  if (++vm->m_nAutoScanTicks >= vm->GetAutoScanSettings().AutoScanInterval) {
    vm->m_nAutoScanTicks = 0;
    step = true;
  }
  vm->Unlock();
  if (!step) return;
  vm->AutoScanNext();
  // The strip names the selected pane's new camera now, not at its next
  // refresh (as long as a step).
  UpdateStatusWindow();
}

bool CViewerCameras::StopAutoScan() {
  CViewMgr* vm = ViewMgr0();
  if (vm == nullptr || vm->GetAutoScanSettings().EnableAutoScan != 2) return false;
  vm->SetEnableAutoScan(1);
  return true;
}

void CViewerCameras::UpdateScanList() {
  CViewMgr* vm = ViewMgr0();
  if (vm == nullptr || m_pItems == nullptr) return;
  std::vector<int> list;
  if (vm->GetAutoScanSettings().ActiveGroupID == -1) {
    std::vector<TreeItemInfo*> items;
    m_pItems->GetAllItems(items);
    for (TreeItemInfo* it : items) {
      GridInfo g;
      // A lost camera waiting for its retry stays in the rotation: its pane
      // says "Lost", and without it the pages shrink to the cameras playing.
      const bool lost = it->nKind == 0 && it->nDisplay4 != 0;
      if ((it->nDisplay2 != 0 || lost) && it->nDisplay3 == 0 && GetPaneRecord(*it, g)) list.push_back(g.ContainerID);
      delete it;
    }
  }
  vm->SetChannelList(list);
}

}  // namespace vistel
