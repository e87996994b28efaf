#include "Vistel/viewer/LiveViewerDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerCameraHost.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/QvOsdFormat.h"

namespace vistel {

namespace ck = clientkit;

namespace {
// The bus refuses timer id 0: the viewer's timer 0 runs under this id.
constexpr ck::UINT_PTR kLoginTimer = 1000;
constexpr ck::UINT_PTR kTickTimer = 1;
}  // namespace

// The pop-up that covers one monitor in full screen; Escape and a double
// click leave it.
class CFullScreenWnd : public QWidget {
 public:
  explicit CFullScreenWnd(CLiveViewerDlg* viewer) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
                                                    m_pViewer(viewer) {
    setWindowTitle("LiveViewer");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
  }

 protected:
  void keyReleaseEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) Leave();
    QWidget::keyReleaseEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    Leave();
    QWidget::mouseDoubleClickEvent(e);
  }

 private:
  void Leave() {
    m_pViewer->SetFullScreenFlag(0);
    m_pViewer->ShowFullScreen(0);
  }
  CLiveViewerDlg* m_pViewer;
};

// What the pane windows ask of the viewer.
class CLiveViewerDlg::ScreenOwner : public IScreenOwner {
 public:
  explicit ScreenOwner(CLiveViewerDlg* v) : m_v(v) {}
  bool IsPtzAreaZoomAllowed() override { return m_bAreaZoom; }
  bool IsTreeEventsEnabled() override { return m_v->m_bTreeEvents; }
  void FireCameraSelected(int itemId) override {
    m_v->m_nCurrentTreeItem = itemId;
    m_v->FireCameraSelected(itemId);
  }
  void OnPaneClicked() override { m_v->NotifyLbuttonUp(m_v->m_nCurrentTreeItem); }
  void LeaveFullScreen() override {
    if (!m_v->IsFullScreen()) return;
    m_v->SetFullScreenFlag(0);
    m_v->ShowFullScreen(0);
  }
  void SetCurrentLayout(int layout) override { m_v->m_model.m_nLayoutIndex = layout; }
  void SetAlarmText(bool any) override { m_v->m_model.m_bAlarmText = any ? 1 : 0; }
  void RefreshPtzButtons(bool, bool, int capability) override { m_bAreaZoom = (capability >> 9) & 1; }
  void SetButtonEnabled(const std::string& name, bool enabled) override {
    m_v->m_model.SetButtonState(name, enabled ? 1 : 0);
  }
  void OnMenuCommand(int id) override { m_v->m_pCameras->OnCommand(id); }

 private:
  CLiveViewerDlg* m_v;
  bool m_bAreaZoom = false;
};

CLiveViewerDlg::CLiveViewerDlg(void*)
    : m_pCameraHost(std::make_unique<CameraHost>(this)),
      m_pCameras(std::make_unique<CViewerCameras>(m_model, *m_pCameraHost)),
      m_pOwner(std::make_unique<ScreenOwner>(this)) {
  m_model.SetButtonSink([this](const std::string& name, int status) { NotifyButtonStatus(name.c_str(), status); });
}

CLiveViewerDlg::~CLiveViewerDlg() {
  if (m_hwnd != 0) ck::DestroyMessageWindow(m_hwnd);
  // No frame may reach the pane windows once they go.
  if (CLiveView* engine = InstanceEngine(m_nInstance)) {
    if (m_pScreen != nullptr || m_pFullPane != nullptr) engine->SetPreviewCallBacks(nullptr, nullptr, nullptr, nullptr, 0);
  }
  m_pFullScreen.reset();
  m_pDialog.reset();
}

QWidget* CLiveViewerDlg::GetFullScreenWnd() { return m_pFullScreen.get(); }

