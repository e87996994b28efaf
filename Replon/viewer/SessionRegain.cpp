#include "Replon/viewer/SessionRegain.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "formats/ReplyCodes.h"

namespace replon {

CSessionRegain::~CSessionRegain() {
  // Going for good: the lost sessions' logouts end too, so the join does
  // not wait out a recorder that is held up.
  Stop();
  for (const std::weak_ptr<Shared>& w : m_stopped) {
    if (const std::shared_ptr<Shared> shared = w.lock()) {
      CMutexLock lock(shared->mu);
      shared->closing = true;
      if (shared->client != nullptr) shared->client->AbortRequests();
    }
  }
  m_workers.JoinAll();
}

void CSessionRegain::Start(const Account& account, Granted granted, Refused refused) {
  Stop();
  auto shared = std::make_shared<Shared>();
  m_shared = shared;
  Poster post = m_post;
  const int pauseMs = m_nPauseMs;
  // Made here, on the window's thread, and only moved by the worker: what
  // it reads of the worker's login it takes under the lock. The toolkit's
  // queue between the two orders nothing that ThreadSanitizer can see.
  const bool tellRefusal = static_cast<bool>(refused);
  std::function<void()> deliver = [shared, granted = std::move(granted), refused = std::move(refused)] {
    QvppLoginInfo info;
    int kind = 0;
    bool wasRefused = false;
    {
      CMutexLock lock(shared->mu);
      if (shared->stop) return;
      info = shared->info;
      kind = shared->kind;
      wasRefused = shared->refused;
    }
    if (wasRefused) {
      refused();
      return;
    }
    granted(info, kind);
  };
  m_workers.Start([shared, account, post, deliver = std::move(deliver), tellRefusal, pauseMs]() mutable {
    Run(shared, account, post, deliver, tellRefusal, pauseMs);
    CMutexLock lock(shared->mu);
    shared->ended = true;
  });
}

void CSessionRegain::Stop() {
  if (m_shared) {
    CMutexLock lock(m_shared->mu);
    m_shared->stop = true;
    // The lost session's logout stands whatever the user does next: cut
    // off, the session would hold one of the recorder's places until it
    // expires.
    if (m_shared->client != nullptr && !m_shared->loggingOut) m_shared->client->AbortRequests();
  }
  if (m_shared) {
    // Kept for the destructor, which ends a logout still under way.
    m_stopped.erase(
        std::remove_if(m_stopped.begin(), m_stopped.end(), [](const std::weak_ptr<Shared>& w) { return w.expired(); }),
        m_stopped.end());
    m_stopped.push_back(m_shared);
  }
  if (m_shared) m_shared->wake.notify_all();
  m_shared.reset();
  m_workers.ReapEnded();
}

bool CSessionRegain::Running() const {
  if (!m_shared) return false;
  CMutexLock lock(m_shared->mu);
  return !m_shared->ended;
}

void CSessionRegain::Run(const std::shared_ptr<Shared>& shared, const Account& account, const Poster& post,
                         std::function<void()>& deliver, bool tellRefusal, int pauseMs) {
  const std::string url = "qvpp://" + account.address + "/";
  CQVPPClient client;
  client.SetPort(account.port);
  QvppClientTimings timings = account.timings;
  timings.sessionWaitsReply = true;
  client.SetTimings(timings);
  {
    CMutexLock lock(shared->mu);
    if (shared->closing || (shared->stop && account.lostSession == 0)) return;
    shared->client = &client;
    shared->loggingOut = account.lostSession != 0;
  }
  // Unlisted before the client goes, whichever way the attempts end.
  struct Unlist {
    Shared& s;
    ~Unlist() {
      CMutexLock lock(s.mu);
      s.client = nullptr;
    }
  } unlist{*shared};

  if (account.lostSession != 0) {
    client.Logout(url, account.lostSession);
    CMutexLock lock(shared->mu);
    shared->loggingOut = false;
  }
  for (;;) {
    // A pause before each login: a user who logs in by hand at the loss
    // comes first.
    {
      CMutexLock lock(shared->mu);
      if (shared->wake.wait_for(shared->mu, std::chrono::milliseconds(pauseMs),
                                [&]() REQUIRES(shared->mu) { return shared->stop; }))
        return;
    }
    QvppLoginInfo info;
    const int result = client.Login(url, account.user, account.password, info);
    // The account refused (no such user, a wrong password, login denied)
    // is the recorder's word: the user logs in. Anything else (no answer
    // yet, 600; the recorder full) is tried again.
    const bool refused =
        result == kReplyInvalidUser || result == kReplyPasswordIncorrect || result == kReplyNoPrivilege;
    if (refused && !tellRefusal) return;
    if (!refused && result != 0) continue;
    const int kind = client.ServerKind();
    // Posted under the lock: once Stop has set the flag nothing is posted.
    CMutexLock lock(shared->mu);
    if (shared->stop) return;
    shared->refused = refused;
    shared->info = info;
    shared->kind = kind;
    post(std::move(deliver));
    return;
  }
}

}  // namespace replon
