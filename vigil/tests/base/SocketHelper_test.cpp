#include "base/SocketHelper_linux.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/QvAssert.h"
#include "base/WaitCancel_linux.h"
#include "support/TestRoot.h"
#include "NetTestPeer.h"

namespace {

using nettest::AcceptWithin;
using nettest::CScriptPeer;
using nettest::SendAll;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A connected pair: the helper's end (open through Open) and the raw peer end.
class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int port = 0;
    m_listen = nettest::ListenLoopback(4, &port);
    ASSERT_GE(m_listen, 0);
    m_sock.Open("127.0.0.1", port, 1000);
    ASSERT_TRUE(m_sock.IsOk());
    m_peer = AcceptWithin(m_listen, 1000);
    ASSERT_GE(m_peer, 0);
  }
  void TearDown() override {
    if (m_peer >= 0) close(m_peer);
    close(m_listen);
  }
  void PeerSend(const std::string& text) { SendAll(m_peer, text); }
  void PeerClose() {
    close(m_peer);
    m_peer = -1;
  }
  // Runs op and returns the int it threw, or 12345 when it threw nothing.
  template <typename Op>
  static int Thrown(Op op) {
    try {
      op();
    } catch (int e) {
      return e;
    }
    return 12345;
  }

  int m_listen = -1;
  int m_peer = -1;
  CSocketHelper m_sock;
};

TEST_F(SocketPair, ExactReadWaitsForAllBytesAndCountsPartialOnClose) {
  PeerSend("0123");
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PeerSend("456789");
  });
  char buf[11] = {};
  int got = -1;
  m_sock.Recv(buf, 10, &got, false);
  later.join();
  EXPECT_EQ(got, 10);
  EXPECT_STREQ(buf, "0123456789");

  PeerSend("abc");
  PeerClose();
  EXPECT_EQ(Thrown([&] { m_sock.Recv(buf, 10, &got, false); }), SOCK_ERR_PEER_CLOSED);
  EXPECT_EQ(got, 3);
}

TEST_F(SocketPair, PlainReadOnceReturnsAfterFirstReceive) {
  PeerSend("abcd");
  char buf[10] = {};
  int got = 0;
  m_sock.Recv(buf, 10, &got, true);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
}

// Recv of 10 on a chunk-mode helper whose buffer holds 4: always 10 bytes,
// through the buffer or (bReadOnce) straight into the caller's memory.
TEST_F(SocketPair, ChunkModeCompletesFromBufferThenSocket) {
  m_sock.SetChunkRead(true);
  for (bool readOnce : {false, true}) {
    PeerSend("ABCDEF");
    EXPECT_EQ(m_sock.ReadChar(), 'A');
    EXPECT_EQ(m_sock.ReadChar(), 'B');  // four bytes stay buffered
    std::thread later([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      PeerSend("ghi");
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      PeerSend("jkl");
    });
    char buf[11] = {};
    int got = 0;
    m_sock.Recv(buf, 10, &got, readOnce);
    later.join();
    EXPECT_EQ(got, 10) << readOnce;
    EXPECT_STREQ(buf, "CDEFghijkl") << readOnce;
  }
}

TEST_F(SocketPair, SilentPeerThrowsTimeoutAfterRecvTimeout) {
  m_sock.SetRecvTimeout(200);
  auto start = Clock::now();
  EXPECT_EQ(Thrown([&] { m_sock.ReadChar(); }), SOCK_ERR_TIMEOUT);
  EXPECT_GE(ElapsedMs(start), 190);
  EXPECT_LT(ElapsedMs(start), 1000);
}

