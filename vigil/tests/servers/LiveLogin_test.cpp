// Viewer login over QVSP: the 1.0 and 2.0 replies, the rights behind the
// camera lists, the refusals, logout and the server queries; and the
// "liveserver.ini" settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "servers/LiveServerFixture.h"

namespace livetest {
namespace {

class LiveLoginTest : public LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    const char* names[3] = {"Gate", "", "Hall"};
    const char* lens[3] = {"Wall", "Ceiling", "Disable"};
    for (int c = 0; c < 3; ++c) {
      g_CameraName.Set(c, names[c]);
      g_CameraID.Set(c, std::to_string(10000 + c).c_str());
      g_IMVCameraPosition.Set(c, lens[c]);
    }
  }
  void TearDown() override {
    ClearChannelTables();
    LiveServerTest::TearDown();
  }
  std::string Session(DWORD no) { return std::to_string(no); }
};

TEST_F(LiveLoginTest, OldLoginReplyByteForByte) {
  // "cam3" may watch camera index 3 only; its table entries are empty.
  LoginResult cam3 = LoginAs("cam3", kPassword, 0, "QVSP/2.0");  // the line's version does not choose the form
  ASSERT_EQ(200, cam3.reply.code);
  EXPECT_EQ(
      "QVSP/1.0 200 OK\r\nCSeq: 1\r\nServer-Type: Sentrio\r\nServer-Version: 2.8.0\r\nOEM-Name: Tolmo_HSX-860-4\r\n"
      "User-Valid: 1\r\nUser-Session-No: " +
          Session(cam3.session) +
          "\r\nChannel-Numbers: 3\r\nCamera-Names: :::\r\nCamera-Models: IP Camera\r\nCamera-PTZs: 0\r\n"
          "Allow-Channels: 16\r\nCamera-ID: \r\nImmerVision-CameraPosition: \r\nHasTextSession:1\r\n\r\n",
      cam3.reply.raw);
  EXPECT_NE(0u, cam3.session);

  LoginResult all = LoginAs("viewer", kPassword, 0);
  const std::string& r = all.reply.raw;
  EXPECT_NE(std::string::npos, r.find("Channel-Numbers: 0,1,2,3,4,5,6,7,8\r\n"));
  EXPECT_NE(std::string::npos, r.find("Camera-Names: Gate,:::,Hall,:::,:::,:::,:::,:::,:::\r\n"));
  EXPECT_NE(std::string::npos, r.find("Camera-ID: 10000,10001,10002,,,,,,\r\n"));
  EXPECT_NE(std::string::npos, r.find("ImmerVision-CameraPosition: Wall,Ceiling,Disable,,,,,,\r\n"));

  LoginResult none = LoginAs("blind", kPassword, 0);
  EXPECT_NE(std::string::npos,
            none.reply.raw.find("Channel-Numbers: \r\nCamera-Names: \r\nCamera-Models: \r\nCamera-PTZs: \r\n"));
}

