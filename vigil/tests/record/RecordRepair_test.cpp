// Start-up repair: stop lines for operations a crash left open, orphan
// record files completed as a normal close would have written them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "record/RecordFileManager.h"
#include "record/RecordFileReader.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

class RepairTest : public ::testing::Test {
 protected:
  RepairTest() : m_tz(kZoneWithDst), m_clockOverride(&m_clock) {}
  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }
  // Every file of the store with its bytes.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    std::vector<std::string> stack{""};
    while (!stack.empty()) {
      const std::string rel = stack.back();
      stack.pop_back();
      std::vector<std::string> names;
      if (QvListDir((Store() + rel).c_str(), names)) {
        for (const std::string& n : names) stack.push_back(rel + "/" + n);
      } else {
        files[rel] = ReadFile(Store() + rel);
      }
    }
    return files;
  }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
};

TEST_F(RepairTest, OpenOperationsGetAStopLineAfterTheLastTimeTheStoreShows) {
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
  const std::string day = Store() + "/20100304";
  vigiltest::MakeDirs(day);
  WriteFile(day + "/record.log",
            "2010/03/04,13:00:00,2,1\n"
            "2010/03/04,13:05:09,2,5\n"   // channel 2 left recording on events
            "2010/03/04,13:00:00,3,1\n"
            "2010/03/04,13:06:00,3,0\n"   // channel 3 stopped
            "2010/03/04,13:07:00,4,1\n"   // channel 4 without index lines
            "2010/0#"                     // a stray character: the reader starts again after it
            "2010/03/04,13:20:00,6,5\n");
  WriteFile(day + "/C00002.rcd",
            "2,2010/03/04,13:00:00.000,2010/03/04,13:05:00.000,13/C00002A20100304130000000.dat\n"
            "2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00002A20100304130509120.dat\n"
            "garbage line\n");
  const std::string before = ReadFile(day + "/record.log");
  CRecordFileManager m;
  m.HandleConsistency();
  EXPECT_EQ(before +
                "2010/03/04,13:10:12,2,0\n"
                "2010/03/04,13:07:01,4,0\n"
                "2010/03/04,13:20:01,6,0\n",
            ReadFile(day + "/record.log"));
  m.HandleConsistency();  // nothing is open any more
  EXPECT_EQ(before + "2010/03/04,13:10:12,2,0\n2010/03/04,13:07:01,4,0\n2010/03/04,13:20:01,6,0\n",
            ReadFile(day + "/record.log"));
}

TEST_F(RepairTest, AStopLineIsNeverDatedAfterTheRepair) {
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 13, 5, 9));
  const std::string day = Store() + "/20100304";
  vigiltest::MakeDirs(day);
  WriteFile(day + "/record.log", "2010/03/04,13:05:09,1,1\n");
  CRecordFileManager m;
  m.HandleConsistency();
  EXPECT_EQ("2010/03/04,13:05:09,1,1\n2010/03/04,13:05:09,1,0\n", ReadFile(day + "/record.log"));
}

TEST_F(RepairTest, AnEmptyStoreIsLeftAlone) {
  CRecordFileManager m;
  m.HandleConsistency();
  std::vector<std::string> names;
  QvListDir(Store().c_str(), names);
  EXPECT_TRUE(names.empty());
}

// Orphans cut mid-packet, mid-tail, or whole without their line come out
// byte for byte as the twin a normal close wrote.
TEST_F(RepairTest, OrphansAreCompletedAsANormalCloseWouldHave) {
  const time_t start = LocalTime(2010, 3, 4, 13, 0, 0);
  m_clock.SetWallSeconds(start);
  g_CameraID.Set(0, "10000");
  std::vector<SyntheticPacket> packets;
  {
    CRecordFileManager m;
    m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
    for (uint32_t i = 0; i < 200; ++i) {
      const PacketType t = i % 25 == 0 ? kPACKET_TYPE_I : (i % 7 == 3 ? kPACKET_TYPE_AG711 : kPACKET_TYPE_P);
      SyntheticPacket p = MakePacket(0, i, t, IsVideoPacketType(t) ? 40 : 0, 30);
      m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
      m_clock.Advance(40);
    }
    // The crash: the channel's file is still open, record.log ends in 1.
    m.Stop(0);
  }
  g_CameraID.Set(0, "");
  const std::string day = Store() + "/20100304";
  const std::string twinRel = "C00000/13/C00000A20100304130000000.dat";
  const std::string twin = ReadFile(day + "/" + twinRel);
  RecordFileScan scan;
  ASSERT_TRUE(ScanRecordFile((day + "/" + twinRel).c_str(), scan));
  const size_t packetsEnd = scan.packetsEnd;
  const size_t lastPacket = scan.packets.back().pos;
  // Remove the stop line to play the crash.
  std::string log = ReadFile(day + "/record.log");
  WriteFile(day + "/record.log", log.substr(0, 24));
  struct Orphan {
    const char* ms;
    std::string bytes;
  } orphans[] = {
      {"100", twin.substr(0, lastPacket + 20)},   // cut inside the last packet
      {"200", twin.substr(0, packetsEnd + 30)},   // cut inside the tail
      {"300", twin},                              // whole, without its line
      {"400", twin.substr(0, 64 + 5)},            // no whole I-frame: removed
  };
  for (const Orphan& o : orphans) WriteFile(day + "/C00000/13/C00000A20100304130000" + o.ms + ".dat", o.bytes);

  m_clock.SetWallSeconds(start + 3600);
  CRecordFileManager m;
  m.HandleConsistency();
  EXPECT_EQ(twin, ReadFile(day + "/C00000/13/C00000A20100304130000200.dat"));
  EXPECT_EQ(twin, ReadFile(day + "/C00000/13/C00000A20100304130000300.dat"));
  EXPECT_FALSE(vigiltest::FileExists(day + "/C00000/13/C00000A20100304130000400.dat"));
  // Cut inside its last packet: the packets before it, with their own tail.
  RecordFileScan cut;
  ASSERT_TRUE(ScanRecordFile((day + "/C00000/13/C00000A20100304130000100.dat").c_str(), cut));
  EXPECT_EQ(scan.packets.size() - 1, cut.packets.size());
  EXPECT_EQ(twin.substr(0, lastPacket), ReadFile(day + "/C00000/13/C00000A20100304130000100.dat").substr(0, lastPacket));
  // Their index lines end at their start plus their video time.
  std::vector<RcdEntry> index;
  ReadDayIndex((day + "/C00000.rcd").c_str(), index);
  ASSERT_EQ(4u, index.size());
  EXPECT_EQ(twinRel, index[0].RelativePath());
  const RecordFileScan* scans[] = {&cut, &scan, &scan};
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(AddMilliseconds(index[i].start, ScanVideoTime(*scans[i - 1])) == index[i].end) << i;
  }
  std::vector<RecordLogEntry> entries;
  ReadRecordLog((day + "/record.log").c_str(), entries);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(0, entries.back().operation);

  std::vector<std::string> findings;
  RecordCheckOptions o;
  o.orphans = true;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), o, findings)) << findings[0];
  const auto before = Snapshot();
  m.HandleConsistency();
  EXPECT_TRUE(before == Snapshot());
}

}  // namespace
