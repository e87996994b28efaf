// The store checker on a store the manager wrote, then damaged: one finding
// per fault, exit status 0 only when clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/QvClock.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

// Four seconds of video on each channel, one file each.
void RecordChannels(CQvManualClock& clock, std::initializer_list<int> channels) {
  CRecordFileManager m;
  for (int ch : channels) {
    m.Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
    for (uint32_t i = 0; i < 120; ++i) {
      const PacketType t = i % 30 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      SyntheticPacket p = MakePacket(ch, i, t, 40, 30);
      m.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
      clock.Advance(40);
    }
    m.Stop(ch);
  }
}

TEST(RecordStoreCheckTest, FindsEachDamageAndExitsCleanOnlyWhenClean) {
  CScopedTimeZone tz(kZoneWithDst);
  vigiltest::CTestRoot root;
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  clock.SetWallSeconds(LocalTime(2010, 3, 4, 13, 0, 0));
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  RecordChannels(clock, {0, 1});
  const std::string tool = RECORDCHECK_BINARY;
  std::string out;
  EXPECT_EQ(0, vigiltest::RunCommand("'" + tool + "' --orphans '" + store + "'", &out)) << out;
  EXPECT_EQ("", out);
  const std::vector<std::string> files = ListChannelRecordFiles(store.c_str(), 0, false);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(0, vigiltest::RunCommand("'" + tool + "' '" + store + "/" + files[0] + "'"));

  // Damage: a garbage index line, one naming a missing file, a file with no
  // line, a torn record.log line, two starts in a row, a changed byte.
  const std::string day = store + "/20100304";
  std::string rcd = vigiltest::ReadFile(day + "/C00000.rcd");
  vigiltest::WriteFile(
      day + "/C00000.rcd",
      rcd + "garbage\n0,2010/03/04,14:00:00.000,2010/03/04,14:01:00.000,14/C00000A20100304140000000.dat\n");
  vigiltest::MakeDirs(day + "/C00003/13");
  vigiltest::WriteFile(day + "/C00003/13/C00003A20100304130000000.dat", "QVMJ");
  std::string log = vigiltest::ReadFile(day + "/record.log");
  vigiltest::WriteFile(day + "/record.log", log + "2010/03/04,13:10:00,4,1\n2010/03/04,13:11:00,4,1\n2010/03/0");
  const std::vector<std::string> other = ListChannelRecordFiles(store.c_str(), 1, false);
  ASSERT_EQ(1u, other.size());
  std::string bytes = vigiltest::ReadFile(store + "/" + other[0]);
  bytes[100] ^= 0x10;
  vigiltest::WriteFile(store + "/" + other[0], bytes);

  std::vector<std::string> findings;
  RecordCheckOptions withOrphans;
  withOrphans.orphans = true;
  EXPECT_FALSE(CheckRecordStore(store.c_str(), withOrphans, findings));
  const char* expected[] = {"1 unreadable lines", "names a missing file",  "no day index line names it",
                            "is 9 bytes, not 24", "operation 1 follows 1", "digest does not check"};
  for (const char* e : expected) {
    size_t hits = 0;
    for (const std::string& f : findings) hits += f.find(e) != std::string::npos;
    EXPECT_EQ(1u, hits) << e;
  }
  EXPECT_EQ(1, vigiltest::RunCommand("'" + tool + "' --orphans '" + store + "'", &out));
  EXPECT_EQ(findings.size(), static_cast<size_t>(std::count(out.begin(), out.end(), '\n')));
  EXPECT_EQ(2, vigiltest::RunCommand("'" + tool + "' 2>/dev/null"));
}

// Damage that leaves video unreachable is reported even without
// --orphans: an index line that ends before it starts, before its last
// picture or spans a day for seconds of video, a day-change start in its
// stop's own day, lines glued to a torn piece, and a record file no line
// names.
TEST(RecordStoreCheckTest, ReportsWhatLeavesVideoUnreachable) {
  CScopedTimeZone tz(kZoneWithDst);
  vigiltest::CTestRoot root;
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  clock.SetWallSeconds(LocalTime(2010, 3, 4, 13, 0, 0));
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  RecordChannels(clock, {0});
  const std::string day = store + "/20100304";
  const std::string rcd = vigiltest::ReadFile(day + "/C00000.rcd");
  const std::string log = vigiltest::ReadFile(day + "/record.log");
  const std::string file = ListChannelRecordFiles(store.c_str(), 0, false).at(0);
  const std::string tool = RECORDCHECK_BINARY;
  std::string out;
  ASSERT_EQ(0, vigiltest::RunCommand("'" + tool + "' '" + store + "'", &out)) << out;
  auto withEnd = [&](const char* end) {  // rcd's line with another end date and time
    std::string line = rcd;
    line.replace(2 + 24, 23, end);  // "0," and the start group come first
    return line;
  };
  struct Case {
    const char* what;
    std::string rcd, log;
    bool orphan;
    const char* finding;
    int invariant;  // the store README's number the finding reports
  } cases[] = {
      {"end before start", withEnd("2010/03/04,12:59:00.000"), log, false, "ends before it starts", 8},
      {"a day for seconds", withEnd("2010/03/05,13:00:05.000"), log, false, "is indexed over 86405 s for 4 s", 8},
      {"end before the last picture", withEnd("2010/03/04,13:00:03.000"), log, false,
       "ends 1760 ms before its last picture", 8},
      {"midnight pair in one day", rcd, log + "2010/03/04,23:59:59,5,0\n2010/03/04,00:00:00,5,1\n", false,
       "not after its stop", 5},
      {"glued index line", rcd.substr(0, 30) + rcd, log, false, "glued to a torn piece", 4},
      {"glued log line", rcd, log + "2010/03/04,13:0" + "2010/03/04,13:20:00,0,1\n", false, "glued to a torn piece", 4},
      {"an orphan", rcd, log, true, "no day index line names it", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vigiltest::WriteFile(day + "/C00000.rcd", c.rcd);
    vigiltest::WriteFile(day + "/record.log", c.log);
    const std::string orphan = day + "/C00000/13/C00000A20100304130500000.dat";
    if (c.orphan) {
      vigiltest::WriteFile(orphan, vigiltest::ReadFile(store + "/" + file));
      // Written long ago: no recorder holds it open.
      std::filesystem::last_write_time(orphan, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    EXPECT_EQ(1, vigiltest::RunCommand("'" + tool + "' '" + store + "'", &out));
    const size_t at = out.find(c.finding);
    ASSERT_NE(std::string::npos, at) << out;
    const size_t nl = out.rfind('\n', at);
    const size_t begin = nl == std::string::npos ? 0 : nl + 1;
    const std::string head = out.substr(begin, at - begin);  // the finding's line up to its text
    EXPECT_NE(std::string::npos, head.find(": invariant " + std::to_string(c.invariant) + ": ")) << out;
    std::remove(orphan.c_str());
  }
}

}  // namespace
