// The viewer window's snapshot command, tree item menu and timers 4 and 8.
#include <QMenu>
#include <QWidget>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerSnapshot.h"
#include "Vistel/viewer/ViewerTimers.h"
#include "Vistel/viewer/ViewerTreeMenu.h"
#include "base/QvClock.h"
#include "clientkit/platform/MessageBus.h"

namespace vistel {

namespace ck = clientkit;

void CLiveViewerDlg::TakeSnapshot() {
  CQvScreenModel* grid = m_pScreen != nullptr ? &m_pScreen->Model() : nullptr;
  PaneSnapshot shot;
  if (!GrabPaneSnapshot(InstanceEngine(m_nInstance), m_pCameras->CurrentViewMgr(), grid, InstanceServerMgr(m_nInstance),
                        shot))
    return;
  SnapshotTexts texts;
  texts.osd = SnapshotOsdOf(m_model.m_osd);
  texts.posText = m_pCameras->GetPosText(shot.server, shot.camera);
  CSnapShotDlg dlg(m_pDialog.get(), m_nInstance);
  PutSnapshot(dlg, shot, ck::CDateTime::GetPresentTime(), texts);
  if (m_runSnapshot) m_runSnapshot(dlg);
  else dlg.DoModal();
}

std::vector<PaneMenuItem> CLiveViewerDlg::TreeItemMenu(int itemId) { return BuildTreeItemMenu(*m_pCameras, itemId); }

void CLiveViewerDlg::RunTreeItemMenu(int x, int y, int itemId) {
  // An id the tree does not hold has no commands to offer.
  CTreeItemMgr* items = InstanceTreeItemMgr(m_nInstance);
  TreeItemInfo item;
  if (items == nullptr || !items->GetItem(itemId, item)) return;
  const std::vector<PaneMenuItem> menu = TreeItemMenu(itemId);
  if (menu.empty()) return;
  int chosen = 0;
  if (m_showTreeMenu) {
    chosen = m_showTreeMenu(menu, x, y);
  } else if (m_pDialog) {
    QMenu popup(m_pDialog.get());
    AddPaneMenuItems(&popup, menu);
    if (QAction* a = popup.exec(m_pDialog->mapToGlobal(QPoint(x, y)))) chosen = a->data().toInt();
  }
  if (chosen != 0) m_pCameras->OnCommand(chosen);
}

void CLiveViewerDlg::StartViewerTicks() {
  m_pBitrates = std::make_unique<CBitrateMeter>();
  m_pCameras->m_channelBitrate = [this](int channel) { return m_pBitrates ? m_pBitrates->Rate(channel) : 0.0f; };
  ck::SetTimer(m_hwnd, 4, m_timings.blinkMs);
  ck::SetTimer(m_hwnd, 8, m_timings.statusMs);
}

void CLiveViewerDlg::OnViewerTick(int id) {
  if (id == 4) {
    BlinkTick(m_pScreen != nullptr ? &m_pScreen->Model() : nullptr,
              m_pFullPane != nullptr ? &m_pFullPane->Model() : nullptr);
    return;
  }
  CLiveView* engine = InstanceEngine(m_nInstance);
  if (m_pBitrates && engine != nullptr)
    m_pBitrates->Update(static_cast<DWORD>(QvClock().MonotonicMs()),
                        [engine](int channel, DWORD& bytes) { return engine->GetReceivedBytes(channel, bytes); });
  m_pCameras->UpdateStatusWindow();
}

}  // namespace vistel
