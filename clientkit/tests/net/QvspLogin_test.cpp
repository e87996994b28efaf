// Login, logout, request framing and the server information of the QVSP
// control client, against a scripted peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "clientkit/net/QVSPClient.h"
#include "clientkit/net/ServerInfo.h"
#include "core/UserAccount.h"
#include "support/ScriptedQvspPeer.h"

namespace ck = clientkit;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

namespace {

// Logins also give up connecting quickly.
ck::SQvspClientSettings FastSettings() {
  ck::SQvspClientSettings s = clienttest::FastQvspSettings();
  s.connectWaitMs = 300;
  return s;
}

// The text-session client's side of a hand-over, recorded.
class FakeTextSession : public ck::ITextSessionLink {
 public:
  ~FakeTextSession() override {
    if (socket > 0) ::close(socket);
  }
  bool IsRunning() const override { return running; }
  bool IsEnded() const override { return ended; }
  void Close() override { ++closes; }
  void Assign(ck::SOCKET s) override { socket = s; }
  void SetHasTextSession(int v) override { hasTextSession = v; }
  BOOL Create() override {
    ++creates;
    return TRUE;
  }
  void LogoutAndClose() override { ++logouts; }

  bool running = false, ended = false;
  int closes = 0, creates = 0, logouts = 0, hasTextSession = 0;
  ck::SOCKET socket = 0;
};

std::string TimeZoneBytes(size_t n) {
  std::string tz(n, '\0');
  for (size_t i = 0; i < n; ++i) tz[i] = static_cast<char>(i * 7 + 1);
  return tz;
}

// A 2.0 login reply of cameras cameras (keys per camera unless dropped)
// and tz time-zone bytes announced as tzAnnounced.
std::string Reply20(int cameras, const std::vector<std::string>& extra = {}, int tzAnnounced = 172,
                    const std::string& dropKey = "") {
  std::vector<std::string> lines = {"Server-Type: HSX-860 recorder",
                                    "OEM-Name: vigil",
                                    "User-Valid: 1",
                                    "User-Session-No: 4711",
                                    "HasTextSession: 1",
                                    "Allow-Channels: 65535",
                                    "EMap: 1",
                                    "Edit-EMap: 1",
                                    "Version: 2.8.0",
                                    "IO-Control: 1",
                                    "Camera-Count: " + std::to_string(cameras)};
  for (int i = 0; i < cameras; ++i) {
    const std::string n = std::to_string(i);
    const std::vector<std::string> keys = {"Channel-Numbers_" + n + ": " + std::to_string(i + 1),
                                           "Camera-ID_" + n + ": " + std::to_string(100 + i),
                                           "Camera-Type_" + n + ": 100",
                                           "Camera-Names_" + n + ": Door " + n,
                                           "Camera-Models_" + n + ": IP8131",
                                           "Camera-PTZs_" + n + ": " + (i % 2 ? "1" : "0"),
                                           "Camera-ImmerVisionCameraPosition_" + n + ": Wall"};
    for (const std::string& k : keys)
      if (dropKey.empty() || k.rfind(dropKey + n + ":", 0) != 0) lines.push_back(k);
  }
  lines.push_back("TimeZoneInfoSize: " + std::to_string(tzAnnounced));
  lines.insert(lines.end(), extra.begin(), extra.end());
  return QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 0", lines);
}

struct Login {
  ck::CQVSPClient client;
  ck::SQvspLoginInfo info;
  int result = -1;
};

int DoLogin(CScriptedQvspPeer& peer, Login& l, const char* password = "secret", ck::ITextSessionLink* ts = nullptr) {
  l.client.SetPort(peer.Port());
  l.client.SetSettings(FastSettings());
  l.result = l.client.UserLogin(peer.Url().c_str(), "viewer", password, l.info, ts);
  return l.result;
}

}  // namespace

