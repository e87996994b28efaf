// Recording on events: the block and the pre-alarm store while waiting, the
// copy of the pre-alarm video, the post-alarm end, and switching operations.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

constexpr DWORD kBoxId = 12345;

class EventTest : public ::testing::Test {
 protected:
  EventTest() : m_tz(kZoneWithDst), m_clockOverride(&m_clock) {
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 12, 0, 0));
    g_statInfo.g_IOBOXDeviceID[0] = kBoxId;
    g_InputPinEnable[MAX_NUM_OF_IPCAM] = 1;
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  }
  ~EventTest() override {
    g_statInfo.g_IOBOXDeviceID[0] = 0;
    g_InputPinEnable[MAX_NUM_OF_IPCAM] = 0;
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  }
  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }
  static SchedSlice Slice(ScheduleOperation op, int pin = 0, DWORD box = kBoxId) {
    SchedSlice s;
    s.Reset();
    s.operation = op;
    EventRecordItem item;
    item.category = Category_Digital_Input;
    item.type = Digital_Input;
    item.diPin = pin;
    item.deviceID = static_cast<int>(box);
    s.vEventRecordItems.push_back(item);
    return s;
  }
  void Alert(bool on) { g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = on ? 1 : 0; }
  // One video frame of channel 0 (I every 50, 40 ms apart); returns its sequence number.
  uint32_t Frame(CRecordFileManager& m) {
    const bool iframe = m_seq % 50 == 0;
    const PacketType t = iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P;
    SyntheticPacket p = MakePacket(0, m_seq, t, 40, 30);
    m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
    m_clock.Advance(40);
    return m_seq++;
  }
  std::vector<uint32_t> Recorded() { return SequenceByStart(Store(), 0); }
  std::vector<std::string> Days() { return SortedNames(Store()); }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  uint32_t m_seq = 0;
};

// Waiting keeps blocks in TempData only; an event 2 s after a block's
// I-frame with a 5 s pre-alarm asks for 3000 ms, which begins at the second
// newest stored I-frame; the event's file ends at the first I-frame more
// than 5 s after the items went quiet.
TEST_F(EventTest, APreAlarmCopyAndTheEventFileHoldTheInputExactly) {
  CRecordFileManager m;
  SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
  ASSERT_TRUE(m.SwitchOperation(0, &slice));
  ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ON_EVENT, FALSE));
  for (int i = 0; i < 500; ++i) Frame(m);  // 20 s: ten blocks
  EXPECT_EQ(kRECORDING_STATUS_EVENT, g_RecordingStatus[0].load());
  // Only the start's record.log line lies in the day folder.
  EXPECT_EQ((std::vector<std::string>{"20100304", "TempData"}), Days());
  std::vector<std::string> inDay;
  QvListDir((Store() + "/20100304").c_str(), inDay);
  EXPECT_EQ((std::vector<std::string>{"record.log"}), inDay);
  for (int i = 0; i < 50; ++i) Frame(m);  // the block of I-frame 550 begins
  ASSERT_EQ(550u, m_seq);
  for (int i = 0; i < 50; ++i) Frame(m);  // I-frame 550 ... 599
  for (int i = 0; i < 50; ++i) Frame(m);  // 600 ... 649; block of 600 in memory
  for (int i = 0; i < 50; ++i) Frame(m);  // 650 ... 699
  // 2 s into the block of 700.
  for (int i = 0; i < 50; ++i) Frame(m);  // 700 ... 749
  Alert(true);
  Frame(m);                               // I-frame 750 sees the event, 2 s after the block's I-frame 700
  for (int i = 0; i < 24; ++i) Frame(m);  // 1 s of event
  Alert(false);                           // quiet at t
  // I-frames follow at t + 1000 (800), t + 3000, t + 5000 (exactly: stays), t + 7000 (ends).
  while (m_seq < 1000) Frame(m);
  m.TempStore(0).JoinCopies();
  m.StopAll();
  std::vector<uint32_t> expected;
  // The block in memory was the one of 700 (2 s old), the span asked 3000
  // ms, the copy began at the second newest stored I-frame (600); the event
  // file holds the block, then every packet to I-frame 950.
  for (uint32_t s = 600; s < 950; ++s) expected.push_back(s);
  const std::vector<uint32_t> got = Recorded();
  EXPECT_EQ("", vigiltest::ReadFile(QvAssertLogPath()));
  EXPECT_TRUE(got == expected) << got.size() << " from " << (got.empty() ? 0 : got.front()) << " to "
                               << (got.empty() ? 0 : got.back());
  std::vector<std::string> names;
  QvListDir((Store() + "/TempData").c_str(), names);
  EXPECT_TRUE(names.empty());
  std::vector<std::string> findings;
  RecordCheckOptions o;
  o.orphans = true;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), o, findings)) << findings[0];
}

