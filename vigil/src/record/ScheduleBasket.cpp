/*
 * Decides which recording operation applies to a channel at a given moment and keeps the schedules
 * behind that answer. The day and week schedules come from a ScheduleIniFile, from line lists or
 * from a built-in default; custom dates and holidays are inserted one by one, and holidays can
 * also be read from a tagged block. The two date lists work alike: DateOf cuts an inserted date to
 * midnight, a full list grows before the insert, and slots past the count hold nothing of use. The
 * channel index has to be set before Create reads a file, because it picks the section.
 */
#include "record/ScheduleBasket.h"

#include <algorithm>
#include <cstring>

#include "base/QvAssert.h"
#include "record/ScheduleText.h"

namespace {

// LoadHoliday finds these with strstr, which works because no tag is contained in another:
// "<Holiday>" ends in ">" where the list tag goes on, and the closing tags have a slash after "<".
const char* const sm_HolidayList = "<HolidayList>";
const char* const sm_Holiday = "<Holiday>";
const char* const sm_unHoliday = "</Holiday>";
const char* const sm_unHolidayList = "</HolidayList>";

// The holiday block's lines fit this buffer with their CR LF.
constexpr int kHolidayLine = 128;

bool SameDate(const CDateTime& a, const CDateTime& b) { return a == b && a.GetStatus() == b.GetStatus(); }

}  // namespace

// With index -1 the file lookup in Create is refused, so such a basket gets the default schedules
// until SetChannelIndex is called.
ScheduleBasket::ScheduleBasket() : ScheduleBasket(-1) {}

ScheduleBasket::ScheduleBasket(int channel_index)
    : m_mode(SchedMode_Day),
      m_weekday_as_holiday(kSun),
      m_custom_size(0),
      m_custom_count(0),
      m_holiday_size(0),
      m_holiday_count(0),
      channel_idx(channel_index) {
  m_day.SetScheduleType(kDaySched_Day);
  for (int i = 0; i < 7; ++i) m_week[i].SetScheduleType(static_cast<DaySchedType>(kDaySched_Sun + i));
}

ScheduleBasket::~ScheduleBasket() {
  Destroy();
  channel_idx = -1;
}

void ScheduleBasket::SetMode(SchedMode mode) {
  CQvAutoLock lock(&m_cs);
  m_mode = mode;
}

void ScheduleBasket::SetWeekdayAsHoliday(int day) {
  if (day >= kSun && day <= kSat) m_weekday_as_holiday = day;
}

// Touches neither the custom dates, the holidays nor the mode; the overload that takes a file
// clears both date lists before it comes here.
BOOL ScheduleBasket::Create(const ScheduleData& data) {
  m_day.Load(data.daySched);
  m_day.SetScheduleType(kDaySched_Day);
  for (int i = 0; i < 7; ++i) {
    m_week[i].Load(data.weekSched[i]);
    m_week[i].SetScheduleType(static_cast<DaySchedType>(kDaySched_Sun + i));
  }
  return TRUE;
}

// The date lists are emptied even when the file then proves unreadable. A readable file without a
// section for this channel still ends in Create(data), because ScheduleIniFile has already filled
// that channel with its own default line.
BOOL ScheduleBasket::Create(const char* sched_file) {
  ClearAllCustom();
  ClearAllHoliday();
  ScheduleIniFile file(sched_file);
  ScheduleData data;
  if (file.IsInitialized() && file.getSchedule(channel_idx, data)) return Create(data);
  return CreateAsDefault();
}

BOOL ScheduleBasket::CreateAsDefault() {
  // All eight schedules are created before the first slice goes in, so a failed Create returns
  // without any all-day slice inserted.
  if (!m_day.Create(kDaySched_Day, 8, nullptr)) return FALSE;
  for (int i = 0; i < 7; ++i) {
    if (!m_week[i].Create(static_cast<DaySchedType>(kDaySched_Sun + i), 8, nullptr)) return FALSE;
  }
  m_day.Insert(DaySchedule::sm_Min, DaySchedule::sm_Max, kSCHEDULE_OPERATION_RECORD_ONLY);
  for (DaySchedule& w : m_week) w.Insert(DaySchedule::sm_Min, DaySchedule::sm_Max, kSCHEDULE_OPERATION_RECORD_ONLY);
  return TRUE;
}

BOOL ScheduleBasket::CreateFromQvStrings(QvStrings& s) {
  if (!m_day.Load(s)) CreateAsDefault();
  for (int i = 0; i < 6; ++i) {
    if (!m_week[i].Load(s)) CreateAsDefault();
  }
  return TRUE;
}

