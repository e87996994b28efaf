#include "Replon/viewer/ViewerDlg.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSlider>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/search/DateTimeSearch.h"
#include "Replon/search/InteSearchDlg.h"
#include "Replon/viewer/DialogLayout.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "Replon/viewer/LoginDlg.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/PostProcDlg.h"
#include "Replon/viewer/ServerLogin.h"
#include "Replon/viewer/ViewerEngine.h"
#include "Replon/viewer/ViewerGridOwner.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "Replon/viewer/ViewerSearchSlots.h"
#include "Replon/viewer/ViewerOutput.h"
#include "Replon/viewer/ViewerOutputWindows.h"
#include "Replon/viewer/ViewerText.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/ui/QtUiServices.h"
#include "clientkit/ui/SliderClick.h"

namespace replon {

namespace ck = clientkit;

namespace {

constexpr UINT kMsgPlaybackOpened = ck::WM_USER + 102;  // 1126
constexpr UINT kMsgExportFinished = ck::WM_USER + 103;  // 1127
constexpr UINT kMsgConnectionLost = ck::WM_USER + 104;  // 1128
constexpr UINT kMsgFisheyeState = ck::WM_USER + 105;    // 1129
constexpr UINT kMsgExportRunning = 11036;
constexpr UINT kMsgCommand = 0x0111;  // WM_COMMAND: the grid's context menu
// The viewer's own, behind what the engine told before a close it asked.
constexpr UINT kMsgEndsFence = ck::WM_USER + 140;

// Enter and Escape reach QDialog's accept and reject: neither closes the
// viewer.
class CViewerWindow : public QDialog {
 public:
  CViewerWindow() : QDialog(nullptr, Qt::Widget) {}
  void accept() override {}
  void reject() override {}
  std::function<void()> m_onEscapeUp;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && m_onEscapeUp) m_onEscapeUp();
    QDialog::keyReleaseEvent(event);
  }
};

// The desktop services of a client with windows, made once on the GUI
// thread by the first viewer and kept for the process; a host's own Qt
// services stay.
void InstallUiServices() {
  static ck::CQtUiServices* services = nullptr;
  if (services != nullptr || QApplication::instance() == nullptr) return;
  if (dynamic_cast<ck::CQtUiServices*>(&ck::Ui()) != nullptr) return;
  services = new ck::CQtUiServices;
  ck::SetUiServices(services);
}

// The medium before any settings are read: the first backup switch of
// entry 0 that is set, else the hard disk.
int InitialMediaType() {
  const InstanceSwitches* s = GetInstanceSwitches(0);
  if (s != nullptr && s->backupCd) return 0;
  if (s != nullptr && s->backupDvd) return 1;
  return 2;
}

std::string UrlOf(const ServerEntry& e) { return "qvpp://" + e.address + "/"; }

void Logout(const ServerEntry& e) {
  CQVPPClient client;
  client.SetPort(static_cast<int>(e.port));
  client.SetTimings(e.timings);
  client.Logout(UrlOf(e), e.sessionNo);
}

}  // namespace

CViewerDlg::CViewerDlg()
    : m_pOsd(std::make_unique<CQvOSD>()), m_pSettings(std::make_unique<CViewerSettingsStore>([](std::string& address) {
        const ServerEntry* e = ReplonApp().GetCurrentServer();
        if (e == nullptr) return false;
        address = e->address;
        return true;
      })) {
  m_pSettings->Values() = ViewerSettings::Defaults(InitialMediaType());
  m_pSettings->LoadSettings();
  m_pGridOwner = std::make_unique<CViewerGridOwner>(*this);
  m_pGridOwner->RefreshOsd(m_pSettings->Values());
  m_buttons.SetButtonSink(
      [this](const std::string& name, clientkit::ButtonStatus status) { ReportButton(name.c_str(), status); });
  m_buttons.SetSliderSink([this](const std::string& name, int pos) { ReportSlider(name.c_str(), pos); });
  m_buttons.SetSliderView([this](const std::string& name, const SliderState& s) {
    QSlider* bar = Trackbar(name);
    if (bar == nullptr) return;
    const bool blocked = bar->blockSignals(true);
    bar->setRange(s.minimum, s.maximum);
    bar->setValue(s.position);
    bar->setEnabled(s.enabled);
    bar->blockSignals(blocked);
    bar->update();
  });
}

