// CViewerCameras: how the viewer turns the page tree's items into live
// channels and panes and back, the commands on the selected pane and the
// current item, the stream profiles by pane size, the layouts and the
// auto-scan clock. Toolkit-free: the window hands it the engine, the
// recorder model, the item table and its two grids, and carries out what it
// asks through IViewerHost.
//
// Threads: the viewer's UI thread, except ConnectTreeItem, ReconnectLostCameras
// and the pending-server list, which the connect and login workers use too.
// ConnectTreeItem runs under the channel slot table's lock
// (CLiveViewerModel::ChannelLock), so two threads never hand one camera two
// channels, and DisconnectTreeItem stores its item under it too; what a
// connect raises from a worker (status texts, scan list, move mode) is
// posted to the UI thread (kAfterConnectMessage).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "Vistel/model/ModelTypes.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "base/Types.h"
#include "clientkit/script/ButtonStatus.h"

namespace vistel {

class CLiveView;
class CViewMgr;
class CRemoteServerMgr;
class CTreeItemMgr;
class CQvScreenModel;
struct GridInfo;

// Messages the viewer's window passes on (OnMessage).
constexpr unsigned kItemStatusMessage = 1729;     // WM_USER+705, wParam item id
constexpr unsigned kAfterConnectMessage = 1730;   // the viewer's own: a worker connected an item
constexpr unsigned kProfileChangeMessage = 2024;  // WM_USER+1000, wParam ProfileRequest*
constexpr unsigned kConnectionLostMessage = 2124;
constexpr unsigned kFirstVideoMessage = 2125;

// The refusal of a connect.
constexpr int kConnectRefused = 700;
// Pane menu: "Auto", then the camera's profiles in list order.
constexpr int kStreamProfileAuto = 34007;
constexpr int kStreamProfileLast = 34017;

// server id -> camera id -> profile name.
using ProfileRequest = std::map<int, std::map<int, std::string>>;

// What the window does for the model.
class IViewerHost {
 public:
  virtual ~IViewerHost() = default;
  // Posts a message to the viewer's own window (any thread).
  virtual void PostToViewer(unsigned msg, int wParam) = 0;
  // The main grid and the full-screen grid (null when there is no window).
  virtual CQvScreenModel* MainGrid() { return nullptr; }
  virtual CQvScreenModel* FullGrid() { return nullptr; }
  virtual void TreeItemStatusChanged(int /*itemId*/, const std::string& /*status*/) {}
  virtual void CameraInfoChanged(int /*count*/, const std::string& /*info*/) {}
  virtual void ModifyCameraInfo(const std::string& /*operation*/, int /*itemId*/, const std::string& /*status*/) {}
  virtual void StatusWndChanged(const std::string& /*server*/, const std::string& /*camera*/,
                                const std::string& /*state*/, const std::string& /*bitrate*/) {}
  // A skin button's state (0 or 1); raised on change only.
  virtual void SetSkinButton(const std::string& /*name*/, int /*state*/) {}
  // ButtonStatusChanged as it stands: pressed or released, no state kept.
  virtual void ButtonStatus(const std::string& /*name*/, clientkit::ButtonStatus /*status*/) {}
  // The layout buttons of the page for a layout index.
  virtual void UpdateLayoutButtons(int /*layout*/) {}
  // The page's PTZ controls (has PTZ, home, capability).
  virtual void UpdatePTZControlState(bool /*ptz*/, bool /*home*/, int /*capability*/) {}
  virtual void RepaintGrids() {}
  // Whether the login worker is to log the server in again (its lost
  // cameras keep their re-connect flag meanwhile); any thread.
  virtual bool IsServerPending(int /*serverId*/) { return false; }
  // The page's tree events are on.
  virtual bool IsTreeEventsEnabled() { return true; }
  // Full screen on or off (the flag is already set).
  virtual void ShowFullScreen(bool /*on*/) {}
  // The pane window in use takes the keyboard.
  virtual void FocusGrid() {}
  // A message box with the error icon and the caption "Error".
  virtual void ShowError(const std::string& /*text*/) {}
};

// A menu item's text and check mark.
struct MenuItemState {
  std::string text;
  bool checked = false;
};

class CViewerCameras {
 public:
  CViewerCameras(CLiveViewerModel& viewer, IViewerHost& host);
  ~CViewerCameras();
  CViewerCameras(const CViewerCameras&) = delete;
  CViewerCameras& operator=(const CViewerCameras&) = delete;

