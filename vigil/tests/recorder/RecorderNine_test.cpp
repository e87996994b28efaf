// Nine cameras recorded by the daemon as a user starts it (RTSP over UDP,
// interleaved TCP and the HTTP tunnel): each channel's
// files pass the store's checker, cover the run but for the connect, and
// hold every frame the camera sent from its first I-frame exactly once, in
// order; two live viewers get every frame byte-equal to what was recorded;
// after SIGINT the next start finds nothing to repair and plays a channel's
// span back over QVPP frame by frame; "RESTART" ends it cleanly too.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <map>

#include "base/MemStream.h"
#include "recorder/RecorderRig.h"
#include "servers/QvppTestSupport.h"

namespace rectest {
namespace {

TEST(RecorderNineTest, RecordsWatchesAndPlaysBackNineCameras) {
  CRecorderRig rig;
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  for (int ch = 1; ch <= 9; ++ch) {
    rig.AddCamera(ch, ch <= 5 ? Transport::kUdp : ch <= 8 ? Transport::kTcp : Transport::kTunnel, server);
  }
  rig.WriteConfig();

  const long long startMs = NowMs();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1, 2, 3, 4, 5, 6, 7, 8})) << rig.daemon.Output();

  const unsigned long session = LiveLogin(rig.daemon.livePort);
  ASSERT_NE(0u, session);
  CLiveViewer udpViewer(rig.daemon.livePort, session, 0), tcpViewer(rig.daemon.livePort, session, 6);
  ASSERT_TRUE(udpViewer.Opened());
  ASSERT_TRUE(tcpViewer.Opened());
  while (NowMs() < startMs + 25000) coretest::SleepFor(100);
  udpViewer.Stop();
  tcpViewer.Stop();
  const long long stopMs = NowMs();
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();

  EXPECT_EQ(std::vector<std::string>(), CheckStore(rig.Store(), true));
  std::map<int, std::vector<RecordedFile>> files;
  for (int ch = 0; ch < 9; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    files[ch] = ChannelFiles(rig.Store(), ch);
    ExpectWholeRun(files[ch], rig.TheClip(), startMs, stopMs);
  }
  {
    SCOPED_TRACE("viewer of channel 0");
    ExpectLiveAsRecorded(udpViewer.Packets(), AllPackets(files[0]));
  }
  {
    SCOPED_TRACE("viewer of channel 6");
    ExpectLiveAsRecorded(tcpViewer.Packets(), AllPackets(files[6]));
  }

  // The next start repairs nothing: every file and index stays as it was.
  std::map<std::string, std::string> before;
  for (const auto& ch : files) {
    for (const RecordedFile& f : ch.second) before[f.path] = vigiltest::ReadFile(f.path);
  }
  const RcdEntry& firstEntry = files[0].front().entry;
  const RcdEntry& lastEntry = files[0].back().entry;
  char day[16];
  snprintf(day, sizeof(day), "%04d%02d%02d", firstEntry.start.year, firstEntry.start.month, firstEntry.start.day);
  const std::string rcd = rig.Store() + "/" + day + "/C00000.rcd";
  const std::string lines = vigiltest::ReadFile(rcd);
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartUntil("trace: record store: consistency\n")) << rig.daemon.Output();
  for (const auto& f : before) EXPECT_TRUE(f.second == vigiltest::ReadFile(f.first)) << f.first;
  EXPECT_EQ(lines, vigiltest::ReadFile(rcd));
  ASSERT_TRUE(rig.daemon.WaitFor("trace: start: command loop\n"));

  // Channel 0's span played back over QVPP: the day lists its files, and
  // every recorded packet comes back in order.
  const DWORD no = static_cast<DWORD>(PlaybackLogin(rig.daemon.playbackPort));
  ASSERT_NE(0u, no);
  char date[16];
  snprintf(date, sizeof(date), "%d/%d/%d", firstEntry.start.year, firstEntry.start.month, firstEntry.start.day);
  const std::string sessionLine = "User-Session-No: " + std::to_string(no) + "\r\n";
  vigiltest::QvspReply days =
      vigiltest::QvspRequest(rig.daemon.playbackPort,
                             vigiltest::QvspRequestText("GETDAYLOGS", "qvpp://127.0.0.1/", "QVPP/2.0", 4, sessionLine));
  ASSERT_EQ(200, days.code);
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(days.body.data()), static_cast<DWORD>(days.body.size()));
  int32_t count = 0;
  in.Get(count);
  ASSERT_EQ(1, count);
  DayLogEntry dayLog;
  ASSERT_TRUE(dayLog.SysSerializeFrom(in));
  EXPECT_EQ(firstEntry.start.day, dayLog.m_Date.GetDay());
  vigiltest::QvspReply spans = vigiltest::QvspRequest(
      rig.daemon.playbackPort, vigiltest::QvspRequestText("GETRECLOG", "qvpp://127.0.0.1/", "QVPP/2.0", 5,
                                                          sessionLine + "Date: " + date + "\r\n"));
  ASSERT_EQ(200, spans.code);
  in.SetMemInput(reinterpret_cast<const BYTE*>(spans.body.data()), static_cast<DWORD>(spans.body.size()));
  ASSERT_TRUE(dayLog.RecSerializeFrom(in));
  EXPECT_EQ(files[0].size(), dayLog.m_RecLog[0].size());
  char from[32], to[32];
  snprintf(from, sizeof(from), "%s;%02d:%02d:%02d", date, firstEntry.start.hour, firstEntry.start.minute,
           firstEntry.start.second);
  snprintf(to, sizeof(to), "%d/%d/%d;%02d:%02d:%02d", lastEntry.end.year, lastEntry.end.month, lastEntry.end.day,
           lastEntry.end.hour, lastEntry.end.minute, lastEntry.end.second + 1);
  qvpptest::SetupResult setup = qvpptest::Setup(rig.daemon.playbackPort, no, 0, from, to);
  ASSERT_EQ(static_cast<long>(files[0].size()), setup.reply.Number("File-Count")) << setup.reply.raw;
  std::string want, got;
  for (const std::string& p : AllPackets(files[0])) want += p;
  for (int i = 0; i < 100000; ++i) {
    const qvpptest::FrameReply f = qvpptest::NextFrame(*setup.conn, no, true);
    ASSERT_TRUE(f.ok);
    if (f.frame.empty()) break;
    got += f.frame;
  }
  EXPECT_EQ(want.size(), got.size());
  EXPECT_TRUE(want == got);
  setup.conn->Close();

  // "RESTART" ends the second run as cleanly, with a file open on every
  // channel (created at its first I-frame).
  auto allOpen = [&] {
    for (int ch = 0; ch < 9; ++ch) {
      if (ListChannelRecordFiles(rig.Store().c_str(), ch, true).size() <= files[ch].size()) return false;
    }
    return true;
  };
  for (int i = 0; i < 200 && !allOpen(); ++i) coretest::SleepFor(100);
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  EXPECT_EQ(std::vector<std::string>(), CheckStore(rig.Store(), true));
  for (int ch = 0; ch < 9; ++ch) {
    const std::vector<RecordedFile> again = ChannelFiles(rig.Store(), ch);
    EXPECT_GT(again.size(), files[ch].size()) << "channel " << ch << " recorded in the second run";
    for (const RecordedFile& f : again) EXPECT_TRUE(f.indexed) << f.path;
  }
}

}  // namespace
}  // namespace rectest
