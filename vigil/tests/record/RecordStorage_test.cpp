// Storage checks, recycling, keep-days, the disk flags, the unmounted volume
// and the day databases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "core/QvLogD.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordingHelper.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

// The injected space query: free and total MiB, or a failure.
struct Space {
  unsigned freeMb = 500000;
  unsigned totalMb = 1000000;
  bool fails = false;
};
Space g_space;
unsigned FakeSpace(const char*, unsigned* freeMb, unsigned* totalMb) {
  if (g_space.fails) return 2;
  *freeMb = g_space.freeMb;
  *totalMb = g_space.totalMb;
  return 0;
}

class StorageTest : public ::testing::Test {
 protected:
  StorageTest() : m_tz(kZoneWithDst), m_clockOverride(&m_clock) { g_space = Space(); }
  void SetWall(time_t t) { m_clock.SetWallSeconds(t); }
  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }
  // A day folder as recording leaves it: index, record.log, a record file.
  void MakeDay(const std::string& day) {
    const std::string dir = Store() + "/" + day;
    vigiltest::MakeDirs(dir + "/C00000/10");
    vigiltest::WriteFile(dir + "/C00000/10/C00000A" + day + "100000000.dat", "QVMJ");
    vigiltest::WriteFile(dir + "/C00000.rcd", "");
    vigiltest::WriteFile(dir + "/record.log", "");
    vigiltest::WriteFile(dir + "/vorn.log", "");
  }
  // The day folders of 1 March 2010 up to the given day.
  void MakeMarchDays(int last) {
    for (int d = 1; d <= last; ++d) {
      char name[24];
      snprintf(name, sizeof(name), "201003%02d", d);
      MakeDay(name);
    }
  }
  std::vector<std::string> Days() { return SortedNames(Store()); }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
};

TEST_F(StorageTest, CheckOutcomesFollowTheSpaceMarks) {
  STORAGE_PARAM sp;
  sp.SetSpaceQuery(&FakeSpace);
  ASSERT_TRUE(sp.UpdateLocation());
  QvString root;
  ASSERT_TRUE(sp.GetStorageLocation(root));
  EXPECT_EQ(Store(), std::string(root.c_str()));
  EXPECT_TRUE(sp.IsLocationChanged());
  struct Case {
    unsigned freeMb;
    bool fails;
    BOOL result;
    STORAGE_PARAM::SP_ERROR error;
    bool rootKept;
  } cases[] = {
      {12600, false, TRUE, STORAGE_PARAM::SP_SUCCESS, true},  // above the low mark 12500: quick path
      {12000, false, FALSE, STORAGE_PARAM::SP_NEEDRECYCLE, true},
      {3000, false, FALSE, STORAGE_PARAM::SP_VERYLOWFREEDISK, true},   // below the exhausted mark 3333
      {500000, true, FALSE, STORAGE_PARAM::SP_VERYLOWFREEDISK, true},  // no figures: low and exhausted
      {500000, false, TRUE, STORAGE_PARAM::SP_SUCCESS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeMb);
    g_space.freeMb = c.freeMb;
    g_space.fails = c.fails;
    EXPECT_EQ(c.result, sp.UpdateLocation());
    EXPECT_EQ(c.error, sp.GetError());
    EXPECT_EQ(c.rootKept, sp.GetStorageLocation(root) == TRUE);
    EXPECT_FALSE(sp.IsLocationChanged());
  }
  // An unmounted volume: no disk, and no current root any more.
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  EXPECT_FALSE(sp.UpdateLocation());
  EXPECT_EQ(STORAGE_PARAM::SP_NODISK, sp.GetError());
  EXPECT_FALSE(sp.GetStorageLocation(root));
  // The system root itself cannot be read.
  setenv("VIGIL_ROOT", (m_root.Dir() + "/missing").c_str(), 1);
  EXPECT_FALSE(sp.UpdateLocation());
  EXPECT_EQ(STORAGE_PARAM::SP_ROOTFAIL, sp.GetError());
  setenv("VIGIL_ROOT", m_root.Dir().c_str(), 1);
}

