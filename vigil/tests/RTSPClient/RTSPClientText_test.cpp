// The text rules of the RTSP client: line splitting, URLs with and without
// credentials, challenges and Authorization lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"
#include "RTSPClient/liveMedia/DigestAuthentication.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "RTSPClient/liveMedia/RTSPUrl.h"

namespace {

std::vector<std::string> SplitAll(std::string text, bool noCR) {
  std::vector<std::string> lines;
  char* line = &text[0];
  while (line != nullptr) {
    char* next = getLine(line, noCR ? True : False);
    lines.push_back(line);
    line = next;
  }
  return lines;
}

TEST(RTSPClientText, GetLineEndsOneLinePerEndUnlessLfOnly) {
  struct Case {
    const char* text;
    bool noCR;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", false, {"a", "b", ""}}, {"a\n\nb", false, {"a", "b"}},     // LF LF is one end without the option
      {"a\rb\nc", false, {"a", "b", "c"}},   {"a\n\nb", true, {"a", "", "b"}},  // with it, an end and an empty line
      {"a\r\nb", true, {"a", "", "b"}},      {"no end", false, {"no end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAll(c.text, c.noCR), c.lines) << c.text;
}

TEST(RTSPClientText, StatusCodeAndContentLength) {
  unsigned code = 0;
  EXPECT_TRUE(parseResponseCode("RTSP/1.0 401 Unauthorized", code));
  EXPECT_EQ(code, 401u);
  EXPECT_FALSE(parseResponseCode("RTSP/1.0 OK", code));
  EXPECT_FALSE(parseResponseCode("", code));
  EXPECT_EQ(contentLengthOf("RTSP/1.0 200 OK\r\ncontent-length: 12\r\n\r\n"), 12);
  EXPECT_EQ(contentLengthOf("RTSP/1.0 200 OK\r\nContent-Length: -3\r\n\r\n"), -1);
  EXPECT_EQ(contentLengthOf("RTSP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\n"), 2147483647);
  EXPECT_EQ(contentLengthOf("RTSP/1.0 200 OK\r\nContent-Length: abc\r\n\r\n"), 0);
  // Only the header counts, not a body that looks like one.
  EXPECT_EQ(contentLengthOf("RTSP/1.0 200 OK\r\n\r\nContent-Length: 5\r\n"), 0);
}

class UrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sched = BasicTaskScheduler::createNew();
    m_env = BasicUsageEnvironment::createNew(*m_sched);
  }
  void TearDown() override {
    m_env->reclaim();
    delete m_sched;
  }
  BasicTaskScheduler* m_sched = nullptr;
  UsageEnvironment* m_env = nullptr;
};

TEST_F(UrlTest, ParsesHostPortAndSuffix) {
  struct Case {
    const char* url;
    portNumBits port;
    const char* suffix;
  } cases[] = {
      {"rtsp://127.0.0.1:8554/live/ch1", 8554, "/live/ch1"},
      {"rtsp://127.0.0.1", 554, ""},
      {"RTSP://127.0.0.1/x", 554, "/x"},
      {"rtsp://localhost:1/", 1, "/"},
      {"rtsp://us%40er:p%3Aw@127.0.0.1:99/x", 99, "/x"},
      {"rtsp://user:p@ss@127.0.0.1:98/x", 98, "/x"},  // the last "@" ends the credentials
  };
  for (const Case& c : cases) {
    netAddressBits addr = 0;
    portNumBits port = 0;
    char const* suffix = nullptr;
    ASSERT_TRUE(parseRTSPURL(*m_env, c.url, addr, port, &suffix)) << c.url << ": " << m_env->getResultMsg();
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_STREQ(suffix, c.suffix) << c.url;
    EXPECT_EQ(addr, htonl(0x7F000001)) << c.url;
  }
}

TEST_F(UrlTest, RefusesBadUrlsWithoutQuotingCredentials) {
  std::string longHost = "rtsp://" + std::string(100, 'h') + "/x";
  struct Case {
    std::string url;
    const char* message;
  } cases[] = {
      {"http://127.0.0.1/x", "URL is not of the form \"rtsp://\""},
      {longHost, "URL is too long"},
      {"rtsp://127.0.0.1:/x", "No port number follows ':'"},
      {"rtsp://127.0.0.1:0/x", "Bad port number"},
      {"rtsp://127.0.0.1:65536/x", "Bad port number"},
      {"rtsp://admin:secret@no-such-host.invalid/x", "Failed to find network address for \"no-such-host.invalid\""},
  };
  for (const Case& c : cases) {
    netAddressBits addr;
    portNumBits port;
    EXPECT_FALSE(parseRTSPURL(*m_env, c.url.c_str(), addr, port)) << c.url;
    EXPECT_STREQ(m_env->getResultMsg(), c.message) << c.url;
  }
  // A host of 99 characters is still a host (it just does not resolve).
  std::string host99 = "rtsp://" + std::string(99, 'h') + "/x";
  netAddressBits addr;
  portNumBits port;
  EXPECT_FALSE(parseRTSPURL(*m_env, host99.c_str(), addr, port));
  EXPECT_NE(std::string(m_env->getResultMsg()), "URL is too long");
}

TEST(RTSPClientText, CredentialsInUrlsAreEncodedAndDecoded) {
  std::string url = urlWithCredentials("rtsp://10.0.0.5:554/live.sdp", "ad@min:x", "p/a:ss@%");
  EXPECT_EQ(url, "rtsp://ad%40min%3Ax:p%2Fa%3Ass%40%25@10.0.0.5:554/live.sdp");
  std::string user, password;
  ASSERT_TRUE(parseRTSPURLUsernamePassword(url.c_str(), user, password));
  EXPECT_EQ(user, "ad@min:x");
  EXPECT_EQ(password, "p/a:ss@%");
  EXPECT_EQ(urlWithoutCredentials(url.c_str()), "rtsp://10.0.0.5:554/live.sdp");

  EXPECT_FALSE(parseRTSPURLUsernamePassword("rtsp://10.0.0.5/a@b", user, password));  // "@" in the path
  ASSERT_TRUE(parseRTSPURLUsernamePassword("rtsp://onlyuser@10.0.0.5/", user, password));
  EXPECT_EQ(user, "onlyuser");
  EXPECT_EQ(password, "");
  // Replacing credentials keeps one set.
  EXPECT_EQ(urlWithCredentials("rtsp://a:b@h/x", "c", "d"), "rtsp://c:d@h/x");
  EXPECT_EQ(urlWithoutCredentials("rtsp://h/x"), "rtsp://h/x");
}

TEST(RTSPClientText, AuthorizationLineNeedsRealmUserAndPassword) {
  Authenticator auth;
  EXPECT_EQ(auth.authorizationLine("DESCRIBE", "rtsp://h/x"), "");
  auth.setUsernameAndPassword("root", "pass");
  EXPECT_EQ(auth.authorizationLine("DESCRIBE", "rtsp://h/x"), "");  // no realm yet
  auth.setRealmAndNonce("/", nullptr);
  EXPECT_EQ(auth.authorizationLine("DESCRIBE", "rtsp://h/x"), "Authorization: Basic cm9vdDpwYXNz\r\n");
  auth.setUsernameAndPassword(nullptr, "pass");
  EXPECT_EQ(auth.authorizationLine("DESCRIBE", "rtsp://h/x"), "");
  auth.setUsernameAndPassword("root", "");  // an empty password is a password
  EXPECT_EQ(auth.authorizationLine("DESCRIBE", "rtsp://h/x"), "Authorization: Basic cm9vdDo=\r\n");
}

// RFC 2617 section 3.5; the responses come from Python's hashlib.
TEST(RTSPClientText, DigestResponsesWithAndWithoutQop) {
  Authenticator auth;
  auth.setUsernameAndPassword("Mufasa", "Circle Of Life");
  auth.setRealmAndNonce("testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093");
  EXPECT_EQ(auth.computeDigestResponse("GET", "/dir/index.html"), "670fd8c2df070c60b045671b8b24ff02");
  EXPECT_EQ(auth.authorizationLine("GET", "/dir/index.html"),
            "Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
            "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
            "response=\"670fd8c2df070c60b045671b8b24ff02\"\r\n");

  ASSERT_TRUE(auth.takeChallenge(
      "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
  auth.setClientNonce("0a4f113b");
  EXPECT_EQ(auth.authorizationLine("GET", "/dir/index.html"),
            "Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
            "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
            "response=\"6629fae49393a05397450978507c4ef1\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
            "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n");
  // The nonce count goes up with each use of the nonce.
  EXPECT_NE(auth.authorizationLine("GET", "/dir/index.html").find("nc=00000002"), std::string::npos);
}

TEST(RTSPClientText, ChallengesTakenAndRefused) {
  struct Case {
    const char* value;
    bool taken;
    const char* realm;
    const char* nonce;  // null: Basic
  } cases[] = {
      {"Digest realm=\"cam\", nonce=\"abc\"", true, "cam", "abc"},
      {"Basic realm=\"cam\"", true, "cam", nullptr},
      {"digest nonce=\"n1\", realm=\"r1\", algorithm=MD5", true, "r1", "n1"},
      {"Digest realm=\"cam\", nonce=\"abc\", qop=\"auth-int\"", false, nullptr, nullptr},
      {"Digest realm=\"cam\", nonce=\"abc\", algorithm=SHA-256", false, nullptr, nullptr},
      {"Digest realm=\"cam\"", false, nullptr, nullptr},
      {"Basic", false, nullptr, nullptr},
      {"Bearer realm=\"x\"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Authenticator auth;
    EXPECT_EQ(auth.takeChallenge(c.value) != 0, c.taken) << c.value;
    if (!c.taken) {
      EXPECT_EQ(auth.realm(), nullptr) << c.value;
      continue;
    }
    EXPECT_STREQ(auth.realm(), c.realm) << c.value;
    if (c.nonce == nullptr) {
      EXPECT_EQ(auth.nonce(), nullptr) << c.value;
    } else {
      EXPECT_STREQ(auth.nonce(), c.nonce) << c.value;
    }
  }

  // In a reply, the first challenge the client can answer wins.
  Authenticator auth;
  const char* reply =
      "RTSP/1.0 401 Unauthorized\r\nCSeq: 3\r\n"
      "WWW-Authenticate: Digest realm=\"r\", nonce=\"sha\", algorithm=SHA-256\r\n"
      "WWW-Authenticate: Digest realm=\"r\", nonce=\"md5\"\r\n"
      "WWW-Authenticate: Basic realm=\"r\"\r\n\r\n"
      "WWW-Authenticate: Basic realm=\"body\"\r\n";
  ASSERT_TRUE(takeChallengeFromReply(reply, auth));
  EXPECT_STREQ(auth.nonce(), "md5");
  Authenticator none;
  EXPECT_FALSE(takeChallengeFromReply("RTSP/1.0 401 Unauthorized\r\nCSeq: 3\r\n\r\n", none));
}

TEST(RTSPClientText, TransportAndSessionHeaders) {
  RTSPTransportReply r;
  ASSERT_TRUE(parseTransportResponse("RTP/AVP;unicast;client_port=6970-6971;server_port=5000-5001;source=10.0.0.9", r));
  EXPECT_EQ(r.serverPort, 5000);
  EXPECT_EQ(r.serverAddress, "10.0.0.9");
  EXPECT_FALSE(r.hasChannels);
  ASSERT_TRUE(parseTransportResponse("RTP/AVP/TCP;unicast;interleaved=2-3", r));
  EXPECT_TRUE(r.hasChannels);
  EXPECT_EQ(r.rtpChannelId, 2);
  EXPECT_EQ(r.rtcpChannelId, 3);
  ASSERT_TRUE(parseTransportResponse("RTP/AVP;multicast;destination=239.1.2.3;port=7000-7001;ttl=16", r));
  EXPECT_EQ(r.serverAddress, "239.1.2.3");
  EXPECT_EQ(r.serverPort, 7000);
  EXPECT_FALSE(parseTransportResponse("RTP/AVP;unicast;client_port=6970-6971", r));

  std::string id;
  unsigned timeout = 0;
  ASSERT_TRUE(parseSessionHeader("12345678;timeout=60", id, timeout));
  EXPECT_EQ(id, "12345678");
  EXPECT_EQ(timeout, 60u);
  ASSERT_TRUE(parseSessionHeader("abc ; timeout = 5", id, timeout));
  EXPECT_EQ(id, "abc");
  EXPECT_EQ(timeout, 5u);
  ASSERT_TRUE(parseSessionHeader("xyz", id, timeout));
  EXPECT_EQ(timeout, 0u);
  EXPECT_FALSE(parseSessionHeader("", id, timeout));
}

}  // namespace
