// The live view as a person uses it, each host a child process on its
// channel against the real vigil daemon recording fake Vivotek cameras:
// vistel-host fills a 3x3 view whose streams are the recorded frames byte
// for byte, loses a camera whose stream stops or that goes silent and gets
// it back, hears the recorder's pushes; the Playback button starts
// replon-host on the playback page with the view's account; a restarted
// recorder is reported and logged in to again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndSupport.h"
#include "events/EventDaemonPeers.h"
#include "recorder/RecorderRig.h"
#include "support/ClientTestRoot.h"

using clienttest::CRelay;
using e2etest::CLoggedHost;
using e2etest::Joined;
using e2etest::Seen;
using rectest::CRecorderRig;
using rectest::Transport;

namespace {

const std::string kStatusPrefix = R"({"event":"TreeItemStatusChanged","dispid":5,"args":[)";

std::string Status(int item, const char* word) { return kStatusPrefix + std::to_string(item) + ",\"" + word + "\"]}"; }

// Reads until every item of want was reported playing (or time ran out).
std::set<int> WaitPlaying(CLoggedHost& host, const std::set<int>& want, std::vector<std::string>& seen, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::set<int> playing;
  size_t counted = 0;
  for (;;) {
    for (; counted < seen.size(); ++counted)
      for (int item : want)
        if (seen[counted] == Status(item, "CameraPlay")) playing.insert(item);
    if (playing.size() == want.size()) return playing;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return playing;
    const std::string line = host.ReadLine(static_cast<int>(left.count()));
    if (line.empty()) return playing;
    seen.push_back(line);
  }
}

// Lines until one equal to want, within ms: whether it came.
bool WaitLine(CLoggedHost& host, const std::string& want, std::vector<std::string>& seen, int ms) {
  if (Seen(seen, want)) return true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const std::string line = host.ReadLine(ms);
    if (line.empty()) return false;
    seen.push_back(line);
    if (line == want) return true;
  }
  return false;
}

// Lines until one that starts with prefix: that line, or "".
std::string WaitPrefix(CLoggedHost& host, const std::string& prefix, std::vector<std::string>& seen, int ms) {
  for (const std::string& line : seen)
    if (line.rfind(prefix, 0) == 0) return line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const std::string line = host.ReadLine(ms);
    if (line.empty()) return line;
    seen.push_back(line);
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return std::string();
}

