// Recording on events: the block and the pre-alarm store while waiting, the
// copy of the pre-alarm video, the post-alarm end, and switching operations.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "record/RecordEventFixture.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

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
  // Two events per channel, at times of its own, 1 to 3 s long.
  auto alert = [](int ch, int round) {
    const int t = round - 400 * (ch + 1);
    return (t >= 0 && t < 25 + 25 * (ch % 3)) || (t >= 2000 && t < 2050);
  };
  auto iframe = [](int ch, int round) { return (round + ch * 9) % 50 == 0; };
  constexpr int kRounds = 6000;
  for (int round = 0; round < kRounds; ++round) {
    DWORD bits = 0;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) bits |= alert(ch, round) ? 1u << ch : 0u;
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = bits;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const PacketType type = iframe(ch, round) ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      SyntheticPacket p = MakePacket(ch, static_cast<uint32_t>(round), type, 40, 20);
      m.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE, 0);
    }
    m_clock.Advance(40);
  }
  g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) m.TempStore(ch).JoinCopies();
  m.StopAll();
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    SCOPED_TRACE(ch);
    // What the channel must hold, frame by frame: while waiting, groups of
    // pictures are stored; an event copies from the newest stored I-frame
    // at least (pre-alarm - age of the block in memory) before the stored
    // video's end (40 ms short of the block), then everything up to the
    // first I-frame more than the post-alarm time after the items went quiet.
    const int pre = 1000 * (3 + ch % 4), post = 1000 * (2 + ch % 3);
    std::vector<uint32_t> expected;
    bool waiting = true;
    int block = -1, stored = -1, runStart = -1, quiet = -1;
    for (int r = 0; r < kRounds; ++r) {
      if (waiting) {
        if (alert(ch, r) && block >= 0) {
          const int span = std::max(0, pre - (r - block) * 40);
          runStart = block;
          for (int s = block - 50; stored >= 0 && s >= stored; s -= 50) {
            runStart = s;
            if ((block - s) * 40 - 40 >= span) break;
          }
          waiting = false;
          quiet = -1;
        } else if (iframe(ch, r)) {
          if (block >= 0 && stored < 0) stored = block;
          block = r;
        }
        continue;
      }
      if (alert(ch, r)) quiet = -1;
      else if (quiet < 0) quiet = r;
      if (iframe(ch, r) && quiet >= 0 && (r - quiet) * 40 > post) {
        for (int s = runStart; s < r; ++s) expected.push_back(static_cast<uint32_t>(s));
        waiting = true;
        block = r;
        stored = -1;
      }
    }
    if (!waiting) {
      for (int s = runStart; s < kRounds; ++s) expected.push_back(static_cast<uint32_t>(s));
    }
    const std::vector<uint32_t> got = SequenceByStart(Store(), ch);
    EXPECT_GT(expected.size(), 2u * 150) << "two events of 3 s at least";
    EXPECT_TRUE(got == expected) << got.size() << " recorded, " << expected.size() << " expected";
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

// Camera items read the camera monitor: motion of the named camera, and its
// input pins under their enable mask.
TEST_F(EventTest, CameraMotionAndInputItemsFire) {
  CRecordFileManager m;
  CIPCamMonitor monitor;
  struct Case {
    const char* name;
    int type, pin;
    int motionCam;        // the camera with motion, -1 for none
    DWORD alert, enable;  // camera 3's inputs
    bool fires;
  } cases[] = {
      {"motion", EVENT_ONEDGE_MOTION, 0, 3, 0, 0, true},
      {"no motion", EVENT_ONEDGE_MOTION, 0, -1, 0, 0, false},
      {"another camera's motion", EVENT_ONEDGE_MOTION, 0, 4, 0, 0, false},
      {"input", Digital_Input, 1, -1, 2, 2, true},
      {"input not enabled", Digital_Input, 1, -1, 2, 1, false},
      {"another input", Digital_Input, 0, -1, 2, 3, false},
      {"pin 32", Digital_Input, 32, -1, 0xFFFFFFFF, 0xFFFFFFFF, false},
  };
  for (bool withMonitor : {true, false}) {
    g_pIPCamMonitor = withMonitor ? &monitor : nullptr;
    ConnectCameraMonitor();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withMonitor ? "" : ", no monitor"));
      SchedSlice slice = Slice(kSCHEDULE_OPERATION_RECORD_ON_EVENT);
      slice.vEventRecordItems[0].category = static_cast<EVENT_CATEGORY>(3 + 1);
      slice.vEventRecordItems[0].type = static_cast<EVENT_TYPE>(c.type);
      slice.vEventRecordItems[0].diPin = c.pin;
      ASSERT_TRUE(m.SwitchOperation(0, &slice));
      for (int cam = 0; cam < MAX_NUM_OF_IPCAM; ++cam) monitor.SetMotionValue(cam, cam == c.motionCam);
      g_statInfo.g_dwDIAlert[3] = c.alert;
      g_InputPinEnable[3] = c.enable;
      EXPECT_EQ(c.fires && withMonitor, m.CheckEventHappen(0) == TRUE);
    }
  }
  g_pIPCamMonitor = nullptr;
  ConnectCameraMonitor();
  g_statInfo.g_dwDIAlert[3] = 0;
  g_InputPinEnable[3] = 0;
}

}  // namespace