  // The control instance's objects (null: none yet).
  void Bind(CLiveView* engine, CRemoteServerMgr* servers, CTreeItemMgr* items);
  // The instance's live-channel limit (the control's MaxStreams).
  void SetMaxChannels(int n) { m_nMaxChannels = n; }
  int MaxChannels() const { return m_nMaxChannels; }
  // The thread that owns the window; ConnectTreeItem on another one posts
  // its page work here.
  void SetUiThreadNow();
  // The wait before a lost camera is connected again (500 ms).
  void SetReconnectDelay(int ms) { m_nReconnectDelayMs = ms; }
  // The re-connection timer's pass, on a thread of its own so that its
  // waits and connects never hold the window; a tick that finds the last
  // pass still running lets it be (UI thread).
  void StartReconnectPass();
  // Ends a running pass at its next camera and waits for it; no pass runs
  // afterwards, the login worker's neither (the window going: before the
  // server list, the items and the engine are taken down).
  void StopReconnectPasses();
  bool IsReconnectPassRunning() const { return m_bPassRunning.load(); }

  // --- Connections ---
  // 0 connected or already connected, 700 refused (nothing changed).
  int ConnectTreeItem(TreeItemInfo& item);
  void DisconnectTreeItem(TreeItemInfo& item, bool clearView);
  int CountPaneCameras();
  // The first server of the instance, -1 none.
  int FirstServer();
  void SetCurrentItem(int itemId) { m_nCurrentItem = itemId; }
  int CurrentItem() const { return m_nCurrentItem; }
  void OnConnect();
  void OnDisconnect();
  void OnConnectAll();
  void OnDisconnectAll();
  void DisconnectServerCameras(int serverId);
  // Before a logout (or the reset of a login or logout): the server's items
  // that play or wait for their lost camera, so that the next login brings
  // them back as a re-login after a lost connection does; after the login's
  // refresh, connects them again.
  void RememberShownCameras(int serverId);
  void RestoreShownCameras(int serverId);
  void OnDeleteCamera();
  void OnDuplicateCamera();
  void Play();
  void Stop();
  void Drop();
  void ConnectByTreeItemDoubleClick(int itemId);
  void ConnectByTreeItemDrop(int itemId);
  void SelectCameraByTreeItemID(int itemId);
  // The re-connection pass (timer 2 and the login worker; any thread);
  // nothing once the passes are stopped.
  void ReconnectLostCameras();
  void RefreshServerCameras(int serverId);
  // A server leaves the re-login list: its items lose their re-connect
  // flag and views and become kind 2.
  void ResetServerItems(int serverId);

  // --- Commands ---
  // Carries out a menu command of this model; false for another one.
  bool OnCommand(int id);
  // The update handlers: whether the command is enabled for the current
  // item and the first server.
  bool IsCommandEnabled(int id);
  // The tree item menu of an item: the item becomes current and is
  // reported "CameraSelected"; the result is whether the menu keeps a
  // command (login and logout never; Connect All and Disconnect All not for
  // a duplicate view, Delete Camera only for one).
  void SelectTreeItemForMenu(int itemId);
  bool TreeItemMenuKeeps(int itemId, int id);
  bool CanOpenEMap();

