#include "base/DateTime_linux.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "base/QvAssert.h"
#include "base/QvClock.h"

namespace {

const LONGLONG kUnitsPerSecond = 10000000LL;
const LONGLONG kSecondsPerDay = 86400LL;
// Day number of 1601-01-01 on the scale of the composition formula.
const LONGLONG kDayNumber1601 = 584754LL;
const int kMaxYear = 29000;

// Floor division and its non-negative remainder, for counts before 1601.
LONGLONG FloorDiv(LONGLONG a, LONGLONG b) {
  LONGLONG q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
LONGLONG FloorMod(LONGLONG a, LONGLONG b) {
  LONGLONG r = a % b;
  return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

bool FitsInt64(__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

bool ParseDigits(const char* p, int n, int& out) {
  out = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    out = out * 10 + (p[i] - '0');
  }
  return true;
}

}  // namespace

const int CDateTime::anMonthDayInYear[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

CDateTime::CDateTime() : m_status(valid), m_dummy(0) {
  static_assert(std::is_trivially_copyable<CDateTime>::value, "CDateTime is copied as its image");
  static_assert(std::is_standard_layout<CDateTime>::value, "CDateTime image layout");
  static_assert(
      offsetof(CDateTime, m_status) == 0 && offsetof(CDateTime, m_dummy) == 4 && offsetof(CDateTime, m_liTime) == 8,
      "CDateTime image layout");
  static_assert(sizeof(DateTimeStatus) == 4, "status is 32 bits");
  m_liTime.QuadPart = 0;
}

CDateTime::CDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilli, int nMicro,
                     int nNano)
    : CDateTime() {
  SetDateTime(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilli, nMicro, nNano);
}

CDateTime::CDateTime(const tm& t) : CDateTime() {
  SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0, 0, 0);
}

CDateTime::CDateTime(time_t t) : CDateTime() { SetFromTimeT(t, 0, 0); }

CDateTime& CDateTime::operator=(const time_t& t) {
  SetFromTimeT(t, 0, 0);
  return *this;
}

CDateTime& CDateTime::operator=(const timespec& ts) {
  long ns = ts.tv_nsec;
  if (ns < 0 || ns >= 1000000000L) {
    m_status = invalid;
    return *this;
  }
  SetFromTimeT(ts.tv_sec, static_cast<int>(ns / 1000000), static_cast<int>((ns % 1000000) / 1000));
  return *this;
}

CDateTime& CDateTime::operator=(const SYSTEMTIME& st) {
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, 0, 0);
  return *this;
}

CDateTime& CDateTime::operator=(LARGE_INTEGER li) {
  m_liTime.QuadPart = li.QuadPart;
  m_status = valid;
  return *this;
}

int CDateTime::SetFromTimeT(time_t t, int nMilli, int nMicro) {
  tm local{};
  if (localtime_r(&t, &local) == nullptr) {
    m_status = invalid;
    QV_ASSERT_FAILF("time_t %lld has no local time", static_cast<long long>(t));
    return 0;
  }
  return SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     nMilli, nMicro, 0);
}

CDateTime CDateTime::GetPresentTime() { return CDateTime(QvWallSeconds()); }

int CDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilli, int nMicro,
                           int nNano) {
  if (!Compose(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilli, nMicro, nNano)) {
    m_status = invalid;
    return 0;
  }
  m_status = valid;
  m_dummy = 0;
  return 1;
}

int CDateTime::Compose(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilli, int nMicro,
                       int nNano) {
  // Negative fields would wrap in the unsigned carry into far-off dates.
  if (nDay < 0 || nHour < 0 || nMinute < 0 || nSecond < 0 || nMilli < 0 || nMicro < 0 || nNano < 0) return 0;
  _DateTimeFormat fmt{};
  fmt.nYear = nYear;
  fmt.nMonth = static_cast<UINT>(nMonth);
  fmt.nDay = static_cast<UINT>(nDay);
  fmt.nHour = static_cast<UINT>(nHour);
  fmt.nMinute = static_cast<UINT>(nMinute);
  fmt.nSecond = static_cast<UINT>(nSecond);
  fmt.nMilli = static_cast<UINT>(nMilli);
  fmt.nMicro = static_cast<UINT>(nMicro);
  fmt.nNano = static_cast<UINT>(nNano);
  return ConvertTimeToLongLong(fmt, m_liTime);
}