TEST_F(LiveLoginTest, NewLoginReplyAndTimeZone) {
  const char* oldTz = getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "ZZZ-8", 1);  // UTC+8
  tzset();
  g_DaylightSavingTime = 1;
  LoginResult v2 = LoginAs("viewer", kPassword, 0, "QVSP/1.0", "2.0");
  g_DaylightSavingTime = 0;
  if (oldTz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_EQ(200, v2.reply.code);
  std::string want =
      "QVSP/2.0 200 OK\r\nCSeq: 1\r\nServer-Type: Tolmo_HSX-860-4\r\nVersion: 2.8.0\r\n"
      "OEM-Name: Tolmo_HSX-860-4\r\nUser-Valid: 1\r\nUser-Session-No: " +
      Session(v2.session) +
      "\r\nAllow-Channels: 9\r\nIO-Control: 1\r\nEMap: 1\r\nEdit-EMap: 0\r\nAllowGardex: 0\r\n"
      "AllowPOS: 1\r\nAllowCounting: 0\r\nHasTextSession: 1\r\nTimeZoneInfoSize: 172\r\n"
      "ServerCodePageCap: 65001\r\nCamera-Count: 9\r\n";
  const char* names[3] = {"Gate", "", "Hall"};
  const char* lens[3] = {"Wall", "Ceiling", "Disable"};
  for (int i = 0; i < 9; ++i) {
    const std::string n = std::to_string(i);
    want += "Channel-Numbers_" + n + ": " + n + "\r\nCamera-ID_" + n + ": " +
            (i < 3 ? std::to_string(10000 + i) : "0") + "\r\nCamera-Type_" + n + ": 0\r\nCamera-Names_" + n + ": " +
            (i < 3 ? names[i] : "") + "\r\nCamera-Models_" + n + ": \r\nCamera-Talk_" + n + ": 0\r\nCamera-PTZs_" + n +
            ": 0\r\nCamera-ImmerVisionCameraPosition_" + n + ": " + (i < 3 ? lens[i] : "") + "\r\n";
  }
  want += "\r\n";
  EXPECT_EQ(want, v2.reply.raw);
  ASSERT_EQ(172u, v2.timeZone.size());
  int32_t bias = 0;
  memcpy(&bias, v2.timeZone.data(), 4);
  EXPECT_EQ(-540, bias);
  EXPECT_EQ(std::string(168, '\0'), v2.timeZone.substr(4));

  LoginResult none = LoginAs("blind", kPassword, 0, "QVSP/2.0", "2");
  EXPECT_NE(std::string::npos, none.reply.raw.find("\r\nCamera-Count: 0\r\n\r\n"));
}

TEST_F(LiveLoginTest, RefusedLogins) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    std::string loginVersion;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"unknown user", "nobody", kPassword, "", "QVSP/1.0 601\r\nCSeq: 1\r\n\r\n"},
      {"unknown user, 2.0", "nobody", kPassword, "2.0", "QVSP/2.0 601\r\nCSeq: 1\r\n\r\n"},
      {"wrong password", "viewer", "Secret", "", "QVSP/1.0 602\r\nCSeq: 1\r\n\r\n"},
      {"wrong password, 2.0", "viewer", "secret!", "2.0", "QVSP/2.0 602\r\nCSeq: 1\r\n\r\n"},
      {"empty password", "viewer", "", "", "QVSP/1.0 602\r\nCSeq: 1\r\n\r\n"},
      {"password of 32 bytes", "viewer", std::string(32, 's'), "", "QVSP/1.0 602\r\nCSeq: 1\r\n\r\n"},
      {"name of 32 bytes", std::string(32, 'v'), kPassword, "", "QVSP/1.0 601\r\nCSeq: 1\r\n\r\n"},
      {"the name ends at ';'", "viewer;x", kPassword, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginResult r = LoginAs(c.user, c.password, 0, "QVSP/1.0", c.loginVersion);
    if (c.reply.empty()) {
      EXPECT_EQ(200, r.reply.code);
    } else {
      EXPECT_EQ(c.reply, r.reply.raw);
    }
  }
  // The person at the recorder reads why, with the name made harmless to
  // the terminal.
  testing::internal::CaptureStderr();
  LoginAs("no\x1b[2Jbody", kPassword, 0, "QVSP/1.0", "2.0");
  LoginAs("viewer", "wrong", 0, "QVSP/1.0", "");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, said.find("vigil: Live Streaming Service login of \"no?[2Jbody\" from 127.0.0.1 "
                                         "refused: no account of that name"))
      << said;
  EXPECT_NE(std::string::npos, said.find("login of \"viewer\" from 127.0.0.1 refused: wrong password")) << said;
  // Lengths the buffer cannot hold: refused before any byte is read; an
  // absent length is an empty password.
  for (const char* length : {"-1", "256", "100000"}) {
    SCOPED_TRACE(length);
    QvspReply r = Request(QvspRequestText("USERLOGIN", "/", "QVSP/1.0", 6,
                                          std::string("Username: viewer\r\nPassword-Length: ") + length + "\r\n"),
                          3000);
    EXPECT_EQ("QVSP/1.0 602\r\nCSeq: 6\r\n\r\n", r.raw);
  }
  EXPECT_EQ("QVSP/1.0 602\r\nCSeq: 6\r\n\r\n",
            Request(QvspRequestText("USERLOGIN", "/", "QVSP/1.0", 6, "Username: viewer\r\n")).raw);
  EXPECT_EQ("QVSP/1.0 500\r\nCSeq: 6\r\n\r\n",
            Request(QvspRequestText("USERLOGIN", "noslash", "QVSP/1.0", 6, "Username: viewer\r\n")).raw);
  // A password expired whose inactive period has passed: the system's login
  // refuses it, so does this one.
  ASSERT_TRUE(vigiltest::SetShadowAging(m_root, "viewer", "1:0:1:7:0::"));
  EXPECT_EQ("QVSP/1.0 602\r\nCSeq: 1\r\n\r\n", LoginAs("viewer", kPassword, 0, "QVSP/1.0", "").reply.raw);
  EXPECT_EQ(200, LoginAs("admin", kPassword, 0, "QVSP/1.0", "").reply.code);
}

