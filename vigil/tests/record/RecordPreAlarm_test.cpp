// The pre-alarm store under stress: which I-frame a span begins at and which
// day its copy lands in, failed and short writes of the temporary files, a
// copy cut by a full disk, and hand-overs outrunning slow copies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/QvAssert.h"
#include "record/RecordEventFixture.h"
#include "record/RecordStoreCheck.h"

namespace {

using namespace recordtest;

class PreAlarmTest : public EventTest {
 protected:
  // Wall-clock time of frame seq (40 ms apart from the fixture's start).
  RecordTime At(uint32_t seq) const { return AddMilliseconds(RecordTime::FromTimeT(m_start, 0), 40LL * seq); }
  void StartOnEvents(CRecordFileManager& m, DWORD pre, DWORD post = 5) {
    SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
    slice.dwPreAlarmTime = pre;
    slice.dwPostAlarmTime = post;
    ASSERT_TRUE(m.SwitchOperation(0, &slice));
    ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ON_EVENT, FALSE));
  }
  // Feeds up to frame `at`, which sees an event lasting one frame.
  void EventAt(CRecordFileManager& m, uint32_t at) {
    while (m_seq < at) Frame(m);
    Alert(true);
    Frame(m);
    Alert(false);
  }
  // One event at frame `event` on a channel with the pre-alarm time pre
  // and 1 s post-alarm, fed up to frame `until`, the copy ended, stopped.
  void RecordOneEvent(CRecordFileManager& m, DWORD pre, uint32_t event, uint32_t until) {
    StartOnEvents(m, pre, 1);
    EventAt(m, event);
    m.TempStore(0).JoinCopies();
    while (m_seq < until) Frame(m);
    m.StopAll();
  }
  static std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t s = from; s < to; ++s) v.push_back(s);
    return v;
  }
  static std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  void ExpectRecorded(const std::vector<uint32_t>& expected) {
    const std::vector<uint32_t> got = Recorded();
    EXPECT_TRUE(got == expected) << got.size() << " packets from " << (got.empty() ? 0 : got.front()) << " to "
                                 << (got.empty() ? 0 : got.back()) << ", expected " << expected.size();
  }
  void ExpectCleanStore(bool orphans = true) {
    std::vector<std::string> temp;
    QvListDir((Store() + "/TempData").c_str(), temp);
    EXPECT_TRUE(temp.empty()) << temp.size() << " temporary files left";
    std::vector<std::string> findings;
    RecordCheckOptions o;
    o.orphans = orphans;
    EXPECT_TRUE(CheckRecordStore(Store().c_str(), o, findings)) << findings.size() << " " << findings[0];
  }
  std::vector<RcdEntry> DayIndex(const RecordTime& day) {
    std::vector<RcdEntry> lines;
    ReadDayIndex((Store() + "/" + DayFolderName(day).c_str() + "/C00000.rcd").c_str(), lines);
    return lines;
  }

  time_t m_start = LocalTime(2010, 3, 4, 12, 0, 0);
};

// I-frames every 2000 ms; the block in memory is the one before the event's
// I-frame. The copy begins at the newest stored I-frame at least span ms
// before the end of the stored video; its day index line carries the
// computed start and end (the stored video's end: 40 ms short of the block),
// in the day folder of its start even when the event is on the next day.
TEST_F(PreAlarmTest, TheSpanPicksTheIFrameAndTheDayOfTheCopy) {
  struct Case {
    const char* name;
    int hour, minute, second;
    DWORD pre;       // s
    uint32_t event;  // the frame that sees the event
    uint32_t first;  // the copy's first frame
  } cases[] = {
      // An event at I-frame 500: the block of 450 is 2000 ms old, 5000 ms
      // asked: the third newest stored I-frame, 5960 ms of stored video.
      {"span 5000", 12, 0, 0, 7, 500, 300},
      // 2 s into the block of 700 with 5 s: 3000 ms, second newest.
      {"span 3000", 12, 0, 0, 5, 750, 600},
      // 1200 ms into the block with 1 s: 0 ms, still the last stored block.
      {"span 0", 12, 0, 0, 1, 730, 650},
      // Asking more than was stored: all of it.
      {"longer than stored", 12, 0, 0, 60, 500, 0},
      // The event at 00:00:10 reaches back 8 s before its block: 23:59:58.
      {"over midnight", 23, 59, 50, 10, 500, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.MakeVolume());
    m_start = LocalTime(2010, 3, 4, c.hour, c.minute, c.second);
    m_clock.SetWallSeconds(m_start);
    m_seq = 0;
    CRecordFileManager m;
    StartOnEvents(m, c.pre, 1);
    EventAt(m, c.event);
    const uint32_t block = c.event % 50 == 0 ? c.event - 50 : c.event - c.event % 50;
    m.TempStore(0).JoinCopies();
    const RecordTime first = At(c.first);
    std::vector<RcdEntry> lines = DayIndex(first);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(first, lines[0].start);
    EXPECT_EQ(AddMilliseconds(At(block), -40), lines[0].end);
    EXPECT_EQ(std::string(RecordFileName(0, first).c_str()), lines[0].fileName);
    EXPECT_EQ(first.hour, lines[0].hour);
    // The 1 s post-alarm runs from the frame after the event; the first
    // I-frame more than 1000 ms later ends the event file.
    const uint32_t end = (c.event + 26) / 50 * 50 + 50;
    while (m_seq < end + 20) Frame(m);
    m.StopAll();
    ExpectRecorded(Range(c.first, end));
    EXPECT_EQ("", vigiltest::ReadFile(QvAssertLogPath()));
    ExpectCleanStore();
  }
}

