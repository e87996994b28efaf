// The request texts of the RTSP client, byte for byte, as a scripted server
// receives them: the session's requests, SETUP's transport forms, the
// credential rules of DESCRIBE and OPTIONS, and the per-camera options.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "RTSPClientTestFixture.h"
#include "base/md5.h"

namespace rtspfake {
namespace {

std::string Md5Hex(const std::string& text) {
  md5_state_t state;
  md5_init(&state);
  md5_append(&state, reinterpret_cast<const md5_byte_t*>(text.data()), static_cast<int>(text.size()));
  char hex[33];
  md5_finish_32_Hex(&state, hex);
  return hex;
}

// The Digest line RFC 2617 asks for, without qop.
std::string DigestLine(const std::string& user, const std::string& password, const std::string& realm,
                       const std::string& nonce, const std::string& method, const std::string& uri) {
  std::string response =
      Md5Hex(Md5Hex(user + ":" + realm + ":" + password) + ":" + nonce + ":" + Md5Hex(method + ":" + uri));
  return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" +
         uri + "\", response=\"" + response + "\"\r\n";
}

const char kSession[] = "Session: 12345678;timeout=60\r\n";
const char kUdpTransport[] = "Transport: RTP/AVP;unicast;client_port=6970-6971;server_port=6000-6001\r\n";

TEST_F(ClientTest, SessionRequestsOverUdpAreExact) {
  std::vector<std::string> got;
  const std::string url = m_server.Url();
  const std::string base = url + "/";
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    got.push_back(r);
    c.Send(
        Reply(r, "200 OK", "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n", Sdp({"video", "audio"})));
    for (int i = 0; i < 5; ++i) {
      r = c.ReadRequest();
      if (r.empty()) return;
      got.push_back(r);
      c.Send(Reply(r, "200 OK", i < 2 ? std::string(kSession) + kUdpTransport : std::string()));
    }
  });
  char* sdp = Client().describeURL(url.c_str());
  ASSERT_NE(sdp, nullptr) << Msg();
  EXPECT_EQ(std::string(sdp), Sdp({"video", "audio"}));
  MediaSession& session = Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0))) << Msg();
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(1))) << Msg();
  EXPECT_EQ(Sub(0).sessionId, "12345678");
  EXPECT_EQ(Sub(0).serverPortNum, 6000);
  EXPECT_EQ(Client().sessionTimeoutParameter(), 60u);
  ASSERT_TRUE(Client().playMediaSession(session)) << Msg();
  char* value = nullptr;
  ASSERT_TRUE(Client().getMediaSessionParameter(session, "", value)) << Msg();
  EXPECT_EQ(value, nullptr);
  ASSERT_TRUE(Client().teardownMediaSession(session)) << Msg();
  m_server.Join();

  ASSERT_EQ(got.size(), 6u);
  unsigned first = CSeqOf(got[0]);
  auto cseq = [&](unsigned i) { return std::to_string(first + i); };
  const std::string ua = "User-Agent: TestApp\r\n\r\n";
  EXPECT_EQ(got[0], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: " + cseq(0) + "\r\nAccept: application/sdp\r\n" + ua);
  EXPECT_EQ(got[1], "SETUP " + base + "track1 RTSP/1.0\r\nCSeq: " + cseq(1) +
                        "\r\nTransport: RTP/AVP;unicast;client_port=6970-6971\r\n" + ua);
  EXPECT_EQ(got[2], "SETUP " + base + "track2 RTSP/1.0\r\nCSeq: " + cseq(2) +
                        "\r\nTransport: RTP/AVP;unicast;client_port=6972-6973\r\nSession: 12345678\r\n" + ua);
  EXPECT_EQ(got[3],
            "PLAY " + base + " RTSP/1.0\r\nCSeq: " + cseq(3) + "\r\nSession: 12345678\r\nRange: npt=0.000-\r\n" + ua);
  EXPECT_EQ(got[4], "GET_PARAMETER " + base + " RTSP/1.0\r\nCSeq: " + cseq(4) + "\r\nSession: 12345678\r\n" + ua);
  EXPECT_EQ(got[5], "TEARDOWN " + base + " RTSP/1.0\r\nCSeq: " + cseq(5) + "\r\nSession: 12345678\r\n" + ua);
}

