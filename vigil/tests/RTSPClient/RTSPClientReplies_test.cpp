// How the RTSP client reads replies: LF-only cameras, interleaved packets
// in front of a reply, requests of the camera's, and bad replies (CSeq,
// Content-Length, truncation, silence, 401 and redirect loops), each of
// which must end within the bounded waits.
#include <gtest/gtest.h>

#include <atomic>

#include "RTSPClientTestFixture.h"

namespace rtspfake {
namespace {

// text with "%CSEQ%" replaced by the CSeq of request.
std::string WithCSeq(std::string text, const std::string& request) {
  size_t at;
  while ((at = text.find("%CSEQ%")) != std::string::npos) text.replace(at, 6, Header(request, "CSeq"));
  return text;
}

std::string Lf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

struct BadReply {
  const char* name;
  std::string reply;  // sent as the answer to DESCRIBE ("%CSEQ%" replaced)
  int pauseMs;        // > 0: sent one byte at a time
  bool closeAfter;
  const char* message;  // expected part of the result message
  int minMs;            // bounds of the time to fail
  int maxMs;
};

TEST_F(ClientTest, BadRepliesFailWithinTheWaits) {
  const int w = static_cast<int>(kWaitMs);
  const std::string sdp = Sdp();
  const BadReply cases[] = {
      {"never answers", "", 0, false, "Failed to read response: no response in time", w, 2 * w},
      {"closes at once", "", 0, true, "Failed to read response: connection closed", 0, w / 2},
      {"truncated header, then closed", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nConte", 0, true, "truncated", 0, w / 2},
      {"truncated header, then silence", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\n", 0, false, "truncated", w, 2 * w},
      {"LF-only without the option", Lf("RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\n\r\n"), 0, false,
       "RTSP response was truncated. We received a response not ending with <CR><LF><CR><LF>", w, 2 * w},
      {"header trickles past the wait", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nServer: a slow camera\r\n\r\n", 10, false,
       "truncated", w, 3 * w},
      {"no CSeq", "RTSP/1.0 200 OK\r\n\r\n", 0, false, "no \"CSeq:\" header", 0, w / 2},
      {"a later CSeq", "RTSP/1.0 200 OK\r\nCSeq: 999999\r\n\r\n", 0, false, "wrong \"CSeq:\" 999999", 0, w / 2},
      {"CSeq not a number", "RTSP/1.0 200 OK\r\nCSeq: x\r\n\r\n", 0, false, "wrong \"CSeq:\" x", 0, w / 2},
      {"negative Content-Length", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: -5\r\n\r\n", 0, false,
       "Bad \"Content-length:\" header", 0, w / 2},
      {"huge Content-Length", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: 99999999999\r\n\r\n", 0, false,
       "Read buffer size (20000) is too small for \"Content-length:\" 2147483647", 0, w / 2},
      {"body cut short by a close", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: 500\r\n\r\nv=0\r\n", 0, true,
       "closed", 0, w / 2},
      {"body never completed", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: 500\r\n\r\nv=0\r\n", 0, false,
       "body was truncated", w, 2 * w},
      {"no status code", "RTSP/1.0 OK\r\nCSeq: %CSEQ%\r\n\r\n", 0, false, "no response code in line: \"RTSP/1.0 OK\"",
       0, w / 2},
      {"header without an end", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nX: " + std::string(25000, 'x'), 0, false,
       "not ending with <CR><LF><CR><LF>", 0, w},
      {"redirect without a place", "RTSP/1.0 302 Moved\r\nCSeq: %CSEQ%\r\n\r\n", 0, false,
       "Saw redirection response code, but not a \"Location:\" header", 0, w / 2},
      {"refused", "RTSP/1.0 404 Not Found\r\nCSeq: %CSEQ%\r\n\r\n", 0, false,
       "cannot handle DESCRIBE response: RTSP/1.0 404 Not Found", 0, w / 2},
  };
  for (const BadReply& c : cases) {
    SCOPED_TRACE(c.name);
    Server server;
    server.Run([&](Server& s) {
      Conn conn = s.Accept();
      std::string r = conn.ReadRequest();
      std::string reply = WithCSeq(c.reply, r);
      if (c.pauseMs > 0) {
        conn.SendSlowly(reply, c.pauseMs);
      } else if (!reply.empty()) {
        conn.Send(reply);
      }
      if (!c.closeAfter) conn.WaitClosed(5000);  // stay until the client gives up
    });
    RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", 0);
    client->setWaitMs(kWaitMs);
    int64_t start = NowMs();
    char* result = client->describeURL(server.Url().c_str());
    int64_t took = NowMs() - start;
    EXPECT_EQ(result, nullptr);
    delete[] result;
    EXPECT_NE(Msg().find(c.message), std::string::npos) << Msg();
    EXPECT_EQ(client->describeStatus(), 2);
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs + 200);
    Medium::close(client);
    server.Join();
  }
}

TEST_F(ClientTest, LfOnlyCameraWithTheOption) {
  std::string base = m_server.Url() + "/";
  // The script keeps its own copy: it may still run when the test body ends.
  m_server.Run([&, base](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    std::string sdp = Sdp();
    c.Send(WithCSeq(Lf("RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Base: " + base +
                       "\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n"),
                    r) +
           sdp);
    r = c.ReadRequest();
    c.Send(WithCSeq(Lf("RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nSession: 4711;timeout=30\r\n"
                       "Transport: RTP/AVP;unicast;client_port=6970-6971;server_port=5000-5001\r\n\r\n"),
                    r));
  });
  Client().setNotUsingCarriageReturn(True);
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr) << Msg();
  Session(sdp);
  delete[] sdp;
  EXPECT_STREQ(Client().url(), base.c_str());
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0))) << Msg();
  EXPECT_EQ(Sub(0).sessionId, "4711");
  EXPECT_EQ(Sub(0).serverPortNum, 5000);
  EXPECT_EQ(Client().sessionTimeoutParameter(), 30u);
  EXPECT_TRUE(Client().m_bNotUsingCR);
}

