#include "base/TCPService.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/WebServer.h"
#include "support/TestRoot.h"
#include "NetTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

DWORD Ip(const char* dotted) {
  in_addr a{};
  inet_aton(dotted, &a);
  return ntohl(a.s_addr);
}

struct FilterCase {
  const char* address;
  BOOL allowed;
};

void ExpectFilter(CIPFilter& filter, const std::vector<FilterCase>& cases, const char* name) {
  for (const FilterCase& c : cases) EXPECT_EQ(filter.Allow(Ip(c.address)), c.allowed) << name << " " << c.address;
}

TEST(IPFilter, AllowAndDenyTable) {
  CIPFilter filter;
  ExpectFilter(filter, {{"1.2.3.4", TRUE}, {"255.255.255.255", TRUE}}, "both off");

  filter.SetFilter(TRUE, FALSE, {});
  ExpectFilter(filter, {{"1.2.3.4", FALSE}, {"127.0.0.1", FALSE}}, "white on, empty");

  std::vector<IPFilterItem> mixed = {IPFilterItem(Ip("10.0.0.5"), Ip("10.0.0.5"), FALSE),
                                     IPFilterItem(Ip("10.0.0.1"), Ip("10.0.0.255"), TRUE)};
  filter.SetFilter(TRUE, TRUE, mixed);
  ExpectFilter(filter,
               {{"10.0.0.4", TRUE}, {"10.0.0.5", FALSE}, {"10.0.1.1", FALSE}, {"10.0.0.1", TRUE}, {"10.0.0.255", TRUE}},
               "both on");

  filter.SetFilter(TRUE, FALSE, mixed);  // the denied item is not in force
  ExpectFilter(filter, {{"10.0.0.5", TRUE}}, "white only");

  filter.SetFilter(FALSE, TRUE, {IPFilterItem(Ip("192.168.1.0"), Ip("192.168.1.255"), FALSE)});
  ExpectFilter(filter, {{"192.168.1.7", FALSE}, {"192.168.2.7", TRUE}}, "black only");

  // Unsigned comparison: ranges above 128.0.0.0 work.
  filter.SetFilter(TRUE, FALSE, {IPFilterItem(Ip("200.0.0.0"), Ip("255.255.255.255"), TRUE)});
  ExpectFilter(filter, {{"201.1.1.1", TRUE}, {"100.1.1.1", FALSE}}, "high range");

  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(Ip("201.1.1.1"));
  EXPECT_TRUE(filter.Allow(sa));

  CIPFilter copy;
  copy = filter;
  EXPECT_TRUE(copy.Allow(Ip("201.1.1.1")));
  EXPECT_FALSE(copy.Allow(Ip("100.1.1.1")));
}

// Echoes lines; "quit" throws an int out of Do.
class CLineResponder : public CTCPResponder {
 public:
  CLineResponder(DWORD recvTimeout, std::atomic<int>* live) : m_live(live) {
    SetRecvTimeout(recvTimeout);
    ++*m_live;
  }
  ~CLineResponder() override { --*m_live; }

 protected:
  void Do() override {
    for (;;) {
      QvString line;
      ReadUntil(line, "\n", 256);
      if (line == "quit\n") throw 7;
      SendStr(line);
    }
  }

 private:
  std::atomic<int>* m_live;
};

class CLineService : public CTCPService {
 public:
  ~CLineService() override { SayBye(); }
  std::atomic<int> live{0};
  std::atomic<int> turns{0};
  std::atomic<int> accepted{0};
  DWORD recvTimeout = INFINITE;

 protected:
  CTCPResponder* CreateResponder() override { return new CLineResponder(recvTimeout, &live); }
  CTCPResponder* OnAcceptClient(CTCPResponder* r) override {
    ++accepted;
    return r;
  }
  void ThreadProcDo() override { ++turns; }
};

template <typename Pred>
bool WaitFor(Pred pred, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// True when the peer closed the connection (recv gives 0) within ms.
bool ClosedByPeer(int fd, int ms) {
  if (!nettest::WaitReadable(fd, ms)) return false;
  char c;
  return recv(fd, &c, 1, 0) <= 0;
}

std::string EchoOf(int fd, const std::string& line) {
  nettest::SendAll(fd, line);
  std::string got;
  char c;
  while (got.size() < line.size() && nettest::WaitReadable(fd, 2000) && recv(fd, &c, 1, 0) == 1) got += c;
  return got;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_service.SetPort(vigiltest::FreeTcpPort());
    ASSERT_TRUE(m_service.Start());
    EXPECT_TRUE(m_service.ServiceStarted());
  }
  int Connect() { return nettest::ConnectLoopback(m_service.GetPort()); }
  vigiltest::CTestRoot m_root;  // failed checks, if any, stay in the sandbox
  CLineService m_service;
};

