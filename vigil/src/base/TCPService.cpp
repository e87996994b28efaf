#include "base/TCPService.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "base/QvAssert.h"

namespace {

constexpr DWORD kAcceptWaitMs = 500;
constexpr int kListenBacklog = 10;
constexpr DWORD kJoinWaitMs = 10000;

}  // namespace

CTCPResponder::CTCPResponder()
    : CSocketHelper(false), _evtThreadRun(TRUE), _headDeadlineMs(CTCPService::kDefaultRequestHeadMs) {
  SetStackSize(kStackBytes);
}

CTCPResponder::~CTCPResponder() = default;

DWORD CTCPResponder::ThreadProc() {
  _evtThreadRun.Set();
  try {
    Do();
  } catch (int) {
  }
  return 0;
}

void CTCPResponder::ReadRequestHead(QvString& head, int maxSize) {
  // Every byte renews the receive time-out; only a deadline bounds a client
  // that sends its head one byte at a time.
  SetReadDeadline(_headDeadlineMs);
  try {
    ReadUntilLFLF(head, maxSize);
  } catch (int) {
    ClearReadDeadline();
    throw;
  }
  ClearReadDeadline();
}

bool CTCPResponder::IsWorking() {
  // Started but not yet in its procedure: must not be reaped.
  if (!_evtThreadRun.Check()) return true;
  if (!ThreadExists()) return false;
  return !IsThreadFinished();
}

CTCPService::CTCPService() : _port(0), _service(false) {}

CTCPService::~CTCPService() { SayBye(); }

BOOL CTCPService::Start() {
  if (ThreadExists()) return FALSE;
  if (!_service.Listen(_port, kListenBacklog)) {
    printf("CTCPService::Start Listen %d FAIL\n", _port);
    fflush(stdout);
    return FALSE;
  }
  if (!Create()) {
    _service.Close();
    return FALSE;
  }
  return TRUE;
}

void CTCPService::SayBye() {
  if (!ThreadExists()) return;
  CallWorker(0);
  Close(kJoinWaitMs, FALSE);
}

BOOL CTCPService::ServiceStarted() { return ThreadExists(); }

CTCPResponder* CTCPService::OnAcceptClient(CTCPResponder* r) { return r; }

void CTCPService::ThreadProcDo() {}

DWORD CTCPService::ThreadProc() {
  for (;;) {
    if (_service.ReadSelect(kAcceptWaitMs)) AcceptOne();
    // Housekeeping runs every turn, also after a refused or failed accept.
    ThreadProcDo();
    ReapFinished();
    DWORD request = 0;
    if (CheckRequest(&request)) {
      if (request == 0) break;
      Reply(0);
    }
  }
  DestroyAll();
  _service.Close();
  // Answered last, so the owner's SayBye returns only when all is gone.
  Reply(0);
  return 0;
}

void CTCPService::AcceptOne() {
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  int fd = accept4(static_cast<int>(_service.GetSocket()), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (addr.sin_family != AF_INET || !Allow(addr)) {
    close(fd);
    return;
  }
  // Finished responders must not count against the cap.
  ReapFinished();
  if (static_cast<int>(_clients.size()) >= _maxResponders.load()) {
    close(fd);
    return;
  }
  int fromPeer = 0;
  for (const CTCPResponder* c : _clients) fromPeer += c->GetPeerAddr() == addr.sin_addr.s_addr ? 1 : 0;
  if (fromPeer >= _maxPerPeer.load()) {
    close(fd);
    QV_ASSERT_FAILF("port %d: connection refused, %d already open from its peer", _port, fromPeer);
    return;
  }
  CTCPResponder* r = CreateResponder();
  if (r == nullptr) {
    close(fd);
    return;
  }
  r->SetRequestHeadDeadline(_headDeadlineMs.load());
  r->SetPeerAddress(addr.sin_addr.s_addr);
  r->Assign(static_cast<SOCKET>(fd));
  OnAcceptClient(r);
  if (!r->Create()) {
    // Never started, so never reapable: drop it now (its destructor closes the socket).
    delete r;
    return;
  }
  _clients.push_back(r);
}

void CTCPService::ReapFinished() {
  for (size_t i = _clients.size(); i-- > 0;) {
    CTCPResponder* r = _clients[i];
    if (r->IsWorking()) continue;
    r->Close(kJoinWaitMs, FALSE);
    delete r;
    _clients.erase(_clients.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CTCPService::DestroyAll() {
  // Shutting the connection down makes a read blocked in Do fail at once, so
  // the join finds the thread out of Do before its parts are destroyed.
  for (size_t i = _clients.size(); i-- > 0;) _clients[i]->Shutdown();
  while (!_clients.empty()) {
    CTCPResponder* r = _clients.back();
    r->Close(kJoinWaitMs, FALSE);
    delete r;
    _clients.pop_back();
  }
}