TEST_F(SocketPair, ReadDeadlineCapsATricklingPeer) {
  m_sock.SetRecvTimeout(1000);
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      PeerSend("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  m_sock.SetReadDeadline(300);
  QvString head;
  auto start = Clock::now();
  EXPECT_EQ(Thrown([&] { m_sock.ReadUntilLFLF(head, 100000); }), SOCK_ERR_TIMEOUT);
  long took = ElapsedMs(start);
  stop = true;
  trickle.join();
  EXPECT_GE(took, 250);
  EXPECT_LT(took, 900);
  EXPECT_FALSE(head.empty());
}

TEST_F(SocketPair, HeaderBlockEndsAtEveryFormOfEmptyLine) {
  for (const char* block : {"A: 1\r\n\r\n", "A: 1\n\n", "A: 1\r\n\n", "A: 1\n\r\n"}) {
    PeerSend(std::string(block) + "BODY");
    QvString head;
    m_sock.ReadUntilLFLF(head, 2048);
    EXPECT_EQ(head, block);
    char body[4];
    m_sock.Recv(body, 4);
    EXPECT_EQ(std::string(body, 4), "BODY");
  }
}

TEST_F(SocketPair, HeaderBlockLimitCountsTheFinalLineFeed) {
  std::string line(2043, 'h');  // + "\r\n\r\n" = 2047 bytes: accepted
  PeerSend(line + "\r\n\r\n");
  QvString head;
  m_sock.ReadUntilLFLF(head, 2048);
  EXPECT_EQ(head.size(), 2047u);

  PeerSend(line + "h\r\n\r\n");  // 2048 bytes: the limit is reached first
  QvString big;
  EXPECT_EQ(Thrown([&] { m_sock.ReadUntilLFLF(big, 2048); }), SOCK_ERR_LIMIT);
  EXPECT_EQ(big.size(), 2048u);
}

TEST_F(SocketPair, ReadUntilKeepsTheDelimiterAndCountsWholeString) {
  PeerSend("ab\r\n");
  QvString line;
  m_sock.ReadUntil(line, "\r\n", 100);
  EXPECT_EQ(line, "ab\r\n");

  PeerSend("\r\n");  // the delimiter alone ends the first phase
  QvString empty;
  m_sock.ReadUntil(empty, "\r\n", 100);
  EXPECT_EQ(empty, "\r\n");

  PeerSend("0123456789\r\n");
  QvString held("xxxx");  // what the string held counts toward the limit
  EXPECT_EQ(Thrown([&] { m_sock.ReadUntil(held, "\r\n", 10); }), SOCK_ERR_LIMIT);
  EXPECT_EQ(held.size(), 10u);

  QvString none;
  m_sock.ReadUntil(none, "", 10);  // an empty delimiter reads nothing
  EXPECT_TRUE(none.empty());
}

TEST_F(SocketPair, ReadUntilCloseTakesEverythingWithinItsBound) {
  std::string body(300, 'b');
  body[200] = '\0';  // a zero byte ends what is kept of its 128-byte piece
  PeerSend(body);
  PeerClose();
  QvString text;
  m_sock.ReadUntilClose(text, 1000);
  EXPECT_EQ(text, std::string(200, 'b') + std::string(300 - 256, 'b'));
}

TEST_F(SocketPair, ReadUntilCloseThrowsAtItsBound) {
  PeerSend(std::string(100, 'x'));
  PeerClose();
  QvString text;
  EXPECT_EQ(Thrown([&] { m_sock.ReadUntilClose(text, 100); }), SOCK_ERR_LIMIT);
  EXPECT_TRUE(text.empty());
}

TEST_F(SocketPair, ReadUntilCloseIntoBufferStopsBeforeOverrun) {
  std::vector<unsigned char> store(64, 0xEE);
  unsigned char* buf = store.data();
  long size = 60;
  PeerSend(std::string(59, 'y'));
  m_sock.SetRecvTimeout(100);
  EXPECT_EQ(m_sock.ReadUntilClose(buf, size), 59);  // ended by silence
  PeerSend(std::string(60, 'z'));
  PeerClose();
  EXPECT_EQ(Thrown([&] { m_sock.ReadUntilClose(buf, size); }), SOCK_ERR_LIMIT);
  EXPECT_EQ(store[60], 0xEE);
}

TEST_F(SocketPair, ReadStopsAtCountOrQuietlyAtClose) {
  PeerSend(std::string(600, 'r'));
  QvString text;
  int got = 0;
  m_sock.Read(text, 500, &got);
  EXPECT_EQ(got, 500);
  EXPECT_EQ(text.size(), 500u);
  PeerClose();
  QvString rest;
  m_sock.Read(rest, 500, &got);
  EXPECT_EQ(got, 100);
}

TEST_F(SocketPair, SendsStringsAndLines) {
  m_sock.SendStr(static_cast<LPCTSTR>(nullptr));
  m_sock.SendStrln(QvString());
  m_sock.SendStr("abc");
  m_sock.Send(QvString("hello"), 3);
  unsigned long words[2] = {1, 2};
  m_sock.Send(words, 2);
  EXPECT_EQ(nettest::ReadIdle(m_peer, 100), std::string("\r\nabchel\x01\x00", 10));
}

TEST_F(SocketPair, SendToClosedPeerThrowsInsteadOfSignalling) {
  PeerClose();
  std::string big(1 << 20, 's');
  int thrown = Thrown([&] {
    for (int i = 0; i < 50; ++i) m_sock.SendStr(big.c_str());
  });
  EXPECT_TRUE(thrown == EPIPE || thrown == ECONNRESET) << thrown;
}

// Whether a peer is still there, without reading: data waiting is not an
// end, nor is a peer that shut its sending half (it has said all it will and
// still reads); a reset is. A peer that closed looks like one that finished
// sending until a reply is written: it resets the connection instead of
// taking it.
TEST(SocketHelper, PeerEndedTellsAPeerThatLeftFromOneThatFinishedSending) {
  enum Peer { kSending, kFinished, kClosed, kReset };
  const struct {
    Peer peer;
    const char* name;
    bool endedBeforeReply;
    bool leftAfterReply;
  } cases[] = {
      {kSending, "still sending", false, false},
      {kFinished, "finished sending", false, false},
      {kClosed, "closed", false, true},
      {kReset, "reset", true, true},
  };
  const std::string request = "USERLOGIN qvpp://x/ QVPP/1.0\r\n\r\n";
  const std::string reply = "QVPP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
  for (const auto& c : cases) {
    int port = 0;
    const int lfd = nettest::ListenLoopback(4, &port);
    ASSERT_GE(lfd, 0);
    CSocketHelper sock;
    sock.Open("127.0.0.1", port, 1000);
    ASSERT_TRUE(sock.IsOk());
    int peer = AcceptWithin(lfd, 1000);
    ASSERT_GE(peer, 0);
    nettest::SendAll(peer, request);
    ASSERT_TRUE(sock.ReadSelect(1000)) << c.name;
    EXPECT_FALSE(sock.PeerEnded()) << c.name << ": data only";
    if (c.peer == kFinished) ASSERT_EQ(0, shutdown(peer, SHUT_WR));
    if (c.peer == kReset) {
      const linger abort = {1, 0};
      ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)));
    }
    if (c.peer == kClosed || c.peer == kReset) {
      close(peer);
      peer = -1;
    }
    // Its end has come in, whatever it was; the request still unread.
    if (c.peer != kSending) {
      pollfd p{static_cast<int>(sock.GetSocket()), POLLRDHUP, 0};
      const auto start = Clock::now();
      while (poll(&p, 1, 0) <= 0 && ElapsedMs(start) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_NE(p.revents & (POLLRDHUP | POLLHUP), 0) << c.name;
    }
    EXPECT_EQ(sock.PeerEnded(), c.endedBeforeReply) << c.name;
    if (!c.endedBeforeReply) sock.SendStr(reply.c_str());
    EXPECT_EQ(sock.PeerLeftAfterReply(2000), c.leftAfterReply) << c.name;
    EXPECT_EQ(sock.PeerEnded(), c.leftAfterReply) << c.name << ", after the reply";
    if (peer >= 0) {
      EXPECT_EQ(nettest::ReadIdle(peer, 50), reply) << c.name << " reads its answer";
      close(peer);
    }
    close(lfd);
  }
  CSocketHelper none;
  EXPECT_FALSE(none.PeerEnded());
  EXPECT_FALSE(none.PeerLeftAfterReply(0));
}

