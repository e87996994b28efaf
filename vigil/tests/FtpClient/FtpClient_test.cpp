// The FTP client against pyftpdlib on loopback: uploads that arrive intact
// in both connection modes, the protocol's corner cases as one table over
// scripted servers, and every wait bounded when the server stalls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "FtpClient/FtpClient.h"
#include "FtpClient/FtpPeer.h"
#include "support/TestRoot.h"

namespace {

using ftptest::FtpPeer;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class FtpClientTest : public ::testing::Test {
 protected:
  FtpClientTest() : m_serve(m_root.Path("/serve")), m_local(m_root.Path("/local")) {
    vigiltest::MakeDirs(m_serve);
    vigiltest::MakeDirs(m_local);
    m_saved = FtpGetTimings();
    PatientWaits();
  }
  // On a loaded machine the server (a Python process among many busy ones)
  // may take over a second to answer, or to take in a chunk of a MiB, and a
  // short limit would end the connection: what is not about the limits
  // waits up to 15 s for every answer and every byte.
  static void PatientWaits() { FtpSetTimings(FtpTimings{5000, 300, 15000, 15000, 50, 15000}); }
  // Short rounds and limits, set just before the wait a case is about, keep
  // the stalled-server cases quick: an unanswered command ends after three
  // rounds of 0.2 s.
  static void ShortLimits() { FtpSetTimings(FtpTimings{200, 300, 2000, 1500, 50, 1500}); }
  ~FtpClientTest() override {
    if (m_conn != nullptr) FtpQuit(m_conn);
    FtpSetTimings(m_saved);
  }

  // Connects and logs in to peer; false on failure.
  bool Open(FtpPeer& peer) {
    if (!peer.Ok() || !FtpConnect("127.0.0.1", peer.Port(), &m_conn)) return false;
    return FtpLogin(ftptest::kUser, ftptest::kPassword, m_conn) != 0;
  }
  std::string Local(const std::string& name, size_t bytes) {
    std::string data(bytes, '\0');
    std::mt19937 rng(static_cast<unsigned>(bytes));
    for (char& c : data) c = static_cast<char>(rng());
    const std::string path = m_local + "/" + name;
    vigiltest::WriteFile(path, data);
    return path;
  }

  vigiltest::CTestRoot m_root;
  std::string m_serve, m_local;
  FtpTimings m_saved;
  netbuf* m_conn = nullptr;
};

// Files of zero bytes, one byte, exactly one chunk and several chunks arrive
// byte for byte, over passive and port-mode data connections, into folders
// the client made.
TEST_F(FtpClientTest, UploadsArriveIntactInBothConnectionModes) {
  FtpPeer peer(m_serve);
  ASSERT_TRUE(Open(peer));
  ASSERT_TRUE(FtpMkdir("/a", m_conn));
  ASSERT_TRUE(FtpMkdir("/a/b", m_conn));
  for (int mode : {FTPLIB_PASSIVE, FTPLIB_PORT}) {
    ASSERT_TRUE(FtpOptions(FTPLIB_CONNMODE, mode, m_conn));
    for (size_t size : {size_t{0}, size_t{1}, size_t{FTPLIB_BUFSIZ}, size_t{2 * FTPLIB_BUFSIZ + 777}}) {
      const std::string name = "f" + std::to_string(mode) + "_" + std::to_string(size);
      const std::string local = Local(name, size);
      SCOPED_TRACE(name);
      EXPECT_EQ(1, FtpPut(local.c_str(), ("/a/b/" + name).c_str(), FTPLIB_IMAGE, m_conn));
      EXPECT_EQ(vigiltest::ReadFile(local), vigiltest::ReadFile(m_serve + "/a/b/" + name));
    }
  }
  EXPECT_EQ(0, FtpOptions(FTPLIB_CONNMODE, 3, m_conn));
  // The folder exists already: refused, and the reply stays for the caller.
  EXPECT_EQ(0, FtpMkdir("/a", m_conn));
  EXPECT_EQ('5', FtpLastResponse(m_conn)[0]);
  EXPECT_TRUE(FtpChdir("/a/b", m_conn));
  EXPECT_TRUE(FtpDelete("f1_1", m_conn));
  EXPECT_FALSE(vigiltest::FileExists(m_serve + "/a/b/f1_1"));
}

// One case of the protocol table: how the server behaves, what the client
// does, and what must come of it.
struct ProtocolCase {
  const char* name;
  std::vector<std::string> server;
  // Runs after connect (and login unless noLogin); returns the result.
  std::function<int(netbuf*, const std::string& local)> action;
  int result;
  const char* responseStart;  // FtpLastResponse starts with it ("" = any)
  const char* mustSend;       // a command the server must have got ("" = none)
  const char* mustNotSend;    // a command it must not have got ("" = none)
  bool noLogin;
};

int PutOneChunk(netbuf* c, const std::string& local) { return FtpPut(local.c_str(), "/up.bin", FTPLIB_IMAGE, c); }

int CancelAfterFirstChunk(long, long, void*) { return 1; }

TEST_F(FtpClientTest, ProtocolCornerCases) {
  const std::string long249(249, 'd'), long250(250, 'd');
  const std::vector<ProtocolCase> cases = {
      {"a greeting of several lines is read whole; the last line stays",
       {"--multiline-banner"},
       [](netbuf*, const std::string&) { return 1; },
       1,
       "220 vigil test server ready\n",
       "",
       "",
       true},
      {"USER answered 230: logged in without PASS",
       {"--user-ok"},
       [](netbuf* c, const std::string&) { return FtpLogin(ftptest::kUser, "unused", c); },
       1,
       "230",
       "USER",
       "PASS",
       true},
      {"a USER that gets no reply fails (the greeting's 220 is no answer to it)",
       {"--silent", "USER"},
       [](netbuf* c, const std::string&) {
         ShortLimits();
         return FtpLogin(ftptest::kUser, ftptest::kPassword, c);
       },
       0,
       "no reply",
       "USER",
       "PASS",
       true},
      {"a refused login fails",
       {"--refuse-login"},
       [](netbuf* c, const std::string&) { return FtpLogin(ftptest::kUser, ftptest::kPassword, c); },
       0,
       "530",
       "PASS",
       "",
       true},
      {"user name over 57 characters: refused without sending",
       {},
       [](netbuf* c, const std::string&) { return FtpLogin(std::string(58, 'u').c_str(), "p", c); },
       0,
       "",
       "",
       "USER",
       true},
      {"MKD with a 250-character path: refused without sending",
       {},
       [&](netbuf* c, const std::string&) { return FtpMkdir(long250.c_str(), c); },
       0,
       "",
       "",
       "MKD",
       false},
      {"MKD with a 249-character path is sent; its over-long reply leaves the next one in step",
       {},
       [&](netbuf* c, const std::string&) { return FtpMkdir(long249.c_str(), c) && FtpChdir(long249.c_str(), c); },
       1,
       "250",
       "MKD",
       "",
       false},
      {"a refused CWD leaves the server's line with its line feed",
       {},
       [](netbuf* c, const std::string&) { return FtpChdir("/missing", c); },
       0,
       "550",
       "CWD",
       "",
       false},
      {"a PASV reply without \"(\" fails the upload before STOR",
       {"--pasv-no-paren"},
       PutOneChunk,
       0,
       "227",
       "PASV",
       "STOR",
       false},
      {"a PASV reply naming another address: the data goes to the server itself",
       {"--masquerade", "127.0.0.2"},
       PutOneChunk,
       1,
       "226",
       "STOR",
       "",
       false},
      {"a STOR refused with 550 fails", {"--refuse-stor", "up.bin"}, PutOneChunk, 0, "550", "STOR", "", false},
      {"a connection closed mid-STOR fails", {"--close-stor", "up.bin"}, PutOneChunk, 0, "", "STOR", "", false},
      {"a cancel after the first chunk closes the transfer and reads its reply",
       {},
       [](netbuf* c, const std::string& local) {
         c->putcb = CancelAfterFirstChunk;
         const int r = FtpPut(local.c_str(), "/up.bin", FTPLIB_IMAGE, c);
         c->putcb = nullptr;
         // The control connection is in step: the next command gets its own reply.
         return r == 0 && FtpMkdir("/after", c) ? 0 : -1;
       },
       0,
       "257",
       "MKD /after",
       "",
       false},
      {"replies split over two reads are handed out whole",
       {"--split-replies"},
       [](netbuf* c, const std::string&) { return FtpMkdir("/split", c); },
       1,
       "257",
       "MKD",
       "",
       false},
  };
  const std::string local = Local("chunks.bin", 3 * FTPLIB_BUFSIZ);
  for (const ProtocolCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    PatientWaits();
    FtpPeer peer(m_serve, pc.server);
    ASSERT_TRUE(peer.Ok());
    netbuf* c = nullptr;
    ASSERT_EQ(1, FtpConnect("127.0.0.1", peer.Port(), &c));
    if (!pc.noLogin) {
      ASSERT_EQ(1, FtpLogin(ftptest::kUser, ftptest::kPassword, c));
    }
    EXPECT_EQ(pc.result, pc.action(c, local));
    const std::string response = FtpLastResponse(c);
    EXPECT_EQ(0u, response.find(pc.responseStart)) << response;
    if (*pc.responseStart != '\0') {
      EXPECT_EQ('\n', response.back()) << response;
    }
    FtpQuit(c);
    peer.Stop();
    if (*pc.mustSend) {
      EXPECT_GT(peer.CountCommands(pc.mustSend), 0u) << peer.Script().All();
    }
    if (*pc.mustNotSend) {
      EXPECT_EQ(0u, peer.CountCommands(pc.mustNotSend)) << peer.Script().All();
    }
  }
}

// A reply split at any byte (inside its code, after it, before or inside
// the closing CR LF): when its rest comes within the wait's limit it is
// handed out whole; when the rest comes only after the limit (1 s after
// the piece here), the reply is not handed out at all: an error text and a
// connection that fails from then on, never a piece, or a piece made to
// look whole, taken for the reply.
TEST_F(FtpClientTest, ASplitReplyIsHandedOutWholeOrNotAtAll) {
  const std::vector<int> splits = {1, 3, 4, -2, -1};
  std::string at;
  for (int s : splits) at += (at.empty() ? "" : ",") + std::to_string(s);
  const auto whole = [](const std::string& dir) { return "257 \"" + dir + "\" directory created.\n"; };
  {
    SCOPED_TRACE("the rest within the limit");
    FtpPeer peer(m_serve, {"--split-replies", "--split-only", "MKD", "--split-at", at});
    ASSERT_TRUE(Open(peer));
    for (size_t i = 0; i < splits.size(); ++i) {
      const std::string dir = "/whole" + std::to_string(i);
      SCOPED_TRACE("split at " + std::to_string(splits[i]));
      EXPECT_EQ(1, FtpMkdir(dir.c_str(), m_conn));
      EXPECT_EQ(whole(dir), FtpLastResponse(m_conn));
    }
    FtpQuit(m_conn);
    m_conn = nullptr;
    peer.Stop();
    EXPECT_EQ(splits.size(), peer.Script().Count("SPLIT ")) << peer.Script().All();
  }
  SCOPED_TRACE("the rest after the limit");
  FtpPeer peer(m_serve, {"--split-replies", "--split-only", "MKD", "--split-at", at, "--split-pause", "1"});
  ASSERT_TRUE(peer.Ok());
  for (size_t i = 0; i < splits.size(); ++i) {
    const std::string dir = "/cut" + std::to_string(i);
    SCOPED_TRACE("split at " + std::to_string(splits[i]));
    PatientWaits();
    netbuf* c = nullptr;
    ASSERT_EQ(1, FtpConnect("127.0.0.1", peer.Port(), &c));
    ASSERT_EQ(1, FtpLogin(ftptest::kUser, ftptest::kPassword, c));
    ShortLimits();
    const int r = FtpMkdir(dir.c_str(), c);
    const std::string response = FtpLastResponse(c);
    if (r == 1) {
      // Only a client held up past the pause may see the rest in time.
      EXPECT_EQ(whole(dir), response);
    } else {
      EXPECT_EQ("no reply from the server\n", response);
      EXPECT_EQ(0, FtpChdir("/", c));
    }
    FtpClose(c);  // no QUIT: the server may still be in its pause
  }
  peer.Stop();
  EXPECT_EQ(splits.size(), peer.Script().Count("SPLIT ")) << peer.Script().All();
}

// A port outside 1..65535 means 21 (a server of its own on 127.0.0.21:21).
TEST_F(FtpClientTest, PortsOutOfRangeMeanPort21) {
  FtpPeer peer(m_serve, {"--host", "127.0.0.21", "--port", "21"});
  if (!peer.Ok()) GTEST_SKIP() << "port 21 of 127.0.0.21 is not free";
  for (int port : {0, 70000, -5}) {
    netbuf* c = nullptr;
    ASSERT_EQ(1, FtpConnect("127.0.0.21", port, &c)) << port;
    FtpQuit(c);
  }
  netbuf* c = nullptr;
  EXPECT_EQ(0, FtpConnect("no-such-host.invalid", 21, &c));
}

// The password never shows in the debug echo.
TEST_F(FtpClientTest, TheDebugEchoMasksThePassword) {
  FtpPeer peer(m_serve);
  ftplib_debug = 3;
  testing::internal::CaptureStderr();
  const bool ok = Open(peer);
  const std::string echo = testing::internal::GetCapturedStderr();
  ftplib_debug = 0;
  ASSERT_TRUE(ok);
  EXPECT_NE(std::string::npos, echo.find("USER nvr\n"));
  EXPECT_NE(std::string::npos, echo.find("PASS ****\n"));
  EXPECT_EQ(std::string::npos, echo.find(ftptest::kPassword));
  EXPECT_EQ(std::string::npos, std::string(FtpLastResponse(m_conn)).find(ftptest::kPassword));
}

int g_idleCalls = 0;
int StopAtOnce(netbuf*, int, void*) {
  ++g_idleCalls;
  return 0;
}

// A server that never answers or stops reading holds no call past its limit
// (an unanswered command: three control rounds, 0.6 s here; an upload: the
// stall limit, 1.5 s); an idle callback that answers 0 ends the wait sooner.
TEST_F(FtpClientTest, StalledServersEndEveryWaitAtItsLimit) {
  struct StallCase {
    const char* name;
    std::vector<std::string> server;
    bool idleStop;
    long minMs, maxMs;
  };
  const std::vector<StallCase> cases = {
      {"an unanswered command ends after three control rounds", {"--silent", "MKD"}, false, 550, 1400},
      {"an unanswered command ends when the idle callback says so", {"--silent", "MKD"}, true, 0, 1000},
      {"an upload the server stops reading ends at the limit", {"--stall-stor", "big"}, false, 1400, 6000},
      {"an upload the server stops reading ends when the idle callback says so",
       {"--stall-stor", "big"},
       true,
       0,
       2500},
  };
  // Far more than the socket buffers hold.
  const std::string big = Local("big.bin", 48 * FTPLIB_BUFSIZ);
  for (const StallCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    FtpPeer peer(m_serve, sc.server);
    netbuf* c = nullptr;
    ASSERT_EQ(1, FtpConnect("127.0.0.1", peer.Port(), &c));
    ASSERT_EQ(1, FtpLogin(ftptest::kUser, ftptest::kPassword, c));
    ShortLimits();
    g_idleCalls = 0;
    if (sc.idleStop) FtpOptions(FTPLIB_CALLBACK, reinterpret_cast<long>(StopAtOnce), c);
    const Clock::time_point t0 = Clock::now();
    const int r = sc.server[0] == "--silent" ? FtpMkdir("/x", c) : FtpPut(big.c_str(), "/big.bin", FTPLIB_IMAGE, c);
    const long took = ElapsedMs(t0);
    EXPECT_EQ(0, r);
    EXPECT_LT(took, sc.maxMs);
    EXPECT_GE(took, sc.minMs);
    if (sc.idleStop) {
      EXPECT_GT(g_idleCalls, 0);
    }
    FtpClose(c);  // no QUIT: the server is not listening
    PatientWaits();
  }
}

// A greeting that never ends, fast or one byte at a time, fails the connect
// at the reply's size or its deadline (1.5 s here), and leaves no fragment
// of itself to be taken for a reply.
TEST_F(FtpClientTest, AReplyEndsAtItsSizeOrDeadline) {
  const struct {
    const char* name;
    std::vector<std::string> server;
    const char* response;
  } cases[] = {
      {"endless lines", {"--endless-banner"}, "reply too long"},
      {"one byte every 0.3 s", {"--trickle-banner", "0.3"}, "no reply"},
  };
  ShortLimits();
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    FtpPeer peer(m_serve, rc.server);
    ASSERT_TRUE(peer.Ok());
    netbuf* c = nullptr;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(0, FtpConnect("127.0.0.1", peer.Port(), &c));
    EXPECT_LT(ElapsedMs(t0), 3000);
    EXPECT_EQ(nullptr, c);
  }
  // After a command, the same: the connection fails from then on.
  FtpPeer peer(m_serve, {"--silent", "MKD"});
  PatientWaits();
  ASSERT_TRUE(Open(peer));
  ShortLimits();
  EXPECT_EQ(0, FtpMkdir("/x", m_conn));
  EXPECT_EQ(0u, std::string(FtpLastResponse(m_conn)).find("no reply")) << FtpLastResponse(m_conn);
  EXPECT_EQ(0, FtpChdir("/", m_conn));
  EXPECT_EQ('\n', std::string(FtpLastResponse(m_conn)).back());
}

