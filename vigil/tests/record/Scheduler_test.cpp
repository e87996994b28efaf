// The scheduler with the real record file manager on a moved clock: the
// recording-mode table and its log lines, a full disk, recycle and keep-days
// settings, schedule slices and the motion and input flags, manual
// recording through the daemon's command queue, reloads during passes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/SysVQueue_linux.h"
#include "base/utils.h"
#include "base/QvClock.h"
#include "core/CamMsg.h"
#include "daemon/DaemonCommands.h"
#include "daemon/DaemonQueue.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "daemon/main_lite.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "record/Scheduler.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

const char* const kAllDay = "<Slice>00:00-24:00=A:::0,5,5</Slice>";

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest()
      : m_tz(kZoneWithDst),
        m_clockOverride(&m_clock),
        m_row(TestCameraFamily()),
        m_registry(&m_row, 1),
        m_log("vorn.log") {
    // A Thursday.
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 11, 0, 0));
    m_store = new CRecordFileManager;
    g_pRecordFileManager = m_store;
    g_pSystemLogd = &m_log;
    m_log.Start(m_store->TodayFolder(TRUE).c_str());
  }
  ~SchedulerTest() override {
    m_gate.Open();
    g_pSystemLogd = nullptr;
    m_log.Stop();
    m_store->StopAll();
    g_pRecordFileManager = nullptr;
    delete m_store;
    for (auto& f : g_statInfo.g_bMotionOnEdgeStartedForSchd) f = FALSE;
    for (auto& f : g_statInfo.g_bDigitalInputStartedForSchd) f = FALSE;
  }
  void Mode(const std::string& keys) {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\n" + keys);
  }
  static std::string Block(const std::string& type, const std::vector<std::string>& lines) {
    std::string s = "<DaySchedule>\n<Type>" + type + "</Type>\n";
    for (const std::string& l : lines) s += l + "\n";
    return s + "</DaySchedule>\n";
  }
  // All nine sections, with the blocks given per channel; the others empty
  // (no recording by schedule).
  void Schedule(const std::map<int, std::string>& blocks) {
    std::string text;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      text += "[Camera0" + std::to_string(ch + 1) + "]\n";
      auto it = blocks.find(ch);
      if (it != blocks.end()) text += it->second;
    }
    vigiltest::WriteFile(m_root.Path("/etc/nvr/schedule.ini"), text);
  }
  // The started channels as a string of digits.
  std::string Started() {
    std::string s;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      if (m_store->IsStarted(ch)) s += static_cast<char>('0' + ch);
    }
    return s;
  }
  // How often the system log holds text.
  int Logged(const std::string& text) {
    m_log.FlushToFile();
    const std::string log = vigiltest::ReadFile(m_store->TodayFolder(FALSE).c_str() + std::string("/vorn.log"));
    int n = 0;
    for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; ++at) ++n;
    return n;
  }
  void Reload(Scheduler& s) {
    s.LoadRecordingMode();
    s.LoadSchedFile();
  }
  // Holds the store's calls of kind c on a record file at m_gate.
  void HoldAt(CFaultyStoreIO::Call c) {
    m_io.rule = [this, c](CFaultyStoreIO::Call call, const std::string& path, size_t, int*, long*) {
      if (call == c && path.size() > 4 && path.compare(path.size() - 4, 4, ".dat") == 0) m_gate.Pass();
      return false;
    };
  }
  // A key picture of channel 0 handed over as its receiver would.
  void HandKeyPicture() {
    const SyntheticPacket p = MakePacket(0, m_seq++, kPACKET_TYPE_I, 33, 100);
    BYTE head[12];
    memcpy(head, p.header, 12);
    std::vector<BYTE> payload = p.payload;
    m_store->FrameSink()->HandlePacket(0, head, 12, payload.data(), static_cast<int>(payload.size()), kPACKET_TYPE_I,
                                       FALSE, GetMsCount());
  }
  // Runs call on a thread of its own; FALSE when it had not returned
  // within ms (m_gate then opens so that it can).
  bool ReturnsWithin(int ms, const std::function<void()>& call) { return recordtest::ReturnsWithin(m_gate, ms, call); }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  IPCamInfoItem m_row;
  CIPCamInfoListOverride m_registry;
  CQvLogD m_log;
  CRecordFileManager* m_store;
  CFaultyStoreIO m_io;
  CGate m_gate;
  uint32_t m_seq = 0;
};

