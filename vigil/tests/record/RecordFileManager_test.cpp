// The record file manager on a moved clock: continuous recording of nine
// channels through splits, day changes, clock steps, a root change, stops
// and lost connections; failures of the disk; bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/DataCallback.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

class RecordManagerTest : public ::testing::Test {
 protected:
  RecordManagerTest() : m_tz(kZoneWithDst), m_clockOverride(&m_clock) {}

  void SetWall(time_t t, int ms = 0) { m_clock.SetWallNs(static_cast<int64_t>(t) * 1000000000LL + ms * 1000000LL); }
  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }
  std::vector<std::string> Findings(const std::string& root) {
    std::vector<std::string> f;
    RecordCheckOptions o;
    o.orphans = true;
    CheckRecordStore(root.c_str(), o, f);
    return f;
  }
  std::vector<RecordLogEntry> Log(const std::string& root, const char* day, int ch) {
    std::vector<RecordLogEntry> all, mine;
    ReadRecordLog((root + "/" + day + "/record.log").c_str(), all);
    for (const RecordLogEntry& e : all) {
      if (e.channel == ch) mine.push_back(e);
    }
    return mine;
  }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
};

// Nine channels through midnight, the end of summer time, a backward clock
// step, a codec change, a root change, Stop/Start and a lost connection:
// each channel's indexed files hold exactly the packets taken, in order.
TEST_F(RecordManagerTest, NineChannelsKeepEveryPacketAcrossEveryFileChange) {
  ASSERT_FALSE(m_root.VolumeDir().empty());
  SetWall(LocalTime(2010, 10, 30, 23, 57, 0));
  CRecordFileManager m;
  Feeder f(m, m_clock);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) f.Start(ch);
  f.Run(6000);  // four minutes, through midnight

  for (int ch : {0, 8}) {
    const std::vector<RecordLogEntry> before = Log(Store(), "20101030", ch);
    ASSERT_EQ(2u, before.size());
    EXPECT_EQ(1, before[0].operation);
    EXPECT_EQ(0, before[1].operation);
    EXPECT_EQ(235959L, before[1].time.hour * 10000L + before[1].time.minute * 100 + before[1].time.second);
    const std::vector<RecordLogEntry> after = Log(Store(), "20101031", ch);
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(1, after[0].operation);
    EXPECT_EQ(0, after[0].time.hour * 3600 + after[0].time.minute * 60 + after[0].time.second);
  }

  // Summer time ends at 03:00: the local hour 02 comes twice.
  SetWall(LocalTime(2010, 10, 31, 2, 50, 0, 1));
  f.Run(24000);  // 16 minutes: splits every five minutes of video
  // A backward step of the wall clock.
  m_clock.SetWallNs(m_clock.WallNs() - 150LL * 1000000000LL);
  f.Run(3000);
  // A codec change on channel 4.
  std::vector<BYTE> h264 = StreamHeader("H264");
  m.SetFileHeader(4, h264.data(), 64);
  f.Run(1500);
  // Stop/Start and a lost connection in the middle of a group of pictures.
  f.Stop(2);
  f.Run(300);
  f.Start(2);
  f.Lost(3);
  f.Run(1500);
  // A new root.
  const std::string other = m_root.MakeVolume();
  m.Storage().SetRoots({QvString(other.c_str())});
  m.NotifyLocationChanged();
  f.Run(1500);
  m.StopAll();

  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    SCOPED_TRACE(ch);
    const std::vector<uint32_t> got = RecordedSequence({Store(), other}, ch);
    ASSERT_EQ(f.Expected(ch).size(), got.size());
    EXPECT_TRUE(got == f.Expected(ch));
    // The root change: 0 under the old root, the operation under the new one.
    std::vector<std::string> days;
    QvListDir(other.c_str(), days);
    ASSERT_EQ(1u, days.size());
    const std::vector<RecordLogEntry> moved = Log(other, days[0].c_str(), ch);
    ASSERT_EQ(2u, moved.size());
    EXPECT_EQ(1, moved[0].operation);
    EXPECT_EQ(0, moved[1].operation);
    const std::vector<RecordLogEntry> old = Log(Store(), days[0].c_str(), ch);
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(0, old.back().operation);
  }
  for (const std::string& root : {Store(), other}) {
    const std::vector<std::string> findings = Findings(root);
    EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
  }
  // The file before the codec change is MPEG-4, the one after it H.264.
  std::vector<std::string> files = ListChannelRecordFiles(Store().c_str(), 4, false);
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ("QVM4", vigiltest::ReadFile(Store() + "/" + files.front()).substr(0, 4));
  EXPECT_EQ("H264", vigiltest::ReadFile(Store() + "/" + files.back()).substr(0, 4));
}

