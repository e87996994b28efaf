// What the recorder's store holds for a day, in the day list's own terms:
// a channel's operations from the day's "record.log" and the lines of its
// ".rcd" index.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "record/RecordingHelper.h"
#include "formats/QvDayLog.h"

namespace storedays {

inline CDateTime TimeOf(const RecordTime& t) {
  return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.ms);
}

// The local date daysBack days before now.
inline RecordTime DayBefore(int daysBack) {
  RecordTime t = RecordTime::FromTimeT(time(nullptr) - daysBack * 86400L, 0);
  t.hour = t.minute = t.second = t.ms = 0;
  return t;
}

inline std::string DayFolder(const std::string& store, const RecordTime& day) {
  return store + "/" + DayFolderName(day).c_str();
}

// A channel's operations in a day's record.log, as the day list carries them.
inline std::vector<SystemLogItem> Operations(const std::string& dayFolder, int channel) {
  std::vector<RecordLogEntry> lines;
  ReadRecordLog((dayFolder + "/record.log").c_str(), lines);
  std::vector<SystemLogItem> out;
  for (const RecordLogEntry& e : lines) {
    if (e.channel != channel) continue;
    SystemLogItem item;
    item.logTime = TimeOf(e.time);
    item.type = static_cast<ScheduleOperation>(e.operation);
    out.push_back(item);
  }
  return out;
}

inline std::vector<RcdEntry> IndexLines(const std::string& dayFolder, int channel) {
  std::vector<RcdEntry> lines;
  ReadDayIndex(DayIndexPath(dayFolder, channel).c_str(), lines);
  return lines;
}

}  // namespace storedays