int CDateTime::ConvertTimeToLongLong(const _DateTimeFormat& fmt, LARGE_INTEGER& li) {
  const LONGLONG year = fmt.nYear;
  if (year > kMaxYear || year < -kMaxYear || fmt.nMonth == 0 || fmt.nMonth > 12) return 0;
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);

  // 64-bit carries: from non-negative int fields they cannot wrap.
  uint64_t hundreds = (uint64_t{fmt.nNano} + 50) / 100;
  uint64_t micro = fmt.nMicro + hundreds / 10;
  uint64_t milli = fmt.nMilli + micro / 1000;
  uint64_t second = fmt.nSecond + milli / 1000;
  uint64_t minute = fmt.nMinute + second / 60;
  uint64_t hour = fmt.nHour + minute / 60;

  __int128 day = year * 365 + year / 4 - year / 100 + year / 400 + anMonthDayInYear[fmt.nMonth - 1] +
                 static_cast<__int128>(fmt.nDay) + static_cast<__int128>(hour / 24);
  if (leap && fmt.nMonth <= 2) day -= 1;

  __int128 seconds = (day - kDayNumber1601) * kSecondsPerDay + static_cast<__int128>((hour % 24) * 3600) +
                     static_cast<__int128>((minute % 60) * 60) + static_cast<__int128>(second % 60);
  __int128 count = seconds * kUnitsPerSecond + static_cast<__int128>((milli % 1000) * 10000) +
                   static_cast<__int128>((micro % 1000) * 10) + static_cast<__int128>(hundreds % 10);
  if (!FitsInt64(count)) return 0;
  li.QuadPart = static_cast<LONGLONG>(count);
  return 1;
}

int CDateTime::ConvertLongLongToTime(const LARGE_INTEGER& li, _DateTimeFormat& fmt) {
  LONGLONG count = li.QuadPart;
  LONGLONG s = FloorDiv(count, kUnitsPerSecond);
  LONGLONG r = FloorMod(count, kUnitsPerSecond);
  LONGLONG days = FloorDiv(s, kSecondsPerDay);
  LONGLONG t = FloorMod(s, kSecondsPerDay);
  LONGLONG a = days + kDayNumber1601;

  fmt.nDayOfWeek = static_cast<UINT>(FloorMod(a - 1, 7) + 1);

  LONGLONG q400 = FloorDiv(a, 146097);
  a = FloorMod(a, 146097);
  LONGLONG century = (a - 1) / 36524;
  LONGLONG q4, d;
  bool leapBlock;
  if (century != 0) {
    a = (a - 1) % 36524;
    q4 = (a + 1) / 1461;
    if (q4 != 0) {
      d = (a + 1) % 1461;
      leapBlock = true;
    } else {
      d = a;
      leapBlock = false;
    }
  } else {
    q4 = a / 1461;
    d = a % 1461;
    leapBlock = true;
  }

  LONGLONG y;
  if (leapBlock) {
    y = (d - 1) / 365;
    if (y != 0) d = (d - 1) % 365;
  } else {
    y = d / 365;
    d = d % 365;
  }
  fmt.nDayOfYear = static_cast<UINT>(d + 1);
  fmt.nYear = static_cast<int>(q400 * 400 + century * 100 + q4 * 4 + y);

  if (y == 0 && leapBlock && d == 59) {
    fmt.nMonth = 2;
    fmt.nDay = 29;
  } else {
    if (y == 0 && leapBlock && d >= 60) --d;
    ++d;
    int month = static_cast<int>(d / 32) + 1;
    while (month < 12 && anMonthDayInYear[month] < d) ++month;
    fmt.nMonth = static_cast<UINT>(month);
    fmt.nDay = static_cast<UINT>(d - anMonthDayInYear[month - 1]);
  }

  fmt.nSecond = static_cast<UINT>(t % 60);
  fmt.nMinute = static_cast<UINT>((t / 60) % 60);
  fmt.nHour = static_cast<UINT>(t / 3600);
  fmt.nNano = static_cast<UINT>((r % 10) * 100);
  fmt.nMicro = static_cast<UINT>((r / 10) % 1000);
  fmt.nMilli = static_cast<UINT>(r / 10000);
  return 1;
}

