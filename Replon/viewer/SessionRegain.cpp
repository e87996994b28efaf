#include "Replon/viewer/SessionRegain.h"

#include <chrono>
#include <utility>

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
  if (m_thread.joinable()) m_thread.join();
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
    // A refusal is the recorder's word on the account: the user logs in.
    if (result > 0) return;
    if (result != 0) continue;
    const int kind = client.ServerKind();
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
