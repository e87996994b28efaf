#include "clientkit/res/DateTime.h"

#include <time.h>

#include "base/QvClock.h"

namespace clientkit {

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000LL;
constexpr LONGLONG kUnitsPerMinute = 60 * kUnitsPerSecond;
constexpr LONGLONG kUnitsPerDay = 86400 * kUnitsPerSecond;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kEpochDelta = 11644473600LL;

bool ToCount(const SYSTEMTIME& st, LONGLONG& count) {
  ::CDateTime v;
  v = st;
  if (v.GetStatus() != ::CDateTime::valid) return false;
  count = static_cast<LARGE_INTEGER>(v).QuadPart;
  return true;
}

bool ToSystemTime(LONGLONG count, SYSTEMTIME& st) {
  // SYSTEMTIME holds years 1601..30827 only in this use.
  if (count < 0) return false;
  LARGE_INTEGER li;
  li.QuadPart = count;
  ::CDateTime::_DateTimeFormat f;
  ::CDateTime::ConvertLongLongToTime(li, f);
  if (f.nYear > 30827) return false;
  ::CDateTime v;
  v = li;
  return v.GetAsSystemTime(st) != 0;
}

// Day count (since 1601-01-01) of the first of month in year.
bool FirstOfMonth(int year, int month, LONGLONG& day) {
  ::CDateTime v(year, month, 1, 0, 0, 0);
  if (v.GetStatus() != ::CDateTime::valid) return false;
  day = static_cast<LARGE_INTEGER>(v).QuadPart / kUnitsPerDay;
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool RuleValid(const SYSTEMTIME& r) {
  if (r.wMonth < 1 || r.wMonth > 12 || r.wHour > 23 || r.wMinute > 59 || r.wSecond > 59 || r.wMilliseconds > 999) {
    return false;
  }
  if (r.wYear == 0) return r.wDay >= 1 && r.wDay <= 5 && r.wDayOfWeek <= 6;
  return r.wDay >= 1 && r.wDay <= 31;
}

// Local count of the change the rule describes in year.
bool RuleInstant(const SYSTEMTIME& r, int year, LONGLONG& count) {
  LONGLONG first;
  if (!FirstOfMonth(year, r.wMonth, first)) return false;
  int last = DaysInMonth(year, r.wMonth);
  int day;
  if (r.wYear == 0) {
    // 1601-01-01 was a Monday (weekday 1, Sunday 0).
    int wdFirst = static_cast<int>((first + 1) % 7);
    day = 1 + (r.wDayOfWeek - wdFirst + 7) % 7 + 7 * (r.wDay - 1);
    while (day > last) day -= 7;
  } else {
    day = r.wDay > last ? last : r.wDay;
  }
  count = (first + day - 1) * kUnitsPerDay + ((r.wHour * 60 + r.wMinute) * 60 + r.wSecond) * kUnitsPerSecond +
          r.wMilliseconds * 10000LL;
  return true;
}

bool ZoneUtcToLocal(const TIME_ZONE_INFORMATION& tz, LONGLONG utc, LONGLONG& local) {
  const LONGLONG stdOffset = (static_cast<LONGLONG>(tz.Bias) + tz.StandardBias) * kUnitsPerMinute;
  if (tz.DaylightDate.wMonth == 0 || tz.StandardDate.wMonth == 0) {
    local = utc - stdOffset;
    return true;
  }
  if (!RuleValid(tz.DaylightDate) || !RuleValid(tz.StandardDate)) return false;
  const LONGLONG dstOffset = (static_cast<LONGLONG>(tz.Bias) + tz.DaylightBias) * kUnitsPerMinute;
  LARGE_INTEGER li;
  li.QuadPart = utc - stdOffset;
  ::CDateTime::_DateTimeFormat f;
  ::CDateTime::ConvertLongLongToTime(li, f);
  LONGLONG start, end;
  if (!RuleInstant(tz.DaylightDate, f.nYear, start) || !RuleInstant(tz.StandardDate, f.nYear, end)) return false;
  // Daylight time starts at its date in standard time and ends in daylight time.
  start += stdOffset;
  end += dstOffset;
  bool daylight = start < end ? (utc >= start && utc < end) : !(utc >= end && utc < start);
  local = utc - (daylight ? dstOffset : stdOffset);
  return true;
}

bool SystemUtcToLocal(LONGLONG utc, LONGLONG& local) {
  LONGLONG secs = utc / kUnitsPerSecond;
  time_t t = static_cast<time_t>(secs - kEpochDelta);
  tm lt{};
  if (localtime_r(&t, &lt) == nullptr) return false;
  local = utc + static_cast<LONGLONG>(lt.tm_gmtoff) * kUnitsPerSecond;
  return true;
}

bool UtcToLocal(const TIME_ZONE_INFORMATION* tz, LONGLONG utc, LONGLONG& local) {
  return tz ? ZoneUtcToLocal(*tz, utc, local) : SystemUtcToLocal(utc, local);
}

// Standard and daylight offsets (minutes, as Bias + StandardBias and Bias +
// DaylightBias) of the computer's zone in the year of the local count.
void SystemOffsets(LONGLONG local, LONG& standard, LONG& daylight) {
  time_t base = static_cast<time_t>(local / kUnitsPerSecond - kEpochDelta);
  bool haveStd = false, haveDst = false;
  // Sample the year at monthly steps; zones change at most a few times.
  for (int i = 0; i < 13; ++i) {
    time_t t = base - 183 * 86400 + static_cast<time_t>(i) * 30 * 86400;
    tm lt{};
    if (localtime_r(&t, &lt) == nullptr) continue;
    LONG minutes = static_cast<LONG>(-lt.tm_gmtoff / 60);
    if (lt.tm_isdst > 0 && !haveDst) {
      daylight = minutes;
      haveDst = true;
    } else if (lt.tm_isdst == 0 && !haveStd) {
      standard = minutes;
      haveStd = true;
    }
  }
  if (!haveStd) standard = haveDst ? daylight : 0;
  if (!haveDst) daylight = standard;
}

}  // namespace

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* utc, SYSTEMTIME* local) {
  LONGLONG u, l;
  if (!utc || !local || !ToCount(*utc, u) || !UtcToLocal(tz, u, l)) return FALSE;
  SYSTEMTIME out;
  if (!ToSystemTime(l, out)) return FALSE;
  *local = out;
  return TRUE;
}

