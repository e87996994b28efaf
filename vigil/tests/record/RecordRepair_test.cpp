// Start-up repair: stop lines for operations a crash left open, orphan
// record files completed as a normal close would have written them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "record/RecordFileManager.h"
#include "formats/RecordFileReader.h"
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

  // Records packets 0..n-1 of channel 0 from start into one file (an
  // I-frame every 25, audio now and then) and returns its path; the store
  // keeps its index line and record.log.
  std::string RecordOneFile(time_t start, uint32_t n) {
    m_clock.SetWallSeconds(start);
    CRecordFileManager m;
    m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
    for (uint32_t i = 0; i < n; ++i) {
      const PacketType t = i % 25 == 0 ? kPACKET_TYPE_I : (i % 7 == 3 ? kPACKET_TYPE_AG711 : kPACKET_TYPE_P);
      SyntheticPacket p = MakePacket(0, i, t, IsVideoPacketType(t) ? 40 : 0, 30);
      m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
      m_clock.Advance(40);
    }
    m.Stop(0);
    const std::vector<std::string> files = ListChannelRecordFiles(Store().c_str(), 0, false);
    return files.empty() ? std::string() : Store() + "/" + files.back();
  }
  // The store as a crash leaves it: the file without its tail and index
  // line, record.log without its stop line.
  std::string CrashLeftovers(time_t start, uint32_t n) {
    const std::string path = RecordOneFile(start, n);
    const std::string day = path.substr(0, path.find("/C00000/"));
    RecordFileScan scan;
    ScanRecordFile(path.c_str(), scan);
    WriteFile(path, ReadFile(path).substr(0, scan.packetsEnd));
    std::remove((day + "/C00000.rcd").c_str());
    WriteFile(day + "/record.log", ReadFile(day + "/record.log").substr(0, 24));
    return path;
  }
  std::vector<std::string> Findings(bool orphans = true) {
    std::vector<std::string> findings;
    RecordCheckOptions o;
    o.orphans = orphans;
    CheckRecordStore(Store().c_str(), o, findings);
    return findings;
  }
  static std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(i);
    return v;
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
            "2010/03/04,13:05:09,2,5\n"  // channel 2 left recording on events
            "2010/03/04,13:00:00,3,1\n"
            "2010/03/04,13:06:00,3,0\n"  // channel 3 stopped
            "2010/03/04,13:07:00,4,1\n"  // channel 4 without index lines
            "2010/0#"                    // a stray character: the reader starts again after it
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
      {"100", twin.substr(0, lastPacket + 20)},  // cut inside the last packet
      {"200", twin.substr(0, packetsEnd + 30)},  // cut inside the tail
      {"300", twin},                             // whole, without its line
      {"400", twin.substr(0, 64 + 5)},           // no whole I-frame: removed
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
  EXPECT_EQ(twin.substr(0, lastPacket),
            ReadFile(day + "/C00000/13/C00000A20100304130000100.dat").substr(0, lastPacket));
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

// A clock set back after running ahead leaves today's folder behind later
// names: the repair still finds the orphan, the open operation and a torn
// index line there.
TEST_F(RepairTest, OrphansAndOpenOperationsInAnOlderDayAreRepaired) {
  const std::string orphan = CrashLeftovers(LocalTime(2010, 3, 4, 13, 0, 0), 200);
  WriteFile(Store() + "/20100304/C00003.rcd", "3,2010/03/04,13:0");
  for (const char* later : {"20100310", "20100311"}) {
    vigiltest::MakeDirs(Store() + "/" + later);
    WriteFile(Store() + "/" + later + "/record.log",
              std::string(later).substr(0, 4) + "/03/" + std::string(later).substr(6, 2) + ",10:00:00,1,0\n");
  }
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
  CRecordFileManager m;
  m.HandleConsistency();
  EXPECT_TRUE(RecordedSequence({Store()}, 0) == Range(0, 200));
  std::vector<RecordLogEntry> log;
  ReadRecordLog((Store() + "/20100304/record.log").c_str(), log);
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(0, log[1].operation);
  const std::vector<std::string> findings = Findings();
  EXPECT_TRUE(findings.empty()) << findings[0];
}