TEST_F(SchedulerTest, PassesFollowTheModeTable) {
  Schedule({{3, Block("Day", {kAllDay})}});
  Mode("Mode=Always\nCamera2=1\n");
  Scheduler s;
  s.Update();  // not started: nothing
  EXPECT_EQ("", Started());
  s.Start();
  s.Update();
  EXPECT_EQ("1", Started());
  EXPECT_EQ(kRECORDING_MODE_ALWAYS, s.GetCurrRecordingMode());
  EXPECT_EQ(1, Logged("Start manual recording"));
  EXPECT_TRUE(s.GetAlwaysRecordingStatus(1));
  EXPECT_FALSE(s.GetAlwaysRecordingStatus(0));
  // A STARTREC stays acknowledged: the always passes leave a manual channel alone.
  ASSERT_TRUE(s.SetManualRecord(0, TRUE));
  EXPECT_TRUE(s.IsManualRecordStarted(0));
  s.Update();
  s.Update();
  EXPECT_EQ("01", Started());
  // A STOPREC of a channel not started by STARTREC changes nothing.
  ASSERT_TRUE(s.SetManualRecord(1, FALSE));
  EXPECT_EQ("01", Started());
  // Always -> schedule logs only its start; the schedule starts channel 3,
  // stops channel 1 (no slice) and leaves the manual channel 0.
  Mode("Mode=Schedule\nCamera2=1\n");
  Reload(s);
  s.Update();
  s.Update();
  EXPECT_EQ("03", Started());
  EXPECT_EQ(1, Logged("Start recording by schedule"));
  EXPECT_EQ(0, Logged("Stop manual recording"));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, m_store->GetCurrOperation(3));
  // Schedule -> none stops every channel.
  Mode("Mode=No\n");
  Reload(s);
  s.Update();
  EXPECT_EQ("", Started());
  EXPECT_EQ(1, Logged("Stop recording by schedule"));
  ASSERT_TRUE(s.SetManualRecordAll(FALSE));
  // None -> always -> none.
  Mode("Mode=Always\nCamera5=1\n");
  s.LoadRecordingMode();
  s.Update();
  EXPECT_EQ("4", Started());
  Mode("Mode=No\n");
  s.LoadRecordingMode();
  s.Update();
  EXPECT_EQ(1, Logged("Stop manual recording"));
  EXPECT_EQ(kRECORDING_MODE_NONE, s.GetCurrRecordingMode());
  // Schedule -> always: the selected camera switched to continuous, the
  // others stopped.
  Mode("Mode=Schedule\n");
  s.LoadRecordingMode();
  s.Update();
  EXPECT_EQ("3", Started());
  Mode("Mode=Always\nCamera6=1\n");
  s.LoadRecordingMode();
  s.Update();
  EXPECT_EQ("5", Started());
  EXPECT_EQ(3, Logged("Start manual recording"));
  EXPECT_EQ(2, Logged("Start recording by schedule"));
  // Stop leaves manual recording running.
  ASSERT_TRUE(s.SetManualRecord(7, TRUE));
  s.Stop();
  EXPECT_EQ("7", Started());
  EXPECT_FALSE(s.GetAlwaysRecordingStatus(5));  // not started
}

