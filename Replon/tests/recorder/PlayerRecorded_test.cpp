// The player over record files the real recorder wrote: the compressed
// frames it hands its decoders are the recorded packets with the times of
// the store's index, its pictures are FFmpeg's decode of the same frames,
// and sixteen channels keep to one clock.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "record/RecordFileManager.h"
#include "formats/RecordFileReader.h"
#include "record/RecordTestSupport.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

// A file source that keeps every frame it hands out, until the data ends
// (the rewind after the end is not the run's).
class CTapSource : public replon::CIPM4FileDataSource {
 public:
  struct Frame {
    std::string bytes;
    int32_t time;
    int32_t readAt;  // the play time of the tick that read it
  };
  int ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) override {
    const int rc = CIPM4FileDataSource::ReadNextFrame(desc, times);
    if (!m_ended && rc == replon::kFrameRead) {
      frames.push_back({std::string(reinterpret_cast<const char*>(SourceBuf()), desc->lSize), desc->lTimeStamp,
                        player ? player->GetPlayTime() : 0});
    }
    if (EndOfData()) m_ended = true;
    return rc;
  }
  std::vector<Frame> frames;
  const replon::CH264Player* player = nullptr;

 private:
  bool m_ended = false;
};

using playertest::StartMs;

// The store checker program over a store: clean, nothing printed.
void ExpectRecordCheckPasses(const std::string& store) {
  std::string out;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' --orphans '" + store + "'", &out))
      << out;
  EXPECT_EQ(out, "");
}

std::unique_ptr<CTapSource> SourceOf(const std::vector<RecordedFile>& files, long long baseMs) {
  std::unique_ptr<CTapSource> s(new CTapSource);
  for (const RecordedFile& f : files) {
    s->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(StartMs(f) - baseMs));
  }
  s->ReadHeader(0);
  return s;
}

void ExpectFramesAsRecorded(const std::vector<CTapSource::Frame>& frames, const std::vector<RecordedFile>& files,
                            long long baseMs) {
  std::vector<std::string> bytes;
  std::vector<int32_t> times;
  for (const auto& f : frames) {
    bytes.push_back(f.bytes);
    times.push_back(f.time);
  }
  playertest::ExpectFramesAsRecorded(bytes, times, files, baseMs);
}

// The store's own feeder on a moved clock: two channels for eight minutes
// from 10:58:30, split after five minutes into the hour after.
TEST(PlayerRecordedStore, FramesAndTimesAcrossASplitAndAnHourChange) {
  recordtest::CScopedTimeZone tz(recordtest::kZoneWithDst);
  vigiltest::CTestRoot root;
  ASSERT_FALSE(root.VolumeDir().empty());
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  clock.SetWallNs(static_cast<int64_t>(recordtest::LocalTime(2010, 6, 1, 10, 58, 30)) * 1000000000LL);
  {
    CRecordFileManager m;
    recordtest::Feeder f(m, clock);
    f.Start(0);
    f.Start(4);
    f.Run(12000);
    f.Stop(0);
    f.Stop(4);
  }
  ExpectRecordCheckPasses(store);

  for (int ch : {0, 4}) {
    SCOPED_TRACE(ch);
    const std::vector<RecordedFile> files = rectest::ChannelFiles(store, ch, false);
    // Split after five minutes of video; the second file lies in the next
    // hour's folder.
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files.front().entry.hour, 10);
    EXPECT_EQ(files.back().entry.hour, 11);
    const long long base = StartMs(files.front());
    const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);

    replon::CH264Player player;
    player.SetDecoderFactory([](int c, const std::string&) -> std::unique_ptr<clientkit::CAVDecoder> {
      return std::unique_ptr<clientkit::CAVDecoder>(
          new playertest::CInstantDecoder(replon::CH264Player::ChannelOwner(c), 16, 16));
    });
    std::unique_ptr<CTapSource> src = SourceOf(files, base);
    CTapSource* tap = src.get();
    ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
    player.Play();
    player.SetSpeed(4.0f);
    player.RunCommands();
    for (int i = 0; i < 4000 && player.GetEngineState() == 2; ++i) {
      clock.Advance(33);
      player.OnTick();
      player.RunCommands();
    }
    EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
    EXPECT_LT(player.GetDropMode(), 2);
    ExpectFramesAsRecorded(tap->frames, files, base);
  }
}