// A file cut at run time (its close failed to sync, or a write found the
// volume full) is an orphan that the disk ticks complete once the volume
// takes the tail again, with no restart.
// A damaged piece in record.log (a file-system repair, a hand edit over the
// share, an older release's store) costs only its own line: the run a crash
// left open after it still gets its stop, and nothing the damage made up is
// taken for a run.
TEST_F(RepairTest, ADamagedPieceHidesNoRunAfterIt) {
  const struct Case {
    const char* what;
    std::string damage;
  } cases[] = {
      {"a torn line with its line feed", "2010/03/04,13:0\n"},
      {"a piece of 25 characters", "2010/03/04,13:05:300,5,1\n"},
      {"a piece of 23 characters", "2010/03/04,13:05:0,5,1\n"},
      {"a torn piece glued in front of a line", "2010/03/04,13:0"},
  };
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
  const std::string day = Store() + "/20100304";
  vigiltest::MakeDirs(day);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = "2010/03/04,13:00:00,2,1\n2010/03/04,13:01:00,2,0\n" + c.damage +
                               "2010/03/04,13:07:00,3,1\n2010/03/04,13:08:00,4,1\n2010/03/04,13:09:00,4,0\n";
    WriteFile(day + "/record.log", before);
    CRecordFileManager m;
    m.HandleConsistency();
    EXPECT_EQ(before + "2010/03/04,13:07:01,3,0\n", ReadFile(day + "/record.log"));
  }
}

TEST_F(RepairTest, AFileCutAtRunTimeIsCompletedByALaterDiskTick) {
  struct Case {
    const char* what;
    CFaultyStoreIO::Call call;
    int err;
  } cases[] = {
      {"data sync at close", CFaultyStoreIO::kDataSync, EIO},
      {"write mid-file", CFaultyStoreIO::kWrite, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : SortedNames(Store())) std::filesystem::remove_all(Store() + "/" + n);
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 13, 0, 0));
    CRecordFileManager m;
    CFaultyStoreIO io;
    bool failing = false;
    io.rule = [&](CFaultyStoreIO::Call call, const std::string& path, size_t, int* err, long*) {
      if (!failing || call != c.call || path.find(".dat") == std::string::npos) return false;
      *err = c.err;
      return true;
    };
    // Packets large enough that the write buffer goes out while recording.
    Feeder f(m, m_clock);
    f.Start(0);
    f.Run(1500, false);
    failing = true;
    f.Run(1500, false);
    f.Stop(0);
    failing = false;
    f.Start(0);  // another file on the same day: the volume writes again
    f.Run(100, false);
    f.Stop(0);
    const std::vector<uint32_t> before = RecordedSequence({Store()}, 0);
    failing = true;
    m.HandleRecycle(QvWallSeconds());  // the disk still refuses: tried again later
    EXPECT_EQ(before.size(), RecordedSequence({Store()}, 0).size());
    failing = false;
    for (int tick = 0; tick < 3; ++tick) {
      m_clock.Advance(2000);
      m.HandleRecycle(QvWallSeconds());
    }
    // Every packet on disk is indexed now; only those the refused writes
    // held are missing.
    std::vector<uint32_t> got = RecordedSequence({Store()}, 0);
    EXPECT_EQ(RecordedSequence({Store()}, 0, true).size(), got.size());
    EXPECT_GT(got.size(), before.size());
    const std::vector<std::string> findings = Findings();
    EXPECT_TRUE(findings.empty()) << findings[0];
  }
}

// The disk is mounted after the daemon started (a file-system check ran
// first): before anything is recorded on it, the operation a power cut left
// open is closed and its torn record.log piece cannot glue to the next line;
// its orphan is completed at the next disk tick.
TEST_F(RepairTest, AVolumeMountedAfterStartUpIsRepairedBeforeItIsWritten) {
  CrashLeftovers(LocalTime(2010, 3, 4, 13, 0, 0), 200);
  const std::string log = Store() + "/20100304/record.log";
  WriteFile(log, ReadFile(log) + "2010/03/04,13:0");  // a torn append
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
  CRecordFileManager m;
  m.HandleConsistency();  // no disk yet
  Feeder f(m, m_clock);
  f.Start(0);
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
  f.Run(200, false, [&] { m.HandleRecycle(QvWallSeconds()); });
  f.Stop(0);
  std::vector<uint32_t> got = RecordedSequence({Store()}, 0);
  EXPECT_EQ(200u + f.Expected(0).size(), got.size());
  std::vector<RecordLogEntry> entries;
  int bad = 0;
  ReadRecordLog(log.c_str(), entries, &bad);
  EXPECT_EQ(0, bad);
  const std::vector<std::string> findings = Findings();
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
}