// I-frames every 2000 ms: the one at 300000 ms stays in the file, the next
// one begins a new file.
TEST_F(RecordManagerTest, FiveMinutesOfVideoExactlyDoNotSplit) {
  SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
  CRecordFileManager m;
  Feeder f(m, m_clock);
  f.Start(0);
  for (int i = 0; i <= 7600; ++i) {
    f.Packet(0, i % 50 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P, i == 0 ? 0 : 40);
    m_clock.Advance(40);
  }
  m.Stop(0);
  const std::vector<std::string> files = ListChannelRecordFiles(Store().c_str(), 0, false);
  ASSERT_EQ(2u, files.size());
  CQvFileTail tail;
  ASSERT_TRUE(LoadTailBackward((Store() + "/" + files[0]).c_str(), tail));
  std::vector<IFrameInfo> index;
  ASSERT_TRUE(tail.GetIFrameInfo(index));
  EXPECT_EQ(151u, index.size());
  EXPECT_EQ(300000u, index.back().time_stamp);
  EXPECT_TRUE(RecordedSequence({Store()}, 0) == f.Expected(0));
  EXPECT_TRUE(Findings(Store()).empty());
}

// A camera that codes each key picture as four slices 1 ms apart, each
// typed I: whatever cuts the file (the five-minute span reached between two
// slices, a start in the middle of a key picture, a new root), every file
// begins at a key picture's first slice and nothing after it is lost.
TEST_F(RecordManagerTest, EveryFileBeginsAtAKeyPicturesFirstSlice) {
  struct Case {
    const char* name;
    int firstSlice;     // the first packet fed is this slice of picture 0
    int pictures;       // 40 ms apart; a key picture every 50
    int newRootBefore;  // the root changes after the first slice of this picture (-1: never)
  };
  const Case cases[] = {
      {"the span reached between two slices", 0, 7600, -1},
      {"a start in the middle of a key picture", 2, 120, -1},
      {"a new root in the middle of a key picture", 0, 120, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::CTestRoot root;
    const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
    SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
    std::string other;
    uint32_t fed = 0;
    {
      CRecordFileManager m;
      std::vector<BYTE> h264 = StreamHeader("H264");
      m.SetFileHeader(0, h264.data(), 64);
      ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
      bool taking = false;  // the packets from the first key picture's first slice on
      auto feed = [&](bool key, int slice, DWORD delta) {
        // 00 00 00 01, an IDR or non-IDR slice, first_mb_in_slice 0 (a 1 bit) or not.
        std::vector<BYTE> payload = {0, 0, 0, 1, BYTE(key ? 0x65 : 0x41), BYTE(slice == 0 ? 0x88 : 0x40)};
        payload.resize(64, 0x5A);
        const PacketType type = key ? kPACKET_TYPE_I : kPACKET_TYPE_P;
        ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(type), delta, static_cast<DWORD>(payload.size())};
        BYTE head[12];
        memcpy(head, &h, 12);
        m.HandlePacket(0, head, 12, payload.data(), static_cast<int>(payload.size()), type, FALSE, 0);
        taking = taking || (key && slice == 0);
        fed += taking;
        m_clock.Advance(delta);
      };
      for (int pic = 0; pic < c.pictures; ++pic) {
        const bool key = pic % 50 == 0;
        for (int slice = pic == 0 ? c.firstSlice : 0; slice < (key ? 4 : 1); ++slice) {
          feed(key, slice, pic == 0 && slice == c.firstSlice ? 0 : slice > 0 ? 1 : pic % 50 == 1 ? 37 : 40);
          if (pic == c.newRootBefore && slice == 0) {
            other = root.MakeVolume();
            m.Storage().SetRoots({QvString(other.c_str())});
            m.NotifyLocationChanged();
          }
        }
      }
      m.StopAll();
    }
    size_t packets = 0;
    for (const std::string& r : {store, other}) {
      if (r.empty()) continue;
      std::vector<std::string> findings;
      RecordCheckOptions o;
      o.orphans = true;
      CheckRecordStore(r.c_str(), o, findings);
      EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
      for (const std::string& rel : ListChannelRecordFiles(r.c_str(), 0, false)) {
        RecordFileScan scan;
        ASSERT_TRUE(ScanRecordFile((r + "/" + rel).c_str(), scan));
        packets += scan.packets.size();
      }
    }
    EXPECT_EQ(fed, packets);
  }
}

