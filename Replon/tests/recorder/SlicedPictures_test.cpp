// Pictures of cameras whose encoders send several slices a picture, which
// the recorder stores and serves one packet a slice: the live stream's
// decoder and the playback engine show the pictures ffmpeg decodes from the
// camera's own stream, pixel for pixel, and the decoder never conceals.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "base/QvClock.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "clientkit/codec/QvDecoder.h"
#include "clientkit/tests/codec/CodecFixtures.h"
#include "core/ZyloHeader.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

// The camera's own stream from a channel's recorded video packets: the
// recorder puts the parameter sets in front of every key slice, which in
// front of a picture's later slices would begin a new picture.
std::string CameraStream(const std::vector<RecordedFile>& files) {
  const std::string sc("\0\0\0\1", 4);
  std::string annexB;
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      if (!IsVideoPacketType(f.scan.packets[i].type)) continue;
      const std::vector<std::string> units = rectest::NalUnits(f.packets[i].substr(f.scan.packets[i].headerSize));
      bool later = false;  // a slice after a picture's first
      for (const std::string& u : units) {
        const int type = u[0] & 0x1F;
        if ((type == 1 || type == 5) && u.size() > 1) later = (static_cast<unsigned char>(u[1]) & 0x80) == 0;
      }
      for (const std::string& u : units) {
        const int type = u[0] & 0x1F;
        if (!later || (type != 7 && type != 8)) annexB += sc + u;
      }
    }
  }
  return annexB;
}

// ffmpeg's decode of the camera's stream, each picture in our decoders'
// order: luma, Cr, Cb.
std::vector<std::string> FfmpegOfRecorded(const std::string& dir, const std::vector<RecordedFile>& files, int w,
                                          int h) {
  const std::string annexB = CameraStream(files);
  const std::string in = dir + "/recorded.h264", out = dir + "/recorded.yuv";
  EXPECT_TRUE(vigiltest::WriteFile(in, annexB));
  EXPECT_EQ(vigiltest::RunCommand("ffmpeg -v error -y -f h264 -i " + in + " -vsync passthrough -f rawvideo -pix_fmt "
                                  "yuv420p " + out), 0);
  const std::string yuv = vigiltest::ReadFile(out);
  const size_t y = static_cast<size_t>(w) * h, c = y / 4;
  std::vector<std::string> pictures;
  for (size_t at = 0; at + y + 2 * c <= yuv.size(); at += y + 2 * c) {
    pictures.push_back(yuv.substr(at, y) + yuv.substr(at + y + c, c) + yuv.substr(at + y, c));
  }
  return pictures;
}

// Each picture in order is one of ffmpeg's, later than the one before;
// none is left out but where noted.
void ExpectPicturesOf(const std::vector<std::string>& shown, const std::vector<std::string>& ref, size_t least,
                      const char* what) {
  SCOPED_TRACE(what);
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < ref.size(); ++i) index.emplace(ref[i], i);
  EXPECT_GE(shown.size(), least);
  long last = -1;
  for (size_t k = 0; k < shown.size(); ++k) {
    auto it = index.find(shown[k]);
    ASSERT_NE(it, index.end()) << "picture " << k << " is none of ffmpeg's";
    EXPECT_GT(static_cast<long>(it->second), last) << "picture " << k;
    last = static_cast<long>(it->second);
  }
}

struct Case {
  const char* name;
  int slices;  // of the clip; 0: the test camera of scripts/run.sh
  int width, height;
};

class SlicedPictures : public testing::TestWithParam<Case> {};

