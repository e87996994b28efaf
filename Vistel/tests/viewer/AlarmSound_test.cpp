// The alarm sound through the sound layer's null back-end: "alarm.wav"
// from the module's folder loops while an event text is drawn and stops on
// the next tick after; the user's file counts from the next start; files
// that are missing, cut, not PCM or too large play nothing; the viewer's
// timer plays it with the settings it read.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include <fcntl.h>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "Vistel/viewer/AlarmSound.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/WaveOut.h"
#include "support/TempFolder.h"

namespace ck = clientkit;
using namespace vistel;

namespace {

std::string Le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string Wave(const std::string& samples, uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 8000) {
  const uint16_t bits = 16, align = static_cast<uint16_t>(channels * bits / 8);
  std::string fmt = Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2);
  std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "LIST" + Le(3, 4) + "abc" + std::string(1, '\0') +
                     "data" + Le(static_cast<uint32_t>(samples.size()), 4) + samples;
  return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

class Alarm : public testing::Test {
 protected:
  void SetUp() override {
    ck::SetWaveOutBackend(&ck::NullWaveOut());
    ck::NullWaveOut().Clear();
  }
  void TearDown() override {
    ck::NullWaveOut().CompleteBlocks();
    ck::SetWaveOutBackend(nullptr);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  clienttest::CTempFolder folder{"vistel-alarm"};
};

}  // namespace

TEST_F(Alarm, LoopsWhileTheAlarmIsActiveAndStopsOnTheNextTick) {
  Write("alarm.wav", Wave("ABCDEFGH"));
  const std::string user = Write("user.wav", Wave("userfile", 1, 2, 11025));
  CAlarmTicker ticker(folder.Path());
  ticker.Tick(1, 0, user, false);
  EXPECT_EQ(ck::NullWaveOut().OpenDevices(), 0) << "no alarm, no sound";

  ticker.Tick(1, 0, user, true);
  ASSERT_EQ(ck::NullWaveOut().OpenDevices(), 1);
  EXPECT_EQ(ck::NullWaveOut().Opens().at(0).nSamplesPerSec, 8000u);
  // Each block played comes back and is queued again: a loop.
  EXPECT_EQ(ck::NullWaveOut().CompleteBlocks(1), 1);
  EXPECT_EQ(ck::NullWaveOut().CompleteBlocks(1), 1);
  const auto written = ck::NullWaveOut().Written();
  ASSERT_EQ(written.size(), 3u);
  for (const auto& b : written) EXPECT_EQ(b.bytes, "ABCDEFGH");

  // The user's file chosen while it plays counts from the next start.
  ticker.Tick(1, 1, user, true);
  EXPECT_EQ(ck::NullWaveOut().Opens().size(), 1u);
  ticker.Tick(1, 1, user, false);
  EXPECT_EQ(ck::NullWaveOut().OpenDevices(), 0) << "stopped on the tick after the alarm ended";
  EXPECT_EQ(ck::NullWaveOut().QueuedBlocks(), 0);
  ticker.Tick(1, 1, user, true);
  EXPECT_EQ(ticker.PlayingFile(), user);
  EXPECT_EQ(ck::NullWaveOut().Written().back().bytes, "userfile");
  EXPECT_EQ(ck::NullWaveOut().Opens().back().nChannels, 2);

  // Switching the sound off stops it even while the alarm lasts.
  ticker.Tick(0, 1, user, true);
  EXPECT_EQ(ck::NullWaveOut().OpenDevices(), 0);
  EXPECT_FALSE(ticker.IsPlaying());
}

TEST_F(Alarm, FilesThatCannotPlayPlayNothing) {
  const std::string good = Wave("ABCDEFGH");
  std::string cut = good.substr(0, good.size() - 3);
  const std::string big = Write("big.wav", good);
  ASSERT_EQ(truncate(big.c_str(), (2LL << 30) + 64), 0) << "sparse: 2 GiB on paper";
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", folder.Path() + "/none.wav"},
      {"cut", Write("cut.wav", cut)},
      {"not PCM", Write("adpcm.wav", Wave("ABCDEFGH", 2))},
      {"no samples", Write("empty.wav", Wave(""))},
      {"not a wave", Write("text.wav", "RIFF....AVI LIST")},
      {"2 GiB", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAlarmTicker ticker(folder.Path());
    ticker.Tick(1, 1, c.path, true);
    EXPECT_EQ(ck::NullWaveOut().OpenDevices(), 0);
    EXPECT_TRUE(ck::NullWaveOut().Written().empty());
    ticker.Tick(1, 1, c.path, false);
  }
  // A device that will not open plays nothing either.
  Write("alarm.wav", good);
  ck::NullWaveOut().SetFailOpen(true);
  CAlarmSound sound;
  EXPECT_FALSE(sound.PlayLooping(folder.Path() + "/alarm.wav"));
  EXPECT_FALSE(sound.IsPlaying());
}

namespace {

// A settings file holding the Sound section only.
class CSoundStore : public IViewerSettingsStore {
 public:
  bool IsNew() override { return false; }
  bool SaveGeneral(int, int) override { return true; }
  bool LoadGeneral(int&, int&) override { return false; }
  bool SaveOSD(const ViewerOsd&) override { return true; }
  bool LoadOSD(ViewerOsd&) override { return false; }
  bool SaveSound(int, int, const std::string&) override { return true; }
  bool LoadSound(int& enabled, int& fileType, std::string& fileName) override {
    enabled = 1;
    fileType = 0;
    fileName = "unused.wav";
    return true;
  }
  bool SaveArrangement(const std::vector<std::string>&, int) override { return true; }
};

}  // namespace

TEST_F(Alarm, TheViewersTimerPlaysWhileAnEventTextIsDrawn) {
  clienttest::EnsureQtApp();
  Write("alarm.wav", Wave("ABCDEFGH"));
  SetViewerSettingsFactory([](int) { return new CSoundStore; });
  ck::CMessageLoop loop;
  {
    CLiveViewerDlg viewer;
    viewer.m_nDeferLogin = 1;
    viewer.m_timings.alarmMs = 5;
    viewer.SetModuleFolder(folder.Path());
    ASSERT_TRUE(viewer.Create(183, 0));
    EXPECT_EQ(viewer.Model().m_nSoundEnabled, 1) << "read from the settings";
    auto pumpUntil = [&](auto f) {
      return modeltest::WaitUntil([&] {
        loop.DispatchPending();
        return f();
      });
    };
    // The render thread's event-text pass sets the flag.
    viewer.Model().m_bAlarmText = 1;
    EXPECT_TRUE(pumpUntil([] { return ck::NullWaveOut().OpenDevices() == 1; }));
    EXPECT_EQ(ck::NullWaveOut().Written().at(0).bytes, "ABCDEFGH");
    viewer.Model().m_bAlarmText = 0;
    EXPECT_TRUE(pumpUntil([] { return ck::NullWaveOut().OpenDevices() == 0; }));
    // Leaving the page stops the sound at once, and timer 9 with it.
    viewer.Model().m_bAlarmText = 1;
    EXPECT_TRUE(pumpUntil([] { return ck::NullWaveOut().OpenDevices() == 1; }));
    viewer.StopEventSound();
    EXPECT_EQ(ck::NullWaveOut().OpenDevices(), 0);
    for (int i = 0; i < 20; ++i) {
      loop.DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ck::NullWaveOut().OpenDevices(), 0) << "no tick plays it again";
  }
  SetViewerSettingsFactory(nullptr);
}

// The alarm as a user has it: sound on, the "Default" file, the viewer in
// the build's folder of vistel-host; the tone the build wrote there plays
// on the system's sound output (SDL on ALSA, whose default device here
// writes what it plays into a file of the test's own).
TEST(DefaultAlarm, TheBuiltToneSoundsOnTheSystemsOutput) {
  clienttest::CTempFolder folder("vistel-alsa");
  const std::string played = folder.Path() + "/played.raw";
  const std::string conf = folder.Path() + "/asoundrc";
  std::ofstream(conf) << "pcm.!default { type file slave { pcm { type null } } file \"" << played
                      << "\" format \"raw\" }\n";
  setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  ck::SetWaveOutBackend(&ck::SdlWaveOut());

  ck::WAVEFORMATEX format{};
  std::string samples;
  ASSERT_TRUE(ReadWaveFile(std::string(VISTEL_HOST_FOLDER) + "/alarm.wav", format, samples));
  EXPECT_GT(samples.size(), static_cast<size_t>(format.nAvgBytesPerSec) / 4) << "a tone, not a click";
  EXPECT_LT(samples.size(), static_cast<size_t>(format.nAvgBytesPerSec) * 3) << "short";

  CAlarmTicker ticker(VISTEL_HOST_FOLDER);
  ticker.Tick(1, 0, "", true);
  ASSERT_TRUE(ticker.IsPlaying()) << "no ALSA output opened";
  // Played for longer than the file lasts: its loop goes round.
  off_t size = 0;
  for (int i = 0; i < 400 && size <= static_cast<off_t>(samples.size()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(played, std::ios::binary | std::ios::ate);
    if (in) size = static_cast<off_t>(in.tellg());
  }
  ticker.Tick(1, 0, "", false);
  EXPECT_FALSE(ticker.IsPlaying());
  EXPECT_GT(size, static_cast<off_t>(samples.size()));
  // What ALSA wrote is the tone: its loudest sample is as loud as the file's.
  std::ifstream in(played, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int peak = 0;
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    peak = std::max(
        peak, std::abs(static_cast<int16_t>(static_cast<uint8_t>(out[i]) | static_cast<uint8_t>(out[i + 1]) << 8)));
  EXPECT_GT(peak, 8000);
  ck::SetWaveOutBackend(nullptr);
}
