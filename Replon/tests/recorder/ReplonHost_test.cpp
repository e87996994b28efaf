// replon-host through its JSON-lines channel: a new user's session against
// the real vigil daemon on loopback (the page's parameters, or one
// UserLoginServer line, log the fixture account in), and the channel's
// answers to members by name and DISPID and to bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "recorder/RecorderRig.h"
#include "support/HostProcess.h"

using clienttest::CHostProcess;
using rectest::CRecorderRig;
using rectest::Transport;

namespace {

// The next line that is not one of the viewer's running reports: its
// buttons, sliders and status strip come on their own timers.
std::string NextLine(CHostProcess& host, int ms = 60000, std::vector<std::string>* skipped = nullptr) {
  for (;;) {
    std::string line = host.ReadLine(ms);
    const bool report = line.rfind(R"({"event":"ButtonStatusChanged")", 0) == 0 ||
                        line.rfind(R"({"event":"StatusWndChanged")", 0) == 0 ||
                        line.rfind(R"({"event":"UpdateSliderPos")", 0) == 0;
    if (!report) return line;
    if (skipped) skipped->push_back(line);
  }
}

}  // namespace

TEST(ReplonHostRecorder, LogsInWithOneLine) {
  CRecorderRig rig(91);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const std::string port = std::to_string(rig.daemon.playbackPort);

  // As the README shows it: the page's login waits for one line.
  CHostProcess host(REPLON_HOST);
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + port, "--param", "LoginFromParam=0"}));
  EXPECT_EQ(NextLine(host), R"({"event":"CreateComplete","dispid":4,"args":[]})");
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"UserLoginServer","args":["viewer","secret"]})"));
  EXPECT_EQ(NextLine(host), R"({"id":1,"ok":true,"result":null})");
  EXPECT_EQ(NextLine(host, 120000), R"({"event":"LoginUserAccount","dispid":6,"args":["viewer","secret"]})")
      << rig.daemon.Output();
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"SendWebCmd","args":["view_actual"]})"));
  EXPECT_EQ(NextLine(host), R"({"id":2,"ok":true,"result":null})");
  ASSERT_TRUE(host.Send(R"({"id":3,"member":"LeavePage"})"));
  EXPECT_EQ(NextLine(host), R"({"id":3,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);

  // The page's parameters: the viewer logs in by itself; a wrong password
  // reports nothing.
  CHostProcess own(REPLON_HOST);
  ASSERT_TRUE(own.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + port, "--param", "UserName=viewer", "--param",
                         "Password=secret"}));
  std::vector<std::string> seen;
  EXPECT_EQ(NextLine(own, 120000, &seen), R"({"event":"LoginUserAccount","dispid":6,"args":["viewer","secret"]})");
  // The page heard the browse mode and the 2x2 grid before the account.
  for (const char* state : {R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_BROWSE_MODE",3]})",
                            R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_VIEW2x2",3]})",
                            R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_FULLSCREEN",1]})"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), state), seen.end()) << state;
  // Once: the next line is the answer to the next request.
  ASSERT_TRUE(own.Send(R"({"id":1,"member":"VC2005Check","args":[0]})"));
  EXPECT_EQ(NextLine(own), R"({"id":1,"ok":true,"result":"2005!"})");
  CHostProcess wrong(REPLON_HOST);
  ASSERT_TRUE(wrong.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + port, "--param", "UserName=viewer",
                           "--param", "Password=wrong"}));
  // The line after the login's attempt is this reply: no event before it.
  // The login window the failure opens may already be up, and refuses it.
  ASSERT_TRUE(wrong.Send(R"({"id":1,"member":"VC2005Check","args":[0]})"));
  const std::string reply = NextLine(wrong);
  EXPECT_TRUE(reply == R"({"id":1,"ok":true,"result":"2005!"})" ||
              reply == R"({"id":1,"ok":false,"error":"a dialog is open"})")
      << reply;
}