TEST_F(ClientTest, CrLfCameraClearsTheLfOnlyOptionForGood) {
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "", Sdp()));
    r = c.ReadRequest();
    // An empty line inside the header would end it early if LF LF still counted.
    c.Send(
        WithCSeq("RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\n\nSession: 77\r\n"
                 "Transport: RTP/AVP;unicast;server_port=5000-5001\r\n\r\n",
                 r));
  });
  Client().setNotUsingCarriageReturn(True);
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr) << Msg();
  EXPECT_FALSE(Client().m_bNotUsingCR);
  Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0))) << Msg();
  EXPECT_EQ(Sub(0).sessionId, "77");
}

TEST_F(ClientTest, InterleavedPacketsStaleRepliesAndRequestsBeforeAReply) {
  std::string answer;
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "", Sdp()));
    r = c.ReadRequest();
    c.SendPacket(0, std::string(200, 'p'));
    c.Send("\r\n");
    c.SendPacket(1, std::string(8, 'q'));
    c.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 3\r\n\r\nold");  // a stale reply
    c.Send("GET_PARAMETER rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 42\r\nContent-Length: 2\r\n\r\nab");
    answer = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Session: 5\r\nTransport: RTP/AVP;unicast;server_port=5000-5001\r\n"));
  });
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr) << Msg();
  Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0))) << Msg();
  m_server.Join();
  EXPECT_EQ(Sub(0).sessionId, "5");
  EXPECT_EQ(answer, "RTSP/1.0 405 Method Not Allowed\r\nCSeq: 42\r\n\r\n");
  EXPECT_EQ(Client().connection().packetsDropped(), 2u);  // no channel was set up
}