// What counts as the system's file system: "/" of the root on an
// appliance, where a volume folder left on it is refused, or the one that
// VIGIL_SYSTEM_FS names, as the run command's sandbox does to record on a
// volume folder beside its root.
TEST_F(StorageTest, TheSystemFileSystemDecidesWhichVolumeIsADisk) {
  if (m_root.VolumeDir().empty()) GTEST_SKIP() << "no second file system for a mounted volume";
  tm t{};
  t.tm_year = 110, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 13;
  struct Case {
    const char* what;
    std::string systemFs;  // "" leaves VIGIL_SYSTEM_FS unset
    bool plainVolume;      // the volume folder lies on the root's own disk
    STORAGE_PARAM::SP_ERROR error;
  } cases[] = {
      {"appliance, disk not mounted", "", true, STORAGE_PARAM::SP_NODISK},
      {"appliance, disk mounted", "", false, STORAGE_PARAM::SP_SUCCESS},
      {"sandbox", "/proc", true, STORAGE_PARAM::SP_SUCCESS},
      {"volume on the named file system", m_root.VolumeDir(), false, STORAGE_PARAM::SP_NODISK},
      {"named file system unreadable", m_root.Dir() + "/missing", true, STORAGE_PARAM::SP_ROOTFAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.systemFs.empty()) unsetenv("VIGIL_SYSTEM_FS");
    else setenv("VIGIL_SYSTEM_FS", c.systemFs.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(Store() + "/20100304", ec);
    m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", c.plainVolume ? "" : m_root.VolumeDir());
    STORAGE_PARAM sp;
    sp.SetSpaceQuery(&FakeSpace);
    EXPECT_EQ(c.error == STORAGE_PARAM::SP_SUCCESS, sp.UpdateLocation() == TRUE);
    EXPECT_EQ(c.error, sp.GetError());
    // The operation log follows the same rule.
    WriteSystemRecordLog(&t, 0, kSCHEDULE_OPERATION_RECORD_ONLY, Store().c_str());
    EXPECT_EQ(c.error == STORAGE_PARAM::SP_SUCCESS, vigiltest::FileExists(Store() + "/20100304/record.log"));
  }
  unsetenv("VIGIL_SYSTEM_FS");
}

// A refused volume is named once, with its path and the reason, in the
// system log and on standard error, and named again when it is usable; a
// volume usable from the start is not named at all.
TEST_F(StorageTest, ARefusedVolumeIsNamedOnceAndAgainWhenUsable) {
  if (m_root.VolumeDir().empty()) GTEST_SKIP() << "no second file system for a mounted volume";
  CQvLogD system("vorn.log");
  g_pSystemLogd = &system;
  const std::string logDir = m_root.Path("/logs");
  vigiltest::MakeDirs(logDir);
  ASSERT_TRUE(system.Start(logDir.c_str()));
  const std::string refused = "Recording volume " + Store() + " refused: ";
  const std::string onSystem = refused + "the folder lies on the system's own file system (that of " + m_root.Dir();
  const std::string missing = refused + "the folder does not exist (no disk mounted)";
  const std::string usable = "Recording volume " + Store() + " is usable";
  struct Step {
    const char* what;
    std::string volume;  // "-": no folder; "": a plain folder of the root
    std::string said;    // "" when nothing is to be said
    STORAGE_PARAM::ROOT_STATE state;
  } steps[] = {
      {"mounted from the start", m_root.VolumeDir(), "", STORAGE_PARAM::ROOT_USABLE},
      {"unmounted: the folder on the system disk", "", onSystem, STORAGE_PARAM::ROOT_ON_SYSTEM_FS},
      {"still so", "", "", STORAGE_PARAM::ROOT_ON_SYSTEM_FS},
      {"folder gone", "-", missing, STORAGE_PARAM::ROOT_MISSING},
      {"mounted again", m_root.VolumeDir(), usable, STORAGE_PARAM::ROOT_USABLE},
      {"still so", m_root.VolumeDir(), "", STORAGE_PARAM::ROOT_USABLE},
  };
  STORAGE_PARAM sp;
  sp.SetSpaceQuery(&FakeSpace);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.volume == "-") {
      std::error_code ec;
      std::filesystem::remove(Store(), ec);
    } else {
      m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", step.volume);
    }
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) sp.UpdateLocation();  // three disk-timer ticks
    const std::string err = testing::internal::GetCapturedStderr();
    if (step.said.empty()) {
      EXPECT_EQ("", err);
    } else {
      EXPECT_EQ(0u, err.find("vigil: " + step.said)) << err;
      EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
    ASSERT_EQ(1u, sp.GetRootStates().size());
    EXPECT_EQ(step.state, sp.GetRootStates()[0]);
  }
  system.FlushToFile();
  const std::string log = vigiltest::ReadFile(logDir + "/vorn.log");
  const size_t a = log.find(onSystem), b = log.find(missing), c = log.find(usable);
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c) << log;
  EXPECT_EQ(3, std::count(log.begin(), log.end(), '\n')) << log;
  g_pSystemLogd = nullptr;
}

