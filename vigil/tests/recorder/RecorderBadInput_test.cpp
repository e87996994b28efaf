// Bad cameras beside good ones: one that answers HTTP and RTSP but never
// sends a frame, one that streams garbage RTP, one that sends twenty times
// the bit rate it announced. The good channels record every frame, a live
// viewer is served throughout, the daemon says what happened to the bad
// ones, and everything it wrote passes the store's checker.
#include <gtest/gtest.h>

#include <signal.h>

#include "base/QvAssert.h"
#include "recorder/RecorderRig.h"
#include "recorder/ScriptedRtspCamera.h"

namespace rectest {
namespace {

TEST(RecorderBadInputTest, GoodChannelsRecordBesideSilentGarbageAndFloodingCameras) {
  CRecorderRig rig;
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  CScriptedRtspCamera silent(CScriptedRtspCamera::kSilent, rig.TheClip());
  CScriptedRtspCamera garbage(CScriptedRtspCamera::kGarbage, rig.TheClip());
  CScriptedRtspCamera flood(CScriptedRtspCamera::kFlood, rig.TheClip());
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kUdp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.AddCamera(3, Transport::kTcp, -1, silent.Port());
  rig.AddCamera(4, Transport::kTcp, -1, garbage.Port());
  rig.AddCamera(5, Transport::kTcp, -1, flood.Port());
  rig.WriteConfig();

  const long long startMs = NowMs();
  // Supervision's time-outs a quarter as long, so the silent camera's
  // connect is given up within the run.
  ASSERT_TRUE(rig.daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=4"})) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();
  const unsigned long session = LiveLogin(rig.daemon.livePort);
  ASSERT_NE(0u, session);
  CLiveViewer viewer(rig.daemon.livePort, session, 0);
  ASSERT_TRUE(viewer.Opened());
  while (NowMs() < startMs + 20000) coretest::SleepFor(100);
  const CamStatusReply status = Status(rig.daemon);
  viewer.Stop();
  const long long stopMs = NowMs();
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();

  EXPECT_EQ(std::vector<std::string>(), CheckStore(rig.Store(), true));
  std::vector<RecordedFile> files[5];
  for (int ch = 0; ch < 5; ++ch) files[ch] = ChannelFiles(rig.Store(), ch);
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE("good channel " + std::to_string(ch));
    ExpectWholeRun(files[ch], rig.TheClip(), startMs, stopMs);
  }
  ExpectLiveAsRecorded(viewer.Packets(), AllPackets(files[0]));

  // The silent camera played but never connected, was given up by the
  // supervision, and left no file.
  EXPECT_GE(silent.Plays(), 1);
  EXPECT_NE(qvCamConnected, status.status[2] & 3);
  EXPECT_GE(rig.daemon.Trace("record store: connection lost on channel 2").size(), 1u);
  EXPECT_TRUE(files[2].empty());
  // The flood is recorded frame by frame, the clip over and over.
  EXPECT_GE(flood.Plays(), 1);
  std::vector<std::string> pictures;
  for (const RecordedFile& f : files[4]) {
    const std::vector<std::string> p = f.Pictures();
    pictures.insert(pictures.end(), p.begin(), p.end());
  }
  const std::vector<std::string>& clip = rig.TheClip().frames;
  size_t same = 0;
  while (same < pictures.size() && pictures[same] == clip[same % clip.size()]) ++same;
  EXPECT_EQ(pictures.size(), same);
  EXPECT_GT(pictures.size(), 1000u);
  // The garbage is noticed and logged, and whatever of it was taken for
  // pictures passed the checker above.
  EXPECT_GE(garbage.Plays(), 1);
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(QvAssertLogPath()).find("H264SliceType: unusual slice bits"));
}

}  // namespace
}  // namespace rectest
