// CLiveConnWorker: the connect dialog's worker. It logs in every server
// marked for automatic login, has the login dialog asked (on the dialog's
// thread, one at a time) for those whose automatic login was refused, and
// connects again the tree items that are shown and whose cameras the
// server list reports connected or connecting. What it tells the dialog
// goes through postToUi; the connections themselves are made on the
// worker's thread through connectTreeItem.
//
// Threads: Start, Cancel and ResetUnreachableItems on the dialog's thread;
// the seams' reports run there too (posted); connectTreeItem on the worker.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/viewer/UiRequest.h"
#include "base/wxutil_linux.h"

namespace vistel {

class CRemoteServerMgr;
class CTreeItemMgr;
struct TreeItemInfo;

struct ConnectWorkerSeams {
  UiPoster postToUi;
  // Kind 0: the progress text.
  std::function<void(const std::string& text)> progress;
  // Kind 1: a server logged in (the viewer refreshes its cameras).
  std::function<void(int serverId)> serverLoggedIn;
  // Kind 4: a server could not be reached (the viewer shows 606).
  std::function<void(int serverId)> serverUnreachable;
  // Kind 3: the login dialog for a server; done gets IDOK or IDCANCEL
  // when it closes.
  // code: the recorder's refusal (GetServerErrorText).
  std::function<void(int serverId, int code, std::function<void(int answer)> done)> askLogin;
  // The end of the work (the dialog cancels itself).
  std::function<void()> finished;
  // Connects a tree item (on the worker's thread).
  std::function<void(int itemId)> connectTreeItem;
  // The saved arrangement's camera names (empty: none saved).
  std::vector<std::string> arrangement;
};

class CLiveConnWorker {
 public:
  CLiveConnWorker(CRemoteServerMgr* servers, CTreeItemMgr* items, ConnectWorkerSeams seams);
  // Cancels and waits.
  ~CLiveConnWorker();
  CLiveConnWorker(const CLiveConnWorker&) = delete;
  CLiveConnWorker& operator=(const CLiveConnWorker&) = delete;

  void Start();
  // Signals the cancel event, answers a pending login question with none
  // and waits without limit for the thread; returns 1.
  int Cancel();
  // Every item whose server is not logged in goes idle.
  void ResetUnreachableItems();
  void ResetItem(TreeItemInfo& item);

 private:
  void ThreadProc();
  void ArrangementPass();
  static void LoginProgress(intptr_t value, int kind, void* worker);
  void Post(std::function<void()> fn);

  CRemoteServerMgr* m_pServers;
  CTreeItemMgr* m_pItems;
  ConnectWorkerSeams m_seams;
  CQvEvent m_cancel{TRUE};  // stays signalled once set
  CUiRequest m_request;
  std::thread m_thread;
};

}  // namespace vistel