CViewerDlg::~CViewerDlg() { DestroyWindow(); }

DateTimeSearchMemory& CViewerDlg::SearchMemory() {
  if (!m_pSearchMemory) m_pSearchMemory = std::make_unique<DateTimeSearchMemory>();
  return *m_pSearchMemory;
}

void CViewerDlg::SetClientRect(int left, int top, int right, int bottom) {
  m_rect[0] = left;
  m_rect[1] = top;
  m_rect[2] = right;
  m_rect[3] = bottom;
}

void CViewerDlg::SetButtonStatusCallback(ButtonStatusProc proc, void* ctx) {
  m_buttonProc = proc;
  m_buttonCtx = ctx;
}

void CViewerDlg::SetStatusWndCallback(StatusWndProc proc, void* ctx) {
  m_statusProc = proc;
  m_statusCtx = ctx;
}

void CViewerDlg::SetSliderPosCallback(SliderPosProc proc, void* ctx) {
  m_sliderProc = proc;
  m_sliderCtx = ctx;
}

void CViewerDlg::SetLanguageFolderCallback(LanguageFolderProc proc, void* ctx) {
  m_langProc = proc;
  m_langCtx = ctx;
}

void CViewerDlg::SetLoginAccountCallback(LoginAccountProc proc, void* ctx) {
  m_loginProc = proc;
  m_loginCtx = ctx;
}

void CViewerDlg::SetEngine(std::unique_ptr<IViewerEngine> engine) { m_pEngineOverride = std::move(engine); }

IVolume* CViewerDlg::VolumeOut() const { return m_pVolumeOut != nullptr ? m_pVolumeOut : m_buttons.VolumeController(); }

void CViewerDlg::SetVolume(int volume) { m_buttons.SetCurrentVolume(volume); }

CH264Player* CViewerDlg::RawEngine() const {
  if (m_nInstance < 0 || static_cast<size_t>(m_nInstance) >= g_ViewerEngines.size()) return nullptr;
  return g_ViewerEngines[static_cast<size_t>(m_nInstance)];
}

IViewerEngine* CViewerDlg::Engine() {
  if (m_pEngineOverride) return m_pEngineOverride.get();
  CH264Player* raw = RawEngine();
  if (raw != m_pViewedEngine) {
    m_pViewedEngine = raw;
    m_pEngineView = EngineView(raw);
  }
  return m_pEngineView.get();
}

QSlider* CViewerDlg::Trackbar(const std::string& name) const {
  auto it = m_trackbars.find(name);
  return it == m_trackbars.end() ? nullptr : it->second;
}

int CViewerDlg::IsFullScreen() const { return m_pFullScreen ? m_pFullScreen->m_bFullScreen : m_bFullScreen; }

int CViewerDlg::FisheyeFlag(int channel) const {
  return channel >= 0 && channel < kViewerFisheyeFlags ? m_fisheye[channel] : 0;
}

int CViewerDlg::LayoutForChannels(int open) {
  if (open <= 1) return 2;
  if (open <= 4) return 3;
  if (open <= 9) return 4;
  return 5;
}

