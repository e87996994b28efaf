#include "Vistel/viewer/LiveViewerDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/AlarmSound.h"
#include "Vistel/viewer/ConnectDlg.h"
#include "Vistel/viewer/LoginDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerButtons.h"
#include "Vistel/viewer/ViewerCameraHost.h"
#include "Vistel/viewer/ViewerEMap.h"
#include "Vistel/viewer/ViewerPtzHost.h"
#include "Vistel/viewer/ViewerJoystickActions.h"
#include "Vistel/viewer/ViewerSession.h"
#include "Vistel/viewer/ViewerTimers.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvOsdFormat.h"
#include "clientkit/res/ServerErrorText.h"
#include "clientkit/ui/UiPoster.h"
#include "formats/ReplyCodes.h"

namespace vistel {

namespace ck = clientkit;

namespace {
// The bus refuses timer id 0: the viewer's timer 0 runs under this id.
constexpr ck::UINT_PTR kLoginTimer = 1000;
constexpr ck::UINT_PTR kTickTimer = 1;
constexpr ck::UINT_PTR kReconnectTimer = 2;
constexpr ck::UINT_PTR kAutoScanTimer = 5;
constexpr ck::UINT_PTR kTextCheckTimer = 7;
constexpr ck::UINT_PTR kAlarmTimer = 9;
constexpr ck::UINT_PTR kJoystickTimer = 3;
constexpr int kSnapshotCommand = 33993;
// A pane window has a new frame to paint (wParam 0 main, 1 full screen).
constexpr unsigned kPaneFrameMessage = ck::WM_USER + 2302;
// How long a window size has to stay before the picture is made for it.
constexpr int kResizeSettleMs = 150;
}  // namespace

// The pop-up that covers one monitor in full screen; Escape and a double
// click leave it.
class CFullScreenWnd : public QWidget {
 public:
  explicit CFullScreenWnd(CLiveViewerDlg* viewer)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_pViewer(viewer) {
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

// The viewer's own window: its pane window fills it as it is resized.
class CViewerWindow : public QWidget {
 public:
  std::function<void(int w, int h)> onResize;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (onResize) onResize(e->size().width(), e->size().height());
  }
};

// What the pane windows ask of the viewer.
class CLiveViewerDlg::ScreenOwner : public IScreenOwner {
 public:
  explicit ScreenOwner(CLiveViewerDlg* v) : m_v(v) {}
  bool IsPtzAreaZoomAllowed() override { return m_v->IsAreaZoomSupported(); }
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
  void RefreshPtzButtons(bool ptz, bool home, int capability) override {
    m_v->UpdatePTZControlState(ptz, home, capability);
  }
  // Reported as any state: stored unreported, the refresh would see no
  // change and the page would never hear of it.
  void SetButtonEnabled(const std::string& name, bool enabled) override { m_v->SetButtonState(name, enabled ? 1 : 0); }
  bool IsCameraLost(int serverId, int cameraId) override { return m_v->m_pCameras->IsCameraLost(serverId, cameraId); }
  void OnMenuCommand(int id) override {
    if (id == kSnapshotCommand) m_v->TakeSnapshot();
    else if (!m_v->OnEMapCommand(id)) m_v->m_pCameras->OnCommand(id);
  }
  void StopAutoScan() override {
    if (m_v->m_pCameras->StopAutoScan())
      m_v->NotifyButtonStatus("BUTTON_PREVIEW_AUTOSCAN", clientkit::ButtonStatus::kReleased);
  }

