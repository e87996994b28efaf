/*
 * Tests CDateTime, which holds a count of 100-nanosecond units since 1601-01-01 and a status,
 * together with CDateTimeSpan. Small helpers build calendar fields, zone rules and printable text,
 * so expected results can be written as plain dates. Table tests turn fields into counts and back
 * and convert local time to universal time, while Python's datetime and the C library serve as
 * independent references. The last test runs a chain from the present time to another zone, under
 * a replaced clock and a fixed TZ setting.
 */
#include "clientkit/res/DateTime.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <random>
#include <sstream>
#include <string>

#include "base/QvClock.h"
#include "res/ResTestUtil.h"

using DT = clientkit::CDateTime;
using clientkit::CDateTimeSpan;
using clientkit::TIME_ZONE_INFORMATION;

namespace {

// The conversion yields the raw count whatever the status is, so a test can also look at the count
// behind an invalid value.
LONGLONG Count(const ::CDateTime& v) { return static_cast<LARGE_INTEGER>(v).QuadPart; }

// Nothing is range-checked here, so tests can build impossible fields such as month 13 or year
// 30000. The weekday stays 0 even where the date is no Sunday.
SYSTEMTIME St(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// The weekday is left out of the text, so comparisons through it say nothing about wDayOfWeek.
std::string Text(const SYSTEMTIME& st) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond, st.wMilliseconds);
  return buf;
}

// A zone rule: the n-th (5 = last) weekday of a month at an hour.
SYSTEMTIME Rule(int month, int weekday, int n, int hour) {
  // The year stays 0, which in a Win32 zone record marks a rule that recurs each year rather than
  // one fixed date.
  SYSTEMTIME r{};
  r.wMonth = static_cast<WORD>(month);
  r.wDayOfWeek = static_cast<WORD>(weekday);
  r.wDay = static_cast<WORD>(n);
  r.wHour = static_cast<WORD>(hour);
  return r;
}

// Biases are minutes to add to local time to reach UTC: 300 in winter and 300 - 60 = 240 in
// summer. Each change hour is given in the wall time in force just before the change.
TIME_ZONE_INFORMATION UsEastern() {
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = 300;
  tz.DaylightBias = -60;
  tz.DaylightDate = Rule(3, 0, 2, 2);   // second Sunday of March, 02:00
  tz.StandardDate = Rule(11, 0, 1, 2);  // first Sunday of November, 02:00
  return tz;
}

// Daylight time starts in October and ends in April, so its span crosses the new year and the
// start month is greater than the end month. UTC is local time minus 600 minutes in winter and
// minus 660 in summer.
TIME_ZONE_INFORMATION Sydney() {
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = -600;
  tz.DaylightBias = -60;
  tz.DaylightDate = Rule(10, 0, 1, 2);
  tz.StandardDate = Rule(4, 0, 1, 3);
  return tz;
}

}  // namespace

