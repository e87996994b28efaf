// Loopback plumbing of the kit's fake cameras: listeners, connections that
// can be stopped from another thread, and a UDP endpoint that sends from a
// chosen loopback address (127.0.0.1 or 127.0.0.2) so tests can play a
// stranger on the camera's own port.
//
// Everything binds to 127.0.0.0/8 only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"

namespace camkittest {

// Milliseconds on the steady clock since the process's first call.
uint64_t NowMs();

// Polls cond every 2 ms; false when it is still false after ms.
bool WaitUntil(const std::function<bool()>& cond, int ms = 5000);

// count once it has held still for 200 ms (at most 10 s): after a tear-down
// a peer may log a request sent just before it a moment later.
size_t SettledCount(const std::function<size_t()>& count);

// One accepted TCP connection. Reads and sends return false once the peer
// closed, the owner stopped the server, or a read waited longer than its
// bound. Safe to Stop from another thread.
class CFakeConn {
 public:
  CFakeConn(int fd, int id);
  ~CFakeConn();
  CFakeConn(const CFakeConn&) = delete;
  CFakeConn& operator=(const CFakeConn&) = delete;

  int Id() const { return m_id; }
  // All of text; false when the connection is gone.
  bool Send(const std::string& text);
  bool Send(const void* data, size_t len);
  // text in pieces of piece bytes with gapMs between them.
  bool Trickle(const std::string& text, size_t piece, int gapMs);
  // Up to max bytes that arrive within ms (one receive); false on close or time-out.
  bool RecvSome(std::string* out, size_t max, int ms);
  // As RecvSome, telling why nothing came: the count, 0 when nothing
  // arrived within ms, -1 when the connection closed or was stopped.
  int RecvAvailable(std::string* out, size_t max, int ms);
  // Exactly n bytes within ms in all.
  bool RecvExact(std::string* out, size_t n, int ms);
  // Through an empty line (CR LF CR LF or LF LF) within ms; *out gets it.
  bool RecvHead(std::string* out, int ms);
  // Waits ms unless the connection is stopped first; false when stopped.
  bool Pause(int ms);
  // Connects to 127.0.0.1:port, sends first and whatever was read beyond the
  // head, then copies bytes both ways unchanged until either side closes or
  // the connection is stopped. False when the connect fails.
  bool Relay(int port, const std::string& first);
  // Half-closes the sending side (the client sees the end of the answer).
  void ShutdownSend();
  // Ends the connection (wakes any wait).
  void Stop();
  bool Stopped() const { return m_stopped.load(); }

 private:
  int m_fd;
  int m_id;
  std::atomic<bool> m_stopped{false};
  std::string m_pending;  // received beyond a head
  std::mutex m_waitMutex;
};

// A TCP listener on 127.0.0.1 (or another loopback address) whose every
// connection runs the serve function on a thread of its own. The
// destructor (or Stop) closes the listener, stops every connection and joins.
class CFakeTcpServer {
 public:
  typedef std::function<void(CFakeConn&)> ServeFn;
  explicit CFakeTcpServer(ServeFn serve, const char* address = "127.0.0.1", int port = 0);
  ~CFakeTcpServer();
  CFakeTcpServer(const CFakeTcpServer&) = delete;
  CFakeTcpServer& operator=(const CFakeTcpServer&) = delete;

  int Port() const { return m_port; }
  // Connections accepted so far.
  int Accepted() const { return m_accepted.load(); }
  // Stops accepting; later connection attempts are refused.
  void CloseListener();
  void Stop();

 private:
  void AcceptLoop();

  ServeFn m_serve;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_accepted{0};
  std::thread m_acceptThread;
  CMutex m_mutex;
  std::list<std::shared_ptr<CFakeConn>> m_conns GUARDED_BY(m_mutex);
  std::vector<std::thread> m_threads GUARDED_BY(m_mutex);
};

// A UDP socket bound to address:port (port 0: any free one).
class CFakeUdp {
 public:
  explicit CFakeUdp(const char* address = "127.0.0.1", int port = 0);
  ~CFakeUdp();
  CFakeUdp(const CFakeUdp&) = delete;
  CFakeUdp& operator=(const CFakeUdp&) = delete;

  int Port() const { return m_port; }
  bool SendTo(const std::string& address, int port, const std::string& datagram);
  // One datagram within ms; *fromPort (may be null) gets the sender's port,
  // *arrivedMs (may be null) when the kernel took it in, on NowMs()'s clock:
  // a loaded machine may read it much later.
  bool Recv(std::string* datagram, int ms, int* fromPort = nullptr, uint64_t* arrivedMs = nullptr);

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace camkittest
