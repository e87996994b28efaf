// The live view's Playback button against the real vigil daemon:
// replon-host starts logged in with the view's account, and what it says
// on its channel lands in vistel-host's log (its standard error) a line at
// a time, the account left out; it ends with the live page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../endtoend/EndToEndSupport.h"
#include "Vistel/host/PlaybackLauncher.h"
#include "recorder/RecorderRig.h"
#include "support/ClientTestRoot.h"

using e2etest::CLoggedHost;
using rectest::CRecorderRig;
using rectest::Transport;

// The account event is cut down to its name, so the dispid goes along with the arguments. A line
// without an account passes whole, with only the prefix put before it.
TEST(PlaybackLog, TheAccountStaysOutOfTheLog) {
  EXPECT_EQ(vistel::PlaybackLogLine(R"({"event":"LoginUserAccount","dispid":6,"args":["viewer","secret"]})"),
            R"(replon-host: {"event":"LoginUserAccount"})");
  EXPECT_EQ(vistel::PlaybackLogLine(R"({"event":"CreateComplete","dispid":4,"args":[]})"),
            R"(replon-host: {"event":"CreateComplete","dispid":4,"args":[]})");
}

TEST(PlaybackLog, ThePlaybackHostSaysWhatItSaysInTheLiveViewsLog) {
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  const std::string dir = folders.Dir();
  // replon-host on a root of its own, its process id kept; its output is
  // the launcher's.
  const std::string launcher = dir + "/playback.sh";
  // The shell writes its own process id and then calls exec, which keeps that id, so pid.txt names
  // replon-host itself and not a wrapper. The temporary stream closes at the end of the statement,
  // so the script is complete on disk before it is started.
  std::ofstream(launcher) << "#!/bin/sh\necho $$ > '" << dir << "/pid.txt'\nmkdir -p '" << dir
                          << "/replon-root'\nexec env VIGIL_ROOT='" << dir << "/replon-root' '" << REPLON_HOST
                          << "' \"$@\"\n";
  // The stream creates the file without execute permission, and it could not be run as a program
  // without this.
  ASSERT_EQ(0, chmod(launcher.c_str(), 0700));
  CLoggedHost live(VISTEL_HOST, dir + "/vistel-root");
  ASSERT_TRUE(live.StartLogged(
      {"--param", "UserName=viewer", "--param", "Password=secret", "--param",
       "Port=" + std::to_string(rig.daemon.livePort), "--page", "http://127.0.0.1:8086/liveview.html"},
      {"VIGIL_PLAYBACK_PROGRAM=" + launcher, "VIGIL_PLAYBACK_PORT=" + std::to_string(rig.daemon.playbackPort)}));
  std::vector<std::string> seen;
  // The live page's own login has to show up before the playback command is sent.
  ASSERT_NE(live.ReadUntil(R"("LoginUserAccount")", &seen, 120000), "") << live.Errors();
  ASSERT_TRUE(live.Send(R"({"id":1,"member":"SendWebCmd","args":["playback"]})"));
  EXPECT_EQ(live.ReadUntil(R"({"id":1,)", &seen), R"({"id":1,"ok":true,"result":null})");

  const std::string loggedIn = R"(replon-host: {"event":"LoginUserAccount"})";
  std::string log;
  // The playback host writes in its own time, so the log is fetched again every 100 ms, for at
  // most 1200 rounds or about two minutes.
  for (int i = 0; i < 1200 && log.find(loggedIn) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log = live.Errors();
  }
  // The closing brace right after the event name is part of the match, so finding it also shows
  // that the arguments were cut off.
  EXPECT_NE(log.find(loggedIn), std::string::npos) << log << rig.daemon.Output();
  EXPECT_NE(log.find("replon-host: {\"id\":1,\"ok\":true,\"result\":null}"), std::string::npos)
      << "the answer to the launcher's login line: " << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;

  ASSERT_TRUE(live.Send(R"({"id":2,"member":"LeavePage"})"));
  EXPECT_EQ(live.ReadUntil(R"({"id":2,)", nullptr, 60000), R"({"id":2,"ok":true,"result":null})");
  // Starting at -1 keeps an exit code that was never filled in from passing as 0.
  int code = -1;
  EXPECT_TRUE(live.WaitExit(60000, &code));
  EXPECT_EQ(code, 0) << live.Errors();
  std::ifstream in(dir + "/pid.txt");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string pid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(pid.empty());
  // echo ends the id with a newline, which must not get into the path: "4711\n" becomes
  // /proc/4711.
  const std::string proc = "/proc/" + pid.substr(0, pid.find('\n'));
  bool gone = false;
  // The process is watched through /proc, where its entry lasts until it has ended and been
  // reaped. It gets 600 rounds of 100 ms, about a minute.
  for (int i = 0; i < 600 && !gone; ++i) {
    gone = access(proc.c_str(), F_OK) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "replon-host still runs";
  if (!gone) kill(atoi(pid.c_str()), SIGKILL);
}