TEST_F(ClientTest, RequestsNeedingASessionFailWithoutOne) {
  MediaSession& session = Session(Sdp());
  char* value = nullptr;
  EXPECT_FALSE(Client().playMediaSession(session));
  EXPECT_EQ(Msg(), "No RTSP session is currently in progress\n");
  EXPECT_FALSE(Client().getMediaSessionParameter(session, "", value));
  EXPECT_FALSE(Client().teardownMediaSession(session));
  EXPECT_EQ(Msg(), "No RTSP session is currently in progress\n");
  // Nothing is connected yet: the send fails, and nothing waits.
  EXPECT_FALSE(Client().setupMediaSubsession(Sub(0)));
  EXPECT_EQ(Msg(), "SETUP send() failed: not connected");
}

struct SetupCase {
  const char* name;
  bool tcp;
  bool notUsingInterleaved;
  bool vivoMulticast;
  std::string sdp;
  std::string requestLine;  // after "SETUP " + the base URL
  std::string transport;    // the request's Transport line
  std::string replyTransport;
  int rtpChannel;  // expected channels after the reply (-1: not checked)
  int rtcpChannel;
};

TEST_F(ClientTest, SetupTransportForms) {
  const SetupCase cases[] = {
      {"udp", false, false, false, Sdp(), "track1", "RTP/AVP;unicast;client_port=6970-6971", kUdpTransport, -1, -1},
      {"udp multicast", false, false, false, Sdp({"video"}, "239.1.2.3"), "track1",
       "RTP/AVP;multicast;client_port=6970-6971",
       "Transport: RTP/AVP;multicast;destination=239.1.2.3;port=7000-7001\r\n", -1, -1},
      {"udp multicast, unicast forced", false, false, true, Sdp({"video"}, "239.1.2.3"), "track1",
       "RTP/AVP;unicast;client_port=6970-6971", kUdpTransport, -1, -1},
      {"tcp", true, false, false, Sdp(), "track1", "RTP/AVP/TCP;unicast;interleaved=0-1",
       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", 0, 1},
      {"tcp without channels", true, true, false, Sdp(), "track1", "RTP/AVP/TCP;unicast",
       "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n", 2, 3},
      {"udp without ports", false, true, false, Sdp(), "track1", "RTP/AVP;unicast", kUdpTransport, -1, -1},
      {"raw udp", false, true, false,
       "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=T\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\nm=video 0 UDP 33\r\na=control:t1\r\n",
       "", "RAW/RAW/UDP;unicast;client_port=6970-6971", kUdpTransport, -1, -1},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    Server server;
    std::string base = server.Url() + "/";
    std::string got;
    server.Run([&](Server& s) {
      Conn conn = s.Accept();
      std::string r = conn.ReadRequest();
      conn.Send(Reply(r, "200 OK", "Content-Base: " + base + "\r\n", c.sdp));
      got = conn.ReadRequest();
      conn.Send(Reply(got, "200 OK", kSession + c.replyTransport));
    });
    RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", 0);
    client->setWaitMs(kWaitMs);
    client->setNotUsingInterleaved(c.notUsingInterleaved);
    char* sdp = client->describeURL(server.Url().c_str());
    ASSERT_NE(sdp, nullptr) << Msg();
    MediaSession* session = MediaSession::createNew(*m_env, sdp);
    delete[] sdp;
    ASSERT_NE(session, nullptr) << Msg();
    MediaSubsessionIterator iter(*session);
    MediaSubsession* sub = iter.next();
    sub->setClientPortNum(6970);
    EXPECT_TRUE(client->setupMediaSubsession(*sub, False, c.tcp, c.vivoMulticast)) << Msg();
    server.Join();
    unsigned cseq = CSeqOf(got);
    EXPECT_EQ(got, "SETUP " + base + c.requestLine + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                       "\r\nTransport: " + c.transport + "\r\nUser-Agent: TestApp\r\n\r\n");
    if (c.rtpChannel >= 0) {
      EXPECT_EQ(sub->rtpChannelId, c.rtpChannel);
      EXPECT_EQ(sub->rtcpChannelId, c.rtcpChannel);
    }
    Medium::close(session);
    Medium::close(client);
  }
}

TEST_F(ClientTest, InterleavedChannelsCountUpAndTeardownDoesNotWait) {
  std::vector<std::string> got;
  std::string base = m_server.Url() + "/";
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Content-Base: " + base + "\r\n", Sdp({"video", "audio"})));
    for (int i = 0; i < 2; ++i) {
      r = c.ReadRequest();
      got.push_back(Header(r, "Transport"));
      c.Send(Reply(r, "200 OK", kSession + ("Transport: " + got.back() + "\r\n")));
    }
    r = c.ReadRequest();
    c.Send(Reply(r));                // PLAY
    got.push_back(c.ReadRequest());  // TEARDOWN, left unanswered
  });
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr) << Msg();
  MediaSession& session = Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0), False, True));
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(1), False, True));
  ASSERT_TRUE(Client().playMediaSession(session));
  int64_t start = NowMs();
  EXPECT_TRUE(Client().teardownMediaSession(session));
  EXPECT_LT(NowMs() - start, static_cast<int64_t>(kWaitMs));
  m_server.Join();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "RTP/AVP/TCP;unicast;interleaved=0-1");
  EXPECT_EQ(got[1], "RTP/AVP/TCP;unicast;interleaved=2-3");
  EXPECT_EQ(got[2].substr(0, 9), "TEARDOWN ");
}