// The disk tick has found the late volume (it is the current root now) and
// a camera's first I-frame reaches the store before the tick's own repair:
// the receiver must run that repair itself, or its start line follows the
// start the crash left open and the repair then takes the channel for one
// of its own.
TEST_F(RepairTest, ARecordingThatBeatsTheDiskTickToALateVolumeRepairsItFirst) {
  CrashLeftovers(LocalTime(2010, 3, 4, 13, 0, 0), 200);
  const std::string log = Store() + "/20100304/record.log";
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
  CRecordFileManager m;
  m.HandleConsistency();  // no disk yet
  Feeder f(m, m_clock);
  f.Start(0);
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
  ASSERT_TRUE(m.Storage().UpdateLocation());  // the tick's check, its repair still to come
  f.Run(100, false);
  m.HandleRecycle(QvWallSeconds());
  f.Run(100, false);
  f.Stop(0);
  std::vector<RecordLogEntry> entries;
  ReadRecordLog(log.c_str(), entries);
  std::vector<int> ops;
  for (const RecordLogEntry& e : entries) {
    if (e.channel == 0) ops.push_back(e.operation);
  }
  EXPECT_TRUE((ops == std::vector<int>{1, 0, 1, 0})) << ops.size() << " lines for channel 0";
  ASSERT_EQ(4u, entries.size());
  EXPECT_TRUE(entries[1].time < entries[2].time);  // the crash's stop comes before the new start
  const std::vector<std::string> findings = Findings();
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
}

// The late volume the other way round: the disk tick finds it before any
// camera's file, and the run's first line there follows the crash's stop,
// whether the recording was asked for while there was no disk or only once
// the disk was there, and also when its schedule switches to event
// recording before its first file (the switch's pair is the run's first
// line) or while the disk is there but not yet repaired.
TEST_F(RepairTest, ALateVolumeTheDiskTickFindsFirstIsRepairedBeforeTheRunWritesThere) {
  enum Order { kAskedBeforeTheDisk, kAskedAfterTheDisk, kSwitchedBeforeTheTick };
  for (const Order order : {kAskedBeforeTheDisk, kAskedAfterTheDisk, kSwitchedBeforeTheTick}) {
    SCOPED_TRACE(order == kAskedBeforeTheDisk  ? "asked before the disk"
                 : order == kAskedAfterTheDisk ? "asked after the disk"
                                               : "switched to events before the tick");
    for (const std::string& n : SortedNames(Store())) std::filesystem::remove_all(Store() + "/" + n);
    CrashLeftovers(LocalTime(2010, 3, 4, 13, 0, 0), 200);
    const std::string log = Store() + "/20100304/record.log";
    m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
    CRecordFileManager m;
    m.HandleConsistency();  // no disk yet
    Feeder f(m, m_clock);
    if (order != kAskedAfterTheDisk) f.Start(0);
    m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
    if (order == kSwitchedBeforeTheTick) {
      ASSERT_TRUE(m.Storage().UpdateLocation());  // the tick's check, its repair still to come
      SchedSlice events;
      events.Reset();
      events.operation = kSCHEDULE_OPERATION_RECORD_ON_EVENT;
      ASSERT_TRUE(m.SwitchOperation(0, &events));
    }
    m.HandleRecycle(QvWallSeconds());
    if (order == kAskedAfterTheDisk) f.Start(0);
    f.Run(100, false);
    m_clock.Advance(2000);
    m.HandleRecycle(QvWallSeconds());
    f.Run(100, false);
    f.Stop(0);
    std::vector<RecordLogEntry> entries;
    ReadRecordLog(log.c_str(), entries);
    std::vector<int> ops;
    for (const RecordLogEntry& e : entries) {
      if (e.channel == 0) ops.push_back(e.operation);
    }
    ASSERT_GE(ops.size(), 4u) << ::testing::PrintToString(ops);
    EXPECT_EQ(0, ops[1]) << "the crash's stop first: " << ::testing::PrintToString(ops);
    for (size_t i = 0; i < ops.size(); ++i)
      EXPECT_EQ(i % 2 == 1, ops[i] == 0) << "line " << i << " of " << ::testing::PrintToString(ops);
    const std::vector<std::string> findings = Findings();
    EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
  }
}

