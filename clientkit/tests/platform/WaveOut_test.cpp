#include "clientkit/platform/WaveOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace clientkit;

namespace {

WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.wBitsPerSample = bits;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

struct Block {
  std::vector<char> bytes;
  WAVEHDR hdr{};
  explicit Block(size_t n, char fill) : bytes(n, fill) {
    hdr.lpData = bytes.data();
    hdr.dwBufferLength = static_cast<DWORD>(n);
  }
};

// Collects the blocks that come back done.
struct DoneList {
  std::mutex mu;
  std::vector<WAVEHDR*> done;
  WaveDoneProc Proc() {
    return [this](WAVEHDR* b) {
      std::lock_guard<std::mutex> g(mu);
      done.push_back(b);
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mu);
    return done.size();
  }
};

class NullWaveOutTest : public testing::Test {
 protected:
  void SetUp() override {
    NullWaveOut().Clear();
    SetWaveOutBackend(&NullWaveOut());
  }
  void TearDown() override { SetWaveOutBackend(nullptr); }
};

}  // namespace

TEST_F(NullWaveOutTest, BlocksAreKeptAndComeBackOnlyWhenCompleted) {
  DoneList list;
  HWAVEOUT dev = nullptr;
  const WAVEFORMATEX fmt = Pcm(1, 16, 8000);
  ASSERT_EQ(waveOutOpen(&dev, &fmt, list.Proc()), MMSYSERR_NOERROR);
  Block a(320, 1), b(320, 2), c(160, 3);
  for (Block* x : {&a, &b, &c}) {
    ASSERT_EQ(waveOutPrepareHeader(dev, &x->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(dev, &x->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(NullWaveOut().QueuedBlocks(), 3);
  EXPECT_EQ(waveOutUnprepareHeader(dev, &a.hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(NullWaveOut().CompleteBlocks(1), 1);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.done[0], &a.hdr);
  EXPECT_NE(a.hdr.dwFlags & WHDR_DONE, 0u);
  EXPECT_EQ(b.hdr.dwFlags & WHDR_DONE, 0u);
  EXPECT_EQ(waveOutClose(dev), WAVERR_STILLPLAYING);
  // Reset hands back everything still queued, in order.
  EXPECT_EQ(waveOutReset(dev), MMSYSERR_NOERROR);
  EXPECT_EQ(list.done, (std::vector<WAVEHDR*>{&a.hdr, &b.hdr, &c.hdr}));
  const auto written = NullWaveOut().Written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[2].bytes, std::string(160, 3));
  EXPECT_EQ(written[2].format.nSamplesPerSec, 8000u);
  EXPECT_EQ(waveOutClose(dev), MMSYSERR_NOERROR);
  EXPECT_EQ(NullWaveOut().OpenDevices(), 0);
}

TEST_F(NullWaveOutTest, OpenChecksTheFormatAndCanBeMadeToFail) {
  struct Case {
    const char* what;
    WAVEFORMATEX fmt;
    MMRESULT rc;
  };
  WAVEFORMATEX badAlign = Pcm(2, 16, 8000);
  badAlign.nBlockAlign = 2;
  WAVEFORMATEX notPcm = Pcm(1, 16, 8000);
  notPcm.wFormatTag = 2;
  const Case cases[] = {
      {"mono 16-bit", Pcm(1, 16, 16000), MMSYSERR_NOERROR},
      {"stereo 8-bit 22050", Pcm(2, 8, 22050), MMSYSERR_NOERROR},
      {"24-bit", Pcm(1, 24, 8000), WAVERR_BADFORMAT},
      {"three channels", Pcm(3, 16, 8000), WAVERR_BADFORMAT},
      {"rate 0", Pcm(1, 16, 0), WAVERR_BADFORMAT},
      {"block align wrong", badAlign, WAVERR_BADFORMAT},
      {"not PCM", notPcm, WAVERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    HWAVEOUT dev = nullptr;
    EXPECT_EQ(waveOutOpen(&dev, &c.fmt, nullptr), c.rc) << c.what;
    if (dev != nullptr) waveOutClose(dev);
  }
  NullWaveOut().SetFailOpen(true);
  HWAVEOUT dev = nullptr;
  const WAVEFORMATEX fmt = Pcm(1, 16, 8000);
  EXPECT_EQ(waveOutOpen(&dev, &fmt, nullptr), MMSYSERR_NODRIVER);
  EXPECT_EQ(dev, nullptr);
  Block a(2, 0);
  EXPECT_EQ(waveOutWrite(nullptr, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
}

TEST(SdlWaveOut, BlocksPlayThroughTheDummyDriver) {
  // SDL_AUDIODRIVER=dummy (the test environment) consumes audio in real time.
  SetWaveOutBackend(&SdlWaveOut());
  DoneList list;
  HWAVEOUT dev = nullptr;
  const WAVEFORMATEX fmt = Pcm(1, 16, 16000);
  const MMRESULT rc = waveOutOpen(&dev, &fmt, list.Proc());
  SetWaveOutBackend(nullptr);
  ASSERT_EQ(rc, MMSYSERR_NOERROR);
  std::vector<std::unique_ptr<Block>> blocks;
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(std::make_unique<Block>(1600, static_cast<char>(i)));  // 50 ms each
    waveOutPrepareHeader(dev, &blocks.back()->hdr, sizeof(WAVEHDR));
    ASSERT_EQ(waveOutWrite(dev, &blocks.back()->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  for (int i = 0; i < 500 && list.Count() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.done[0], &blocks[0]->hdr);
  // A long queue comes back at once on reset.
  std::vector<std::unique_ptr<Block>> more;
  for (int i = 0; i < 4; ++i) {
    more.push_back(std::make_unique<Block>(32000, 0));  // 1 s each
    waveOutPrepareHeader(dev, &more.back()->hdr, sizeof(WAVEHDR));
    waveOutWrite(dev, &more.back()->hdr, sizeof(WAVEHDR));
  }
  EXPECT_EQ(waveOutReset(dev), MMSYSERR_NOERROR);
  EXPECT_EQ(list.Count(), 7u);
  EXPECT_EQ(waveOutClose(dev), MMSYSERR_NOERROR);
}