TEST_F(ClientTest, DigestAfterChallengeServesTheWholeSession) {
  std::vector<std::string> got;
  const std::string url = m_server.Url();
  const std::string base = url + "/";
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    got.push_back(r);
    c.Send(Reply(r, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n0nce\"\r\n"));
    for (int i = 0; i < 3; ++i) {
      r = c.ReadRequest();
      got.push_back(r);
      if (i == 0) c.Send(Reply(r, "200 OK", "Content-Base: " + base + "\r\n", Sdp()));
      if (i == 1) c.Send(Reply(r, "200 OK", std::string(kSession) + kUdpTransport));
      if (i == 2) c.Send(Reply(r));
    }
  });
  char* sdp = Client().describeWithPassword(url.c_str(), "admin", "s3cret");
  ASSERT_NE(sdp, nullptr) << Msg();
  MediaSession& session = Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0)));
  ASSERT_TRUE(Client().playMediaSession(session));
  m_server.Join();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(Header(got[0], "Authorization"), "");
  unsigned n = CSeqOf(got[1]);
  EXPECT_EQ(got[1], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nAccept: application/sdp\r\n" +
                        DigestLine("admin", "s3cret", "cam", "n0nce", "DESCRIBE", url) + "User-Agent: TestApp\r\n\r\n");
  EXPECT_NE(got[2].find(DigestLine("admin", "s3cret", "cam", "n0nce", "SETUP", base)), std::string::npos) << got[2];
  EXPECT_NE(got[3].find(DigestLine("admin", "s3cret", "cam", "n0nce", "PLAY", base)), std::string::npos) << got[3];
}

TEST_F(ClientTest, DigestWithQopAuthAnswersTheRfc7616Form) {
  std::vector<std::string> got;
  const std::string url = m_server.Url();
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    got.push_back(r);
    c.Send(Reply(r, "401 Unauthorized",
                 "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\", qop=\"auth\", opaque=\"op\"\r\n"));
    r = c.ReadRequest();
    got.push_back(r);
    c.Send(Reply(r, "200 OK", "", Sdp()));
  });
  char* sdp = Client().describeWithPassword(url.c_str(), "admin", "pw");
  ASSERT_NE(sdp, nullptr) << Msg();
  delete[] sdp;
  m_server.Join();
  ASSERT_EQ(got.size(), 2u);
  std::string line = Header(got[1], "Authorization");
  size_t at = line.find("cnonce=\"");
  ASSERT_NE(at, std::string::npos) << line;
  std::string cnonce = line.substr(at + 8, line.find('"', at + 8) - at - 8);
  EXPECT_EQ(cnonce.size(), 16u);
  std::string response =
      Md5Hex(Md5Hex("admin:cam:pw") + ":abc:00000001:" + cnonce + ":auth:" + Md5Hex("DESCRIBE:" + url));
  EXPECT_EQ(line, "Digest username=\"admin\", realm=\"cam\", nonce=\"abc\", uri=\"" + url + "\", response=\"" +
                      response + "\", qop=auth, nc=00000001, cnonce=\"" + cnonce + "\", opaque=\"op\"");
}