// A temporary file that cannot be created or takes a block only in part
// loses that block alone: the copy holds every other stored block, whole
// and in order, and each loss leaves an assertion line.
TEST_F(PreAlarmTest, FailedTemporaryWritesLoseOnlyTheirBlock) {
  CFaultyStoreIO io;
  std::atomic<int> opens{0}, writes{0};
  io.rule = [&](CFaultyStoreIO::Call c, const std::string& path, size_t n, int* err, long* shortBytes) {
    if (path.find("/TempData/") == std::string::npos) return false;
    if (c == CFaultyStoreIO::kOpen) return ++opens == 1;  // the block of 0
    if (c != CFaultyStoreIO::kWrite) return false;
    const int w = ++writes;
    if (w == 3) {  // the block of 150 half written, then the disk is full
      *shortBytes = static_cast<long>(n / 2);
      return true;
    }
    *err = ENOSPC;
    return w == 4;
  };
  CRecordFileManager m;
  RecordOneEvent(m, 60, 500, 570);
  ExpectRecorded(Join(Range(50, 150), Range(200, 550)));
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(std::string::npos, log.find("not created")) << log;
  EXPECT_NE(std::string::npos, log.find("not stored")) << log;
  ExpectCleanStore();
}

// After three minutes the blocks go to the second temporary file; when
// that cannot be created the event copies the first one on its own.
TEST_F(PreAlarmTest, AnUncreatableSecondFileStillHandsOverTheFirst) {
  CFaultyStoreIO io;
  io.rule = [&](CFaultyStoreIO::Call c, const std::string& path, size_t, int*, long*) {
    return c == CFaultyStoreIO::kOpen && path.find("/TempData/T00000S00001.dat") != std::string::npos;
  };
  CRecordFileManager m;
  // 91 blocks fill the first file; the blocks of 4550 and 4600 find no
  // second one; the event at 4700 (block of 4650) asks 10000 ms.
  RecordOneEvent(m, 12, 4700, 4780);
  ExpectRecorded(Join(Range(4250, 4550), Range(4650, 4750)));
  ExpectCleanStore();
}

// A full disk while the copy writes: the copy leaves an orphan cut at a
// whole packet (or nothing, when not one packet reached the disk), an
// assertion line, no temporary file; the event file is untouched, and the
// start-up repair makes the orphan a whole indexed file.
TEST_F(PreAlarmTest, ACopyCutByAFullDiskLeavesAnOrphanForRepair) {
  for (int failAt : {1, 3}) {
    SCOPED_TRACE(failAt);
    m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.MakeVolume());
    vigiltest::WriteFile(QvAssertLogPath(), "");
    m_start = LocalTime(2010, 3, 4, 12, 0, 0);
    m_clock.SetWallSeconds(m_start);
    m_seq = 0;
    m_filler = 2000;  // 100 KB per group of pictures: the copy is several writes
    const std::string copyName = RecordFileName(0, At(300)).c_str();
    std::vector<uint32_t> copied;
    {
      CFaultyStoreIO io;
      std::atomic<int> writes{0};
      io.rule = [&](CFaultyStoreIO::Call c, const std::string& path, size_t, int* err, long*) {
        if (c != CFaultyStoreIO::kWrite || path.find(copyName) == std::string::npos) return false;
        *err = ENOSPC;
        return ++writes >= failAt;
      };
      CRecordFileManager m;
      RecordOneEvent(m, 7, 500, 570);
      EXPECT_NE(std::string::npos, vigiltest::ReadFile(QvAssertLogPath()).find("pre-alarm copy cut short"));
      ExpectCleanStore(false);
      ExpectRecorded(Range(450, 550));  // the event file alone is indexed
      std::vector<std::string> orphans = ListChannelRecordFiles(Store().c_str(), 0, true);
      ASSERT_EQ(failAt == 1 ? 1u : 2u, orphans.size());
    }
    CRecordFileManager repair;
    repair.HandleConsistency();
    const std::vector<uint32_t> got = Recorded();
    if (failAt == 1) {
      ExpectRecorded(Range(450, 550));
    } else {
      // A whole-packet prefix of the copy, then the event file.
      ASSERT_GT(got.size(), 100u);
      EXPECT_EQ(300u, got.front());
      for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << i;
      EXPECT_TRUE(std::vector<uint32_t>(got.end() - 100, got.end()) == Range(450, 550));
    }
    ExpectCleanStore();
  }
}