TEST_F(StorageTest, DiskFullFollowsTheOutcomeAndTheRecycleSetting) {
  SetWall(LocalTime(2010, 3, 10, 12, 0, 0));
  struct Case {
    unsigned freeMb;
    BOOL recycle;
    BOOL full;
  } cases[] = {
      {500000, FALSE, FALSE}, {12000, FALSE, FALSE}, {3000, FALSE, TRUE},
      {500000, TRUE, FALSE},  {12000, TRUE, FALSE},  {3000, TRUE, TRUE},  // nothing but today to take
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeMb);
    CRecordFileManager m;
    m.Storage().SetSpaceQuery(&FakeSpace);
    m.SetRecycleEnabled(c.recycle);
    g_space.freeMb = 500000;
    m.HandleRecycle(QvWallSeconds());
    g_space.freeMb = c.freeMb;
    m.HandleRecycle(QvWallSeconds());
    EXPECT_EQ(c.full, m.GetDiskFullStopRecording());
  }
}

TEST_F(StorageTest, RecyclingTakesTheOldestDayOnePerTick) {
  SetWall(LocalTime(2010, 3, 10, 12, 0, 0));
  CQvLogD log("vorn.log");
  g_pSystemLogd = &log;
  for (const char* d : {"20100301", "20100302", "20100303", "20100310"}) MakeDay(d);
  vigiltest::WriteFile(Store() + "/20100302/SystemLog.db-journal", "");  // unknown to the deletion
  CRecordFileManager m;
  m.Storage().SetSpaceQuery(&FakeSpace);
  ASSERT_TRUE(log.Start(m.TodayFolder(TRUE).c_str()));
  m.SetRecycleEnabled(TRUE);
  g_space.freeMb = 3000;
  m.HandleRecycle(QvWallSeconds());
  EXPECT_EQ((std::vector<std::string>{"20100302", "20100303", "20100310"}), Days());
  m.HandleRecycle(QvWallSeconds());  // the journal keeps the folder, which is no record day any more
  m.HandleRecycle(QvWallSeconds());  // so the next day goes
  EXPECT_EQ((std::vector<std::string>{"20100302", "20100310"}), Days());
  std::vector<std::string> left;
  QvListDir((Store() + "/20100302").c_str(), left);
  EXPECT_EQ((std::vector<std::string>{"SystemLog.db-journal"}), left);
  m.HandleRecycle(QvWallSeconds());  // only today: nothing goes
  EXPECT_EQ((std::vector<std::string>{"20100302", "20100310"}), Days());
  EXPECT_TRUE(m.GetDiskFullStopRecording());
  log.FlushToFile();
  const std::string text = vigiltest::ReadFile(Store() + "/20100310/vorn.log");
  size_t starts = 0, overs = 0;
  for (size_t at = 0; (at = text.find("Recycle started", at)) != std::string::npos; ++at) ++starts;
  for (size_t at = 0; (at = text.find("Recycle over", at)) != std::string::npos; ++at) ++overs;
  EXPECT_EQ(3u, starts);
  EXPECT_EQ(3u, overs);
  log.Stop();
  g_pSystemLogd = nullptr;
}

TEST_F(StorageTest, KeepDaysRemovesOneExpiredDayPerTick) {
  SetWall(LocalTime(2010, 3, 10, 12, 0, 0));
  MakeMarchDays(10);
  CRecordFileManager m;
  m.Storage().SetSpaceQuery(&FakeSpace);
  m.SetKeepDays(7);
  m.SetKeepDaysEnabled(TRUE);
  m.HandleRecycle(QvWallSeconds());
  EXPECT_EQ("20100302", Days().front());
  m.HandleRecycle(QvWallSeconds());
  EXPECT_EQ("20100303", Days().front());
  m.HandleRecycle(QvWallSeconds());
  EXPECT_EQ(8u, Days().size());  // 3 to 10 March stay
  m.SetKeepDays(0);
  m.HandleRecycle(QvWallSeconds());
  EXPECT_EQ(8u, Days().size());
}