int CDateTime::ConvertToStandardFormat(_DateTimeFormat& fmt, tm& t) {
  t = tm{};
  t.tm_year = fmt.nYear - 1900;
  t.tm_mon = static_cast<int>(fmt.nMonth) - 1;
  t.tm_wday = static_cast<int>(fmt.nDayOfWeek) - 1;
  t.tm_yday = static_cast<int>(fmt.nDayOfYear) - 1;
  t.tm_mday = static_cast<int>(fmt.nDay);
  t.tm_hour = static_cast<int>(fmt.nHour);
  t.tm_min = static_cast<int>(fmt.nMinute);
  t.tm_sec = static_cast<int>(fmt.nSecond);
  t.tm_isdst = 0;
  return 1;
}

int CDateTime::SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0, 0, 0, 0); }

int CDateTime::SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1601, 1, 1, nHour, nMin, nSec, 0, 0, 0); }

int CDateTime::SetDate(const char* buf, int buf_size) {
  int year, month, day;
  if (buf == nullptr || buf_size != 8) return 0;
  if (!ParseDigits(buf, 4, year) || !ParseDigits(buf + 4, 2, month) || !ParseDigits(buf + 6, 2, day)) return 0;
  return SetDate(year, month, day);
}

int CDateTime::SetTime(const char* buf, int buf_size) {
  int hour, minute;
  if (buf == nullptr || buf_size != 5) return 0;
  if (!ParseDigits(buf, 2, hour) || !ParseDigits(buf + 3, 2, minute)) return 0;
  // The schedule files end a day with "23:59" or "24:00"; both mean its last second.
  if ((hour == 23 && minute == 59) || (hour == 24 && minute == 0)) return SetTime(23, 59, 59);
  return SetTime(hour, minute, 0);
}

bool CDateTime::Breakdown(_DateTimeFormat& fmt) const {
  if (m_status != valid) return false;
  ConvertLongLongToTime(m_liTime, fmt);
  return true;
}

#define DATETIME_GETTER(name, expr) \
  int CDateTime::name() const { \
    _DateTimeFormat f; \
    if (!Breakdown(f)) return -1; \
    return static_cast<int>(expr); \
  }

DATETIME_GETTER(GetYear, f.nYear)
DATETIME_GETTER(GetMonth, f.nMonth)
DATETIME_GETTER(GetDay, f.nDay)
DATETIME_GETTER(GetHour, f.nHour)
DATETIME_GETTER(GetMinute, f.nMinute)
DATETIME_GETTER(GetSecond, f.nSecond)
DATETIME_GETTER(GetMilliSecond, f.nMilli)
DATETIME_GETTER(GetMicroSecond, f.nMicro)
DATETIME_GETTER(GetNanoSecond, f.nNano)
DATETIME_GETTER(GetDayOfWeek, f.nDayOfWeek)
DATETIME_GETTER(GetDayOfYear, f.nDayOfYear)

#undef DATETIME_GETTER

int CDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  _DateTimeFormat f;
  if (!Breakdown(f)) return 0;
  st.wYear = static_cast<WORD>(f.nYear);
  st.wMonth = static_cast<WORD>(f.nMonth);
  st.wDayOfWeek = static_cast<WORD>(f.nDayOfWeek - 1);
  st.wDay = static_cast<WORD>(f.nDay);
  st.wHour = static_cast<WORD>(f.nHour);
  st.wMinute = static_cast<WORD>(f.nMinute);
  st.wSecond = static_cast<WORD>(f.nSecond);
  st.wMilliseconds = static_cast<WORD>(f.nMilli);
  return 1;
}

int CDateTime::FormatDate(char* buf, int buf_size) const {
  _DateTimeFormat f;
  if (buf == nullptr || buf_size <= 8 || !Breakdown(f)) return 0;
  char text[32];
  int n = snprintf(text, sizeof(text), "%04d%02u%02u", f.nYear, f.nMonth, f.nDay);
  if (n < 0 || n >= buf_size) return 0;
  snprintf(buf, static_cast<size_t>(buf_size), "%s", text);
  return 1;
}

int CDateTime::FormatTime(char* buf, int buf_size) const {
  _DateTimeFormat f;
  if (buf == nullptr || buf_size <= 5 || !Breakdown(f)) return 0;
  snprintf(buf, static_cast<size_t>(buf_size), "%02u:%02u", f.nHour, f.nMinute);
  return 1;
}