// Text sessions hold a thread and a connection each: past the cap for the
// account, or in all, a login that asks for one is refused and leaves no
// session; logins without one and other accounts go on.
TEST_F(LiveLoginTest, TextSessionsAreCappedPerAccountAndInAll) {
  m_server->SetTextSessionCaps(2, 3);
  std::vector<LoginResult> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(LoginAs("viewer"));
    ASSERT_EQ(200, open.back().reply.code);
  }
  struct Case {
    const char* name;
    std::string user;
    int hasText;
    int code;
  } cases[] = {
      {"a third for the account", "viewer", 1, 603},
      {"the account without one", "viewer", 0, 200},
      {"another account", "cam3", 1, 200},
      {"another account past the total", "blind", 1, 603},
  };
  for (const Case& c : cases) {
    LoginResult r = LoginAs(c.user, kPassword, c.hasText);
    EXPECT_EQ(c.code, r.reply.code) << c.name;
    if (c.code != 200) {
      EXPECT_EQ(0u, r.session) << c.name;
    }
    if (c.hasText == 1 && c.code == 200) open.push_back(std::move(r));
  }
  EXPECT_EQ(3, m_server->GetTextSessionCount());
}

// Logins at once for an account's last text sessions: as many are answered
// 200 as the cap allows, each already counted when answered, round after
// round.
TEST_F(LiveLoginTest, TextSessionCapHoldsForLoginsAtOnce) {
  constexpr int kCap = 2, kLogins = 8, kRounds = 20;
  m_server->SetTextSessionCaps(kCap, 64);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<LoginResult> logins(kLogins);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLogins; ++i) threads.emplace_back([&, i] { logins[i] = LoginAs("viewer"); });
    for (std::thread& t : threads) t.join();
    int admitted = 0;
    for (const LoginResult& l : logins) {
      if (l.reply.code != 200) {
        EXPECT_EQ(603, l.reply.code) << "round " << round;
        continue;
      }
      ++admitted;
      EXPECT_EQ(
          "QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n",
          Request(QvspRequestText("USERLOGOUT", "/", "QVSP/1.0", 7, "User-Session-No: " + Session(l.session) + "\r\n"))
              .raw)
          << "round " << round;
    }
    ASSERT_EQ(kCap, admitted) << "round " << round;
    ASSERT_TRUE(WaitFor([&] { return m_server->GetTextSessionCount() == 0; })) << "round " << round;
  }
}