// A USB disk or cable that flaps drops out during the late repair its
// return set off, at the repair's first record.log append (its stop for
// the crashed run) or its second (the run's start it held, a schedule
// switch's pair behind it), once or three times over: the repair runs again, whole and in order, when the disk is
// back, and record.log ends clean.
TEST_F(RepairTest, ALateRepairThatLosesItsDiskRunsWholeWhenTheDiskIsBack) {
  const char* const kVolume = "/mnt/HD/HD_a2/VIDEODATA";
  const struct {
    const char* what;
    int goneAt;  // the repair's record.log append the disk drops out at
    int flaps;
  } cases[] = {
      {"gone at the first append", 1, 1},
      {"gone at the second append", 2, 1},
      {"gone at the first append, three times", 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : SortedNames(Store())) std::filesystem::remove_all(Store() + "/" + n);
    DiscardPendingStoreLines();
    CrashLeftovers(LocalTime(2010, 3, 4, 13, 0, 0), 200);
    const std::string log = Store() + "/20100304/record.log";
    m_root.SetVolume(kVolume, "");
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 14, 0, 0));
    CRecordFileManager m;
    m.HandleConsistency();  // no disk yet
    Feeder f(m, m_clock);
    f.Start(0);
    int flaps = 0, appends = 0;
    CFaultyStoreIO io;
    io.rule = [&](CFaultyStoreIO::Call call, const std::string& path, size_t, int* err, long*) {
      if (call != CFaultyStoreIO::kOpen || path != log || flaps == c.flaps || ++appends != c.goneAt) return false;
      ++flaps;
      m_root.SetVolume(kVolume, "");
      *err = ENOENT;
      return true;
    };
    for (int back = 0; back <= c.flaps; ++back) {
      m_root.SetVolume(kVolume, m_root.VolumeDir());
      appends = 0;
      ASSERT_TRUE(m.Storage().UpdateLocation());  // the tick's check, its repair still to come
      f.Run(50, false);                           // the run's lines wait for the repair
      if (back == 0) {
        // A switch to event recording: its pair waits behind the start.
        SchedSlice events;
        events.Reset();
        events.operation = kSCHEDULE_OPERATION_RECORD_ON_EVENT;
        ASSERT_TRUE(m.SwitchOperation(0, &events));
      }
      m.HandleRecycle(QvWallSeconds());  // the repair, the disk dropping out in it
      m.HandleRecycle(QvWallSeconds());  // the next tick, the disk still gone or back
    }
    EXPECT_EQ(c.flaps, flaps);
    f.Run(50, false);
    f.Stop(0);
    m.HandleRecycle(QvWallSeconds());
    std::vector<RecordLogEntry> entries;
    int bad = 0;
    ReadRecordLog(log.c_str(), entries, &bad);
    std::vector<int> ops;
    for (const RecordLogEntry& e : entries) ops.push_back(e.channel * 10 + e.operation);
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 5, 0}), ops);
    EXPECT_EQ(0, bad);
    const std::vector<std::string> findings = Findings();
    EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
  }
}

