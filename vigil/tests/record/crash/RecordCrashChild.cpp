// The recording process of the crash test: repairs the store as the daemon
// does at start, then records nine synthetic channels through the scheduler
// and the record file manager on a moved clock, with the disk timer's ticks,
// and kills itself (SIGKILL) at a chosen call of the store's file-I/O seam
// or after a chosen packet. By its seed the wall clock also steps (a day
// ahead and back, an hour back) or the volume is mounted only after start-up.
//
//   record_crash_child <seed> <start time_t> <first sequence number> <ack file>
//
// The settings files and the sandbox root (VIGIL_ROOT) come from the test.
// Every video packet the store took while its channel recorded continuously
// from an I-frame is acknowledged in the ack file (channel, sequence) right
// after HandlePacket returned, with an unbuffered write the kill cannot lose.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <filesystem>
#include <string>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/StoreFileIO_linux.h"
#include "core/IPCamStatus.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileManager.h"
#include "record/crash/CrashScenario.h"
#include "record/RecordTestSupport.h"
#include "record/Scheduler.h"

namespace {

// Counts seam calls and kills the process at the chosen one.
class CKillingStoreIO : public IStoreFileIO {
 public:
  explicit CKillingStoreIO(long killAt) : m_killAt(killAt) {}
  int Open(const char* p, StoreOpenMode m) override { return Tick(), PosixStoreIO().Open(p, m); }
  long Write(int fd, const void* d, size_t n) override { return Tick(), PosixStoreIO().Write(fd, d, n); }
  long ReadAt(int fd, void* d, size_t n, off_t o) override { return PosixStoreIO().ReadAt(fd, d, n, o); }
  int DataSync(int fd) override { return Tick(), PosixStoreIO().DataSync(fd); }
  int Sync(int fd) override { return Tick(), PosixStoreIO().Sync(fd); }
  int Close(int fd) override { return Tick(), PosixStoreIO().Close(fd); }
  int Truncate(int fd, off_t l) override { return Tick(), PosixStoreIO().Truncate(fd, l); }
  int Rename(const char* a, const char* b) override { return Tick(), PosixStoreIO().Rename(a, b); }
  int Unlink(const char* p) override { return Tick(), PosixStoreIO().Unlink(p); }
  int RemoveDir(const char* p) override { return Tick(), PosixStoreIO().RemoveDir(p); }
  int MakeDir(const char* p, unsigned m) override { return Tick(), PosixStoreIO().MakeDir(p, m); }
  int SyncDir(const char* p) override { return Tick(), PosixStoreIO().SyncDir(p); }

 private:
  void Tick() {
    if (++m_calls == m_killAt) raise(SIGKILL);
  }
  const long m_killAt;
  std::atomic<long> m_calls{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s seed start first-seq ack-file\n", argv[0]);
    return 2;
  }
  const unsigned seed = static_cast<unsigned>(strtoul(argv[1], nullptr, 10));
  const time_t start = static_cast<time_t>(strtoll(argv[2], nullptr, 10));
  const uint32_t firstSeq = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
  FILE* ack = fopen(argv[4], "ab");
  if (ack == nullptr) return 2;
  setvbuf(ack, nullptr, _IONBF, 0);
  setenv("TZ", recordtest::kZoneWithDst, 1);
  tzset();

  std::mt19937 rng(seed);
  // Half the runs die inside a store call (often mid-write or mid-close),
  // half between two packets.
  const bool atCall = rng() % 2 == 0;
  const long killCall = atCall ? 1 + static_cast<long>(rng() % 6000) : -1;
  const long killPacket = atCall ? -1 : 1 + static_cast<long>(rng() % 40000);
  CQvManualClock clock(100000, static_cast<int64_t>(start) * 1000000000LL);
  CQvClockOverride useClock(&clock);
  g_statInfo.g_IOBOXDeviceID[0] = 12;
  g_InputPinEnable[MAX_NUM_OF_IPCAM] = 0xF;

  // The late volume: its folder is a plain folder until the mount, as on an
  // appliance whose disk is still being checked.
  const recordtest::CrashScenario scenario = recordtest::CrashScenarioOf(seed);
  const std::filesystem::path volume = QvRootPath("/mnt/HD/HD_a2/VIDEODATA");
  const std::filesystem::path mounted = volume.string() + ".mounted";
  if (scenario == recordtest::kCrashLateVolume) {
    std::filesystem::rename(volume, mounted);
    std::filesystem::create_directory(volume);
  }
  CRecordFileManager store;
  g_pRecordFileManager = &store;
  store.HandleConsistency();
  CKillingStoreIO io(killCall);
  SetStoreIO(&io);
  Scheduler scheduler;
  scheduler.Start();

  // 200 ms frames, an I-frame every 10 (phase by channel), payloads of
  // 100 to 3000 bytes so that the write buffers fill at different times.
  const size_t filler = 100 + rng() % 2900;
  long packets = 0;
  bool acking[MAX_NUM_OF_IPCAM] = {false};
  uint32_t seq = firstSeq;
  for (int frame = 0; frame < 1500; ++frame, ++seq) {
    if (scenario == recordtest::kCrashLateVolume && frame == recordtest::kCrashMountFrame) {
      std::filesystem::remove(volume);
      std::filesystem::rename(mounted, volume);
    }
    const int64_t day = 86400LL * 1000000000LL;
    if (scenario == recordtest::kCrashDayAheadAndBack && frame == recordtest::kCrashFirstStepFrame) {
      clock.SetWallNs(clock.WallNs() + day);
    }
    if (scenario == recordtest::kCrashDayAheadAndBack && frame == recordtest::kCrashSecondStepFrame) {
      clock.SetWallNs(clock.WallNs() - day);
    }
    if (scenario == recordtest::kCrashHourBack && frame == recordtest::kCrashFirstStepFrame) {
      clock.SetWallNs(clock.WallNs() - 3600LL * 1000000000LL);
    }
    if (frame % 10 == 0) {
      // The housekeeping timer: the scheduler's pass, then the day change;
      // the disk timer.
      scheduler.Update();
      store.HandleChangeDate(QvWallSeconds(), 0);
      store.HandleRecycle(QvWallSeconds());
      // Input pulses of the box drive the event slices.
      g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = rng() % 4 == 0 ? (1u << (rng() % 4)) : 0;
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        const bool continuous = store.IsStarted(ch) && store.GetCurrOperation(ch) == kSCHEDULE_OPERATION_RECORD_ONLY;
        if (!continuous) acking[ch] = false;
      }
    }
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const bool iframe = (frame + ch) % 10 == 0;
      const PacketType type = iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      recordtest::SyntheticPacket p = recordtest::MakePacket(ch, seq, type, 200, filler + ch);
      const bool continuous = store.IsStarted(ch) && store.GetCurrOperation(ch) == kSCHEDULE_OPERATION_RECORD_ONLY;
      const BOOL ok =
          store.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE, 0);
      if (continuous && iframe && ok) acking[ch] = true;
      if (!ok || !continuous) acking[ch] = false;
      if (acking[ch]) {
        const uint32_t rec[2] = {static_cast<uint32_t>(ch), seq};
        fwrite(rec, sizeof(rec), 1, ack);
      }
      if (++packets == killPacket) raise(SIGKILL);
    }
    clock.Advance(200);
  }
  raise(SIGKILL);
  return 0;
}
