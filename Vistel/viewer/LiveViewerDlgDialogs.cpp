// CLiveViewerDlg: its modeless preset, LiLin and I/O status windows, made
// once with the viewer's window and hidden, not destroyed, when closed;
// the patrol dialog runs modally on the viewer.
#include <QWidget>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/IOStatusDlg.h"
#include "Vistel/viewer/LiLinDlgs.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/PTZPatrolDlg.h"
#include "Vistel/viewer/PTZPresetDlg.h"

namespace vistel {

void CLiveViewerDlg::MakeDialogs() {
  QWidget* parent = m_pDialog.get();
  if (parent == nullptr) return;
  // Seams a test set beforehand stay.
  if (m_presetDialogs.name == nullptr) {
    auto* d = new CPTZPresetDlg(parent);
    d->SetControlIndex(m_nInstance);
    m_presetDialogs.name = d;
  }
  if (m_presetDialogs.lilin == nullptr) {
    auto* d = new CLiLinPresetDlg(parent);
    d->SetControlIndex(m_nInstance);
    m_presetDialogs.lilin = d;
  }
  if (m_presetDialogs.groups == nullptr) {
    auto* d = new CLiLinGroupDlg(parent);
    d->SetControlIndex(m_nInstance);
    m_presetDialogs.groups = d;
  }
  if (!m_presetDialogs.runPatrol)
    m_presetDialogs.runPatrol = [parent](PatrolDialogData& data) { return RunPatrolDialog(parent, data); };
  m_pIOStatus = new CIOStatusDlg(parent);
  if (!m_openIOStatus) m_openIOStatus = [this](int instance, int serverId) { ShowIOStatus(instance, serverId); };
}

CIOStatusDlg* CLiveViewerDlg::IOStatusDlg() { return m_pIOStatus; }

void CLiveViewerDlg::ShowIOStatus(int instance, int serverId) {
  if (m_pIOStatus == nullptr || m_pDialog == nullptr) return;
  m_pIOStatus->Open(instance, serverId);
  const QRect viewer = m_pDialog->frameGeometry();
  m_pIOStatus->move(viewer.center() - m_pIOStatus->rect().center());
  m_pIOStatus->show();
  m_pIOStatus->raise();
}

void CLiveViewerDlg::RefillIOStatusServers() {
  if (m_pIOStatus == nullptr) return;
  // The server shown stays selected while it is logged in.
  std::string name;
  CRemoteServer record;
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  if (servers != nullptr && servers->GetServer(m_pIOStatus->CurrentServer(), record)) name = record.m_strName;
  m_pIOStatus->SelectServerByName(name);
}

}  // namespace vistel