TEST_F(RecordManagerTest, AFileThroughMidnightIsIndexedOnItsStartDay) {
  SetWall(LocalTime(2010, 3, 4, 23, 58, 0));
  CRecordFileManager m;
  Feeder f(m, m_clock);
  f.Start(1);
  f.Packet(1, kPACKET_TYPE_I, 0);
  for (int i = 0; i < 4; ++i) {
    m_clock.Advance(40);
    f.Packet(1, kPACKET_TYPE_P, 40);
  }
  // Time passes (both clocks) until after midnight.
  m_clock.Advance(static_cast<uint64_t>(LocalTime(2010, 3, 5, 0, 1, 10) * 1000LL + 250 - m_clock.WallNs() / 1000000));
  m.Stop(1);
  EXPECT_EQ("1,2010/03/04,23:58:00.000,2010/03/05,00:01:10.250,23/C00001A20100304235800000.dat\n",
            vigiltest::ReadFile(Store() + "/20100304/C00001.rcd"));
  EXPECT_TRUE(Findings(Store()).empty());
}

// Pictures handed over with their own times (a backlog read late: seconds
// before the hand-over): the file starts at its first picture's time and
// its index line ends no earlier than its last picture, so a range over the
// line holds every picture; an own time past the bound or ahead of the
// hand-over counts as the hand-over's.
TEST_F(RecordManagerTest, AFileIsDatedByItsPicturesOwnTimes) {
  const time_t t = LocalTime(2010, 3, 4, 13, 0, 0);
  SetWall(t);
  struct Case {
    const char* name;
    long long firstLagMs;  // of the first picture; each next one 40 ms less
    const char* line;
  } cases[] = {
      {"a backlog read late", 2000,
       "0,2010/03/04,12:59:58.000,2010/03/04,13:00:00.000,12/C00000A20100304125958000.dat\n"},
      {"an own time past the bound", kMaxPictureLagMs + 2001LL,
       "1,2010/03/04,13:00:00.000,2010/03/04,13:00:02.000,13/C00001A20100304130000000.dat\n"},
      {"an own time ahead", -1000,
       "2,2010/03/04,13:00:00.000,2010/03/04,13:00:02.000,13/C00002A20100304130000000.dat\n"},
  };
  CRecordFileManager m;
  int ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m.Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
    // 2 s of pictures 40 ms apart, all handed over now.
    for (int i = 0; i <= 50; ++i) {
      const PacketType type = i == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      SyntheticPacket p = MakePacket(ch, static_cast<uint32_t>(i), type, i == 0 ? 0 : 40, 40);
      const DWORD own = GetMsCount() - static_cast<DWORD>(c.firstLagMs - 40LL * i);
      m.FrameSink()->HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE,
                                  own);
    }
    m.Stop(ch);
    EXPECT_EQ(c.line, vigiltest::ReadFile(Store() + "/20100304/C0000" + std::to_string(ch) + ".rcd"));
    ++ch;
  }
  EXPECT_EQ(std::vector<std::string>(), Findings(Store()));
}

// A name already taken (the clock stepped back onto an earlier start) moves
// to the next free millisecond; the earlier file stays whole.
TEST_F(RecordManagerTest, ATakenNameMovesToTheNextMillisecond) {
  const time_t t = LocalTime(2010, 3, 4, 13, 5, 9);
  SetWall(t, 120);
  CRecordFileManager m;
  Feeder f(m, m_clock);
  for (int round = 0; round < 3; ++round) {
    SetWall(t, 120);
    f.Start(2);
    f.Packet(2, kPACKET_TYPE_I, 0);
    f.Packet(2, kPACKET_TYPE_P, 40);
    f.Stop(2);
  }
  const std::string rcd = vigiltest::ReadFile(Store() + "/20100304/C00002.rcd");
  EXPECT_NE(std::string::npos, rcd.find("13/C00002A20100304130509120.dat"));
  EXPECT_NE(std::string::npos, rcd.find("13/C00002A20100304130509121.dat"));
  EXPECT_NE(std::string::npos, rcd.find("13/C00002A20100304130509122.dat"));
  EXPECT_TRUE(RecordedSequence({Store()}, 2) == f.Expected(2));
  EXPECT_TRUE(Findings(Store()).empty());
}