TEST_F(ClientTest, BasicChallengeForcedBasicAndUrlCredentials) {
  struct Case {
    const char* name;
    int mode;  // 0: describeWithPassword, 1: forced Basic, 2: credentials in the URL
    const char* user;
    const char* password;
  } cases[] = {
      {"challenge", 0, "admin", "s3cret"},
      {"forced", 1, "root", "pass"},
      {"in url", 2, "us@er", "pa:ss/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server server;
    std::vector<std::string> got;
    server.Run([&](Server& s) {
      Conn conn = s.Accept();
      for (int i = 0; i < 3; ++i) {
        std::string r = conn.ReadRequest();
        if (r.empty()) return;
        got.push_back(r);
        if (r.compare(0, 6, "SETUP ") == 0) {
          conn.Send(Reply(r, "200 OK", std::string(kSession) + kUdpTransport));
          return;
        } else if (Header(r, "Authorization").empty()) {
          conn.Send(Reply(r, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n"));
        } else {
          conn.Send(Reply(r, "200 OK", "", Sdp()));
        }
      }
    });
    RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", 0);
    client->setWaitMs(kWaitMs);
    const std::string url = server.Url();
    char* sdp = nullptr;
    if (c.mode == 0) sdp = client->describeWithPassword(url.c_str(), c.user, c.password);
    if (c.mode == 1) {
      Authenticator forced;
      forced.setUsernameAndPassword(c.user, c.password);
      forced.setRealmAndNonce("/", nullptr);
      sdp = client->describeURL(url.c_str(), &forced);
    }
    if (c.mode == 2) sdp = client->describeURL(urlWithCredentials(url.c_str(), c.user, c.password).c_str());
    ASSERT_NE(sdp, nullptr) << Msg();
    MediaSession* session = MediaSession::createNew(*m_env, sdp);
    delete[] sdp;
    MediaSubsessionIterator iter(*session);
    MediaSubsession* sub = iter.next();
    sub->setClientPortNum(6970);
    EXPECT_TRUE(client->setupMediaSubsession(*sub));
    server.Join();
    std::string joined = std::string(c.user) + ":" + c.password;
    std::string basic = "Basic " + base64Encode(joined.data(), joined.size());
    // Forced Basic: one DESCRIBE with the line at once, and nothing kept.
    size_t describes = c.mode == 1 ? 1 : 2;
    ASSERT_EQ(got.size(), describes + 1);
    EXPECT_EQ(Header(got[describes - 1], "Authorization"), basic);
    EXPECT_EQ(got[describes - 1].substr(0, 9 + url.size()), "DESCRIBE " + url);  // no credentials on the wire
    EXPECT_EQ(Header(got[describes], "Authorization"), c.mode == 1 ? "" : basic);
    Medium::close(session);
    Medium::close(client);
  }
}

TEST_F(ClientTest, OptionsRetriesOnceAfterAChallengeAndKeepsNothing) {
  std::vector<std::string> got;
  const std::string url = m_server.Url();
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    for (int i = 0; i < 4; ++i) {
      std::string r = c.ReadRequest();
      if (r.empty()) return;
      got.push_back(r);
      if (Header(r, "Authorization").empty()) {
        c.Send(Reply(r, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"xyz\"\r\n"));
      } else {
        c.Send(Reply(r, "200 OK", "Public: OPTIONS, DESCRIBE\r\nPublic: DESCRIBE, SETUP, PLAY, TEARDOWN\r\n"));
      }
    }
  });
  for (int round = 0; round < 2; ++round) {
    char* result = Client().sendOptionsCmd(url.c_str(), "admin", "pw");
    ASSERT_NE(result, nullptr) << Msg();
    EXPECT_STREQ(result, "DESCRIBE, SETUP, PLAY, TEARDOWN");  // the last one
    delete[] result;
  }
  m_server.Join();
  ASSERT_EQ(got.size(), 4u);
  unsigned n = CSeqOf(got[0]);
  EXPECT_EQ(got[0], "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(n) + "\r\nUser-Agent: TestApp\r\n\r\n");
  EXPECT_EQ(got[1], "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(n + 1) + "\r\n" +
                        DigestLine("admin", "pw", "cam", "xyz", "OPTIONS", url) + "User-Agent: TestApp\r\n\r\n");
  EXPECT_EQ(Header(got[2], "Authorization"), "");
  EXPECT_EQ(Client().currentAuthenticator().realm(), nullptr);
}

TEST_F(ClientTest, PanasonicOptionsSendsBasicAtOnceAndTheSessionAfterSetup) {
  std::vector<std::string> got;
  const std::string url = m_server.Url();
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    for (int i = 0; i < 5; ++i) {
      std::string r = c.ReadRequest();
      if (r.empty()) return;
      got.push_back(r);
      if (r.compare(0, 9, "DESCRIBE ") == 0) {
        c.Send(Reply(r, "200 OK", "", Sdp()));
      } else if (r.compare(0, 6, "SETUP ") == 0) {
        c.Send(Reply(r, "200 OK", std::string(kSession) + kUdpTransport));
      } else {
        c.Send(Reply(r, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n"));
      }
    }
  });
  Client().setPanasonicOptionsWorkAround(True);
  EXPECT_EQ(Client().sendOptionsCmd(url.c_str(), "admin", "pw"), nullptr);  // refused: no second try
  char* sdp = Client().describeURL(url.c_str());
  ASSERT_NE(sdp, nullptr);
  Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0)));
  EXPECT_EQ(Client().sendOptionsCmd(url.c_str(), "admin", "pw"), nullptr);
  EXPECT_EQ(Client().sendOptionsCmd(url.c_str(), "admin", nullptr), nullptr);  // one part only: no line
  m_server.Join();
  ASSERT_EQ(got.size(), 5u);
  const std::string basic = "Authorization: Basic YWRtaW46cHc=\r\n";
  EXPECT_EQ(got[0], "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(CSeqOf(got[0])) + "\r\n" + basic +
                        "User-Agent: TestApp\r\n\r\n");
  EXPECT_EQ(got[3], "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(CSeqOf(got[3])) +
                        "\r\nSession: 12345678\r\n" + basic + "User-Agent: TestApp\r\n\r\n");
  EXPECT_EQ(got[4], "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(CSeqOf(got[4])) +
                        "\r\nSession: 12345678\r\nUser-Agent: TestApp\r\n\r\n");
}

