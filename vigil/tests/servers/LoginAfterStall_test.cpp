// Logins that reach the real daemon after it was held up (SIGSTOP, as a
// slow disk, swap or a paused machine would hold it): the kernel queues
// the viewers' connections meanwhile, and a viewer that gave up has closed
// its own before the daemon reads its request. Such a login makes no
// session on either server, so the viewers that are still there get in;
// the playback server's "MaxUser" holds for logins that come together.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/PathConst.h"
#include "core/DaemonProcess.h"
#include "core/UserAccount.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"

namespace {

using coretest::CDaemonProcess;
using vigiltest::CQvspClient;
using vigiltest::CTestRoot;
using vigiltest::QvspReply;

constexpr const char* kPassword = "stall-pw";
constexpr int kMaxUser = 2;

bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A USERLOGIN of the administrator, the password bytes after the head.
std::string LoginRequest(bool playback, int cseq, const std::string& extra) {
  std::string scrambled = kPassword;
  CUserAccount::Crypt(&scrambled[0], static_cast<DWORD>(scrambled.size()), nullptr, 0);
  const std::string headers =
      "Username: admin\r\nPassword-Length: " + std::to_string(scrambled.size()) + "\r\n" + extra;
  return vigiltest::QvspRequestText("USERLOGIN", playback ? "qvpp://127.0.0.1/" : "qvsp://127.0.0.1/",
                                    playback ? "QVPP/1.0" : "QVSP/1.0", cseq, headers) +
         scrambled;
}

// The daemon's threads now (/proc), -1 when it cannot be read.
int ThreadCount(int pid) {
  const std::string status = vigiltest::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\nThreads:");
  return at == std::string::npos ? -1 : std::stoi(status.substr(at + 9));
}

// Lines of every "vorn.log" of the store that hold text.
int LogLinesWith(const CTestRoot& root, const std::string& text) {
  std::string out;
  vigiltest::RunCommand("cat " + root.Path("/mnt/HD/HD_a2/VIDEODATA") + "/*/vorn.log 2>/dev/null", &out);
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

class LoginAfterStallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vigiltest::WriteAdminAccount(m_root, kPassword));
    m_daemon.playbackSettings = "MaxUser=" + std::to_string(kMaxUser) + "\n";
    m_daemon.WriteServerSettings();
    ASSERT_TRUE(m_daemon.StartServing()) << m_daemon.Output();
  }

  // Holds the daemon, runs queue (the connections the kernel takes in
  // meanwhile), and lets it go on; returns once every request of those
  // connections has been served: a probe queued last is answered (so each
  // of them has been taken up before it), and the threads they took ended.
  void HeldWhile(const std::function<void()>& queue, bool playback) {
    const int idle = ThreadCount(m_daemon.Pid());
    ASSERT_GT(idle, 0);
    const int port = playback ? m_daemon.playbackPort : m_daemon.livePort;
    m_daemon.Signal(SIGSTOP);
    queue();
    CQvspClient probe(port);
    ASSERT_TRUE(probe.Connected());
    ASSERT_TRUE(probe.Send(playback ? vigiltest::QvspRequestText("QUERYIFALIVE", "qvpp://127.0.0.1/", "QVPP/2.0", 99,
                                                                 "User-Session-No: 1\r\n")
                                    : vigiltest::QvspRequestText("QUERYSERVER", "qvsp://127.0.0.1/", "QVSP/1.0", 99)));
    m_daemon.Signal(SIGCONT);
    const QvspReply answer = probe.ReadReply(20000);
    ASSERT_TRUE(answer.ok) << m_daemon.Output();
    ASSERT_TRUE(WaitUntil([&] { return ThreadCount(m_daemon.Pid()) <= idle; }, 20000))
        << ThreadCount(m_daemon.Pid()) << " threads, " << idle << " before";
  }
  // Viewers that gave up: each connection sends its whole login and is
  // closed before any answer.
  static void GiveUp(int port, bool playback, const std::string& extra, int count) {
    for (int i = 0; i < count; ++i) {
      CQvspClient c(port);
      ASSERT_TRUE(c.Connected());
      ASSERT_TRUE(c.Send(LoginRequest(playback, 10 + i, extra)));
      c.Close();
    }
  }
  // The log lines of logins once the daemon has stopped (its logs flushed).
  int LoginLines(const std::string& service) {
    m_daemon.Signal(SIGINT);
    EXPECT_EQ(0, m_daemon.WaitExit()) << m_daemon.Output();
    return LogLinesWith(m_root, "admin (127.0.0.1) is logging in to " + service);
  }

  CTestRoot m_root;
  CDaemonProcess m_daemon{m_root};
};

