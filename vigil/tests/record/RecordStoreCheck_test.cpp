// The store checker on a store the manager wrote, then damaged: one finding
// per fault, exit status 0 only when clean.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/QvClock.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

TEST(RecordStoreCheckTest, FindsEachDamageAndExitsCleanOnlyWhenClean) {
  CScopedTimeZone tz(kZoneWithDst);
  vigiltest::CTestRoot root;
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  clock.SetWallSeconds(LocalTime(2010, 3, 4, 13, 0, 0));
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  {
    CRecordFileManager m;
    for (int ch : {0, 1}) {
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
  vigiltest::WriteFile(day + "/C00000.rcd",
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
  const char* expected[] = {"1 unreadable lines", "names a missing file", "no day index line names it",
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

}  // namespace
