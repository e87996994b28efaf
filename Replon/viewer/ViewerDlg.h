// CViewerDlg: the playback window of one control instance. It logs in to
// the instance's server when it starts, drives the instance's engine,
// holds the video grid and keeps the page's buttons, sliders and status
// strip in step through the control's events (CPageButtons). The page's
// command words arrive as the On... handlers.
//
// The engine reaches it by posting messages to its message window (1126
// playback opened, 1127 export ended, 1128 connection lost, 1129 fisheye
// lens data, 1133 export format refused, 11036 export running) and through
// the statistics callback (CQvOSD). Timer 0 (100 ms) moves the timeline
// and sends the status strip and the transport buttons; timer 1 runs the
// start-up login once.
//
// Threads: the host's UI thread, which runs a message loop
// (clientkit/platform/MessageBus.h) and, for the windows, Qt.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Replon/viewer/PageButtons.h"
#include "Replon/viewer/SessionRegain.h"
#include "Replon/viewer/StatusWnd.h"
#include "base/Types.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/ButtonStatus.h"

class QDialog;
class QSlider;

namespace replon {

class CGridSearchCanvas;
class CExportOverlay;
class CH264Player;
class CInteSearchDlg;
struct DateTimeSearchMemory;
class CPostProcDlg;
class CQvOSD;
class CViewerFullScreen;
class CViewerGridOwner;
class CViewerSettingsStore;
class IViewerEngine;
class IViewerGrid;
class IVolume;
struct ScreenMenuItem;
struct ViewerOutputs;
struct ViewerOutputWindows;

typedef void (*ButtonStatusProc)(const char* name, clientkit::ButtonStatus status, void* ctx);
typedef void (*StatusWndProc)(const char* date, const char* time, const char* elapse, const char* speed,
                              const char* cueIn, const char* cueOut, const char* channelStatus, void* ctx);
typedef void (*SliderPosProc)(const char* name, int pos, void* ctx);
typedef void (*LanguageFolderProc)(const char* path, void* ctx);
typedef void (*LoginAccountProc)(const char* user, const char* password, void* ctx);

// Messages the viewer answers besides the engine's.
constexpr UINT kMsgShowEventFlag = 11031;
constexpr UINT kMsgEventColour = 11032;
constexpr UINT kMsgSetEventColour = 11033;
constexpr UINT kMsgSetShowEvent = 11034;
constexpr UINT kMsgMonitorList = 11035;

class CViewerDlg {
 public:
  static constexpr int kTemplateId = 352;
  // The message-bus ids of timers 0 and 1 (the bus refuses id 0).
  static constexpr clientkit::UINT_PTR kTickTimer = 10;
  static constexpr clientkit::UINT_PTR kStartupTimer = 11;
  static constexpr UINT kTickMs = 100;
  // The login dialog on a failed start-up login: IDOK or IDCANCEL, and the
  // playback-channel count it reported.
  using LoginDialog = std::function<int(int serverIndex, int instance, int& channels)>;

  CViewerDlg();
  ~CViewerDlg();
  CViewerDlg(const CViewerDlg&) = delete;
  CViewerDlg& operator=(const CViewerDlg&) = delete;

  // ---- set by the control before the window exists
  void SetInstanceIndex(int index) { m_nInstance = index; }
  int InstanceIndex() const { return m_nInstance; }
  void SetClientRect(int left, int top, int right, int bottom);
  void SetShowTrackbar(BOOL show) { m_bShowTrackbar = show; }
  BOOL ShowTrackbar() const { return m_bShowTrackbar; }
  void SetEmbedded(int embedded) { m_nEmbedded = embedded; }
  int Embedded() const { return m_nEmbedded; }
  // Set: the start-up login waits for the page (UserLoginServer).
  void SetWaitForPageLogin(BOOL wait) { m_bWaitForPage = wait; }
  BOOL WaitsForPageLogin() const { return m_bWaitForPage; }
  void SetButtonStatusCallback(ButtonStatusProc proc, void* ctx);
  void SetStatusWndCallback(StatusWndProc proc, void* ctx);
  void SetSliderPosCallback(SliderPosProc proc, void* ctx);
  void SetLanguageFolderCallback(LanguageFolderProc proc, void* ctx);
  void SetLoginAccountCallback(LoginAccountProc proc, void* ctx);

