// CLiveViewerDlg: the viewer window of a live-view control. It owns the
// pane window the live engine renders into (CQvScreenWnd), a full-screen
// window with a second pane window, the skin button states, the display
// settings of on-screen text, and the page's events; its decisions are in
// CLiveViewerModel and CQvScreenModel.
//
// Creation loads the settings store, or imports the old registry settings
// into a new one once, binds the engine's view manager 0 to the docked
// pane window and starts the timers: timer 0 (the start-up sequence, only
// when the page asked for it), timer 1 (33 ms: the overlay of the next
// frames and the skin buttons), timer 7 (the text-session check) and
// timer 9 (the alarm sound). Timer 0 opens the connect dialog, whose
// worker logs the recorders marked for automatic login in; each recorder
// logged in gets one tree item per camera, reported to the page, and the
// account follows once the dialog has closed. Login, logout and their
// upkeep are the instance's CViewerSession.
//
// The commands of the page (layouts, PTZ, play, e-map, ...) are recorded
// in order ("View1x1", "OnButtonDown BUTTON_PTZ_UP", ...) for the control's
// tests; ViewFullScreen, Login, Logout and Config act as well.
//
// Threads: the thread of the message loop it was created on; the engine
// reaches it by posted messages only. The engine must have stopped drawing
// (CLiveView::Uninitialize) before the viewer is destroyed: its pane
// windows are the engine's display.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Vistel/model/ModelUi.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "Vistel/viewer/ViewerPresetMenus.h"
#include "Vistel/viewer/ViewerPtz.h"
#include "Vistel/viewer/ViewerTimings.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/script/ButtonStatus.h"

class QWidget;

namespace clientkit {
class CSnapShotDlg;
}

namespace vistel {

typedef void (*EnablePTZControlFn)(int pan, int tilt, int zoom, int focus, int preset, int home, int digitalPtz,
                                   void* ctx);
typedef void (*ButtonStatusFn)(const char* name, clientkit::ButtonStatus status, void* ctx);
typedef void (*TreeItemStatusFn)(int itemId, const char* status, void* ctx);
typedef void (*CameraInfoFn)(int count, const char* info, void* ctx);
typedef void (*ModifyCameraInfoFn)(const char* operation, int itemId, const char* status, void* ctx);
typedef void (*StatusWndFn)(const char* host, const char* camera, const char* connection, const char* bitrate,
                            void* ctx);
typedef void (*LbuttonUpFn)(int itemId, void* ctx);
typedef void (*LoginUserAccountFn)(const char* user, const char* password, void* ctx);

// Messages and commands the control sends the viewer.
constexpr unsigned kViewerShowEMapMessage = 2036;  // WM_USER+1012

class CQvScreenWnd;
class CFullScreenWnd;
class CViewerSession;
class CAlarmTicker;
class CViewerEMap;
class CBitrateMeter;
class CViewerPtz;
class CViewerJoystick;
class CIOStatusDlg;
struct PaneMenuItem;

class CLiveViewerDlg {
 public:
  explicit CLiveViewerDlg(void* parent = nullptr);
  virtual ~CLiveViewerDlg();
  CLiveViewerDlg(const CLiveViewerDlg&) = delete;
  CLiveViewerDlg& operator=(const CLiveViewerDlg&) = delete;

  // Creates the window on the calling thread's message loop; false when the
  // thread has none.
  bool Create(int templateId, clientkit::HWND parent);
  clientkit::HWND GetSafeHwnd() const { return m_hwnd; }

  void SetWebServer(int enabled, const std::string& host, int pagePort);
  virtual void SetMgrIndex(int instance);
  void SetConnectAll(int flag);
  void SetClientRect(int left, int top, int right, int bottom);
  // Starts the login timer (the viewer's timer 0, 1 ms).
  void StartLoginTimer();

  void SetEnablePTZControlCallback(EnablePTZControlFn fn, void* ctx);
  void SetButtonStatusCallback(ButtonStatusFn fn, void* ctx);
  void SetTreeItemStatusCallback(TreeItemStatusFn fn, void* ctx);
  void SetCameraInfoCallback(CameraInfoFn fn, void* ctx);
  void SetModifyCameraInfoCallback(ModifyCameraInfoFn fn, void* ctx);
  void SetStatusWndCallback(StatusWndFn fn, void* ctx);
  void SetLbuttonUpCallback(LbuttonUpFn fn, void* ctx);
  void SetLoginUserAccountCallback(LoginUserAccountFn fn, void* ctx);

