// Exports of a cue range of files the real recorder wrote: the Video 1 AVI
// and the ASF hold every picture from the cue-in, the quick AVI every
// recorded frame from the first key frame on, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/export/ExportMedia.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "core/IPCamConstLite.h"
#include "recorder/RecorderRig.h"
#include "support/TempFolder.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

TEST(PlayerExportRig, ThreeFormsOfARecordedRange) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  const long long base = playertest::StartMs(files.front());
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);

  // The recorded video frames: time, key or not, payload.
  struct Frame {
    int32_t time;
    bool key;
    std::string payload;
  };
  std::vector<Frame> recorded;
  const std::vector<int32_t> times = playertest::RecordedTimes(files, base);
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      const RecordPacketInfo& p = f.scan.packets[i];
      if (!IsVideoPacketType(p.type)) continue;
      recorded.push_back({times[recorded.size()], IsIFramePacketType(p.type), f.packets[i].substr(12)});
    }
  }
  ASSERT_GT(recorded.size(), 30u);
  const int32_t cueIn = recorded[recorded.size() / 4].time + 1, cueOut = recorded[recorded.size() * 3 / 4].time;
  size_t decoded = 0, firstKey = recorded.size(), quick = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const int32_t t = recorded[i].time;
    if (t >= cueIn && t < cueOut) ++decoded;
    if (t >= cueIn && recorded[i].key && firstKey == recorded.size()) firstKey = i;
    if (i >= firstKey && t < cueOut) ++quick;
  }
  ASSERT_GT(quick, 5u) << "no key frame in the range";

  playertest::CMessageLog log;
  clienttest::CTempFolder out("rigexport");
  replon::CH264Player player;
  player.SetWindows(log.Handle(), log.Handle());
  player.SetEncoderFactory(replon::CreateVideoEncoder);
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  for (const RecordedFile& f : files) {
    src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
  }
  src->ReadHeader(0);
  ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
  player.Seek(cueIn, TRUE);
  player.SetCuePoint(true);
  player.Seek(cueOut, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();

  const struct {
    const char* name;
    int mode;
    const char* codec;
    size_t frames;
  } cases[] = {{"c.avi", 0, "msvideo1", decoded}, {"c.asf", 0, "wmv2", decoded}, {"q.avi", 1, "h264", quick}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = out.Path() + "/" + c.name;
    player.StartExport(path, FALSE, 0, nullptr, 0, 0, 0, 0, c.mode);
    player.RunCommands();
    const auto msgs = log.Take();
    int succeeded = 0;
    for (const auto& m : msgs) succeeded += m.msg == replon::kMsgExportEnded && m.w == 1;
    EXPECT_EQ(succeeded, 1);
    auto v = exporttest::ProbeStream(path, "v:0");
    EXPECT_EQ(v["codec_name"], c.codec);
    EXPECT_EQ(v["width"], "160");  // the rig's clip
    EXPECT_EQ(v["height"], "120");
    EXPECT_EQ(v["nb_read_packets"], std::to_string(c.frames));
    EXPECT_EQ(exporttest::DecodedFrames(path), static_cast<int>(c.frames));
    if (c.mode == 1) {
      const std::vector<exporttest::Bytes> packets = exporttest::VideoPackets(path);
      ASSERT_EQ(packets.size(), quick);
      for (size_t i = 0; i < quick; ++i) {
        EXPECT_TRUE(std::string(packets[i].begin(), packets[i].end()) == recorded[firstKey + i].payload) << i;
      }
      EXPECT_EQ(v["codec_tag_string"], "H264");
    }
    if (std::string(c.name).find(".avi") != std::string::npos) {
      const auto flags = exporttest::VideoIndexFlags(path);
      ASSERT_EQ(flags.size(), c.frames);
      for (uint32_t f : flags) EXPECT_EQ(f & 0x10, 0x10u);
    }
  }
}

}  // namespace