BOOL CDateTime::LocalToSystemTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* local, SYSTEMTIME* utc) {
  LONGLONG l;
  if (!local || !utc || !ToCount(*local, l)) return FALSE;
  LONG standard = 0, daylight = 0;
  if (tz) {
    standard = tz->Bias + tz->StandardBias;
    daylight = tz->Bias + tz->DaylightBias;
  } else {
    SystemOffsets(l, standard, daylight);
  }
  const LONGLONG s = l + standard * kUnitsPerMinute;
  const LONGLONG d = l + daylight * kUnitsPerMinute;
  LONGLONG bs, bd;
  if (!UtcToLocal(tz, s, bs) || !UtcToLocal(tz, d, bd)) return FALSE;
  LONGLONG result;
  if (bs == l) {
    result = s;
  } else if (bd == l) {
    result = d;
  } else if (bs < l && l < bd) {
    result = s;
  } else if (bd < l && l < bs) {
    result = d;
  } else {
    return FALSE;
  }
  SYSTEMTIME out;
  if (!ToSystemTime(result, out)) return FALSE;
  *utc = out;
  return TRUE;
}

CDateTime CDateTime::GetPresentTime() {
  int64_t ns = QvClock().WallNs();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  int64_t rest = ns % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --secs;
  }
  tm lt{};
  CDateTime v;
  if (localtime_r(&secs, &lt) == nullptr) {
    v.SetStatus(invalid);
    return v;
  }
  v.SetDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                static_cast<int>(rest / 1000000), 0, 0);
  return v;
}

CDateTime& CDateTime::ConvertToLocalTime(const TIME_ZONE_INFORMATION* tz) {
  SYSTEMTIME in, out;
  if (!GetAsSystemTime(in) || !SystemTimeToTzSpecificLocalTime(tz, &in, &out)) {
    SetStatus(invalid);
    return *this;
  }
  *this = out;
  return *this;
}

CDateTime& CDateTime::ConvertToUniversalTime(const TIME_ZONE_INFORMATION* tz) {
  SYSTEMTIME in, out;
  if (!GetAsSystemTime(in) || !LocalToSystemTime(tz, &in, &out)) {
    SetStatus(invalid);
    return *this;
  }
  *this = out;
  return *this;
}

tm CDateTime::AsTm() const {
  tm t{};
  if (GetStatus() != valid) return t;
  t.tm_year = GetYear() - 1900;
  t.tm_mon = GetMonth() - 1;
  t.tm_mday = GetDay();
  t.tm_hour = GetHour();
  t.tm_min = GetMinute();
  t.tm_sec = GetSecond();
  t.tm_wday = GetDayOfWeek() - 1;
  t.tm_yday = GetDayOfYear() - 1;
  return t;
}

}  // namespace clientkit