  int m_nDeferLogin = 0;
  int m_nInitialLayout = -1;
  std::string m_strInitialUrl[4];

  void View1x1() { SwitchLayout("View1x1", 0); }
  void View2x2() { SwitchLayout("View2x2", 1); }
  void View3x3() { SwitchLayout("View3x3", 3); }
  void View4x4() { SwitchLayout("View4x4", 6); }
  void ViewNxN();
  void View6() { SwitchLayout("View6", 2); }
  void View10() { SwitchLayout("View10", 4); }
  void View13() { SwitchLayout("View13", 5); }
  void View12_1() { SwitchLayout("View12_1", 11); }
  void View16_1() { SwitchLayout("View16_1", 12); }
  void AutoScan();
  // Enters full screen, or leaves it when on.
  void ViewFullScreen();
  void DigitalZoomIn();
  void DigitalZoomOut();
  void Play();
  void Stop();
  void Drop();
  // Opens the recorder's playback page with the desktop's opener.
  void Playback();
  void Config();
  void Login();
  void Logout();
  // The page's PTZ skin buttons (OnPTZButtonDown, OnPTZButtonUp).
  virtual void OnButtonDown(const std::string& name);
  virtual void OnButtonUp(const std::string& name);
  virtual void ShowPresetSetMenu();
  virtual void ShowPresetGoMenu();
  virtual void ShowPatrolMenu() { Record("ShowPatrolMenu"); }
  virtual void ShowFocusMenu();
  void OnFocusCommand(int command);
  void ShowStartMenu();
  // Command 33983: the I/O status window on the current tree item's server.
  void OpenIOControlPanel();
  void OpenEMap();
  // Destroys the recorder's map picture window (the page is left).
  void CloseServerEMap();
  // Closes and deletes the e-map window.
  void CloseEMapWindow();
  void SaveImage() {
    Record("SaveImage");
    TakeSnapshot();
  }
  // The active pane's digital PTZ ("DigitalPTZLock") on or off, as its
  // menu's "Enable Digital PTZ" does; Reset: zoom 1, origin 0, lock off.
  void ToggleDigitalPTZ();
  void ResetDigitalPTZ();
  // During a drag from the page's tree: the pane under (x, y) of the
  // screen window is highlighted (none: -1), redrawn when it changed.
  void TrackDragPoint(int x, int y);
  // The page's double-click and drop of a tree item.
  void ConnectTreeItem(int id);
  void DropTreeItem(int id);
  void ShowTreeItemMenu(int x, int y, int id);
  void SelectTreeItemCamera(int id);
  // The page is left: timer 9 ends and any alarm sound stops.
  void StopEventSound();
  // Writes the general and OSD settings to the store.
  void SaveSettings();
  // The page is being left: the fisheye positions go into the camera
  // records, then the layouts, the server records and the tree items into
  // the store.
  void SaveSettingsOnLeave();
  // The window goes: the same as leaving the page, once. The control calls
  // it while its managers and engine still exist.
  void OnDestroy();
  void UpdateDisplayMonitor();

  // --- Setup dialog and the settings its pages edit ---
  // Opens the setup dialog of an instance without waiting for it and
  // calls done once it closes: IDOK or IDCANCEL and, after IDOK, the new
  // stream profiles of connected cameras. False when nothing opened (done
  // is then never called). The control installs it; unset, Config opens
  // nothing. While the dialog is open, Config opens no second one.
  using SetupDone = std::function<void(int answer, const ProfileRequest& changes)>;
  using SetupRunner = std::function<bool(CLiveViewerDlg& viewer, int instance, SetupDone done)>;
  SetupRunner m_runSetup;
  bool IsSetupOpen() const { return m_bSetupOpen; }
  int GetInstance() const { return m_nInstance; }
  void GetGeneralSettings(int& enableAudio, int& syncVideo) const;
  // Audio is toggled (as the pane menu does) only when the flag differs;
  // both values are saved.
  void ApplyGeneralSettings(int enableAudio, int syncVideo);
  ViewerOsd GetOsdSettings() const { return m_model.m_osd; }
  // Stored, saved, and drawn by both pane windows from the next frame.
  void ApplyOsdSettings(const ViewerOsd& osd);
  ViewerNotices GetNotificationSettings() const;
  void ApplyNotificationSettings(const ViewerNotices& notices);
  // The POS text's look: stored and drawn, saved when the viewer goes.
  ViewerPosLook GetPosSettings() const { return m_model.m_pos; }
  void ApplyPosSettings(const ViewerPosLook& pos);
  // The alarm sound: enabled, the user's file chosen (else "alarm.wav"),
  // the file.
  void GetSoundSettings(int& enabled, int& userFile, std::string& path) const;
  void ApplySoundSettings(int enabled, int userFile, const std::string& path);
  // The view managers' layouts and auto-scan values into the store.
  bool SaveMonitorDisplay();