 private:
  CLiveViewerDlg* m_v;
};

CLiveViewerDlg::CLiveViewerDlg(void*)
    : m_pCameraHost(std::make_unique<CameraHost>(this)),
      m_pCameras(std::make_unique<CViewerCameras>(m_model, *m_pCameraHost)),
      m_pOwner(std::make_unique<ScreenOwner>(this)) {
  m_model.SetButtonSink(
      [this](const std::string& name, clientkit::ButtonStatus status) { NotifyButtonStatus(name.c_str(), status); });
}

CLiveViewerDlg::~CLiveViewerDlg() {
  // The workers first: the login worker may be waiting for this window's
  // thread, and a pass posts to the window.
  m_pCameras->StopReconnectPasses();
  m_pSession.reset();
  m_pAlarm.reset();
  m_pJoystick.reset();
  // Its windows may be children of the viewer's.
  m_pEMap.reset();
  if (m_hwnd != 0) ck::DestroyMessageWindow(m_hwnd);
  // No frame may reach the pane windows once they go.
  if (CLiveView* engine = InstanceEngine(m_nInstance)) {
    if (m_pScreen != nullptr || m_pFullPane != nullptr)
      engine->SetPreviewCallBacks(nullptr, nullptr, nullptr, nullptr, 0);
  }
  m_pFullScreen.reset();
  // The dialogs go with the viewer's window.
  m_presetDialogs = PresetDialogs();
  m_pIOStatus = nullptr;
  m_pDialog.reset();
}

QWidget* CLiveViewerDlg::GetFullScreenWnd() { return m_pFullScreen.get(); }

bool CLiveViewerDlg::Create(int templateId, ck::HWND) {
  ck::CMessageLoop* loop = ck::CMessageLoop::Current();
  if (loop == nullptr || m_hwnd != 0) return false;
  m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM lParam) {
    return OnMessage(msg, wParam, lParam);
  });
  Record("Create " + std::to_string(templateId));
  m_pCameras->Bind(InstanceEngine(m_nInstance), InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance));
  m_pCameras->SetUiThreadNow();
  // Settings: loaded, or imported from the registry into a new store once.
  m_pSettings.reset(MakeViewerSettingsStore(m_nInstance));
  m_model.LoadOrImportSettings(m_pSettings.get(), m_nConnectAll != 0);
  if (m_nInitialLayout >= 0 && m_nInitialLayout <= 12) m_model.m_nLayoutIndex = m_nInitialLayout;
  if (m_model.LoadedFromStore()) ApplyLoadedSettings();
  BuildWindows();
  EMapParts().Create(m_nInstance, m_pDialog.get());
  MakeDialogs();
  m_timers.clear();
  for (const auto& [id, ms] : m_timings.CreationTimers(m_nDeferLogin == 0))
    m_timers.push_back({id, static_cast<int>(ms)});
  if (m_nDeferLogin == 0) StartLoginTimer();
  if (m_pScreen != nullptr) ck::SetTimer(m_hwnd, kTickTimer, m_timings.buttonsMs);
  ck::SetTimer(m_hwnd, kReconnectTimer, m_timings.reconnectMs);
  ck::SetTimer(m_hwnd, kAutoScanTimer, m_timings.autoScanMs);
  ck::SetTimer(m_hwnd, kTextCheckTimer, m_timings.textCheckMs);
  m_pAlarm = std::make_unique<CAlarmTicker>(m_strModuleFolder.empty() ? ck::ProgramFolder() : m_strModuleFolder);
  ck::SetTimer(m_hwnd, kAlarmTimer, m_timings.alarmMs);
  StartViewerTicks();
  ck::SetTimer(m_hwnd, kJoystickTimer, m_timings.joystickMs);
  OpenJoystick(1);
  return m_hwnd != 0;
}

void CLiveViewerDlg::BuildWindows() {
  if (QApplication::instance() == nullptr) return;
  auto window = std::make_unique<CViewerWindow>();
  window->setWindowTitle("LiveView");
  const int w = std::max<int>(1, m_clientRect.right - m_clientRect.left);
  const int h = std::max<int>(1, m_clientRect.bottom - m_clientRect.top);
  window->resize(w, h);
  window->onResize = [this](int width, int height) { OnWindowResized(width, height); };
  m_pDialog = std::move(window);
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
    // Our own queue, not a toolkit event made on the render thread.
    const ck::WPARAM which = pane == m_pScreen ? 0 : 1;
    pane->SetFrameNotify([hwnd = m_hwnd, which] { ck::PostMessage(hwnd, kPaneFrameMessage, which, 0); });
    pane->Model().Bind(engine, InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance), m_pOwner.get());
    pane->Model().m_nLanguage = m_nLanguageId & 0x3FF;
    PushOverlaySettings(pane->Model());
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

void CLiveViewerDlg::OnWindowResized(int width, int height) {
  if (m_pScreen == nullptr || width <= 0 || height <= 0) return;
  if (m_pScreen->ClientSize() == QSize(width, height)) return;
  m_clientRect = RECT{0, 0, width, height};
  m_pScreen->Place(QRect(0, 0, width, height));
  // The panes at once, for the pointer; the engine's picture once the size
  // has settled: a drag gives a size every few milliseconds, and each new
  // size makes the renderer's buffers again.
  if (!IsFullScreen())
    if (CLiveView* engine = InstanceEngine(m_nInstance))
      if (CViewMgr* vm = engine->GetViewMgr(0)) vm->Resize(width, height, 0);
  const unsigned serial = ++m_nResizeSerial;
  QTimer::singleShot(kResizeSettleMs, m_pDialog.get(), [this, serial] {
    if (serial != m_nResizeSerial || IsFullScreen()) return;
    BindPaneWindow(m_pScreen, m_model.m_nDisplayMonitor);
    m_pScreen->update();
  });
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

void CLiveViewerDlg::SetLanguage(unsigned langId) {
  m_nLanguageId = langId;
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane})
    if (pane != nullptr) pane->Model().m_nLanguage = langId & 0x3FF;
}