// A slot's copy is never cancelled: with the first copy held back, five
// more hand-overs run, and the sixth (the first's slot again) starts its
// copy only after the first ended. Every event's video is whole.
TEST_F(PreAlarmTest, TheSixthHandOverWaitsForTheFirstCopy) {
  CFaultyStoreIO io;
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  std::atomic<bool> sixthBeforeRelease{false};
  std::atomic<int> firstUnlinks{0}, sixthUnlinks{0};
  io.rule = [&](CFaultyStoreIO::Call c, const std::string& path, size_t, int*, long*) {
    if (c != CFaultyStoreIO::kUnlink) return false;
    // The store unlinks a name once before creating it; the copy at its end.
    if (path.find("T00000S00000.dat") != std::string::npos && ++firstUnlinks == 2) {
      std::unique_lock<std::mutex> lock(mutex);
      cv.wait(lock, [&] { return released; });
    }
    if (path.find("T00000S00010.dat") != std::string::npos && ++sixthUnlinks == 2) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!released) sixthBeforeRelease = true;
    }
    return false;
  };
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cv.notify_all();
  });
  CRecordFileManager m;
  StartOnEvents(m, 3, 0);
  std::vector<uint32_t> expected;
  for (uint32_t k = 0; k < 6; ++k) {
    // Waiting from I-frame 300k, the event at 300k + 200 (block of 150):
    // 1000 ms asked, the copy from 300k + 100; the file ends at the next
    // I-frame.
    EventAt(m, 300 * k + 200);
    expected = Join(expected, Range(300 * k + 100, 300 * k + 250));
    while (m_seq < 300 * (k + 1)) Frame(m);
  }
  releaser.join();
  m.TempStore(0).JoinCopies();
  m.StopAll();
  EXPECT_FALSE(sixthBeforeRelease);
  EXPECT_EQ(2, sixthUnlinks.load());
  ExpectRecorded(expected);
  EXPECT_EQ("", vigiltest::ReadFile(QvAssertLogPath()));
  ExpectCleanStore();
}

// A camera that never sends a second I-frame keeps one growing block and
// stores nothing; the event writes that block and goes on until the stop.
// A box that leaves the table while its input is on ends the event as if
// the input had gone quiet.
TEST_F(PreAlarmTest, OneEndlessGroupOfPicturesAndABoxLeavingTheTable) {
  {
    CRecordFileManager m;
    StartOnEvents(m, 5, 1);
    auto frame = [&](PacketType t) {
      SyntheticPacket p = MakePacket(0, m_seq++, t, 40, 30);
      m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
      m_clock.Advance(40);
    };
    frame(kPACKET_TYPE_I);
    while (m_seq < 1000) frame(kPACKET_TYPE_P);
    EXPECT_TRUE(m.TempStore(0).IsEmpty());
    Alert(true);
    frame(kPACKET_TYPE_P);
    Alert(false);
    while (m_seq < 2000) frame(kPACKET_TYPE_P);
    m.StopAll();
    ExpectRecorded(Range(0, 2000));
    ExpectCleanStore();
  }
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.MakeVolume());
  m_seq = 0;
  CRecordFileManager m;
  StartOnEvents(m, 3, 1);
  EventAt(m, 200);
  Alert(true);  // stays on
  while (m_seq < 300) Frame(m);
  g_statInfo.g_IOBOXDeviceID[0] = 0;  // the box is gone at 300
  while (m_seq < 450) Frame(m);
  m.TempStore(0).JoinCopies();
  m.StopAll();
  Alert(false);
  // Quiet from 300, more than 1 s later at I-frame 350: the file ends there.
  ExpectRecorded(Range(100, 350));
  ExpectCleanStore();
}

}  // namespace