  // --- Snapshot and the tree item menu ---
  // The selected pane's picture in the snapshot window; nothing without a
  // decoded picture.
  void TakeSnapshot();
  // Runs the snapshot window (tests put their own); unset: modally.
  std::function<void(clientkit::CSnapShotDlg&)> m_runSnapshot;
  // The tree item menu as it would show for an item.
  std::vector<PaneMenuItem> TreeItemMenu(int itemId);
  // Shows the tree item menu at a point of the window and gives the
  // command chosen, 0 for none (tests put their own); unset: a pop-up.
  std::function<int(const std::vector<PaneMenuItem>&, int, int)> m_showTreeMenu;

  // --- The window ---
  CLiveViewerModel& Model() { return m_model; }
  // Cameras, panes, profiles and layouts (CViewerCameras).
  CViewerCameras& Cameras() { return *m_pCameras; }
  CQvScreenWnd* GetScreenWnd() { return m_pScreen; }
  CQvScreenWnd* GetFullScreenPaneWnd() { return m_pFullPane; }
  QWidget* GetFullScreenWnd();
  QWidget* GetWindow() { return m_pDialog.get(); }
  virtual int AllocChannel() { return CLiveViewerModel::AllocChannel(); }
  virtual void FreeChannel(int channel) { CLiveViewerModel::FreeChannel(channel); }
  void SetButtonStatus(const char* name, bool pressed) { m_model.PressButton(name, pressed); }
  void UpdateLayoutButtons(int layout) { m_model.UpdateLayoutButtons(layout); }
  void FireCameraSelected(int itemId);
  bool IsFullScreen() const { return m_model.m_bFullScreen.load() != 0; }
  void SetFullScreenFlag(int on) { m_model.m_bFullScreen = on ? 1 : 0; }
  void ShowFullScreen(int on);
  bool IsMoveEnabled() const { return m_model.m_bMoveEnabled.load() != 0; }
  void SetMoveEnabled(int on);
  bool IsTreeEventsEnabled() const { return m_bTreeEvents; }
  void SetTreeEventsEnabled(int on) { m_bTreeEvents = on != 0; }
  // (timer id, interval) of the timers creation started.
  const std::vector<std::pair<int, int>>& StartedTimers() const { return m_timers; }
  // Gathers the overlay of the pane window in use (timer 1 does it too).
  void RefreshOverlay();
  // The user interface language (the id the translator loaded): its
  // primary id orders right-to-left texts and picks the character set of
  // the overlay's texts. Before or after Create.
  void SetLanguage(unsigned langId);
  unsigned Language() const { return m_nLanguageId; }

  // --- Login session, timers, skin buttons and alarm sound ---
  // Periods of the window's timers and the login worker; set before Create.
  ViewerTimings m_timings;
  // Where "alarm.wav" is looked up (the module's folder); before Create.
  void SetModuleFolder(const std::string& folder) { m_strModuleFolder = folder; }
  // The login session of the instance (made on first use).
  CViewerSession& Session();
  // Ends the re-connection passes and the session's login worker, if they
  // run, before the server list, the items and the engine they work on
  // are taken down; no pass runs afterwards.
  void StopWorkers();
  // The e-map files and windows (made on first use, windows with Create).
  CViewerEMap& EMapParts();
  // Timer 1's skin buttons of the selected pane.
  void RefreshButtonStates();
  // Enables the skin button for 1, else disables it, raised when it
  // changes.
  void SetButtonState(const std::string& name, int state) { m_model.EnableButton(name, state == 1); }

