// The recorded days as the search dialogs see them, from the real recorder:
// its own recordings of today plus older days its record-file writer made
// beforehand. The day list comes newest first with each camera's
// operations as the store's "record.log" holds them, the periods as its
// ".rcd" lines, and the loader reads the same day indexes into records of
// files the store checker passes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "Replon/net/QVPPClient.h"
#include "Replon/net/RemoteDayLogs.h"
#include "Replon/recorddb/RcdLoader.h"
#include "Replon/search/SearchRequests.h"
#include "Replon/tests/recorder/StoreDays.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "record/RecordingHelper.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::Transport;

using storedays::DayBefore;
using storedays::DayFolder;
using storedays::IndexLines;
using storedays::Operations;
using storedays::TimeOf;

bool SameItems(const std::vector<SystemLogItem>& a, const std::vector<SystemLogItem>& b, size_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (a[i].logTime != b[i].logTime || a[i].type != b[i].type) return false;
  }
  return true;
}

}  // namespace

TEST(DayLogsRig, TheDayListAndTheLoaderReadWhatTheRecorderStored) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const RecordTime older = DayBefore(2), oldest = DayBefore(3);
  {
    // Older days by the recorder's own writer on a moved clock: channels 0
    // and 2 two days back; three days back only the last channel, 8.
    CQvManualClock clock(QvClock().MonotonicMs());
    CQvClockOverride moved(&clock);
    GetMsCount();
    clock.SetWallSeconds(vigiltest::LocalTimeOf(older.year, older.month, older.day, 10, 0, 0));
    CRecordFileManager store;
    recordtest::Feeder f(store, clock);
    f.Start(0);
    f.Start(2);
    f.Run(2000);
    store.StopAll();
    RecordTime t = oldest;
    t.hour = 9;
    ASSERT_TRUE(WriteRecordLogLine(t, 8, kSCHEDULE_OPERATION_RECORD_ONLY, rig.Store().c_str()));
    t.hour = 10;
    ASSERT_TRUE(WriteRecordLogLine(t, 8, kSCHEDULE_OPERATION_NONE, rig.Store().c_str()));
  }

  const int server = rig.AddServer();
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 2, 5));

  std::string out;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' --orphans '" + rig.Store() + "'", &out))
      << out;
  const RecordTime today = DayBefore(0);
  const std::string todayDir = DayFolder(rig.Store(), today);
  std::vector<SystemLogItem> firstRun[2];
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    firstRun[ch] = Operations(todayDir, ch);
    ASSERT_FALSE(firstRun[ch].empty());
    // The loader reads the recorder's index into records of its files.
    const std::vector<RcdEntry> lines = IndexLines(todayDir, ch);
    ASSERT_FALSE(lines.empty());
    replon::CQvRcdLoader loader;
    ASSERT_TRUE(loader.Load(rig.Store(), TimeOf(today), ch, true));
    std::vector<replon::LocalRecordFile> records;
    ASSERT_TRUE(loader.GetRecords(records));
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(todayDir + "/" + lines[i].RelativePath(), records[i].path);
      EXPECT_TRUE(vigiltest::FileExists(records[i].path)) << records[i].path;
      EXPECT_EQ(TimeOf(lines[i].start), static_cast<const ::CDateTime&>(records[i].start));
      EXPECT_EQ(TimeOf(lines[i].end), static_cast<const ::CDateTime&>(records[i].end));
    }
  }

  // A second run serves the first one's days.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  replon::CQVPPClient client;
  client.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo login;
  ASSERT_EQ(0, client.Login("qvpp://127.0.0.1/", "viewer", "secret", login));
  replon::ServerEntry entry;
  entry.address = "127.0.0.1";
  entry.port = static_cast<DWORD>(rig.daemon.playbackPort);
  entry.loggedIn = 1;
  entry.sessionNo = login.sessionNo;
  entry.serverKind = client.ServerKind();
  replon::CQvRemoteDayLogs* logs = entry.GetRemoteDayLogs();
  ASSERT_NE(nullptr, logs);
  ASSERT_TRUE(logs->QueryDBStructure());
  const std::vector<DayLogEntry>& days = logs->m_vDayLog;
  ASSERT_EQ(3u, days.size());
  EXPECT_EQ(TimeOf(today), days[0].m_Date) << "newest first";
  EXPECT_EQ(TimeOf(older), days[1].m_Date);
  EXPECT_EQ(TimeOf(oldest), days[2].m_Date);
  EXPECT_EQ(9, logs->CameraCount()) << "the highest slot with an operation, 8, plus one";

  // Today: the first run's operations come first (the second run's follow).
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_TRUE(SameItems(days[0].m_SysLog[ch], firstRun[ch], firstRun[ch].size())) << ch;
  }
  for (int slot = 2; slot < kDayLogSlots; ++slot) EXPECT_TRUE(days[0].m_SysLog[slot].empty()) << slot;
  // Older days as their record.log holds them, slot by slot.
  for (size_t d = 1; d < 3; ++d) {
    const std::string dir = DayFolder(rig.Store(), d == 1 ? older : oldest);
    for (int slot = 0; slot < kDayLogSlots; ++slot) {
      const std::vector<SystemLogItem> want = slot < 9 ? Operations(dir, slot) : std::vector<SystemLogItem>();
      EXPECT_EQ(want.size(), days[d].m_SysLog[slot].size()) << d << "/" << slot;
      EXPECT_TRUE(SameItems(days[d].m_SysLog[slot], want, want.size())) << d << "/" << slot;
    }
  }
  EXPECT_FALSE(days[1].m_SysLog[0].empty());
  EXPECT_FALSE(days[1].m_SysLog[2].empty());
  EXPECT_FALSE(days[2].m_SysLog[8].empty());

  // The periods of two days back: its .rcd lines.
  ASSERT_TRUE(logs->QueryRecordLog(1));
  EXPECT_EQ(0, logs->QueryRecordLog(3)) << "no such day";
  for (int slot : {0, 2}) {
    const std::vector<RcdEntry> lines = IndexLines(DayFolder(rig.Store(), older), slot);
    ASSERT_EQ(lines.size(), days[1].m_RecLog[slot].size()) << slot;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(TimeOf(lines[i].start), days[1].m_RecLog[slot][i].startTime) << slot << "/" << i;
      EXPECT_EQ(TimeOf(lines[i].end), days[1].m_RecLog[slot][i].endTime) << slot << "/" << i;
    }
  }

  // The dialog's copy keeps the cameras the server reports, without periods.
  std::vector<DayLogEntry> copy = replon::CopyDayList(days, 0x3);
  ASSERT_EQ(3u, copy.size());
  EXPECT_EQ(days[1].m_SysLog[0].size(), copy[1].m_SysLog[0].size());
  EXPECT_TRUE(copy[1].m_SysLog[2].empty());
  EXPECT_TRUE(copy[1].m_RecLog[0].empty());
  EXPECT_FALSE(copy[1].m_bRecInit);
}