TEST(QvspLogin, SendsTheHeadThenTheScrambledPasswordTheRecorderReads) {
  CScriptedQvspPeer peer;
  peer.Push(Reply20(2, {}, 172) + TimeZoneBytes(172));
  Login l;
  ASSERT_EQ(DoLogin(peer, l, "pass word"), 0);
  auto reqs = peer.Wait(1);
  ASSERT_EQ(reqs.size(), 1u);
  const std::string head =
      "USERLOGIN qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 0\r\nUsername: viewer\r\nPassword-Length: 9\r\n"
      "HasTextSession:1\r\nQVSP-Version: 2.0\r\nClientCodepageCap: 0\r\n\r\n";
  ASSERT_EQ(reqs[0].bytes.substr(0, head.size()), head);
  std::string pw = reqs[0].bytes.substr(head.size());
  ASSERT_EQ(pw.size(), 9u);
  EXPECT_NE(pw, "pass word");
  CUserAccount::Crypt(&pw[0], static_cast<DWORD>(pw.size()), nullptr, 0);
  EXPECT_EQ(pw, "pass word");
}

TEST(QvspLogin, ReadsTheTwoPointZeroReplyAndItsTimeZoneBytes) {
  CScriptedQvspPeer peer;
  const std::string tz = TimeZoneBytes(172);
  peer.Push(Reply20(2, {"ServerCodePageCap: 950"}) + tz);
  Login l;
  ASSERT_EQ(DoLogin(peer, l), 0);
  EXPECT_EQ(l.info.dwUserSession, 4711u);
  EXPECT_EQ(l.info.szServerType, "Sentrio");
  EXPECT_EQ(l.info.nAllowChannels, 65535);
  EXPECT_EQ(l.info.nEMap, 1);
  EXPECT_EQ(l.info.bEditEMap, 1);
  EXPECT_EQ(l.info.szVersion, "2.8.0");
  EXPECT_EQ(l.client.ServerCodePageCap(), 950u);
  EXPECT_EQ(l.info.vChannelNumbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(l.info.vCameraIDs, (std::vector<DWORD>{100, 101}));
  EXPECT_EQ(l.info.vCameraTypes, (std::vector<int>{100, 100}));
  ASSERT_EQ(l.info.vCameraNames.size(), 2u);
  EXPECT_EQ(l.info.vCameraNames[1], "Door 1");
  EXPECT_EQ(l.info.vCameraModels[0], "IP8131");
  EXPECT_EQ(l.info.vCameraPTZs, (std::vector<bool>{false, true}));
  EXPECT_EQ(l.info.vFisheyePositions[0], "Wall");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.info.timeZone), 172), tz);
}

TEST(QvspLogin, OneZeroReplyFillsTheTextsAndKeepsTheDefaultCodePage) {
  CScriptedQvspPeer peer;
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 0",
                          {"Server-Type: Sentrio", "OEM-Name: HSX-868", "User-Valid: 1", "User-Session-No: 9",
                           "Channel-Numbers: 1,2", "Camera-Names: a,:::", "Camera-Models: m1,m2", "Camera-PTZs: 0,1",
                           "Camera-ID: 7,8", "ImmerVision-CameraPosition: ,Ceiling", "IO-Control: 0"}));
  Login l;
  ASSERT_EQ(DoLogin(peer, l), 0);
  EXPECT_EQ(l.info.szChannelNumbers, "1,2");
  EXPECT_EQ(l.info.szCameraNames, "a,:::");
  EXPECT_EQ(l.info.szCameraPTZs, "0,1");
  EXPECT_EQ(l.info.szCameraIDs, "7,8");
  EXPECT_EQ(l.info.nIOControl, 0);
  EXPECT_EQ(l.client.ServerCodePageCap(), 65001u);
  EXPECT_TRUE(l.info.vCameraIDs.empty());
}

// Results of replies the login must refuse or take apart.
TEST(QvspLogin, ResultTable) {
  const std::string tz = TimeZoneBytes(172);
  struct Case {
    const char* name;
    std::string reply;
    int result;
  } cases[] = {
      {"wrong password", QvspReplyHead("QVSP/1.0 602 Wrong Password\r\nCSeq: 0", {}), 602},
      {"unknown user", QvspReplyHead("QVSP/2.0 601 Unknown User\r\nCSeq: 0", {}), 601},
      {"no status line", QvspReplyHead("HTTP/1.0 200 OK", {"Server-Type: HSX-860"}), 606},
      {"peer names neither model",
       QvspReplyHead("QVSP/1.0 200 OK", {"Server-Type: HSX-861", "OEM-Name: other", "User-Valid: 1"}), 606},
      {"model in OEM-Name", QvspReplyHead("QVSP/1.0 200 OK", {"Server-Type: x", "OEM-Name: HSX-868", "User-Valid: 1"}),
       0},
      {"user not valid", QvspReplyHead("QVSP/1.0 200 OK", {"Server-Type: HSX-860", "User-Valid: 0"}), 601},
      {"time zone cut short", Reply20(1) + tz.substr(0, 100), 606},
      {"time zone size negative", Reply20(0, {}, -1), 606},
      {"time zone size huge", Reply20(0, {}, 1000000000), 606},
      {"camera count 2^31",
       QvspReplyHead("QVSP/2.0 200 OK", {"Server-Type: HSX-860", "User-Valid: 1", "Camera-Count: 2147483647"}), 606},
      {"header without an end", "QVSP/1.0 200 OK\r\nServer-Type: HSX-860\r\n" + std::string(70000, 'x'), 606},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    peer.Push(c.reply);
    Login l;
    EXPECT_EQ(DoLogin(peer, l), c.result);
  }
}