// Three minutes of waiting fill the first temporary file; with 4 s in the
// second and a 12 s pre-alarm, the copy takes the rest from the first file
// (status 3, first entry {64, 0}); a span of 0 still copies the last block.
TEST_F(EventTest, ACopyFromBothTemporaryFilesAndASpanOfNothing) {
  CRecordFileManager m;
  SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
  slice.dwPreAlarmTime = 12;
  ASSERT_TRUE(m.SwitchOperation(0, &slice));
  ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ON_EVENT, FALSE));
  while (m_seq < 50 * 94) Frame(m);  // 91 blocks fill the first file, the next two go to the second
  Alert(true);
  Frame(m);  // I-frame 4700 sees the event; the block of 4650 is 2 s old: 10000 ms asked
  Alert(false);
  while (m_seq < 50 * 97 + 10) Frame(m);  // the post-alarm time ends the event file at I-frame 4850
  m.TempStore(0).JoinCopies();
  std::vector<std::string> files = ListChannelRecordFiles(Store().c_str(), 0, false);
  ASSERT_EQ(2u, files.size());
  std::sort(files.begin(), files.end());
  CQvFileTail tail;
  ASSERT_TRUE(LoadTailBackward((Store() + "/" + files[0]).c_str(), tail));
  QvFileTail_Status st;
  ASSERT_TRUE(tail.GetStatus(&st));
  EXPECT_EQ(kRecordStatusPreAlarm2, st.dwStatus);
  std::vector<IFrameInfo> index;
  ASSERT_TRUE(tail.GetIFrameInfo(index));
  EXPECT_EQ(64u, index[0].pos);
  EXPECT_EQ(0u, index[0].time_stamp);
  // From the newest I-frame at least 10 s before the block (6040 ms of it
  // from the older file: its I-frame 4350), on without a gap.
  const std::vector<uint32_t> got = Recorded();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(4350u, got.front());
  for (size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i - 1] + 1, got[i]) << i;

  // With a pre-alarm of 0 the last stored block is copied all the same.
  SchedSlice none = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
  none.dwPreAlarmTime = 0;
  ASSERT_TRUE(m.SwitchOperation(0, &none));
  while (m_seq < 50 * 100) Frame(m);  // waiting, blocks stored
  Alert(true);
  const uint32_t at = Frame(m);
  Alert(false);
  while (m_seq < 50 * 104) Frame(m);
  m.TempStore(0).JoinCopies();
  m.StopAll();
  const std::vector<uint32_t> all = Recorded();
  EXPECT_NE(all.end(), std::find(all.begin(), all.end(), at - 100));  // the last stored block's I-frame
  EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), at - 101));
  std::vector<std::string> findings;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), RecordCheckOptions(), findings)) << findings[0];
}

TEST_F(EventTest, SwitchingOperationsKeepsEveryPacketOnce) {
  CRecordFileManager m;
  SchedSlice events = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
  SchedSlice continuous = Slice(kSCHEDULE_OPERATION_RECORD_ONLY);
  ASSERT_TRUE(m.SwitchOperation(0, &events));
  ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ON_EVENT, FALSE));
  for (int i = 0; i < 120; ++i) Frame(m);  // waiting, block of 100 in memory
  // 5 -> 1 while waiting: the block and the next packet begin a file, once.
  ASSERT_TRUE(m.SwitchOperation(0, &continuous));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, m.GetCurrOperation(0));
  for (int i = 0; i < 80; ++i) Frame(m);  // 120 ... 199
  // 1 -> 5 while recording: record.log 0 and 5 at one time, the file ends at the next I-frame.
  ASSERT_TRUE(m.SwitchOperation(0, &events));
  for (int i = 0; i < 100; ++i) Frame(m);  // 200 ... 299: waiting from I-frame 200
  m.StopAll();
  std::vector<uint32_t> expected;
  for (uint32_t s = 100; s < 200; ++s) expected.push_back(s);
  EXPECT_TRUE(Recorded() == expected);
  std::vector<RecordLogEntry> log;
  ReadRecordLog((Store() + "/20100304/record.log").c_str(), log);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(0, log[1].operation);
  EXPECT_EQ(1, log[2].operation);
  EXPECT_EQ(0, log[3].operation);
  EXPECT_EQ(5, log[4].operation);
  EXPECT_EQ(log[3].time.MsOfDay(), log[4].time.MsOfDay());

  // The same continuous slice again changes nothing; an unknown pair is refused.
  SchedSlice other = Slice(kSCHEDULE_OPERATION_RECORD_AND_MOTION_DETECT);
  EXPECT_FALSE(m.SwitchOperation(0, &other));
  EXPECT_FALSE(m.SwitchOperation(9, &events));
  std::vector<std::string> findings;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), RecordCheckOptions(), findings)) << findings[0];
}