TEST_F(StorageTest, FlagFilesAnnouncePendingDiskEvents) {
  CQvLogD events("event.log");
  g_pEventLogd = &events;
  const std::string dir = m_root.Path("/mnt/HD/HD_a2/VIDEODATA/logs");
  vigiltest::MakeDirs(dir);
  ASSERT_TRUE(events.Start(dir.c_str()));
  CRecordFileManager m;
  EXPECT_FALSE(m.GetDiskAbnormalStatusFromz2orizez());
  // An empty folder: FALSE, and its flag file goes.
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_timeout"), "");
  vigiltest::MakeDirs(m_root.Path("/tmp/disk_timeout"));
  EXPECT_FALSE(m.GetDiskAbnormalStatusFromz2orizez());
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/tmp/flag_disk_timeout")));
  // An entry: TRUE, with its line in the event log.
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_timeout"), "");
  vigiltest::WriteFile(m_root.Path("/tmp/disk_timeout/1"), "");
  EXPECT_TRUE(m.GetDiskAbnormalStatusFromz2orizez());
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_error"), "");  // no folder: not listable
  std::remove(m_root.Path("/tmp/flag_disk_timeout").c_str());
  EXPECT_FALSE(m.GetDiskAbnormalStatusFromz2orizez());
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/tmp/flag_disk_error")));
  vigiltest::MakeDirs(m_root.Path("/tmp/disk_error/x"));
  EXPECT_TRUE(m.GetDiskAbnormalStatusFromz2orizez());
  events.FlushToFile();
  const std::string text = vigiltest::ReadFile(dir + "/event.log");
  EXPECT_NE(std::string::npos, text.find("Disk Timeout From z2orizez"));
  EXPECT_NE(std::string::npos, text.find("Disk Error From z2orizez"));
  EXPECT_FALSE(m.GetDiskAbnormalStatus());
  events.Stop();
  g_pEventLogd = nullptr;
}

// The flag and its folder lie in the world-writable "/tmp": a link planted
// at the flag, the folder or their parent announces nothing.
TEST_F(StorageTest, ALinkedFlagOrFolderAnnouncesNothing) {
  const struct {
    const char* name;
    void (*plant)(const vigiltest::CTestRoot& root);
  } cases[] = {
      {"the flag",
       [](const vigiltest::CTestRoot& root) {
         vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), "x");
         symlink(root.Path("/etc/nvr/camera.ini").c_str(), root.Path("/tmp/flag_disk_timeout").c_str());
         vigiltest::MakeDirs(root.Path("/tmp/disk_timeout"));
         vigiltest::WriteFile(root.Path("/tmp/disk_timeout/1"), "");
       }},
      {"the folder",
       [](const vigiltest::CTestRoot& root) {
         vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), "x");
         vigiltest::WriteFile(root.Path("/tmp/flag_disk_timeout"), "");
         symlink(root.Path("/etc/nvr").c_str(), root.Path("/tmp/disk_timeout").c_str());
       }},
      {"a parent",
       [](const vigiltest::CTestRoot& root) {
         vigiltest::MakeDirs(root.Path("/elsewhere/disk_timeout"));
         vigiltest::WriteFile(root.Path("/elsewhere/flag_disk_timeout"), "");
         vigiltest::WriteFile(root.Path("/elsewhere/disk_timeout/1"), "");
         rename(root.Path("/tmp").c_str(), root.Path("/tmp.real").c_str());
         vigiltest::PlantLinkOfAnotherAccount(root.Path("/elsewhere"), root.Path("/tmp"));
       }},
  };
  for (const auto& c : cases) {
    vigiltest::CTestRoot root;
    c.plant(root);
    CRecordFileManager m;
    EXPECT_FALSE(m.GetDiskAbnormalStatusFromz2orizez()) << c.name;
    EXPECT_TRUE(vigiltest::FileExists(root.Path("/etc/nvr/camera.ini")) ||
                vigiltest::FileExists(root.Path("/elsewhere/flag_disk_timeout")))
        << c.name;
  }
}

// An unmounted volume is never written; when it returns, recording moves
// there at the next I-frame with its record.log pair.
TEST_F(StorageTest, AVolumeThatReturnsIsRecordedOnAgain) {
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
  CRecordFileManager m;
  EXPECT_TRUE(m.GetDiskFullStopRecording());
  EXPECT_FALSE(m.ConnectSystemLogDB());
  EXPECT_FALSE(m.ConnectPosRecordDB());
  m.NotifyDBChangeFolder();
  ASSERT_TRUE(m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
  uint32_t seq = 0;
  auto feed = [&](int n) {
    std::vector<uint32_t> sent;
    for (int i = 0; i < n; ++i, ++seq) {
      const PacketType t = seq % 25 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      SyntheticPacket p = MakePacket(0, seq, t, 40, 20);
      m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
      sent.push_back(seq);
      m_clock.Advance(40);
    }
    return sent;
  };
  feed(60);
  m.HandleRecycle(QvWallSeconds());
  std::vector<std::string> names;
  QvListDir(Store().c_str(), names);
  EXPECT_TRUE(names.empty());

  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_root.VolumeDir());
  feed(15);  // up to the next I-frame (75)
  std::vector<uint32_t> expected = feed(100);
  m.HandleRecycle(QvWallSeconds());
  EXPECT_FALSE(m.GetDiskFullStopRecording());
  const std::vector<uint32_t> more = feed(100);
  expected.insert(expected.end(), more.begin(), more.end());
  m.StopAll();
  EXPECT_TRUE(RecordedSequence({Store()}, 0) == expected);
  std::vector<RecordLogEntry> log;
  ReadRecordLog((Store() + "/20100304/record.log").c_str(), log);
  // Started without a disk: the operation line comes with the first file.
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(1, log[0].operation);
  EXPECT_EQ(0, log[1].operation);
  std::vector<std::string> findings;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), RecordCheckOptions(), findings)) << findings[0];
}

