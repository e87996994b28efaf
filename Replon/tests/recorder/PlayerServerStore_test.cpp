// The player against the recorder's playback server in process, over a
// store the recorder's own writer filled on a moved clock: a range across
// a file split and an hour change opens one channel per camera, each
// channel's frames are the recorded packets with their times, and the
// engine plays the range to its end.
#include <gtest/gtest.h>

#include <algorithm>

#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "servers/QvppTestSupport.h"

namespace {

using rectest::RecordedFile;

class PlayerServerStore : public qvpptest::QvppServerTest {};

}  // namespace

TEST_F(PlayerServerStore, ARangeAcrossASplitAndAnHourChange) {
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 10, 57, 0));
  {
    CRecordFileManager store;
    recordtest::Feeder f(store, m_clock);
    f.Start(0);
    f.Start(4);
    f.Run(8000);  // over five minutes: a split, and 11:00
    store.StopAll();
  }
  std::vector<RecordedFile> files[2] = {rectest::ChannelFiles(Store(), 0, false),
                                        rectest::ChannelFiles(Store(), 4, false)};
  for (const auto& f : files) {
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(10, f.front().entry.hour);
    EXPECT_EQ(11, f.back().entry.hour);
  }
  const CDateTime begin(2010, 3, 4, 10, 57, 0), end(2010, 3, 4, 11, 10, 0);
  const long long base = vigiltest::LocalTimeOf(2010, 3, 4, 10, 57, 0) * 1000LL;

  replon::CQVPPClient client;
  client.SetPort(m_port);
  replon::QvppLoginInfo login;
  ASSERT_EQ(0, client.Login("qvpp://127.0.0.1/", "viewer", "secret", login));

  replon::CH264Player player;
  player.SetDecoderFactory([](int c, const std::string&) -> std::unique_ptr<clientkit::CAVDecoder> {
    return std::unique_ptr<clientkit::CAVDecoder>(
        new playertest::CInstantDecoder(replon::CH264Player::ChannelOwner(c), 16, 16));
  });
  int shown[2] = {0, 0};
  player.SetShowHook([&](int ch, const BYTE*, int, int, int32_t) {
    if (ch >= 0 && ch < 2) ++shown[ch];
  });
  player.SetServerInfo(true, "127.0.0.1", m_port);
  player.SetSessionNo(login.sessionNo);
  replon::PlaybackRequest req;
  req.begin = begin;
  req.end = end;
  req.cameraMask = 0x11;  // cameras 0 and 4
  req.showProgress = 0;
  player.OpenPlayback(req);
  player.RunCommands();
  ASSERT_EQ(2, player.GetOpenChannelCount());
  EXPECT_EQ(0, player.GetChannelSlot(0)->Camera());
  EXPECT_EQ(4, player.GetChannelSlot(1)->Camera());
  EXPECT_EQ(13 * 60 * 1000, player.GetEndTime());

  // The engine plays the range to its end, both channels on one clock. An
  // hour on, the range's end is no longer among the newest minutes (which
  // the engine would wait at for the recorder to list more).
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 12, 10, 0));
  player.Play();
  player.SetSpeed(16.0f);
  player.RunCommands();
  for (int i = 0; i < 20000 && player.GetEngineState() == 2; ++i) {
    m_clock.Advance(33);
    player.OnTick();
    player.RunCommands();
  }
  EXPECT_EQ(0, player.GetEngineState()) << "the run did not end";
  EXPECT_GT(shown[0], 0);
  EXPECT_GT(shown[1], 0);

  // Each channel's frames from the range's start: the recorded packets,
  // byte for byte, each video frame with its time.
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    replon::C264DataSource* src = player.GetChannelSlot(ch)->Source();
    int32_t at = 0;
    ASSERT_TRUE(src->Seek(at));
    std::vector<std::string> bytes;
    std::vector<int32_t> times;
    for (int i = 0; i < 100000; ++i) {
      FrameDesc desc;
      memset(&desc, 0, sizeof(desc));
      std::vector<int32_t> t;
      if (src->ReadNextFrame(&desc, t) != replon::kFrameRead) break;
      bytes.emplace_back(reinterpret_cast<const char*>(src->SourceBuf()), static_cast<size_t>(desc.lSize));
      times.push_back(desc.lTimeStamp);
    }
    // Audio after the last video packet has no frame to travel with.
    std::vector<std::string> recorded = rectest::AllPackets(files[ch]);
    while (!recorded.empty()) {
      WORD type = 0;
      memcpy(&type, recorded.back().data() + 2, 2);
      if (IsVideoPacketType(type)) break;
      recorded.pop_back();
    }
    std::string handed, want;
    for (const std::string& b : bytes) handed += b;
    for (const std::string& p : recorded) want += p;
    ASSERT_EQ(want.size(), handed.size());
    EXPECT_TRUE(want == handed) << "frame bytes differ from the recorded packets";
    EXPECT_EQ(playertest::RecordedTimes(files[ch], base), times);
    // A seek into the second file lands on one of its I-frames at the time told.
    ASSERT_FALSE(times.empty());
    at = times[times.size() * 3 / 4];
    ASSERT_TRUE(src->Seek(at));
    FrameDesc desc;
    memset(&desc, 0, sizeof(desc));
    std::vector<int32_t> t;
    ASSERT_EQ(replon::kFrameRead, src->ReadNextFrame(&desc, t));
    EXPECT_EQ(at, desc.lTimeStamp);
    WORD type = 0;
    memcpy(&type, src->SourceBuf() + 2, 2);
    EXPECT_TRUE(IsIFramePacketType(type));
    const std::string frame(reinterpret_cast<const char*>(src->SourceBuf()), static_cast<size_t>(desc.lSize));
    const auto it = std::find(bytes.begin(), bytes.end(), frame);
    ASSERT_TRUE(it != bytes.end());
    EXPECT_EQ(times[static_cast<size_t>(it - bytes.begin())], at);
  }
}