  // The engine's stand-in (tests; null: the instance's engine).
  void SetEngine(std::unique_ptr<IViewerEngine> engine);
  // The master output (not owned; null: the platform mixer's controller).
  // The slider follows the one in force at creation.
  IVolume* VolumeOut() const;
  void SetVolumeOut(IVolume* volume) { m_pVolumeOut = volume; }
  int Volume() const { return m_buttons.CurrentVolume(); }
  void SetVolume(int volume);
  // Replaces the modal login dialog (tests).
  void SetLoginDialog(LoginDialog dialog) { m_loginDialog = std::move(dialog); }
  // Replaces the output commands' windows (tests).
  void SetOutputWindows(const ViewerOutputWindows& windows);

  // ---- the window
  // Start-up 1-21; FALSE when not embedded (string 213) or made twice.
  BOOL Create(int templateId, void* parent);
  bool IsCreated() const { return m_bCreated; }
  // Shut-down: the start-up volume back, the trackbars gone, the viewer's
  // own server entry logged out.
  void DestroyWindow();
  // Timer 1 fires after ms and runs the start-up login.
  void SetStartupTimer(UINT ms);

  // ---- the page's command words
  void OnPlay();
  void OnStop();
  void OnPause();
  void OnStepForward();
  void OnStepBackward();
  void OnPrevious();
  void OnNext();
  void OnCueIn();
  void OnCueOut();
  void OnSpeedDown();
  void OnSpeedUp();
  void OnZoomIn();
  void OnZoomOut();
  void OnView1x1();
  void OnView2x2();
  void OnView3x3();
  void OnView4x4();
  void OnFullScreen();
  void OnViewActual();
  void OnOpenRecord();
  void OnMute();
  void OnSetting();
  void OnBrowseMode();
  void OnSearchMode();
  void OnSaveAvi();
  void OnSaveImage();
  void OnPrint();
  void OnBackup();
  void OnShowPostProcess();
  void OnReversePlay();
  void OnOpenFile();
  // The page's button names ("BUTTON_PLAY", ...); unknown names do nothing.
  // false for a name that is no button of the page.
  bool OnButtonClicked(const std::string& name);
  // The grid's context menu: its commands and its items' states.
  void OnToggleFullScreen();
  void OnFisheyeCommand(int id);
  // channel: the pane's (-1: the engine's selected channel).
  ScreenMenuItem ScreenMenuState(int id, int channel = -1);
  // "TRACKBAR_TIMELINE" or "TRACKBAR_VOLUME"; code 4 a drop, 5 a drag.
  void OnSliderRequest(const std::string& name, int code, int pos);
  // The control moved: the grid's monitor may have changed.
  void OnMonitorChanged();
  // The grids' pane-menu commands (33119 toggles full screen).
  void OnGridCommand(int id);

  // Opening a recording: the next playback-opened notice acts once the
  // channels are open (its POS phase counts as done).
  void ArmPlaybackOpened();
  // The start-up login of the application's current server entry.
  void StartupLogin();
  // A session lost while the user moved on (a local file ended its
  // regain) is owed until the user next asks for its recorder: then the
  // lost session's account logs entry index in again, without a box. True
  // once the entry is logged in that way; false when nothing is owed for
  // it or the recorder refused or did not answer (still owed).
  bool LogInOwedSession(int index);
  // The enable pass after a recording was opened or closed.
  void UpdateButtons(bool loaded);
  // Timer 0's work.
  void OnTick();
  // The engine's and the other windows' messages.
  clientkit::LRESULT OnMessage(UINT msg, clientkit::WPARAM wParam, clientkit::LPARAM lParam);

  // ---- what the viewer reports, as it reports it
  void ReportButton(const char* name, clientkit::ButtonStatus status);
  void ReportStatus(const char* date, const char* time, const char* elapse, const char* speed, const char* cueIn,
                    const char* cueOut, const char* channelStatus);
  void ReportSlider(const char* name, int pos);
  void ReportLanguageFolder(const char* path);
  void FireLoginAccount(const std::string& user, const std::string& password);

