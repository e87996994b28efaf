// CViewerSession: the viewer's login and logout of its recorders, the
// start-up sequence, the upkeep of recorder sessions that were kicked or
// lost their text session, and the login worker that logs such a recorder
// in again. The recorder session itself is the server manager's; camera
// connections, e-map and windows are reached through the seams, which the
// viewer window fills (an empty seam does nothing).
//
// Threads: everything on the viewer's user-interface thread, except the
// login worker, which runs RetryPendingServers and the re-connection pass
// on its own thread and has every login dialog run on the user-interface
// thread (through postToUi), waiting for the outcome. Stopping the worker
// cancels that pending question first, then joins the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/viewer/UiRequest.h"
#include "Vistel/viewer/ViewerTimings.h"
#include "base/Mutex.h"
#include "clientkit/script/ButtonStatus.h"

namespace vistel {

class CRemoteServerMgr;
class CTreeItemMgr;

// What text-session pushes and kicks carry as reasons (WM_USER+1002).
enum KickReason { kKickedByRecorder = 0, kLoginTimeout = 1, kAccountRemoved = 2, kKeepAliveLost = 3 };

struct ViewerSessionSeams {
  // Runs a function on the viewer's thread later. Without it the login
  // worker asks no login dialog.
  UiPoster postToUi;
  // Opens the login dialog for a server (telling the viewer with
  // WM_USER+2200 when cancelled) and calls done with IDOK or IDCANCEL
  // when it closes; the viewer's loop runs on meanwhile.
  std::function<void(int serverId, std::function<void(int answer)> done)> runLoginDialog;
  // Opens the connect dialog of the start-up sequence; done runs once it
  // has closed.
  std::function<void(std::function<void()> done)> runConnectDialog;
  // Camera connections.
  std::function<void(int serverId)> refreshServerCameras;
  std::function<void(int serverId)> disconnectServerCameras;
  // The item half of removing a server from the re-connect list: its
  // items lose their re-connect flag and views and become kind 2.
  std::function<void(int serverId)> resetServerItems;
  std::function<void()> reconnectLostCameras;
  // The recorder stopped answering: its cameras are lost.
  std::function<void(int serverId)> loseServerCameras;
  std::function<void()> connectAll;
  // Auto-scan of view manager 0: true when it ran (state 2), now set to 1.
  std::function<bool()> stopAutoScan;
  std::function<void()> rebuildScanList;
  std::function<void(int layout)> updateLayoutButtons;
  std::function<void(int itemId)> postItemStatus;
  // Viewer settings, status window, e-map, I/O window.
  std::function<void()> saveSettings;
  std::function<void()> refreshStatus;
  std::function<void(int serverId)> syncEMap;
  std::function<void()> afterLogout;
  // Page events: ButtonStatusChanged raw (pressed, released), a skin
  // button's state (0/1, raised only on change), CameraInfoChanged and
  // LoginUserAccount.
  std::function<void(const std::string& name, clientkit::ButtonStatus status)> buttonStatus;
  std::function<void(const std::string& name, int state)> setButtonState;
  std::function<void(int count, const std::string& info)> cameraInfoChanged;
  std::function<void(const std::string& user, const std::string& password)> loginUserAccount;
  // Closes an error box still open with this text (the recorder it told of
  // is back).
  std::function<void(const std::string& text)> closeErrorBox;
  // Closes, as cancelled, a login dialog still open for a server that is
  // now logged in (the viewer logged it in by itself).
  std::function<void(int serverId)> closeLoginDialogs;
};

class CViewerSession {
 public:
  CViewerSession(CRemoteServerMgr* servers, CTreeItemMgr* items, ViewerSessionSeams seams,
                 ViewerTimings timings = ViewerTimings());
  // Stops the login worker.
  ~CViewerSession();
  CViewerSession(const CViewerSession&) = delete;
  CViewerSession& operator=(const CViewerSession&) = delete;

  // The page's Login and Logout (first server of the instance).
  void Login();
  void Logout();
  // done (when given) learns whether the server is logged in once the
  // dialog has closed.
  void LoginServer(int serverId, std::function<void(bool loggedIn)> done = nullptr);
  void LogoutServer(int serverId, bool quiet, bool keepItems);
  void QueueServerRelogin(int serverId, bool relogin);
  // WM_USER+1002: wParam server id, lParam reason.
  void OnServerKicked(int serverId, int reason);
  // Removes the server from the pending list (stopping the worker when it
  // was the only one) and resets its items.
  void CancelServerReconnect(int serverId);
  // One pass of the login worker over the pending servers.
  void RetryPendingServers();
  // Timer 7: every logged-in server whose text session ended is handled as
  // a lost keep-alive (told, logged out keeping its items, and logged in
  // again by the worker with its last account).
  void CheckTextSessions();
  // Timer 0 after it was killed: connect dialog, item states, layout
  // buttons, e-map, Connect All and the account, scan list.
  void RunStartup(bool connectAllFlag, int layout);
  // Its steps after the connect dialog.
  void FinishStartup(bool connectAllFlag, int layout);
  // WM_USER+1013.
  void OnManualRecordState(int state);
  // Before the setup dialog: no server stays pending.
  void ForgetPendingServers();

  int FirstServerId() const;
  std::vector<int> PendingServers();
  bool IsWorkerRunning();
  // Cancels the worker's pending login question and waits for it to end.
  void StopWorker();

  // The error box of a kick: the code's text, then the server by name
  // (its address without one).
  std::string KickMessage(int serverId, int reason) const;

 private:
  void FinishLogin(int serverId, int answer);
  void WorkerProc();
  void StartWorker();
  bool LoginServerFromWorker(int serverId);
  void ShowError(const std::string& text) const;
  // Erases serverId's entry (at index when it is still there); sets the
  // stop flag when it was the only one.
  void ErasePendingLocked(size_t index, int serverId) REQUIRES(m_pendingLock);

  CRemoteServerMgr* m_pServers;
  CTreeItemMgr* m_pItems;
  ViewerSessionSeams m_seams;
  ViewerTimings m_timings;

  CMutex m_pendingLock;
  std::vector<int> m_pending GUARDED_BY(m_pendingLock);
  // Pending after a lost keep-alive or text session: logged in again with
  // the last account, the dialog only when that is refused.
  std::set<int> m_silentRelogin GUARDED_BY(m_pendingLock);
  std::condition_variable_any m_wake;

  // The worker and its stop word; both are touched on the UI thread only,
  // except the word, which the worker reads once per pass.
  std::thread m_worker;
  std::atomic<bool> m_stop{false};
  std::shared_ptr<CUiRequest> m_request;
  // Servers whose login dialog is open: one at a time, as a modal one was.
  std::vector<int> m_dialogs;
  // server id -> the box that told of its lost recorder; UI thread.
  std::map<int, std::string> m_lostBoxes;
  // Dialogs still open when the session goes find it gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace vistel