  // --- Messages from the engine, the workers and the window itself ---
  // True when the message was one of these.
  bool OnMessage(unsigned msg, uintptr_t wParam);
  void OnConnectionLost(int channel);
  // The recorder stopped answering: its shown cameras count as lost (their
  // channels stay open: a stream may live through a short stop) until its
  // camera list comes again after the re-login (RefreshServerCameras) or
  // it is logged out for good.
  void OnServerLost(int serverId);
  void OnFirstVideo(int channel);
  void OnItemStatus(int itemId);
  // lost: the recorder ended the item's stream after it played, and it has
  // not played since ("CameraLost", never an empty channel's "CameraStop";
  // a stream refused from the start stays "CameraStop").
  static const char* ItemStatusWord(int stream, int kind, int cameraState, bool lost = false);
  // Connects again, without waiting, every lost camera that played before it
  // was lost and whose next try is due at nowMs: the first 1 s after the
  // loss, then every 2 s until a picture comes. UI thread.
  void RetryLostCameras(DWORD nowMs);
  // Whether the camera's stream was lost and no picture came since, or
  // it plays and its pictures stopped (the engine's own wait).
  bool IsCameraLost(int serverId, int cameraId);
  // The strip follows the selected camera's pictures stopping and coming
  // again as soon as the window's tick sees it. UI thread.
  void WatchSelectedPictures();
  // Sound the user switched on for a camera that sends none is told once,
  // in a box that leaves the window its input: at once when the recorder
  // refuses it, else after kSilentSoundMs of silence. A channel set up
  // again (a camera or recorder back, a new start) is not told again: the
  // user had the answer. UI thread.
  void WatchSound(DWORD nowMs);

  // --- Pane commands ---
  void UpdateStatusWindow();
  // The rate (kbit/s) of a live channel for the status texts; without it
  // a playing camera's bit-rate text stays empty.
  std::function<float(int)> m_channelBitrate;
  void OnEnableMove();
  void LeaveMoveMode();
  MenuItemState EnableMoveItem();
  void DigitalZoomIn();
  void DigitalZoomOut();
  void ResetSelectedZoom();
  void OnDigitalPTZ();
  MenuItemState DigitalPTZItem();
  // 34069 Original, 34070 PTZ, 34071 Quad, 34072 Perimeter.
  void OnImmerVisionMode(int id);
  bool IsImmerVisionModeChecked(int id);
  void OnToggleAudio();
  MenuItemState AudioItem();
  void OnToggleFullScreen();
  void OnManualRecord();
  // The POS text of a camera (-1, -1: the selected pane's).
  std::string GetPosText(int serverId, int cameraId);

  // --- Stream profiles ---
  // Index into a list of n profiles for a pane of a layout.
  static int ProfileIndex(int layout, int pane, int n);
  bool ChooseProfile(int pane, int serverId, int cameraId, std::string& profile);
  void OnProfileChange(const ProfileRequest& request);
  void OnStreamProfile(int id);
  // The command of the range that is checked, 0 without a camera.
  int CheckedStreamProfile();
  void ApplyLayoutProfiles(int newLayout, int oldLayout);

  // --- Layouts and auto-scan ---
  // Switches to layout index (0..12); another index changes nothing.
  void View(int layout);
  void ViewNxN();
  void AutoScan();
  // One tick of timer 5 (1000 ms).
  void AutoScanTick();
  // Auto-scan of view manager 0 stopped: true when it ran (state 2).
  bool StopAutoScan();
  void UpdateScanList();
  // The pane record shown in the grid's selected pane (-1: none), and the
  // pane of the current layout that shows a record made the selected one.
  int SelectedCameraRecord(CQvScreenModel* grid);
  void SelectCameraRecord(CQvScreenModel* grid, int record);

  // The pane record of an item (view manager 0's copy); false when none.
  bool GetPaneRecord(const TreeItemInfo& item, GridInfo& out);
  CViewMgr* CurrentViewMgr();

 private:
  // The box of WatchSound, said now.
  void TellNoSound();
  CViewMgr* ViewMgr0();
  bool OnUiThread() const;
  // StopReconnectPasses was called: no pass starts or goes on.
  bool PassesStopped();
  // Puts an item's virtual camera into the first free pane of every layout;
  // true when one took it.
  bool AssignToLayouts(TreeItemInfo& item);
  void RemoveFromLayouts(const TreeItemInfo& item);
  // Into the first free pane of every layout, then connected; out of the
  // layouts again when refused.
  void ConnectIntoLayouts(TreeItemInfo& item);
  // The pane record of the main grid's selected pane and its item; false
  // when the pane is empty or the camera unknown.
  bool SelectedPaneItem(GridInfo& record, TreeItemInfo& item);
  void SelectPaneOfItem(const TreeItemInfo& item);
  void ClearGridSelection();
  void AfterConnect(bool leaveMove);
  int SelectedPane();
  bool SelectedPaneCamera(int& serverId, int& cameraId);
  void SendProfileChange(int serverId, int cameraId, const std::string& profile);
  // Gives up a camera's freshly opened channel again (automatic profiles).
  void ReleaseChannel(const TreeItemInfo& item);