BOOL CViewerDlg::Create(int templateId, void*) {
  if (m_bCreated || templateId != kTemplateId) return FALSE;
  ck::CMessageLoop* loop = ck::CMessageLoop::Current();
  InstallUiServices();
  if (m_nEmbedded != 1) {
    ck::Ui().MessageBox(0, ViewerText(kViewerTextMissingResources), ViewerText(kViewerTextError),
                        ck::MB_OK | ck::MB_ICONERROR);
    return FALSE;
  }
  m_bCreated = true;
  // The search view is the embedded size, (320, 240).
  m_nSearchPicture = 5;
  m_nServerIndex = ReplonApp().GetCurrentServerIndex();
  if (loop != nullptr) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM lParam) {
      return OnMessage(msg, wParam, lParam);
    });
  }
  CH264Player* raw = RawEngine();
  if (raw != nullptr) {
    raw->SetAutoSkip(m_pSettings->Values().autoSkip);
    // It keeps the pictures' statistics; the overlay draws the OSD.
    raw->SetOsdCallback(&CQvOSD::OnFrameStatistics, m_pOsd.get(), false);
    // One overlay serves the window's life: the engine keeps its address.
    if (!m_pOverlay) m_pOverlay = std::make_unique<CExportOverlay>(Outputs());
    m_pOverlay->Install();
  }
  m_status.SetInstance(m_nInstance);
  if (QApplication::instance() != nullptr) BuildWindow();
  // The volume controller: the one given, else the platform mixer's.
  IVolume* volume = m_pVolumeOut;
  if (volume == nullptr) {
    m_pOwnVolume = std::make_unique<CVolumeOutMaster>();
    volume = m_pOwnVolume.get();
  }
  m_buttons.InitVolume(volume);
  m_buttons.SetSliderRange(kTimelineSlider, 0, kTimelineRange);
  if (raw != nullptr) {
    AttachEngine();
    raw->SetSearchPictureSize(320, 240);
    raw->SetVerticalSync(static_cast<int>(m_pSettings->Values().verticalSync));
  }
  if (m_hwnd != 0) ck::SetTimer(m_hwnd, kTickTimer, kTickMs);
  if (!m_bWaitForPage) SetStartupTimer(1);
  return TRUE;
}