void LeaveAndWait(CLoggedHost& host, int id) {
  const std::string idText = std::to_string(id);
  ASSERT_TRUE(host.Send(R"({"id":)" + idText + R"(,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":)" + idText + ",", nullptr, 60000),
            R"({"id":)" + idText + R"(,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0) << host.Errors();
}

std::vector<std::string> Account() { return {"--param", "UserName=viewer", "--param", "Password=secret"}; }

std::vector<std::string> PageArgs(int livePort) {
  std::vector<std::string> args = {"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(livePort)};
  for (const std::string& a : Account()) args.push_back(a);
  return args;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// Connect All in 3x3: nine panes play, every frame each pane's stream
// brought is the recorded one, byte for byte; the ninth camera's stream
// stops (its item leaves "CameraPlay") and plays again once it is back; the
// recorder's manual-recording push lights the page's button.
TEST(LiveEndToEnd, NinePanesAsRecordedALostCameraReturnsAndPushesArrive) {
  CRecorderRig rig(240);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int shared = rig.AddServer(), own = rig.AddServer();
  for (int ch = 1; ch <= 9; ++ch) rig.AddCamera(ch, Transport::kTcp, ch == 9 ? own : shared);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 60000)) << rig.daemon.Output();
  CRelay relay(rig.daemon.livePort);

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> args = PageArgs(relay.Port());
  for (const char* p : {"ConnAllFromParam=1", "ViewType=4"}) args.insert(args.end(), {"--param", p});
  ASSERT_TRUE(host.StartLogged(args));
  std::vector<std::string> seen;
  const std::set<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(WaitPlaying(host, nine, seen, 180000), nine) << Joined(seen) << host.Errors();
  EXPECT_TRUE(Seen(seen, R"({"event":"LoginUserAccount","dispid":10,"args":["viewer","secret"]})")) << Joined(seen);
  // The page's 3x3 button, or its preview-window one, is the one pressed.
  EXPECT_TRUE(Seen(seen, R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_VIEW3x3",3]})") ||
              Seen(seen, R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_PREVIEW_WINDOW_4",3]})"))
      << Joined(seen);

  // A push on the recorder's text session reaches the page.
  ASSERT_TRUE(rig.daemon.SendAndSync(1, "STARTMANUREC"));
  EXPECT_TRUE(
      WaitLine(host, R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_MANUALRECORD",1]})", seen, 30000))
      << Joined(seen);

  // The ninth camera's stream goes away and comes back.
  Sleep(6000);
  rig.StopServer(own);
  seen.clear();
  const std::string lost = WaitPrefix(host, kStatusPrefix + "9,", seen, 120000);
  EXPECT_NE(lost, Status(9, "CameraPlay")) << Joined(seen) << host.Errors();
  EXPECT_FALSE(lost.empty()) << Joined(seen) << rig.daemon.Output();
  ASSERT_TRUE(rig.RestartServer(own)) << rig.Server(own).Lines();
  seen.clear();
  EXPECT_EQ(WaitPlaying(host, {9}, seen, 180000), std::set<int>{9}) << Joined(seen) << host.Errors();
  for (const std::string& line : seen)
    for (int item = 1; item <= 8; ++item)
      EXPECT_NE(line.rfind(kStatusPrefix + std::to_string(item) + ",", 0), 0u) << line;
  Sleep(6000);
  LeaveAndWait(host, 1);

  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  std::vector<std::vector<std::string>> recorded(9);
  for (int ch = 0; ch < 9; ++ch) recorded[ch] = rectest::AllPackets(rectest::ChannelFiles(rig.Store(), ch));

  // Each stream the panes played ("<camera id>_<profile>", the id's
  // remainder by 10000 the channel) against what its channel recorded.
  std::map<int, int> streamsOf;
  int streams = 0;
  for (const clienttest::Conversation& c : relay.Conversations()) {
    const e2etest::LiveStream s = e2etest::ReadLiveStream(c);
    if (s.stream.empty()) continue;
    ++streams;
    SCOPED_TRACE("stream " + s.stream);
    const int channel = atoi(s.stream.c_str()) % 10000;
    ASSERT_TRUE(channel >= 0 && channel < 9);
    ASSERT_GT(s.packets.size(), 20u);
    size_t skipped = 0;
    const size_t matched = e2etest::MatchedRun(s, recorded[channel], &skipped);
    // Its last packet may be one the store had not yet written.
    EXPECT_GE(matched + 1, s.packets.size()) << "live and recorded part at packet " << matched << " of "
                                             << s.packets.size() << " (" << skipped << " left out before it)";
    ++streamsOf[channel];
  }
  EXPECT_EQ(streamsOf.size(), 9u) << streams << " streams";
  EXPECT_GE(streamsOf[8], 2) << "the ninth camera's stream, before and after";
}

// The account as a page hands it over: the live view's Playback button
// starts replon-host on the playback page of the recorder's web server,
// given the recorder and its playback port on the command line and the
// account (vistel-host's LoginUserAccount) on its channel; it logs in.
// Leaving the live page ends it too.
TEST(LiveEndToEnd, ThePlaybackButtonStartsReplonHostLoggedIn) {
  CRecorderRig rig(120);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot liveFolders;
  ASSERT_TRUE(liveFolders.Ok());
  // replon-host as the button starts it, on a root of its own, its
  // command line, process id and channel output kept.
  const std::string dir = liveFolders.Dir();
  const std::string launcher = dir + "/playback.sh";
  std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir << "/args.txt'\necho $$ > '" << dir
                          << "/pid.txt'\nmkdir -p '" << dir << "/replon-root'\nexec env VIGIL_ROOT='" << dir
                          << "/replon-root' '" << REPLON_HOST << "' \"$@\" > '" << dir << "/out.txt' 2> '" << dir
                          << "/err.txt'\n";
  ASSERT_EQ(0, chmod(launcher.c_str(), 0700));
  CLoggedHost live(VISTEL_HOST, dir + "/vistel-root");
  // The recorder's web server serves the page: its host is the recorder.
  std::vector<std::string> args = Account();
  args.insert(args.end(), {"--param", "Port=" + std::to_string(rig.daemon.livePort), "--page",
                           "http://127.0.0.1:8086/liveview.html"});
  ASSERT_TRUE(live.StartLogged(
      args, {"VIGIL_PLAYBACK_PROGRAM=" + launcher, "VIGIL_PLAYBACK_PORT=" + std::to_string(rig.daemon.playbackPort)}));
  std::vector<std::string> seen;
  const std::string account = live.ReadUntil(R"("LoginUserAccount")", &seen, 120000);
  ASSERT_EQ(account.rfind(R"({"event":"LoginUserAccount","dispid":10,"args":[)", 0), 0u) << Joined(seen);
  // The event's arguments are the page's to hand on as they stand.
  const size_t open = account.find("\"args\":[") + 8;
  const std::string accountArgs = account.substr(open, account.rfind(']') - open);

  ASSERT_TRUE(live.Send(R"({"id":1,"member":"Playback"})"));
  EXPECT_EQ(live.ReadUntil(R"({"id":1,)", &seen), R"({"id":1,"ok":true,"result":null})");
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string loggedIn = R"({"event":"LoginUserAccount","dispid":6,"args":[)" + accountArgs + "]}";
  std::string out;
  for (int i = 0; i < 1200 && out.find(loggedIn) == std::string::npos; ++i) {
    Sleep(100);
    out = read(dir + "/out.txt");
  }
  EXPECT_NE(out.find(loggedIn), std::string::npos) << out << read(dir + "/err.txt") << rig.daemon.Output();
  EXPECT_EQ(read(dir + "/args.txt"),
            "--page\nhttp://127.0.0.1:8086/playback-htmlskin/playback.html\n--param\n"
            "IP=127.0.0.1\n--param\nPort=" +
                std::to_string(rig.daemon.playbackPort) + "\n--param\nLoginFromParam=0\n--param\nUserName=viewer\n")
      << "the password stays off its command line";
  LeaveAndWait(live, 2);
  // Its channel's input ended with vistel-host: it leaves its page.
  const std::string pid = read(dir + "/pid.txt");
  const std::string proc = "/proc/" + pid.substr(0, pid.find('\n'));
  ASSERT_FALSE(pid.empty());
  bool gone = false;
  for (int i = 0; i < 600 && !gone; ++i) {
    gone = access(proc.c_str(), F_OK) != 0;
    if (!gone) Sleep(100);
  }
  EXPECT_TRUE(gone) << "replon-host still runs";
  if (!gone) kill(atoi(pid.c_str()), SIGKILL);
}

// The recorder restarts under a logged-in page: vistel-host tells the lost
// connection, and the page's login (one UserLoginServer line, as a page
// that keeps the password off the command line sends it) logs in again.
TEST(LiveEndToEnd, ARestartedRecorderIsReportedAndLoggedInToAgain) {
  CRecorderRig rig(180);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort),
                                "--param", "LoginFromParam=0", "--param", "ConnAllFromParam=1"}));
  std::vector<std::string> seen;
  const std::string login = R"({"id":1,"member":"UserLoginServer","args":["viewer","secret"]})";
  const std::string account = R"({"event":"LoginUserAccount","dispid":10,"args":["viewer","secret"]})";
  ASSERT_TRUE(host.Send(login));
  ASSERT_TRUE(WaitLine(host, account, seen, 120000)) << Joined(seen) << host.Errors();
  EXPECT_EQ(WaitPlaying(host, {1}, seen, 120000), std::set<int>{1}) << Joined(seen) << host.Errors();

  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  // The lost connection is told (a message box: its error output here),
  // and the page hears the camera list emptied.
  const std::string lostText = "[Error] Live streaming server can not be connected";
  seen.clear();
  std::string errors;
  for (int i = 0; i < 1200 && errors.find(lostText) == std::string::npos; ++i) {
    const std::string line = host.ReadLine(100);
    if (!line.empty()) seen.push_back(line);
    errors = host.Errors();
  }
  EXPECT_NE(errors.find(lostText), std::string::npos) << errors << Joined(seen);
  EXPECT_TRUE(WaitLine(host, R"({"event":"CameraInfoChanged","dispid":6,"args":[0,""]})", seen, 30000)) << Joined(seen);

  seen.clear();
  ASSERT_TRUE(host.Send(login));
  EXPECT_TRUE(WaitLine(host, account, seen, 120000)) << Joined(seen) << host.Errors() << rig.daemon.Output();
  const std::string cameras = WaitPrefix(host, R"({"event":"CameraInfoChanged","dispid":6,"args":[)", seen, 60000);
  EXPECT_NE(cameras.find("1,Camera"), std::string::npos) << Joined(seen);
  LeaveAndWait(host, 2);
}

