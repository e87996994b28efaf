// CLiveViewerDlg: the commands that put cameras into panes, switch layouts
// and scan, carried out by its CViewerCameras.
#include <QWidget>
#include <algorithm>

#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerCameraHost.h"
#include "Vistel/viewer/ViewerSession.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace ck = clientkit;

// Links the viewer window and its CViewerCameras in both directions. The CameraHost methods are
// what the camera side calls back: through m_v they post messages, hand out the grids, pass on
// notifications and change buttons. The dialog's commands go the other way: each passes its name
// to Record, then leaves the work to m_pCameras, so no pane or layout logic is kept here.
// m_pCameras must therefore exist before a command runs.
void CLiveViewerDlg::CameraHost::PostToViewer(unsigned msg, int wParam) {
  if (m_v->m_hwnd != 0) ck::PostMessage(m_v->m_hwnd, msg, static_cast<ck::WPARAM>(wParam), 0);
}
// Null while there is no main pane, so the caller has to test the result. Otherwise it points at
// the pane's live model, not a copy.
CQvScreenModel* CLiveViewerDlg::CameraHost::MainGrid() {
  return m_v->m_pScreen != nullptr ? &m_v->m_pScreen->Model() : nullptr;
}
CQvScreenModel* CLiveViewerDlg::CameraHost::FullGrid() {
  return m_v->m_pFullPane != nullptr ? &m_v->m_pFullPane->Model() : nullptr;
}
void CLiveViewerDlg::CameraHost::TreeItemStatusChanged(int itemId, const std::string& status) {
  m_v->NotifyTreeItemStatus(itemId, status.c_str());
}
void CLiveViewerDlg::CameraHost::CameraInfoChanged(int count, const std::string& info) {
  m_v->NotifyCameraInfo(count, info.c_str());
}
void CLiveViewerDlg::CameraHost::ModifyCameraInfo(const std::string& operation, int itemId, const std::string& status) {
  m_v->NotifyModifyCameraInfo(operation.c_str(), itemId, status.c_str());
}
void CLiveViewerDlg::CameraHost::StatusWndChanged(const std::string& server, const std::string& camera,
                                                  const std::string& state, const std::string& bitrate) {
  m_v->NotifyStatusWnd(server.c_str(), camera.c_str(), state.c_str(), bitrate.c_str());
}
void CLiveViewerDlg::CameraHost::SetSkinButton(const std::string& name, int state) { m_v->SetButtonState(name, state); }
void CLiveViewerDlg::CameraHost::ButtonStatus(const std::string& name, clientkit::ButtonStatus status) {
  m_v->NotifyButtonStatus(name.c_str(), status);
}
bool CLiveViewerDlg::CameraHost::IsServerPending(int serverId) {
  CViewerSession* session = m_v->m_pSession.get();
  if (session == nullptr) return false;
  // Kept in a local so that begin and end belong to the same vector, even if the session builds a
  // new list for each call.
  const std::vector<int> pending = session->PendingServers();
  return std::find(pending.begin(), pending.end(), serverId) != pending.end();
}
void CLiveViewerDlg::CameraHost::UpdateLayoutButtons(int layout) { m_v->m_model.UpdateLayoutButtons(layout); }
void CLiveViewerDlg::CameraHost::UpdatePTZControlState(bool ptz, bool home, int capability) {
  m_v->UpdatePTZControlState(ptz, home, capability);
}
void CLiveViewerDlg::CameraHost::RepaintGrids() {
  // Either pane may be missing. update() only schedules a paint, so several calls in a row can end
  // in one repaint.
  for (CQvScreenWnd* pane : {m_v->m_pScreen, m_v->m_pFullPane})
    if (pane != nullptr) pane->update();
}
bool CLiveViewerDlg::CameraHost::IsTreeEventsEnabled() { return m_v->m_bTreeEvents; }
void CLiveViewerDlg::CameraHost::ShowFullScreen(bool on) { m_v->ShowFullScreen(on ? 1 : 0); }
void CLiveViewerDlg::CameraHost::FocusGrid() {
  // Keys must go to the grid in use, which in full screen is the separate full-screen pane.
  CQvScreenWnd* pane = m_v->IsFullScreen() ? m_v->m_pFullPane : m_v->m_pScreen;
  if (pane != nullptr) pane->setFocus();
}
void CLiveViewerDlg::CameraHost::ShowError(const std::string& text) {
  // The caption is translated in place and so needs a named string; the text is shown as the
  // caller passed it.
  std::string caption = "Error";
  ck::QvTrans().TranslateText(caption);
  ck::Ui().MessageBox(m_v->m_hwnd, text, caption, ck::MB_OK | ck::MB_ICONERROR);
}

// The call text is only recorded; the layout number alone decides what is shown.
void CLiveViewerDlg::SwitchLayout(const char* call, int layout) {
  Record(call);
  m_pCameras->View(layout);
}

void CLiveViewerDlg::ViewNxN() {
  Record("ViewNxN");
  m_pCameras->ViewNxN();
}

void CLiveViewerDlg::DigitalZoomIn() {
  Record("DigitalZoomIn");
  m_pCameras->DigitalZoomIn();
}

void CLiveViewerDlg::DigitalZoomOut() {
  Record("DigitalZoomOut");
  m_pCameras->DigitalZoomOut();
}

void CLiveViewerDlg::AutoScan() {
  Record("AutoScan");
  m_pCameras->AutoScan();
}

void CLiveViewerDlg::Play() {
  Record("Play");
  m_pCameras->Play();
}

void CLiveViewerDlg::Stop() {
  Record("Stop");
  m_pCameras->Stop();
}

void CLiveViewerDlg::Drop() {
  Record("Drop");
  m_pCameras->Drop();
}

void CLiveViewerDlg::ConnectTreeItem(int id) {
  Record("ConnectTreeItem " + std::to_string(id));
  m_pCameras->ConnectByTreeItemDoubleClick(id);
}

void CLiveViewerDlg::DropTreeItem(int id) {
  Record("DropTreeItem " + std::to_string(id));
  // Only the item id is handed on, so the pane dropped on has to be known to the cameras already.
  m_pCameras->ConnectByTreeItemDrop(id);
}

void CLiveViewerDlg::SelectTreeItemCamera(int id) {
  Record("SelectTreeItemCamera " + std::to_string(id));
  m_pCameras->SelectCameraByTreeItemID(id);
}

}  // namespace vistel