// The late volume after a crash in the second of two five-minute files
// (the second left open, record.log ending in 1), with record.log whole or
// torn, the second file cut at its last packet or whole with its tail (the
// crash came between the tail and the index line, or the volume went away
// there under this same process, which then never wrote the stop), and the
// disk tick before the run's start, between its start and its first file,
// or after its first file: record.log alternates and the crashed run ends
// at its last picture, as when the volume is there at start-up.
TEST_F(RepairTest, ALateVolumeEndsTheCrashedRunAtItsLastPicture) {
  enum Tick { kMountedAtStart, kStartedBeforeTheDisk, kBeforeTheStart, kAfterTheStart, kAfterTheFirstFile };
  enum Cut { kAtThePackets, kAfterTheTail, kVolumeGoneAfterTheTail };
  auto crash = [&](bool torn, Cut cut) {
    for (const std::string& n : SortedNames(Store())) std::filesystem::remove_all(Store() + "/" + n);
    // Six minutes on channel 0 from 10:00:00: two files, the second cut off
    // by the power cut with its index line and the stop never written.
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 10, 0, 0));
    {
      CRecordFileManager m;
      m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
      for (uint32_t i = 0; i < 6 * 60 * 25; ++i) {
        const PacketType t = i % 25 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
        SyntheticPacket p = MakePacket(0, i, t, 40, 30);
        m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
        m_clock.Advance(40);
      }
      // The disk gone as the file closes: its tail still goes through the
      // open file, its index line and the stop no longer reach the disk.
      if (cut == kVolumeGoneAfterTheTail) m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
      m.Stop(0);
    }
    if (cut == kVolumeGoneAfterTheTail) {
      EXPECT_FALSE(std::filesystem::exists(Store() + "/20100304")) << "a day folder made on the system disk";
      std::filesystem::remove_all(Store());
      m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
    }
    const std::vector<std::string> files = ListChannelRecordFiles(Store().c_str(), 0, true);
    ASSERT_EQ(2u, files.size());
    const std::string second = Store() + "/" + files.back();
    const std::string day = Store() + "/20100304";
    RecordFileScan scan;
    ASSERT_TRUE(ScanRecordFile(second.c_str(), scan));
    if (cut == kAtThePackets) WriteFile(second, ReadFile(second).substr(0, scan.packetsEnd));
    if (cut == kVolumeGoneAfterTheTail) {
      // Left so by the disk's going, not by the edits below.
      EXPECT_EQ("2010/03/04,10:00:00,0,1\n", ReadFile(day + "/record.log"));
      const std::string index = ReadFile(day + "/C00000.rcd");
      EXPECT_EQ(1, std::count(index.begin(), index.end(), '\n'));
    }
    const std::string rcd = ReadFile(day + "/C00000.rcd");
    WriteFile(day + "/C00000.rcd", rcd.substr(0, rcd.find('\n') + 1));
    ASSERT_EQ(0u, ReadFile(day + "/record.log").find("2010/03/04,10:00:00,0,1\n"));
    WriteFile(day + "/record.log", std::string("2010/03/04,10:00:00,0,1\n") + (torn ? "2010/03/04,10:0" : ""));
  };
  // Down two minutes with record.log whole or torn, or an hour; the last
  // file cut or whole.
  const struct {
    bool torn;
    int hour, minute;  // of the restart
    const char* start;
    Cut cut;
  } downs[] = {{false, 10, 8, "10:08:00", kAtThePackets},
               {true, 10, 8, "10:08:00", kAtThePackets},
               {true, 11, 6, "11:06:00", kAtThePackets},
               {false, 10, 8, "10:08:00", kAfterTheTail},
               {false, 10, 8, "10:08:00", kVolumeGoneAfterTheTail}};
  for (const auto& down : downs) {
    for (const Tick tick :
         {kMountedAtStart, kStartedBeforeTheDisk, kBeforeTheStart, kAfterTheStart, kAfterTheFirstFile}) {
      const char* const cutText[] = {"", "tail written, ", "volume gone after the tail, "};
      SCOPED_TRACE(std::string(down.torn ? "torn, " : "whole, ") + cutText[down.cut] + "restart at " + down.start +
                   ", " +
                   (tick == kMountedAtStart         ? "mounted at start-up"
                    : tick == kStartedBeforeTheDisk ? "started before the disk, then the tick"
                    : tick == kBeforeTheStart       ? "tick before the start"
                    : tick == kAfterTheStart        ? "tick after the start"
                                                    : "tick after the first file"));
      m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
      crash(down.torn, down.cut);
      if (tick != kMountedAtStart) m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
      m_clock.SetWallSeconds(LocalTime(2010, 3, 4, down.hour, down.minute, 0));
      CRecordFileManager m;
      m.HandleConsistency();
      Feeder f(m, m_clock);
      if (tick == kStartedBeforeTheDisk) f.Start(0);
      m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
      if (tick == kBeforeTheStart || tick == kStartedBeforeTheDisk) m.HandleRecycle(QvWallSeconds());
      if (tick != kStartedBeforeTheDisk) f.Start(0);
      if (tick == kAfterTheStart) m.HandleRecycle(QvWallSeconds());
      f.Run(100, false);
      if (tick == kAfterTheFirstFile) m.HandleRecycle(QvWallSeconds());
      f.Run(100, false);
      m_clock.Advance(2000);
      m.HandleRecycle(QvWallSeconds());
      f.Stop(0);

      std::vector<RecordLogEntry> entries;
      int bad = 0;
      ReadRecordLog((Store() + "/20100304/record.log").c_str(), entries, &bad);
      EXPECT_EQ(0, bad);
      std::string lines;
      for (const RecordLogEntry& e : entries) {
        char text[32];
        snprintf(text, sizeof(text), "%02d:%02d:%02d %d %d, ", e.time.hour, e.time.minute, e.time.second, e.channel,
                 e.operation);
        lines += text;
      }
      EXPECT_EQ(0u, lines.find(std::string("10:00:00 0 1, 10:06:00 0 0, ") + down.start + " 0 1, ")) << lines;
      EXPECT_EQ(4u, entries.size()) << lines;
      EXPECT_EQ(0, entries.back().operation) << lines;
      EXPECT_EQ(6 * 60 * 25 + f.Expected(0).size(), RecordedSequence({Store()}, 0).size());
      const std::vector<std::string> findings = Findings();
      EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
    }
  }
}

