#include "Replon/viewer/SessionRegain.h"

#include <chrono>
#include <utility>

#include "formats/ReplyCodes.h"

namespace replon {

void CSessionRegain::Start(const Account& account, Granted granted) {
  Stop();
  m_shared = std::make_shared<Shared>();
  m_thread = std::thread(&CSessionRegain::Run, m_shared, account, m_post, std::move(granted), m_nPauseMs);
}

void CSessionRegain::Stop() {
  if (m_shared) {
    std::lock_guard<std::mutex> lock(m_shared->mu);
    m_shared->stop = true;
  }
  if (m_shared) m_shared->wake.notify_all();
  // An attempt under way may wait on a recorder that does not answer: it
  // ends alone, touching only what it shares, and posts nothing now.
  if (m_thread.joinable()) m_thread.detach();
  m_shared.reset();
}

void CSessionRegain::Run(std::shared_ptr<Shared> shared, Account account, Poster post, Granted granted,
                         int pauseMs) {
  const std::string url = "qvpp://" + account.address + "/";
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(shared->mu);
      if (shared->wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [&] { return shared->stop; })) return;
    }
    CQVPPClient client;
    client.SetPort(account.port);
    client.SetTimings(account.timings);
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
