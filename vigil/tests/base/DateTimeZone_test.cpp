// CDateTime's conversions from time_t and to UTC, checked against coreutils
// `date` in UTC and in zones with daylight saving, across the switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"

namespace {

struct Fields {
  int y, mo, d, h, mi, s, dow;  // dow 1 = Sunday .. 7 = Saturday
};

bool operator==(const Fields& a, const Fields& b) {
  return a.y == b.y && a.mo == b.mo && a.d == b.d && a.h == b.h && a.mi == b.mi && a.s == b.s && a.dow == b.dow;
}

std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s << " dow " << f.dow;
}

Fields FieldsOf(const CDateTime& dt) {
  return {dt.GetYear(), dt.GetMonth(), dt.GetDay(), dt.GetHour(), dt.GetMinute(), dt.GetSecond(), dt.GetDayOfWeek()};
}

// Sets TZ for this process (and the C library's view of it) for the scope.
class CZone {
 public:
  explicit CZone(const std::string& tz) {
    const char* old = getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv("TZ", tz.c_str(), 1);
    tzset();
  }
  ~CZone() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// The local fields of each instant as `date` prints them in zone tz.
std::vector<Fields> DateFields(const vigiltest::CTestRoot& root, const std::string& tz, const std::vector<time_t>& ts) {
  std::string list;
  for (time_t t : ts) list += "@" + std::to_string(static_cast<long long>(t)) + "\n";
  const std::string path = root.Path("/instants.txt");
  EXPECT_TRUE(vigiltest::WriteFile(path, list));
  std::string out;
  EXPECT_EQ(vigiltest::RunCommand("TZ='" + tz + "' date -f '" + path + "' '+%Y %m %d %H %M %S %u'", &out), 0);
  std::istringstream in(out);
  std::vector<Fields> fields;
  Fields f;
  while (in >> f.y >> f.mo >> f.d >> f.h >> f.mi >> f.s >> f.dow) {
    f.dow = f.dow % 7 + 1;  // date's 1 = Monday .. 7 = Sunday
    fields.push_back(f);
  }
  return fields;
}

// Instants around the 2023 switches of Berlin and New York, and anchors.
std::vector<time_t> Instants() {
  std::vector<time_t> ts = {0, 951782400 /* 2000-02-29 */, 1709210096, 2147483647, 4102444800 /* 2100-01-01 */};
  const time_t switches[] = {1679792400 /* Berlin spring */, 1698541200 /* Berlin autumn */,
                             1678604400 /* New York spring */, 1699164000 /* New York autumn */};
  for (time_t sw : switches) {
    for (int offset : {-7200, -3601, -3600, -1, 0, 1, 1799, 3599, 3600, 7200}) ts.push_back(sw + offset);
  }
  return ts;
}

const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "CET-1CEST,M3.5.0,M10.5.0/3"};

TEST(DateTimeZone, FromTimeTMatchesDate) {
  if (!vigiltest::HaveTool("date")) GTEST_SKIP() << "coreutils date missing";
  vigiltest::CTestRoot root;
  const std::vector<time_t> ts = Instants();
  for (const char* tz : kZones) {
    std::vector<Fields> want = DateFields(root, tz, ts);
    ASSERT_EQ(want.size(), ts.size()) << tz;
    CZone zone(tz);
    for (size_t i = 0; i < ts.size(); ++i) {
      CDateTime dt(ts[i]);
      ASSERT_EQ(dt.GetStatus(), CDateTime::valid);
      EXPECT_EQ(FieldsOf(dt), want[i]) << tz << " @" << ts[i];
      CDateTime assigned;
      assigned = ts[i];
      EXPECT_EQ(assigned, dt);
    }
  }
}

// Local to UTC gives `date -u` of the instant, for every local time that names
// one instant (in the repeated autumn hour a local time names two).
TEST(DateTimeZone, ConvertToUniversalTimeMatchesDate) {
  if (!vigiltest::HaveTool("date")) GTEST_SKIP() << "coreutils date missing";
  vigiltest::CTestRoot root;
  const std::vector<time_t> ts = Instants();
  std::vector<Fields> utc = DateFields(root, "UTC", ts);
  ASSERT_EQ(utc.size(), ts.size());
  for (const char* tz : kZones) {
    CZone zone(tz);
    int checked = 0;
    for (size_t i = 0; i < ts.size(); ++i) {
      CDateTime local(ts[i]);
      if (CDateTime(ts[i] - 3600) == local || CDateTime(ts[i] + 3600) == local) continue;
      local.ConvertToUniversalTime();
      EXPECT_EQ(local.GetStatus(), CDateTime::valid);
      EXPECT_EQ(FieldsOf(local), utc[i]) << tz << " @" << ts[i];
      ++checked;
    }
    EXPECT_GE(checked, 39) << tz;  // only the six instants of the repeated hour are left out
  }
}

TEST(DateTimeZone, TimespecKeepsSubSeconds) {
  CZone zone("UTC");
  timespec ts{};
  ts.tv_sec = 1237124730;  // 2009-03-15 13:45:30 UTC
  ts.tv_nsec = 123456789;
  CDateTime dt;
  dt = ts;
  EXPECT_EQ(dt, CDateTime(2009, 3, 15, 13, 45, 30, 123, 456, 0));
  ts.tv_nsec = 1000000000;
  dt = ts;
  EXPECT_EQ(dt.GetStatus(), CDateTime::invalid);
  ts.tv_nsec = -1;
  dt = CDateTime();
  dt = ts;
  EXPECT_EQ(dt.GetStatus(), CDateTime::invalid);
}

// The present time comes from the clock seam, so a test can move it.
TEST(DateTimeZone, PresentTimeFollowsClock) {
  CZone zone("Europe/Berlin");
  CQvManualClock clock(1000, 0);
  CQvClockOverride use(&clock);
  clock.SetWallNs(1709208000LL * 1000000000LL + 999999999);  // 2024-02-29 12:00:00.999999999 UTC
  CDateTime now = CDateTime::GetPresentTime();
  EXPECT_EQ(now, CDateTime(2024, 2, 29, 13, 0, 0));  // whole seconds, local
  clock.Advance(45000);
  EXPECT_EQ((CDateTime::GetPresentTime() - now).GetTotalMilliSeconds(), 45000);
  clock.SetWallSeconds(-1);  // before 1970 still converts
  EXPECT_EQ(CDateTime::GetPresentTime(), CDateTime(1970, 1, 1, 0, 59, 59));
}

TEST(DateTimeZone, UnconvertibleTimeT) {
  vigiltest::CTestRoot root;
  CZone zone("UTC");
  CDateTime beyond(static_cast<time_t>(900000000000LL));  // the year 30490: converts, but past 29000
  EXPECT_EQ(beyond.GetStatus(), CDateTime::invalid);
  EXPECT_EQ(vigiltest::ReadFile(QvAssertLogPath()), "");

  CDateTime dt(2009, 1, 1, 0, 0, 0);
  LONGLONG before = static_cast<LARGE_INTEGER>(dt).QuadPart;
  dt = static_cast<time_t>(INT64_MAX);  // no calendar year holds it
  EXPECT_EQ(dt.GetStatus(), CDateTime::invalid);
  EXPECT_EQ(static_cast<LARGE_INTEGER>(dt).QuadPart, before);
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(log.find("ASSERT fail: file=base/DateTime_linux.cpp"), std::string::npos) << log;
}

}  // namespace