  // ---- state
  clientkit::HWND Hwnd() const { return m_hwnd; }
  CPageButtons& Buttons() { return m_buttons; }
  CQvOSD* Osd() const { return m_pOsd.get(); }
  CViewerSettingsStore* Settings() const { return m_pSettings.get(); }
  IViewerGrid* Grid() const { return m_pGrid; }
  // Null until the window exists, and with a test's own grid.
  CViewerFullScreen* FullScreen() const { return m_pFullScreen.get(); }
  CViewerGridOwner* GridOwner() const { return m_pGridOwner.get(); }
  QDialog* Window() const { return m_pWindow.get(); }
  QSlider* Trackbar(const std::string& name) const;
  CPostProcDlg* PostProcess() const { return m_pPostProc; }
  // The intelligent search tool, drawing on the viewer's own grid (null
  // before the window exists).
  CInteSearchDlg* SearchTool() const { return m_pSearchTool; }
  // The date and time search's last confirmed range, for its next opening.
  DateTimeSearchMemory& SearchMemory();
  // The one overlay that stamps this viewer's exports and prints; null
  // until the window exists over an engine.
  CExportOverlay* ExportOverlay() const { return m_pOverlay.get(); }
  int BrowseLayout() const { return m_nBrowseLayout; }
  int SearchMode() const { return m_bSearchMode; }
  int IsFullScreen() const;
  bool Muted() const { return m_bMute; }
  int SearchToolVisible() const { return m_bSearchToolVisible; }
  int FisheyeFlag(int channel) const;
  // The search-picture size the engine was given.
  int SearchPictureIndex() const { return m_nSearchPicture; }
  // The commands and slider requests the viewer was sent, by handler name.
  const std::vector<std::string>& Calls() const { return m_calls; }
  int MonitorChecks() const { return m_nMonitorChecks; }
  int ClientWidth() const { return m_rect[2] - m_rect[0]; }
  int ClientHeight() const { return m_rect[3] - m_rect[1]; }

  // The grid layout for a number of open channels: 2 (1x1), 3 (2x2), 4
  // (3x3) or 5 (4x4).
  static int LayoutForChannels(int open);

 private:
  IViewerEngine* Engine();
  CH264Player* RawEngine() const;
  void Record(const std::string& call) { m_calls.push_back(call); }
  void BuildWindow();
  void AttachEngine();
  int FindMonitor() const;
  void OnPlaybackOpened(int phase);
  void OnEngineEnded(clientkit::WPARAM channel, clientkit::LPARAM endOfData);
  void OnConnectionLost();
  // The ends the engine told of channels the viewer closed itself may
  // still be queued behind the close: from StaleEndsFrom until the fence
  // that PassStaleEnds posts (once the engine has run the close) comes
  // round, they are dropped.
  void StaleEndsFrom();
  void PassStaleEnds();
  int m_nEndFences = 0;
  // ---- a lost session that comes back by itself (ViewerRegain.cpp)
  struct LostRange {
    bool valid = false;
    clientkit::CDateTime begin, end;
    uint64_t cameraMask = 0;
    bool recorder = false;
    int time = 0;  // of the picture shown
    bool playing = false;
  };
  // What plays now, to reopen it once the session is back.
  LostRange PlayedRange();
  // Starts logging the current entry in again with the engine's account,
  // the lost session logged out first; false (nothing started) without an
  // account.
  bool StartRegain(const LostRange& lost, DWORD lostSession);
  void OnRegained(const QvppLoginInfo& info, int serverKind, const std::string& user, const std::string& password,
                  const LostRange& lost);
  // The recorder refused the regain's account: the user is to log in.
  void OnRegainRefused();
  // A range reopened after the session came back: at its picture, playing
  // as it was.
  void ResumeLostRange();
  void OnFisheyeState(int channel, int* mode);
  void FireStatusWndChanged();
  void Shutdown();
  void ApplyLayout(int layout);
  void Zoom(float step);
  void TimelineFromPlayTime();
  void ScreenMenuCommand(int id);
  void EndOpenWaitCursor();
  ViewerOutputs Outputs() const;