  // --- PTZ (the joystick drives the same operations) ---
  CViewerPtz& Ptz();
  void OnPTZButtonDown(const std::string& name);
  void OnPTZButtonUp(const std::string& name);
  void StepDigitalPTZ(const std::string& name);
  void StepImmerVisionPTZ(const std::string& name, int speed);
  void JoystickMove(int x, int y, int z);
  void StopPTZMove();
  // A joystick button's release: its function comes from
  // m_joystickFunction.
  void OnZoomButtonUp(int button, int flag);
  void UpdatePTZControlState(bool hasPtz, bool home, int capability);
  bool IsAreaZoomSupported();
  // The joystick mapping's function of a button (unset: none).
  std::function<int(int button)> m_joystickFunction;
  // Whether the viewer's windows are the active ones (unset: the
  // application's active window is the viewer or its full-screen window).
  std::function<bool()> m_isForeground;

  // --- Preset and patrol menus, launches, recorder notices ---
  // Rebuilds the pop-ups for the selected pane's camera.
  void BuildPresetMenus();
  const PresetMenus& PresetMenuItems() const { return m_presetMenus; }
  void OnPresetSet(UINT id);
  void OnPresetGo(UINT id);
  // 33940 Start Patrol, 33941 Stop Patrol, 34061 Set Patrol.
  void OnPatrolCommand(UINT id);
  // The dialogs the preset commands open (unset: none opens).
  struct PresetDialogs {
    ILiLinPresetDlg* lilin = nullptr;
    IPresetNameDlg* name = nullptr;
    ILiLinGroupDlg* groups = nullptr;
    PatrolDialogFn runPatrol;
  };
  PresetDialogs m_presetDialogs;
  // Shows a pop-up at a screen point and gives the command chosen, 0 for
  // none (tests put their own); unset: a menu at the point.
  std::function<int(const std::vector<PopupItem>&, int, int)> m_trackPopup;
  // Opens the I/O status window of the instance on a server.
  std::function<void(int instance, int serverId)> m_openIOStatus;
  // The I/O status window the viewer made (null before Create).
  CIOStatusDlg* IOStatusDlg();
  // The "PupupSystemEvent" notification setting (unset: on).
  std::function<int()> m_fnPopupSystemEvent;
  // --- Game controller ---
  // The controller, its button table and their actions (made on first use).
  CViewerJoystick& Joystick();
  // Opens the controller (creation: fromMapping 1; the joystick setup
  // page after its changes: 0); timer 3 polls it while it is open.
  void OpenJoystick(int fromMapping);
  bool IsJoystickActive() const;

  // What the control called, oldest first, and a way to start again.
  const std::vector<std::string>& Calls() const { return m_calls; }
  std::vector<std::string> TakeCalls();

  // The notifications, as the viewer would send them.
  void NotifyEnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home, int digitalPtz);
  void NotifyButtonStatus(const char* name, clientkit::ButtonStatus status);
  void NotifyTreeItemStatus(int itemId, const char* status);
  void NotifyCameraInfo(int count, const char* info);
  void NotifyModifyCameraInfo(const char* operation, int itemId, const char* status);
  void NotifyStatusWnd(const char* host, const char* camera, const char* connection, const char* bitrate);
  void NotifyLbuttonUp(int itemId);
  void NotifyLoginUserAccount(const char* user, const char* password);