TEST_F(SocketPair, PeerAddressOfConnectedAndUnconnected) {
  QvString addr;
  m_sock.GetPeerAddress(addr);
  EXPECT_EQ(addr, "127.0.0.1");
  CSocketHelper none;
  none.GetPeerAddress(addr);
  EXPECT_EQ(addr, "255.255.255.255");
}

// Waits use poll, so descriptors above the select() limit work.
TEST_F(SocketPair, HandlesAboveTheSelectLimitWork) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_max < 1600) GTEST_SKIP() << "descriptor limit below 1600";
  if (lim.rlim_cur < 1600) {
    lim.rlim_cur = 1600;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  int high = dup2(static_cast<int>(m_sock.GetSocket()), 1500);
  ASSERT_EQ(high, 1500);
  CSocketHelper wrap(static_cast<SOCKET>(high), false);
  wrap.SetRecvTimeout(500);
  PeerSend("Q");
  EXPECT_TRUE(wrap.ReadSelect(500));
  EXPECT_EQ(wrap.ReadChar(), 'Q');
  wrap.Close();
}

// The receive's limits hold whether it waits in a poll or inside the
// system receive (a camera stream's socket): the receive time-out, the read
// deadline, and a shutdown from another thread ending a waiting receive.
TEST_F(SocketPair, BothWaysOfWaitingKeepTheLimits) {
  for (bool inReceive : {false, true}) {
    SCOPED_TRACE(inReceive ? "in the receive" : "in a poll");
    m_sock.SetWaitInReceive(inReceive);
    EXPECT_EQ(m_sock.WaitsInReceive(), inReceive);

    m_sock.SetRecvTimeout(200);
    auto start = Clock::now();
    EXPECT_EQ(Thrown([&] { m_sock.ReadChar(); }), SOCK_ERR_TIMEOUT);
    EXPECT_GE(ElapsedMs(start), 190);
    EXPECT_LT(ElapsedMs(start), 1000);

    // What is there comes at once, also after a time-out.
    PeerSend("ab");
    start = Clock::now();
    EXPECT_EQ(m_sock.ReadChar(), 'a');
    EXPECT_EQ(m_sock.ReadChar(), 'b');
    EXPECT_LT(ElapsedMs(start), 100);

    // The deadline cuts the time-out, and once passed fails at once.
    m_sock.SetRecvTimeout(5000);
    m_sock.SetReadDeadline(150);
    start = Clock::now();
    EXPECT_EQ(Thrown([&] { m_sock.ReadChar(); }), SOCK_ERR_TIMEOUT);
    EXPECT_GE(ElapsedMs(start), 140);
    EXPECT_LT(ElapsedMs(start), 1000);
    PeerSend("c");
    EXPECT_EQ(Thrown([&] { m_sock.ReadChar(); }), SOCK_ERR_TIMEOUT);
    m_sock.ClearReadDeadline();
    EXPECT_EQ(m_sock.ReadChar(), 'c');
  }
  // Last, with the wait inside the receive: a shutdown ends it at once.
  m_sock.SetRecvTimeout(20000);
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_sock.Shutdown();
  });
  auto start = Clock::now();
  EXPECT_EQ(Thrown([&] { m_sock.ReadChar(); }), SOCK_ERR_PEER_CLOSED);
  EXPECT_LT(ElapsedMs(start), 2000);
  stopper.join();
}

