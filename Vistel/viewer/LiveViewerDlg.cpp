// STAND-IN
#include "Vistel/viewer/LiveViewerDlg.h"

#include <cstdio>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "clientkit/platform/MessageBus.h"

namespace vistel {

namespace ck = clientkit;

namespace {
// The bus refuses timer id 0: the viewer's timer 0 runs under this id.
constexpr ck::UINT_PTR kLoginTimer = 1000;
}  // namespace

CLiveViewerDlg::CLiveViewerDlg(void*) {}

CLiveViewerDlg::~CLiveViewerDlg() {
  if (m_hwnd != 0) ck::DestroyMessageWindow(m_hwnd);
}

bool CLiveViewerDlg::Create(int templateId, ck::HWND) {
  ck::CMessageLoop* loop = ck::CMessageLoop::Current();
  if (loop == nullptr || m_hwnd != 0) return false;
  m_hwnd = ck::CreateMessageWindow(
      *loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM) { return OnMessage(msg, wParam); });
  Record("Create " + std::to_string(templateId));
  if (m_nDeferLogin == 0) StartLoginTimer();
  return m_hwnd != 0;
}

void CLiveViewerDlg::SetWebServer(int enabled, const std::string& host, int pagePort) {
  Record("SetWebServer " + std::to_string(enabled) + " " + host + " " + std::to_string(pagePort));
}

void CLiveViewerDlg::SetMgrIndex(int instance) {
  m_nInstance = instance;
  Record("SetMgrIndex " + std::to_string(instance));
}

void CLiveViewerDlg::SetConnectAll(int flag) { Record("SetConnectAll " + std::to_string(flag)); }

void CLiveViewerDlg::SetClientRect(int left, int top, int right, int bottom) {
  Record("SetClientRect " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
         std::to_string(bottom));
}

void CLiveViewerDlg::StartLoginTimer() {
  Record("StartLoginTimer");
  if (m_hwnd != 0) ck::SetTimer(m_hwnd, kLoginTimer, 1);
}

void CLiveViewerDlg::ShowTreeItemMenu(int x, int y, int id) {
  Record("ShowTreeItemMenu " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(id));
}

std::vector<std::string> CLiveViewerDlg::TakeCalls() {
  std::vector<std::string> out;
  out.swap(m_calls);
  return out;
}

ck::LRESULT CLiveViewerDlg::OnMessage(unsigned msg, ck::WPARAM wParam) {
  if (msg == ck::WM_TIMER && wParam == kLoginTimer) {
    ck::KillTimer(m_hwnd, kLoginTimer);
    RunLogin();
  } else if (msg == kViewerShowEMapMessage) {
    Record("ShowEMapMessage");
  }
  return 0;
}

void CLiveViewerDlg::RunLogin() {
  Record("LoginTimer");
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance);
  if (mgr == nullptr) return;
  std::vector<int> ids;
  mgr->GetServerIds(ids);
  if (ids.empty()) return;
  std::string user, password;
  mgr->GetServerUserName(ids[0], user);
  mgr->GetServerPassword(ids[0], password);
  int result = -1;
  mgr->LoginServer(ids[0], user.c_str(), password.c_str(), result);
  Record("LoginResult " + std::to_string(result));
  if (result != 0) return;
  NotifyLoginUserAccount(user.c_str(), password.c_str());
  std::vector<int> cameras;
  mgr->GetCameraIds(ids[0], cameras);
  CTreeItemMgr* items = InstanceTreeItemMgr(m_nInstance);
  std::string info;
  for (int camera : cameras) {
    auto* item = new TreeItemInfo;
    item->nServerId = ids[0];
    item->nCameraId = camera;
    item->nItemId = m_nNextItemId++;
    item->nStream = 1;
    char entry[64];
    std::snprintf(entry, sizeof entry, "%u,%s;", static_cast<unsigned>(item->nItemId), "CameraDisConnect");
    info += entry;
    if (items != nullptr)
      items->AddItem(item);
    else
      delete item;
  }
  NotifyCameraInfo(static_cast<int>(cameras.size()), info.c_str());
}

void CLiveViewerDlg::SetEnablePTZControlCallback(EnablePTZControlFn fn, void* ctx) {
  m_ptzFn = fn;
  m_ptzCtx = ctx;
}
void CLiveViewerDlg::SetButtonStatusCallback(ButtonStatusFn fn, void* ctx) {
  m_buttonFn = fn;
  m_buttonCtx = ctx;
}
void CLiveViewerDlg::SetTreeItemStatusCallback(TreeItemStatusFn fn, void* ctx) {
  m_treeFn = fn;
  m_treeCtx = ctx;
}
void CLiveViewerDlg::SetCameraInfoCallback(CameraInfoFn fn, void* ctx) {
  m_cameraFn = fn;
  m_cameraCtx = ctx;
}
void CLiveViewerDlg::SetModifyCameraInfoCallback(ModifyCameraInfoFn fn, void* ctx) {
  m_modifyFn = fn;
  m_modifyCtx = ctx;
}
void CLiveViewerDlg::SetStatusWndCallback(StatusWndFn fn, void* ctx) {
  m_statusFn = fn;
  m_statusCtx = ctx;
}
void CLiveViewerDlg::SetLbuttonUpCallback(LbuttonUpFn fn, void* ctx) {
  m_lbuttonFn = fn;
  m_lbuttonCtx = ctx;
}
void CLiveViewerDlg::SetLoginUserAccountCallback(LoginUserAccountFn fn, void* ctx) {
  m_loginFn = fn;
  m_loginCtx = ctx;
}

void CLiveViewerDlg::NotifyEnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home,
                                            int digitalPtz) {
  if (m_ptzFn) m_ptzFn(pan, tilt, zoom, focus, preset, home, digitalPtz, m_ptzCtx);
}
void CLiveViewerDlg::NotifyButtonStatus(const char* name, int status) {
  if (m_buttonFn) m_buttonFn(name, status, m_buttonCtx);
}
void CLiveViewerDlg::NotifyTreeItemStatus(int itemId, const char* status) {
  if (m_treeFn) m_treeFn(itemId, status, m_treeCtx);
}
void CLiveViewerDlg::NotifyCameraInfo(int count, const char* info) {
  if (m_cameraFn) m_cameraFn(count, info, m_cameraCtx);
}
void CLiveViewerDlg::NotifyModifyCameraInfo(const char* operation, int itemId, const char* status) {
  if (m_modifyFn) m_modifyFn(operation, itemId, status, m_modifyCtx);
}
void CLiveViewerDlg::NotifyStatusWnd(const char* host, const char* camera, const char* connection,
                                     const char* bitrate) {
  if (m_statusFn) m_statusFn(host, camera, connection, bitrate, m_statusCtx);
}
void CLiveViewerDlg::NotifyLbuttonUp(int itemId) {
  if (m_lbuttonFn) m_lbuttonFn(itemId, m_lbuttonCtx);
}
void CLiveViewerDlg::NotifyLoginUserAccount(const char* user, const char* password) {
  if (m_loginFn) m_loginFn(user, password, m_loginCtx);
}

}  // namespace vistel