void CLiveViewerDlg::SetMoveEnabled(int on) {
  m_model.m_bMoveEnabled = on ? 1 : 0;
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane})
    if (pane != nullptr) pane->Model().SetMoveMode(on != 0);
}

void CLiveViewerDlg::ViewFullScreen() {
  Record("ViewFullScreen");
  // The page's one word both enters and leaves.
  const int on = IsFullScreen() ? 0 : 1;
  SetFullScreenFlag(on);
  ShowFullScreen(on);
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
    // Escape is the window's: it takes the keyboard from the window the
    // user worked in, which a window manager would leave it with.
    m_pFullScreen->raise();
    m_pFullScreen->activateWindow();
    m_pFullPane->setFocus();
    m_pFullPane->Model().SelectPane(m_pScreen->Model().GetSelectedPane());
  } else {
    m_pFullScreen->hide();
    m_pScreen->Model().SelectPane(m_pFullPane->Model().GetSelectedPane());
    BindPaneWindow(m_pScreen, m_model.m_nDisplayMonitor);
    m_pDialog->show();
    m_pDialog->activateWindow();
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
  m_strWebHost = host;
  m_nWebPort = pagePort;
}

void CLiveViewerDlg::SetMgrIndex(int instance) {
  m_nInstance = instance;
  Record("SetMgrIndex " + std::to_string(instance));
}

void CLiveViewerDlg::SetConnectAll(int flag) {
  m_nConnectAll = flag;
  Record("SetConnectAll " + std::to_string(flag));
}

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
  RunTreeItemMenu(x, y, id);
}

std::vector<std::string> CLiveViewerDlg::TakeCalls() {
  std::vector<std::string> out;
  out.swap(m_calls);
  return out;
}

ck::LRESULT CLiveViewerDlg::OnMessage(unsigned msg, ck::WPARAM wParam, ck::LPARAM lParam) {
  if (msg != ck::WM_TIMER) PaceTickTimer(true);
  if (msg == ck::WM_TIMER && wParam == kLoginTimer) {
    ck::KillTimer(m_hwnd, kLoginTimer);
    RunStartupSequence();
  } else if (msg == ck::WM_TIMER && wParam == kTickTimer) {
    RefreshOverlay();
    RefreshButtonStates();
    m_pCameras->WatchSelectedPictures();
    m_pCameras->WatchSound(ck::GetTickCount());
    m_pCameras->RetryLostCameras(ck::GetTickCount());
    PaceTickTimer(false);
  } else if (msg == kPaneFrameMessage) {
    if (CQvScreenWnd* pane = wParam == 0 ? m_pScreen : m_pFullPane) pane->OnFrameNotice();
  } else if (msg == ck::WM_TIMER && wParam == kReconnectTimer) {
    m_pCameras->StartReconnectPass();
  } else if (msg == ck::WM_TIMER && wParam == kAutoScanTimer) {
    m_pCameras->AutoScanTick();
  } else if (msg == ck::WM_TIMER && wParam == kTextCheckTimer) {
    Session().CheckTextSessions();
  } else if (msg == ck::WM_TIMER && wParam == kAlarmTimer) {
    if (m_pAlarm)
      m_pAlarm->Tick(m_model.m_nSoundEnabled, m_model.m_nSoundFileType, m_model.m_strSoundFile,
                     m_model.m_bAlarmText.load() != 0);
  } else if (msg == ck::WM_TIMER && wParam == kJoystickTimer) {
    if (m_pJoystick) m_pJoystick->Poll();
    ParkJoystickTimer();
  } else if (msg == ck::WM_TIMER && (wParam == 4 || wParam == 8)) {
    OnViewerTick(static_cast<int>(wParam));
  } else if (ck::RunPostedFunction(msg, wParam)) {
    // A worker's hand-off (the login worker's, a dialog's), run.
  } else if (msg == WM_TS_KICK) {
    Session().OnServerKicked(static_cast<int>(wParam), static_cast<int>(lParam));
  } else if (msg == WM_TS_MANUAL_RECORDING) {
    Session().OnManualRecordState(static_cast<int>(wParam));
  } else if (msg == kLoginCancelledMessage) {
    Session().CancelServerReconnect(static_cast<int>(wParam));
  } else if (msg == WM_TS_DEVICE_EVENT) {
    OnEMapEvent(wParam);
  } else if (OnPtzMessage(msg, wParam, lParam)) {
  } else if (msg == WM_TS_IMV_POSITION || msg == WM_TS_DEVICE_EVENT || msg == WM_TS_SIGNAL_LOST) {
    // The viewer owns these records once they arrive, acted on or not.
    FreeTextSessionRecord(reinterpret_cast<void*>(wParam));
  } else if (msg == kViewerShowEMapMessage) {
    Record("ShowEMapMessage");
    EMapParts().OnServerEMapPopup();
  } else {
    m_pCameras->OnMessage(msg, wParam);
  }
  return 0;
}