void CViewerDlg::BuildWindow() {
  auto* window = new CViewerWindow;
  window->m_onEscapeUp = [this] {
    if (m_pFullScreen) m_pFullScreen->OnEscapeUp();
  };
  m_pWindow.reset(window);
  m_pWindow->setWindowTitle("Playback");
  OnCreateRtlLayout(m_pWindow.get());
  ck::QvTrans().TranslateDialog(m_pWindow.get());
  QRect client(0, 0, m_rect[2] - m_rect[0], m_rect[3] - m_rect[1]);
  QRect timeline;
  if (m_bShowTrackbar) {
    const int bottom = m_rect[3];
    timeline = QRect(QPoint(m_rect[0], bottom - bottom / 20), QPoint(m_rect[2] - 1, bottom - 1));
    client.setBottom(client.bottom() - bottom / 20);
  }
  // The embedded viewer keeps the control's origin and size: here it is the
  // window itself, and the template's 800 x 600 would cut off a grid laid
  // out for a larger control.
  m_pWindow->setGeometry(0, 0, std::max(1, m_rect[2] - m_rect[0]), std::max(1, m_rect[3] - m_rect[1]));
  m_pGrid = MakeViewerGrid(m_pWindow.get(), "Screen Window");
  if (m_pGrid != nullptr) {
    m_pGrid->SetInstance(m_nInstance);
    m_pGrid->Place(client);
    m_pGrid->Widget()->show();
  }
  // Full screen needs the video grid window itself; a test's own grid
  // goes without.
  if (auto* main = dynamic_cast<CQvScreenWnd*>(m_pGrid)) {
    main->Model().SetOwner(m_pGridOwner.get());
    m_pFullScreen = std::make_unique<CViewerFullScreen>(m_pWindow.get(), main);
    m_pFullScreen->SetNotifyWindow(m_hwnd);
    m_pFullScreen->ChildGrid()->Attach(m_nInstance);
    m_pFullScreen->ChildGrid()->Model().SetOwner(m_pGridOwner.get());
  }
  // The trackbars: the timeline where the control shows it (an empty
  // rectangle otherwise), the volume always hidden; the page mirrors both.
  auto* bar = new QSlider(Qt::Horizontal, m_pWindow.get());
  bar->setGeometry(timeline);
  bar->setObjectName(kTimelineSlider);
  m_trackbars[kTimelineSlider] = bar;
  bar->show();
  auto* volume = new QSlider(Qt::Horizontal, m_pWindow.get());
  volume->setGeometry(QRect());
  volume->setObjectName(kVolumeSlider);
  volume->hide();
  m_trackbars[kVolumeSlider] = volume;
  for (const auto& t : m_trackbars) {
    const std::string name = t.first;
    QSlider* s = t.second;
    ck::GoToPointOnClick(s);
    QObject::connect(s, &QSlider::sliderMoved, m_pWindow.get(),
                     [this, name](int pos) { OnSliderRequest(name, 5, pos); });
    QObject::connect(s, &QSlider::sliderReleased, m_pWindow.get(),
                     [this, name, s] { OnSliderRequest(name, 4, s->sliderPosition()); });
  }
  m_pPostProc = new CPostProcDlg(m_pWindow.get());
  m_pPostProc->SetInstance(m_nInstance);
  m_pPostProc->SetEngineSink([](int instance, const int* values, int count) {
    if (instance < 0 || static_cast<size_t>(instance) >= g_ViewerEngines.size()) return;
    if (CH264Player* e = g_ViewerEngines[static_cast<size_t>(instance)]) e->SetPostProcess(values, count);
  });
  m_pPostProc->Create(m_pWindow.get());
  m_pPostProc->move(m_pWindow->width() - m_pPostProc->width(), m_pWindow->height() - m_pPostProc->height());
  m_pPostProc->hide();
  // The intelligent search tool draws on the viewer's own grid only.
  if (auto* main = dynamic_cast<CQvScreenWnd*>(m_pGrid)) m_pSearchCanvas = std::make_unique<CGridSearchCanvas>(*main);
  m_pSearchTool = new CInteSearchDlg(m_pWindow.get());
  m_pSearchTool->SetInstance(m_nInstance);
  m_pSearchTool->SetCanvas(m_pSearchCanvas.get());
  m_pSearchTool->m_onClose = [this] { OnBrowseMode(); };
  m_pSearchTool->move(m_pWindow->mapToGlobal(QPoint(0, 0)));
  m_pSearchTool->hide();
  m_pWindow->show();
}

int CViewerDlg::FindMonitor() const {
  if (m_pWindow == nullptr || QGuiApplication::instance() == nullptr) return 0;
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* shown = m_pWindow->screen();
  const int index = shown != nullptr ? screens.indexOf(shown) : -1;
  return index < 0 ? 0 : index;
}

void CViewerDlg::AttachEngine() {
  CH264Player* raw = RawEngine();
  if (raw == nullptr) return;
  m_nMonitor = FindMonitor();
  raw->SetDisplayDevice(m_nMonitor);
  if (m_pGrid == nullptr) {
    raw->SetWindows(0, m_hwnd);
    return;
  }
  if (m_pFullScreen) {
    m_pFullScreen->SetCurrentMonitor(m_nMonitor);
    // The renderer's callbacks are set once, before its first window.
    if (!m_bEngineConnected) {
      m_bEngineConnected = true;
      m_pFullScreen->Connect(*raw);
      return;
    }
    // Full screen moves to the new monitor.
    if (m_pFullScreen->m_bFullScreen) {
      m_pFullScreen->SetFullScreen(1);
      return;
    }
  }
  raw->AttachWindow(m_pGrid->RenderWindow(), m_pGrid->MessageWindow(), m_hwnd);
}

void CViewerDlg::DestroyWindow() {
  if (!m_bCreated && m_hwnd == 0) return;
  Shutdown();
}

