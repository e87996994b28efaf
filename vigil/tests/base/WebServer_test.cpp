#include "base/WebServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/TestRoot.h"
#include "NetTestPeer.h"

namespace {

const std::string kPage(HttpContent, HTTP_CONTENT_LEN);

// The fixed-page server with a short receive time-out for its responders.
class CQuickWebServer : public CWebServer {
 public:
  ~CQuickWebServer() override { SayBye(); }

 protected:
  CTCPResponder* OnAcceptClient(CTCPResponder* r) override {
    r->SetRecvTimeout(300);
    return r;
  }
};

TEST(WebServer, DefaultsToPort80WithTheFixedPage) {
  CWebServer server;
  EXPECT_EQ(server.GetPort(), 80);
  EXPECT_EQ(kPage.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_EQ(kPage.substr(kPage.size() - 7), "</HTML>");
}

TEST(WebServer, CurlGetsTheSamePageForEveryRequest) {
  if (!vigiltest::HaveTool("curl")) GTEST_SKIP() << "curl is not installed";
  CQuickWebServer server;
  server.SetPort(vigiltest::FreeTcpPort());
  ASSERT_TRUE(server.Start());
  const std::string base = "curl -s -i --max-time 5 http://127.0.0.1:" + std::to_string(server.GetPort());
  const char* const requests[][2] = {{"/", ""},
                                     {"/index.html", ""},
                                     {"/no/such/file", ""},
                                     {"/cgi", " -X POST -d a=1"},
                                     {"/x", " -X DELETE"},
                                     {"/old", " --http1.0"}};
  for (const auto& req : requests) {
    std::string out;
    EXPECT_EQ(vigiltest::RunCommand(base + req[0] + req[1], &out), 0) << req[0];
    EXPECT_EQ(out, kPage) << req[0];
  }
}

TEST(WebServer, SilentOrOversizedClientsAreClosedWithoutReply) {
  CQuickWebServer server;
  server.SetPort(vigiltest::FreeTcpPort());
  ASSERT_TRUE(server.Start());
  int silent = nettest::ConnectLoopback(server.GetPort());
  ASSERT_GE(silent, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(nettest::ReadIdle(silent, 2000), "");  // closed without a byte
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 250);
  EXPECT_LT(took.count(), 1500);
  close(silent);

  int big = nettest::ConnectLoopback(server.GetPort());
  ASSERT_GE(big, 0);
  nettest::SendAll(big, "GET / HTTP/1.0\r\nX: " + std::string(2100, 'x') + "\r\n\r\n");
  EXPECT_EQ(nettest::ReadIdle(big, 2000), "");
  close(big);

  int fine = nettest::ConnectLoopback(server.GetPort());
  nettest::SendAll(fine, "GET / HTTP/1.0\n\n");
  EXPECT_EQ(nettest::ReadIdle(fine, 2000), kPage);
  close(fine);
}

}  // namespace
