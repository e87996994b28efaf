// The Vivotek family's HTTP access: the bytes of an exchange, how answers
// end, the CGI readers, the URL encoder and the credentials builder.
#include <gtest/gtest.h>

#include <cstring>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "base/HttpPeers.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

class VivoHttpTest : public ::testing::Test {
 protected:
  // The access layer's own texts, no camera's: the camera serves them all.
  VivoHttpTest() {
    m_cam.ExpectWhen([](const FakeRequest&) { return true; });
  }
  void Aim(CVivoHttpHelper& http, bool credentials = true) {
    http.SetAddressPort("127.0.0.1", static_cast<DWORD>(m_cam.Port()));
    if (credentials) http.SetUserPassword(kUser, kPassword);
  }
  std::string Auth() const { return "Authorization: Basic " + Base64(std::string(kUser) + ":" + kPassword) + "\r\n"; }

  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam{"", false};
};

TEST_F(VivoHttpTest, RequestBytes) {
  m_cam.Answer("/cgi-bin/admin/setparam.cgi", HttpAnswer(200, "OK", ""));
  m_cam.Answer("/x", HttpAnswer(200, "OK", "x"));
  CVivoHttpHelper http;
  Aim(http);
  EXPECT_TRUE(http.HttpOperation("/cgi-bin/admin/setparam.cgi?a=1&b=2", nullptr, 0, TRUE, 5000));
  EXPECT_TRUE(http.HttpOperation("/cgi-bin/admin/setparam.cgi", nullptr, 0, TRUE, 5000));
  CVivoHttpHelper anonymous;
  Aim(anonymous, false);
  EXPECT_TRUE(anonymous.HttpOperation("/x?y=1 2", nullptr, 0, FALSE, 5000));
  auto log = m_cam.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].raw,
            "POST /cgi-bin/admin/setparam.cgi HTTP/1.0\r\nUser-Agent: asynchttp\r\nHost: 127.0.0.1\r\n"
            "Content-Length: 7\r\nCache-Control: no-cache\r\n" +
                Auth() + "\r\na=1&b=2\r\n");
  EXPECT_EQ(log[1].Header("Content-Length"), "0");
  EXPECT_EQ(log[2].raw, "GET /x?y=1 2 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(VivoHttpTest, AnswersAndBuffers) {
  m_cam.Answer("/ok", HttpAnswer(200, "Fine Thanks", "v=1"));
  m_cam.Answer("/204", HttpAnswer(204, "No Content", ""));
  m_cam.Answer("/401", HttpAnswer(401, "Unauthorized", ""));
  m_cam.Answer("/fits", HttpAnswer(200, "OK", std::string(1023, 'a')));
  m_cam.Answer("/full", HttpAnswer(200, "OK", std::string(1024, 'b')));
  m_cam.Answer("/head", "HTTP/1.0 200 OK\r\nX: " + std::string(2048, 'h') + "\r\n\r\nbody");
  CVivoHttpHelper http;
  Aim(http);
  char buf[1024];
  EXPECT_TRUE(http.HttpOperation("/ok", buf, sizeof(buf), FALSE, 5000));
  EXPECT_STREQ(buf, "v=1");
  EXPECT_TRUE(http.HttpOperation("/ok", nullptr, 0, FALSE, 5000));
  for (const char* path : {"/204", "/401", "/404"}) {
    strcpy(buf, "kept");
    EXPECT_FALSE(http.HttpOperation(path, buf, sizeof(buf), FALSE, 5000)) << path;
    EXPECT_STREQ(buf, "kept") << path;
  }
  EXPECT_TRUE(http.HttpOperation("/fits", buf, sizeof(buf), FALSE, 5000));
  EXPECT_EQ(strlen(buf), 1023u);
  strcpy(buf, "kept");
  EXPECT_FALSE(http.HttpOperation("/full", buf, sizeof(buf), FALSE, 5000));
  EXPECT_STREQ(buf, "kept");
  EXPECT_FALSE(http.HttpOperation("/head", buf, sizeof(buf), FALSE, 5000));
  EXPECT_STREQ(buf, "kept");
}

TEST_F(VivoHttpTest, BrokenCamerasAndUnsafeTexts) {
  m_cam.Answer("/p", HttpAnswer(200, "OK", "abc"));
  CVivoHttpHelper http;
  Aim(http);
  char buf[64];
  FakeFault trickle;
  trickle.tricklePiece = 5;
  trickle.trickleGapMs = 5;
  m_cam.SetFault("/p", trickle);
  EXPECT_TRUE(http.HttpOperation("/p", buf, sizeof(buf), FALSE, 5000));
  EXPECT_STREQ(buf, "abc");
  FakeFault silent;
  silent.silenceMs = 8000;
  m_cam.SetFault("/p", silent);
  uint64_t start = NowMs();
  EXPECT_FALSE(http.HttpOperation("/p", buf, sizeof(buf), FALSE, 5000));
  EXPECT_LT(NowMs() - start, 5000u);
  FakeFault cut;
  cut.closeInHeadAt = 8;
  m_cam.SetFault("/p", cut);
  EXPECT_FALSE(http.HttpOperation("/p", buf, sizeof(buf), FALSE, 5000));
  m_cam.ClearFault("/p");

  m_cam.ClearLog();
  EXPECT_FALSE(http.HttpOperation("/p\r\nX: 1", buf, sizeof(buf), FALSE, 5000));
  CVivoHttpHelper badHost;
  badHost.SetAddressPort("127.0.0.1\r\nX: y", static_cast<DWORD>(m_cam.Port()));
  EXPECT_FALSE(badHost.HttpOperation("/p", buf, sizeof(buf), FALSE, 5000));
  EXPECT_TRUE(m_cam.Log().empty());

  int port = m_cam.Port();
  m_cam.Stop();
  CVivoHttpHelper refused;
  refused.SetAddressPort("127.0.0.1", static_cast<DWORD>(port));
  EXPECT_FALSE(refused.HttpOperation("/p", buf, sizeof(buf), FALSE, 5000));
}