// Soak, on request only (VIGIL_FTP_SOAK_S=600): a greeting trickled one byte
// every 2 s, connected to again and again with the shipped timings; every
// connect ends within the reply deadline, and an honest server still serves.
TEST_F(FtpClientTest, TrickleSoak) {
  const char* env = getenv("VIGIL_FTP_SOAK_S");
  if (env == nullptr || atoi(env) <= 0) GTEST_SKIP() << "set VIGIL_FTP_SOAK_S to run";
  FtpSetTimings(m_saved);
  const long soakMs = atol(env) * 1000L;
  FtpPeer peer(m_serve, {"--trickle-banner", "2"});
  ASSERT_TRUE(peer.Ok());
  const Clock::time_point start = Clock::now();
  long longest = 0, shortest = 1L << 30;
  int attempts = 0;
  while (ElapsedMs(start) < soakMs) {
    netbuf* c = nullptr;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(0, FtpConnect("127.0.0.1", peer.Port(), &c));
    const long took = ElapsedMs(t0);
    longest = std::max(longest, took);
    shortest = std::min(shortest, took);
    ++attempts;
  }
  printf("soak: %d connects in %ld ms, each %ld..%ld ms\n", attempts, ElapsedMs(start), shortest, longest);
  EXPECT_LE(longest, m_saved.replyLimitMs + 2500);
  FtpPeer honest(m_serve);
  EXPECT_TRUE(Open(honest));
}

}  // namespace