// A schedule that fails to save leaves an empty list instead of a partial one, and the others are
// still saved. ScheduleData has no place for custom dates or holidays; SaveHoliday writes the
// latter.
BOOL ScheduleBasket::Save(ScheduleData& data) {
  BOOL ok = TRUE;
  data.daySched.clear();
  if (!m_day.Save(data.daySched)) {
    data.daySched.clear();
    ok = FALSE;
  }
  for (int i = 0; i < 7; ++i) {
    data.weekSched[i].clear();
    if (!m_week[i].Save(data.weekSched[i])) {
      data.weekSched[i].clear();
      ok = FALSE;
    }
  }
  return ok;
}

BOOL ScheduleBasket::Destroy() {
  m_day.Destroy();
  for (DaySchedule& w : m_week) w.Destroy();
  ClearAllCustom();
  ClearAllHoliday();
  return TRUE;
}

// GetDayOfWeek counts from 1 for Sunday while m_week starts at 0, so a Wednesday gives 4 and
// selects m_week[3]. A number outside 1 to 7 gives null, which callers must check.
DaySchedule* ScheduleBasket::WeekSchedule(const CDateTime& t) {
  const int day = t.GetDayOfWeek() - 1;
  if (day < kSun || day > kSat) return nullptr;
  return &m_week[day];
}

BOOL ScheduleBasket::QueryScheduleSlice(const CDateTime& t, SchedSlice& slice) {
  DaySchedule* sched = nullptr;
  if (m_mode == SchedMode_Day) sched = &m_day;
  else if (m_mode == SchedMode_Week) sched = WeekSchedule(t);
  if (sched == nullptr) {
    QV_ASSERT_FAILF("channel %d: no schedule for mode %d", channel_idx, static_cast<int>(m_mode));
    slice.operation = kSCHEDULE_OPERATION_NONE;
    return TRUE;
  }
  return sched->Query(t, slice);
}

// Drops the time of day so that dates can be compared for equality: 3 May 14:20 becomes 3 May
// 00:00:00. The output is written only on success.
bool ScheduleBasket::DateOf(const CDateTime& t, CDateTime& date) {
  if (t.GetStatus() != CDateTime::valid) return false;
  CDateTime d;
  if (!d.SetDate(t.GetYear(), t.GetMonth(), t.GetDay())) return false;
  date = d;
  return true;
}

// Splits t because the date picks the schedule and the time of day is looked up in it. The first
// list that holds the date settles the answer: if that schedule's Query fails, the failure is
// returned and no later rule is tried.
BOOL ScheduleBasket::QueryOperation(const CDateTime& t, ScheduleOperation& op) {
  CDateTime date, timeOfDay;
  if (!DateOf(t, date) || !timeOfDay.SetTime(t.GetHour(), t.GetMinute(), t.GetSecond())) return FALSE;
  for (int i = 0; i < m_custom_count; ++i) {
    if (m_custom[i] && SameDate(m_custom[i]->GetCustomDate(), date)) return m_custom[i]->Query(timeOfDay, op);
  }
  for (int i = 0; i < m_holiday_count; ++i) {
    // A holiday uses a week-day schedule even when the mode is SchedMode_Day. SetWeekdayAsHoliday
    // ignores values outside 0 to 6, which keeps this index in range.
    if (SameDate(m_holiday[i], date)) return m_week[m_weekday_as_holiday].Query(timeOfDay, op);
  }
  DaySchedule* sched = nullptr;
  if (m_mode == SchedMode_Day) sched = &m_day;
  else if (m_mode == SchedMode_Week) sched = WeekSchedule(date);
  if (sched == nullptr) {
    QV_ASSERT_FAILF("channel %d: no schedule for mode %d", channel_idx, static_cast<int>(m_mode));
    op = kSCHEDULE_OPERATION_NONE;
    return FALSE;
  }
  return sched->Query(timeOfDay, op);
}

BOOL ScheduleBasket::QuerySchedule(DaySchedType type, DaySchedule* sched, CDateTime* custom_date) {
  if (sched == nullptr) return FALSE;
  if (type == kDaySched_Day) return sched->Copy(m_day, TRUE);
  if (type >= kDaySched_Sun && type <= kDaySched_Sat) return sched->Copy(m_week[type - kDaySched_Sun], TRUE);
  // The caller's date may carry a time of day, since DateOf removes it before the comparison.
  if (type == kDaySched_Custom) {
    CDateTime date;
    if (custom_date == nullptr || !DateOf(*custom_date, date)) return FALSE;
    for (int i = 0; i < m_custom_count; ++i) {
      if (m_custom[i] && SameDate(m_custom[i]->GetCustomDate(), date)) return sched->Copy(*m_custom[i], TRUE);
    }
    return FALSE;
  }
  QV_ASSERT_FAILF("schedule kind %d asked", static_cast<int>(type));
  return FALSE;
}