// With the volume's folder on the system's own disk nothing is created
// under it at all.
TEST_F(RecordManagerTest, AnUnmountedVolumeIsNeverWritten) {
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
  CRecordFileManager m;
  Feeder f(m, m_clock);
  f.Start(0);
  EXPECT_FALSE(f.Packet(0, kPACKET_TYPE_I, 0));
  f.Run(100);
  m.HandleChangeDate(QvWallSeconds(), 0);
  EXPECT_TRUE(m.TodayFolder(TRUE).empty());
  EXPECT_FALSE(m.ConnectSystemLogDB());
  m.StopAll();
  std::vector<std::string> names;
  ASSERT_TRUE(QvListDir(Store().c_str(), names));
  EXPECT_TRUE(names.empty());
}

// Disk failures: the file ends at its last whole packet, without tail or
// day index line; recording goes on at the next I-frame.
TEST_F(RecordManagerTest, WriteFailuresCutTheFileAtItsLastWholePacket) {
  struct Case {
    const char* name;
    CFaultyStoreIO::Call call;
    int err;
    long shortBytes;
  } cases[] = {
      {"ENOSPC mid-file", CFaultyStoreIO::kWrite, ENOSPC, -1},
      {"short write, then nothing", CFaultyStoreIO::kWrite, ENOSPC, 100},
      {"EIO on the data sync", CFaultyStoreIO::kDataSync, EIO, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::CTestRoot root;
    const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
    SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
    CRecordFileManager m;
    Feeder f(m, m_clock);
    f.Start(5);
    CFaultyStoreIO io;
    bool failing = false;
    io.rule = [&](CFaultyStoreIO::Call call, const std::string& path, size_t, int* err, long* shortBytes) {
      if (!failing || call != c.call || path.find(".dat") == std::string::npos) return false;
      *err = c.err;
      *shortBytes = c.shortBytes;
      return true;
    };
    f.Run(3000);  // two minutes: an open file well past the write buffer
    failing = true;
    BOOL result = TRUE;
    for (int i = 0; i < 400 && result; ++i) {
      result = f.Packet(5, i % 50 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P, 40);
      if (c.call == CFaultyStoreIO::kDataSync && i == 10) m.Stop(5);
    }
    failing = false;
    // The cut file: whole packets only, no tail, no index line.
    const std::vector<std::string> loose = ListChannelRecordFiles(store.c_str(), 5, true);
    ASSERT_EQ(1u, loose.size());
    RecordFileScan scan;
    ASSERT_TRUE(ScanRecordFile((store + "/" + loose[0]).c_str(), scan));
    EXPECT_EQ(scan.fileSize, scan.packetsEnd);
    EXPECT_FALSE(scan.marker);
    EXPECT_TRUE(ListChannelRecordFiles(store.c_str(), 5, false).empty());
    // Recording goes on with a new file at the next I-frame.
    if (!m.IsStarted(5)) f.Start(5);
    f.Run(200);
    m.StopAll();
    EXPECT_EQ(1u, ListChannelRecordFiles(store.c_str(), 5, false).size());
    std::vector<std::string> findings;
    CheckRecordStore(store.c_str(), RecordCheckOptions(), findings);
    EXPECT_TRUE(findings.empty()) << findings[0];
  }
}

TEST_F(RecordManagerTest, BadInputIsRefusedWithoutHarm) {
  SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
  CRecordFileManager m;
  ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
  SyntheticPacket p = MakePacket(0, 0, kPACKET_TYPE_I, 0, 10);
  BYTE* payload = p.payload.data();
  const int len = static_cast<int>(p.payload.size());
  EXPECT_FALSE(m.HandlePacket(0, p.header, 11, payload, len, kPACKET_TYPE_I, FALSE, 0));
  EXPECT_FALSE(m.HandlePacket(0, nullptr, 12, payload, len, kPACKET_TYPE_I, FALSE, 0));
  EXPECT_FALSE(m.HandlePacket(0, p.header, 12, nullptr, len, kPACKET_TYPE_I, FALSE, 0));
  EXPECT_FALSE(m.HandlePacket(0, p.header, 12, payload, -1, kPACKET_TYPE_I, FALSE, 0));
  for (long ch : {-1L, 9L, 1000L}) {
    EXPECT_FALSE(m.HandlePacket(ch, p.header, 12, payload, len, kPACKET_TYPE_I, FALSE, 0));
    EXPECT_FALSE(m.Start(static_cast<int>(ch), kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
    EXPECT_FALSE(m.Stop(static_cast<int>(ch)));
  }
  EXPECT_FALSE(m.ConnectLost(9));
  EXPECT_EQ(kSCHEDULE_OPERATION_UNDEFINED, m.GetCurrOperation(9));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, m.GetCurrOperation(0));
  m.SetFileHeader(9, p.header, 12);
  m.SetFileHeader(0, nullptr, 64);

  // A long header keeps 64 bytes; the name is cut at a character boundary.
  g_CameraName.Set(0, (std::string(45, 'a') + "\xc3\xa9" + "tail").c_str());
  std::vector<BYTE> longHeader = StreamHeader("QVMJ");
  longHeader.resize(100, 0x77);
  m.SetFileHeader(0, longHeader.data(), static_cast<int>(longHeader.size()));
  const std::vector<BYTE> kept = m.GetFileHeader(0);
  ASSERT_EQ(64u, kept.size());
  EXPECT_EQ(std::string(45, 'a'), std::string(reinterpret_cast<const char*>(&kept[16])));
  EXPECT_EQ(0, kept[62]);
  EXPECT_EQ('N', kept[63]);
  g_CameraName.Set(0, "");

  // The frame path's size field disagreeing with the bytes: the stored one counts.
  p = MakePacket(0, 1, kPACKET_TYPE_I, 0, 10);
  RecordPutDword(p.header + 8, 3);
  EXPECT_TRUE(
      m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), kPACKET_TYPE_I, FALSE, 0));
  m.StopAll();
  EXPECT_TRUE(Findings(Store()).empty());
  EXPECT_EQ(1u, RecordedSequence({Store()}, 0).size());
}