// Without a record root at the hand-over the store keeps its files and
// starts no copy; nothing is written under the unmounted volume's folder.
TEST_F(EventTest, NoRootAtTheHandOverKeepsTheStoredVideo) {
  CRecordFileManager m;
  SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
  ASSERT_TRUE(m.SwitchOperation(0, &slice));
  ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ON_EVENT, FALSE));
  while (m_seq < 320) Frame(m);
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  m.HandleRecycle(QvWallSeconds());
  EXPECT_TRUE(m.GetDiskFullStopRecording());
  Alert(true);
  Frame(m);  // the event: the hand-over finds no root
  EXPECT_FALSE(m.TempStore(0).IsEmpty());
  std::vector<std::string> names;
  QvListDir(Store().c_str(), names);
  EXPECT_TRUE(names.empty());
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
  std::vector<std::string> temp;
  QvListDir((Store() + "/TempData").c_str(), temp);
  EXPECT_EQ(1u, temp.size());
  Alert(false);
}

// Nine channels on events, each with its own input pin firing at its own
// times: every event gives one run of packets that begins at an I-frame and
// has no gap (pre-alarm copy, block, event file, post-alarm); nothing is
// recorded twice; TempData is empty once the copies end.
TEST_F(EventTest, NineChannelsRecordOnlyAroundTheirEvents) {
  CRecordFileManager m;
  g_InputPinEnable[MAX_NUM_OF_IPCAM] = 0x1FF;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT, ch);
    slice.dwPreAlarmTime = 3 + ch % 4;
    slice.dwPostAlarmTime = 2 + ch % 3;
    ASSERT_TRUE(m.SwitchOperation(ch, &slice));
    ASSERT_TRUE(m.Start(ch, kSCHEDULE_OPERATION_RECORD_ON_EVENT, FALSE));
  }
  uint32_t seq[MAX_NUM_OF_IPCAM] = {0};
  for (int round = 0; round < 6000; ++round) {
    DWORD alert = 0;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      // Two events per channel, at times of its own, 1 to 3 s long.
      const int t = round - 400 * (ch + 1);
      if ((t >= 0 && t < 25 + 25 * (ch % 3)) || (t >= 2000 && t < 2050)) alert |= 1u << ch;
    }
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = alert;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const PacketType type = (seq[ch] + ch * 9) % 50 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      SyntheticPacket p = MakePacket(ch, seq[ch]++, type, 40, 20);
      m.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE, 0);
    }
    m_clock.Advance(40);
  }
  g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) m.TempStore(ch).JoinCopies();
  m.StopAll();
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    SCOPED_TRACE(ch);
    const std::vector<uint32_t> got = SequenceByStart(Store(), ch);
    int runs = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (i > 0) {
        ASSERT_LT(got[i - 1], got[i]) << "doubled or out of order at " << i;
      }
      if (i == 0 || got[i] != got[i - 1] + 1) {
        ++runs;
        EXPECT_EQ(0u, (got[i] + ch * 9) % 50) << "a run begins off an I-frame at " << got[i];
      }
    }
    EXPECT_EQ(2, runs);
  }
  std::vector<std::string> temp;
  QvListDir((Store() + "/TempData").c_str(), temp);
  EXPECT_TRUE(temp.empty());
  std::vector<std::string> findings;
  RecordCheckOptions o;
  o.orphans = true;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), o, findings)) << findings.size() << " " << findings[0];
}

TEST_F(EventTest, ItemsFireOnlyForKnownBoxesAndPinsUnder32) {
  CRecordFileManager m;
  struct Case {
    int pin;
    DWORD box;
    bool fires;
  } cases[] = {{0, kBoxId, true}, {32, kBoxId, false}, {0, 999, false}, {-1, kBoxId, false}};
  g_InputPinEnable[MAX_NUM_OF_IPCAM] = 0xFFFFFFFF;
  g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0xFFFFFFFF;
  for (const Case& c : cases) {
    SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT, c.pin, c.box);
    ASSERT_TRUE(m.SwitchOperation(0, &slice));
    EXPECT_EQ(c.fires, m.CheckEventHappen(0) == TRUE) << c.pin << " " << c.box;
  }
  EXPECT_FALSE(m.CheckEventHappen(9));
}

}  // namespace