 private:
  void Record(const std::string& call) { m_calls.push_back(call); }
  // Timer 0: the start-up sequence (connect dialog, then the page's
  // states, Connect All and the account).
  void RunStartupSequence();
  // Timer 3 sleeps while no controller is open.
  void ParkJoystickTimer();
  // Timer 1 steps at its idle period while no pane shows a camera and
  // nothing has reached the window for a while; activity: something did.
  void PaceTickTimer(bool activity);
  // Timers 4 (blink) and 8 (bit rates and the status event).
  void StartViewerTicks();
  void OnViewerTick(int id);
  void RunTreeItemMenu(int x, int y, int itemId);
  clientkit::LRESULT OnMessage(unsigned msg, clientkit::WPARAM wParam, clientkit::LPARAM lParam);
  // A device event record of the text session: to the e-map, then freed.
  void OnEMapEvent(clientkit::WPARAM record);
  // The e-map commands of the menus; false for another command.
  bool OnEMapCommand(int id);
  void SwitchLayout(const char* call, int layout);
  // The setup dialog's run for Config, and what follows its close.
  void RunSetupDialog();
  void AfterSetupDialog(int answer, const ProfileRequest& changes);
  bool m_bSetupOpen = false;
  bool m_bTickIdle = false;    // timer 1 at its idle period
  DWORD m_dwLastActivity = 0;  // GetTickCount of the last message
  // The settings' looks and switches into a pane window's model.
  void PushOverlaySettings(CQvScreenModel& pane);
  class CameraHost;
  void BuildWindows();
  // The window got a new client size: the pane window fills it, and the
  // engine draws for that size once it has settled.
  void OnWindowResized(int width, int height);
  void BindPaneWindow(CQvScreenWnd* pane, int monitor);
  // After a store was read: the layout button, the button states and
  // auto-scan off, as a freshly loaded viewer shows them.
  void ApplyLoadedSettings();
  void StoreFisheyePositions();
  void SaveServerLists();
  // Messages 2025, 2028, 2030 and timers 6 and 10; false for another.
  bool OnPtzMessage(unsigned msg, clientkit::WPARAM wParam, clientkit::LPARAM lParam);
  void RunPresetMenu(bool set);
  int TrackPopup(const std::vector<PopupItem>& items);
  class PtzHost;
  bool m_bDestroyed = false;
  class ScreenOwner;
  friend class ScreenOwner;
  class JoystickActions;
  friend class JoystickActions;
  // The viewer's windows are the active ones (m_isForeground when set).
  bool IsViewerInFront();
  // The modeless preset, LiLin and I/O status windows (children of the
  // viewer's window); the seams a test set stay.
  void MakeDialogs();
  void ShowIOStatus(int instance, int serverId);
  // After a log-out: the I/O window's server list again.
  void RefillIOStatusServers();
  CIOStatusDlg* m_pIOStatus = nullptr;  // child of m_pDialog

  CLiveViewerModel m_model;
  std::unique_ptr<CameraHost> m_pCameraHost;
  std::unique_ptr<CViewerCameras> m_pCameras;
  std::unique_ptr<ScreenOwner> m_pOwner;
  std::unique_ptr<QWidget> m_pDialog;
  CQvScreenWnd* m_pScreen = nullptr;  // child of m_pDialog
  std::unique_ptr<CFullScreenWnd> m_pFullScreen;
  CQvScreenWnd* m_pFullPane = nullptr;  // child of m_pFullScreen
  std::unique_ptr<IViewerSettingsStore> m_pSettings;
  std::vector<std::pair<int, int>> m_timers;
  RECT m_clientRect{0, 0, 0, 0};
  unsigned m_nResizeSerial = 0;  // the latest resize; GUI thread
  bool m_bTreeEvents = true;
  int m_nCurrentTreeItem = -1;

  clientkit::HWND m_hwnd = 0;
  int m_nInstance = 0;
  int m_nConnectAll = 0;
  std::unique_ptr<CViewerSession> m_pSession;
  std::unique_ptr<CAlarmTicker> m_pAlarm;
  std::unique_ptr<CViewerEMap> m_pEMap;
  std::unique_ptr<CBitrateMeter> m_pBitrates;
  std::unique_ptr<JoystickActions> m_pJoystickActions;
  std::unique_ptr<CViewerJoystick> m_pJoystick;
  std::string m_strModuleFolder;
  unsigned m_nLanguageId = 9;
  std::vector<std::string> m_calls;
  EnablePTZControlFn m_ptzFn = nullptr;
  void* m_ptzCtx = nullptr;
  ButtonStatusFn m_buttonFn = nullptr;
  void* m_buttonCtx = nullptr;
  TreeItemStatusFn m_treeFn = nullptr;
  void* m_treeCtx = nullptr;
  // The state word each item was last reported with: a pass that changes
  // nothing (a lost camera's tries) tells the page nothing.
  std::map<int, std::string> m_treeWords;
  CameraInfoFn m_cameraFn = nullptr;
  void* m_cameraCtx = nullptr;
  ModifyCameraInfoFn m_modifyFn = nullptr;
  void* m_modifyCtx = nullptr;
  StatusWndFn m_statusFn = nullptr;
  void* m_statusCtx = nullptr;
  LbuttonUpFn m_lbuttonFn = nullptr;
  void* m_lbuttonCtx = nullptr;
  LoginUserAccountFn m_loginFn = nullptr;
  void* m_loginCtx = nullptr;
  std::string m_strWebHost;
  int m_nWebPort = 80;
  std::unique_ptr<PtzHost> m_pPtzHost;
  std::unique_ptr<CViewerPtz> m_pPtz;
  PresetMenus m_presetMenus;
  std::string m_presetNames[32];
  int m_nPresetMenuSource = 0;
};

}  // namespace vistel