bool CLiveViewerDlg::Create(int templateId, ck::HWND) {
  ck::CMessageLoop* loop = ck::CMessageLoop::Current();
  if (loop == nullptr || m_hwnd != 0) return false;
  m_hwnd = ck::CreateMessageWindow(
      *loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM) { return OnMessage(msg, wParam); });
  Record("Create " + std::to_string(templateId));
  m_pCameras->Bind(InstanceEngine(m_nInstance), InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance));
  m_pCameras->SetUiThreadNow();
  // Settings: loaded, or imported from the registry into a new store once.
  m_pSettings.reset(MakeViewerSettingsStore(m_nInstance));
  m_model.LoadOrImportSettings(m_pSettings.get());
  if (m_nInitialLayout >= 0 && m_nInitialLayout <= 12) m_model.m_nLayoutIndex = m_nInitialLayout;
  BuildWindows();
  m_timers = CLiveViewerModel::StartupTimers(m_nDeferLogin == 0);
  if (m_nDeferLogin == 0) StartLoginTimer();
  if (m_pScreen != nullptr) ck::SetTimer(m_hwnd, kTickTimer, 33);
  return m_hwnd != 0;
}

void CLiveViewerDlg::BuildWindows() {
  if (QApplication::instance() == nullptr) return;
  m_pDialog = std::make_unique<QWidget>();
  m_pDialog->setWindowTitle("LiveView");
  const int w = std::max<int>(1, m_clientRect.right - m_clientRect.left);
  const int h = std::max<int>(1, m_clientRect.bottom - m_clientRect.top);
  m_pDialog->resize(w, h);
  m_pScreen = new CQvScreenWnd(m_pDialog.get());
  m_pScreen->setObjectName("Screen Window");
  m_pScreen->Place(QRect(0, 0, w, h));
  m_pFullScreen = std::make_unique<CFullScreenWnd>(this);
  m_pFullPane = new CQvScreenWnd(m_pFullScreen.get());
  m_pFullPane->setObjectName("Child Window");
  RECT screen, picture;
  if (CLiveViewerModel::FullScreenRects(0, screen, picture)) {
    m_pFullScreen->setGeometry(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
    m_pFullPane->Place(QRect(picture.left - screen.left, picture.top - screen.top, picture.right - picture.left,
                             picture.bottom - picture.top));
  }
  CLiveView* engine = InstanceEngine(m_nInstance);
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane}) {
    pane->Model().Bind(engine, InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance), m_pOwner.get());
    pane->Model().m_osdLook.face = m_model.m_osd.fontName;
    pane->Model().m_osdLook.size = m_model.m_osd.fontSize;
    pane->Model().m_osdLook.autoSize = m_model.m_osd.autoFontSize;
    pane->Model().m_osdLook.bold = m_model.m_osd.bold;
    pane->Model().m_osdLook.edge = m_model.m_osd.edge;
    pane->Model().m_osdLook.colour = m_model.m_osd.fontColor;
    pane->Model().m_osdLook.background = m_model.m_osd.backColor;
    pane->Model().m_osdLook.opacity = m_model.m_osd.backOpacity;
    pane->Model().m_osdEnable = m_model.m_osd.enable;
    pane->Model().m_osdDate = m_model.m_osd.showDate;
    pane->Model().m_osdTime = m_model.m_osd.showTime;
    pane->Model().m_osdName = m_model.m_osd.showCameraName;
    pane->Model().m_osdBitrate = m_model.m_osd.showBitrate;
    pane->Model().m_osdDateFormat = m_model.m_osd.dateFormat;
    pane->Model().m_osdTimeFormat = m_model.m_osd.timeFormat;
    pane->Model().m_osdLook.edgeColour = (m_model.m_osd.fontColor & 0xFF) * 30 + ((m_model.m_osd.fontColor >> 8) & 0xFF) * 59 +
                                                     ((m_model.m_osd.fontColor >> 16) & 0xFF) * 11 >
                                                 12700
                                             ? 0
                                             : 0xFFFFFF;
  }
  m_pOwner->m_pPtzServers = InstanceServerMgr(m_nInstance);
  if (engine != nullptr) {
    if (CViewMgr* v = engine->GetViewMgr(0)) v->SetLayoutIndex(m_model.m_nLayoutIndex);
    BindPaneWindow(m_pScreen, 0);
  }
  m_pScreen->Model().Attach(m_nInstance);
  m_pFullPane->Model().Attach(m_nInstance);
  m_pDialog->show();
}