TEST_F(StorageTest, DayDatabasesOpenInTodaysFolder) {
  SetWall(LocalTime(2010, 3, 4, 12, 0, 0));
  CRecordFileManager m;
  EXPECT_FALSE(m.InsertBackup("before", CDateTime::GetPresentTime()));
  ASSERT_TRUE(m.ConnectSystemLogDB());
  EXPECT_TRUE(vigiltest::FileExists(Store() + "/20100304/SystemLog.db"));
  EXPECT_TRUE(m.InsertBackup("backup", CDateTime::GetPresentTime()));
  ASSERT_TRUE(m.ConnectPosRecordDB());
  m.NotifyDBChangeFolder();
  m.NotifyDBChangeFolder();  // the same day: both stay open
  EXPECT_TRUE(m.InsertExportVideo("export", CDateTime::GetPresentTime()));
  EXPECT_TRUE(vigiltest::FileExists(Store() + "/20100304/PosRecord.db"));
  SetWall(LocalTime(2010, 3, 5, 0, 0, 1));
  m.NotifyDBChangeFolder();
  EXPECT_TRUE(vigiltest::FileExists(Store() + "/20100305/PosRecord.db"));
  EXPECT_TRUE(vigiltest::FileExists(Store() + "/20100305/SystemLog.db"));
}

// Nine channels record while old days go, one per disk tick: nothing is
// lost, and the day holding files open since before midnight stays.
TEST_F(StorageTest, RecyclingUnderLoadSparesOpenDays) {
  for (const char* d : {"20100305", "20100306", "20100307", "20100308"}) MakeDay(d);
  m_clock.SetWallSeconds(LocalTime(2010, 3, 9, 23, 59, 30));
  CRecordFileManager m;
  m.Storage().SetSpaceQuery(&FakeSpace);
  m.SetRecycleEnabled(TRUE);
  Feeder f(m, m_clock);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) f.Start(ch);
  g_space.freeMb = 3000;
  f.Run(1500, false, [&] { m.HandleRecycle(QvWallSeconds()); });  // one minute, through midnight
  EXPECT_EQ((std::vector<std::string>{"20100309"}), Days());
  EXPECT_TRUE(m.GetDiskFullStopRecording());
  m.StopAll();
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(RecordedSequence({Store()}, ch) == f.Expected(ch)) << ch;
  std::vector<std::string> findings;
  EXPECT_TRUE(CheckRecordStore(Store().c_str(), RecordCheckOptions(), findings)) << findings[0];
}

// The clock a year ahead for 30 s (a typo in the year) and back ages no day:
// keep-days trusts a stepped clock only once it has held for an hour, and
// counts from the newest recorded day.
TEST_F(StorageTest, KeepDaysWaitsOutAClockStep) {
  SetWall(LocalTime(2010, 3, 10, 12, 0, 0));
  MakeMarchDays(10);
  CRecordFileManager m;
  m.Storage().SetSpaceQuery(&FakeSpace);
  m.SetKeepDays(30);
  m.SetKeepDaysEnabled(TRUE);
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      m_clock.Advance(2000);
      m.HandleRecycle(QvWallSeconds());
    }
  };
  ticks(1);
  const int64_t year = 365LL * 86400 * 1000000000LL;
  m_clock.SetWallNs(m_clock.WallNs() + year);
  ticks(15);
  m_clock.SetWallNs(m_clock.WallNs() - year);
  ticks(15);
  EXPECT_EQ(10u, Days().size());
  // A step that holds (the clock was forty days behind) and is recorded on.
  m_clock.SetWallNs(m_clock.WallNs() + 40LL * 86400 * 1000000000LL);
  MakeDay("20100419");
  ticks(5);
  EXPECT_EQ(11u, Days().size());
  m_clock.Advance(3600 * 1000);
  ticks(1);
  EXPECT_EQ("20100302", Days().front());
}

}  // namespace
