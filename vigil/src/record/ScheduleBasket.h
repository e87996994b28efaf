// ScheduleBasket: the complete schedule set of one camera channel: the
// every-day schedule, seven week-day schedules (Sunday first), custom-date
// schedules and holidays (each sorted by date, one per date), and the mode
// that says whether the every-day or the week-day schedules are in force.
//
// Not thread-safe by itself: the scheduler calls it under its own lock.
// m_cs guards only m_mode in SetMode; each day schedule locks itself.
// Owns its custom-date schedules.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "record/DaySchedule.h"
#include "record/ScheduleIniFile.h"

enum SchedMode { SchedMode_Day = 0, SchedMode_Week = 1 };
enum Weekday { kSun = 0, kMon, kTue, kWed, kThu, kFri, kSat };

class ScheduleBasket {
 public:
  ScheduleBasket();
  explicit ScheduleBasket(int channel_index);
  virtual ~ScheduleBasket();
  ScheduleBasket(const ScheduleBasket&) = delete;
  ScheduleBasket& operator=(const ScheduleBasket&) = delete;

  void SetChannelIndex(int channel_index) { channel_idx = channel_index; }
  int GetChannelIndex() const { return channel_idx; }
  void SetMode(SchedMode mode);
  SchedMode GetMode() const { return m_mode; }
  // The week day (0 Sunday .. 6) whose schedule applies on holidays.
  void SetWeekdayAsHoliday(int day);

  // Loads the every-day and week-day schedules from line lists; TRUE even
  // when a list fails part-way (that day keeps the slices before the bad line).
  BOOL Create(const ScheduleData& data);
  BOOL CreateFromScheduleData(const ScheduleData& data) { return Create(data); }
  // The channel's section of a schedule file; the default when it cannot be read.
  BOOL Create(const char* sched_file);
  // Every-day and week-day schedules recording all day.
  BOOL CreateAsDefault();
  // One list into the every-day and the Sunday to Friday schedules.
  BOOL CreateFromQvStrings(QvStrings& s);
  BOOL Save(ScheduleData& data);
  BOOL Destroy();

  // The slice in force at t by the mode only (custom dates and holidays
  // play no part): operation NONE with TRUE when there is none.
  BOOL QueryScheduleSlice(const CDateTime& t, SchedSlice& slice);
  // The operation in force at t: a custom date first, then a holiday, then
  // the mode. FALSE when t cannot be split or the mode is unknown.
  BOOL QueryOperation(const CDateTime& t, ScheduleOperation& op);
  BOOL QuerySchedule(DaySchedType type, DaySchedule* sched, CDateTime* custom_date);
  BOOL QueryCustomList(CDateTime* array, int array_size, int& array_size_read, int& array_size_needed);
  BOOL QueryHolidayList(CDateTime* array, int array_size, int& array_size_read, int& array_size_needed);

  BOOL UpdateDaySchedule(DaySchedule* new_sched);
  BOOL UpdateWeekSchedule(DaySchedule* new_sched, DaySchedType type);
  // Adds or replaces the schedule of new_sched's custom date (at 00:00:00).
  BOOL InsertCustom(DaySchedule* new_sched);
  BOOL DeleteCustom(const CDateTime& date);
  // One entry per date; kept ascending.
  BOOL InsertHoliday(const CDateTime& date);
  BOOL DeleteHoliday(const CDateTime& date);
  void ClearAllCustom();
  void ClearAllHoliday();
  // Grow a full list: 8 slots, then twice as many.
  BOOL ExpandCustom();
  BOOL ExpandHoliday();
  void SortCustom();
  void SortHoliday();
  int GetCustomSize() const { return m_custom_size; }
  int GetHolidaySize() const { return m_holiday_size; }

  // "<HolidayList>" CR LF, "<Holiday>YYYYMMDD</Holiday>" CR LF per date,
  // "</HolidayList>" CR LF. LoadHoliday appends in block order; FALSE for
  // a malformed block, keeping the holidays read before.
  BOOL LoadHoliday(FILE* f);
  BOOL SaveHoliday(FILE* f);

  // Marks the motion and camera input pins the slice in force now uses.
  BOOL GetMDIOUsed(BOOL* mdUsed, int* inputUsed);
  BOOL IsValid() const { return TRUE; }
  // Copies nothing: no caller needs a basket's copy.
  BOOL CopyFrom(const ScheduleBasket*) { return TRUE; }

 private:
  // The calendar date of t at 00:00:00; false when it cannot be formed.
  static bool DateOf(const CDateTime& t, CDateTime& date);
  DaySchedule* WeekSchedule(const CDateTime& t);

  CQvCritSec m_cs;
  SchedMode m_mode;
  int m_weekday_as_holiday;
  DaySchedule m_day;
  DaySchedule m_week[7];
  std::vector<std::unique_ptr<DaySchedule>> m_custom;  // m_custom_size slots, ascending by date
  int m_custom_size;
  int m_custom_count;
  std::vector<CDateTime> m_holiday;  // m_holiday_size slots, ascending
  int m_holiday_size;
  int m_holiday_count;
  int channel_idx;
};
