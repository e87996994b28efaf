// The schedule files as a crash or a hand edit can leave them: schedule.ini
// split into channel sections and day blocks, every slice line read into a
// day schedule (tags, times, event items, numbers), the holiday block read
// line by line, and the schedules asked what is in force. Slices written
// back must read back to the same lines.
//
// Input: schedule.ini (16-bit length prefix), then the holiday block.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "base/DateTime_linux.h"
#include "record/DaySchedule.h"
#include "record/ScheduleBasket.h"
#include "record/ScheduleIniFile.h"
#include "record/ScheduleText.h"

namespace {

// Lines written from a day schedule read back into the same lines.
void CheckRoundTrip(DaySchedule& day) {
  QvStrings once, twice;
  day.Save(once);
  DaySchedule again;
  if (!again.Create(kDaySched_Day, 8, nullptr)) return;
  if (!again.Load(once)) {
    fprintf(stderr, "written slice lines do not read back\n");
    abort();
  }
  again.Save(twice);
  if (once != twice) {
    fprintf(stderr, "slice lines change when read back\n");
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const std::string path = vigilfuzz::SandboxRoot() + "/etc/nvr/schedule.ini";
  vigilfuzz::WriteWholeFile(path, in.Chunk());
  const std::string holidays = in.Rest();

  // Input boxes that slice lines may name (every load reads this file).
  static bool boxes = vigilfuzz::WriteWholeFile(
      vigilfuzz::SandboxRoot() + "/etc/nvr/iobox.ini",
      "[INFORMATION]\nIOBOXCount=2\n[IOBOX01]\nDeviceType=c26\nDeviceID=12\n[IOBOX02]\nDeviceType=c28\nDeviceID=7\n");
  (void)boxes;

  ScheduleIniFile file(path.c_str());
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    ScheduleData data;
    file.getSchedule(ch, data);
    DaySchedule day;
    if (day.Create(kDaySched_Day, 8, nullptr)) {
      day.Load(data.daySched);
      CheckRoundTrip(day);
    }
  }
  // Each day schedule's load reads the device files: two whole baskets
  // keep the target fast.
  for (int ch = 0; ch < 2; ++ch) {
    ScheduleBasket basket(ch);
    basket.Create(path.c_str());
    for (int mode = 0; mode < 2; ++mode) {
      basket.SetMode(static_cast<SchedMode>(mode));
      for (int hour : {0, 7, 12, 23}) {
        ScheduleOperation op;
        basket.QueryOperation(CDateTime(2026, 1, 4 + ch % 7, hour, 30, 59), op);
      }
    }
    if (ch == 0 && !holidays.empty()) {
      FILE* f = fmemopen(const_cast<char*>(holidays.data()), holidays.size(), "rb");
      if (f != nullptr) {
        basket.LoadHoliday(f);
        fclose(f);
      }
      ScheduleOperation op;
      basket.QueryOperation(CDateTime(2026, 12, 25, 10, 0, 0), op);
    }
  }
  return 0;
}