// Camera states as the recorder knows them: a camera whose stream the
// recorder ends shows the lost state within 5 s of that end, in words of
// its own (not an empty channel's "CameraStop"), and plays again within 5 s
// of the recorder having it back.
TEST(LiveEndToEnd, ALostCameraIsShownLostAndPlaysAgainSoonAfterItIsBack) {
  using Clock = std::chrono::steady_clock;
  auto msSince = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  };
  CRecorderRig rig(180);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  CRelay relay(rig.daemon.livePort);

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> args = PageArgs(relay.Port());
  args.insert(args.end(), {"--param", "ConnAllFromParam=1"});
  ASSERT_TRUE(host.StartLogged(args));
  std::vector<std::string> seen;
  ASSERT_EQ(WaitPlaying(host, {1}, seen, 120000), std::set<int>{1}) << Joined(seen) << host.Errors();
  Sleep(2000);

  rig.StopServer(server);
  seen.clear();
  ASSERT_TRUE(WaitLine(host, Status(1, "CameraLost"), seen, 150000)) << Joined(seen) << host.Errors();
  const Clock::time_point shown = Clock::now();
  // When the recorder ended the camera's live stream.
  Clock::time_point ended{};
  for (const clienttest::Conversation& c : relay.Conversations()) {
    const e2etest::LiveStream s = e2etest::ReadLiveStream(c);
    if (!s.stream.empty() && atoi(s.stream.c_str()) % 10000 == 0 && c.endedBy == 2) ended = c.endedAt;
  }
  ASSERT_NE(ended, Clock::time_point{}) << "the recorder ended no stream of camera 1";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(shown - ended).count(), 5000);
  for (const std::string& line : seen) EXPECT_NE(line, Status(1, "CameraStop")) << "the lost camera is not stopped";

  ASSERT_TRUE(rig.RestartServer(server));
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0}, 120000)) << rig.daemon.Output();
  const Clock::time_point back = Clock::now();
  seen.clear();
  EXPECT_EQ(WaitPlaying(host, {1}, seen, 60000), std::set<int>{1}) << Joined(seen) << host.Errors();
  EXPECT_LT(msSince(back), 5000) << "playing again after the recorder had the camera back";
  LeaveAndWait(host, 1);
}