// A password file that cannot be read is the server's failure, never a
// wrong password; a password trickled in under the byte wait ends at the
// whole-request deadline instead of holding the responder.
TEST_F(LiveLoginTest, PasswordStoreAndPasswordBodyFailures) {
  ASSERT_EQ(0, rename(m_root.Path("/etc/shadow").c_str(), m_root.Path("/etc/shadow.away").c_str()));
  EXPECT_EQ(500, LoginAs("viewer", kPassword, 0).reply.code);
  ASSERT_EQ(0, rename(m_root.Path("/etc/shadow.away").c_str(), m_root.Path("/etc/shadow").c_str()));
  EXPECT_EQ(200, LoginAs("viewer", kPassword, 0).reply.code);

  m_server->SetRequestHeadDeadline(800);
  CQvspClient c(m_port);
  ASSERT_TRUE(c.Send(QvspRequestText("USERLOGIN", "/", "QVSP/1.0", 1, "Username: viewer\r\nPassword-Length: 255\r\n")));
  const auto begin = std::chrono::steady_clock::now();
  bool closed = false;
  for (int i = 0; i < 255 && !closed; ++i) {
    // A send refused once the server has closed is the close seen first.
    if (!c.Send("x")) {
      closed = true;
      break;
    }
    std::string extra;
    closed = c.WaitClosed(100, &extra);
    EXPECT_EQ("", extra);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
}

TEST_F(LiveLoginTest, SessionsLogoutAndQueries) {
  LoginResult kept = LoginAs("viewer", kPassword, 1);
  LoginResult plain = LoginAs("viewer", kPassword, 2);  // only 1 keeps the connection
  ASSERT_EQ(200, kept.reply.code);
  ASSERT_EQ(200, plain.reply.code);
  EXPECT_TRUE(plain.conn->WaitClosed(5000));
  EXPECT_EQ(1, m_server->GetTextSessionCount());
  EXPECT_NE(kept.session, plain.session);

  auto profiles = [&](DWORD no) {
    return Request(
        QvspRequestText("GETPROFILES", "/", "QVSP/2.0", 4, "User-Session-No: " + std::to_string(no) + "\r\n"));
  };
  EXPECT_EQ(200, profiles(kept.session).code);
  EXPECT_EQ("QVSP/2.0 500\r\nCSeq: 4\r\n\r\n", profiles(kept.session + 1).raw);  // a neighbour's number
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 4\r\n\r\n",
            Request(QvspRequestText("QUERYSUPPORTFUNCTIONS", "/", "QVSP/2.0", 4,
                                    "User-Session-No: " + std::to_string(plain.session) + "\r\n"))
                .raw);
  EXPECT_EQ("QVSP/2.0 500\r\nCSeq: 4\r\n\r\n",
            Request(QvspRequestText("QUERYSUPPORTFUNCTIONS", "/", "QVSP/2.0", 4, "")).raw);
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 2\r\nCamera-Count: 0\r\nChannel-Numbers: \r\nCamera-Names: \r\n\r\n",
            Request(QvspRequestText("QUERYSERVER", "/", "QVSP/1.0", 2)).raw);

  // Logout over QVSP ends the push channel; a second logout is refused.
  const std::string logout =
      QvspRequestText("USERLOGOUT", "/", "QVSP/1.0", 7, "User-Session-No: " + std::to_string(kept.session) + "\r\n");
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n", Request(logout).raw);
  EXPECT_TRUE(kept.conn->WaitClosed(5000));
  EXPECT_EQ("QVSP/1.0 500\r\nCSeq: 7\r\n\r\n", Request(logout).raw);
  EXPECT_EQ(500, profiles(kept.session).code);
  EXPECT_EQ(0, m_server->GetTextSessionCount());
  // A login without a channel stays until its logout.
  EXPECT_TRUE(m_server->CheckUserSession(plain.session));
}