  CLiveViewerModel& m_viewer;
  IViewerHost& m_host;
  CLiveView* m_pEngine = nullptr;
  CRemoteServerMgr* m_pServers = nullptr;
  // The item's record in the table as a connect or a disconnect left it:
  // its shown flag changes with its camera's channel, under the channel
  // lock, so a connect on a worker and a disconnect on the UI thread never
  // leave the record of the one and the channel of the other.
  void StoreConnection(const TreeItemInfo& item) REQUIRES(CLiveViewerModel::ChannelLock());

  CTreeItemMgr* m_pItems = nullptr;
  int m_nMaxChannels = 64;
  int m_nViewIndex = 0;
  int m_nCurrentItem = -1;
  int m_nReconnectDelayMs = 500;
  // Lost cameras that played: item id -> tick of the next try. UI thread.
  static constexpr DWORD kLostFirstRetryMs = 1000, kLostRetryMs = 2000;
  // A camera's sound starts with its stream's next frames: seconds of
  // pictures without any is a camera without sound.
  static constexpr DWORD kSilentSoundMs = 4000;
  std::map<int, DWORD> m_lostRetry;
  std::set<int> m_lostServers;  // OnServerLost's; UI thread
  // The selected camera's pictures had stopped at the last look. UI thread.
  bool m_bSelectedStalled = false;
  // The channel whose sound is watched (-1: none), since when, its sound
  // frames then, and whether its silence was told.
  int m_nSoundChannel = -1;
  DWORD m_dwSoundSince = 0;
  unsigned m_nSoundFrames = 0;
  bool m_bSoundTold = false;
  // The user switched sound on and has not been told yet.
  bool m_bSoundAsked = false;
  // A lost channel's item is taken down and set up again as lost: the strip
  // waits for the end rather than say "Not Connected" between, and the scan
  // list is rebuilt only at the end. UI thread.
  bool m_bStatusHeld = false;
  // server id -> item ids shown at its logout, in table order. UI thread.
  std::map<int, std::vector<int>> m_shownAtLogout;
  std::thread::id m_uiThread;
  // One pass at a time, the timer's or the login worker's.
  std::mutex m_passLock;
  std::thread m_passThread;
  std::atomic<bool> m_bPassRunning{false};
  CMutex m_passStopLock;
  std::condition_variable_any m_passWake;
  bool m_bPassStop GUARDED_BY(m_passStopLock) = false;
};

// The next id of the process-wide pane-record counter.
int NextPaneRecordId();
// Moves the counter past an id already in use (records read back from the
// settings), so a new record never takes it again.
void NotePaneRecordId(int id);

// Commands of the tree item menu and the pane menu.
constexpr int kCmdLoginServer = 32772;
constexpr int kCmdLogoutServer = 32773;
constexpr int kCmdConnect = 32776;
constexpr int kCmdDisconnect = 32778;
constexpr int kCmdConnectAll = 32779;
constexpr int kCmdDisconnectAll = 32780;
constexpr int kCmdEnableMove = 32782;
constexpr int kCmdDuplicateCamera = 32790;
constexpr int kCmdDeleteCamera = 33978;
constexpr int kCmdOpenEMap = 34005;
constexpr int kCmdEMap2 = 33945;
constexpr int kCmdEMap3 = 33946;
constexpr int kCmdToggleFullScreen = 32784;
constexpr int kCmdEnableAudio = 32786;
constexpr int kCmdDigitalPTZ = 33982;
constexpr int kCmdManualRecord = 33974;
constexpr int kCmdImmerVisionOriginal = 34069;
constexpr int kCmdImmerVisionPerimeter = 34072;

}  // namespace vistel
