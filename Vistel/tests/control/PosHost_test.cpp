// vistel-host --control pos: the POS-settings control's members on the
// channel, a run whose login fails, and the choices it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostProcess.h"

using controltest::CHostProcess;

// Runs the host as a separate process and talks to it in JSON lines, reading the reply to each
// request before the next one is sent. MessageBox events can arrive between replies, so they are
// put aside and compared once the dialogue is over. The other test looks only at the exit code of
// a start that is refused.
TEST(VistelHostPos, MembersOnTheChannel) {
  CHostProcess host;
  // Port 1 refuses the login at once.
  ASSERT_TRUE(host.Start({"--control", "pos", "--param", "Port=1", "--param", "UserName=admin", "--page",
                          "http://127.0.0.1:1/setup/pos.html"}));
  const struct {
    std::string request, reply;
  } cases[] = {
      {R"({"id":1,"member":"Port"})", R"({"id":1,"ok":true,"result":1})"},
      {R"({"id":2,"dispid":2})", R"({"id":2,"ok":true,"result":"admin"})"},
      {R"({"id":3,"member":"Language","put":true,"args":["german"]})", R"({"id":3,"ok":true,"result":null})"},
      {R"({"id":4,"member":"Language"})", R"({"id":4,"ok":true,"result":"german"})"},
      {R"({"id":5,"member":"ViewType"})", R"({"id":5,"ok":false,"error":"unknown member"})"},
      {R"({"id":6,"member":"LoadPosSettingPage"})", R"({"id":6,"ok":true,"result":null})"},
  };
  // The failed login's box is told on the channel, among the replies.
  std::vector<std::string> boxes;
  // An event is known by its prefix: rfind with position 0 matches only at the start of the line,
  // so the same text further along does not hide a reply.
  auto reply = [&] {
    std::string line = host.ReadLine();
    while (line.rfind(R"({"event":"MessageBox",)", 0) == 0) {
      boxes.push_back(line);
      line = host.ReadLine();
    }
    return line;
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host.Send(c.request));
    EXPECT_EQ(reply(), c.reply) << c.request;
  }
  // LeavePage also ends the host, which then exits with 0. The boxes are compared after this reply
  // because reply() gathers them on its way.
  ASSERT_TRUE(host.Send(R"({"id":7,"member":"LeavePage"})"));
  EXPECT_EQ(reply(), R"({"id":7,"ok":true,"result":null})") << "no ReloadPage before it";
  EXPECT_EQ(boxes,
            std::vector<std::string>{
                R"({"event":"MessageBox","dispid":0,"args":["","Live streaming server can not be connected",1]})"});
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);
}

TEST(VistelHostPos, RefusesAnUnknownControl) {
  // "Pos" is refused like "nope", so control names are matched by case.
  for (const char* which : {"nope", "Pos"}) {
    CHostProcess host;
    ASSERT_TRUE(host.Start({"--control", which}));
    int code = -1;
    EXPECT_TRUE(host.WaitExit(30000, &code)) << which;
    EXPECT_EQ(code, 2) << which;
  }
}