// With 5 dates and room for 3, it copies 3, reports 5 needed and returns FALSE, so the caller can
// retry with a larger array. A null array also returns FALSE but still reports the size needed.
// QueryHolidayList follows the same contract.
BOOL ScheduleBasket::QueryCustomList(CDateTime* array, int array_size, int& array_size_read, int& array_size_needed) {
  array_size_read = 0;
  array_size_needed = m_custom_count;
  if (array == nullptr) return FALSE;
  const int n = std::max(0, std::min(array_size, m_custom_count));
  for (int i = 0; i < n; ++i) array[i] = m_custom[i]->GetCustomDate();
  array_size_read = n;
  return n == m_custom_count ? TRUE : FALSE;
}

BOOL ScheduleBasket::QueryHolidayList(CDateTime* array, int array_size, int& array_size_read, int& array_size_needed) {
  array_size_read = 0;
  array_size_needed = m_holiday_count;
  if (array == nullptr) return FALSE;
  const int n = std::max(0, std::min(array_size, m_holiday_count));
  for (int i = 0; i < n; ++i) array[i] = m_holiday[i];
  array_size_read = n;
  return n == m_holiday_count ? TRUE : FALSE;
}

BOOL ScheduleBasket::UpdateDaySchedule(DaySchedule* new_sched) {
  return new_sched ? m_day.Copy(*new_sched, TRUE) : FALSE;
}

BOOL ScheduleBasket::UpdateWeekSchedule(DaySchedule* new_sched, DaySchedType type) {
  if (new_sched == nullptr || type < kDaySched_Sun || type > kDaySched_Sat) return FALSE;
  return m_week[type - kDaySched_Sun].Copy(*new_sched, TRUE);
}

BOOL ScheduleBasket::InsertCustom(DaySchedule* new_sched) {
  CDateTime d;
  if (new_sched == nullptr || !DateOf(new_sched->GetCustomDate(), d)) return FALSE;
  // Room is made before the search, so that the shift below can write to slot m_custom_count.
  // Replacing an entry in a full list therefore grows it as well.
  if (m_custom_count == m_custom_size && !ExpandCustom()) return FALSE;
  // Finds the first entry not earlier than d. With the 3rd, 5th and 9th listed, the 5th is
  // replaced at position 1, while the 7th goes to position 2 and moves the 9th up.
  int pos = 0;
  while (pos < m_custom_count && m_custom[pos]->GetCustomDate() < d) ++pos;
  if (pos < m_custom_count && SameDate(m_custom[pos]->GetCustomDate(), d)) {
    if (!m_custom[pos]->Copy(*new_sched, TRUE)) return FALSE;
  } else {
    // The new schedule is complete before any entry moves, so a failure here leaves the listed
    // schedules unchanged.
    std::unique_ptr<DaySchedule> made(new DaySchedule);
    if (!made->Create(kDaySched_Custom, 8, &d) || !made->Copy(*new_sched, TRUE)) return FALSE;
    for (int i = m_custom_count; i > pos; --i) m_custom[i] = std::move(m_custom[i - 1]);
    m_custom[pos] = std::move(made);
    ++m_custom_count;
  }
  SortCustom();
  return TRUE;
}

// A date that is not listed still returns TRUE; FALSE means the date itself could not be formed.
BOOL ScheduleBasket::DeleteCustom(const CDateTime& date) {
  CDateTime d;
  if (!DateOf(date, d)) return FALSE;
  for (int i = 0; i < m_custom_count; ++i) {
    if (!m_custom[i] || !SameDate(m_custom[i]->GetCustomDate(), d)) continue;
    // Moving the next entry into slot i frees the deleted schedule. If i is already the last
    // entry, the reset below frees it instead; either way the slot past the new count ends up
    // null, as ClearAllCustom checks.
    for (int k = i; k + 1 < m_custom_count; ++k) m_custom[k] = std::move(m_custom[k + 1]);
    m_custom[--m_custom_count].reset();
    break;
  }
  SortCustom();
  return TRUE;
}

BOOL ScheduleBasket::InsertHoliday(const CDateTime& date) {
  CDateTime d;
  if (!DateOf(date, d)) return FALSE;
  if (m_holiday_count == m_holiday_size && !ExpandHoliday()) return FALSE;
  int pos = 0;
  while (pos < m_holiday_count && m_holiday[pos] < d) ++pos;
  // A date already listed is not added again, and the call still succeeds.
  if (pos == m_holiday_count || !SameDate(m_holiday[pos], d)) {
    for (int i = m_holiday_count; i > pos; --i) m_holiday[i] = m_holiday[i - 1];
    m_holiday[pos] = d;
    ++m_holiday_count;
  }
  SortHoliday();
  return TRUE;
}

BOOL ScheduleBasket::DeleteHoliday(const CDateTime& date) {
  CDateTime d;
  if (!DateOf(date, d)) return FALSE;
  for (int i = 0; i < m_holiday_count; ++i) {
    if (!SameDate(m_holiday[i], d)) continue;
    for (int k = i; k + 1 < m_holiday_count; ++k) m_holiday[k] = m_holiday[k + 1];
    m_holiday[--m_holiday_count] = CDateTime();
    break;
  }
  SortHoliday();
  return TRUE;
}

