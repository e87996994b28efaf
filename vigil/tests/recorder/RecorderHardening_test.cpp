// The recorder's limits on what clients may hold, seen from outside with the
// daemon on a low descriptor limit: trickled login bodies end at the request
// deadline, text sessions and playback streams past their caps are refused
// with 603 and cost nothing, and the administrator logs in on every server
// throughout.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/UserAccount.h"
#include "recorder/RecorderRig.h"
#include "servers/QvppTestSupport.h"
#include "support/QvspTestClient.h"

namespace rectest {
namespace {

constexpr int kFileLimit = 256;
constexpr int kDeadlineMs = 1500;

std::string Scrambled(const std::string& password) {
  std::string s = password;
  CUserAccount::Crypt(&s[0], static_cast<DWORD>(s.size()), nullptr, 0);
  return s;
}

struct Login {
  vigiltest::QvspReply reply;
  unsigned long session = 0;
  std::unique_ptr<vigiltest::CQvspClient> conn;  // a text session's channel
};

// A live (text: keeps a text session) or playback login of user, password
// "secret".
Login LogIn(int port, bool live, const std::string& user, bool text = false) {
  Login r;
  r.conn.reset(new vigiltest::CQvspClient(port));
  const std::string headers =
      "Username: " + user + "\r\nPassword-Length: 6\r\n" +
      (live ? "HasTextSession: " + std::to_string(text ? 1 : 0) + "\r\n" : std::string("QVPP-Client-Version: 2.0\r\n"));
  r.conn->Send(vigiltest::QvspRequestText("USERLOGIN", live ? "qvsp://127.0.0.1/" : "qvpp://127.0.0.1/",
                                          live ? "QVSP/1.0" : "QVPP/1.0", 1, headers) +
               Scrambled("secret"));
  r.reply = r.conn->ReadReply(5000);
  if (r.reply.code == 200) r.session = static_cast<unsigned long>(r.reply.Number("User-Session-No"));
  return r;
}

// The administrator's login on the live, playback and central servers: the
// three reply codes.
std::vector<int> AdminCodes(coretest::CDaemonProcess& daemon) {
  std::vector<int> codes{LogIn(daemon.livePort, true, "admin").reply.code};
  // Out again, so that the playback users' cap is the test's to fill.
  Login playback = LogIn(daemon.playbackPort, false, "admin");
  codes.push_back(playback.reply.code);
  if (playback.session != 0) {
    const vigiltest::QvspReply out = vigiltest::QvspRequest(
        daemon.playbackPort,
        vigiltest::QvspRequestText("USERLOGOUT", "qvpp://127.0.0.1/", "QVPP/1.0", 2,
                                   "User-Session-No: " + std::to_string(playback.session) + "\r\n"));
    EXPECT_EQ(200, out.code);
  }
  vigiltest::CQvspClient central(daemon.qvenPort);
  central.Send("USERLOGIN QVEN/1.0\r\nUsername: admin\r\nPassword-Length: 6\r\n\r\n" + Scrambled("secret"));
  codes.push_back(central.ReadReply(5000).code);
  return codes;
}

// A login whose password comes one byte every 100 ms, far under the byte
// wait: the milliseconds until the daemon closed it, -1 when it never did or
// answered anything.
long TrickledLogin(int port, bool live) {
  vigiltest::CQvspClient c(port);
  c.Send(vigiltest::QvspRequestText("USERLOGIN", live ? "qvsp://127.0.0.1/" : "qvpp://127.0.0.1/",
                                    live ? "QVSP/1.0" : "QVPP/1.0", 1, "Username: viewer\r\nPassword-Length: 255\r\n"));
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 255; ++i) {
    if (!c.Send("x")) break;
    std::string extra;
    const bool closed = c.WaitClosed(100, &extra);
    if (!extra.empty()) return -1;
    if (closed) break;
    if (i == 254) return -1;
  }
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count());
}

// The daemon's open descriptors and threads.
int Descriptors(pid_t pid) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n - 2;
}
int Threads(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 8, "Threads:") == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// "2010/3/4;10:00:00" of now + seconds, local time.
std::string PlaybackTime(int seconds) {
  const time_t t = time(nullptr) + seconds;
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  snprintf(buf, sizeof buf, "%d/%d/%d;%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
           tm.tm_min, tm.tm_sec);
  return buf;
}

