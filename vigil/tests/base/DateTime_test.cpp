#include "base/DateTime_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace {

const LONGLONG kDay = 864000000000LL;

// Independent oracle: days since 1970-01-01 of a proleptic Gregorian date
// (the era-based civil-day formula).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  y -= m <= 2;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

LONGLONG Count(const CDateTime& dt) { return static_cast<LARGE_INTEGER>(dt).QuadPart; }

CDateTime FromCount(LONGLONG count) {
  CDateTime dt;
  LARGE_INTEGER li;
  li.QuadPart = count;
  dt = li;
  return dt;
}

std::vector<unsigned char> Image(const CDateTime& dt) {
  std::vector<unsigned char> bytes(sizeof(dt));
  memcpy(bytes.data(), &dt, sizeof(dt));
  return bytes;
}

TEST(DateTime, AnchorCounts) {
  struct {
    int y, mo, d, h, mi, s, ms, us, ns;
    LONGLONG count;
  } cases[] = {
      {1601, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {1970, 1, 1, 0, 0, 0, 0, 0, 0, 116444736000000000LL},
      {2000, 2, 29, 0, 0, 0, 0, 0, 0, 125962560000000000LL},
      {2009, 3, 15, 13, 45, 30, 123, 456, 789, 128815983301234568LL},
      {1601, 1, 1, 0, 0, 0, 0, 0, 949, 9},                    // 949 ns rounds down
      {1601, 1, 1, 0, 0, 0, 0, 0, 950, 10},                   // 950 ns rounds up to 1 us
      {1601, 1, 1, 25, 0, 0, 0, 0, 0, kDay + 36000000000LL},  // hour 25 carries
      {1601, 1, 1, 0, 0, 0, 0, 999, 1000, 10000},             // micro and nano carry into a milli
  };
  for (const auto& c : cases) {
    CDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.us, c.ns);
    EXPECT_EQ(dt.GetStatus(), CDateTime::valid);
    EXPECT_EQ(Count(dt), c.count) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(DateTime, BreakdownAnchors) {
  CDateTime first(1601, 1, 1, 0, 0, 0);
  EXPECT_EQ(first.GetDayOfWeek(), 2);  // Monday
  SYSTEMTIME st;
  ASSERT_TRUE(first.GetAsSystemTime(st));
  EXPECT_EQ(st.wDayOfWeek, 1);
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wDay, 1);

  for (int year : {2000, 2008}) {
    CDateTime leap(year, 2, 29, 0, 0, 0);
    EXPECT_EQ(leap.GetMonth(), 2) << year;
    EXPECT_EQ(leap.GetDay(), 29) << year;
    EXPECT_EQ(leap.GetDayOfYear(), 60) << year;
  }
  CDateTime notLeap(1900, 2, 29, 0, 0, 0);
  EXPECT_EQ(notLeap.GetMonth(), 3);
  EXPECT_EQ(notLeap.GetDay(), 1);

  CDateTime dayZero;
  ASSERT_TRUE(dayZero.SetDate(2009, 1, 0));
  EXPECT_EQ(dayZero, CDateTime(2008, 12, 31, 0, 0, 0));
  EXPECT_EQ(CDateTime(2008, 12, 31, 0, 0, 0).GetDayOfYear(), 366);

  CDateTime full(2009, 3, 15, 13, 45, 30, 123, 456, 789);
  int fields[] = {full.GetYear(),       full.GetMonth(),     full.GetDay(),         full.GetHour(),
                  full.GetMinute(),     full.GetSecond(),    full.GetMilliSecond(), full.GetMicroSecond(),
                  full.GetNanoSecond(), full.GetDayOfWeek(), full.GetDayOfYear()};
  int want[] = {2009, 3, 15, 13, 45, 30, 123, 456, 800, 1, 74};  // a Sunday
  for (size_t i = 0; i < sizeof(want) / sizeof(want[0]); ++i) EXPECT_EQ(fields[i], want[i]) << "field " << i;
}

// Every day from 1601 to 2401 against the civil-day oracle: composing gives
// the oracle's count and breaking down gives the date back, with its weekday.
TEST(DateTime, EveryDayMatchesOracle) {
  const LONGLONG base = DaysFromCivil(1601, 1, 1);
  int y = 1601;
  unsigned m = 1, d = 1;
  const unsigned monthLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (LONGLONG n = 0; y < 2401; ++n) {
    ASSERT_EQ(DaysFromCivil(y, m, d) - base, n);
    CDateTime dt(y, static_cast<int>(m), static_cast<int>(d), 0, 0, 0);
    ASSERT_EQ(Count(dt), n * kDay) << y << "-" << m << "-" << d;
    CDateTime::_DateTimeFormat f;
    LARGE_INTEGER li;
    li.QuadPart = n * kDay + 1;
    CDateTime::ConvertLongLongToTime(li, f);
    ASSERT_EQ(f.nYear, y);
    ASSERT_EQ(f.nMonth, m);
    ASSERT_EQ(f.nDay, d);
    ASSERT_EQ(f.nDayOfWeek, static_cast<unsigned>((n + 1) % 7 + 1));  // day 0 is a Monday (2)
    bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    unsigned len = monthLen[m - 1] + (m == 2 && leap ? 1 : 0);
    if (++d > len) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

TEST(DateTime, RandomCountsRoundTrip) {
  std::mt19937_64 rng(11);
  const LONGLONG last = Count(CDateTime(29000, 12, 31, 23, 59, 59, 999, 999, 900));
  for (int i = 0; i < 20000; ++i) {
    LONGLONG count = static_cast<LONGLONG>(rng() % static_cast<uint64_t>(last));
    CDateTime::_DateTimeFormat f;
    LARGE_INTEGER li;
    li.QuadPart = count;
    CDateTime::ConvertLongLongToTime(li, f);
    CDateTime back(f.nYear, static_cast<int>(f.nMonth), static_cast<int>(f.nDay), static_cast<int>(f.nHour),
                   static_cast<int>(f.nMinute), static_cast<int>(f.nSecond), static_cast<int>(f.nMilli),
                   static_cast<int>(f.nMicro), static_cast<int>(f.nNano));
    ASSERT_EQ(Count(back), count);
  }
}

// Counts before 1601 are not meaningful to the system but must break down
// into in-range fields without faults.
TEST(DateTime, CountsBefore1601BreakDownSafely) {
  CDateTime y1000(1000, 6, 15, 12, 0, 0);
  ASSERT_EQ(y1000.GetStatus(), CDateTime::valid);
  EXPECT_LT(Count(y1000), 0);
  EXPECT_EQ(y1000.GetYear(), 1000);
  EXPECT_EQ(y1000.GetMonth(), 6);
  EXPECT_EQ(y1000.GetDay(), 15);
  EXPECT_EQ(y1000.GetHour(), 12);
  for (LONGLONG count : std::vector<LONGLONG>{-1, -kDay, INT64_MIN, INT64_MIN + 1, INT64_MAX}) {
    CDateTime dt = FromCount(count);
    EXPECT_GE(dt.GetMonth(), 1);
    EXPECT_LE(dt.GetMonth(), 12);
    EXPECT_GE(dt.GetDay(), 1);
    EXPECT_LE(dt.GetDay(), 31);
    EXPECT_GE(dt.GetDayOfWeek(), 1);
    EXPECT_LE(dt.GetDayOfWeek(), 7);
    EXPECT_LT(dt.GetHour(), 24);
    EXPECT_GE(dt.GetNanoSecond(), 0);
  }
  EXPECT_EQ(FromCount(-1).GetSecond(), 59);  // one tick before 1601-01-01 is 1600-12-31 23:59:59
  EXPECT_EQ(FromCount(-1).GetYear(), 1600);
}

TEST(DateTime, OutOfRangeCompositionsAreInvalid) {
  struct {
    int y, mo, d, h, mi, s, ms, us, ns;
    bool ok;
  } cases[] = {
      {2009, 0, 1, 0, 0, 0, 0, 0, 0, false},
      {2009, 13, 1, 0, 0, 0, 0, 0, 0, false},
      {2009, -1, 1, 0, 0, 0, 0, 0, 0, false},
      {29001, 1, 1, 0, 0, 0, 0, 0, 0, false},
      {-29001, 1, 1, 0, 0, 0, 0, 0, 0, false},
      {29000, 1, 1, 0, 0, 0, 0, 0, 0, true},
      {29000, 12, 31, 23, 59, 59, 999, 999, 999, true},
      {-29000, 1, 1, 0, 0, 0, 0, 0, 0, false},  // before 64 bits reach
      {29000, 1, 2147483647, 0, 0, 0, 0, 0, 0, false},
      {2009, 1, 1, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, false},
      {2009, 1, 1, 0, 0, 2147483647, 0, 0, 0, true},  // 68 years of seconds carry
      {2009, 1, -1, 0, 0, 0, 0, 0, 0, false},
      {2009, 1, 1, -1, 0, 0, 0, 0, 0, false},
      {2009, 1, 1, 0, 0, 0, 0, 0, -1, false},
  };
  for (const auto& c : cases) {
    CDateTime dt(2020, 5, 5, 5, 5, 5);
    const LONGLONG before = Count(dt);
    int ok = dt.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.us, c.ns);
    EXPECT_EQ(ok != 0, c.ok) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(dt.GetStatus(), c.ok ? CDateTime::valid : CDateTime::invalid);
    if (!c.ok) {
      EXPECT_EQ(Count(dt), before);
      EXPECT_EQ(dt.GetYear(), -1);
      SYSTEMTIME st{};
      st.wYear = 77;
      EXPECT_FALSE(dt.GetAsSystemTime(st));
      EXPECT_EQ(st.wYear, 77);
    }
  }
  EXPECT_EQ(CDateTime(2009, 13, 1, 0, 0, 0).GetStatus(), CDateTime::invalid);
}

TEST(DateTime, TextSettersAndFormatters) {
  CDateTime dt;
  char date[] = "20090315";
  ASSERT_TRUE(dt.SetDate(date, 8));
  EXPECT_EQ(dt, CDateTime(2009, 3, 15, 0, 0, 0));
  EXPECT_FALSE(dt.SetDate(date, 7));
  EXPECT_FALSE(dt.SetDate(date, 9));
  EXPECT_FALSE(dt.SetDate(nullptr, 8));
  char junk[] = {'2', '0', '0', '9', 'a', 'b', '1', '5'};  // no terminator
  EXPECT_FALSE(dt.SetDate(junk, 8));
  char badMonth[] = "20091315";
  EXPECT_FALSE(dt.SetDate(badMonth, 8));
  EXPECT_EQ(dt.GetStatus(), CDateTime::invalid);

  struct {
    const char* text;
    int size;
    int ok;
    int h, m, s;
  } times[] = {
      {"24:00", 5, 1, 23, 59, 59}, {"23:59", 5, 1, 23, 59, 59}, {"12:30", 5, 1, 12, 30, 0}, {"00:00", 5, 1, 0, 0, 0},
      {"12:30", 4, 0, 0, 0, 0},    {"1a:30", 5, 0, 0, 0, 0},    {"25:00", 5, 1, 1, 0, 0},  // carries into 1601-01-02
  };
  for (const auto& t : times) {
    CDateTime v;
    EXPECT_EQ(v.SetTime(t.text, t.size), t.ok) << t.text;
    if (t.ok) {
      EXPECT_EQ(v.GetHour(), t.h) << t.text;
      EXPECT_EQ(v.GetMinute(), t.m) << t.text;
      EXPECT_EQ(v.GetSecond(), t.s) << t.text;
      EXPECT_EQ(v.GetYear(), 1601) << t.text;
    }
  }
  CDateTime endOfDay;
  endOfDay.SetTime("24:00", 5);
  EXPECT_EQ(endOfDay.GetDay(), 1);

  CDateTime when(2009, 3, 15, 13, 45, 30);
  char buf[16];
  memset(buf, '#', sizeof(buf));
  EXPECT_FALSE(when.FormatDate(buf, 8));
  EXPECT_EQ(buf[0], '#');
  ASSERT_TRUE(when.FormatDate(buf, 9));
  EXPECT_STREQ(buf, "20090315");
  EXPECT_FALSE(when.FormatTime(buf, 5));
  ASSERT_TRUE(when.FormatTime(buf, 6));
  EXPECT_STREQ(buf, "13:45");

  CDateTime far(29000, 1, 1, 0, 0, 0);
  memset(buf, '#', sizeof(buf));
  EXPECT_FALSE(far.FormatDate(buf, 9));  // "290000101" does not fit
  ASSERT_TRUE(far.FormatDate(buf, 10));
  EXPECT_STREQ(buf, "290000101");
  CDateTime bad;
  bad.SetStatus(CDateTime::invalid);
  EXPECT_FALSE(bad.FormatDate(buf, 16));
  EXPECT_FALSE(bad.FormatTime(buf, 16));
}

TEST(DateTime, SixteenByteImage) {
  CDateTime dt(2009, 3, 15, 13, 45, 30, 123, 456, 789);
  std::vector<unsigned char> want = {0, 0, 0, 0, 0, 0, 0, 0};
  LONGLONG count = 128815983301234568LL;
  for (int i = 0; i < 8; ++i) want.push_back(static_cast<unsigned char>(static_cast<uint64_t>(count) >> (8 * i)));
  EXPECT_EQ(Image(dt), want);

  dt.SetStatus(CDateTime::null);
  EXPECT_EQ(Image(dt)[0], 2);

  // Read back from an image whose reserved word holds junk: it is ignored.
  std::vector<unsigned char> wire = want;
  wire[4] = 0xAA;
  CDateTime read;
  memcpy(static_cast<void*>(&read), wire.data(), wire.size());
  EXPECT_EQ(read, CDateTime(2009, 3, 15, 13, 45, 30, 123, 456, 789));
  EXPECT_EQ(read.GetMilliSecond(), 123);

  CDateTime swapped = CDateTime(2009, 3, 15, 13, 45, 30, 123, 456, 789).SWAB();
  std::vector<unsigned char> big = Image(swapped);
  std::vector<unsigned char> wantBig = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 7; i >= 0; --i) wantBig.push_back(static_cast<unsigned char>(static_cast<uint64_t>(count) >> (8 * i)));
  EXPECT_EQ(big, wantBig);
  CDateTime invalidOne;
  invalidOne.SetStatus(CDateTime::invalid);
  EXPECT_EQ(Image(invalidOne.SWAB())[3], 1);
}

// The status rule of the arithmetic and comparisons, as one table.
TEST(DateTime, StatusRules) {
  vigiltest::CTestRoot root;
  const CDateTime::DateTimeStatus V = CDateTime::valid, I = CDateTime::invalid, N = CDateTime::null;
  const CDateTimeSpan::DateTimeSpanStatus SV = CDateTimeSpan::valid, SI = CDateTimeSpan::invalid,
                                          SN = CDateTimeSpan::null;
  struct {
    CDateTime::DateTimeStatus date;
    CDateTimeSpan::DateTimeSpanStatus span;
    CDateTime::DateTimeStatus result;
  } cases[] = {
      {V, SV, V}, {N, SI, N}, {I, SN, N}, {I, SV, I}, {V, SI, I}, {N, SV, N}, {V, SN, N},
  };
  for (const auto& c : cases) {
    CDateTime d(2009, 1, 1, 0, 0, 0);
    d.SetStatus(c.date);
    CDateTimeSpan s(1, 0, 0, 0);
    s.SetStatus(c.span);
    CDateTime sum = d + s, diff = d - s;
    EXPECT_EQ(sum.GetStatus(), c.result);
    EXPECT_EQ(diff.GetStatus(), c.result);
    EXPECT_EQ(Count(sum), c.result == V ? Count(d) + kDay : 0);
    EXPECT_EQ(Count(diff), c.result == V ? Count(d) - kDay : 0);
    CDateTime other(2009, 1, 1, 0, 0, 0);
    other.SetStatus(static_cast<CDateTime::DateTimeStatus>(c.span));
    CDateTimeSpan between = d - other;
    EXPECT_EQ(static_cast<int>(between.GetStatus()), static_cast<int>(c.result));
  }

  CDateTime a = FromCount(5), b = FromCount(7);
  a.SetStatus(N);
  b.SetStatus(N);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  CDateTime v = FromCount(5), inv = FromCount(5);
  inv.SetStatus(I);
  EXPECT_FALSE(v == inv);
  EXPECT_FALSE(v < inv);
  EXPECT_FALSE(inv < v);
  EXPECT_TRUE(v <= inv);
  // Equality logs nothing; each ordering above noted its invalid operand.
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;

  EXPECT_TRUE(FromCount(-5) < FromCount(3));  // signed comparison
  EXPECT_TRUE(FromCount(3) >= FromCount(3));
  EXPECT_TRUE(FromCount(4) > FromCount(3));

  // Overflowing arithmetic is invalid, not wrapped.
  CDateTime top = FromCount(INT64_MAX);
  EXPECT_EQ((top + CDateTimeSpan(0, 0, 0, 1)).GetStatus(), CDateTime::invalid);
  EXPECT_EQ((FromCount(INT64_MIN) - CDateTimeSpan(0, 0, 0, 1)).GetStatus(), CDateTime::invalid);
  EXPECT_EQ((top - FromCount(-1)).GetStatus(), CDateTimeSpan::invalid);
}

TEST(DateTimeSpan, PartsAndTotals) {
  EXPECT_EQ(static_cast<LONGLONG>(CDateTimeSpan(0, 0, 0, 0, 0, 0, -150).GetTotalNanoSeconds()), -200);
  CDateTimeSpan minusOneAndHalf(0, 0, 0, -1, -500);
  EXPECT_TRUE(minusOneAndHalf.IsNegative());
  EXPECT_EQ(minusOneAndHalf.GetTotalSeconds(), -1);
  EXPECT_EQ(minusOneAndHalf.GetSeconds(), -1);
  EXPECT_EQ(minusOneAndHalf.GetMilliSeconds(), -500);
  EXPECT_EQ(minusOneAndHalf.GetTotalMilliSeconds(), -1500);

  CDateTimeSpan mixed(0, 1, -30, 0);
  EXPECT_EQ(mixed.GetTotalMinutes(), 30);

  CDateTimeSpan s(2, 3, 4, 5, 6, 7, 849);
  int parts[] = {s.GetDays(),         s.GetHours(),        s.GetMinutes(),    s.GetSeconds(),
                 s.GetMilliSeconds(), s.GetMicroSeconds(), s.GetNanoSeconds()};
  int want[] = {2, 3, 4, 5, 6, 7, 800};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(parts[i], want[i]) << "part " << i;
  EXPECT_EQ(s.GetTotalDays(), 2);
  EXPECT_EQ(s.GetTotalHours(), 51);
  EXPECT_EQ(s.GetTotalMinutes(), 51 * 60 + 4);
  EXPECT_EQ(s.GetTotalMicroSeconds(), ((((2LL * 24 + 3) * 60 + 4) * 60 + 5) * 1000 + 6) * 1000 + 7);

  CDateTimeSpan neg(-2, -3, -4, -5, -6, -7, -849);
  int negParts[] = {neg.GetDays(),         neg.GetHours(),        neg.GetMinutes(),    neg.GetSeconds(),
                    neg.GetMilliSeconds(), neg.GetMicroSeconds(), neg.GetNanoSeconds()};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(negParts[i], -want[i]) << "negative part " << i;

  CDateTimeSpan carried(0, 25, 61, 61, 1001);  // 1 day 2:02:02.001
  EXPECT_EQ(carried.GetDays(), 1);
  EXPECT_EQ(carried.GetHours(), 2);
  EXPECT_EQ(carried.GetMinutes(), 2);
  EXPECT_EQ(carried.GetSeconds(), 2);
  EXPECT_EQ(carried.GetMilliSeconds(), 1);

  EXPECT_TRUE(CDateTimeSpan(0, 0, 0, 3) - CDateTimeSpan(0, 0, 0, 5) < CDateTimeSpan());
  EXPECT_TRUE(CDateTimeSpan(0, 0, 0, 3) >= CDateTimeSpan(0, 0, 0, 3));
  EXPECT_TRUE(CDateTimeSpan(0, 0, 1, 0) > CDateTimeSpan(0, 0, 0, 59));
}

TEST(DateTimeSpan, ExtremeArgumentsAreInvalidNotWrapped) {
  CDateTimeSpan huge(LONG_MAX, 0, 0, 0);
  EXPECT_EQ(huge.GetStatus(), CDateTimeSpan::invalid);
  EXPECT_EQ(huge.GetTotalDays(), 0);
  EXPECT_EQ(CDateTimeSpan(0, INT_MAX, 0, 0).GetStatus(), CDateTimeSpan::invalid);  // 245,000 years
  CDateTimeSpan ints(0, 0, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX);           // about 4,000 years
  EXPECT_EQ(ints.GetStatus(), CDateTimeSpan::valid);
  EXPECT_GT(ints.GetTotalDays(), 1491308);
  CDateTimeSpan low(0, 0, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN);
  EXPECT_EQ(low.GetStatus(), CDateTimeSpan::valid);
  EXPECT_TRUE(low.IsNegative());
  EXPECT_EQ(ints.GetTotalNanoSeconds(), INT64_MAX);  // saturates
  EXPECT_EQ(low.GetTotalNanoSeconds(), INT64_MIN);
  CDateTimeSpan a(100000000, 0, 0, 0), b(-100000000, 0, 0, 0);
  EXPECT_EQ((a + a).GetStatus(), CDateTimeSpan::invalid);
  EXPECT_EQ((b - a).GetStatus(), CDateTimeSpan::invalid);
  EXPECT_EQ((a + b).GetTotalDays(), 0);
}

}  // namespace