// Idle, the host sleeps until something is due: its timers and threads
// wake it 20 times a second at most (the engine's 33 ms tick alone, with
// its timer, would be 60).
TEST(ReplonHost, IdleItWakesTwentyTimesASecondAtMost) {
  CHostProcess host(REPLON_HOST);
  ASSERT_TRUE(host.Start({"--param", "LoginFromParam=0", "--page", "http://127.0.0.1:8080/playback.htm"}));
  EXPECT_EQ(NextLine(host), R"({"event":"CreateComplete","dispid":4,"args":[]})");
  // Past the engine's busy time after its start, one window.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const long wakeUps = host.WakeUpsWithin(4000);
  ASSERT_GE(wakeUps, 0) << host.State();
  EXPECT_LE(wakeUps, (20 + clienttest::kSanitizerWakeUpsPerSecond) * 4) << "wake-ups in 4 s";
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"LeavePage"})"));
  EXPECT_EQ(NextLine(host), R"({"id":1,"ok":true,"result":null})");
}

TEST(ReplonHost, RequestsRepliesAndBadInput) {
  CHostProcess host(REPLON_HOST);
  ASSERT_TRUE(host.Start({"--param", "LoginFromParam=0", "--page", "http://127.0.0.1:8080/playback.htm"}));
  EXPECT_EQ(NextLine(host), R"({"event":"CreateComplete","dispid":4,"args":[]})");
  const std::string big(1000 * 1000, 'x');
  const struct {
    std::string request, reply;
  } cases[] = {
      {R"({"id":1,"member":"SendWebCmd","args":["Play"]})",
       R"({"id":1,"ok":false,"error":"SendWebCmd: unknown command \"Play\""})"},
      {R"({"id":2,"dispid":7,"args":["view_actual"]})", R"({"id":2,"ok":true,"result":null})"},
      {R"({"id":3,"dispid":2})", R"({"id":3,"ok":true,"result":0})"},
      {R"({"id":4,"dispid":14})", R"({"id":4,"ok":true,"result":""})"},
      {R"({"id":5,"member":"VC2005Check","args":[-7]})", R"({"id":5,"ok":true,"result":"2005!"})"},
      {R"({"id":6,"member":"SetPlaybackPort","args":[65535]})", R"({"id":6,"ok":true,"result":null})"},
      {R"({"id":7,"member":"Port"})", R"({"id":7,"ok":true,"result":5160})"},
      {R"({"id":8,"member":"SetPlaybackPort","args":[5161]})", R"({"id":8,"ok":true,"result":null})"},
      {R"({"id":9,"member":"Port"})", R"({"id":9,"ok":true,"result":5161})"},
      {R"({"id":10,"member":"GoToURLCheck"})", R"({"id":10,"ok":true,"result":1})"},
      {R"({"id":11,"member":"SeekToPosition","args":["SLIDER_PLAY",3]})", R"({"id":11,"ok":true,"result":1})"},
      {R"({"id":12,"member":"AboutBox"})", R"({"id":12,"ok":false,"error":"unknown member"})"},
      {R"({"id":13,"dispid":-552})", R"({"id":13,"ok":false,"error":"unknown member"})"},
      {R"({"id":14,"member":"Language","put":true,"args":[")" + big + R"("]})", R"({"id":14,"ok":true,"result":null})"},
      {R"({"id":15,"member":"IP","put":true,"args":[")" + big + R"("]})", R"({"id":15,"ok":true,"result":null})"},
      {std::string(1100 * 1024, 'y'), R"({"id":null,"ok":false,"error":"line longer than 1 MiB"})"},
      {R"({"id":16,"verb":"Properties"})", R"({"id":16,"ok":true,"result":null})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host.Send(c.request));
    EXPECT_EQ(NextLine(host), c.reply) << c.request.substr(0, 80);
  }
  ASSERT_TRUE(host.Send(R"({"id":17,"member":"IP"})"));
  EXPECT_EQ(NextLine(host), R"({"id":17,"ok":true,"result":")" + big + R"("})");
  ASSERT_TRUE(host.Send(R"({"id":18,"member":"LeavePage"})"));
  EXPECT_EQ(NextLine(host), R"({"id":18,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--progid", "REPLON.ReplonPropPage.1"}, {"--param", "Port=x"}, {"--param", "ViewType=1"}}) {
    CHostProcess refused(REPLON_HOST);
    ASSERT_TRUE(refused.Start(args));
    EXPECT_TRUE(refused.WaitExit(30000, &code)) << args[1];
    EXPECT_EQ(code, 2) << args[1];
  }
}
