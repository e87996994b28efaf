// CSessionRegain: after a lost recorder closed the playback session, logs
// the account it had in again on a worker until the recorder answers or
// refuses the account (then told, when the caller asks). The lost session is logged out first, and its
// answer waited for, so it never counts against the recorder's limit when
// the new login comes; then one login at a time, each waiting as long as
// the recorder is held up (QvppClientTimings::replyMs) rather than giving
// up and asking again. The granted login is handed to the user-interface
// thread through the poster; nothing of the application is touched here.
//
// Threads: Start, Stop and the destructor on the user-interface thread; the
// attempts on a worker of m_workers. Stop does not wait for an attempt
// under way (a recorder that does not answer would freeze the window): it
// ends the attempt's login and lets the worker finish alone, and after
// Stop nothing is posted, and what was posted before does nothing. The
// lost session's logout is not stopped: it goes out and is waited for
// however soon Stop comes, so that session never keeps a place on the
// recorder. The destructor ends that too and joins every worker, so none
// outlives the poster's window or what granted calls into: destroy the
// regain before them.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Replon/net/QVPPClient.h"
#include "base/Mutex.h"
#include "clientkit/platform/ReapedThreads.h"
#include "clientkit/ui/UiPoster.h"

namespace replon {

class CSessionRegain {
 public:
  struct Account {
    std::string address;
    int port = 5160;
    QvppClientTimings timings;
    std::string user, password;
    // The session the recorder lost (0: none), logged out before the login.
    DWORD lostSession = 0;
  };
  // Runs a function on the user-interface thread later.
  using Poster = clientkit::UiPoster;
  // The login granted (its reply and the client's server kind); on the
  // user-interface thread.
  using Granted = std::function<void(const QvppLoginInfo& info, int serverKind)>;
  // The recorder refused the account: nothing tries any more; on the
  // user-interface thread.
  using Refused = std::function<void()>;

  explicit CSessionRegain(Poster post, int pauseMs = 2000) : m_post(std::move(post)), m_nPauseMs(pauseMs) {}
  ~CSessionRegain();
  CSessionRegain(const CSessionRegain&) = delete;
  CSessionRegain& operator=(const CSessionRegain&) = delete;

  // Starts the attempts (a running regain is stopped first). refused
  // unset: a refusal ends the attempts untold.
  void Start(const Account& account, Granted granted, Refused refused = Refused());
  // Ends the attempts (the request under way is ended; its worker
  // finishes alone).
  void Stop();
  // Whether attempts are going on.
  bool Running() const;

 private:
  struct Shared {
    CMutex mu;
    std::condition_variable_any wake;
    bool stop GUARDED_BY(mu) = false;
    bool closing GUARDED_BY(mu) = false;     // the regain goes: every request ends
    bool loggingOut GUARDED_BY(mu) = false;  // the lost session's logout is under way
    bool ended GUARDED_BY(mu) = false;
    bool refused GUARDED_BY(mu) = false;           // the recorder refused the account
    CQVPPClient* client GUARDED_BY(mu) = nullptr;  // the attempt's, while it runs
    QvppLoginInfo info GUARDED_BY(mu);             // the granted login, for the posted function
    int kind GUARDED_BY(mu) = 0;
  };
  // deliver: the function posted once a login is granted or, when
  // tellRefusal, refused.
  static void Run(const std::shared_ptr<Shared>& shared, const Account& account, const Poster& post,
                  std::function<void()>& deliver, bool tellRefusal, int pauseMs);

  Poster m_post;
  int m_nPauseMs;
  std::shared_ptr<Shared> m_shared;
  std::vector<std::weak_ptr<Shared>> m_stopped;  // the stopped attempts
  clientkit::CReapedThreads m_workers;
};

}  // namespace replon