void CLiveViewerDlg::BindPaneWindow(CQvScreenWnd* pane, int monitor) {
  CLiveView* engine = InstanceEngine(m_nInstance);
  if (engine == nullptr || pane == nullptr) return;
  engine->SetPreviewCallBacks(nullptr, nullptr, nullptr, nullptr, 0);
  // The renderer knows only the application's screens.
  const int device = monitor < static_cast<int>(ck::CD3DDeviceList::Monitors().size()) ? monitor : 0;
  engine->SetDisplayWindow(pane, m_hwnd, 0, device);
  // Lost channels and first pictures come back to this window.
  engine->SetNotifyWindow(m_hwnd);
  engine->SetPreviewCallBacks(&CQvScreenWnd::OverlayCallback, pane, &CQvScreenWnd::DeviceResetCallback, pane, 0);
  pane->RefreshScene();
}

void CLiveViewerDlg::RefreshOverlay() {
  CQvScreenWnd* pane = IsFullScreen() ? m_pFullPane : m_pScreen;
  if (pane == nullptr) return;
  pane->RefreshScene();
  pane->RepaintIfNewFrame();
}

void CLiveViewerDlg::SaveSettings() {
  Record("SaveSettings");
  if (m_pSettings == nullptr) return;
  m_pSettings->SaveGeneral(CLiveViewerModel::s_enableAudio.load(), m_model.m_nSyncVideo);
  m_pSettings->SaveOSD(m_model.m_osd);
}

void CLiveViewerDlg::FireCameraSelected(int itemId) { NotifyTreeItemStatus(itemId, "CameraSelected"); }

void CLiveViewerDlg::SetMoveEnabled(int on) {
  m_model.m_bMoveEnabled = on ? 1 : 0;
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane})
    if (pane != nullptr) pane->Model().SetMoveMode(on != 0);
}

void CLiveViewerDlg::ViewFullScreen() {
  Record("ViewFullScreen");
  SetFullScreenFlag(1);
  ShowFullScreen(1);
}

void CLiveViewerDlg::ShowFullScreen(int on) {
  if (m_pDialog == nullptr || m_pFullScreen == nullptr) return;
  if (on) {
    RECT screen, picture;
    if (CLiveViewerModel::FullScreenRects(m_model.m_nDisplayMonitor, screen, picture)) {
      m_pFullScreen->setGeometry(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
      m_pFullPane->Place(QRect(picture.left - screen.left, picture.top - screen.top, picture.right - picture.left,
                               picture.bottom - picture.top));
    }
    m_pDialog->hide();
    BindPaneWindow(m_pFullPane, m_model.m_nDisplayMonitor);
    m_pFullScreen->show();
    m_pFullPane->Model().SelectPane(m_pScreen->Model().GetSelectedPane());
  } else {
    m_pFullScreen->hide();
    m_pScreen->Model().SelectPane(m_pFullPane->Model().GetSelectedPane());
    BindPaneWindow(m_pScreen, m_model.m_nDisplayMonitor);
    m_pDialog->show();
  }
}

void CLiveViewerDlg::UpdateDisplayMonitor() {
  if (m_pDialog == nullptr) return;
  const QRect g = m_pDialog->frameGeometry();
  const int monitor = CLiveViewerModel::GetMonitorIndex(RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
  if (monitor == m_model.m_nDisplayMonitor) return;
  m_model.m_nDisplayMonitor = monitor;
  BindPaneWindow(IsFullScreen() ? m_pFullPane : m_pScreen, monitor);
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
  m_clientRect = RECT{left, top, right, bottom};
  Record("SetClientRect " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
         std::to_string(bottom));
}

void CLiveViewerDlg::StartLoginTimer() {
  Record("StartLoginTimer");
  if (m_hwnd != 0) ck::SetTimer(m_hwnd, kLoginTimer, 1);
}

void CLiveViewerDlg::ShowTreeItemMenu(int x, int y, int id) {
  Record("ShowTreeItemMenu " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(id));
  m_pCameras->SelectTreeItemForMenu(id);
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
  } else if (msg == ck::WM_TIMER && wParam == kTickTimer) {
    RefreshOverlay();
  } else if (msg == kViewerShowEMapMessage) {
    Record("ShowEMapMessage");
  } else {
    m_pCameras->OnMessage(msg, wParam);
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
