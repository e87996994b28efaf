// The playback engine's sound thread on the test's null wave-out device.
#include "Replon/engine/PlaySound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace clientkit;

namespace {

// Polls f about once a millisecond, since the sound thread works on its own time. The condition is
// tested before the deadline, so f runs at least once even with ms at 0, and false means it never
// held in time.
template <typename F>
bool Eventually(F f, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class PlayerSoundTest : public testing::Test {
 protected:
  void SetUp() override { SetWaveOutBackend(&m_device); }
  void TearDown() override { SetWaveOutBackend(nullptr); }
  CNullWaveOut m_device;
};

TEST_F(PlayerSoundTest, ClosedDeviceFreesTheBlockWithoutSound) {
  replon::CPlaySound s;
  const BYTE pcm[64] = {1};
  s.Play(pcm, sizeof pcm, 1, 16, 16000);
  s.Open();
  s.Play(pcm, sizeof pcm, 1, 16, 16000);
  // Three blocks have equal content, so only the count tells them apart: the one posted before
  // Open must not add to it.
  ASSERT_TRUE(Eventually([&] { return m_device.Written().size() == 1; }));
  // Closed again: a block posted now is dropped on the sound thread.
  s.Close();
  s.Play(pcm, sizeof pcm, 1, 16, 16000);
  s.Open();
  s.Play(pcm, sizeof pcm, 1, 16, 16000);
  ASSERT_TRUE(Eventually([&] { return m_device.Written().size() == 2; }));
  EXPECT_EQ(m_device.Opens().size(), 2u);
}

TEST_F(PlayerSoundTest, RateChangeReopensBeforeTheNewBlock) {
  const BYTE a[320] = {1};
  const BYTE b[160] = {2};
  {
    replon::CPlaySound s;
    s.Open();
    s.Play(a, sizeof a, 1, 16, 16000);
    s.Play(b, sizeof b, 1, 16, 8000);
    // 8000 samples of 2 bytes on one channel give 16000 bytes a second; the first block's rate
    // would give 32000. Read before any wait, so the new format must already be visible when Play
    // returns.
    EXPECT_EQ(s.Format().nAvgBytesPerSec, 16000u);
    ASSERT_TRUE(Eventually([&] { return m_device.Written().size() == 2; }));
    const auto opens = m_device.Opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].nSamplesPerSec, 8000u);
    const auto w = m_device.Written();
    EXPECT_EQ(w[0].format.nSamplesPerSec, 16000u);
    EXPECT_EQ(w[1].format.nSamplesPerSec, 8000u);
    EXPECT_EQ(w[1].bytes.size(), sizeof b);
    s.Pause();
    s.Reset();
    ASSERT_TRUE(Eventually([&] { return m_device.QueuedBlocks() == 0; }));
    // Posted with no wait after it, so the engine's end has to cope with a block that may still be
    // pending.
    s.Play(b, sizeof b, 1, 16, 8000);
  }
  // The engine's end waits for the thread, which closed the device.
  EXPECT_EQ(m_device.OpenDevices(), 0);
  EXPECT_EQ(m_device.QueuedBlocks(), 0);
}

}  // namespace
