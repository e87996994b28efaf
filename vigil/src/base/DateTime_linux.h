// CDateTime: a point in time as a count of 100-ns units since 1601-01-01
// 00:00:00 on the proleptic Gregorian calendar, in the appliance's LOCAL
// wall-clock time (not UTC), with a status. CDateTimeSpan: a signed span in
// the same units. Both are plain 16-byte values: copy them freely; a value
// shared between threads is guarded by its owner's lock. Every C-library time
// conversion used here is re-entrant, and the present time is read through
// QvClock(), so tests can move it.
//
// A CDateTime crosses files and the playback protocol as its raw image, 16
// bytes, little-endian (the host's order):
//   offset 0  uint32  status: 0 valid, 1 invalid, 2 null
//   offset 4  int32   reserved: 0 when composed from fields; readers ignore it
//   offset 8  int64   count of 100-ns units since 1601-01-01 00:00:00 local
#pragma once

#include <ctime>

#include "base/Types.h"

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;  // the count is always handled through this member
} LARGE_INTEGER;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1-12
  WORD wDayOfWeek;  // 0 = Sunday .. 6 = Saturday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;

static_assert(sizeof(LARGE_INTEGER) == 8, "LARGE_INTEGER layout");
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");

class CDateTimeSpan;

class CDateTime {
 public:
  enum DateTimeStatus : uint32_t { valid = 0, invalid = 1, null = 2 };

  // The broken-down form of a count.
  struct _DateTimeFormat {
    int nYear;
    UINT nMonth;
    UINT nDay;
    UINT nHour;
    UINT nMinute;
    UINT nSecond;
    UINT nMilli;
    UINT nMicro;
    UINT nNano;
    UINT nDayOfYear;  // 1-366
    UINT nDayOfWeek;  // 1 = Sunday .. 7 = Saturday
  };

  // Days before each month of a common year, then the year's length.
  static const int anMonthDayInYear[13];

  // Valid, count 0 (1601-01-01 00:00:00).
  CDateTime();
  // Composed from fields; see SetDateTime. Invalid (count 0) when that fails.
  CDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilli = 0, int nMicro = 0,
            int nNano = 0);
  // From tm_year + 1900, tm_mon + 1, tm_mday, tm_hour, tm_min, tm_sec.
  CDateTime(const tm& t);
  // The local calendar time of t. Invalid (count kept) with an assertion line
  // when the C library cannot convert it.
  CDateTime(time_t t);

  CDateTime& operator=(const time_t& t);
  // As time_t with tv_sec, plus tv_nsec's milli- and microseconds.
  CDateTime& operator=(const timespec& ts);
  // wDayOfWeek is ignored.
  CDateTime& operator=(const SYSTEMTIME& st);
  // Takes the count as it is; status valid.
  CDateTime& operator=(LARGE_INTEGER li);

  // The present local time in whole seconds, read through QvClock().
  static CDateTime GetPresentTime();

  // Setters return non-zero on success. A composition fails (status invalid,
  // count unchanged) when the year is outside -29000..29000, the month outside
  // 1..12, any field is negative, or the count would not fit 64 bits. Other
  // fields carry into larger units (day 0 is the previous month's last day,
  // hour 25 is 01:00 the next day); nNano rounds to 100 ns, halves up.
  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilli, int nMicro,
                  int nNano);
  int SetDate(int nYear, int nMonth, int nDay);
  // Replaces the whole value with that time of day on 1601-01-01.
  int SetTime(int nHour, int nMin, int nSec);
  // "YYYYMMDD": buf_size must be exactly 8 and all eight characters digits.
  int SetDate(const char* buf, int buf_size);
  // "hh:mm": buf_size must be exactly 5 and the hour and minute digits;
  // "23:59" and "24:00" both mean 23:59:59.
  int SetTime(const char* buf, int buf_size);

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }

  // Fields of the breakdown, or -1 when the status is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetMilliSecond() const;
  int GetMicroSecond() const;
  int GetNanoSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
  int GetDayOfYear() const;  // 1-366

  // All eight fields (wDayOfWeek 0 = Sunday); 0, st untouched, when not valid.
  int GetAsSystemTime(SYSTEMTIME& st) const;
  // The count, whatever the status.
  operator LARGE_INTEGER() const { return m_liTime; }

  // "YYYYMMDD" and "hh:mm". 0, with nothing written, when buf_size is not
  // above 8 (or 5), the text would not fit, or the value is not valid.
  int FormatDate(char* buf, int buf_size) const;
  int FormatTime(char* buf, int buf_size) const;

  void Trace() const {}

  // Status rule for all three: null if either operand is null, else invalid
  // if either is invalid (or the count would overflow), else valid; the count
  // is 0 unless valid.
  CDateTime operator+(const CDateTimeSpan& span) const;
  CDateTime operator-(const CDateTimeSpan& span) const;
  CDateTimeSpan operator-(const CDateTime& other) const;

  // Equal only when status and count are both equal.
  bool operator==(const CDateTime& other) const;
  bool operator!=(const CDateTime& other) const { return !(*this == other); }
  // Compare counts; each operand that is not valid is noted in the assertion
  // log first.
  bool operator<(const CDateTime& other) const;
  bool operator>(const CDateTime& other) const;
  bool operator<=(const CDateTime& other) const;
  bool operator>=(const CDateTime& other) const;

  // Re-expresses the value in UTC in place (sub-seconds dropped). The local
  // value is resolved with the zone's daylight-saving rules in force on that
  // date. Status valid, or invalid when the conversion fails.
  void ConvertToUniversalTime();

  // A big-endian image: status and count byte-reversed, reserved word 0.
  CDateTime SWAB() const;

  // Composes a count; 0 (li untouched) on failure, as for SetDateTime.
  static int ConvertTimeToLongLong(const _DateTimeFormat& fmt, LARGE_INTEGER& li);
  // Breaks a count down; always succeeds. Counts before 1601 break down on the
  // proleptic calendar with floor division, so every field stays in range.
  static int ConvertLongLongToTime(const LARGE_INTEGER& li, _DateTimeFormat& fmt);
  static int ConvertToStandardFormat(_DateTimeFormat& fmt, tm& t);

 private:
  int Compose(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilli, int nMicro, int nNano);
  int SetFromTimeT(time_t t, int nMilli, int nMicro);
  bool Breakdown(_DateTimeFormat& fmt) const;
  void NoteIfNotValid() const;
  // Notes operands that are not valid, then compares counts: -1, 0 or 1.
  int CompareNoted(const CDateTime& other) const;

  DateTimeStatus m_status;
  int32_t m_dummy;  // reserved; carries nothing
  LARGE_INTEGER m_liTime;
};

