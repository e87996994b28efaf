// Cameras that go away while the daemon records: one over UDP and one over
// TCP drop and come back, one never comes back, two stay. The file open at
// a drop is closed with its tail and index line, supervision reconnects and
// a new file begins at the new session's first I-frame; the lost camera
// reads "connection lost"; the steady ones record on in one file. Then the
// daemon is killed mid-recording: the next start repairs the open files and
// the checker passes.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "recorder/RecorderRig.h"

namespace rectest {
namespace {

// Every file's pictures are the clip's from its first frame: each file
// starts a session's stream, or continues the file before it.
void ExpectClipFrames(const std::vector<RecordedFile>& files, const Clip& clip, size_t sessions) {
  std::vector<std::string> run;
  size_t starts = 0;
  for (const RecordedFile& f : files) {
    const std::vector<std::string> p = f.Pictures();
    ASSERT_FALSE(p.empty()) << f.path;
    if (p.front() == clip.frames[0]) {
      run.clear();
      ++starts;
    }
    run.insert(run.end(), p.begin(), p.end());
    ASSERT_LE(run.size(), clip.frames.size());
    EXPECT_TRUE(std::equal(run.begin(), run.end(), clip.frames.begin())) << f.path;
  }
  EXPECT_EQ(sessions, starts);
}

TEST(RecorderDropTest, CamerasDropComeBackOrStayLostThenTheDaemonIsKilled) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int steady = rig.AddServer(), udpBack = rig.AddServer(), tcpBack = rig.AddServer(), lost = rig.AddServer();
  rig.AddCamera(1, Transport::kUdp, udpBack);
  rig.AddCamera(2, Transport::kTcp, tcpBack);
  rig.AddCamera(3, Transport::kUdp, steady);
  rig.AddCamera(4, Transport::kTcp, steady);
  rig.AddCamera(5, Transport::kTcp, lost);
  rig.WriteConfig();
  // Supervision's time-outs a quarter as long: lost after 5 s of silence,
  // retried 7.5 s later. The clock at noon: files are counted per session.
  const std::string noon = ClockAtNoon();
  const std::vector<std::string> quick = {"VIGIL_TEST_SUPERVISION_DIVISOR=4", noon};
  ASSERT_TRUE(rig.daemon.StartServing(quick)) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1, 2, 3, 4})) << rig.daemon.Output();
  coretest::SleepFor(2000);

  // The drop: each dropped channel's open file gets its tail and index line.
  const long long dropMs = NowMs();
  rig.StopServer(udpBack);
  rig.StopServer(tcpBack);
  rig.StopServer(lost);
  auto closed = [&](int ch) {
    const std::vector<RecordedFile> f = ChannelFiles(rig.Store(), ch);
    return f.size() == 1 && f[0].indexed;
  };
  bool allClosed = false;
  for (int i = 0; i < 300 && !(allClosed = closed(0) && closed(1) && closed(4)); ++i) coretest::SleepFor(100);
  EXPECT_TRUE(allClosed);
  const long long closedMs = NowMs();
  EXPECT_LT(closedMs - dropMs, 5000 + 5000) << "closed once silent for the supervision's bound";
  ASSERT_TRUE(rig.RestartServer(udpBack));
  ASSERT_TRUE(rig.RestartServer(tcpBack));

  // Supervision reconnects the two that came back; a new file each.
  EXPECT_TRUE(WaitConnected(rig.daemon, {0, 1}, 60000));
  const long long backMs = NowMs();
  // Lost after 5 s, retried 7.5 s later; a retry that has not connected
  // in 5 s waits for the next (connecting under the sanitizers on a busy
  // machine can take that long).
  EXPECT_LT(backMs - closedMs, 7500 + 5000 + 7500 + 5000) << "reconnected within the supervision's period";
  auto newFiles = [&] {
    return ListChannelRecordFiles(rig.Store().c_str(), 0, true).size() == 2 &&
           ListChannelRecordFiles(rig.Store().c_str(), 1, true).size() == 2;
  };
  for (int i = 0; i < 100 && !newFiles(); ++i) coretest::SleepFor(100);
  EXPECT_TRUE(newFiles());
  coretest::SleepFor(2000);  // the new files reach the disk

  // The camera that never came back: "connection lost" in STATUS and the log.
  CamStatusReply s = Status(rig.daemon);
  EXPECT_EQ(qvCamDisconnect, s.status[4] & 3) << "the lost camera";
  EXPECT_EQ(qvCamConnected, s.status[2] & 3);
  EXPECT_EQ(qvCamConnected, s.status[3] & 3);
  const std::vector<RecordedFile> first = ChannelFiles(rig.Store(), 0);
  ASSERT_FALSE(first.empty());
  char day[16];
  snprintf(day, sizeof(day), "%04d%02d%02d", first[0].entry.start.year, first[0].entry.start.month,
           first[0].entry.start.day);
  const std::string vorn = rig.Store() + "/" + day + "/vorn.log";
  auto logged = [&] { return vigiltest::ReadFile(vorn).find("Connection lost: Camera 5") != std::string::npos; };
  for (int i = 0; i < 100 && !logged(); ++i) coretest::SleepFor(100);
  EXPECT_TRUE(logged()) << vigiltest::ReadFile(vorn);

  // Killed mid-recording: open files are left without tail or line.
  rig.daemon.Signal(SIGKILL);
  EXPECT_EQ(-2, rig.daemon.WaitExit());
  EXPECT_NE(std::vector<std::string>(), CheckStore(rig.Store(), true));
  for (int i : {steady, udpBack, tcpBack}) rig.StopServer(i);

  // The next start repairs them.
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing({noon})) << rig.daemon.Output();
  EXPECT_EQ(4u, rig.daemon.Trace("record store: orphan ").size()) << "the files open at the kill";
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  EXPECT_EQ(std::vector<std::string>(), CheckStore(rig.Store(), true));
  // A file per session: two on the channels that came back.
  const size_t sessions[5] = {2, 2, 1, 1, 1};
  for (int ch = 0; ch < 5; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::vector<RecordedFile> files = ChannelFiles(rig.Store(), ch);
    EXPECT_EQ(sessions[ch], files.size());
    for (const RecordedFile& f : files) EXPECT_TRUE(f.indexed) << f.path;
    ExpectClipFrames(files, rig.TheClip(), sessions[ch]);
  }
}

