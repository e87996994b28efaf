#include "clientkit/platform/SocketHelper.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace clientkit;
using Clock = std::chrono::steady_clock;

namespace {

// A loopback listener; Accept hands out the server side of a connection.
class Listener {
 public:
  explicit Listener(int backlog = 8) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_fd, backlog);
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~Listener() {
    if (m_fd >= 0) close(m_fd);
  }
  int Port() const { return m_port; }
  int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }
  void Close() {
    close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// A connected client helper and the server's end of its connection.
struct Pair {
  Listener listener;
  CNetHelper client;
  int server = -1;
  Pair() {
    client.Open("127.0.0.1", listener.Port());
    server = listener.Accept();
  }
  ~Pair() {
    if (server >= 0) close(server);
  }
  void Write(const std::string& s) { ASSERT_EQ(send(server, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
};

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int Thrown(const std::function<void()>& fn) {
  try {
    fn();
  } catch (int e) {
    return e;
  }
  return -12345;  // nothing thrown
}

}  // namespace

TEST(ClientSocket, ReadSelectWaitsItsTimeOnAnIdleSocket) {
  Pair p;
  ASSERT_NE(p.client.GetSocket(), 0);
  for (DWORD ms : {500u, 1500u, 0u}) {
    const auto start = Clock::now();
    EXPECT_FALSE(p.client.ReadSelect(ms));
    const long took = ElapsedMs(start);
    EXPECT_GE(took, static_cast<long>(ms) - 5) << ms;
    EXPECT_LE(took, static_cast<long>(ms) + 300) << ms;
  }
  p.Write("x");
  EXPECT_TRUE(p.client.ReadSelect(1000));
}

TEST(ClientSocket, ConnectWithATimeOutGivesUpOnAPeerThatDropsSyns) {
  // A listener nobody accepts from: once its queue is full the kernel drops
  // further SYNs, as a host behind a dropping firewall does.
  Listener full(0);
  std::vector<int> fillers;
  for (int i = 0; i < 16; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(full.Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
    pollfd pf{fd, POLLOUT, 0};
    if (poll(&pf, 1, 200) == 0) break;  // this one hangs: the queue is full
  }
  CSocketHelper s;
  const auto start = Clock::now();
  s.Open("127.0.0.1", full.Port(), 1500, true);
  const long took = ElapsedMs(start);
  EXPECT_EQ(s.GetSocket(), 0);
  EXPECT_GE(took, 1400);
  EXPECT_LE(took, 2500);
  for (int fd : fillers) close(fd);

  // Refused and unresolvable peers fail at once, silently.
  Listener gone;
  const int port = gone.Port();
  gone.Close();
  for (bool timed : {false, true}) {
    CSocketHelper r;
    const auto t0 = Clock::now();
    if (timed) {
      r.Open("127.0.0.1", port, 5000, true);
    } else {
      r.Open("127.0.0.1", port);
    }
    EXPECT_EQ(r.GetSocket(), 0);
    EXPECT_LE(ElapsedMs(t0), 1000);
  }
  CSocketHelper bad;
  bad.Open("no such host.invalid", 80, 1000, true);
  EXPECT_EQ(bad.GetSocket(), 0);
}

TEST(ClientSocket, ReceiveFailuresThrowTheSystemErrorOrZero) {
  {
    // The peer closes halfway through an exact read.
    Pair p;
    p.Write("abc");
    close(p.server);
    p.server = -1;
    char buf[10];
    EXPECT_EQ(Thrown([&] { p.client.Recv(buf, 10, 1000); }), 0);
  }
  {
    // A time-out also throws 0, and a read of nothing touches nothing.
    Pair p;
    char buf[4];
    const auto start = Clock::now();
    EXPECT_EQ(Thrown([&] { p.client.Recv(buf, 4, 200); }), 0);
    EXPECT_GE(ElapsedMs(start), 190);
    CSocketHelper none;
    EXPECT_EQ(Thrown([&] { none.Recv(buf, 0, 1000); }), -12345);
    int got = 5;
    EXPECT_EQ(Thrown([&] { none._Recv(buf, 0, got, 1000); }), -12345);
    EXPECT_EQ(got, 0);
  }
  {
    // A reset connection gives its error number.
    Pair p;
    linger l{1, 0};
    setsockopt(p.server, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(p.server);
    p.server = -1;
    char buf[4];
    EXPECT_EQ(Thrown([&] { p.client.Recv(buf, 4, 1000); }), ECONNRESET);
  }
}

TEST(ClientSocket, SendingToAGonePeerThrowsInsteadOfKillingTheProcess) {
  Pair p;
  linger l{1, 0};
  setsockopt(p.server, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(p.server);
  p.server = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string big(1 << 20, 'x');
  const int err = Thrown([&] {
    for (int i = 0; i < 10; ++i) p.client.SendStr(big);
  });
  EXPECT_TRUE(err == EPIPE || err == ECONNRESET) << err;
}

TEST(ClientSocket, ReadUntilStopsAtItsTerminatorOrItsCap) {
  {
    Pair p;
    p.Write(std::string("QVSP/1.0 200 OK\r\nCSeq: 1\r\n\0\r\n", 29) + "body");
    QvString head = "kept:";
    p.client.ReadUntil(head, "\r\n\r\n", 1000);
    EXPECT_EQ(head, "kept:QVSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");  // the zero byte is dropped
    char body[4];
    p.client.Recv(body, 4, 1000);
    EXPECT_EQ(std::string(body, 4), "body");
  }
  {
    // A header that never ends stops at the cap with a socket-style failure.
    Pair p;
    std::thread writer([&] {
      const std::string chunk(4096, 'a');
      for (int i = 0; i < 20; ++i) send(p.server, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    });
    QvString head;
    EXPECT_EQ(Thrown([&] { p.client.ReadUntil(head, "\r\n\r\n", 1000, 64 * 1024); }), SOCK_ERR_TOO_LONG);
    EXPECT_EQ(head.size(), 64u * 1024);
    writer.join();
  }
  {
    // The text form changes the caller's text only when the read completes.
    Pair p;
    p.Write("partial\r\n");
    close(p.server);
    p.server = -1;
    std::string text = "before";
    EXPECT_EQ(Thrown([&] { p.client.ReadUntil(text, "\r\n\r\n", 500); }), 0);
    EXPECT_EQ(text, "before");
  }
}

TEST(ClientSocket, ReadUntilCloseTakesEverythingUpToItsCap) {
  {
    Pair p;
    p.Write("all of it");
    close(p.server);
    p.server = -1;
    QvString text;
    p.client.ReadUntilClose(text, 1000, 100);
    EXPECT_EQ(text, "all of it");
  }
  {
    Pair p;
    p.Write(std::string(101, 'z'));
    QvString text;
    EXPECT_EQ(Thrown([&] { p.client.ReadUntilClose(text, 1000, 100); }), SOCK_ERR_TOO_LONG);
  }
}

TEST(ClientSocket, DelegatedSocketsOutliveTheirFirstOwner) {
  Pair p;
  SOCKET handed = 0;
  {
    CSocketHelper first;
    first.Assign(p.client.GetSocket());
    p.client.Delegate(handed);  // p.client no longer owns it
    first.Delegate(handed);
  }
  CSocketHelper second;
  second.Assign(handed);
  second.SendStr("still open");
  char buf[10];
  ASSERT_EQ(recv(p.server, buf, 10, MSG_WAITALL), 10);
  second.Close();
  EXPECT_EQ(second.GetSocket(), 0);
  second.Close();  // nothing left to close
}
