// CCamReceiver is the thread skeleton of every camera receiver and poller:
// the worker runs the family's stream (RunStream) once; when that returns
// (the stream failed or ended) the worker idles until it is stopped, so a
// failed camera is never reconnected from inside the receiver: the camera
// monitor's supervision decides that.
//
// Stopping: Stop shuts the guarded socket down first, so a receive that waits
// on a silent camera ends at once, then posts the stop request and waits up
// to the timing table's stopWaitMs for the worker to end. After Stop returns
// no callback of the receiver runs. Stop from the worker's own thread (from
// inside one of its callbacks) would wait for itself: it is refused.
//
// Threads: Start and Stop on the owner's thread; RunStream and the helpers
// for it on the worker. The guarded socket is opened and closed by the
// worker through OpenGuarded/CloseGuarded and shut down by Stop, all under
// m_csSocket, so the handle is never read while it changes.
//
// A derived class calls Stop in its own destructor (its members are gone by
// the time ~CCamReceiver runs).
#pragma once

#include <atomic>
#include <thread>

#include "base/SocketHelper_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class CCamReceiver : public CQvThread {
 public:
  CCamReceiver() = default;
  ~CCamReceiver() override;

  // Starts the worker; FALSE when it already runs or cannot start.
  BOOL Start();
  // Ends the worker (see above). TRUE when no worker is left (also when none
  // ran); FALSE, with an assertion line, when called from the worker itself.
  BOOL Stop();
  // TRUE on the worker's own thread.
  bool OnWorkerThread() const;

 protected:
  // The family's stream. Returns when it failed, ended or a stop is pending.
  virtual void RunStream() = 0;

  // Registers the socket that Stop shuts down (set once before Start).
  void GuardSocket(CSocketHelper* sock) { m_guarded = sock; }
  // Opens the guarded socket (closed first when open); FALSE when it did not
  // connect or a stop is under way.
  BOOL OpenGuarded(const char* host, DWORD port, DWORD connectMs, bool tcp = true);
  void CloseGuarded();
  // Makes a socket the worker created itself (a datagram socket) the
  // guarded one, owned from now on; FALSE, with s closed, when a stop is
  // under way.
  BOOL AdoptGuarded(SOCKET s);

  // GET path on the guarded socket as CamHttpRead does (status 200, the
  // body shorter than bodySize, as text; body untouched on failure), within
  // the kit's exchange bound: Stop ends it at once. FALSE without a guarded
  // socket.
  BOOL ReadGuardedPage(const char* host, long port, const char* base64Auth, const char* path, char* body, int bodySize);

  // For RunStream: TRUE when a stop is pending (a cancellation point).
  bool StopPending();
  // Waits up to ms for a stop; TRUE when one is pending.
  bool WaitStop(DWORD ms);

 private:
  DWORD ThreadProc() final;

  CSocketHelper* m_guarded = nullptr;
  // Guards the guarded socket's handle changes and m_bStopping.
  CQvCritSec m_csSocket;
  bool m_bStopping = false;
  std::atomic<std::thread::id> m_worker{};
};