TEST_P(SlicedPictures, LiveAndPlaybackShowFfmpegsPicturesWithoutConcealment) {
  const Case c = GetParam();
  CRecorderRig rig(20, c.slices > 0 ? c.slices : 1);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = c.slices > 0 ? rig.AddServer() : rig.AddTestCameraServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  const unsigned long session = rectest::LiveLogin(rig.daemon.livePort);
  ASSERT_NE(session, 0u);
  rectest::CLiveViewer live(rig.daemon.livePort, session, 0);
  ASSERT_TRUE(live.Opened());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  live.Stop();
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();

  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  size_t slices = 0;
  for (const RecordedFile& f : files) slices += f.Pictures().size();
  const std::vector<std::string> ref = FfmpegOfRecorded(rig.root.Dir(), files, c.width, c.height);
  ASSERT_GT(ref.size(), 20u);
  if (c.slices > 0) {
    EXPECT_EQ(slices, ref.size() * static_cast<size_t>(c.slices)) << "the recorder stores a packet a slice";
  }
  RecordProperty("slices_a_picture", std::to_string(static_cast<double>(slices) / ref.size()));

  codectest::LavConcealWatch watch;
  // The live stream through the decoder of the live view, a packet a frame
  // as the stream client queues them.
  {
    codectest::Collector col;
    clientkit::CQvDecoder dec(nullptr);
    const codectest::Bytes header = codectest::StreamHeader("H264", c.width, c.height);
    ASSERT_TRUE(dec.Open(header.data(), static_cast<int>(header.size())));
    dec.SetCallBack(&codectest::Collector::Callback, &col);
    ASSERT_TRUE(dec.Start());
    const std::vector<std::string> packets = live.Packets();
    ASSERT_GT(packets.size(), 20u);
    for (const std::string& p : packets) {
      dec.InputData(reinterpret_cast<const BYTE*>(p.data()), static_cast<int>(p.size()), 1, {0});
    }
    EXPECT_EQ(dec.CallWorker(clientkit::kDecoderRequestDrain), 0u);
    dec.Stop();
    dec.Close();
    std::vector<std::string> shown;
    for (const codectest::Delivery& d : col.Items()) shown.emplace_back(d.bytes.begin(), d.bytes.end());
    ExpectPicturesOf(shown, ref, ref.size() / 2, "live");
  }

  // The recorded range through the playback engine, every picture drawn.
  const long long base = playertest::StartMs(files.front());
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  replon::CH264Player player;
  std::mutex mu;
  std::vector<std::string> played;
  player.SetShowHook([&](int, const BYTE* pic, int pw, int ph, int32_t) {
    std::lock_guard<std::mutex> lock(mu);
    played.emplace_back(reinterpret_cast<const char*>(pic), static_cast<size_t>(pw) * ph * 3 / 2);
  });
  // The engine's own decoder, kept to let it finish what the tick gave it:
  // every picture is due on the moved clock, whatever the machine's pace.
  std::atomic<clientkit::CAVDecoder*> decoder{nullptr};
  player.SetDecoderFactory([&decoder](int ch, const std::string& tag) {
    std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
    decoder = d.get();
    return d;
  });
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  for (const RecordedFile& f : files) {
    src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
  }
  src->ReadHeader(0);
  ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
  player.Play();
  player.RunCommands();
  for (int i = 0; i < 3000 && player.GetEngineState() == 2; ++i) {
    clock.Advance(10);
    player.OnTick();
    player.RunCommands();
    if (decoder.load() != nullptr) decoder.load()->CallWorker(clientkit::kDecoderRequestDrain);
  }
  EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
  {
    std::lock_guard<std::mutex> lock(mu);
    ExpectPicturesOf(played, ref, ref.size() * 3 / 4, "playback");
  }
  EXPECT_EQ(watch.Concealed(), 0);
}

// The clip's pictures in one, three and eight slices; the test camera with
// as many as its encoder's threads give on this machine.
INSTANTIATE_TEST_SUITE_P(Slices, SlicedPictures,
                         testing::Values(Case{"one", 1, 160, 120}, Case{"three", 3, 160, 120},
                                         Case{"eight", 8, 160, 120}, Case{"testcamera", 0, 320, 240}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
