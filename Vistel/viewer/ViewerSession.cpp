#include "Vistel/viewer/ViewerSession.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/ServerErrorText.h"
#include "formats/ReplyCodes.h"

namespace vistel {

namespace ck = clientkit;

namespace {
template <typename F, typename... A>
void Call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
}  // namespace

CViewerSession::CViewerSession(CRemoteServerMgr* servers, CTreeItemMgr* items, ViewerSessionSeams seams,
                               ViewerTimings timings)
    : m_pServers(servers),
      m_pItems(items),
      m_seams(std::move(seams)),
      m_timings(timings),
      m_request(std::make_shared<CUiRequest>()) {}

CViewerSession::~CViewerSession() {
  m_alive.reset();
  StopWorker();
}

int CViewerSession::FirstServerId() const {
  if (m_pServers == nullptr) return -1;
  std::vector<int> ids;
  m_pServers->GetServerIds(ids);
  return ids.empty() ? -1 : ids.front();
}

std::vector<int> CViewerSession::PendingServers() {
  CMutexLock lock(m_pendingLock);
  return m_pending;
}

bool CViewerSession::IsWorkerRunning() { return m_worker.joinable() && !m_stop.load(); }

void CViewerSession::ShowError(const std::string& text) const {
  ck::Ui().MessageBox(0, text, ModelString(123, "Error"), ck::MB_ICONERROR);
}

// ------------------------------------------------------------ login, logout

void CViewerSession::Login() {
  const int server = FirstServerId();
  if (server < 0) return;
  // A recorder that went away is being logged in again by the worker with
  // its cameras kept, their panes saying "Lost": cancelling that here
  // would empty them and lose the cameras while the recorder is away.
  const std::vector<int> pending = PendingServers();
  if (m_lostBoxes.count(server) != 0 && IsWorkerRunning() &&
      std::find(pending.begin(), pending.end(), server) != pending.end())
    return;
  CancelServerReconnect(server);
  if (!m_pServers->IsServerLogin(server)) LoginServer(server);
}

void CViewerSession::Logout() {
  const int server = FirstServerId();
  if (server < 0) return;
  CancelServerReconnect(server);
  if (m_pServers->IsServerLogin(server)) LogoutServer(server, false, false);
}

void CViewerSession::LoginServer(int serverId, std::function<void(bool loggedIn)> done) {
  if (m_pServers == nullptr || m_pServers->IsServerLogin(serverId)) {
    if (done) done(m_pServers != nullptr);
    return;
  }
  if (std::find(m_dialogs.begin(), m_dialogs.end(), serverId) != m_dialogs.end()) {
    if (done) done(false);
    return;
  }
  CancelServerReconnect(serverId);
  if (!m_seams.runLoginDialog) {
    FinishLogin(serverId, ck::IDCANCEL);
    if (done) done(false);
    return;
  }
  std::weak_ptr<int> alive = m_alive;
  m_dialogs.push_back(serverId);
  m_seams.runLoginDialog(serverId, [this, alive, serverId, done](int answer) {
    if (alive.expired()) return;
    m_dialogs.erase(std::find(m_dialogs.begin(), m_dialogs.end(), serverId));
    FinishLogin(serverId, answer);
    if (done) done(m_pServers->IsServerLogin(serverId));
  });
}

void CViewerSession::FinishLogin(int serverId, int answer) {
  if (answer != ck::IDOK) {
    // The page sees the button released and pressed again.
    Call(m_seams.setButtonState, "BUTTON_LOGIN", 0);
    Call(m_seams.setButtonState, "BUTTON_LOGIN", 1);
  }
  if (m_pServers->IsServerLogin(serverId)) {
    std::string user, password;
    if (m_pServers->GetLoginUser(serverId, user) && m_pServers->GetLoginPassword(serverId, password) && !user.empty() &&
        !password.empty())
      Call(m_seams.loginUserAccount, user, password);
    Call(m_seams.refreshServerCameras, serverId);
    // Its OK would log in a second time.
    Call(m_seams.closeLoginDialogs, serverId);
    // Its recorder is back: the box that told of its loss goes.
    auto box = m_lostBoxes.find(serverId);
    if (box != m_lostBoxes.end()) {
      const std::string text = box->second;
      m_lostBoxes.erase(box);
      Call(m_seams.closeErrorBox, text);
    }
  }
  Call(m_seams.buttonStatus, "BUTTON_PREVIEW_AUTOSCAN", clientkit::ButtonStatus::kReleased);
  Call(m_seams.refreshStatus);
  Call(m_seams.syncEMap, serverId);
}

void CViewerSession::LogoutServer(int serverId, bool quiet, bool keepItems) {
  if (m_pServers == nullptr || !m_pServers->IsServerLogin(serverId)) return;
  Call(m_seams.saveSettings);
  if (keepItems) m_pServers->SetServerFlag(serverId, 1);
  else Call(m_seams.disconnectServerCameras, serverId);
  if (!m_seams.postToUi) {
    if (!m_pServers->LogoutServer(serverId) && !quiet) ShowError(ck::GetServerErrorText(kReplyNoAnswer));
  } else {
    // The request may wait long on a recorder that stopped answering: it
    // goes on its own thread, and only its failure comes back here.
    std::function<void(bool)> told;
    if (!quiet)
      told = [this, alive = std::weak_ptr<int>(m_alive), post = m_seams.postToUi](bool sent) {
        if (sent) return;
        post([this, alive] {
          if (!alive.expired()) ShowError(ck::GetServerErrorText(kReplyNoAnswer));
        });
      };
    m_pServers->LogoutServerThen(serverId, std::move(told));
  }
  if (m_seams.stopAutoScan && m_seams.stopAutoScan())
    Call(m_seams.buttonStatus, "BUTTON_PREVIEW_AUTOSCAN", clientkit::ButtonStatus::kReleased);
  Call(m_seams.cameraInfoChanged, 0, std::string());
  Call(m_seams.refreshStatus);
  Call(m_seams.afterLogout);
}

// ------------------------------------------------------------ kicks

std::string CViewerSession::KickMessage(int serverId, int reason) const {
  static const int kCodes[] = {kReplyKicked, kReplyLoginTimeout, kReplyAccountRemoved, kReplyNoAnswer};
  std::string text;
  if (reason >= 0 && reason <= 3) text = ck::GetServerErrorText(kCodes[reason]);
  std::string name, address;
  int port = 0;
  m_pServers->GetServerName(serverId, name);
  m_pServers->GetServerAddress(serverId, address, port);
  return text + "(" + TranslateEnglish("Server") + ": " + (name.empty() ? address : name) + ")";
}

void CViewerSession::OnServerKicked(int serverId, int reason) {
  if (m_pServers == nullptr) return;
  // A recorder that went away (not one that sent the viewer off) takes the
  // last account back without asking.
  if (reason == kKeepAliveLost) {
    CMutexLock lock(m_pendingLock);
    m_silentRelogin.insert(serverId);
  }
  // The text first: the logout may take the server's name with it.
  const std::string text = KickMessage(serverId, reason);
  // Its panes would keep the last picture and say nothing; the items go
  // through the re-login kept as they are lost.
  if (reason == kKeepAliveLost) Call(m_seams.loseServerCameras, serverId);
  QueueServerRelogin(serverId, reason == kKickedByRecorder || reason == kKeepAliveLost);
  if (reason == kKeepAliveLost) {
    m_lostBoxes[serverId] = text;
    // Pane and strip say "Lost" too: the box must not hold the window
    // while the recorder stays away.
    ck::Ui().MessageBox(0, text, ModelString(123, "Error"), ck::MB_ICONERROR | ck::MB_MODELESS);
    return;
  }
  ShowError(text);
}

void CViewerSession::QueueServerRelogin(int serverId, bool relogin) {
  if (!relogin) {
    LogoutServer(serverId, true, false);
    return;
  }
  std::vector<TreeItemInfo*> items;
  if (m_pItems != nullptr) m_pItems->GetAllItems(items);
  LogoutServer(serverId, true, true);
  bool first = false;
  {
    CMutexLock lock(m_pendingLock);
    if (std::find(m_pending.begin(), m_pending.end(), serverId) == m_pending.end()) {
      m_pending.push_back(serverId);
      first = m_pending.size() == 1;
    }
  }
  // Outside the list's lock: the old worker may be waiting for it.
  if (first) StartWorker();
  if (m_pItems != nullptr) m_pItems->SetAllItems(items);
  for (TreeItemInfo* item : items) delete item;
}

void CViewerSession::ErasePendingLocked(size_t index, int serverId) {
  m_silentRelogin.erase(serverId);
  if (index >= m_pending.size() || m_pending[index] != serverId) {
    auto it = std::find(m_pending.begin(), m_pending.end(), serverId);
    if (it == m_pending.end()) return;
    index = static_cast<size_t>(it - m_pending.begin());
  }
  if (m_pending.size() == 1) {
    m_stop = true;
    m_wake.notify_all();
  }
  m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(index));
}