TEST(QvspLogin, OversizedTimeZoneIsReadAndItsStartKept) {
  CScriptedQvspPeer peer;
  const std::string tz = TimeZoneBytes(400);
  peer.Push(Reply20(1, {}, 400) + tz);
  Login l;
  ASSERT_EQ(DoLogin(peer, l), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.info.timeZone), 172), tz.substr(0, 172));
}

TEST(QvspLogin, ZeroCamerasStillReadsTheTimeZone) {
  CScriptedQvspPeer peer;
  const std::string tz = TimeZoneBytes(172);
  peer.Push(Reply20(0) + tz);
  Login l;
  ASSERT_EQ(DoLogin(peer, l), 0);
  EXPECT_TRUE(l.info.vChannelNumbers.empty());
  EXPECT_TRUE(l.info.vCameraNames.empty());
  EXPECT_TRUE(l.info.vFisheyePositions.empty());
  EXPECT_EQ(std::memcmp(l.info.timeZone, tz.data(), 172), 0);
}

TEST(QvspLogin, MissingCameraKeysKeepTheVectorsAligned) {
  const char* keys[] = {"Channel-Numbers_", "Camera-ID_", "Camera-Names_", "Camera-PTZs_"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    CScriptedQvspPeer peer;
    peer.Push(Reply20(3, {}, 172, key) + TimeZoneBytes(172));
    Login l;
    ASSERT_EQ(DoLogin(peer, l), 0);
    EXPECT_EQ(l.info.vChannelNumbers.size(), 3u);
    EXPECT_EQ(l.info.vCameraIDs.size(), 3u);
    EXPECT_EQ(l.info.vCameraTypes.size(), 3u);
    EXPECT_EQ(l.info.vCameraNames.size(), 3u);
    EXPECT_EQ(l.info.vCameraModels.size(), 3u);
    EXPECT_EQ(l.info.vCameraPTZs.size(), 3u);
    EXPECT_EQ(l.info.vFisheyePositions.size(), 3u);
  }
}

TEST(QvspLogin, LongPasswordIsNotSent) {
  CScriptedQvspPeer peer;
  Login l;
  EXPECT_EQ(DoLogin(peer, l, std::string(256, 'p').c_str()), 602);
  EXPECT_TRUE(peer.Wait(1, 200).empty());
  // 255 bytes still go out whole.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Server-Type: HSX-860", "User-Valid: 1"}));
  EXPECT_EQ(DoLogin(peer, l, std::string(255, 'p').c_str()), 0);
  auto reqs = peer.Wait(1);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_NE(reqs[0].bytes.find("Password-Length: 255\r\n"), std::string::npos);
}

TEST(QvspLogin, HandsTheConnectionToTheTextSession) {
  struct Case {
    const char* name;
    std::string reply;
    bool running, ended;
    int result, creates, closes;
  } cases[] = {
      {"valid user", Reply20(0) + TimeZoneBytes(172), false, false, 0, 1, 0},
      {"invalid user still hands over",
       QvspReplyHead("QVSP/1.0 200 OK", {"Server-Type: HSX-860", "User-Valid: 0", "HasTextSession: 1"}), false, false,
       601, 1, 0},
      {"ended session is closed first", Reply20(0) + TimeZoneBytes(172), false, true, 0, 1, 1},
      {"running session keeps its connection", Reply20(0) + TimeZoneBytes(172), true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    peer.Push(c.reply);
    FakeTextSession ts;
    ts.running = c.running;
    ts.ended = c.ended;
    Login l;
    EXPECT_EQ(DoLogin(peer, l, "secret", &ts), c.result);
    EXPECT_EQ(ts.creates, c.creates);
    EXPECT_EQ(ts.closes, c.closes);
    if (c.creates == 1) {
      EXPECT_GT(ts.socket, 0);
      EXPECT_EQ(ts.hasTextSession, 1);
      // The connection outlives the login object: the peer is still there.
      EXPECT_TRUE(peer.Wait(1, 200).empty());
      ::close(ts.socket);
      ts.socket = 0;
    }
    auto reqs = peer.Wait(1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].closedByPeer);
  }
}