void CViewerDlg::Shutdown() {
  // Its worker posts to the window: gone before the window goes.
  m_pRegain.reset();
  EndOpenWaitCursor();
  m_buttons.RestoreVolume();
  m_pOwnVolume.reset();
  if (m_hwnd != 0) {
    ck::DestroyMessageWindow(m_hwnd);
    m_hwnd = 0;
  }
  if (CH264Player* raw = RawEngine()) {
    raw->SetOsdCallback(nullptr, nullptr);
    raw->SetStampCallback(nullptr, nullptr);
  }
  m_trackbars.clear();
  // Only this viewer's own entry logs out.
  CReplonApp& app = ReplonApp();
  if (ServerEntry* own = app.GetServer(m_nServerIndex)) {
    if (own->remotePlayback && own->loggedIn) {
      Logout(*own);
      own->loggedIn = 0;
      own->sessionNo = 0;
    }
  }
  // The control stops and deletes the engine first; one still registered
  // has its thread stopped and loses the grids' callbacks with full screen.
  if (m_pFullScreen && RawEngine() == nullptr) m_pFullScreen->ForgetEngine();
  if (m_pSearchTool != nullptr && RawEngine() == nullptr) m_pSearchTool->SetEngine(nullptr);
  m_pFullScreen.reset();
  m_bEngineConnected = false;
  m_pGrid = nullptr;
  m_pPostProc = nullptr;
  m_pSearchTool = nullptr;
  m_pWindow.reset();
  m_pSearchCanvas.reset();
  m_bCreated = false;
}

void CViewerDlg::SetStartupTimer(UINT ms) {
  Record("SetStartupTimer " + std::to_string(ms));
  if (m_hwnd != 0) ck::SetTimer(m_hwnd, kStartupTimer, ms);
}

void CViewerDlg::OnSliderRequest(const std::string& name, int code, int pos) {
  Record("OnSliderRequest " + name + " " + std::to_string(code) + " " + std::to_string(pos));
  m_buttons.OnSliderRequest(Engine(), name, code, pos);
}

void CViewerDlg::OnMonitorChanged() {
  ++m_nMonitorChecks;
  if (!m_bCreated || RawEngine() == nullptr) return;
  if (FindMonitor() != m_nMonitor) AttachEngine();
}

void CViewerDlg::EndOpenWaitCursor() {
  if (!m_bOpenWaitCursor) return;
  m_bOpenWaitCursor = false;
  if (QApplication::instance() != nullptr) QApplication::restoreOverrideCursor();
}

void CViewerDlg::ArmPlaybackOpened() {
  m_bRangeOpened = false;
  m_bOpenPhase[0] = false;
  m_bOpenPhase[1] = true;
  // No POS search of its own: the last one's records are not this one's.
  m_pGridOwner->SetPosRecords({});
}