// The daemon recording three fake cameras; the player opens the recordings
// on all 16 channels (each recording more than once) on one clock.
TEST(PlayerRecorderRig, SixteenChannelsOfRecordedH264KeepToTheClock) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  for (int c = 1; c <= 3; ++c) rig.AddCamera(c, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1, 2})) << rig.daemon.Output();
  // A recorder held up for a while stamps what waited for it in one burst,
  // as a loaded one does now and then: the player reads a few frames a
  // tick, so after the burst it runs behind the clock until it catches up.
  // Three seconds' frames outnumber what the player holds decoded ahead.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  rig.daemon.Signal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  rig.daemon.Signal(SIGCONT);
  std::this_thread::sleep_for(std::chrono::seconds(4));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  ExpectRecordCheckPasses(rig.Store());

  std::vector<RecordedFile> files[3];
  long long base = 0;
  int32_t end = 0;
  for (int r = 0; r < 3; ++r) {
    files[r] = rectest::ChannelFiles(rig.Store(), r, false);
    ASSERT_FALSE(files[r].empty()) << "channel " << r << " recorded nothing";
    base = r == 0 ? StartMs(files[r].front()) : std::min(base, StartMs(files[r].front()));
  }
  for (int r = 0; r < 3; ++r) end = std::max<int32_t>(end, rectest::EpochMs(files[r].back().entry.end) - base);

  const int w = 160, h = 120;
  std::vector<std::string> reference[3];
  for (int r = 0; r < 3; ++r) {
    std::vector<std::string> pictures;
    for (const RecordedFile& f : files[r]) {
      for (std::string& p : f.Pictures()) pictures.push_back(std::move(p));
    }
    reference[r] = playertest::FfmpegPictures(rig.root.Dir(), rig.TheClip(), pictures, w, h);
    ASSERT_EQ(reference[r].size(), pictures.size());
  }

  CQvManualClock clock;
  CQvClockOverride over(&clock);
  // Each channel's decoder, kept to let it work off what it was fed
  // before the next tick, as it does in the 33 ms between two real ticks:
  // the tick shows what is decoded by then and does not wait for the rest.
  clientkit::CAVDecoder* decoders[16] = {};
  replon::CH264Player player;
  player.SetDecoderFactory([&](int ch, const std::string& tag) {
    std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
    decoders[ch] = d.get();
    return d;
  });
  std::mutex mu;
  std::vector<std::string> shown[16];
  std::vector<int32_t> shownTimes[16];
  player.SetShowHook([&](int ch, const BYTE* pic, int pw, int ph, int32_t time) {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    shown[ch].push_back(std::string(reinterpret_cast<const char*>(pic), static_cast<size_t>(pw) * ph * 3 / 2));
    shownTimes[ch].push_back(time);
  });
  CTapSource* taps[16];
  for (int ch = 0; ch < 16; ++ch) {
    std::unique_ptr<CTapSource> src = SourceOf(files[ch % 3], base);
    taps[ch] = src.get();
    taps[ch]->player = &player;
    ASSERT_TRUE(player.AttachChannel(ch, std::move(src), end)) << ch;
  }
  player.Play();
  player.RunCommands();
  // After every tick each channel shows the latest of its frames not after
  // the clock that an earlier tick read, or a later one this tick fed (the
  // tick does not wait for those, nor keep them back once decoded): so
  // within one frame interval of the clock (about 100 ms; the recorder
  // stamps frames as they arrive, so a late one stretches it) but while it
  // catches up after a burst.
  int worst = 0;
  std::vector<int32_t> ticks;  // the play time of every tick
  for (int i = 0; i < 2000 && player.GetEngineState() == 2; ++i) {
    clock.Advance(33);
    for (clientkit::CAVDecoder* d : decoders) {
      if (d) d->CallWorker(clientkit::kDecoderRequestDrain);
    }
    player.OnTick();
    player.RunCommands();
    if (player.GetEngineState() != 2) break;  // ended and rewound
    const int now = player.GetPlayTime();
    ticks.push_back(now);
    for (int ch = 0; ch < 16; ++ch) {
      const auto& frames = taps[ch]->frames;
      std::lock_guard<std::mutex> lock(mu);
      if (shown[ch].empty() || frames.empty() || now > frames.back().time) continue;
      int32_t due = frames.front().time, latest = due;
      int32_t next = -1;  // none read yet
      for (const auto& f : frames) {
        if (f.time > now) {
          next = f.time;
          break;
        }
        if (f.readAt < now) due = f.time;
        latest = f.time;
      }
      const int32_t shownAt = player.Channel(ch).ShownTime();
      EXPECT_TRUE(shownAt >= due && shownAt <= latest)
          << "channel " << ch << " at " << now << " shows " << shownAt << ", due " << due << " to " << latest;
      if (next >= 0) {
        EXPECT_LT(now - shownAt, std::max(next - due, 1)) << "channel " << ch << " at " << now;
      }
      worst = std::max(worst, now - player.Channel(ch).ShownTime());
    }
  }
  EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
  RecordProperty("worst_lag_ms", worst);
  for (int ch = 0; ch < 16; ++ch) {
    SCOPED_TRACE(ch);
    ExpectFramesAsRecorded(taps[ch]->frames, files[ch % 3], base);
    // Every picture, in order, is FFmpeg's, plane for plane (ours come
    // luma, Cr, Cb; FFmpeg's yuv420p luma, Cb, Cr).
    const std::vector<std::string>& ref = reference[ch % 3];
    EXPECT_GE(ref.size(), 40u);  // ten seconds at 10 a second, less the connect
    std::lock_guard<std::mutex> lock(mu);
    // A tick shows the latest picture decoded and due, so a picture is
    // never drawn only when a later one is ready at the first tick it could
    // be: both due by then (stamped less than a tick apart), or read while
    // the player ran behind the clock. Every other one is shown, the last
    // too. Of frames stamped alike the stamp does not say which one was
    // drawn: the tick does not wait for the frames it fed itself, so it may
    // draw the first of them and the next tick the second.
    const auto& frames = taps[ch]->frames;
    // The first tick from which frame j can be drawn: due, and decoded
    // (fed on an earlier tick; a later frame is given the tick that read
    // it, as at the end, where the tick waits for what it fed).
    const auto readyAt = [&](size_t j, bool fedEarlier) {
      const int32_t from = std::max(frames[j].time, frames[j].readAt + (fedEarlier ? 1 : 0));
      return std::lower_bound(ticks.begin(), ticks.end(), from) - ticks.begin();
    };
    ASSERT_EQ(frames.size(), ref.size());
    const size_t y = static_cast<size_t>(w) * h, c = y / 4;
    const auto isPicture = [&](const std::string& ours, size_t i) {
      return ours.compare(0, y, ref[i], 0, y) == 0 && ours.compare(y, c, ref[i], y + c, c) == 0 &&
             ours.compare(y + c, c, ref[i], y, c) == 0;
    };
    size_t next = 0;
    for (size_t k = 0; k < shown[ch].size() && next < ref.size(); ++k) {
      size_t i = next;
      while (i < frames.size() && frames[i].time != shownTimes[ch][k]) ++i;
      ASSERT_LT(i, frames.size()) << "picture " << k << " shown at " << shownTimes[ch][k] << " was never read";
      while (i + 1 < frames.size() && frames[i + 1].time == frames[i].time && !isPicture(shown[ch][k], i)) ++i;
      // What was read and shown around a miss: the next failure says which
      // stamps the tick saw.
      const auto around = [&](size_t at) {
        std::string text = "read stamps";
        for (size_t j = at > 2 ? at - 2 : 0; j < std::min(frames.size(), at + 3); ++j)
          text += " " + std::to_string(frames[j].time);
        text += "; read at";
        for (size_t j = at > 2 ? at - 2 : 0; j < std::min(frames.size(), at + 3); ++j)
          text += " " + std::to_string(frames[j].readAt);
        text += "; shown stamps";
        for (size_t j = k > 2 ? k - 2 : 0; j < std::min(shown[ch].size(), k + 3); ++j)
          text += " " + std::to_string(shownTimes[ch][j]);
        return text;
      };
      for (size_t skipped = next; skipped < i; ++skipped) {
        bool overtaken = false;
        for (size_t later = skipped + 1; later <= i && !overtaken; ++later)
          overtaken = readyAt(later, false) <= readyAt(skipped, true);
        EXPECT_TRUE(overtaken) << "picture " << skipped << " was never shown (" << around(skipped) << ")";
      }
      const std::string& ours = shown[ch][k];
      EXPECT_TRUE(ours.compare(0, y, ref[i], 0, y) == 0) << "luma of picture " << i;
      EXPECT_TRUE(ours.compare(y, c, ref[i], y + c, c) == 0) << "Cr of picture " << i;
      EXPECT_TRUE(ours.compare(y + c, c, ref[i], y, c) == 0) << "Cb of picture " << i;
      next = i + 1;
    }
    EXPECT_EQ(next, ref.size()) << "the last picture was never shown";
  }
}

}  // namespace