// What the mode keys read as, seen through which schedule is in force on a
// Thursday: the every-day one runs continuously, Thursday's on events.
TEST_F(SchedulerTest, ModeTextsAreExact) {
  Schedule({{0, Block("Day", {kAllDay}) + Block("Thu", {"<Slice>00:00-24:00=E:::0,5,5</Slice>"})}});
  struct Case {
    const char* keys;
    RECORDING_MODE mode;
    ScheduleOperation op;  // of channel 0
  } cases[] = {
      {"Mode=always\nCamera1=1\n", kRECORDING_MODE_NONE, kSCHEDULE_OPERATION_NONE},
      {"Mode=Always on\nCamera1=1\n", kRECORDING_MODE_NONE, kSCHEDULE_OPERATION_NONE},
      {"Mode= Always\nCamera1=1\n", kRECORDING_MODE_NONE, kSCHEDULE_OPERATION_NONE},
      {"Mode=Always\nCamera1=2\n", kRECORDING_MODE_ALWAYS, kSCHEDULE_OPERATION_NONE},
      {"Mode=Always\nCamera1=1\n", kRECORDING_MODE_ALWAYS, kSCHEDULE_OPERATION_RECORD_ONLY},
      {"Mode=Schedule\nScheduleMode=WEEK\n", kRECORDING_MODE_SCHEDULE, kSCHEDULE_OPERATION_RECORD_ONLY},
      {"Mode=Schedule\nScheduleMode=week\n", kRECORDING_MODE_SCHEDULE, kSCHEDULE_OPERATION_RECORD_ON_EVENT},
      {"Mode=Schedule\n", kRECORDING_MODE_SCHEDULE, kSCHEDULE_OPERATION_RECORD_ONLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Mode(c.keys);
    Scheduler s;
    s.Start();
    s.Update();
    EXPECT_EQ(c.mode, s.GetCurrRecordingMode());
    EXPECT_EQ(c.op, m_store->IsStarted(0) ? m_store->GetCurrOperation(0) : kSCHEDULE_OPERATION_NONE);
    m_store->StopAll();
  }
}

// A full disk stops every channel (manual ones too) with one log line;
// once it clears the next pass starts the mode again. The flags keep the
// values of the last full pass meanwhile.
TEST_F(SchedulerTest, AFullDiskStopsRecordingUntilItClears) {
  WriteCameras(m_root, {"MD4"});
  Schedule({{0, Block("Day", {"<Slice>00:00-24:00=E:C00M00:C00I01:0,5,5</Slice>"})}, {1, Block("Day", {kAllDay})}});
  Mode("Mode=Schedule\n");
  Scheduler s;
  s.Start();
  s.Update();
  EXPECT_EQ("01", Started());
  EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeStartedForSchd[0].load());
  ASSERT_TRUE(s.SetManualRecord(5, TRUE));
  m_store->SetDiskStates(TRUE, FALSE);
  for (int pass = 0; pass < 3; ++pass) {
    s.Update();
    EXPECT_EQ("", Started());
  }
  EXPECT_EQ(1, Logged("Stop recording because the disk(s) are exhausted"));
  EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeStartedForSchd[0].load());
  m_store->SetDiskStates(FALSE, FALSE);
  s.Update();
  EXPECT_EQ("01", Started());  // channel 5 keeps its manual flag: the schedule leaves it alone
  EXPECT_EQ(2, Logged("Start recording by schedule"));
  // With both modes none the disk state is not looked at.
  Mode("Mode=No\n");
  s.LoadRecordingMode();
  s.Update();
  m_store->SetDiskStates(TRUE, FALSE);
  s.Update();
  EXPECT_EQ(1, Logged("Stop recording because the disk(s) are exhausted"));
}

TEST_F(SchedulerTest, RecycleAndKeepDaysOnTheFirstPassAndOnChange) {
  struct Case {
    const char* keys;
    BOOL recycle, keep;
    UINT days;
  } cases[] = {
      {"AutoRecycle=1\nKeepDays=1\nKeepDaysDays=7\n", TRUE, TRUE, 7},
      {"AutoRecycle=1\nKeepDays=1\nKeepDaysDays=10\n", TRUE, TRUE, 10},  // only the count changed
      {"AutoRecycle=0\nKeepDays=0\nKeepDaysDays=10\n", FALSE, FALSE, 10},
      {"AutoRecycle=1\nKeepDays=1\nKeepDaysDays=-3\n", TRUE, TRUE, 0},
      {"AutoRecycle=1\nKeepDays=1\n", TRUE, TRUE, 0},
  };
  Mode("Mode=No\n");
  Scheduler s;
  s.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Mode(std::string("Mode=No\n") + c.keys);
    s.LoadRecordingMode();
    s.Update();
    EXPECT_EQ(c.recycle, m_store->GetRecycleEnabled());
    EXPECT_EQ(c.keep, m_store->GetKeepDaysEnabled());
    if (c.keep) {
      EXPECT_EQ(c.days, m_store->GetKeepDays());
    }
  }
  // A missing file changes nothing.
  remove(m_root.Path("/etc/nvr/recordingmode.ini").c_str());
  EXPECT_FALSE(s.LoadRecordingMode());
  s.Update();
  EXPECT_TRUE(m_store->GetKeepDaysEnabled());
}