TEST(QvspLogin, CSeqCountsFromZeroAcrossRequests) {
  CScriptedQvspPeer peer;
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Server-Type: HSX-860", "User-Valid: 1"}));
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  Login l;
  ASSERT_EQ(DoLogin(peer, l), 0);
  FakeTextSession ts;
  EXPECT_TRUE(l.client.UserLogout(peer.Url().c_str(), 4711, &ts));
  EXPECT_EQ(ts.logouts, 1);
  auto reqs = peer.Wait(2);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[0].bytes.find("\r\nCSeq: 0\r\n"), std::string::npos);
  EXPECT_EQ(reqs[1].bytes, "USERLOGOUT qvsp://127.0.0.1/ QVSP/1.0\r\nCSeq: 1\r\nUser-Session-No: 4711\r\n\r\n");
}

TEST(QvspLogin, FailedLogoutStillEndsTheTextSession) {
  ck::CQVSPClient client;
  client.SetSettings(FastSettings());
  {
    CScriptedQvspPeer peer;  // answers with a refusal
    peer.Push(QvspReplyHead("QVSP/1.0 604 Bad", {}));
    client.SetPort(peer.Port());
    FakeTextSession ts;
    EXPECT_FALSE(client.UserLogout(peer.Url().c_str(), 1, &ts));
    EXPECT_EQ(ts.logouts, 1);
  }
  // Nothing listens on port 1 of loopback.
  FakeTextSession ts;
  client.SetPort(1);
  EXPECT_FALSE(client.UserLogout("qvsp://127.0.0.1/", 1, &ts));
  EXPECT_EQ(ts.logouts, 1);
}

TEST(QvspServerInfo, VersionTable) {
  struct Case {
    const char* type;
    const char* version;
    const char* op;
    int a, b, c, d;
    bool expected;
  } cases[] = {
      {"Sentrio", "2.8.0", ">=", 2, 4, 0, 0, true},      {"Sentrio", "2.8.0", ">=", 3, 0, 0, 0, false},
      {"Sentrio", "2.8.0", "==", 2, 8, 0, 0, true},      {"Sentrio", "2.8.0", "!=", 1, 0, 0, 0, false},
      {"Halvane", "1, 2 ,3, 4", "==", 1, 2, 3, 4, true}, {"Halvane", "1,2,3,4", "<", 1, 2, 3, 5, true},
      {"Halvane", "1,2,3,4", ">", 1, 2, 3, 4, false},    {"Halvane", "1,2,3,4", "<=", 1, 2, 3, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.version + " " + c.op);
    ck::CServerInfo info;
    info.SetServerInfo(c.type, c.version);
    EXPECT_EQ(info.CompareVersion(c.op, c.a, c.b, c.c, c.d), c.expected);
  }
}

TEST(QvspServerInfo, InvalidVersionKeepsTheNumbersAndEmptyTypeZeroesThem) {
  ck::CServerInfo info;
  info.SetServerInfo("Halvane", "5,6,7,8");
  info.SetServerInfo("Halvane", "3.2");
  EXPECT_EQ(info.Version(), "3.2");
  EXPECT_TRUE(info.CompareVersion("==", 5, 6, 7, 8));
  EXPECT_TRUE(info.IsHalvane());
  EXPECT_FALSE(info.IsSentrio());
  info.SetServerInfo("", "9.9");
  EXPECT_TRUE(info.CompareVersion("==", 0, 0, 0, 0));
  EXPECT_EQ(info.Type(), "Halvane");
  info.SetServerInfo("Sentrio", "2");
  EXPECT_TRUE(info.CompareVersion("==", 2, 0, 0, 0));
  EXPECT_TRUE(info.IsSentrio());
}
