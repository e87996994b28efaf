// RTSP over HTTP against a scripted server: the GET and POST texts tied by
// one cookie, DESCRIBE joined to the POST in one write (or, for Bosch
// cameras, after it), base-64 requests on the POST side, plain replies and
// interleaved packets on the GET side, and credentials on the tunnel.
#include <gtest/gtest.h>

#include "RTSPClientTestFixture.h"

namespace rtspfake {
namespace {

const char kTunnelOk[] =
    "HTTP/1.0 200 OK\r\nCache-Control: no-cache\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n";

std::string GetText(const std::string& suffix, const std::string& auth, const std::string& cookie) {
  return "GET " + suffix + " HTTP/1.0\r\n" + auth + "User-Agent: TestApp\r\nx-sessioncookie: " + cookie +
         "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
}

std::string PostText(const std::string& suffix, const std::string& auth, const std::string& cookie) {
  return "POST " + suffix + " HTTP/1.0\r\n" + auth + "User-Agent: TestApp\r\nx-sessioncookie: " + cookie +
         "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
         "Content-Length: 32767\r\nExpires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
}

// What the tunnel's server side saw.
struct Seen {
  std::string get, post, postRest;    // postRest: what followed the POST header at once
  std::vector<std::string> requests;  // decoded, in order
  std::string report;                 // an interleaved packet of ours, decoded
};

// Serves one tunnel: DESCRIBE, SETUP over TCP, PLAY, one interleaved packet
// and then the requests until TEARDOWN.
void ServeTunnel(Server& s, Seen& seen) {
  Conn get = s.Accept();
  seen.get = get.ReadHeader();
  get.Send(kTunnelOk);
  Conn post = s.Accept();
  seen.post = post.ReadHeader();
  std::string r = post.ReadBase64Request();
  seen.requests.push_back(r);
  get.Send(Reply(r, "200 OK", "Content-Base: " + s.Url() + "/\r\n", Sdp()));
  r = post.ReadBase64Request();
  seen.requests.push_back(r);
  get.Send(Reply(r, "200 OK", "Session: 99\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
  r = post.ReadBase64Request();
  seen.requests.push_back(r);
  get.SendPacket(1, std::string(40, 'r'));  // an RTCP packet before the reply
  get.Send(Reply(r));
  seen.report = Conn::Decode(post.ReadBytes(12));
  r = post.ReadBase64Request();
  seen.requests.push_back(r);
}

TEST_F(ClientTest, TunnelJoinsPostAndDescribeInOneWrite) {
  for (bool bosch : {false, true}) {
    SCOPED_TRACE(bosch ? "Bosch" : "one write");
    Server server;
    Seen seen;
    server.Run([&](Server& s) { ServeTunnel(s, seen); });
    RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", server.Port());
    client->setWaitMs(kWaitMs);
    client->setBoschHTTPWorkAround(bosch);
    char* sdp = client->describeURL(server.Url().c_str());
    ASSERT_NE(sdp, nullptr) << Msg();
    unsigned sendsForDescribe = client->connection().sendsDone();
    MediaSession* session = MediaSession::createNew(*m_env, sdp);
    delete[] sdp;
    MediaSubsessionIterator iter(*session);
    EXPECT_TRUE(client->setupMediaSubsession(*iter.next(), False, True)) << Msg();
    EXPECT_TRUE(client->playMediaSession(*session)) << Msg();
    // A report on the RTCP channel goes out framed and, here, encoded.
    void* writer = client->connection().writerContext();
    const unsigned char report[] = {'a', 'b', 'c', 'd'};
    EXPECT_TRUE(RTSPConnection::writeInterleaved(writer, -1, 1, report, sizeof(report)));
    EXPECT_TRUE(client->teardownMediaSession(*session)) << Msg();
    server.Join();
    Medium::close(session);
    Medium::close(client);
    EXPECT_FALSE(RTSPConnection::writeInterleaved(writer, -1, 1, report, sizeof(report)));  // gone
    EXPECT_EQ(seen.report, std::string("$\x01\x00\x04"
                                       "abcd",
                                       8));

    std::string cookie = Header(seen.get, "x-sessioncookie");
    EXPECT_EQ(cookie.size(), 23u);
    EXPECT_EQ(cookie.find_first_not_of("0123456789abcdef"), std::string::npos) << cookie;
    EXPECT_EQ(seen.get, GetText("/stream", "", cookie));
    EXPECT_EQ(seen.post, PostText("/stream", "", cookie));
    // GET, then POST and DESCRIBE together, or each alone.
    EXPECT_EQ(sendsForDescribe, bosch ? 3u : 2u);
    ASSERT_EQ(seen.requests.size(), 4u);
    unsigned n = CSeqOf(seen.requests[0]);
    EXPECT_EQ(seen.requests[0], "DESCRIBE " + server.Url() + " RTSP/1.0\r\nCSeq: " + std::to_string(n) +
                                    "\r\nAccept: application/sdp\r\nUser-Agent: TestApp\r\n\r\n");
    EXPECT_EQ(Header(seen.requests[1], "Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1");
    EXPECT_EQ(seen.requests[2].substr(0, 5), "PLAY ");
    EXPECT_EQ(seen.requests[3].substr(0, 9), "TEARDOWN ");
  }
}

TEST_F(ClientTest, TunnelCarriesCredentialsKnownInAdvanceAndRetriesAfterAChallenge) {
  // Forced Basic: GET and POST carry the line at once.
  {
    Server server;
    std::string get, post;
    server.Run([&](Server& s) {
      Conn g = s.Accept();
      get = g.ReadHeader();
      g.Send(kTunnelOk);
      Conn p = s.Accept();
      post = p.ReadHeader();
      std::string r = p.ReadBase64Request();
      g.Send(Reply(r, "200 OK", "", Sdp()));
    });
    RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", server.Port());
    client->setWaitMs(kWaitMs);
    Authenticator forced;
    forced.setUsernameAndPassword("root", "pass");
    forced.setRealmAndNonce("/", nullptr);
    char* sdp = client->describeURL(server.Url("/live.sdp").c_str(), &forced);
    EXPECT_NE(sdp, nullptr) << Msg();
    delete[] sdp;
    server.Join();
    Medium::close(client);
    EXPECT_EQ(get, GetText("/live.sdp", "Authorization: Basic cm9vdDpwYXNz\r\n", Header(get, "x-sessioncookie")));
    EXPECT_EQ(post, PostText("/live.sdp", "Authorization: Basic cm9vdDpwYXNz\r\n", Header(get, "x-sessioncookie")));
  }
  // A GET refused with a challenge fails the connection (status 1); the
  // second DESCRIBE opens a new tunnel whose GET and POST answer it.
  Server server;
  std::string get1, get2, post2, describe;
  server.Run([&](Server& s) {
    Conn g = s.Accept();
    get1 = g.ReadHeader();
    g.Send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"nn\"\r\n\r\n");
    g.WaitClosed(2000);
    Conn g2 = s.Accept();
    get2 = g2.ReadHeader();
    g2.Send(kTunnelOk);
    Conn p = s.Accept();
    post2 = p.ReadHeader();
    describe = p.ReadBase64Request();
    g2.Send(Reply(describe, "200 OK", "", Sdp()));
  });
  char* sdp = Client("TestApp", server.Port()).describeWithPassword(server.Url().c_str(), "admin", "pw");
  EXPECT_NE(sdp, nullptr) << Msg();
  delete[] sdp;
  server.Join();
  EXPECT_EQ(Header(get1, "Authorization"), "");
  Authenticator expected;
  expected.setUsernameAndPassword("admin", "pw");
  expected.setRealmAndNonce("cam", "nn");
  EXPECT_EQ(get2, GetText("/stream", expected.authorizationLine("GET", "/stream"), Header(get2, "x-sessioncookie")));
  EXPECT_EQ(post2, PostText("/stream", expected.authorizationLine("POST", "/stream"), Header(get2, "x-sessioncookie")));
  EXPECT_NE(describe.find(expected.authorizationLine("DESCRIBE", server.Url().c_str())), std::string::npos) << describe;
}

TEST_F(ClientTest, TunnelRefusedOrSilentGetFailsTheConnection) {
  struct Case {
    const char* name;
    std::string reply;
    const char* message;
  } cases[] = {
      {"refused", "HTTP/1.0 404 Not Found\r\n\r\n", "cannot handle HTTP GET response: HTTP/1.0 404 Not Found"},
      {"silent", "", "Failed to read response: no response in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server server;
    server.Run([&](Server& s) {
      Conn g = s.Accept();
      g.ReadHeader();
      if (!c.reply.empty()) g.Send(c.reply);
      g.WaitClosed(2000);
    });
    RTSPClient* client = RTSPClient::createNew(*m_env, 0, "TestApp", server.Port());
    client->setWaitMs(kWaitMs);
    EXPECT_EQ(client->describeURL(server.Url().c_str()), nullptr);
    EXPECT_EQ(Msg(), c.message);
    EXPECT_EQ(client->describeStatus(), 1);
    EXPECT_FALSE(client->connection().isOpen());
    Medium::close(client);
    server.Join();
  }
}

}  // namespace
}  // namespace rtspfake