TEST_F(LiveLoginTest, SystemLogLineOfALogin) {
  const tm now = QvLocalNow();
  char date[40];
  snprintf(date, sizeof(date), "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  const std::string day = m_root.Path("/mnt/HD/HD_a2/VIDEODATA/") + date;
  vigiltest::MakeDirs(day);
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day.c_str()));
  g_pSystemLogd = &log;
  EXPECT_EQ(602, LoginAs("viewer", "wrong", 0).reply.code);
  EXPECT_EQ(0u, log.GetPendingCount());  // a refused login writes nothing
  EXPECT_EQ(200, LoginAs("viewer", kPassword, 0).reply.code);
  // The line is written after the reply went out.
  EXPECT_TRUE(WaitFor([&] { return log.GetPendingCount() == 1; }));
  g_pSystemLogd = nullptr;
  ASSERT_TRUE(log.FlushToFile());
  EXPECT_NE(std::string::npos,
            vigiltest::ReadFile(day + "/vorn.log").find("viewer (127.0.0.1) is logging in to Live Streaming Service"));
  log.Stop();
}

// What the monitor's timer does after a new port was loaded: streams end,
// logins and push channels stay.
TEST_F(LiveLoginTest, RestartKeepsTheSessions) {
  LoginResult v = LoginAs("viewer");
  ASSERT_EQ(200, v.reply.code);
  // The login's connection is the push channel once the session answers on
  // it; a restart before that shuts the login's connection down with it.
  ASSERT_TRUE(v.conn->Send("KEEPALIVE QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n"));
  ASSERT_EQ("ACK QVTEXTSESSION/1.0 200 OK\r\nContent-Length:9\r\n\r\nKEEPALIVE", v.conn->ReadReply(5000).raw);
  QvspStream s = Open("QVSP/1.0", "0", v.session, "", false);
  ASSERT_EQ(200, s.setup.code);
  m_server->KillAll();
  m_server->SayBye();
  m_port = vigiltest::FreeTcpPort();
  m_server->SetPort(m_port);
  ASSERT_TRUE(m_server->Start());
  EXPECT_TRUE(s.media->WaitClosed(5000));
  EXPECT_EQ(0, m_server->GetClientCount());
  EXPECT_EQ(200, Request(QvspRequestText("GETPROFILES", "/", "QVSP/2.0", 4,
                                         "User-Session-No: " + std::to_string(v.session) + "\r\n"))
                     .code);
  m_server->PopupEMap();
  EXPECT_EQ("POPUPEMAP QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n", v.conn->ReadReply(5000).raw);
}

TEST_F(LiveLoginTest, ProfilesFollowTheSubStreamingFlag) {
  g_systemInfo = new NVRStatusInfo;
  g_systemInfo->UpdateSubstreamingEnable(1, TRUE);
  const DWORD no = LoginAs("viewer", kPassword, 0).session;
  QvspReply r =
      Request(QvspRequestText("GETPROFILES", "/", "QVSP/2.0", 4, "User-Session-No: " + std::to_string(no) + "\r\n"));
  NVRStatusInfo* info = g_systemInfo;
  g_systemInfo = nullptr;
  delete info;
  ASSERT_EQ(200, r.code);
  EXPECT_EQ(0u, r.body.find("Device-Count: 9\r\nProfile-Count_0: 1\r\nDevice-ID_0: 10000\r\n"
                            "Profile-Name_0_0: Original\r\nVideo-Format_0_0: \r\nQuality_0_0: \r\nResolution_0_0: \r\n"
                            "Frame-Rate_0_0: 0\r\nBit-Rate_0_0: 0\r\nProfile-Count_1: 3\r\nDevice-ID_1: 10001\r\n"));
  EXPECT_NE(std::string::npos, r.body.find("Profile-Name_1_1: Low\r\nVideo-Format_1_1: MJPEG\r\nQuality_1_1: Low\r\n"
                                           "Resolution_1_1: CIF\r\nFrame-Rate_1_1: 0\r\nBit-Rate_1_1: 0\r\n"));
  EXPECT_NE(std::string::npos, r.body.find("Profile-Name_1_2: Minimum\r\nVideo-Format_1_2: MJPEG\r\n"
                                           "Quality_1_2: Low\r\nResolution_1_2: QCIF\r\n"));
  EXPECT_EQ(std::string::npos, r.body.find("Profile-Name_2_1"));
  EXPECT_EQ("\r\n\r\n", r.body.substr(r.body.size() - 4));
}