void CLiveViewerDlg::PaceTickTimer(bool activity) {
  // What the buttons and the overlay show changes, with no camera in the
  // panes, only by what reaches this window: polling it 30 times a second
  // would keep an idle viewer awake for nothing.
  constexpr DWORD kBusyMs = 1000;
  const DWORD now = ck::GetTickCount();
  if (activity) m_dwLastActivity = now;
  if (m_hwnd == 0 || m_pScreen == nullptr || m_bSetupOpen) return;
  const bool busy = now - m_dwLastActivity < kBusyMs || m_pCameras->CountPaneCameras() > 0;
  if (busy != m_bTickIdle) return;
  m_bTickIdle = !busy;
  ck::SetTimer(m_hwnd, kTickTimer, busy ? m_timings.buttonsMs : m_timings.buttonsIdleMs);
}

void CLiveViewerDlg::ParkJoystickTimer() {
  // Without a controller the poll has nothing to read: its timer keeps its
  // steps without waking the thread until one is opened.
  if (m_hwnd != 0) ck::ParkTimer(m_hwnd, kJoystickTimer, !IsJoystickActive());
}

void CLiveViewerDlg::RunStartupSequence() {
  Record("LoginTimer");
  Session().RunStartup(m_nConnectAll != 0, m_model.m_nLayoutIndex);
}

void CLiveViewerDlg::Login() {
  Record("Login");
  Session().Login();
}

void CLiveViewerDlg::Config() {
  Record("Config");
  // No server stays pending while the settings change.
  Session().ForgetPendingServers();
  RunSetupDialog();
}

void CLiveViewerDlg::Logout() {
  Record("Logout");
  Session().Logout();
}

void CLiveViewerDlg::RefreshButtonStates() {
  CLiveView* engine = InstanceEngine(m_nInstance);
  CViewMgr* vm = engine != nullptr ? engine->GetViewMgr(0) : nullptr;
  CQvScreenWnd* pane = IsFullScreen() ? m_pFullPane : m_pScreen;
  const int selected = pane != nullptr ? pane->Model().GetSelectedPane() : -1;
  const ButtonInputs in = GatherButtonInputs(InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance), vm,
                                             selected, m_pOwner->IsPtzAreaZoomAllowed());
  RefreshButtons(m_model, in,
                 [this](bool enabled, bool home, int capability) { UpdatePTZControlState(enabled, home, capability); });
}

void CLiveViewerDlg::StopWorkers() {
  // The passes first: a login worker inside its own pass then ends it at
  // its next camera instead of waiting out every lost camera's delay.
  m_pCameras->StopReconnectPasses();
  if (m_pSession) m_pSession->StopWorker();
}