// Slices as the clock moves: record, record on events with the camera's
// motion and input flags published, nothing; after a pass in always mode
// all flags are clear.
TEST_F(SchedulerTest, SlicesDriveTheChannelAsTheClockMoves) {
  WriteCameras(m_root, {"MD4", "PLAIN", "MD4"});
  Schedule({{0, Block("Day", {"<Slice>00:00-12:00=A:::0,5,5</Slice>",
                              "<Slice>12:00-13:00=E:C00M00,C02M00:C00I01:1,3,4</Slice>",
                              "<Slice>14:00-24:00=E:C02M00::0,5,5</Slice>"})}});
  Mode("Mode=Schedule\n");
  Scheduler s;
  s.Start();
  struct Step {
    int hour, minute;
    ScheduleOperation op;  // NONE: stopped
    bool motion0, motion2, input0;
  } steps[] = {
      {11, 59, kSCHEDULE_OPERATION_RECORD_ONLY, false, false, false},
      {12, 0, kSCHEDULE_OPERATION_RECORD_ON_EVENT, true, true, true},
      {12, 59, kSCHEDULE_OPERATION_RECORD_ON_EVENT, true, true, true},
      {13, 0, kSCHEDULE_OPERATION_NONE, false, false, false},
      {14, 30, kSCHEDULE_OPERATION_RECORD_ON_EVENT, false, true, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::to_string(st.hour) + ":" + std::to_string(st.minute));
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, st.hour, st.minute, 10));
    s.Update();
    EXPECT_EQ(st.op, m_store->IsStarted(0) ? m_store->GetCurrOperation(0) : kSCHEDULE_OPERATION_NONE);
    EXPECT_EQ(st.motion0, g_statInfo.g_bMotionOnEdgeStartedForSchd[0].load() == TRUE);
    EXPECT_EQ(st.motion2, g_statInfo.g_bMotionOnEdgeStartedForSchd[2].load() == TRUE);
    EXPECT_EQ(st.input0, g_statInfo.g_bDigitalInputStartedForSchd[0].load() == TRUE);
  }
  SchedSlice slice;
  slice.Reset();
  ASSERT_TRUE(s.GetCurrSchedule(0, slice));
  EXPECT_EQ(1u, slice.vEventRecordItems.size());
  EXPECT_FALSE(s.GetCurrSchedule(9, slice));
  // The record.log of channel 0: 1, then 0 and 5 at the switch, 0 at 13:00, 5.
  std::vector<RecordLogEntry> log;
  ReadRecordLog((std::string(m_store->TodayFolder(FALSE).c_str()) + "/record.log").c_str(), log);
  std::string ops;
  for (const RecordLogEntry& e : log) {
    if (e.channel == 0) ops += std::to_string(e.operation);
  }
  EXPECT_EQ("10505", ops);
  for (int slot = MAX_NUM_OF_IPCAM; slot < NUM_OF_IO_SLOTS; ++slot) {
    g_statInfo.g_bDigitalInputStartedForSchd[slot] = TRUE;  // never marked by schedules
  }
  s.Update();
  for (int slot = MAX_NUM_OF_IPCAM; slot < NUM_OF_IO_SLOTS; ++slot) {
    EXPECT_FALSE(g_statInfo.g_bDigitalInputStartedForSchd[slot].load());
  }
  Mode("Mode=Always\n");
  s.LoadRecordingMode();
  s.Update();
  for (const auto& f : g_statInfo.g_bMotionOnEdgeStartedForSchd) EXPECT_FALSE(f.load());
  for (const auto& f : g_statInfo.g_bDigitalInputStartedForSchd) EXPECT_FALSE(f.load());
}

// STARTREC and STOPREC through the daemon's command queue, for a channel
// and for all (255).
TEST_F(SchedulerTest, ManualRecordingThroughTheCommandQueue) {
  Mode("Mode=No\n");
  Scheduler s;
  s.Start();
  g_pScheduler = &s;
  int queue = -1;
  ASSERT_TRUE(CreateCommandQueue(0600, &queue));
  auto send = [queue](const char* word, long type) {
    char text[CAMMSG_TEXT_SIZE] = {};
    snprintf(text, sizeof(text), "%s", word);
    ASSERT_EQ(0, QvSysVQueueSend(queue, type, text, sizeof(text), TRUE));
  };
  auto serve = [&]() {
    send("RESTART", CAMMSG_TYPE_MAX);  // ends the loop after the others
    RunCommandLoop(queue, nullptr);
    g_bQuit = FALSE;
  };
  send("STARTREC", 3);  // channel 2
  serve();
  EXPECT_EQ("2", Started());
  EXPECT_TRUE(s.IsManualRecordStarted(2));
  send("STARTREC", CAMMSG_TYPE_ALL_CHANNELS);
  serve();
  EXPECT_EQ("012345678", Started());
  send("STOPREC", 1);
  serve();
  EXPECT_EQ("12345678", Started());
  send("STOPREC", CAMMSG_TYPE_ALL_CHANNELS);
  send("STARTREC", 12);  // no such channel: ignored
  serve();
  EXPECT_EQ("", Started());
  RemoveCommandQueue(queue);
  g_pScheduler = nullptr;
}