void CViewerDlg::StartupLogin() {
  CReplonApp& app = ReplonApp();
  const ServerEntry* e = app.GetCurrentServer();
  if (e == nullptr) return;
  int serverIndex = app.GetCurrentServerIndex();
  CServerLoginModel login(serverIndex, m_nInstance);
  InstanceSwitches* switches = GetInstanceSwitches(m_nInstance);
  if (login.OnOK(e->user, e->password) == CServerLoginModel::kLoggedIn) {
    if (switches != nullptr && login.ChannelCount() > 0) switches->maxPlaybackChannels = login.ChannelCount();
    // The settings file is the server's.
    m_pSettings->LoadSettings();
    m_pGridOwner->RefreshOsd(m_pSettings->Values());
  } else {
    int channels = 0;
    const int answer = m_loginDialog ? m_loginDialog(serverIndex, m_nInstance, channels) : [&] {
      CLoginDlg dialog(serverIndex, m_nInstance, m_pWindow.get());
      const int r = dialog.DoModal();
      channels = dialog.ChannelCount();
      return r;
    }();
    if (answer != ck::IDOK) return;
    if (switches != nullptr && channels > 0) switches->maxPlaybackChannels = channels;
  }
  const ServerEntry* used = app.GetServer(serverIndex);
  const int available = m_buttons.VolumeAvailable() ? 1 : 0;
  m_buttons.SetButtonEnabled("BUTTON_VOLUME", available);
  m_buttons.SetButtonEnabled("BUTTON_MUTE", available);
  m_bSearchMode = 0;
  OnBrowseMode();
  OnView2x2();
  m_buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 1);
  m_buttons.UpdateViewButtons(3);
  m_buttons.SetButtonEnabled("BUTTON_FULLSCREEN", 1);
  UpdateButtons(false);
  if (available) {
    m_buttons.SetSliderPos(kVolumeSlider, m_buttons.VolumePercent());
    m_buttons.EnableSlider(kVolumeSlider, 1);
  } else {
    // The page always hears the disabled state.
    m_buttons.SetButtonEnabled("BUTTON_MUTE", 1);
    m_buttons.SetButtonEnabled("BUTTON_MUTE", 0);
    m_buttons.SetSliderPos(kVolumeSlider, 0);
    m_buttons.EnableSlider(kVolumeSlider, 1);
    m_buttons.EnableSlider(kVolumeSlider, 0);
  }
  if (used != nullptr) FireLoginAccount(used->user, used->password);
}

void CViewerDlg::UpdateButtons(bool loaded) {
  CReplonApp& app = ReplonApp();
  ButtonContext c;
  if (const ServerEntry* e = app.GetCurrentServer()) {
    c.serverType = e->serverKind;
    c.privileges = e->privilege;
    c.remote = e->remotePlayback != 0;
  }
  c.localRecordOpened = app.m_bLocalRecord != 0;
  if (const InstanceSwitches* s = GetInstanceSwitches(m_nInstance)) {
    c.postProcessing = s->postProcessing;
    c.exportVideo = s->exportVideo;
    c.snapshot = s->snapshot;
    c.print = s->print;
    c.intelligentSearch = s->intelligentSearch;
  }
  m_buttons.UpdateButtons(loaded, c);
}

void CViewerDlg::OnTick() {
  IViewerEngine* e = Engine();
  if (e != nullptr && !m_buttons.Dragging()) m_buttons.SetTimelineFromPlayTime(*e, e->PlayTime());
  FireStatusWndChanged();
  if (e != nullptr) m_buttons.TickButtons(*e, m_fisheye);
}

void CViewerDlg::FireStatusWndChanged() {
  const ck::CDateTime now = ck::CDateTime::GetPresentTime();
  StatusTexts t = CPageButtons::BuildStatus(Engine(), now);
  if (m_bRangeOpened && Engine() != nullptr) t.elapse = CPageButtons::RangeNotice(*Engine(), m_rangeEnd, now);
  // Lost, said until the recorder's login stands again, where the box
  // that told it may have been closed long since.
  if (m_bConnectionLost) {
    const ServerEntry* server = ReplonApp().GetCurrentServer();
    if (server == nullptr || server->loggedIn) {
      m_bConnectionLost = false;
    } else {
      t.elapse = EscapeForPage(m_lostText);
    }
  }
  // Said in the pane too, where the user looks for the picture.
  if (t.elapse != m_paneNotice) {
    m_paneNotice = t.elapse;
    if (m_pGrid != nullptr) m_pGrid->SetNotice(m_paneNotice);
  }
  ReportStatus(t.date.c_str(), t.time.c_str(), t.elapse.c_str(), t.speed.c_str(), t.cueIn.c_str(), t.cueOut.c_str(),
               t.state.c_str());
}

