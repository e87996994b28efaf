// The kit's one-shot camera request against the fake camera: what is sent,
// how statuses, heads and bodies end, and how broken cameras fail.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/camkit/ShortTimings.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "support/camkit/FakeCamera.h"

using namespace camkittest;

namespace {

class CamRequestTest : public ::testing::Test {
 protected:
  CamExchangeResult Get(const std::string& path, char* body = nullptr, int size = 0) {
    CamExchangeSpec spec;
    spec.host = "127.0.0.1";
    spec.port = static_cast<DWORD>(m_cam.Port());
    spec.connectMs = static_cast<int>(CamTiming().connectMs);
    spec.recvMs = CamTiming().recvMs;
    spec.body = body;
    spec.bodySize = size;
    QvString req;
    req.Format("GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", path.c_str());
    return CamHttpExchange(m_sock, spec, req);
  }

  CCamTimingOverride m_timing{ShortTimings()};
  CFakeCamera m_cam;
  CSocketHelper m_sock;
};

TEST_F(CamRequestTest, StatusAndBodyWithinTheBuffer) {
  m_cam.Answer("/ok", HttpAnswer(200, "Document follows", "a=1\r\n"));
  m_cam.Answer("/nc", HttpAnswer(204, "No Content", ""));
  m_cam.Answer("/auth", HttpAnswer(401, "Unauthorized", "x"));
  m_cam.Answer("/fits", HttpAnswer(200, "OK", std::string(1023, 'b')));
  m_cam.Answer("/full", HttpAnswer(200, "OK", std::string(1024, 'c')));
  char body[1024];
  strcpy(body, "previous");
  CamExchangeResult r = Get("/ok", body, sizeof(body));
  EXPECT_EQ(r.error, CAM_EX_OK);
  EXPECT_EQ(r.status, 200);
  EXPECT_STREQ(body, "a=1\r\n");
  EXPECT_EQ(Get("/nc").status, 204);
  EXPECT_EQ(Get("/auth").status, 401);
  EXPECT_EQ(Get("/none").status, 404);

  r = Get("/fits", body, sizeof(body));
  EXPECT_EQ(r.error, CAM_EX_OK);
  EXPECT_EQ(r.bodyLength, 1023);
  strcpy(body, "kept");
  r = Get("/full", body, sizeof(body));
  EXPECT_EQ(r.error, CAM_EX_BODY_TOO_LONG);
  EXPECT_STREQ(body, "kept");
  EXPECT_FALSE(m_sock.IsOk());
}

TEST_F(CamRequestTest, BrokenCamerasFailWithinTheBounds) {
  m_cam.Answer("/p", HttpAnswer(200, "OK", "body"));
  struct Case {
    const char* name;
    FakeFault fault;
    CamExchangeError error;
  } cases[] = {
      {"head of 2048 bytes",
       [] {
         FakeFault f;
         f.statusLine = "HTTP/1.0 200 OK\r\nX: " + std::string(2100, 'h');
         return f;
       }(),
       CAM_EX_HEAD},
      {"closed mid-head",
       [] {
         FakeFault f;
         f.closeInHeadAt = 10;
         return f;
       }(),
       CAM_EX_HEAD},
      {"silent",
       [] {
         FakeFault f;
         f.silenceMs = 8000;
         return f;
       }(),
       CAM_EX_HEAD},
      {"closed after the request",
       [] {
         FakeFault f;
         f.refuse = true;
         return f;
       }(),
       CAM_EX_HEAD},
  };
  for (const Case& c : cases) {
    m_cam.SetFault("/p", c.fault);
    uint64_t start = NowMs();
    CamExchangeResult r = Get("/p");
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_LT(NowMs() - start, 5000u) << c.name;
    EXPECT_FALSE(m_sock.IsOk()) << c.name;
  }
  // A trickled answer still arrives whole; a body cut short is just shorter.
  FakeFault trickle;
  trickle.tricklePiece = 3;
  trickle.trickleGapMs = 2;
  m_cam.SetFault("/p", trickle);
  char body[64];
  CamExchangeResult r = Get("/p", body, sizeof(body));
  EXPECT_EQ(r.status, 200);
  EXPECT_STREQ(body, "body");
  FakeFault cut;
  cut.closeInBodyAt = 2;
  m_cam.SetFault("/p", cut);
  r = Get("/p", body, sizeof(body));
  EXPECT_STREQ(body, "bo");
}

// Every byte inside the receive wait, the answer never done: each kind of
// one-shot exchange lets go as it would of a silent camera, within twice the
// receive wait (the page client's head wait, then twice it for the body).
TEST_F(CamRequestTest, TrickledAnswersEndWithinTheExchangeBound) {
  const DWORD wait = CamTiming().recvMs;
  const int gap = static_cast<int>(wait * 3 / 10);
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  const std::string body(60, 'b');
  char text[256];
  CCamPictureBuffer picture(4096, 4096);
  struct Case {
    const char* name;
    std::string first, trickled;
    DWORD bound;
    std::function<void()> run;
  } cases[] = {
      {"exchange, head trickled", "", head + body, 2 * wait,
       [&] { EXPECT_EQ(Get("/t", text, sizeof(text)).error, CAM_EX_HEAD); }},
      {"exchange, body trickled", head, body, 2 * wait,
       [&] {
         CamExchangeResult r = Get("/t", text, sizeof(text));
         EXPECT_EQ(r.error, CAM_EX_OK);
         EXPECT_LT(r.bodyLength, static_cast<int>(body.size()));
       }},
      {"page read, body trickled", head, body, 3 * wait,
       [&] {
         CamHttpTarget cam = {"127.0.0.1", m_cam.Port(), ""};
         strcpy(text, "kept");
         EXPECT_FALSE(CamHttpRead(cam, "/t", text, sizeof(text), wait));
         EXPECT_STREQ(text, "kept");
       }},
      {"picture, head trickled", "", head + body, 2 * wait,
       [&] {
         m_sock.Open("127.0.0.1", m_cam.Port(), CamTiming().connectMs);
         ASSERT_TRUE(m_sock.IsOk());
         EXPECT_EQ(CamFetchPicture(m_sock, "GET /t HTTP/1.0\r\n\r\n", picture, wait), -1);
         m_sock.Close();
       }},
  };
  for (Case& c : cases) {
    CTrickleAnswer trickle(c.first, c.trickled, gap);
    m_cam.Stream("/t", trickle.Fn());
    const uint64_t start = NowMs();
    c.run();
    EXPECT_LT(NowMs() - start, c.bound + 700) << c.name;
    EXPECT_TRUE(trickle.WaitDropped(1, 3 * gap)) << c.name;
  }
}

TEST_F(CamRequestTest, NoConnectionAndUnsafeHost) {
  int port = m_cam.Port();
  m_cam.Stop();
  CamExchangeSpec spec;
  spec.host = "127.0.0.1";
  spec.port = static_cast<DWORD>(port);
  EXPECT_EQ(CamHttpExchange(m_sock, spec, "GET / HTTP/1.0\r\n\r\n").error, CAM_EX_NO_CONNECT);
  spec.host = "127.0.0.1\r\nX: y";
  EXPECT_EQ(CamHttpExchange(m_sock, spec, "GET / HTTP/1.0\r\n\r\n").error, CAM_EX_UNSAFE_TEXT);
}

TEST(CamStatus, FirstWordAndNumber) {
  EXPECT_EQ(CamStatusOf("HTTP/1.0 200 OK\r\n"), 200);
  EXPECT_EQ(CamStatusOf("HTTP/1.1 404 Not Found"), 404);
  EXPECT_EQ(CamStatusOf("garbage"), -1);
  EXPECT_EQ(CamStatusOf(""), -1);
}

}  // namespace