TEST(VivoHttpPeer, ExchangeWithLighttpd) {
  if (!vigiltest::HaveTool("lighttpd")) GTEST_SKIP() << "lighttpd is not installed";
  nettest::CLighttpdPeer lighttpd;
  ASSERT_TRUE(lighttpd.Running()) << lighttpd.Log();
  CVivoHttpHelper http;
  http.SetAddressPort("127.0.0.1", static_cast<DWORD>(lighttpd.Port()));
  char buf[256] = "";
  EXPECT_TRUE(http.HttpOperation("/basic/page.txt", buf, sizeof(buf), FALSE, 5000));
  EXPECT_STREQ(buf, "basic page\n");
  EXPECT_FALSE(http.HttpOperation(nettest::kPagePath, buf, sizeof(buf), FALSE, 5000));  // Digest area: 401
}

TEST(VivoReaders, TextAndNumbers) {
  char ret[64];
  EXPECT_TRUE(vivoGetOptionAsString("Model='IP7137-VVTK'\r\n", "Model", ret, sizeof(ret), TRUE));
  EXPECT_STREQ(ret, "IP7137-VVTK");
  EXPECT_TRUE(vivoGetOptionAsString("videoin_c0_options='quality'", "videoin_c0_options", ret, sizeof(ret), TRUE));
  EXPECT_STREQ(ret, "quality");
  EXPECT_FALSE(vivoGetOptionAsString("videoin_c0_options='quality'", "videoin_c0_options", ret, 4, TRUE));
  EXPECT_STREQ(ret, "qua");
  EXPECT_TRUE(vivoGetOptionAsString("SubModel=x\r\nModel=y\r\n", "Model", ret, sizeof(ret), TRUE));
  EXPECT_STREQ(ret, "x");
  EXPECT_TRUE(vivoGetOptionAsString("a= 'b c'", "a", ret, sizeof(ret), TRUE));
  EXPECT_STREQ(ret, "b c");
  EXPECT_TRUE(vivoGetOptionAsString("a= b", "a", ret, sizeof(ret), FALSE));
  EXPECT_STREQ(ret, " b");
  unsigned long u = 1;
  int i = 1;
  EXPECT_TRUE(vivoGetOptionAsDWORD("name='25';x=1", "name", u));
  EXPECT_EQ(u, 25u);
  EXPECT_TRUE(vivoGetOptionAsInt("name=-3", "name", i));
  EXPECT_EQ(i, -3);
  EXPECT_FALSE(vivoGetOptionAsDWORD("name=abc", "name", u));
  EXPECT_FALSE(vivoGetOptionAsInt("name=abc", "name", i));
  EXPECT_EQ(u, 25u);
  EXPECT_EQ(i, -3);
}

TEST(VivoReaders, UrlEncoding) {
  struct Case {
    const char* src;
    int size;
    BOOL encode;
    const char* out;
  } cases[] = {
      {"Preset 1", 64, TRUE, "Preset%201"},
      {"\xE9", 64, TRUE, "%E9"},
      {"abc def", 6, TRUE, "abc"},
      {"abc def", 64, FALSE, "abc def"},
      {"a&b=c", 64, 2, "a&b=c"},
      {"abcdef", 4, TRUE, "abc"},
      {"", 1, TRUE, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    memset(out, 'z', sizeof(out));
    EXPECT_TRUE(ConvertHTTPString(c.src, out, c.size, c.encode)) << c.src;
    EXPECT_STREQ(out, c.out) << c.src;
  }
}

TEST(VivoReaders, BasicCredentials) {
  char auth[128];
  EXPECT_TRUE(vivoBuild64Auth("admin", "", auth, sizeof(auth)));
  EXPECT_STREQ(auth, "YWRtaW46");
  EXPECT_TRUE(vivoBuild64Auth("admin", "1", auth, sizeof(auth)));
  EXPECT_EQ(strlen(auth), 12u);
  EXPECT_EQ(std::string(auth).substr(10), "==");
  strcpy(auth, "kept");
  EXPECT_FALSE(vivoBuild64Auth(std::string(40, 'u').c_str(), std::string(30, 'p').c_str(), auth, sizeof(auth)));
  EXPECT_STREQ(auth, "kept");
  char small[8] = "kept";
  EXPECT_FALSE(vivoBuild64Auth("admin", "", small, sizeof(small)));
  EXPECT_STREQ(small, "");
  char unterminated[32];
  memset(unterminated, 'u', sizeof(unterminated));
  EXPECT_FALSE(vivoBuild64Auth(unterminated, "", auth, sizeof(auth)));
}

}  // namespace