// The wall clock set a day ahead for a minute and back, or an hour back:
// each step stops the operation at the last good time and starts it at the
// new one, and no file is indexed over the step, so record.log and the day
// indexes claim exactly the three minutes that were recorded.
TEST_F(RecordManagerTest, AClockStepClaimsOnlyTheTimeRecorded) {
  struct Case {
    const char* what;
    long long steps[2];  // seconds, after the first and second minute
  } cases[] = {
      {"a day ahead for a minute, then back", {86400, -86400}},
      {"an hour back", {-3600, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vigiltest::CTestRoot root;
    SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
    CRecordFileManager m;
    Feeder f(m, m_clock);
    f.Start(0);
    f.Run(1500);  // a minute
    for (long long step : c.steps) {
      m_clock.SetWallNs(m_clock.WallNs() + step * 1000000000LL);
      f.Run(1500);
    }
    f.Stop(0);
    const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
    long long claimed = 0;
    for (const std::string& day : SortedNames(store)) {
      time_t since = 0;
      for (const RecordLogEntry& e : Log(store, day.c_str(), 0)) {
        const time_t t = RecordTimeToTimeT(e.time);
        if (e.operation != 0) since = t;
        else claimed += t - since;
      }
      std::vector<RcdEntry> index;
      ReadDayIndex((store + "/" + day + "/C00000.rcd").c_str(), index);
      for (const RcdEntry& e : index) {
        const time_t span = RecordTimeToTimeT(e.end) - RecordTimeToTimeT(e.start);
        EXPECT_TRUE(span >= 0 && span <= 300) << e.RelativePath() << " indexed over " << span << " s";
      }
    }
    EXPECT_NEAR(180, claimed, 6);
    std::vector<uint32_t> got = RecordedSequence({store}, 0);
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(got == f.Expected(0));
    const std::vector<std::string> findings = Findings(store);
    EXPECT_TRUE(findings.empty()) << findings.size() << " findings, first: " << findings[0];
  }
}

// A file where the store needs a folder (day, channel or hour), left by a
// file-system repair or a user of the share, is moved aside and recording
// goes on; when it cannot be moved, the disk is reported abnormal and the
// channel not recording.
TEST_F(RecordManagerTest, AFileWhereAFolderMustBeIsMovedAside) {
  for (const char* level : {"/20100304", "/20100304/C00000", "/20100304/C00000/12"}) {
    SCOPED_TRACE(level);
    vigiltest::CTestRoot root;
    const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
    const std::string obstacle = store + level;
    vigiltest::MakeDirs(obstacle.substr(0, obstacle.rfind('/')));
    vigiltest::WriteFile(obstacle, "a user's file");
    SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
    CRecordFileManager m;
    Feeder f(m, m_clock);
    f.Start(0);
    f.Run(100, false);
    EXPECT_EQ(kRECORDING_STATUS_RECORDING, g_RecordingStatus[0].load());
    f.Stop(0);
    EXPECT_TRUE(RecordedSequence({store}, 0) == f.Expected(0));
    EXPECT_EQ("a user's file", vigiltest::ReadFile(obstacle + ".blocked-20100304120000"));
    EXPECT_FALSE(m.GetDiskAbnormalStatus());
    EXPECT_TRUE(Findings(store).empty());
  }
  vigiltest::CTestRoot root;
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  vigiltest::WriteFile(store + "/20100304", "a user's file");
  CFaultyStoreIO io;
  bool refuse = true;
  io.rule = [&](CFaultyStoreIO::Call c, const std::string&, size_t, int* err, long*) {
    *err = EACCES;
    return refuse && c == CFaultyStoreIO::kRename;
  };
  CRecordFileManager m;
  Feeder f(m, m_clock);
  f.Start(0);
  f.Run(100, false);
  EXPECT_EQ(kRECORDING_STATUS_NONE, g_RecordingStatus[0].load());
  EXPECT_TRUE(m.GetDiskAbnormalStatus());
  refuse = false;
  f.Run(100, false);
  EXPECT_EQ(kRECORDING_STATUS_RECORDING, g_RecordingStatus[0].load());
  EXPECT_FALSE(m.GetDiskAbnormalStatus());
  f.Stop(0);
  EXPECT_FALSE(RecordedSequence({store}, 0).empty());
}

// The volume fills while an index or record.log line is appended and the
// kernel writes part of it: the part is cut back, and the line is appended
// whole at the next close or disk tick, so no line is glued to a fragment.
TEST_F(RecordManagerTest, AHalfWrittenLineIsCutBackAndAppendedAgain) {
  struct Case {
    const char* what;
    const char* file;
    bool byDiskTick;
    const char* ops;  // channel 0's record.log afterwards
    size_t rcdLines;
  } cases[] = {
      {"day index, next close", ".rcd", false, "1010", 2},
      {"day index, disk tick", ".rcd", true, "10", 1},
      {"record.log, next start", "record.log", false, "1010", 2},
      {"record.log, disk tick", "record.log", true, "10", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vigiltest::CTestRoot root;
    const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
    SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
    CRecordFileManager m;
    CFaultyStoreIO io;
    int shortWrites = 0;
    io.rule = [&](CFaultyStoreIO::Call call, const std::string& path, size_t n, int*, long* shortBytes) {
      if (shortWrites == 0 || call != CFaultyStoreIO::kWrite || path.find(c.file) == std::string::npos) return false;
      --shortWrites;
      *shortBytes = static_cast<long>(n) - 4;  // as a full tmpfs did: 78 of 82 bytes
      return true;
    };
    Feeder f(m, m_clock);
    f.Start(0);
    f.Run(100, false);
    shortWrites = 1;
    f.Stop(0);
    EXPECT_EQ(0, shortWrites);
    for (const char* name : {"/20100304/C00000.rcd", "/20100304/record.log"}) {
      const std::string text = vigiltest::ReadFile(store + name);
      EXPECT_TRUE(text.empty() || text.back() == '\n') << name << " ends in a fragment";
    }
    if (c.byDiskTick) {
      m.HandleRecycle(QvWallSeconds());
    } else {
      f.Start(0);
      f.Run(100, false);
      f.Stop(0);
    }
    std::string ops;
    int bad = 0;
    std::vector<RecordLogEntry> log;
    ReadRecordLog((store + "/20100304/record.log").c_str(), log, &bad);
    for (const RecordLogEntry& e : log) ops += std::to_string(e.operation);
    EXPECT_EQ(c.ops, ops);
    std::vector<RcdEntry> index;
    ReadDayIndex((store + "/20100304/C00000.rcd").c_str(), index, &bad);
    EXPECT_EQ(c.rcdLines, index.size());
    EXPECT_EQ(0, bad);
    EXPECT_TRUE(RecordedSequence({store}, 0) == f.Expected(0));
    const std::vector<std::string> findings = Findings(store);
    EXPECT_TRUE(findings.empty()) << findings[0];
  }
}

}  // namespace