// A volume mounted after start-up (a file-system check ran first) with
// thirty days of nine channels on it and a crash left open: its scan runs
// on the disk tick, so each channel's first picture there is handed over at
// once, however long the scan takes, and what the channels write while it
// runs (new files, files closed) is never taken for an orphan of the crash.
TEST_F(RepairTest, ALateVolumesScanHoldsUpNoReceiver) {
  const std::string sample = ReadFile(RecordOneFile(LocalTime(2010, 1, 1, 0, 0, 0), 25));
  ASSERT_FALSE(sample.empty());
  for (int day = 1; day <= 30; ++day) {
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      std::string index;
      for (int hour = 0; hour < 24; ++hour) {
        RcdEntry e;
        e.channel = ch;
        e.start = RecordTime::FromTimeT(LocalTime(2010, 1, day, hour, 0, 0), 0);
        e.end = AddMilliseconds(e.start, 1000);
        e.hour = hour;
        e.fileName = RecordFileName(ch, e.start).c_str();
        const std::string dayFolder = Store() + "/" + DayFolderName(e.start).c_str();
        vigiltest::MakeDirs(dayFolder + "/" + e.RelativePath().substr(0, e.RelativePath().rfind('/')));
        WriteFile(dayFolder + "/" + e.RelativePath(), sample);
        index += FormatRcdLine(e).c_str();
      }
      WriteFile(
          DayIndexPath(
              Store() + "/" + DayFolderName(RecordTime::FromTimeT(LocalTime(2010, 1, day, 0, 0, 0), 0)).c_str(), ch),
          index);
    }
  }
  CrashLeftovers(LocalTime(2010, 1, 31, 13, 0, 0), 200);
  const std::string log = Store() + "/20100131/record.log";
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  m_clock.SetWallSeconds(LocalTime(2010, 1, 31, 14, 0, 0));
  CRecordFileManager m;
  m.HandleConsistency();  // no disk yet
  Feeder f(m, m_clock);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) f.Start(ch);
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
  ASSERT_TRUE(m.Storage().UpdateLocation());  // the tick's check, its repair still to come

  // Every channel's first picture there at once, as nine receivers would.
  std::vector<double> ms(MAX_NUM_OF_IPCAM);
  std::vector<std::thread> receivers;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    receivers.emplace_back([&, ch] {
      const auto t0 = std::chrono::steady_clock::now();
      f.Packet(ch, kPACKET_TYPE_I, 40);
      ms[ch] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    });
  }
  for (std::thread& t : receivers) t.join();
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_LT(ms[ch], 50.0) << "channel " << ch;

  // The tick's repair while the channels record on, a file closing now
  // and then.
  std::atomic<bool> repaired{false};
  std::thread tick([&] {
    m.HandleRecycle(QvWallSeconds());
    repaired = true;
  });
  for (int round = 0; !repaired || round < 40; ++round) {
    f.Run(5, false);
    if (round % 8 == 7) f.Lost(round / 8 % MAX_NUM_OF_IPCAM);
  }
  tick.join();
  f.Run(100, false);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) f.Stop(ch);

  std::vector<RecordLogEntry> entries;
  ReadRecordLog(log.c_str(), entries);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    std::vector<int> ops;
    for (const RecordLogEntry& e : entries)
      if (e.channel == ch) ops.push_back(e.operation);
    // The crash's stop first on channel 0; then the run's start and stop.
    EXPECT_EQ(ch == 0 ? std::vector<int>({1, 0, 1, 0}) : std::vector<int>({1, 0}), ops)
        << ::testing::PrintToString(ops);
  }
  const std::vector<std::string> findings = Findings();
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
  for (int day = 1; day <= 30; ++day) {
    char name[16];
    snprintf(name, sizeof(name), "201001%02d", day);
    std::filesystem::remove_all(Store() + "/" + name);
  }
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    std::vector<uint32_t> want = ch == 0 ? Range(0, 200) : std::vector<uint32_t>();
    want.insert(want.end(), f.Expected(ch).begin(), f.Expected(ch).end());
    // By start: the repair names the crash's file after files of the run
    // that closed while it ran.
    const std::vector<uint32_t> got = RecordedSequence({Store()}, ch, false, nullptr, true);
    EXPECT_TRUE(want == got) << "every packet once, in order: " << want.size() << " wanted, " << got.size() << " got";
  }
}

