#include "Vistel/viewer/LiveConnWorker.h"

#include <cstdint>
#include <utility>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace ck = clientkit;

CLiveConnWorker::CLiveConnWorker(CRemoteServerMgr* servers, CTreeItemMgr* items, ConnectWorkerSeams seams)
    : m_pServers(servers), m_pItems(items), m_seams(std::move(seams)) {}

CLiveConnWorker::~CLiveConnWorker() { Cancel(); }

void CLiveConnWorker::Start() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { ThreadProc(); });
}

int CLiveConnWorker::Cancel() {
  m_cancel.Set();
  m_request.Cancel();
  if (m_thread.joinable()) m_thread.join();
  return 1;
}

void CLiveConnWorker::Post(std::function<void()> fn) {
  if (m_seams.postToUi) m_seams.postToUi(std::move(fn));
  else fn();
}

void CLiveConnWorker::LoginProgress(intptr_t value, int kind, void* worker) {
  auto* self = static_cast<CLiveConnWorker*>(worker);
  if (kind == 0) {
    // The manager's heap text is ours to free.
    char* buffer = reinterpret_cast<char*>(value);
    std::string text = buffer != nullptr ? buffer : "";
    delete[] buffer;
    if (auto fn = self->m_seams.progress) self->Post([fn, text] { fn(text); });
  } else if (kind == 1) {
    if (auto fn = self->m_seams.serverLoggedIn) self->Post([fn, value] { fn(static_cast<int>(value)); });
  } else if (kind == 4) {
    if (auto fn = self->m_seams.serverUnreachable) self->Post([fn, value] { fn(static_cast<int>(value)); });
  }
}

void CLiveConnWorker::ResetItem(TreeItemInfo& item) {
  if (m_pServers != nullptr) m_pServers->SetCameraState(item.nServerId, item.nCameraId, 0);
  item.nDisplay2 = 0;
  if (m_pItems != nullptr) m_pItems->SetItem(item.nItemId, item);
}

void CLiveConnWorker::ResetUnreachableItems() {
  if (m_pItems == nullptr || m_pServers == nullptr) return;
  std::vector<TreeItemInfo*> items;
  m_pItems->GetAllItems(items);
  for (TreeItemInfo* item : items) {
    if (!m_pServers->IsServerLogin(item->nServerId)) ResetItem(*item);
    delete item;
  }
}

void CLiveConnWorker::ArrangementPass() {
  for (const std::string& name : m_seams.arrangement) {
    if (m_cancel.Check()) return;
    if (name.empty()) continue;
    std::vector<int> servers;
    m_pServers->GetLoginServerIds(servers);
    for (int server : servers) {
      std::vector<std::string> names;
      std::vector<int> ids;
      m_pServers->GetCameraNameList(server, names, ids);
      bool found = false;
      for (const std::string& camera : names) found = found || camera == name;
      if (!found) continue;
      std::string serverName;
      m_pServers->GetServerName(server, serverName);
      const std::string text = FormatTexts(ModelString(32925, "Connecting Camera %s - %s"), {serverName, name});
      if (auto fn = m_seams.progress) Post([fn, text] { fn(text); });
      break;
    }
  }
}

void CLiveConnWorker::ThreadProc() {
  if (m_pServers == nullptr) return;
  std::vector<int> refused, codes;
  m_pServers->LoginAutoLoginServers(&m_cancel, refused, &CLiveConnWorker::LoginProgress, this, &codes);
  for (size_t i = 0; i < refused.size(); ++i) {
    if (m_cancel.Check()) break;
    const int server = refused[i], code = i < codes.size() ? codes[i] : 0;
    int answer = 0;
    m_request.Ask(
        m_seams.postToUi,
        [this, server, code](std::function<void(int)> reply) {
          if (!m_seams.askLogin) return reply(ck::IDCANCEL);
          // Still ours when the dialog closes: Cancel answers first, then
          // waits for the thread, and the dialog closes on this thread.
          auto loggedIn = m_seams.serverLoggedIn;
          CRemoteServerMgr* servers = m_pServers;
          m_seams.askLogin(server, code, [reply, loggedIn, servers, server](int a) {
            if (servers->IsServerLogin(server) && loggedIn) loggedIn(server);
            reply(a);
          });
        },
        answer);
  }
  if (!m_seams.arrangement.empty()) {
    ArrangementPass();
    if (m_cancel.Check()) return;
  } else if (m_pItems != nullptr) {
    std::vector<TreeItemInfo*> items;
    m_pItems->GetAllItems(items);
    bool cancelled = false;
    for (TreeItemInfo* item : items) {
      cancelled = cancelled || m_cancel.Check();
      if (cancelled || !m_pServers->IsServerLogin(item->nServerId)) {
        ResetItem(*item);
        continue;
      }
      const int state = m_pServers->GetCameraState(item->nServerId, item->nCameraId);
      if ((state == 1 || state == 2) && item->nDisplay2 != 0) {
        if (state == 1) m_pServers->SetCameraState(item->nServerId, item->nCameraId, 0);
        item->nKind = 0;
        // Stored before the connection, so what the connection writes stays.
        m_pItems->SetItem(item->nItemId, *item);
        if (m_seams.connectTreeItem) m_seams.connectTreeItem(item->nItemId);
      }
    }
    for (TreeItemInfo* item : items) delete item;
    if (cancelled) return;
  }
  if (auto fn = m_seams.finished) Post([fn] { fn(); });
}

}  // namespace vistel
