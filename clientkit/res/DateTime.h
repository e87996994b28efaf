// clientkit::CDateTime: the recorder's date-time value (same 16-byte layout,
// same calendar and arithmetic) with what the viewing clients add: the
// present time with milliseconds, and conversions between UTC and the local
// time of a Windows time-zone record, which the recorder sends for its own
// zone. The records are evaluated here, not by the C library; a null record
// means the computer's zone (the C library's TZ rules).
//
// A zone record follows the Windows rules: UTC = local + Bias + StandardBias
// (or + DaylightBias while daylight time is in force) minutes. DaylightDate
// and StandardDate give the local times of the changes: with wYear 0 the
// wDay-th (5 = last) weekday wDayOfWeek of wMonth, otherwise that month and
// day every year. wMonth 0 in either means no daylight time.
//
// Threads: values are plain data; the functions are re-entrant.
#pragma once

#include <time.h>

#include "base/DateTime_linux.h"
#include "base/Types.h"

namespace clientkit {

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local + Bias
  char16_t StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  char16_t DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};

// UTC to the local time of the zone (null: the computer's). FALSE, local
// untouched, for a record whose rules name no real date (month 13, week 6,
// weekday 7, hour 24) or a time outside the calendar.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* utc, SYSTEMTIME* local);

typedef ::CDateTimeSpan CDateTimeSpan;

class CDateTime : public ::CDateTime {
 public:
  using ::CDateTime::CDateTime;
  using ::CDateTime::operator=;
  CDateTime() = default;
  CDateTime(const ::CDateTime& other) : ::CDateTime(other) {}  // NOLINT: results of the arithmetic

  // The local time of the clock seam, milliseconds included.
  static CDateTime GetPresentTime();

  // Takes the value as UTC and makes it the local time of the zone (null:
  // the computer's). A value that is not valid, or a conversion that
  // fails, leaves the status invalid.
  CDateTime& ConvertToLocalTime(const TIME_ZONE_INFORMATION* tz);
  // Takes the value as local time of the zone and makes it UTC through
  // LocalToSystemTime, with the same failure rule.
  CDateTime& ConvertToUniversalTime(const TIME_ZONE_INFORMATION* tz);

  // Local wall-clock time to UTC. In the repeated autumn hour the standard
  // reading wins; in the skipped spring hour the candidate that lies on the
  // far side of the change is taken. FALSE for a time neither reading fits.
  static BOOL LocalToSystemTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* local, SYSTEMTIME* utc);

  // The value as the C library's broken-down time, weekday and day of the
  // year included, tm_isdst 0: what the on-screen texts are formatted from.
  // The caller checks the status first; an invalid value gives a zeroed tm.
  tm AsTm() const;
};

static_assert(sizeof(CDateTime) == 16, "the client value keeps the recorder's layout");

}  // namespace clientkit