// Days and hours past their usual end carry over, while a month of 13, a negative hour or a year
// beyond 29000 makes the value invalid. February 31 of 1601 becomes March 3, which is 31 + 28 + 2
// = 61 days after the epoch. Nanoseconds round to the nearest 100: 999950 rounds up to 1000000,
// which is 1 ms or 10000 units.
TEST(ClientDateTime, FieldsToCountCases) {
  const LONGLONG day = 864000000000LL;
  const struct {
    const char* name;
    int f[9];
    bool valid;
    LONGLONG count;  // checked when valid and not -1
  } cases[] = {
      {"epoch", {1601, 1, 1, 0, 0, 0, 0, 0, 0}, true, 0},
      {"nanoseconds 49 add nothing", {1601, 1, 1, 0, 0, 0, 0, 0, 49}, true, 0},
      {"nanoseconds 50 add a unit", {1601, 1, 1, 0, 0, 0, 0, 0, 50}, true, 1},
      {"999950 ns carry to 1 ms", {1601, 1, 1, 0, 0, 0, 0, 0, 999950}, true, 10000},
      {"day 31 of February", {1601, 2, 31, 0, 0, 0, 0, 0, 0}, true, (31 + 28 + 2) * day},
      {"hour 25", {1601, 1, 1, 25, 0, 0, 0, 0, 0}, true, day + 36000000000LL},
      {"nine zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0},
      {"month 13", {2000, 13, 1, 0, 0, 0, 0, 0, 0}, false, 0},
      {"year 29001", {29001, 1, 1, 0, 0, 0, 0, 0, 0}, false, 0},
      {"year -29001", {-29001, 1, 1, 0, 0, 0, 0, 0, 0}, false, 0},
      {"year 29000", {29000, 12, 31, 0, 0, 0, 0, 0, 0}, true, -1},
      {"negative hour", {2000, 1, 1, -1, 0, 0, 0, 0, 0}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DT v(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5], c.f[6], c.f[7], c.f[8]);
    EXPECT_EQ(v.GetStatus() == DT::valid, c.valid);
    // The year 29000 row carries -1, so just its validity is checked.
    if (c.valid && c.count >= 0) {
      EXPECT_EQ(Count(v), c.count);
    }
    if (!c.valid) {
      // The fields are preset to 1 so that the checks below can tell an untouched output from one
      // overwritten by the failed call.
      SYSTEMTIME st = St(1, 1, 1, 1, 1);
      EXPECT_EQ(v.GetYear(), -1);
      EXPECT_EQ(v.GetSecond(), -1);
      EXPECT_FALSE(v.GetAsSystemTime(st));
      EXPECT_EQ(st.wYear, 1);
    }
  }
  SYSTEMTIME st{};
  ASSERT_TRUE(DT(1601, 1, 1, 0, 0, 0).GetAsSystemTime(st));
  EXPECT_EQ(st.wDayOfWeek, 1);  // Monday
  EXPECT_EQ(DT(2000, 2, 29, 0, 0, 0).GetDay(), 29);
  // 1900 is divisible by 100 but not by 400, so it has no February 29 and the day carries to March
  // 1. 2000 is divisible by 400 and keeps its 29th.
  EXPECT_EQ(Count(DT(1900, 2, 29, 0, 0, 0)), Count(DT(1900, 3, 1, 0, 0, 0)));

  // A failed assignment leaves the count and marks the value invalid.
  DT v(2009, 5, 1, 13, 2, 3);
  const LONGLONG before = Count(v);
  v = St(2009, 13, 1, 0, 0);
  EXPECT_EQ(v.GetStatus(), DT::invalid);
  EXPECT_EQ(Count(v), before);
}

// Compares counts, day of the year and weekday with Python's datetime for 300 dates, then turns
// each count back into fields. The fixed seed gives the same dates on each run. It needs python3
// on the path and a writable HOME folder.
TEST(ClientDateTime, RandomFieldsAgreeWithPython) {
  std::mt19937 rng(76);
  std::ostringstream script;
  script << "import datetime\nbase=datetime.datetime(1601,1,1)\n";
  struct Fields {
    int y, mo, d, h, mi, s, us;
  };
  std::vector<Fields> all;
  for (int i = 0; i < 300; ++i) {
    // Years run from 1601 to 1601 + 8398 = 9999, the last year Python's datetime accepts.
    Fields f{static_cast<int>(1601 + rng() % 8399), static_cast<int>(1 + rng() % 12), 0,
             static_cast<int>(rng() % 24),          static_cast<int>(rng() % 60),     static_cast<int>(rng() % 60),
             static_cast<int>(rng() % 1000000)};
    f.d = static_cast<int>(1 + rng() % 28);
    // Every tenth date is moved to day 30, or to the last day of February. The leap test adds 0 or
    // 1 to 28, giving 29 for 2000 and 28 for 1900.
    if (i % 10 == 0) f.d = f.mo == 2 ? 28 + (f.y % 4 == 0 && (f.y % 100 != 0 || f.y % 400 == 0)) : 30;
    all.push_back(f);
    // The sum stays in integers, since a float could not hold counts of this size exactly.
    // isoweekday() gives 7 for Sunday, so % 7 + 1 yields 1 for Sunday up to 7 for Saturday, the
    // numbering nDayOfWeek uses.
    script << "t=datetime.datetime(" << f.y << "," << f.mo << "," << f.d << "," << f.h << "," << f.mi << "," << f.s
           << "," << f.us << ");d=t-base\n"
           << "print((d.days*86400+d.seconds)*10000000+d.microseconds*10, t.timetuple().tm_yday,"
              " t.isoweekday()%7+1)\n";
  }
  const std::string path = std::string(getenv("HOME")) + "/dates.py";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.str().c_str(), f);
  fclose(f);
  FILE* p = popen(("python3 " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (const Fields& x : all) {
    long long count = 0;
    unsigned yday = 0, wday = 0;
    // The script prints one line per date in the order of the list, so reading and looping must
    // stay in step.
    ASSERT_EQ(fscanf(p, "%lld %u %u", &count, &yday, &wday), 3);
    // The microseconds are split over two arguments: 123456 becomes 123 ms and 456 us.
    DT v(x.y, x.mo, x.d, x.h, x.mi, x.s, x.us / 1000, x.us % 1000, 0);
    ASSERT_EQ(Count(v), count) << x.y << "-" << x.mo << "-" << x.d;
    LARGE_INTEGER li;
    li.QuadPart = count;
    ::CDateTime::_DateTimeFormat back;
    ASSERT_TRUE(::CDateTime::ConvertLongLongToTime(li, back));
    EXPECT_EQ(back.nYear, x.y);
    EXPECT_EQ(back.nMonth, static_cast<UINT>(x.mo));
    EXPECT_EQ(back.nDay, static_cast<UINT>(x.d));
    EXPECT_EQ(back.nHour * 3600 + back.nMinute * 60 + back.nSecond, static_cast<UINT>(x.h * 3600 + x.mi * 60 + x.s));
    EXPECT_EQ(back.nMilli * 1000 + back.nMicro, static_cast<UINT>(x.us));
    EXPECT_EQ(back.nDayOfYear, yday);
    EXPECT_EQ(back.nDayOfWeek, wday);
  }
  // A nonzero status here means that Python itself failed, even if the lines read so far matched.
  EXPECT_EQ(pclose(p), 0);
}

// A span's total counts whole days in, so 25 hours are 90000 seconds, while GetSeconds gives just
// the remainder with its sign: -61 seconds leave -1, not 59. In a sum, null wins over invalid, and
// invalid wins over valid.
TEST(ClientDateTime, SpansAndStatusRules) {
  CDateTimeSpan span(0, 25, 0, 0);
  EXPECT_EQ(span.GetTotalSeconds(), 90000);
  EXPECT_EQ(CDateTimeSpan(0, 0, 0, -61).GetSeconds(), -1);

  DT nullValue;
  nullValue.SetStatus(DT::null);
  CDateTimeSpan bad(0, 1, 0, 0);
  bad.SetStatus(CDateTimeSpan::invalid);
  DT sum = nullValue + bad;
  EXPECT_EQ(sum.GetStatus(), DT::null);
  EXPECT_EQ((DT(2000, 1, 1, 0, 0, 0) + bad).GetStatus(), DT::invalid);
  DT later = DT(2000, 1, 1, 0, 0, 0) + CDateTimeSpan(1, 2, 3, 4);
  EXPECT_EQ(later.GetDay(), 2);
  EXPECT_EQ(later.GetHour(), 2);
  // 2 h 3 min 4 s are 7200 + 180 + 4 = 7384 seconds, on top of the one day.
  EXPECT_EQ((later - DT(2000, 1, 1, 0, 0, 0)).GetTotalSeconds(), 86400 + 7384);
}

// The on-screen texts format this tm: its weekday and day of the year must
// be the C library's own for the same date.
TEST(ClientDateTime, AsTmAgreesWithTheCLibrary) {
  const struct {
    int y, mo, d, h, mi, s;
    const char* text;
  } cases[] = {
      {2024, 2, 29, 12, 34, 56, "2024-02-29 12:34:56 Thu 060"},
      {2024, 12, 31, 23, 59, 59, "2024-12-31 23:59:59 Tue 366"},
      {2023, 1, 1, 0, 0, 0, "2023-01-01 00:00:00 Sun 001"},
      {2000, 3, 1, 6, 7, 8, "2000-03-01 06:07:08 Wed 061"},
  };
  for (const auto& c : cases) {
    const tm t = DT(c.y, c.mo, c.d, c.h, c.mi, c.s).AsTm();
    char text[64];
    // %a and %j print tm_wday and tm_yday as they stand, without working them out from the date,
    // so wrong values would show in the text. %j counts from 1: February 29 is 31 + 29 = 060.
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %a %j", &t);
    EXPECT_STREQ(text, c.text);
    // timegm rewrites the weekday and day of the year in its argument, so it gets a copy and the
    // tm under test stays as AsTm made it.
    tm copy = t;
    const time_t at = timegm(&copy);
    tm library{};
    gmtime_r(&at, &library);
    EXPECT_EQ(t.tm_wday, library.tm_wday) << c.text;
    EXPECT_EQ(t.tm_yday, library.tm_yday) << c.text;
  }
  DT invalid;
  invalid.SetStatus(DT::invalid);
  const tm none = invalid.AsTm();
  EXPECT_EQ(none.tm_year, 0);
  // An invalid value gives zeroed fields, and day 0 cannot be mistaken for a real date.
  EXPECT_EQ(none.tm_mday, 0);
}

// Each local time gets the bias in force at that moment: in the US zone, noon in January plus 300
// minutes is 17:00 and noon in July plus 240 is 16:00. A repeated hour is read as standard time
// and a skipped hour as daylight time. A malformed rule fails the call even for a date far from
// that rule's change.
TEST(ClientDateTime, LocalToSystemTimeInZoneRecords) {
  const TIME_ZONE_INFORMATION us = UsEastern();
  const TIME_ZONE_INFORMATION sydney = Sydney();
  TIME_ZONE_INFORMATION europe{};
  europe.Bias = -60;
  europe.DaylightBias = -60;
  europe.DaylightDate = Rule(3, 0, 5, 2);  // last Sunday of March
  europe.StandardDate = Rule(10, 0, 5, 3);
  TIME_ZONE_INFORMATION fixed{};
  fixed.Bias = -480;  // no daylight rule
  TIME_ZONE_INFORMATION month13 = us;
  month13.DaylightDate.wMonth = 13;
  TIME_ZONE_INFORMATION week6 = us;
  week6.StandardDate.wDay = 6;
  const struct {
    const char* name;
    const TIME_ZONE_INFORMATION* tz;
    SYSTEMTIME local;
    const char* utc;  // null: FALSE
  } cases[] = {
      {"winter", &us, St(2024, 1, 15, 12, 0), "2024-01-15 17:00:00.000"},
      {"summer", &us, St(2024, 7, 1, 12, 0, 5, 250), "2024-07-01 16:00:05.250"},
      {"repeated autumn hour: standard", &us, St(2024, 11, 3, 1, 30), "2024-11-03 06:30:00.000"},
      {"after the autumn change", &us, St(2024, 11, 3, 2, 0), "2024-11-03 07:00:00.000"},
      {"skipped spring hour: daylight candidate", &us, St(2024, 3, 10, 2, 30), "2024-03-10 06:30:00.000"},
      {"start of daylight time", &us, St(2024, 3, 10, 3, 0), "2024-03-10 07:00:00.000"},
      {"day before the last Sunday", &europe, St(2024, 3, 30, 12, 0), "2024-03-30 11:00:00.000"},
      {"last Sunday of March", &europe, St(2024, 3, 31, 12, 0), "2024-03-31 10:00:00.000"},
      {"southern summer", &sydney, St(2024, 1, 15, 12, 0), "2024-01-15 01:00:00.000"},
      {"southern winter", &sydney, St(2024, 7, 15, 12, 0), "2024-07-15 02:00:00.000"},
      {"no daylight rule", &fixed, St(2024, 7, 1, 12, 0), "2024-07-01 04:00:00.000"},
      {"rule month 13", &month13, St(2024, 7, 1, 12, 0), nullptr},
      {"rule week 6", &week6, St(2024, 7, 1, 12, 0), nullptr},
      {"year beyond the calendar", &us, St(30000, 7, 1, 12, 0), nullptr},
      {"local month 0", &us, St(2024, 0, 1, 12, 0), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so that a failing conversion can be seen to leave its output alone.
    SYSTEMTIME utc = St(1, 1, 1, 1, 1);
    const BOOL ok = DT::LocalToSystemTime(c.tz, &c.local, &utc);
    EXPECT_EQ(ok != FALSE, c.utc != nullptr);
    if (c.utc) {
      EXPECT_EQ(Text(utc), c.utc);
    } else {
      EXPECT_EQ(utc.wYear, 1);
    }
  }

  // Both readings of the repeated hour come back to the same wall clock.
  for (int hour : {5, 6}) {
    DT v(2024, 11, 3, hour, 30, 0);
    v.ConvertToLocalTime(&us);
    EXPECT_EQ(v.GetHour(), 1);
    EXPECT_EQ(v.GetMinute(), 30);
  }
  DT bad(2024, 1, 1, 0, 0, 0);
  bad.ConvertToLocalTime(&month13);
  // ConvertToLocalTime is called for its effect here, and a bad zone record shows up in the
  // value's status.
  EXPECT_EQ(bad.GetStatus(), DT::invalid);
}

TEST(ClientDateTime, ViewerChainNowToRecorderZone) {
  // The POSIX string states the rules of UsEastern: five hours behind UTC, daylight time from the
  // second Sunday of March to the first Sunday of November. The changes fall at 02:00, the default
  // when no hour is given.
  restest::TzGuard tz("EST5EDT,M3.2.0,M11.1.0");
  CQvManualClock clock(1000, 0);
  // 2024-07-01 16:00:00.250 UTC
  clock.SetWallNs(1719849600LL * 1000000000LL + 250000000LL);
  QvSetClock(&clock);
  DT now = DT::GetPresentTime();
  // The manual clock is a local object, so the global pointer is dropped as soon as the one
  // reading is taken.
  QvSetClock(nullptr);
  EXPECT_EQ(now.GetHour(), 12);
  SYSTEMTIME st{};
  ASSERT_TRUE(now.GetAsSystemTime(st));
  EXPECT_EQ(st.wMilliseconds, 250);

  // A null zone stands for the computer's own, here the one set through TZ. 12:00 daylight time
  // goes back to 16:00 UTC, and the milliseconds survive each conversion.
  now.ConvertToUniversalTime(nullptr);
  ASSERT_TRUE(now.GetAsSystemTime(st));
  EXPECT_EQ(Text(st), "2024-07-01 16:00:00.250");
  const TIME_ZONE_INFORMATION sydney = Sydney();
  now.ConvertToLocalTime(&sydney);
  ASSERT_TRUE(now.GetAsSystemTime(st));
  // July is winter in Sydney, so 16:00 UTC plus 600 minutes is 02:00 on the next day.
  EXPECT_EQ(Text(st), "2024-07-02 02:00:00.250");

  // The computer's zone follows the same rules for its changes.
  SYSTEMTIME local = St(2024, 11, 3, 1, 30);
  ASSERT_TRUE(DT::LocalToSystemTime(nullptr, &local, &st));
  EXPECT_EQ(Text(st), "2024-11-03 06:30:00.000");
  local = St(2024, 3, 10, 2, 30);
  ASSERT_TRUE(DT::LocalToSystemTime(nullptr, &local, &st));
  EXPECT_EQ(Text(st), "2024-03-10 06:30:00.000");
}