namespace {

// Shared status rule of the arithmetic: null wins over invalid over valid.
template <typename A, typename B>
uint32_t CombinedStatus(A a, B b) {
  uint32_t sa = static_cast<uint32_t>(a), sb = static_cast<uint32_t>(b);
  if (sa == 2 || sb == 2) return 2;
  if (sa == 1 || sb == 1) return 1;
  return 0;
}

// The 64-bit sum or difference with the combined status; an overflow is invalid.
uint32_t Combine(uint32_t status, LONGLONG a, LONGLONG b, bool subtract, LONGLONG& out) {
  out = 0;
  if (status != 0) return status;
  LONGLONG r;
  bool overflow = subtract ? __builtin_sub_overflow(a, b, &r) : __builtin_add_overflow(a, b, &r);
  if (overflow) return 1;
  out = r;
  return 0;
}

}  // namespace

CDateTime CDateTime::operator+(const CDateTimeSpan& span) const {
  CDateTime result;
  result.m_status = static_cast<DateTimeStatus>(Combine(CombinedStatus(m_status, span.m_status), m_liTime.QuadPart,
                                                        span.m_liSpan.QuadPart, false, result.m_liTime.QuadPart));
  return result;
}

CDateTime CDateTime::operator-(const CDateTimeSpan& span) const {
  CDateTime result;
  result.m_status = static_cast<DateTimeStatus>(Combine(CombinedStatus(m_status, span.m_status), m_liTime.QuadPart,
                                                        span.m_liSpan.QuadPart, true, result.m_liTime.QuadPart));
  return result;
}

CDateTimeSpan CDateTime::operator-(const CDateTime& other) const {
  CDateTimeSpan result;
  result.m_status = static_cast<CDateTimeSpan::DateTimeSpanStatus>(Combine(CombinedStatus(m_status, other.m_status),
                                                                           m_liTime.QuadPart, other.m_liTime.QuadPart,
                                                                           true, result.m_liSpan.QuadPart));
  return result;
}

bool CDateTime::operator==(const CDateTime& other) const {
  return m_status == other.m_status && m_liTime.QuadPart == other.m_liTime.QuadPart;
}

void CDateTime::NoteIfNotValid() const {
  if (m_status != valid) QV_ASSERT_FAILF("comparing a date-time of status %u", static_cast<unsigned>(m_status));
}

int CDateTime::CompareNoted(const CDateTime& other) const {
  NoteIfNotValid();
  other.NoteIfNotValid();
  return (m_liTime.QuadPart > other.m_liTime.QuadPart) - (m_liTime.QuadPart < other.m_liTime.QuadPart);
}

bool CDateTime::operator<(const CDateTime& other) const { return CompareNoted(other) < 0; }
bool CDateTime::operator>(const CDateTime& other) const { return CompareNoted(other) > 0; }
bool CDateTime::operator<=(const CDateTime& other) const { return CompareNoted(other) <= 0; }
bool CDateTime::operator>=(const CDateTime& other) const { return CompareNoted(other) >= 0; }

void CDateTime::ConvertToUniversalTime() {
  _DateTimeFormat f;
  ConvertLongLongToTime(m_liTime, f);
  tm local;
  ConvertToStandardFormat(f, local);
  // Let the zone's rules decide daylight saving: read as standard time, a
  // summer value would come out an hour off.
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  tm utc{};
  if (t == static_cast<time_t>(-1) || gmtime_r(&t, &utc) == nullptr) {
    m_status = invalid;
    return;
  }
  SetDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0, 0, 0);
}

CDateTime CDateTime::SWAB() const {
  CDateTime swapped;
  swapped.m_status = static_cast<DateTimeStatus>(__builtin_bswap32(static_cast<uint32_t>(m_status)));
  swapped.m_dummy = 0;
  swapped.m_liTime.QuadPart = static_cast<LONGLONG>(__builtin_bswap64(static_cast<uint64_t>(m_liTime.QuadPart)));
  return swapped;
}

// ---------------------------------------------------------------------------

CDateTimeSpan::CDateTimeSpan() : m_status(valid) { m_liSpan.QuadPart = 0; }

CDateTimeSpan::CDateTimeSpan(long lDays, int nHours, int nMinutes, int nSeconds, int nMillis, int nMicros, int nNanos)
    : CDateTimeSpan() {
  SetDateTimeSpan(lDays, nHours, nMinutes, nSeconds, nMillis, nMicros, nNanos);
}

