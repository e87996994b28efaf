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
#pragma once

#include <vector>

#include "base/IPFilter.h"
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

  // Whether the thread is starting or still running.
  bool IsWorking();
  void WaitComplete() {}

 protected:
  DWORD ThreadProc() override;
  // The whole conversation with the client.
  virtual void Do() = 0;

  CQvEvent _evtThreadRun;  // manual reset: the thread has started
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
  void AcceptOne();
  // Destroys responders whose thread has finished, last first.
  void ReapFinished();
  // Shuts down, joins and destroys every responder, last first.
  void DestroyAll();
};
