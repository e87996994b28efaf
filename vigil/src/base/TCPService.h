// The TCP service framework of the recorder's servers.
//
// A CTCPService owns a listening socket and one accept thread. Every accepted
// connection that its IP filter allows gets a CTCPResponder, made by the
// concrete service's CreateResponder and run once through its Do on a thread
// of its own. Each turn of the accept loop (at most 500 ms apart) calls the
// service's ThreadProcDo hook and destroys responders whose thread finished.
//
// Stopping (SayBye, from the owner's thread): the accept thread itself shuts
// down every responder's connection, joins its thread and deletes it, then
// closes the listening socket, so no responder is destroyed while in Do and
// no socket is closed under another thread.
//
// Bounds against clients that connect and then trickle or say nothing: a
// service runs at most a fixed number of responders at once, and at most a
// smaller number for one peer address, so one host cannot fill the service
// (a connection beyond either is closed at once, unanswered, and one beyond
// the per-peer cap leaves an assertion line), a request head read through
// ReadRequestHead must be complete within the head deadline however slowly
// its bytes arrive, and responder threads run on small stacks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/IPFilter.h"
#include "base/Sanitizers.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

// One client connection: a thread and a socket. The service assigns the
// accepted handle (the responder then owns it), starts the thread, and
// destroys the responder after its thread has finished.
//
// Do runs on the responder's own thread; an int thrown out of it (every
// socket failure) ends the conversation quietly. Do must not close the
// socket itself: the service may shut it down from the accept thread to end
// a blocked read, and closes it when it destroys the responder.
class CTCPResponder : public CQvThread, public CSocketHelper {
 public:
  CTCPResponder();
  ~CTCPResponder() override;

  using CQvThread::Close;
  using CSocketHelper::Close;

  // Responder stacks: a conversation is a loop over small buffers. Sanitizer
  // builds get room for their larger frames.
#if defined(__SANITIZE_ADDRESS__) || VIGIL_TSAN()
  static constexpr size_t kStackBytes = 1024 * 1024;
#else
  static constexpr size_t kStackBytes = 256 * 1024;
#endif

  // Whether the thread is starting or still running.
  bool IsWorking();
  void WaitComplete() {}
  // Set by the service before the thread starts.
  void SetRequestHeadDeadline(DWORD ms) { _headDeadlineMs = ms; }
  // The peer's IPv4 address (network order), set by the service at accept.
  void SetPeerAddress(uint32_t addr) { _peerAddr = addr; }
  uint32_t GetPeerAddr() const { return _peerAddr; }

 protected:
  DWORD ThreadProc() override;
  // The whole conversation with the client.
  virtual void Do() = 0;
  // Appends one request head (up to its first empty line) to head. The whole
  // head, counted from this call, must arrive within the service's head
  // deadline: past it, and on the size limit, it throws as ReadUntilLFLF.
  void ReadRequestHead(QvString& head, int maxSize);

  CQvEvent _evtThreadRun;  // manual reset: the thread has started
  DWORD _headDeadlineMs;
  uint32_t _peerAddr = 0;
};

// The base of every TCP server. Call order for an owner: construct, set the
// port and fill the filter, Start; later SayBye (or destroy). Start may be
// called again after SayBye. Start and SayBye are for the owner's thread;
// the hooks run on the accept thread, which alone touches _clients.
//
// A concrete service calls SayBye in its own destructor: the accept thread
// calls its hooks, which are gone once ~CTCPService runs.
class CTCPService : public CQvThread, public CIPFilter {
 public:
  CTCPService();
  ~CTCPService() override;

  void SetPort(int port) { _port = port; }
  int GetPort() const { return _port; }

  // Listens on the port (backlog 10, all local addresses) and starts the
  // accept thread. FALSE, with "CTCPService::Start Listen %d FAIL\n" on
  // standard output, when listening fails; FALSE when already started.
  BOOL Start();
  // Stops the accept thread, which destroys every responder and closes the
  // listening socket. Returns at once when the service is not started.
  void SayBye();

  // TRUE while the accept thread exists.
  virtual BOOL ServiceStarted();

  static constexpr int kDefaultMaxResponders = 128;
  static constexpr int kDefaultMaxPerPeer = 16;
  static constexpr DWORD kDefaultRequestHeadMs = 10000;
  // All three are read by the accept thread for each new connection.
  void SetMaxResponders(int n) { _maxResponders = n; }
  int GetMaxResponders() const { return _maxResponders; }
  void SetMaxConnectionsPerPeer(int n) { _maxPerPeer = n; }
  void SetRequestHeadDeadline(DWORD ms) { _headDeadlineMs = ms; }

 protected:
  DWORD ThreadProc() override;
  // A new responder of the concrete class; the service owns it from then on.
  virtual CTCPResponder* CreateResponder() = 0;
  // Called with each new responder after its socket is set and before its
  // thread starts. Returns the responder.
  virtual CTCPResponder* OnAcceptClient(CTCPResponder* r);
  // Called once per turn of the accept loop.
  virtual void ThreadProcDo();

  // Only the accept thread touches these while it runs.
  std::vector<CTCPResponder*> _clients;
  int _port;
  CSocketHelper _service;

 private:
  std::atomic<int> _maxResponders{kDefaultMaxResponders};
  std::atomic<int> _maxPerPeer{kDefaultMaxPerPeer};
  std::atomic<DWORD> _headDeadlineMs{kDefaultRequestHeadMs};

  void AcceptOne();
  // Destroys responders whose thread has finished, last first.
  void ReapFinished();
  // Shuts down, joins and destroys every responder, last first.
  void DestroyAll();
};