// A thread whose waits are cancellable keeps the poll: raising its cancel
// ends a receive at once, the socket set to wait in its receives or not.
TEST_F(SocketPair, AWaitCancelStillEndsTheReceive) {
  m_sock.SetWaitInReceive(true);
  m_sock.SetRecvTimeout(20000);
  CQvWaitCancel cancel;
  std::atomic<int> thrown{12345};
  std::atomic<long> took{-1};
  std::thread reader([&] {
    QvSetThreadWaitCancel(&cancel);
    EXPECT_FALSE(m_sock.WaitsInReceive());
    auto start = Clock::now();
    thrown = Thrown([&] { m_sock.ReadChar(); });
    took = ElapsedMs(start);
    QvSetThreadWaitCancel(nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cancel.Set(true);
  reader.join();
  EXPECT_EQ(thrown.load(), SOCK_ERR_TIMEOUT);
  EXPECT_LT(took.load(), 2000);
}

// Waiting inside the receive needs a blocking handle; sends keep the stall
// bound of the non-blocking one it was, and a handle handed away gets its
// own modes back.
TEST_F(SocketPair, AHandleMadeBlockingForReceivesKeepsItsSendsAndModes) {
  const int fd = static_cast<int>(m_sock.GetSocket());
  ASSERT_NE(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);  // opened with a connect bound
  m_sock.SetWaitInReceive(true);
  m_sock.SetRecvTimeout(3000);
  PeerSend("x");
  EXPECT_EQ(m_sock.ReadChar(), 'x');
  EXPECT_EQ(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);

  // The peer never reads: a send stalls, and fails within its bound.
  std::string big(1 << 20, 's');
  auto start = Clock::now();
  int thrown = Thrown([&] {
    for (int i = 0; i < 64; ++i) m_sock.SendStr(big.c_str());
  });
  EXPECT_TRUE(thrown == EAGAIN || thrown == EWOULDBLOCK) << thrown;
  EXPECT_LT(ElapsedMs(start), 5000);

  SOCKET handed = INVALID_SOCKET;
  m_sock.Delegate(handed);
  EXPECT_NE(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);
  timeval tv{1, 1};
  socklen_t len = sizeof(tv);
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec, 0);
  EXPECT_EQ(tv.tv_usec, 0);
  close(fd);
}

TEST(SocketHelper, OwnershipAssignDelegateClose) {
  vigiltest::CTestRoot root;
  int port = 0;
  int lfd = nettest::ListenLoopback(4, &port);
  {
    CSocketHelper owner;
    owner.Open("localhost", port, 500);
    ASSERT_TRUE(owner.IsOk());
    SOCKET s = INVALID_SOCKET;
    owner.Delegate(s);
    EXPECT_TRUE(owner.IsOk());
    CSocketHelper other(s, false);  // wraps without owning
    {
      CSocketHelper taker;
      taker.Assign(s);
    }                                                    // the taker owned and closed it
    EXPECT_EQ(fcntl(static_cast<int>(s), F_GETFD), -1);  // gone
    owner.Close();                                       // EBADF: silent
    EXPECT_FALSE(owner.IsOk());
  }
  EXPECT_TRUE(vigiltest::ReadFile(QvAssertLogPath()).empty());

  CSocketHelper twice;
  twice.Open("127.0.0.1", port, 500);
  ASSERT_TRUE(twice.IsOk());
  SOCKET first = twice.GetSocket();
  twice.Open("127.0.0.1", port, 500);  // holds one already: a failed check
  EXPECT_EQ(twice.GetSocket(), first);
  EXPECT_NE(vigiltest::ReadFile(QvAssertLogPath()).find("ASSERT fail"), std::string::npos);
  close(lfd);
}

TEST(SocketHelper, ConnectRefusedFailsQuietly) {
  int port = vigiltest::FreeTcpPort();
  CSocketHelper sock;
  sock.Open("127.0.0.1", port, 500);
  EXPECT_FALSE(sock.IsOk());
  sock.Open("127.0.0.1", port);  // blocking form
  EXPECT_FALSE(sock.IsOk());
}

// A listener whose accept queue is full drops new connection attempts, so
// the connect time-out can be shown on loopback.
TEST(SocketHelper, ConnectTimesOutOnAFullBacklog) {
  int port = 0;
  int lfd = nettest::ListenLoopback(0, &port);
  std::vector<int> fillers;
  for (int i = 0; i < 16; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    fillers.push_back(fd);
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 100) == 0) break;  // this one hangs: the queue is full
  }
  CSocketHelper sock;
  auto start = Clock::now();
  sock.Open("127.0.0.1", port, 300);
  long took = ElapsedMs(start);
  EXPECT_FALSE(sock.IsOk());
  EXPECT_GE(took, 280);
  EXPECT_LT(took, 1000);
  for (int fd : fillers) close(fd);
  close(lfd);
}