TEST_F(ClientTest, BodiesOfEveryReplyLeaveTheConnection) {
  std::vector<std::string> got;
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "", Sdp()));
    r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Session: 5\r\nTransport: RTP/AVP;unicast;server_port=5000-5001\r\n", "setup body"));
    for (int i = 0; i < 2; ++i) {
      r = c.ReadRequest();
      got.push_back(r);
      c.Send(Reply(r, "200 OK", "", "a body of GET_PARAMETER"));
    }
  });
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr);
  MediaSession& session = Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0)));
  char* value = nullptr;
  EXPECT_TRUE(Client().getMediaSessionParameter(session, "", value)) << Msg();
  EXPECT_EQ(value, nullptr);
  EXPECT_TRUE(Client().getMediaSessionParameter(session, "position", value)) << Msg();
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "a body of GET_PARAMETER");
  delete[] value;
  m_server.Join();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[1].find("Content-type: text/parameters\r\nContent-length: 10\r\n\r\nposition\r\n"), std::string::npos)
      << got[1];
}

TEST_F(ClientTest, SetupWithoutSessionOrWithRefusalFails) {
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "", Sdp()));
    r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Transport: RTP/AVP;unicast;server_port=5000-5001\r\n"));
    r = c.ReadRequest();
    c.Send(Reply(r, "461 Unsupported Transport"));
  });
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr);
  Session(sdp);
  delete[] sdp;
  EXPECT_FALSE(Client().setupMediaSubsession(Sub(0)));
  EXPECT_EQ(Msg(), "\"Session:\" header is missing in the response");
  EXPECT_FALSE(Client().setupMediaSubsession(Sub(0)));
  EXPECT_EQ(Msg(), "SETUP: cannot handle response: RTSP/1.0 461 Unsupported Transport");
  Sub(0).setClientPortNum(0);
  EXPECT_FALSE(Client().setupMediaSubsession(Sub(0)));
  EXPECT_EQ(Msg(), "Client port number unknown\n");
}

TEST_F(ClientTest, AChallengeLoopEndsAfterTheSecondDescribe) {
  int describes = 0;
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    for (;;) {
      std::string r = c.ReadRequest(2000);
      if (r.empty()) return;
      ++describes;
      c.Send(Reply(r, "401 Unauthorized",
                   "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n" + std::to_string(describes) + "\"\r\n"));
    }
  });
  EXPECT_EQ(Client().describeWithPassword(m_server.Url().c_str(), "admin", "wrong"), nullptr);
  EXPECT_EQ(Msg(), "cannot handle DESCRIBE response: RTSP/1.0 401 Unauthorized");
  EXPECT_EQ(Client().describeStatus(), 2);
  Medium::close(m_client);
  m_client = nullptr;
  m_server.Join();
  EXPECT_EQ(describes, 2);
}