// The recorder restarts under a playing view and nobody touches the page:
// the view logs in again with its account and its camera plays again
// within 10 s of the recorder having the camera back.
TEST(LiveEndToEnd, AfterARestartTheViewLogsInAndPlaysByItself) {
  using Clock = std::chrono::steady_clock;
  CRecorderRig rig(180);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> args = PageArgs(rig.daemon.livePort);
  args.insert(args.end(), {"--param", "ConnAllFromParam=1"});
  ASSERT_TRUE(host.StartLogged(args));
  std::vector<std::string> seen;
  ASSERT_EQ(WaitPlaying(host, {1}, seen, 120000), std::set<int>{1}) << Joined(seen) << host.Errors();

  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  seen.clear();
  EXPECT_TRUE(WaitLine(host, Status(1, "CameraLost"), seen, 30000)) << Joined(seen);
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0}, 60000)) << rig.daemon.Output();
  const Clock::time_point back = Clock::now();
  EXPECT_EQ(WaitPlaying(host, {1}, seen, 60000), std::set<int>{1}) << Joined(seen) << host.Errors();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back).count(), 10000);
  EXPECT_TRUE(Seen(seen, R"({"event":"LoginUserAccount","dispid":10,"args":["viewer","secret"]})")) << Joined(seen);
  LeaveAndWait(host, 1);
}