void CViewerSession::CancelServerReconnect(int serverId) {
  {
    CMutexLock lock(m_pendingLock);
    for (size_t i = m_pending.size(); i-- > 0;)
      if (m_pending[i] == serverId) ErasePendingLocked(i, serverId);
  }
  Call(m_seams.resetServerItems, serverId);
  if (m_pServers != nullptr) m_pServers->SetServerFlag(serverId, 0);
}

void CViewerSession::ForgetPendingServers() {
  // Only the pending ones: cancelling resets a server's items, which would
  // leave the cameras that play unknown to the viewer (and a profile
  // chosen in the setup dialog without a camera to reconnect).
  for (int id : PendingServers()) CancelServerReconnect(id);
}

// ------------------------------------------------------------ login worker

void CViewerSession::StopWorker() {
  if (!m_worker.joinable()) return;
  m_stop = true;
  m_request->Cancel();
  m_wake.notify_all();
  m_worker.join();
}

void CViewerSession::StartWorker() {
  StopWorker();
  m_stop = false;
  m_request = std::make_shared<CUiRequest>();
  m_worker = std::thread([this] { WorkerProc(); });
}

void CViewerSession::WorkerProc() {
  while (!m_stop.load()) {
    RetryPendingServers();
    CMutexLock lock(m_pendingLock);
    m_wake.wait_for(m_pendingLock, std::chrono::milliseconds(m_timings.retrySleepMs), [this] { return m_stop.load(); });
  }
}