TEST_F(ServiceTest, ServesAllowedClientsAndRefusesOthersWithoutStalling) {
  int fd = Connect();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(EchoOf(fd, "hello\n"), "hello\n");

  m_service.SetFilter(FALSE, TRUE, {IPFilterItem(Ip("127.0.0.0"), Ip("127.255.255.255"), FALSE)});
  int refused = Connect();
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(ClosedByPeer(refused, 1000));
  close(refused);
  EXPECT_EQ(m_service.accepted.load(), 1);
  // The loop keeps its housekeeping turns, at least two a second.
  int before = m_service.turns.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_GE(m_service.turns.load() - before, 2);
  // The client already in stays served.
  EXPECT_EQ(EchoOf(fd, "again\n"), "again\n");
  close(fd);
}

TEST_F(ServiceTest, ResponderThatThrowsIsDisconnectedAndReaped) {
  int fd = Connect();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(EchoOf(fd, "x\n"), "x\n");
  EXPECT_EQ(m_service.live.load(), 1);
  nettest::SendAll(fd, "quit\n");
  EXPECT_TRUE(WaitFor([&] { return m_service.live.load() == 0; }, 1000));
  EXPECT_TRUE(ClosedByPeer(fd, 500));
  close(fd);
}

TEST_F(ServiceTest, StopsCleanlyWhileRespondersAreBlockedInReads) {
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) {
    int fd = Connect();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(EchoOf(fd, "up\n"), "up\n");  // each responder now waits without a time-out
    fds.push_back(fd);
  }
  EXPECT_EQ(m_service.live.load(), 5);
  auto start = Clock::now();
  m_service.SayBye();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1500);
  EXPECT_EQ(m_service.live.load(), 0);
  EXPECT_FALSE(m_service.ServiceStarted());
  for (int fd : fds) {
    EXPECT_TRUE(ClosedByPeer(fd, 500));
    close(fd);
  }
  EXPECT_LT(Connect(), 0);  // the listening socket is gone

  // Started again on the same port.
  ASSERT_TRUE(m_service.Start());
  int fd = Connect();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(EchoOf(fd, "back\n"), "back\n");
  close(fd);
}

// Answers every request head with "ok\n" and notes the stack its thread got.
class CHeadResponder : public CTCPResponder {
 public:
  CHeadResponder(std::atomic<int>* live, std::atomic<size_t>* stack) : m_live(live), m_stack(stack) { ++*m_live; }
  ~CHeadResponder() override { --*m_live; }

 protected:
  void Do() override {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    *m_stack = size;
    for (;;) {
      QvString head;
      ReadRequestHead(head, 4096);
      SendStr("ok\n");
    }
  }

 private:
  std::atomic<int>* m_live;
  std::atomic<size_t>* m_stack;
};

class CHeadService : public CTCPService {
 public:
  ~CHeadService() override { SayBye(); }
  std::atomic<int> live{0};
  std::atomic<size_t> stack{0};

 protected:
  CTCPResponder* CreateResponder() override { return new CHeadResponder(&live, &stack); }
};

class BoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_service.SetPort(vigiltest::FreeTcpPort()); }
  int Connect() { return nettest::ConnectLoopback(m_service.GetPort()); }
  vigiltest::CTestRoot m_root;
  CHeadService m_service;
};

// Clients that connect and say nothing hold at most the cap of responders;
// one more is closed unanswered, and a freed place serves the next client.
TEST_F(BoundsTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
  m_service.SetMaxResponders(4);
  ASSERT_TRUE(m_service.Start());
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(Connect());
    ASSERT_GE(idle.back(), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return m_service.live.load() == 4; }, 5000));
  for (int i = 0; i < 3; ++i) {
    int extra = Connect();
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(ClosedByPeer(extra, 3000));
    close(extra);
  }
  EXPECT_EQ(4, m_service.live.load());

  close(idle.back());
  idle.pop_back();
  ASSERT_TRUE(WaitFor([&] { return m_service.live.load() == 3; }, 5000));
  int fd = Connect();
  ASSERT_GE(fd, 0);
  EXPECT_EQ("ok\n", EchoOf(fd, "GET / HTTP/1.0\r\n\r\n"));
  close(fd);
  for (int f : idle) close(f);
}