// The disk holds a recording channel's writer (its first file's open): the
// timer's pass does not wait on that channel, which is started already.
TEST_F(SchedulerTest, APassDoesNotWaitOnAWriterTheDiskHolds) {
  Mode("Mode=Always\nCamera1=1\n");
  Scheduler s;
  s.Start();
  s.Update();
  ASSERT_EQ("0", Started());
  HoldAt(CFaultyStoreIO::kOpen);
  std::vector<BYTE> header = StreamHeader("QVMJ");
  m_store->FrameSink()->SetFileHeader(0, header.data(), static_cast<int>(header.size()));
  HandKeyPicture();
  ASSERT_TRUE(m_gate.Held(5000));
  EXPECT_TRUE(ReturnsWithin(2000, [&] { s.Update(); }));
  EXPECT_EQ("0", Started());
}

// A pass that stops a channel waits for its file's close, which the disk
// holds; what the daemon's status reads of the scheduler meanwhile (which
// channels record always) does not wait on that pass.
TEST_F(SchedulerTest, TheStatusDoesNotWaitOnAPassTheDiskHolds) {
  Mode("Mode=Always\nCamera1=1\n");
  Scheduler s;
  s.Start();
  s.Update();
  std::vector<BYTE> header = StreamHeader("QVMJ");
  m_store->FrameSink()->SetFileHeader(0, header.data(), static_cast<int>(header.size()));
  HandKeyPicture();
  m_store->HandOver().Drain(0);
  HoldAt(CFaultyStoreIO::kDataSync);
  Mode("Mode=Always\n");
  s.LoadRecordingMode();
  std::thread pass([&] { s.Update(); });
  ASSERT_TRUE(m_gate.Held(5000));  // the pass, in the close's sync
  BOOL always = TRUE;
  EXPECT_TRUE(ReturnsWithin(2000, [&] { always = s.GetAlwaysRecordingStatus(0); }));
  EXPECT_FALSE(always);
  m_gate.Open();
  pass.join();
  EXPECT_EQ("", Started());
}

// Reloads on the main thread while the timer thread runs passes.
TEST_F(SchedulerTest, ReloadsDuringPasses) {
  Schedule({{0, Block("Day", {kAllDay})}});
  Mode("Mode=Schedule\n");
  Scheduler s;
  s.Start();
  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done) s.Update();
  });
  for (int i = 0; i < 50; ++i) {
    Schedule({{0, Block("Day", {i % 2 ? kAllDay : "<Slice>00:00-24:00=E:::0,5,5</Slice>"})}});
    Mode(i % 3 ? "Mode=Schedule\n" : "Mode=Always\nCamera1=1\n");
    Reload(s);
    s.SetManualRecord(4, i % 2);
  }
  done = true;
  timer.join();
  s.SetManualRecord(4, FALSE);
  Mode("Mode=Schedule\n");
  Schedule({{0, Block("Day", {kAllDay})}});
  Reload(s);
  s.Update();
  EXPECT_EQ("0", Started());
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, m_store->GetCurrOperation(0));
  // A missing schedule file keeps the baskets.
  remove(m_root.Path("/etc/nvr/schedule.ini").c_str());
  EXPECT_FALSE(s.LoadSchedFile());
  s.Update();
  EXPECT_EQ("0", Started());
}

// A slice boundary at midnight switches the operation before the timer's
// day change: each day's record.log still alternates start and stop.
TEST_F(SchedulerTest, ASwitchAtMidnightKeepsBothDaysLogsAlternating) {
  Schedule({{0, Block("Day", {"<Slice>00:00-00:10=E:::0,5,5</Slice>", "<Slice>00:10-24:00=A:::0,5,5</Slice>"})}});
  Mode("Mode=Schedule\n");
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 23, 59, 58));
  Scheduler s;
  s.Start();
  s.Update();
  m_store->HandleChangeDate(QvWallSeconds(), 0);
  m_clock.Advance(2000);  // 00:00:00: the timer's pass, then the day change
  s.Update();
  m_store->HandleChangeDate(QvWallSeconds(), 0);
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, m_store->GetCurrOperation(0));
  const std::string store = m_root.Path("/mnt/HD/HD_a2/VIDEODATA");
  for (const char* day : {"20100304", "20100305"}) {
    std::vector<RecordLogEntry> log;
    ReadRecordLog((store + "/" + day + "/record.log").c_str(), log);
    std::string ops;
    for (const RecordLogEntry& e : log) {
      if (e.channel == 0) ops += std::to_string(e.operation);
    }
    EXPECT_EQ(std::string(day) == "20100304" ? "10" : "105", ops) << day;
  }
}

}  // namespace