ck::LRESULT CViewerDlg::OnMessage(UINT msg, ck::WPARAM wParam, ck::LPARAM lParam) {
  switch (msg) {
    case ck::WM_TIMER:
      if (wParam == kTickTimer) {
        OnTick();
      } else if (wParam == kStartupTimer) {
        ck::KillTimer(m_hwnd, kStartupTimer);
        StartupLogin();
      }
      return 0;
    case kMsgPlaybackOpened: OnPlaybackOpened(static_cast<int>(wParam)); return 0;
    case kMsgExportFinished: OnExportEnded(wParam, lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""); return 0;
    case kMsgQuickExportRefused: OnExportFormatError(); return 0;
    case kMsgConnectionLost: OnEngineEnded(wParam, lParam); return 0;
    case kMsgEndsFence:
      if (m_nEndFences > 0) --m_nEndFences;
      return 0;
    case kMsgFisheyeState: OnFisheyeState(static_cast<int>(lParam), reinterpret_cast<int*>(wParam)); return 0;
    case kMsgExportRunning: UpdateButtons(wParam == 0); return 0;
    case kMsgShowEventFlag: return wParam < 7 ? m_showEvent[wParam] : 0;
    case kMsgEventColour: return wParam < 7 ? reinterpret_cast<ck::LRESULT>(&m_eventColour[wParam]) : 0;
    case kMsgSetEventColour:
      if (wParam < 7) m_eventColour[wParam] = static_cast<DWORD>(lParam);
      return 0;
    case kMsgSetShowEvent:
      if (wParam < 7) m_showEvent[wParam] = static_cast<int>(lParam);
      return 0;
    case kMsgCommand: ScreenMenuCommand(static_cast<int>(wParam & 0xFFFF)); return 0;
    default: return 0;
  }
}

void CViewerDlg::OnPlaybackOpened(int phase) {
  if (phase != 0 && phase != 1) return;
  m_bOpenPhase[phase] = true;
  // The engine's POS search ended: its records feed the POS text overlay.
  if (phase == 1) {
    CH264Player* raw = RawEngine();
    m_pGridOwner->SetPosRecords(raw != nullptr ? raw->GetPosRecords() : std::vector<PosRecordItem>());
  }
  if (!m_bOpenPhase[0] || !m_bOpenPhase[1]) return;
  IViewerEngine* e = Engine();
  if (e == nullptr) return;
  m_bRangeOpened = m_bRangeAsked;
  const int open = e->OpenChannelCount();
  if (open > 0 && e->PlayMode() == 0) {
    m_nBrowseLayout = LayoutForChannels(open);
    e->SetLayout(m_nBrowseLayout);
    m_buttons.UpdateViewButtons(m_nBrowseLayout);
  }
  if (open > 0) {
    e->SelectChannel(-1);
    if (m_pGrid != nullptr) m_pGrid->Repaint();
    m_buttons.SetSliderPos(kTimelineSlider, 0);
    if (m_resume.valid) {
      ResumeLostRange();
    } else if (m_pSettings->Values().openWhenPlay) {
      e->Play(-1, TRUE);
    }
  }
  m_resume.valid = false;
  UpdateButtons(open > 0);
  EndOpenWaitCursor();
  if (m_pGrid != nullptr) {
    m_pGrid->ClearDrawingCaches();
    m_pGrid->Repaint();
  }
}

void CViewerDlg::StaleEndsFrom() { ++m_nEndFences; }

void CViewerDlg::PassStaleEnds() {
  if (m_nEndFences > 0 && (m_hwnd == 0 || !ck::PostMessage(m_hwnd, kMsgEndsFence, 0, 0))) --m_nEndFences;
}

void CViewerDlg::OnEngineEnded(ck::WPARAM, ck::LPARAM endOfData) {
  // Told of a channel closed since: what opened in its place stays.
  if (m_nEndFences > 0) return;
  // The engine also posts this for a seek its source refused (0, with the
  // channel left open where it was): the connection still stands, so the
  // user stays logged in. A failed file query (0 too) closed every channel.
  if (endOfData == 0) {
    IViewerEngine* e = Engine();
    if (e != nullptr && e->OpenChannelCount() > 0) return;
  }
  OnConnectionLost();
}

