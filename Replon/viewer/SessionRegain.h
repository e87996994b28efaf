// CSessionRegain: after a lost recorder closed the playback session, logs
// the account it had in again on a worker, one attempt after another, until
// the recorder answers or refuses the account. The granted login is handed
// to the user-interface thread through the poster; nothing of the
// application is touched here.
//
// Threads: Start, Stop and the destructor on the user-interface thread; the
// attempts on the worker. Stop does not wait for an attempt under way (a
// recorder that does not answer would freeze the window): the worker ends
// alone with what it shares, and after Stop nothing is posted, and what
// was posted before does nothing.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Replon/net/QVPPClient.h"
#include "clientkit/ui/UiPoster.h"

namespace replon {

class CSessionRegain {
 public:
  struct Account {
    std::string address;
    int port = 5160;
    QvppClientTimings timings;
    std::string user, password;
  };
  // Runs a function on the user-interface thread later.
  using Poster = clientkit::UiPoster;
  // The login granted (its reply and the client's server kind); on the
  // user-interface thread.
  using Granted = std::function<void(const QvppLoginInfo& info, int serverKind)>;

  explicit CSessionRegain(Poster post, int pauseMs = 2000) : m_post(std::move(post)), m_nPauseMs(pauseMs) {}
  ~CSessionRegain() { Stop(); }
  CSessionRegain(const CSessionRegain&) = delete;
  CSessionRegain& operator=(const CSessionRegain&) = delete;

  // Starts the attempts (a running regain is stopped first).
  void Start(const Account& account, Granted granted);
  // Ends the attempts (one under way finishes alone).
  void Stop();
  bool Running() const { return m_thread.joinable(); }

 private:
  struct Shared {
    std::mutex mu;  // guards stop
    std::condition_variable wake;
    bool stop = false;
  };
  static void Run(std::shared_ptr<Shared> shared, Account account, Poster post, Granted granted, int pauseMs);

  Poster m_post;
  int m_nPauseMs;
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};

}  // namespace replon