// A camera that goes silent (its link cut, its connection left open) is
// one the recorder finds lost itself: the view shows "CameraLost" within
// 5 s of the recorder saying so (its STATUS or its push, whichever came
// first), not as late as without the push (some 45 s on), and plays
// again within 5 s of the recorder having the camera back. The recorder
// pushes the loss only for a "Connection Lost" rule, set here as a user
// sets it on the event page, without actions.
TEST(LiveEndToEnd, ACameraTheRecorderFindsSilentIsShownLostSoonAfterItsReport) {
  using Clock = std::chrono::steady_clock;
  auto msBetween = [](Clock::time_point from, Clock::time_point to) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
  };
  CRecorderRig rig(180);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  e2etest::CCuttableLink link(rig.Server(server).Port());
  rig.AddCamera(1, Transport::kTcp, -1, link.Port());
  rig.WriteConfig();
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/eventaction.ini"),
                       "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n"
                       "ActionCount=0\n");
  // Supervision's time-outs a tenth as long: silent for 2 s is lost.
  ASSERT_TRUE(rig.daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=10"})) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> args = PageArgs(rig.daemon.livePort);
  args.insert(args.end(), {"--param", "ConnAllFromParam=1"});
  ASSERT_TRUE(host.StartLogged(args));
  std::vector<std::string> seen;
  ASSERT_EQ(WaitPlaying(host, {1}, seen, 120000), std::set<int>{1}) << Joined(seen) << host.Errors();
  Sleep(2000);

  // Another viewer's text session hears the recorder's push, on a thread
  // of its own so that its reads hold up neither STATUS nor the view's lines.
  eventdaemontest::Viewer pushes(rig.daemon.livePort);
  ASSERT_TRUE(pushes.Ok());
  std::atomic<long long> pushedAt{0};  // steady-clock ms; 0: not yet
  std::thread listener([&] {
    if (pushes.WaitEvent("DeviceID:10000\r\nEventType:50\r\nEventMsg:\r\nEventEnable:1\r\n", 60000))
      pushedAt = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  });

  link.Cut(true);
  const Clock::time_point cut = Clock::now();
  seen.clear();
  // The recorder's report (STATUS, asked every 50 ms, or its push, whichever
  // came first) and the view's. The push comes as the camera is found lost,
  // STATUS once its session is closed, which under load may be later than
  // the view's word: both are waited for.
  Clock::time_point reported{}, shown{};
  while ((shown == Clock::time_point{} || reported == Clock::time_point{}) && msBetween(cut, Clock::now()) < 60000) {
    const std::string line = host.ReadLine(50);
    if (!line.empty()) seen.push_back(line);
    if (shown == Clock::time_point{} && line == Status(1, "CameraLost")) shown = Clock::now();
    if (reported == Clock::time_point{} && (rectest::Status(rig.daemon).status[0] & 3) != qvCamConnected)
      reported = Clock::now();
  }
  listener.join();
  ASSERT_NE(pushedAt.load(), 0) << "no connection-lost push\n" << rig.daemon.Output();
  const Clock::time_point pushed{std::chrono::milliseconds(pushedAt.load())};
  ASSERT_NE(reported, Clock::time_point{}) << "the recorder's STATUS never said lost\n" << rig.daemon.Output();
  ASSERT_NE(shown, Clock::time_point{}) << Joined(seen) << host.Errors();
  const Clock::time_point first = std::min(reported, pushed);
  const long long afterReport = msBetween(first, shown);
  std::printf("silent camera: STATUS lost %lld ms, pushed %lld ms, shown lost %lld ms after the cut\n",
              msBetween(cut, reported), msBetween(cut, pushed), msBetween(cut, shown));
  EXPECT_LT(afterReport, 5000) << Joined(seen);
  for (const std::string& line : seen) EXPECT_NE(line, Status(1, "CameraStop")) << "the lost camera is not stopped";

  link.Cut(false);
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0}, 120000)) << rig.daemon.Output();
  const Clock::time_point back = Clock::now();
  seen.clear();
  EXPECT_EQ(WaitPlaying(host, {1}, seen, 60000), std::set<int>{1}) << Joined(seen) << host.Errors();
  const long long playing = msBetween(back, Clock::now());
  std::printf("silent camera: playing again %lld ms after the recorder had it back\n", playing);
  EXPECT_LT(playing, 5000) << "playing again after the recorder had the camera back";
  LeaveAndWait(host, 1);
}