// One peer address holds at most its own cap of responders, whatever room
// the service has; another address is still served.
TEST_F(BoundsTest, ConnectionsBeyondThePeerCapAreClosedAtOnce) {
  m_service.SetMaxConnectionsPerPeer(2);
  ASSERT_TRUE(m_service.Start());
  std::vector<int> idle;
  for (int i = 0; i < 2; ++i) {
    idle.push_back(Connect());
    ASSERT_GE(idle.back(), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return m_service.live.load() == 2; }, 5000));
  int extra = Connect();
  ASSERT_GE(extra, 0);
  EXPECT_TRUE(ClosedByPeer(extra, 3000));
  close(extra);
  int other = nettest::ConnectLoopback(m_service.GetPort(), 0x7F000002);
  ASSERT_GE(other, 0);
  EXPECT_EQ("ok\n", EchoOf(other, "GET / HTTP/1.0\r\n\r\n"));
  close(other);
  for (int f : idle) close(f);
}

// A head trickled one byte at a time renews every receive wait; the deadline
// on the whole head still ends it. A slow head that completes in time and a
// second head on the same connection are served.
TEST_F(BoundsTest, RequestHeadHasADeadlineForTheWhole) {
  m_service.SetRequestHeadDeadline(1500);
  ASSERT_TRUE(m_service.Start());

  int slow = Connect();
  ASSERT_GE(slow, 0);
  for (char c : std::string("GET /\r\n\r\n")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    nettest::SendAll(slow, std::string(1, c));
  }
  EXPECT_EQ("ok\n", nettest::ReadIdle(slow, 500));
  EXPECT_EQ("ok\n", EchoOf(slow, "GET /again\r\n\r\n"));
  close(slow);

  int trickle = Connect();
  ASSERT_GE(trickle, 0);
  auto start = Clock::now();
  bool closed = false;
  while (!closed && Clock::now() - start < std::chrono::seconds(12)) {
    nettest::SendAll(trickle, "x");
    closed = ClosedByPeer(trickle, 200);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 6000);
  close(trickle);
  EXPECT_TRUE(WaitFor([&] { return m_service.live.load() == 0; }, 3000));
  EXPECT_LE(m_service.stack.load(), 2 * CTCPResponder::kStackBytes);
  EXPECT_GT(m_service.stack.load(), 0u);
}

// The fixed-page server reads its request through the same deadline.
TEST(WebServerBounds, TricklingClientIsCutOff) {
  vigiltest::CTestRoot root;
  CWebServer web;
  web.SetPort(vigiltest::FreeTcpPort());
  web.SetRequestHeadDeadline(1000);
  ASSERT_TRUE(web.Start());
  int fd = nettest::ConnectLoopback(web.GetPort());
  ASSERT_GE(fd, 0);
  auto start = Clock::now();
  bool closed = false;
  while (!closed && Clock::now() - start < std::chrono::seconds(12)) {
    nettest::SendAll(fd, "G");
    closed = ClosedByPeer(fd, 200);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 6000);
  close(fd);
}

TEST(Service, StartOnAHeldPortFailsWithItsMessage) {
  int port = 0;
  int held = nettest::ListenLoopback(4, &port);
  CLineService service;
  service.SetPort(port);
  // Binding all addresses conflicts with the loopback listener.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(service.Start());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "CTCPService::Start Listen " + std::to_string(port) + " FAIL\n");
  EXPECT_FALSE(service.ServiceStarted());
  close(held);
}

TEST(Service, SayByeOnANeverStartedServiceReturnsAtOnce) {
  CLineService service;
  auto start = Clock::now();
  service.SayBye();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 50);
  EXPECT_FALSE(service.ServiceStarted());
}

TEST(Service, ResponderNotYetRunningCountsAsWorking) {
  std::atomic<int> live{0};
  CLineResponder r(100, &live);
  EXPECT_TRUE(r.IsWorking());
}

}  // namespace
