// The strict fake camera: which request texts its patterns take, and that a
// request it does not expect is refused and kept for the test to fail on.
#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;

namespace {

TEST(RequestPattern, NumbersWildcardsAndAlternatives) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"GET /a.cgi?x=#", "GET /a.cgi?x=12", true},
      {"GET /a.cgi?x=#", "GET /a.cgi?x=-3", true},
      {"GET /a.cgi?x=#", "GET /a.cgi?x=", false},
      {"GET /a.cgi?x=#", "GET /a.cgi?x=1a", false},
      {"GET /a.cgi?x=#&y=#", "GET /a.cgi?x=1&y=22", true},
      {"GET /a.cgi?n=#0", "GET /a.cgi?n=100", true},
      {"GET /a.cgi?s=*&t=1", "GET /a.cgi?s=a b&t=1", true},
      {"GET /a.cgi?s=*&t=1", "GET /a.cgi?s=a&u=2&t=1", false},
      {"GET /a.cgi?s=**&t=1", "GET /a.cgi?s=a&u=2&t=1", true},
      {"GET /a.cgi?s=*", "GET /a.cgi?s=", true},
      {"GET /p.cgi?move={left|right}", "GET /p.cgi?move=right", true},
      {"GET /p.cgi?move={left|right}", "GET /p.cgi?move=rigth", false},
      {"GET /p.cgi?move={left|right}", "GET /p.cgi?move=rightx", false},
      {"GET /p.cgi?m={|a}x", "GET /p.cgi?m=x", true},
      {"GET /p.cgi?{n=#|m=*}&z", "GET /p.cgi?n=12&z", true},
      {"GET /p.cgi?{n=#|m=*}&z", "GET /p.cgi?n=x&z", false},
      {"POST /j \\{a\\}", "POST /j {a}", true},
      {"POST /j \\#", "POST /j 1", false},
      // Case, method and every character of the path count.
      {"GET /p.cgi", "GET /P.cgi", false},
      {"GET /p.cgi", "POST /p.cgi", false},
      {"GET /p.cgi", "GET /p.cgi?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestMatches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

TEST(RequestPattern, SettingsListsOfAnyLength) {
  const std::vector<std::string> items = {"a=#", "b={on|off}"};
  EXPECT_TRUE(EachPieceMatches("a=1", '&', items));
  EXPECT_TRUE(EachPieceMatches("b=on&a=2&a=3", '&', items));
  EXPECT_FALSE(EachPieceMatches("b=on&c=2", '&', items));
  EXPECT_FALSE(EachPieceMatches("a=1&", '&', items));
  EXPECT_FALSE(EachPieceMatches("", '&', items));
}

class StrictFakeTest : public ::testing::Test {
 protected:
  int Send(const std::string& request) {
    CamExchangeSpec spec;
    spec.host = "127.0.0.1";
    spec.port = static_cast<DWORD>(m_cam.Port());
    spec.connectMs = static_cast<int>(CamTiming().connectMs);
    spec.recvMs = CamTiming().recvMs;
    CSocketHelper sock;
    return CamHttpExchange(sock, spec, QvString(request.c_str())).status;
  }

  CCamTimingOverride m_timing{ShortTimings()};
  CFakeCamera m_cam;
};

TEST_F(StrictFakeTest, OnlyExpectedRequestsAreServed) {
  m_cam.Answer("/ptz.cgi", HttpAnswer(200, "OK", "OK\r\n"));
  m_cam.Answer("/set.cgi", HttpAnswer(200, "OK", "OK\r\n"));
  m_cam.Strict();
  m_cam.Expect("GET /ptz.cgi?move=#");
  m_cam.Expect("POST /set.cgi", {"Content-Type: text/{xml|plain}"}, "<a>#</a>");

  EXPECT_EQ(Send("GET /ptz.cgi?move=4 HTTP/1.0\r\n\r\n"), 200);
  EXPECT_EQ(Send("POST /set.cgi HTTP/1.0\r\nContent-Type: text/xml\r\nContent-Length: 8\r\n\r\n<a>1</a>"), 200);
  EXPECT_TRUE(m_cam.Unexpected().empty());

  EXPECT_EQ(Send("GET /ptz.cgi?mvoe=4 HTTP/1.0\r\n\r\n"), 400);
  EXPECT_EQ(Send("GET /other.cgi HTTP/1.0\r\n\r\n"), 404);
  EXPECT_EQ(Send("POST /set.cgi HTTP/1.0\r\nContent-Type: text/html\r\nContent-Length: 8\r\n\r\n<a>1</a>"), 400);
  EXPECT_EQ(Send("POST /set.cgi HTTP/1.0\r\nContent-Length: 8\r\n\r\n<a>1</a>"), 400);
  EXPECT_EQ(Send("POST /set.cgi HTTP/1.0\r\nContent-Type: text/xml\r\nContent-Length: 8\r\n\r\n<b>1</b>"), 400);
  const std::vector<std::string> unexpected = m_cam.TakeUnexpected();
  EXPECT_EQ(unexpected, (std::vector<std::string>{"GET /ptz.cgi?mvoe=4", "GET /other.cgi", "POST /set.cgi",
                                                  "POST /set.cgi", "POST /set.cgi"}));
  // Refused requests are logged like the others.
  EXPECT_EQ(m_cam.CountOf("/set.cgi"), 4u);
}

TEST(StrictFake, ReportsItsUnexpectedRequestsWhenDestroyed) {
  std::vector<std::string> reported;
  auto before = CFakeCamera::SetUnexpectedHook([&](const std::string& r) { reported.push_back(r); });
  {
    CCamTimingOverride timing{ShortTimings()};
    CFakeCamera cam;
    cam.Strict();
    CamExchangeSpec spec;
    spec.host = "127.0.0.1";
    spec.port = static_cast<DWORD>(cam.Port());
    spec.connectMs = static_cast<int>(CamTiming().connectMs);
    spec.recvMs = CamTiming().recvMs;
    CSocketHelper sock;
    EXPECT_EQ(CamHttpExchange(sock, spec, QvString("GET /x?y=1 HTTP/1.0\r\n\r\n")).status, 404);
  }
  CFakeCamera::SetUnexpectedHook(before);
  EXPECT_EQ(reported, std::vector<std::string>{"GET /x?y=1"});
}

}  // namespace