TEST_F(LiveLoginTest, SettingsFile) {
  struct Case {
    const char* name;
    std::string file;  // "-": no file
    int port;
    int maxConn;
    BOOL loaded;
  };
  const std::vector<Case> cases = {
      {"no file", "-", 5150, 16, FALSE},
      {"no keys", "[LiveServer]\n", 5150, 16, TRUE},
      {"port 0", "[LiveServer]\nPort=0\nMaxConn=3\n", 5150, 3, TRUE},
      {"port and limit", "[LiveServer]\nPort=6000\nMaxConn=0\n", 6000, 0, TRUE},
      {"limit not a number", "[LiveServer]\nMaxConn=many\n", 5150, 16, TRUE},
      {"limit empty", "[LiveServer]\nMaxConn=\n", 5150, 16, TRUE},
  };
  CQVSPServer server;
  char ini[] = "liveserver.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_root.Path("/etc/nvr/liveserver.ini");
    if (c.file == "-") {
      remove(path.c_str());
    } else {
      vigiltest::WriteFile(path, c.file);
    }
    EXPECT_EQ(c.loaded, server.LoadSetting(ini));
    EXPECT_EQ(c.port, server.GetPort());
    EXPECT_EQ(c.maxConn, server.GetMaxConn());
  }
}

TEST_F(LiveLoginTest, AddressFilterAppliesAtOnce) {
  char ini[] = "liveserver.ini";
  auto filter = [&](const std::string& body) {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/liveserver.ini"), "[LiveServer]\nMaxConn=4\n[BlackWhite]\n" + body);
    ASSERT_TRUE(m_server->LoadSetting(ini));
  };
  auto allowed = [&] { return Request(QvspRequestText("QUERYSERVER", "/", "QVSP/1.0", 1), 3000).code == 200; };
  struct Case {
    const char* name;
    std::string body;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"nothing on", "", true},
      {"white list without loopback", "WhiteEnable=1\nCount=1\nIPBegin0=10.0.0.1\nIPEnd0=10.0.0.9\nAccess0=1\n", false},
      {"white list with loopback", "WhiteEnable=1\nCount=1\nIPBegin0=127.0.0.1\nIPEnd0=127.0.0.1\nAccess0=1\n", true},
      {"single address by an empty end", "WhiteEnable=1\nCount=1\nIPBegin0=127.0.0.1\nAccess0=1\n", true},
      {"black list with loopback", "BlackEnable=1\nCount=1\nIPBegin0=127.0.0.0\nIPEnd0=127.255.255.255\n", false},
      {"reversed entry skipped", "BlackEnable=1\nCount=1\nIPBegin0=127.0.0.9\nIPEnd0=127.0.0.1\n", true},
      {"entry that does not parse skipped", "BlackEnable=1\nCount=1\nIPBegin0=127.0.0.x\nIPEnd0=127.0.0.9\n", true},
      {"entry over 31 characters skipped",
       "BlackEnable=1\nCount=1\nIPBegin0=127.0.0.1\nIPEnd0=127.0.0.1                         .\n", true},
      {"count beyond the entries", "WhiteEnable=1\nCount=5\nIPBegin0=127.0.0.1\nAccess0=1\n", true},
      // Loaded at once: the entries the file holds, not the count's.
      {"a far entry under a count of two thousand million",
       "BlackEnable=1\nCount=2000000000\nIPBegin99999999=127.0.0.0\nIPEnd99999999=127.255.255.255\n", false},
      {"flag other than 1 is off", "WhiteEnable=2\nCount=0\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filter(c.body);
    EXPECT_EQ(c.allowed, allowed());
  }
  EXPECT_EQ(4, m_server->GetMaxConn());
}

}  // namespace
}  // namespace livetest
