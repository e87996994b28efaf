// The sound library loaded and unloaded as the live view does, playing on
// the null wave-out device of the test.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Chimer/PlaySound.h"
#include "clientkit/platform/WaveOut.h"

using namespace clientkit;

namespace {

// Player threads of the process (the library names them).
int ThreadCount() {
  // A folder that can't be read gives -1 instead of 0, so the check in SetUp fails rather than
  // passing on a count that was never made.
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // A thread that ends between readdir and this open leaves name empty and is not counted. The
    // kernel keeps at most 15 characters of a thread name; "chimer-player" has 13, so the full
    // name can be compared.
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "chimer-player") ++n;
  }
  closedir(d);
  return n;
}

// The deadline is looked at after a failed try, so f runs at least once even with ms = 0. f may
// act as well as look: some callers play a block on each try.
template <typename F>
bool Eventually(F f, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The null device is a member of the fixture, so it outlives TearDown: the player thread still
// resets and closes it while the library unloads.
class ChimerTest : public testing::Test {
 protected:
  void SetUp() override {
    m_threadsBefore = ThreadCount();
    // A player thread left by an earlier test would spoil the later counts, so the test stops
    // here.
    ASSERT_EQ(m_threadsBefore, 0);
    m_lib = dlopen(CHIMER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_lib, nullptr) << dlerror();
    auto get = reinterpret_cast<chimer::IPlaySound* (*)()>(dlsym(m_lib, "GetSoundDevice"));
    // The library carries its own wave-out layer: the test's device goes in there.
    auto setBackend = reinterpret_cast<void (*)(IWaveOutBackend*)>(
        dlsym(m_lib, "_ZN9clientkit17SetWaveOutBackendEPNS_15IWaveOutBackendE"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(setBackend, nullptr);
    // The backend goes in before the first GetSoundDevice call starts the player thread, so no
    // device call can run ahead of it.
    setBackend(&m_device);
    m_sound = get();
    ASSERT_NE(m_sound, nullptr);
    EXPECT_EQ(get(), m_sound);
    EXPECT_EQ(ThreadCount(), m_threadsBefore + 1) << "one player thread for two calls";
  }
  void TearDown() override {
    if (m_lib != nullptr) Unload();
  }
  void Unload() {
    // dlclose runs the destructor of the library's static device, which joins the player thread,
    // so the checks below need no polling. m_sound must not be used after this.
    ASSERT_EQ(dlclose(m_lib), 0);
    m_lib = nullptr;
    EXPECT_EQ(ThreadCount(), m_threadsBefore) << "unloading ends the player thread";
    EXPECT_EQ(m_device.OpenDevices(), 0) << "and closes the device";
    EXPECT_EQ(m_device.QueuedBlocks(), 0);
  }
  // Open is served on the player thread: a probe block at the default
  // format gets through once it is done. The device's records start empty.
  void OpenAndWait() {
    ASSERT_TRUE(m_sound->Open());
    const BYTE probe[2] = {0, 0};
    ASSERT_TRUE(Eventually([&] {
      // Two bytes are one mono 16-bit sample in the constructor's format, so Play does not reopen
      // the device. Until the open is served Play returns at once; afterwards it waits for the
      // write, so the loop stops at the first probe written.
      m_sound->Play(probe, 2, 1, 16, 16000);
      return !m_device.Written().empty();
    }));
    m_device.CompleteBlocks();
    m_device.Clear();
  }

  CNullWaveOut m_device;
  void* m_lib = nullptr;
  chimer::IPlaySound* m_sound = nullptr;
  int m_threadsBefore = 0;
};

// Play tests the open flag before it compares formats or allocates a block, so nothing is posted
// and the records can be checked at once.
TEST_F(ChimerTest, PlayBeforeOpenQueuesNothing) {
  const BYTE pcm[64] = {1, 2, 3};
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_TRUE(m_device.Written().empty());
  EXPECT_TRUE(m_device.Opens().empty());
}

// A new format makes Play post close, open and then the block. They are served in that order and
// Play waits for the last, so the records are complete when it returns.
TEST_F(ChimerTest, FormatChangesReopenBeforeTheBlock) {
  OpenAndWait();
  const BYTE pcm[320] = {7};
  // The third row repeats the second and must not reopen. For 2 channels of 8 bits the block is 8
  // / 8 * 2 = 2 bytes and the rate 2 * 22050 = 44100 bytes per second.
  struct {
    int channels, bits, rate;
    WORD blockAlign;
    DWORD bytesPerSec;
  } cases[] = {{1, 16, 8000, 2, 16000}, {2, 8, 22050, 2, 44100}, {2, 8, 22050, 2, 44100}, {1, 16, 16000, 2, 32000}};
  size_t opens = 0;
  int rate = 16000, channels = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    m_sound->Play(pcm, sizeof pcm, c.channels, c.bits, c.rate);
    // Bits are left out because no row changes them alone. The expected opens run 1, 2, 2, 3,
    // counted from the records OpenAndWait cleared.
    if (rate != c.rate || channels != c.channels) ++opens;
    rate = c.rate;
    channels = c.channels;
    const std::vector<WAVEFORMATEX> o = m_device.Opens();
    ASSERT_EQ(o.size(), opens);
    EXPECT_EQ(o.back().nBlockAlign, c.blockAlign);
    EXPECT_EQ(o.back().nAvgBytesPerSec, c.bytesPerSec);
    const std::vector<CNullWaveOut::Block> w = m_device.Written();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back().format.nSamplesPerSec, static_cast<DWORD>(c.rate)) << "written after the reopen";
    EXPECT_EQ(w.back().bytes, std::string(reinterpret_cast<const char*>(pcm), sizeof pcm));
  }
  EXPECT_EQ(m_device.OpenDevices(), 1);
}

TEST_F(ChimerTest, ResetFreesQueuedBlocksAndPlayGoesOn) {
  OpenAndWait();
  const BYTE pcm[160] = {1};
  for (int i = 0; i < 5; ++i) m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_EQ(m_device.QueuedBlocks(), 5);
  EXPECT_TRUE(m_sound->Reset());
  // Reset returns once its message is posted, so the effect has to be awaited.
  ASSERT_TRUE(Eventually([&] { return m_device.QueuedBlocks() == 0; }));
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_EQ(m_device.QueuedBlocks(), 1);
  // Five blocks before the reset and one after: a reset empties the queue but not the record of
  // writes.
  EXPECT_EQ(m_device.Written().size(), 6u);
  EXPECT_EQ(m_device.CompleteBlocks(), 1);
  // Closed: Play returns at once; what was queued came back and is freed.
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_TRUE(m_sound->Close());
  ASSERT_TRUE(Eventually([&] { return m_device.OpenDevices() == 0; }));
  // Even if Play still sees the open flag set, its block is served after the close has finished
  // and is freed unwritten, so the count stays at 5 + 1 + 1 = 7.
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_EQ(m_device.Written().size(), 7u);
  EXPECT_EQ(m_device.OpenDevices(), 0);
}

// Two blocks are still queued at unload. The player thread closes the device after its loop ends,
// and the reset in that close gives them back.
TEST_F(ChimerTest, UnloadWhileOpenClosesTheDevice) {
  OpenAndWait();
  const BYTE pcm[160] = {1};
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_EQ(m_device.OpenDevices(), 1);
  Unload();
}

TEST_F(ChimerTest, FailedOpenLeavesTheDeviceClosed) {
  m_device.SetFailOpen(true);
  // TRUE says that the request was queued, not that the device opened.
  EXPECT_TRUE(m_sound->Open());
  const BYTE pcm[16] = {1};
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  m_sound->Play(pcm, sizeof pcm, 1, 16, 16000);
  EXPECT_TRUE(m_device.Written().empty());
  m_device.SetFailOpen(false);
  // The new format has to be set here: while the device is closed Play returns before it compares
  // formats.
  EXPECT_TRUE(m_sound->SetFormat(1, 16, 8000));
  ASSERT_TRUE(Eventually([&] {
    m_sound->Play(pcm, sizeof pcm, 1, 16, 8000);
    return !m_device.Written().empty();
  }));
  // The failed try is not recorded, and the Play calls above match the stored format, so one open
  // remains.
  EXPECT_EQ(m_device.Opens().size(), 1u);
  EXPECT_EQ(m_device.Opens().back().nAvgBytesPerSec, 16000u);
}

}  // namespace