TEST_F(ClientTest, RedirectsAreFollowedABoundedNumberOfTimes) {
  // One redirect to another path: described on a new connection, without
  // the credentials of the first URL.
  std::vector<std::string> got;
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    got.push_back(r);
    c.Send(Reply(r, "302 Moved Temporarily", "Location: " + s.Url("/other") + "\r\n"));
    EXPECT_TRUE(c.WaitClosed(2000));
    Conn d = s.Accept();
    r = d.ReadRequest();
    got.push_back(r);
    d.Send(Reply(r, "200 OK", "", Sdp()));
  });
  std::string url = urlWithCredentials(m_server.Url().c_str(), "admin", "pw");
  Authenticator forced;
  forced.setUsernameAndPassword("admin", "pw");
  forced.setRealmAndNonce("/", nullptr);
  char* sdp = Client().describeURL(url.c_str(), &forced);
  ASSERT_NE(sdp, nullptr) << Msg();
  delete[] sdp;
  m_server.Join();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(Header(got[0], "Authorization"), "");
  EXPECT_EQ(got[1].substr(0, got[1].find(" RTSP/1.0")), "DESCRIBE " + m_server.Url("/other"));
  EXPECT_EQ(Header(got[1], "Authorization"), "");
  EXPECT_STREQ(Client().url(), m_server.Url("/other").c_str());

  // A loop: every place sends us on.
  Server loop;
  int describes = 0;
  loop.Run([&](Server& s) {
    for (;;) {
      Conn c = s.Accept(2000);
      if (!c.ok()) return;
      std::string r = c.ReadRequest();
      if (r.empty()) return;
      ++describes;
      c.Send(Reply(r, "301 Moved Permanently", "Location: " + s.Url("/n" + std::to_string(describes)) + "\r\n"));
      c.WaitClosed(2000);
      if (describes > static_cast<int>(RTSPClient::kMaxRedirects)) return;
    }
  });
  RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", 0);
  client->setWaitMs(kWaitMs);
  EXPECT_EQ(client->describeURL(loop.Url().c_str()), nullptr);
  EXPECT_EQ(Msg(), "Too many redirections");
  EXPECT_EQ(client->describeStatus(), 2);
  Medium::close(client);
  loop.Join();
  EXPECT_EQ(describes, static_cast<int>(RTSPClient::kMaxRedirects) + 1);
}

TEST_F(ClientTest, ConnectionFailuresGiveStatusOne) {
  int port = vigiltest::FreeTcpPort();
  std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/x";
  EXPECT_EQ(Client().describeURL(url.c_str()), nullptr);
  EXPECT_EQ(Msg().substr(0, 18), "connect() failed: ");
  EXPECT_EQ(Client().describeStatus(), 1);
  EXPECT_EQ(Client().describeURL("http://127.0.0.1/x"), nullptr);
  EXPECT_EQ(Client().describeStatus(), 1);
  // A server whose queue of connections is full leaves the connect pending:
  // it fails after the wait.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  url = "rtsp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";
  int64_t start = NowMs();
  EXPECT_EQ(Client().describeURL(url.c_str()), nullptr);
  EXPECT_GE(NowMs() - start, static_cast<int64_t>(kWaitMs));
  EXPECT_LT(NowMs() - start, static_cast<int64_t>(2 * kWaitMs));
  EXPECT_EQ(Client().describeStatus(), 1);
  EXPECT_FALSE(Client().connection().isOpen());
  close(filler);
  close(listener);
  // Credentials never reach a message.
  EXPECT_EQ(Client().describeURL("rtsp://admin:secret@no-such-host.invalid/x"), nullptr);
  EXPECT_EQ(Msg().find("secret"), std::string::npos);
  EXPECT_EQ(Client().describeStatus(), 1);
}

TEST_F(ClientTest, ThePlayingLoopRefusesRequestsOfTheCamera) {
  std::string answer;
  std::atomic<bool> answered{false};
  m_server.Run([&](Server& s) {
    Conn c = s.Accept();
    std::string r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "", Sdp()));
    r = c.ReadRequest();
    c.Send(Reply(r, "200 OK", "Session: 5\r\nTransport: RTP/AVP;unicast;server_port=5000-5001\r\n"));
    r = c.ReadRequest();
    c.Send(Reply(r));
    c.Send("ANNOUNCE rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 3\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
    answer = c.ReadRequest();
    answered = true;
  });
  char* sdp = Client().describeURL(m_server.Url().c_str());
  ASSERT_NE(sdp, nullptr);
  MediaSession& session = Session(sdp);
  delete[] sdp;
  ASSERT_TRUE(Client().setupMediaSubsession(Sub(0)));
  ASSERT_TRUE(Client().playMediaSession(session));
  int64_t end = NowMs() + 2000;
  while (NowMs() < end && !answered) m_sched->SingleStep(10000);
  m_server.Join();
  EXPECT_EQ(answer, "RTSP/1.0 405 Method Not Allowed\r\nCSeq: 3\r\n\r\n");
}

}  // namespace
}  // namespace rtspfake