CViewerSession& CLiveViewerDlg::Session() {
  if (m_pSession) return *m_pSession;
  ViewerSessionSeams s;
  s.postToUi = ck::WindowPoster(m_hwnd);
  // Without an application there are no windows: the dialogs answer Cancel.
  s.runLoginDialog = [this](int serverId, std::function<void(int)> done) {
    if (QApplication::instance() == nullptr) return done(ck::IDCANCEL);
    OpenLoginDialog(serverId, m_nInstance, m_pDialog.get(), m_hwnd, std::move(done), true, std::string(),
                    ck::WindowPoster(m_hwnd));
  };
  s.refreshServerCameras = [this](int serverId) {
    m_pCameras->RefreshServerCameras(serverId);
    m_pCameras->RestoreShownCameras(serverId);
  };
  s.disconnectServerCameras = [this](int serverId) {
    m_pCameras->RememberShownCameras(serverId);
    m_pCameras->DisconnectServerCameras(serverId);
  };
  s.resetServerItems = [this](int serverId) {
    m_pCameras->RememberShownCameras(serverId);
    m_pCameras->ResetServerItems(serverId);
  };
  // Also from the login worker: the pass posts its page work to this thread.
  s.reconnectLostCameras = [this] { m_pCameras->ReconnectLostCameras(); };
  s.loseServerCameras = [this](int serverId) { m_pCameras->OnServerLost(serverId); };
  s.connectAll = [this] { m_pCameras->OnConnectAll(); };
  s.stopAutoScan = [this] { return m_pCameras->StopAutoScan(); };
  s.rebuildScanList = [this] { m_pCameras->UpdateScanList(); };
  s.postItemStatus = [this](int itemId) { m_pCameraHost->PostToViewer(kItemStatusMessage, itemId); };
  s.refreshStatus = [this] { m_pCameras->UpdateStatusWindow(); };
  s.saveSettings = [this] {
    SaveSettings();
    SaveServerLists();
  };
  s.syncEMap = [this](int serverId) { EMapParts().SyncEMap(serverId); };
  s.afterLogout = [this] {
    EMapParts().AfterLogout();
    RefillIOStatusServers();
  };
  s.updateLayoutButtons = [this](int layout) { UpdateLayoutButtons(layout); };
  s.closeLoginDialogs = [this](int serverId) { CloseLoginDialogs(serverId, m_nInstance); };
  s.closeErrorBox = [](const std::string& text) {
    if (QApplication::instance() == nullptr) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w);
          box != nullptr && box->isVisible() && box->text().toStdString() == text)
        box->done(QMessageBox::Ok);
  };
  s.buttonStatus = [this](const std::string& name, clientkit::ButtonStatus status) {
    NotifyButtonStatus(name.c_str(), status);
  };
  s.setButtonState = [this](const std::string& name, int state) { SetButtonState(name, state); };
  s.cameraInfoChanged = [this](int count, const std::string& info) { NotifyCameraInfo(count, info.c_str()); };
  s.loginUserAccount = [this](const std::string& user, const std::string& password) {
    NotifyLoginUserAccount(user.c_str(), password.c_str());
  };
  s.runConnectDialog = [this](std::function<void()> done) {
    if (QApplication::instance() == nullptr) return done();
    ConnectWorkerSeams w;
    // Through the viewer's loop: it runs while the dialog is up.
    w.postToUi = ck::WindowPoster(m_hwnd);
    w.serverLoggedIn = [this](int serverId) { m_pCameras->RefreshServerCameras(serverId); };
    w.connectTreeItem = [this](int itemId) {
      CTreeItemMgr* items = InstanceTreeItemMgr(m_nInstance);
      TreeItemInfo item;
      if (items != nullptr && items->GetItem(itemId, item)) m_pCameras->ConnectTreeItem(item);
    };
    w.serverUnreachable = [this](int) {
      ck::Ui().MessageBox(m_hwnd, ck::GetServerErrorText(kReplyNoAnswer), ModelString(123, "Error"), ck::MB_ICONERROR);
    };
    // The refusal is said before the dialog asks again, and stays in it.
    w.askLogin = [this](int serverId, int code, std::function<void(int)> answered) {
      const std::string reason = ck::GetServerErrorText(code);
      ck::Ui().MessageBox(m_hwnd, reason, ModelString(123, "Error"), ck::MB_ICONERROR);
      if (QApplication::instance() == nullptr) return answered(ck::IDCANCEL);
      OpenLoginDialog(serverId, m_nInstance, m_pDialog.get(), 0, std::move(answered), false, reason,
                      ck::WindowPoster(m_hwnd));
    };
    w.arrangement = m_model.m_arrangement;
    auto* dlg = new CConnectDlg(InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance), std::move(w),
                                m_pDialog.get());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->SetMgrIndex(m_nInstance);
    dlg->Open(std::move(done));
  };
  m_pSession = std::make_unique<CViewerSession>(InstanceServerMgr(m_nInstance), InstanceTreeItemMgr(m_nInstance),
                                                std::move(s), m_timings);
  return *m_pSession;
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
void CLiveViewerDlg::NotifyButtonStatus(const char* name, clientkit::ButtonStatus status) {
  if (m_buttonFn) m_buttonFn(name, status, m_buttonCtx);
}
void CLiveViewerDlg::NotifyTreeItemStatus(int itemId, const char* status) {
  // A selection is the user's act, said each time.
  if (std::strcmp(status, "CameraSelected") != 0) {
    std::string& last = m_treeWords[itemId];
    if (last == status) return;
    last = status;
  }
  if (m_treeFn) m_treeFn(itemId, status, m_treeCtx);
}
void CLiveViewerDlg::NotifyCameraInfo(int count, const char* info) {
  // The page builds its tree afresh: every state is news to it again.
  m_treeWords.clear();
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