TEST(RecorderHardeningTest, CapsAndDeadlinesHoldOnALowDescriptorLimit) {
  CRecorderRig rig;
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  std::string hash;
  ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  std::string shadow;
  for (const char* user : {"admin", "viewer", "other"})
    shadow += std::string(user) + ":" + hash + ":19000:0:99999:7:::\n";
  vigiltest::WriteFile(rig.root.Path("/etc/shadow"), shadow);
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"),
                       "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n"
                       "other;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n");
  // Per-account caps as shipped; the totals lower, so that two accounts
  // reach them.
  rig.daemon.liveSettings = "RequestDeadline=" + std::to_string(kDeadlineMs) + "\nMaxTextSessions=12\n";
  rig.daemon.playbackSettings = "RequestDeadline=" + std::to_string(kDeadlineMs) + "\nMaxStreams=24\n";
  rig.daemon.qvenEnabled = true;
  rig.daemon.WriteServerSettings();
  rig.daemon.launcher = {"/usr/bin/prlimit",
                         "--nofile=" + std::to_string(kFileLimit) + ":" + std::to_string(kFileLimit)};
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  const pid_t pid = rig.daemon.Pid();
  {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    const std::string text((std::istreambuf_iterator<char>(limits)), std::istreambuf_iterator<char>());
    ASSERT_NE(std::string::npos, text.find("Max open files            " + std::to_string(kFileLimit)));
  }
  const std::vector<int> allIn{200, 200, 200};
  EXPECT_EQ(allIn, AdminCodes(rig.daemon));

  // Trickled password bodies on both servers at once end at the deadline
  // with nothing answered; meanwhile the administrator logs in.
  {
    std::vector<std::future<long>> trickles;
    for (int i = 0; i < 6; ++i) {
      trickles.push_back(std::async(std::launch::async, TrickledLogin, rig.daemon.livePort, true));
      trickles.push_back(std::async(std::launch::async, TrickledLogin, rig.daemon.playbackPort, false));
    }
    coretest::SleepFor(300);
    EXPECT_EQ(allIn, AdminCodes(rig.daemon)) << "during the trickle";
    for (size_t i = 0; i < trickles.size(); ++i) {
      const long ms = trickles[i].get();
      EXPECT_GE(ms, kDeadlineMs - 500) << (i % 2 ? "playback " : "live ") << i / 2;
      EXPECT_LT(ms, kDeadlineMs + 3000) << (i % 2 ? "playback " : "live ") << i / 2;
    }
  }

  // Text sessions: eight per account, twelve in all.
  std::vector<Login> held;
  struct TextCase {
    const char* user;
    int count;  // logins in a row
    int lastCode;
  } textCases[] = {{"viewer", 8, 200}, {"viewer", 1, 603}, {"other", 4, 200}, {"other", 1, 603}, {"admin", 1, 603}};
  for (const TextCase& c : textCases) {
    for (int i = 0; i < c.count; ++i) {
      Login l = LogIn(rig.daemon.livePort, true, c.user, true);
      ASSERT_EQ(i + 1 < c.count ? 200 : c.lastCode, l.reply.code) << c.user << " text session " << i;
      if (l.reply.code == 200) held.push_back(std::move(l));
    }
  }
  EXPECT_EQ(allIn, AdminCodes(rig.daemon)) << "with the text sessions full";

  // Playback streams: sixteen per session, twenty-four in all; the store
  // has had time for a file of the camera.
  while (ChannelFiles(rig.Store(), 0).empty() && rig.daemon.Running()) coretest::SleepFor(200);
  const std::string from = PlaybackTime(-3600), to = PlaybackTime(3600);
  std::vector<Login> players;
  for (int i = 0; i < 2; ++i) {
    players.push_back(LogIn(rig.daemon.playbackPort, false, i == 0 ? "viewer" : "other"));
    ASSERT_EQ(200, players.back().reply.code);
  }
  std::vector<qvpptest::SetupResult> streams;
  struct StreamCase {
    int player;
    int count;
    int lastCode;
  } streamCases[] = {{0, 16, 200}, {0, 1, 603}, {1, 8, 200}, {1, 1, 603}};
  for (const StreamCase& c : streamCases) {
    for (int i = 0; i < c.count; ++i) {
      qvpptest::SetupResult r =
          qvpptest::Setup(rig.daemon.playbackPort, static_cast<DWORD>(players[c.player].session), 0, from, to);
      ASSERT_EQ(i + 1 < c.count ? 200 : c.lastCode, r.reply.code) << "player " << c.player << " stream " << i;
      if (r.reply.code == 200) {
        ASSERT_EQ(1u, r.flag) << "player " << c.player << " stream " << i;
        streams.push_back(std::move(r));
      }
    }
  }
  // Playback logins: four sessions as shipped. One more may log in, but its
  // stream is refused too; past that the login is refused. Refusals in
  // numbers leave no threads or descriptors behind.
  Login late = LogIn(rig.daemon.playbackPort, false, "viewer");
  ASSERT_EQ(200, late.reply.code);
  Login fourth = LogIn(rig.daemon.playbackPort, false, "other");
  ASSERT_EQ(200, fourth.reply.code);
  coretest::SleepFor(500);
  const int descriptors = Descriptors(pid), threads = Threads(pid);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(603, qvpptest::Setup(rig.daemon.playbackPort, static_cast<DWORD>(late.session), 0, from, to).reply.code);
    EXPECT_EQ(603, LogIn(rig.daemon.livePort, true, "admin", true).reply.code);
    EXPECT_EQ(603, LogIn(rig.daemon.playbackPort, false, "viewer").reply.code);
  }
  coretest::SleepFor(500);
  EXPECT_LE(Descriptors(pid), descriptors + 4);
  EXPECT_LE(Threads(pid), threads + 4);
  EXPECT_LT(descriptors, kFileLimit - 32);
  // The administrator too is one user more; a logout makes room.
  EXPECT_EQ(603, LogIn(rig.daemon.playbackPort, false, "admin").reply.code);
  EXPECT_EQ(200, vigiltest::QvspRequest(
                     rig.daemon.playbackPort,
                     vigiltest::QvspRequestText("USERLOGOUT", "qvpp://127.0.0.1/", "QVPP/1.0", 2,
                                                "User-Session-No: " + std::to_string(fourth.session) + "\r\n"))
                     .code);
  EXPECT_EQ(allIn, AdminCodes(rig.daemon)) << "with the streams full";
  EXPECT_TRUE(rig.daemon.Running());
}

}  // namespace
}  // namespace rectest