class CDateTimeSpan {
 public:
  enum DateTimeSpanStatus : uint32_t { valid = 0, invalid = 1, null = 2 };

  CDateTimeSpan();
  // See SetDateTimeSpan.
  CDateTimeSpan(long lDays, int nHours, int nMinutes, int nSeconds, int nMillis = 0, int nMicros = 0, int nNanos = 0);

  // Parts of mixed sign are summed as given (1 hour and -30 minutes is 30
  // minutes); nNanos rounds to 100 ns, halves away from zero. Status valid, or
  // invalid (count 0) when the span would not fit 64 bits.
  void SetDateTimeSpan(long lDays, int nHours, int nMinutes, int nSeconds, int nMillis = 0, int nMicros = 0,
                       int nNanos = 0);

  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  // Totals in each unit, truncated toward zero; none looks at the status.
  LONGLONG GetTotalDays() const { return m_liSpan.QuadPart / 864000000000LL; }
  LONGLONG GetTotalHours() const { return m_liSpan.QuadPart / 36000000000LL; }
  LONGLONG GetTotalMinutes() const { return m_liSpan.QuadPart / 600000000LL; }
  LONGLONG GetTotalSeconds() const { return m_liSpan.QuadPart / 10000000LL; }
  LONGLONG GetTotalMilliSeconds() const { return m_liSpan.QuadPart / 10000LL; }
  LONGLONG GetTotalMicroSeconds() const { return m_liSpan.QuadPart / 10LL; }
  // Saturates instead of overflowing for spans beyond about 29 years.
  LONGLONG GetTotalNanoSeconds() const;

  // Parts; for a negative span every part is zero or negative.
  int GetDays() const;
  int GetHours() const;
  int GetMinutes() const;
  int GetSeconds() const;
  int GetMilliSeconds() const;
  int GetMicroSeconds() const;
  int GetNanoSeconds() const;

  bool IsNegative() const { return m_liSpan.QuadPart < 0; }

  // Same status rule as CDateTime's arithmetic.
  CDateTimeSpan operator+(const CDateTimeSpan& other) const;
  CDateTimeSpan operator-(const CDateTimeSpan& other) const;

  // Compare counts; operands that are not valid are noted in the assertion log.
  bool operator<(const CDateTimeSpan& other) const;
  bool operator>(const CDateTimeSpan& other) const;
  bool operator>=(const CDateTimeSpan& other) const;

  void Trace() const {}

 private:
  friend class CDateTime;
  void NoteIfNotValid() const;
  int CompareNoted(const CDateTimeSpan& other) const;

  DateTimeSpanStatus m_status;
  LARGE_INTEGER m_liSpan;
};

// The day number YYYYMMDD of a time (negative fields when it is not valid).
long DateNumber(const CDateTime& t);

static_assert(sizeof(CDateTime) == 16, "CDateTime image is 16 bytes");
static_assert(sizeof(CDateTimeSpan) == 16, "CDateTimeSpan layout");