// Cameras back 5 s after they went (a reboot, a cable put back), over UDP
// and TCP at the recorder's own bounds: the session's end is a loss at
// once, a retry soon after the return finds them, each records again
// within 5 s of its return, and the loss and the return are logged once.
TEST(RecorderDropTest, ACameraBackAfterFiveSecondsRecordsWithinFive) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int udp = rig.AddServer(), tcp = rig.AddServer();
  rig.AddCamera(1, Transport::kUdp, udp);
  rig.AddCamera(2, Transport::kTcp, tcp);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing({ClockAtNoon()})) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();
  auto files = [&](int ch) { return ListChannelRecordFiles(rig.Store().c_str(), ch, true).size(); };
  auto until = [](const std::function<bool()>& done, long long ms) {
    for (const long long end = NowMs() + ms; !done() && NowMs() < end;) coretest::SleepFor(50);
    return done();
  };
  ASSERT_TRUE(until([&] { return files(0) == 1 && files(1) == 1; }, 10000));
  auto logs = [&] {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(rig.Store()))
      if (e.path().filename() == "vorn.log") all += vigiltest::ReadFile(e.path().string());
    return all;
  };
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };

  rig.StopServer(udp);
  rig.StopServer(tcp);
  auto lost = [&] {
    const std::string l = logs();
    return count(l, "Connection lost: Camera 1") == 1 && count(l, "Connection lost: Camera 2") == 1;
  };
  EXPECT_TRUE(until(lost, 5000)) << "lost at once, not after the packet bound\n" << logs();
  coretest::SleepFor(5000);  // the cameras' time away, not a wait for the daemon
  ASSERT_TRUE(rig.RestartServer(udp));
  ASSERT_TRUE(rig.RestartServer(tcp));
  const long long backMs = NowMs();
  EXPECT_TRUE(until([&] { return files(0) == 2 && files(1) == 2; }, 5000)) << "recording again within 5 s";
  printf("recording again %lld ms after the return\n", NowMs() - backMs);
  auto restored = [&] {
    const std::string l = logs();
    return count(l, "Connection restored: Camera 1") == 1 && count(l, "Connection restored: Camera 2") == 1;
  };
  EXPECT_TRUE(until(restored, 5000)) << logs();
  const std::string l = logs();
  for (const char* what : {"Connection lost: Camera 1", "Connection lost: Camera 2", "Connection restored: Camera 1",
                           "Connection restored: Camera 2"}) {
    EXPECT_EQ(1u, count(l, what)) << what << "\n" << l;
  }
}

}  // namespace
}  // namespace rectest
