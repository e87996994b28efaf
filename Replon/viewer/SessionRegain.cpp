#include "Replon/viewer/SessionRegain.h"

#include <chrono>
#include <utility>

#include "formats/ReplyCodes.h"

namespace replon {

CSessionRegain::~CSessionRegain() {
  Stop();
  m_workers.JoinAll();
}

void CSessionRegain::Start(const Account& account, Granted granted) {
  Stop();
  auto shared = std::make_shared<Shared>();
  m_shared = shared;
  Poster post = m_post;
  const int pauseMs = m_nPauseMs;
  m_workers.Start([shared, account, post, granted = std::move(granted), pauseMs] {
    Run(shared, account, post, granted, pauseMs);
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->ended = true;
  });
}

void CSessionRegain::Stop() {
  if (m_shared) {
    std::lock_guard<std::mutex> lock(m_shared->mu);
    m_shared->stop = true;
    if (m_shared->client != nullptr) m_shared->client->AbortRequests();
  }
  if (m_shared) m_shared->wake.notify_all();
  m_shared.reset();
  m_workers.ReapEnded();
}

bool CSessionRegain::Running() const {
  if (!m_shared) return false;
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return !m_shared->ended;
}

void CSessionRegain::Run(const std::shared_ptr<Shared>& shared, const Account& account, const Poster& post,
                         const Granted& granted, int pauseMs) {
  const std::string url = "qvpp://" + account.address + "/";
  CQVPPClient client;
  client.SetPort(account.port);
  QvppClientTimings timings = account.timings;
  timings.sessionWaitsReply = true;
  client.SetTimings(timings);
  {
    std::lock_guard<std::mutex> lock(shared->mu);
    if (shared->stop) return;
    shared->client = &client;
  }
  // Unlisted before the client goes, whichever way the attempts end.
  struct Unlist {
    Shared& s;
    ~Unlist() {
      std::lock_guard<std::mutex> lock(s.mu);
      s.client = nullptr;
    }
  } unlist{*shared};

  if (account.lostSession != 0) client.Logout(url, account.lostSession);
  for (;;) {
    // A pause before each login: a user who logs in by hand at the loss
    // comes first.
    {
      std::unique_lock<std::mutex> lock(shared->mu);
      if (shared->wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [&] { return shared->stop; })) return;
    }
    QvppLoginInfo info;
    const int result = client.Login(url, account.user, account.password, info);
    // The account refused (no such user, a wrong password, login denied)
    // is the recorder's word: the user logs in. Anything else (no answer
    // yet, 600; the recorder full) is tried again.
    if (result == kReplyInvalidUser || result == kReplyPasswordIncorrect || result == kReplyNoPrivilege) return;
    if (result != 0) continue;
    const int kind = client.ServerKind();
    // Posted under the lock: once Stop has set the flag nothing is posted.
    std::lock_guard<std::mutex> lock(shared->mu);
    if (shared->stop) return;
    post([shared, granted, info, kind] {
      {
        std::lock_guard<std::mutex> lock(shared->mu);
        if (shared->stop) return;
      }
      granted(info, kind);
    });
    return;
  }
}

}  // namespace replon