void CDateTimeSpan::SetDateTimeSpan(long lDays, int nHours, int nMinutes, int nSeconds, int nMillis, int nMicros,
                                    int nNanos) {
  // Wide intermediates: the carries of extreme arguments cannot overflow.
  __int128 hundreds = nNanos < 0 ? (__int128{nNanos} - 50) / 100 : (__int128{nNanos} + 50) / 100;
  __int128 micros = __int128{nMicros} + hundreds / 10;
  __int128 millis = __int128{nMillis} + micros / 1000;
  __int128 seconds = __int128{nSeconds} + millis / 1000;
  __int128 minutes = __int128{nMinutes} + seconds / 60;
  __int128 hours = __int128{nHours} + minutes / 60;
  __int128 days = __int128{lDays} + hours / 24;
  __int128 span = (days * 86400 + (hours % 24) * 3600 + (minutes % 60) * 60 + seconds % 60) * kUnitsPerSecond +
                  (millis % 1000) * 10000 + (micros % 1000) * 10 + hundreds % 10;
  if (!FitsInt64(span)) {
    m_status = invalid;
    m_liSpan.QuadPart = 0;
    return;
  }
  m_status = valid;
  m_liSpan.QuadPart = static_cast<LONGLONG>(span);
}

LONGLONG CDateTimeSpan::GetTotalNanoSeconds() const {
  LONGLONG r;
  if (__builtin_mul_overflow(m_liSpan.QuadPart, 100LL, &r)) return m_liSpan.QuadPart < 0 ? INT64_MIN : INT64_MAX;
  return r;
}

int CDateTimeSpan::GetDays() const { return static_cast<int>(m_liSpan.QuadPart / 864000000000LL); }
int CDateTimeSpan::GetHours() const { return static_cast<int>(((m_liSpan.QuadPart / kUnitsPerSecond) % 86400) / 3600); }
int CDateTimeSpan::GetMinutes() const { return static_cast<int>(((m_liSpan.QuadPart / kUnitsPerSecond) % 3600) / 60); }
int CDateTimeSpan::GetSeconds() const { return static_cast<int>((m_liSpan.QuadPart / kUnitsPerSecond) % 60); }
int CDateTimeSpan::GetMilliSeconds() const { return static_cast<int>((m_liSpan.QuadPart % kUnitsPerSecond) / 10000); }
int CDateTimeSpan::GetMicroSeconds() const { return static_cast<int>((m_liSpan.QuadPart % 10000) / 10); }
int CDateTimeSpan::GetNanoSeconds() const { return static_cast<int>((m_liSpan.QuadPart % 10) * 100); }

CDateTimeSpan CDateTimeSpan::operator+(const CDateTimeSpan& other) const {
  CDateTimeSpan result;
  result.m_status = static_cast<DateTimeSpanStatus>(Combine(CombinedStatus(m_status, other.m_status), m_liSpan.QuadPart,
                                                            other.m_liSpan.QuadPart, false, result.m_liSpan.QuadPart));
  return result;
}

CDateTimeSpan CDateTimeSpan::operator-(const CDateTimeSpan& other) const {
  CDateTimeSpan result;
  result.m_status = static_cast<DateTimeSpanStatus>(Combine(CombinedStatus(m_status, other.m_status), m_liSpan.QuadPart,
                                                            other.m_liSpan.QuadPart, true, result.m_liSpan.QuadPart));
  return result;
}

void CDateTimeSpan::NoteIfNotValid() const {
  if (m_status != valid) QV_ASSERT_FAILF("comparing a span of status %u", static_cast<unsigned>(m_status));
}

int CDateTimeSpan::CompareNoted(const CDateTimeSpan& other) const {
  NoteIfNotValid();
  other.NoteIfNotValid();
  return (m_liSpan.QuadPart > other.m_liSpan.QuadPart) - (m_liSpan.QuadPart < other.m_liSpan.QuadPart);
}

bool CDateTimeSpan::operator<(const CDateTimeSpan& other) const { return CompareNoted(other) < 0; }
bool CDateTimeSpan::operator>(const CDateTimeSpan& other) const { return CompareNoted(other) > 0; }
bool CDateTimeSpan::operator>=(const CDateTimeSpan& other) const { return CompareNoted(other) >= 0; }

long DateNumber(const CDateTime& t) { return static_cast<long>(t.GetYear()) * 10000 + t.GetMonth() * 100 + t.GetDay(); }