bool CViewerSession::LoginServerFromWorker(int serverId) {
  // The account the server was last logged in with, again: a recorder that
  // restarted takes it back without asking the user. Only a refusal of the
  // account itself asks through the login dialog; an unreachable recorder
  // is tried on the next pass.
  bool silent;
  {
    CMutexLock lock(m_pendingLock);
    silent = m_silentRelogin.count(serverId) != 0;
  }
  std::string user, password;
  int result = -1;
  if (silent && m_pServers->GetLoginUser(serverId, user) && m_pServers->GetLoginPassword(serverId, password) &&
      !user.empty() && !password.empty() && m_pServers->LoginServer(serverId, user.c_str(), password.c_str(), result)) {
    if (result == 0) {
      int done = 0;
      m_request->Ask(
          m_seams.postToUi,
          [this, serverId](std::function<void(int)> reply) {
            {
              CMutexLock lock(m_pendingLock);
              ErasePendingLocked(m_pending.size(), serverId);
            }
            // The items stay as they were: their lost cameras connect again.
            m_pServers->SetServerFlag(serverId, 0);
            FinishLogin(serverId, ck::IDOK);
            reply(1);
          },
          done);
      return m_pServers->IsServerLogin(serverId);
    }
    if (result != kReplyInvalidUser && result != kReplyPasswordIncorrect) return false;
  }
  int loggedIn = 0;
  m_request->Ask(
      m_seams.postToUi,
      [this, serverId](std::function<void(int)> reply) {
        // A login or logout of the page meanwhile took the server off.
        if (m_stop.load()) return reply(0);
        LoginServer(serverId, [reply](bool in) { reply(in ? 1 : 0); });
      },
      loggedIn);
  return m_pServers->IsServerLogin(serverId);
}

void CViewerSession::RetryPendingServers() {
  if (m_pServers == nullptr) return;
  size_t count;
  {
    CMutexLock lock(m_pendingLock);
    count = m_pending.size();
  }
  for (size_t i = count; i-- > 0;) {
    int serverId;
    {
      CMutexLock lock(m_pendingLock);
      if (i >= m_pending.size()) continue;
      serverId = m_pending[i];
    }
    if (m_pServers->IsServerExist(serverId) && !m_pServers->IsServerLogin(serverId)) {
      int saved = 0;
      m_pServers->GetSavePassword(serverId, saved);
      m_pServers->SetSavePassword(serverId, 1);
      const bool in = LoginServerFromWorker(serverId);
      m_pServers->SetSavePassword(serverId, saved);
      if (in) Call(m_seams.reconnectLostCameras);
      continue;
    }
    CMutexLock lock(m_pendingLock);
    ErasePendingLocked(i, serverId);
  }
}

// ------------------------------------------------------------ upkeep

void CViewerSession::CheckTextSessions() {
  if (m_pServers == nullptr) return;
  std::vector<int> lost;
  m_pServers->GetServersLostTextSession(lost);
  // As a lost keep-alive: told, and logged in again once it is back.
  for (int id : lost) OnServerKicked(id, kKeepAliveLost);
}

void CViewerSession::RunStartup(bool connectAllFlag, int layout) {
  if (!m_seams.runConnectDialog) return FinishStartup(connectAllFlag, layout);
  std::weak_ptr<int> alive = m_alive;
  m_seams.runConnectDialog([this, alive, connectAllFlag, layout] {
    if (!alive.expired()) FinishStartup(connectAllFlag, layout);
  });
}

void CViewerSession::FinishStartup(bool connectAllFlag, int layout) {
  if (m_pItems != nullptr) {
    std::vector<TreeItemInfo*> items;
    m_pItems->GetAllItems(items);
    for (TreeItemInfo* item : items) {
      Call(m_seams.postItemStatus, item->nItemId);
      delete item;
    }
  }
  Call(m_seams.updateLayoutButtons, layout);
  std::vector<int> loggedIn;
  if (m_pServers != nullptr && m_pServers->GetLoginServerIds(loggedIn)) {
    for (int id : loggedIn) Call(m_seams.syncEMap, id);
    const int first = FirstServerId();
    if (m_pServers->IsServerLogin(first)) {
      if (connectAllFlag) Call(m_seams.connectAll);
      std::string user, password;
      if (m_pServers->GetLoginUser(first, user) && m_pServers->GetLoginPassword(first, password) && !user.empty() &&
          !password.empty())
        Call(m_seams.loginUserAccount, user, password);
    }
  }
  Call(m_seams.rebuildScanList);
  Call(m_seams.refreshStatus);
}

void CViewerSession::OnManualRecordState(int state) {
  Call(m_seams.setButtonState, "BUTTON_MANUALRECORD", state != 0 ? 1 : 0);
}

}  // namespace vistel