void CViewerDlg::OnConnectionLost() {
  const LostRange lost = PlayedRange();
  m_bRangeOpened = m_bRangeAsked = false;
  // A recording that failed to open ends here, not with its notice.
  EndOpenWaitCursor();
  if (IViewerEngine* e = Engine()) e->CloseChannel(-1);
  ForgetPictureFigures();
  CReplonApp& app = ReplonApp();
  ServerEntry* e = app.GetCurrentServer();
  if (e != nullptr && e->loggedIn) {
    const bool remote = e->remotePlayback != 0;
    app.SetLoggedIn(0);
    // The regain logs the lost session out on its worker, ahead of its
    // login: the window does not wait on a recorder that is held up.
    const bool regaining = remote && StartRegain(lost, e->sessionNo);
    if (remote && !regaining) Logout(*e);
    if (remote && m_pGrid != nullptr) {
      m_pGrid->ClearDrawingCaches();
      m_pGrid->Repaint();
    }
    // Told in the strip and the pane too; the box holds no input of the
    // window (the layouts, a login, the search stay at hand), and one box
    // says it however often it happens until the recorder is back.
    m_bConnectionLost = remote;
    // Told to log in again only where nothing does it for the user.
    const std::string text = ViewerText(!remote     ? kViewerTextRecordDb
                                        : regaining ? kViewerTextLoggingInAgain
                                                    : kViewerTextConnectionEnded);
    if (remote) {
      SayLost(text);
    } else if (!LostBoxShown(text)) {
      ck::Ui().MessageBox(m_hwnd, text, std::string(), ck::MB_OK | ck::MB_MODELESS);
    }
    FireStatusWndChanged();
  }
  UpdateButtons(false);
}

void CViewerDlg::ForgetPictureFigures() {
  if (m_pOsd) m_pOsd->Clear();
  if (m_pGrid != nullptr) m_pGrid->Repaint();
}

void CViewerDlg::OnFisheyeState(int channel, int* mode) {
  const int lens = mode != nullptr ? *mode : -1;
  delete mode;
  if (channel < 0 || channel >= kViewerFisheyeFlags) return;
  IViewerEngine* e = Engine();
  if (lens >= 0 && lens <= 2) {
    if (e != nullptr && e->FisheyeEnabled(channel)) m_fisheye[channel] = 1;
    if (e != nullptr) {
      e->ResetFisheyePtz(channel);
      e->SetFisheyeCameraPosition(channel, lens);
    }
  } else {
    // A notice without its mode says nothing of the lens.
    if (e != nullptr && mode != nullptr) e->ApplyFisheyeSettings(channel);
    m_fisheye[channel] = 0;
  }
}

void CViewerDlg::ReportButton(const char* name, clientkit::ButtonStatus status) {
  if (m_buttonProc != nullptr) m_buttonProc(name, status, m_buttonCtx);
}

void CViewerDlg::ReportStatus(const char* date, const char* time, const char* elapse, const char* speed,
                              const char* cueIn, const char* cueOut, const char* channelStatus) {
  if (m_statusProc != nullptr) m_statusProc(date, time, elapse, speed, cueIn, cueOut, channelStatus, m_statusCtx);
}

void CViewerDlg::ReportSlider(const char* name, int pos) {
  if (m_sliderProc != nullptr) m_sliderProc(name, pos, m_sliderCtx);
}

void CViewerDlg::ReportLanguageFolder(const char* path) {
  if (m_langProc != nullptr) m_langProc(path, m_langCtx);
}

void CViewerDlg::FireLoginAccount(const std::string& user, const std::string& password) {
  if (m_loginProc != nullptr) m_loginProc(user.c_str(), password.c_str(), m_loginCtx);
}

}  // namespace replon