void ScheduleBasket::ClearAllCustom() {
  for (int i = 0; i < m_custom_size; ++i) {
    if (i >= m_custom_count && m_custom[i]) QV_ASSERT_FAILF("custom schedule beyond the list at %d", i);
  }
  m_custom.clear();
  m_custom_count = m_custom_size = 0;
}

void ScheduleBasket::ClearAllHoliday() {
  m_holiday.clear();
  m_holiday_count = m_holiday_size = 0;
}

// Grows only a full list, and an empty list without slots counts as full: 0 becomes 8, then 16,
// then 32. The size field must match the vector's length, since the inserts rely on it for their
// bounds.
BOOL ScheduleBasket::ExpandCustom() {
  if (m_custom_count != m_custom_size) {
    QV_ASSERT_FAILF("custom list grown while not full: %d of %d", m_custom_count, m_custom_size);
    return FALSE;
  }
  m_custom_size = m_custom_size == 0 ? 8 : m_custom_size * 2;
  m_custom.resize(static_cast<size_t>(m_custom_size));
  return TRUE;
}

BOOL ScheduleBasket::ExpandHoliday() {
  if (m_holiday_count != m_holiday_size) {
    QV_ASSERT_FAILF("holiday list grown while not full: %d of %d", m_holiday_count, m_holiday_size);
    return FALSE;
  }
  m_holiday_size = m_holiday_size == 0 ? 8 : m_holiday_size * 2;
  m_holiday.resize(static_cast<size_t>(m_holiday_size));
  return TRUE;
}

void ScheduleBasket::SortCustom() {
  // The comparison below dereferences its entries, so a null one must stop the sort.
  for (int i = 0; i < m_custom_count; ++i) {
    if (!m_custom[i]) {
      QV_ASSERT_FAILF("empty custom schedule at %d", i);
      return;
    }
  }
  std::stable_sort(m_custom.begin(), m_custom.begin() + m_custom_count,
                   [](const std::unique_ptr<DaySchedule>& a, const std::unique_ptr<DaySchedule>& b) {
                     return a->GetCustomDate() < b->GetCustomDate();
                   });
}

// Sorts the used slots only; the default dates in the spare slots would otherwise mix with real
// holidays.
void ScheduleBasket::SortHoliday() { std::stable_sort(m_holiday.begin(), m_holiday.begin() + m_holiday_count); }

BOOL ScheduleBasket::LoadHoliday(FILE* f) {
  char line[kHolidayLine];
  if (!ReadLine(f, line, sizeof(line)) || strstr(line, sm_HolidayList) == nullptr) {
    QV_ASSERT_FAILF("holiday list without its head");
    return FALSE;
  }
  while (ReadLine(f, line, sizeof(line)) && strstr(line, sm_unHolidayList) == nullptr) {
    char value[32];
    // The value must have exactly 8 characters: 20240501 goes on to SetDate, while 2024051 ends
    // the load.
    if (!ExtractValue(line, sm_Holiday, sm_unHoliday, value, sizeof(value)) || strlen(value) != 8) {
      QV_ASSERT_FAILF("holiday line not understood: %.40s", line);
      return FALSE;
    }
    if (m_holiday_count == m_holiday_size && !ExpandHoliday()) return FALSE;
    CDateTime d;
    if (!d.SetDate(value, 8)) {
      QV_ASSERT_FAILF("holiday not a date: %s", value);
      return FALSE;
    }
    m_holiday[m_holiday_count++] = d;
  }
  return TRUE;
}

BOOL ScheduleBasket::SaveHoliday(FILE* f) {
  if (f == nullptr) return FALSE;
  fprintf(f, "%s\r\n", sm_HolidayList);
  for (int i = 0; i < m_holiday_count; ++i) {
    char date[16];
    if (m_holiday[i].FormatDate(date, sizeof(date))) fprintf(f, "%s%s%s\r\n", sm_Holiday, date, sm_unHoliday);
  }
  fprintf(f, "%s\r\n", sm_unHolidayList);
  return TRUE;
}

BOOL ScheduleBasket::GetMDIOUsed(BOOL* mdUsed, int* inputUsed) {
  if (mdUsed == nullptr || inputUsed == nullptr) return FALSE;
  SchedSlice slice;
  // When no schedule is found, QueryScheduleSlice sets just the operation and returns TRUE, so the
  // other fields need defined values before the call.
  slice.Reset();
  if (!QueryScheduleSlice(CDateTime::GetPresentTime(), slice)) return FALSE;
  return slice.GetMDIOUsed(mdUsed, inputUsed);
}