TEST(SocketHelper, ListenOnAHeldPortFails) {
  int port = 0;
  int held = nettest::ListenLoopback(4, &port);
  CSocketHelper sock;
  EXPECT_FALSE(sock.Listen(port, 10));
  EXPECT_FALSE(sock.IsOk());
  close(held);
  EXPECT_TRUE(sock.Listen(port, 10));
  EXPECT_TRUE(sock.IsOk());
}

TEST(SocketHelper, OutOfBandDataMakesAReceiveThrowTimeout) {
  CScriptPeer peer([](int lfd) {
    int fd = AcceptWithin(lfd, 2000);
    send(fd, "!", 1, MSG_OOB);
    nettest::ReadIdle(fd, 1000);
    close(fd);
  });
  CSocketHelper sock;
  sock.Open("127.0.0.1", peer.Port(), 500);
  ASSERT_TRUE(sock.IsOk());
  sock.SetRecvTimeout(1000);
  int thrown = 12345;
  try {
    sock.ReadChar();
  } catch (int e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, SOCK_ERR_TIMEOUT);
  sock.Close();
}

struct OptionCase {
  const char* header;
  const char* key;
  bool found;
  int value;
};

TEST(HeaderParsers, NumbersFromAHeaderBlock) {
  const OptionCase cases[] = {
      {"RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n", "CSeq:", true, 7},
      {"RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n", "Session:", false, -99},
      {"CSeq: abc\r\n", "CSeq:", false, 0},
      {"Content-Length: 42\r\n", "Length:", true, 42},  // found inside a longer key
      {"A:-3", "A:", true, -3},
  };
  for (const OptionCase& c : cases) {
    int v = -99;
    EXPECT_EQ(GetOptionAsInt(c.header, c.key, v), c.found) << c.header;
    EXPECT_EQ(v, c.value) << c.header;
  }
  DWORD dw = 5;
  EXPECT_TRUE(GetOptionAsDWORD("Len: 4000000000\r\n", "Len:", dw));
  EXPECT_EQ(dw, 4000000000u);
  unsigned long long big = 0;
  EXPECT_TRUE(GetOptionAsDWORD64("Ts: 12345678901234\r\n", "Ts:", big));
  EXPECT_EQ(big, 12345678901234ull);
  float f = 0;
  EXPECT_TRUE(GetOptionAsFloat("Scale: 1.5\r\n", "Scale:", f));
  EXPECT_FLOAT_EQ(f, 1.5f);
  int b = 0;
  EXPECT_TRUE(GetOptionAsBOOL("On: 3\r\n", "On:", b));
  EXPECT_EQ(b, 3);
  b = 9;
  EXPECT_FALSE(GetOptionAsBOOL("Off: 3\r\n", "On:", b));
  EXPECT_EQ(b, 9);
}

TEST(HeaderParsers, WordsAndLines) {
  QvString s;
  EXPECT_TRUE(GetOptionAsString("Transport: TCP;unicast\r\n", "Transport:", s));
  EXPECT_EQ(s, "TCP");
  EXPECT_TRUE(GetOptionAsStringLine("Transport: TCP;unicast\r\n", "Transport:", s));
  EXPECT_EQ(s, "TCP;unicast");
  EXPECT_TRUE(GetOptionAsString("Session:   abc", "Session:", s));  // value ends the text
  EXPECT_EQ(s, "abc");
  EXPECT_TRUE(GetOptionAsStringLine("Server: a b c", "Server:", s));
  EXPECT_EQ(s, "a b c");
  s = "kept";
  EXPECT_FALSE(GetOptionAsString("Other: x", "Session:", s));
  EXPECT_EQ(s, "kept");
}

}  // namespace