TEST_F(ClientTest, UserAgentCarriesOnlyTheApplicationName) {
  std::vector<std::string> got;
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    got.push_back(r);
    c.Send(Reply(r, "200 OK", "Public: OPTIONS\r\n"));
  });
  char* result = Client(nullptr).sendOptionsCmd(m_server.Url().c_str());
  delete[] result;
  m_server.Join();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("\r\nUser-Agent: \r\n\r\n"), std::string::npos) << got[0];
}

// Each stream thread has its own client and loop; the sequence numbers
// they draw from the shared counter never repeat.
TEST(RTSPClientRequests, ConcurrentClientsNeverShareACSeq) {
  vigiltest::CTestRoot root;
  Server server;
  std::mutex lock;
  std::multiset<unsigned> seen;
  constexpr int kThreads = 3, kRequests = 30;
  server.Run([&](Server& s) {
    std::vector<std::thread> conns;
    for (int i = 0; i < kThreads; ++i) {
      auto c = std::make_shared<Conn>(s.Accept());
      conns.emplace_back([&, c] {
        for (;;) {
          std::string r = c->ReadRequest();
          if (r.empty()) return;
          {
            std::lock_guard<std::mutex> g(lock);
            seen.insert(CSeqOf(r));
          }
          c->Send(Reply(r, "200 OK", "Public: OPTIONS\r\n"));
        }
      });
    }
    for (auto& t : conns) t.join();
  });
  std::vector<std::thread> streams;
  for (int i = 0; i < kThreads; ++i) {
    streams.emplace_back([&] {
      BasicTaskScheduler* sched = BasicTaskScheduler::createNew();
      UsageEnvironment* env = BasicUsageEnvironment::createNew(*sched);
      RTSPClient* client = RTSPClient::createNew(*env, 0, "T", 0);
      for (int k = 0; k < kRequests; ++k) delete[] client->sendOptionsCmd(server.Url().c_str());
      Medium::close(client);
      env->reclaim();
      delete sched;
    });
  }
  for (auto& t : streams) t.join();
  server.Join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kRequests));
  EXPECT_EQ(std::set<unsigned>(seen.begin(), seen.end()).size(), seen.size());
}

}  // namespace
}  // namespace rtspfake
