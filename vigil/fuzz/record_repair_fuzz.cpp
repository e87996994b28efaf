// The start-up repair of the record store over the two newest day folders
// that a crash can leave: torn last lines cut, the record.log records read
// one character at a time (channels' open operations closed with a stop
// line after the last time the day index shows), orphan record files
// completed or removed, TempData emptied. The store lies on a second file
// system, as a recording disk does, so the repair takes it.
//
// Input: the older day's record.log, the newest day's record.log, its day
// index of channel 0 and of channel 1 (each with a 16-bit length prefix),
// then an orphan record file of channel 0 in the newest day.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "base/QvClock.h"
#include "record/RecordFileManager.h"

namespace {

// A folder on /dev/shm (another file system than the sandbox root's), or
// one inside the sandbox, where the repair then finds no recording disk.
const std::string& Volume() {
  static const std::string volume = [] {
    char templ[] = "/dev/shm/vigil-fuzz-store-XXXXXX";
    const char* made = mkdtemp(templ);
    std::string v = made != nullptr ? made : vigilfuzz::SandboxRoot() + "/store";
    std::filesystem::create_directories(v);
    static std::string removeAtExit = v;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return v;
  }();
  return volume;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300000) return 0;
  static bool zone = [] {
    setenv("TZ", "UTC0", 1);
    tzset();
    return true;
  }();
  (void)zone;
  vigilfuzz::CFuzzInput in(data, size);
  const std::string root = Volume();
  const std::string older = root + "/20260101", newest = root + "/20260102";
  std::error_code ec;
  for (const std::string& day : {older, newest}) std::filesystem::remove_all(day, ec);
  std::filesystem::create_directories(older, ec);
  std::filesystem::create_directories(newest + "/C00000/10", ec);
  std::filesystem::create_directories(root + "/TempData", ec);
  vigilfuzz::WriteWholeFile(older + "/record.log", in.Chunk());
  vigilfuzz::WriteWholeFile(newest + "/record.log", in.Chunk());
  vigilfuzz::WriteWholeFile(newest + "/C00000.rcd", in.Chunk());
  vigilfuzz::WriteWholeFile(newest + "/C00001.rcd", in.Chunk());
  vigilfuzz::WriteWholeFile(newest + "/C00000/10/C00000A20260102100000000.dat", in.Rest());
  vigilfuzz::WriteWholeFile(root + "/TempData/C00000.tmp", "x");

  // Repair dates no stop line after its own start.
  CQvManualClock clock;
  clock.SetWallSeconds(1767355200);  // 2026-01-02 12:00:00 UTC
  CQvClockOverride clockOverride(&clock);
  static CRecordFileManager* manager = [] {
    auto* m = new CRecordFileManager;
    m->Storage().SetRoots({QvString(Volume().c_str())});
    return m;
  }();
  manager->HandleConsistency();
  return 0;
}