TEST_F(LoginAfterStallTest, PlaybackLoginsGivenUpMakeNoSessionAndAViewerGetsIn) {
  const int port = m_daemon.playbackPort;
  ASSERT_NO_FATAL_FAILURE(HeldWhile([&] { GiveUp(port, true, "QVPP-Client-Version: 2.0\r\n", kMaxUser + 2); }, true));
  // Every slot is free: "MaxUser" viewers get in, and the next is refused.
  std::vector<unsigned long> sessions;
  for (int i = 0; i < kMaxUser; ++i) {
    const QvspReply r = vigiltest::QvspRequest(port, LoginRequest(true, 1, ""));
    ASSERT_EQ(200, r.code) << "viewer " << i << ":\n" << r.raw;
    sessions.push_back(static_cast<unsigned long>(r.Number("User-Session-No")));
  }
  EXPECT_EQ(603, vigiltest::QvspRequest(port, LoginRequest(true, 2, "")).code);
  const QvspReply out = vigiltest::QvspRequest(
      port, vigiltest::QvspRequestText("USERLOGOUT", "qvpp://127.0.0.1/", "QVPP/1.0", 3,
                                       "User-Session-No: " + std::to_string(sessions[0]) + "\r\n"));
  EXPECT_EQ(200, out.code);
  EXPECT_EQ(200, vigiltest::QvspRequest(port, LoginRequest(true, 4, "")).code);
  EXPECT_EQ(kMaxUser + 1, LoginLines("Playback Service")) << "only the logins that were answered";
}

TEST_F(LoginAfterStallTest, PlaybackLimitHoldsForLoginsThatComeTogether) {
  const int port = m_daemon.playbackPort;
  constexpr int kViewers = kMaxUser + 3;
  std::vector<std::unique_ptr<CQvspClient>> viewers;
  ASSERT_NO_FATAL_FAILURE(HeldWhile(
      [&] {
        for (int i = 0; i < kViewers; ++i) {
          viewers.push_back(std::make_unique<CQvspClient>(port));
          ASSERT_TRUE(viewers.back()->Connected());
          ASSERT_TRUE(viewers.back()->Send(LoginRequest(true, 20 + i, "")));
        }
      },
      true));
  int granted = 0, refused = 0;
  for (auto& v : viewers) {
    const QvspReply r = v->ReadReply(10000);
    granted += r.code == 200 ? 1 : 0;
    refused += r.code == 603 ? 1 : 0;
  }
  EXPECT_EQ(kMaxUser, granted);
  EXPECT_EQ(kViewers - kMaxUser, refused);
}

TEST_F(LoginAfterStallTest, LiveLoginsGivenUpMakeNoSession) {
  const int port = m_daemon.livePort;
  ASSERT_NO_FATAL_FAILURE(HeldWhile(
      [&] {
        GiveUp(port, false, "HasTextSession: 1\r\n", 3);
        GiveUp(port, false, "HasTextSession: 0\r\n", 2);
      },
      false));
  // A viewer still there gets its login and keeps its push channel.
  CQvspClient viewer(port);
  ASSERT_TRUE(viewer.Connected());
  ASSERT_TRUE(viewer.Send(LoginRequest(false, 1, "HasTextSession: 1\r\n")));
  const QvspReply r = viewer.ReadReply(10000);
  ASSERT_EQ(200, r.code) << r.raw;
  EXPECT_FALSE(viewer.WaitClosed(300));
  viewer.Close();
  EXPECT_EQ(1, LoginLines("Live Streaming Service")) << "only the login that was answered";
}

// Viewers that only finished sending: each sends its whole login and shuts
// its sending half, as "nc -N" and one-request scripts do, and still reads.
// Each is answered, and its session holds a place. Beside them, viewers
// that reset the connection after their login have left: no session.
TEST_F(LoginAfterStallTest, LoginsThatOnlyFinishedSendingAreAnswered) {
  const struct {
    bool playback;
    const char* extra;
    bool reset;
  } cases[] = {
      {true, "QVPP-Client-Version: 2.0\r\n", false}, {true, "", false}, {false, "HasTextSession: 1\r\n", false},
      {false, "HasTextSession: 0\r\n", false},       {true, "", true},  {false, "HasTextSession: 1\r\n", true},
  };
  std::vector<std::unique_ptr<CQvspClient>> viewers;
  ASSERT_NO_FATAL_FAILURE(HeldWhile(
      [&] {
        for (const auto& c : cases) {
          viewers.push_back(std::make_unique<CQvspClient>(c.playback ? m_daemon.playbackPort : m_daemon.livePort));
          CQvspClient& v = *viewers.back();
          ASSERT_TRUE(v.Connected());
          ASSERT_TRUE(v.Send(LoginRequest(c.playback, 30, c.extra)));
          if (!c.reset) {
            ASSERT_EQ(0, shutdown(v.Fd(), SHUT_WR));
            continue;
          }
          const linger abort = {1, 0};
          ASSERT_EQ(0, setsockopt(v.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)));
          v.Close();
        }
      },
      true));
  for (size_t i = 0; i < viewers.size(); ++i) {
    if (cases[i].reset) continue;
    const QvspReply r = viewers[i]->ReadReply(10000);
    EXPECT_EQ(200, r.code) << (cases[i].playback ? "playback" : "live") << " '" << cases[i].extra << "':\n" << r.raw;
  }
  EXPECT_EQ(603, vigiltest::QvspRequest(m_daemon.playbackPort, LoginRequest(true, 40, "")).code)
      << "the two playback sessions hold both places";
  m_daemon.Signal(SIGINT);
  EXPECT_EQ(0, m_daemon.WaitExit()) << m_daemon.Output();
  EXPECT_EQ(2, LogLinesWith(m_root, "admin (127.0.0.1) is logging in to Live Streaming Service"));
  EXPECT_EQ(2, LogLinesWith(m_root, "admin (127.0.0.1) is logging in to Playback Service"));
}

}  // namespace