  int m_nInstance = -1;
  int m_rect[4] = {0, 0, 0, 0};
  BOOL m_bShowTrackbar = FALSE;
  int m_nEmbedded = 0;
  BOOL m_bWaitForPage = FALSE;
  bool m_bCreated = false;
  int m_nServerIndex = -1;
  int m_nSearchPicture = 0;
  int m_nBrowseLayout = 3;
  int m_bSearchMode = 0;
  int m_bFullScreen = 0;
  bool m_bMute = false;
  int m_bSearchToolVisible = 0;
  // Set from a recording's request until its playback-opened notice.
  bool m_bOpenWaitCursor = false;
  bool m_bOpenPhase[2] = {false, false};
  // A recorder's range that has opened: the status strip says why it shows
  // no picture (CPageButtons::RangeNotice).
  bool m_bRangeAsked = false, m_bRangeOpened = false;
  clientkit::CDateTime m_rangeEnd;
  std::unique_ptr<CSessionRegain> m_pRegain;
  // The OSD's figures of the pictures shown forgotten (a stop, a closing,
  // another opening), the grid drawn again.
  void ForgetPictureFigures();
  // The recorder's connection ended and no login stands since.
  bool m_bConnectionLost = false;
  // What the box, the strip and the pane say of the loss: the control logs
  // in again by itself, or the user is to.
  std::string m_lostText;
  // Whether a box saying text is up.
  static bool LostBoxShown(const std::string& text);
  // The box that told of the loss goes.
  void EndLostNotice();
  // The loss told as text: in one box (another text's box goes), the
  // strip and the pane.
  void SayLost(const std::string& text);
  int m_nRegainServer = -1;  // the entry the regain logs in again
  // The regain was ended before its login: the next ask for the recorder
  // logs in (LogInOwedSession).
  bool m_bLoginOwed = false;
  LostRange m_resume;  // valid from its reopening until it has opened
  int m_fisheye[kViewerFisheyeFlags] = {};
  int m_showEvent[7] = {};
  DWORD m_eventColour[7] = {255, 255, 255, 255, 255, 255, 255};
  int m_nMonitor = -1;
  int m_nMonitorChecks = 0;

  ButtonStatusProc m_buttonProc = nullptr;
  void* m_buttonCtx = nullptr;
  StatusWndProc m_statusProc = nullptr;
  void* m_statusCtx = nullptr;
  SliderPosProc m_sliderProc = nullptr;
  void* m_sliderCtx = nullptr;
  LanguageFolderProc m_langProc = nullptr;
  void* m_langCtx = nullptr;
  LoginAccountProc m_loginProc = nullptr;
  void* m_loginCtx = nullptr;

  CPageButtons m_buttons;
  CStatusWnd m_status;
  std::unique_ptr<CQvOSD> m_pOsd;
  std::unique_ptr<CViewerSettingsStore> m_pSettings;
  std::unique_ptr<CExportOverlay> m_pOverlay;
  std::unique_ptr<ViewerOutputWindows> m_pOutputWindows;
  std::unique_ptr<IViewerEngine> m_pEngineOverride;
  std::unique_ptr<IViewerEngine> m_pEngineView;
  CH264Player* m_pViewedEngine = nullptr;
  IVolume* m_pVolumeOut = nullptr;
  std::unique_ptr<IVolume> m_pOwnVolume;
  LoginDialog m_loginDialog;

  std::unique_ptr<QDialog> m_pWindow;
  IViewerGrid* m_pGrid = nullptr;  // a child of the window
  std::unique_ptr<CViewerGridOwner> m_pGridOwner;
  std::unique_ptr<CViewerFullScreen> m_pFullScreen;
  bool m_bEngineConnected = false;
  CPostProcDlg* m_pPostProc = nullptr;      // a child of the window
  CInteSearchDlg* m_pSearchTool = nullptr;  // a child of the window
  std::unique_ptr<DateTimeSearchMemory> m_pSearchMemory;
  std::string m_paneNotice;  // what the grid's first pane says
  std::unique_ptr<CGridSearchCanvas> m_pSearchCanvas;
  std::map<std::string, QSlider*> m_trackbars;
  clientkit::HWND m_hwnd = 0;
  std::vector<std::string> m_calls;
};

}  // namespace replon