// A damaged packet header inside an orphan (a bad sector, blocks written out
// of order) costs only that packet: the walk resynchronises at the next
// header, and the bytes it cannot place are kept in a side file.
TEST_F(RepairTest, ADamagedOrphanKeepsEveryReadablePacket) {
  const std::string twinPath = RecordOneFile(LocalTime(2010, 3, 4, 13, 0, 0), 400);
  RecordFileScan scan;
  ASSERT_TRUE(ScanRecordFile(twinPath.c_str(), scan));
  ASSERT_EQ(400u, scan.packets.size());
  const std::string twin = ReadFile(twinPath).substr(0, scan.packetsEnd);
  auto packetBytes = [&](size_t i) { return scan.packets[i].headerSize + scan.packets[i].size; };
  struct Case {
    const char* what;
    size_t damaged;  // packet whose header is overwritten
    char fill;
    std::vector<uint32_t> kept;
    size_t asideBytes;
  } cases[] = {
      {"zeroed header at packet 100 of 400", 100, '\0', Range(0, 100), packetBytes(100)},
      {"garbled header at packet 300", 300, '\x5A', Range(0, 300), packetBytes(300)},
      {"the first I-frame's header", 0, '\0', Range(25, 400), 0},
  };
  for (uint32_t i = 101; i < 400; ++i) cases[0].kept.push_back(i);
  for (uint32_t i = 301; i < 400; ++i) cases[1].kept.push_back(i);
  for (size_t i = 0; i < 25; ++i) cases[2].asideBytes += packetBytes(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((Store() + "/20100304/C00000.rcd").c_str());
    std::string bytes = twin;
    for (size_t k = 0; k < 12; ++k) bytes[scan.packets[c.damaged].pos + k] = c.fill;
    WriteFile(twinPath, bytes);
    std::remove((twinPath + ".unreadable").c_str());
    CRecordFileManager m;
    m.HandleConsistency();
    EXPECT_TRUE(RecordedSequence({Store()}, 0) == c.kept);
    EXPECT_EQ(c.asideBytes, ReadFile(twinPath + ".unreadable").size());
    std::vector<RcdEntry> index;
    ReadDayIndex((Store() + "/20100304/C00000.rcd").c_str(), index);
    ASSERT_EQ(1u, index.size());
    RecordFileScan repaired;
    ASSERT_TRUE(ScanRecordFile(twinPath.c_str(), repaired));
    EXPECT_TRUE(AddMilliseconds(index[0].start, ScanVideoTime(repaired)) == index[0].end);
    const std::vector<std::string> findings = Findings();
    EXPECT_TRUE(findings.empty()) << findings[0];
  }
}

}  // namespace
