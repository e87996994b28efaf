// The daemon's text logs: line format, typed writers, the day split, the
// low-disk rule and the bounds on outside text and the queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/QvLogD.h"
#include "support/TestRoot.h"

using vigiltest::CTestRoot;
using vigiltest::ReadFile;

namespace {

// Nanoseconds of a local wall-clock time.
int64_t LocalNs(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<int64_t>(vigiltest::LocalTimeOf(y, mo, d, h, mi, s)) * 1000000000LL;
}

unsigned int g_freeMb = 1000;
unsigned int FakeFreeSpace(const char*) { return g_freeMb; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class QvLogDTest : public ::testing::Test {
 protected:
  QvLogDTest() : clockOverride(&clock) {
    clock.SetWallNs(LocalNs(2010, 5, 4, 8, 0, 5));
    g_freeMb = 1000;
    CQvLogD::SetFreeSpaceQuery(&FakeFreeSpace);
    day1 = root.Path("/mnt/HD/HD_a2/VIDEODATA/20100504");
    day2 = root.Path("/mnt/HD/HD_a2/VIDEODATA/20100505");
  }
  ~QvLogDTest() override { CQvLogD::SetFreeSpaceQuery(nullptr); }

  std::string Day1Log() { return ReadFile(day1 + "/vorn.log"); }

  CTestRoot root;
  CQvManualClock clock;
  CQvClockOverride clockOverride;
  std::string day1, day2;
};

TEST_F(QvLogDTest, LinesCarryLevelTimeIdentifierAndText) {
  struct Case {
    int level;
    const char* ident;
    const char* expected;
  } cases[] = {
      {0, "", "0DEBUG 2010-05-04 08:00:05 () t"},  {1, "", "1INFO 2010-05-04 08:00:05 () t"},
      {2, "", "2NOTICE 2010-05-04 08:00:05 () t"}, {3, "50,10000", "3WARNING 2010-05-04 08:00:05 (50,10000) t"},
      {4, "", "4CRIT 2010-05-04 08:00:05 () t"},   {7, "", "0DEBUG 2010-05-04 08:00:05 () t"},
      {-1, "", "0DEBUG 2010-05-04 08:00:05 () t"},
  };
  for (const Case& c : cases) {
    LogEntry entry;
    entry.level = static_cast<LOG_LEVEL>(c.level);
    entry.logTime = CDateTime::GetPresentTime();
    entry.logText = "t";
    entry.identifier = c.ident;
    EXPECT_EQ(std::string(c.expected) + "\n", std::string(CQvLogD::FormatLine(entry))) << c.level;
  }
}

TEST_F(QvLogDTest, TypedWritersWriteTheirFixedTexts) {
  g_CameraID.Set(2, "10002");
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  CDateTime from(2010, 5, 3, 7, 6, 5), to(2010, 5, 3, 9, 8, 7);
  EXPECT_TRUE(log.WriteSystemStart());
  EXPECT_TRUE(log.WriteRecycle());
  EXPECT_TRUE(log.WriteRecycleOver());
  EXPECT_TRUE(log.WriteCameraLost(3, "ignored"));
  EXPECT_TRUE(log.WritePosConnectionLost("Till 1", "7,10001"));
  EXPECT_TRUE(log.WriteIOBOXConnectionLost({3, 5}, nullptr));
  EXPECT_TRUE(log.WriteServiceLogin("Settings", "bob", "10.1.2.3"));
  EXPECT_TRUE(log.WriteLiveviewAccess("bob", "10.1.2.3", 0));
  EXPECT_TRUE(log.WritePlaybackAccess("bob", "10.1.2.3", 8, from, to));
  for (int status = 1; status <= 5; ++status) EXPECT_TRUE(log.WriteArchiveLog(status));
  EXPECT_TRUE(log.WriteDDNSLog("updated"));
  EXPECT_TRUE(log.WriteDiskTimeout());
  EXPECT_TRUE(log.WriteDiskError());
  ASSERT_TRUE(log.FlushToFile());
  g_CameraID.Clear();

  const char* stamp = " 2010-05-04 08:00:05 ";
  std::vector<std::string> expected = {
      std::string("4CRIT") + stamp + "() VORN System Started",
      std::string("4CRIT") + stamp + "() Recycle started",
      std::string("4CRIT") + stamp + "() Recycle over",
      std::string("4CRIT") + stamp + "(50,10002) Connection lost: Camera 3",
      std::string("4CRIT") + stamp + "(7,10001) Connection lost: Pos : Till 1",
      std::string("4CRIT") + stamp + "() Connection lost: I/O Box 3 (), I/O Box 5 ()",
      std::string("1INFO") + stamp + "() bob (10.1.2.3) is logging in to Settings",
      std::string("1INFO") + stamp + "() Liveview Access: bob (10.1.2.3) access channel 1.",
      std::string("1INFO") + stamp +
          "() bob (10.1.2.3) is accessing recorded video of channel 9 between 2010/05/03 07:06:05 and "
          "2010/05/03 09:08:07",
      std::string("1INFO") + stamp + "() Start to auto-backup",
      std::string("1INFO") + stamp + "() Auto-Backup Exception: unable to access backup server",
      std::string("1INFO") + stamp + "() Auto-Backup Exception: auto-backup is not completed.",
      std::string("1INFO") + stamp + "() Auto-Backup Exception: cancel auto-backup because the user change settings.",
      std::string("1INFO") + stamp + "() Auto-Backup Finished.",
      std::string("1INFO") + stamp + "() DDNS: updated",
      std::string("1INFO") + stamp + "() Disk Timeout From z2orizez",
      std::string("1INFO") + stamp + "() Disk Error From z2orizez",
  };
  EXPECT_EQ(expected, Lines(Day1Log()));
}

TEST_F(QvLogDTest, WritersWithoutTextQueueNothing) {
  CQvLogD log("vorn.log");
  EXPECT_FALSE(log.WriteArchiveLog(0));
  EXPECT_FALSE(log.WriteArchiveLog(6));
  EXPECT_FALSE(log.WriteArchiveLog(7));
  EXPECT_FALSE(log.WriteDDNSLog(""));
  EXPECT_FALSE(log.WriteDDNSLog(nullptr));
  EXPECT_EQ(0u, log.GetPendingCount());
}

TEST_F(QvLogDTest, OutsideTextCannotStartALineOfItsOwn) {
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  log.WriteServiceLogin("Settings", "bob\n4CRIT 2010-05-04 08:00:05 () forged", "10.0.0.1\r\x1b[2J\x7f");
  ASSERT_TRUE(log.FlushToFile());
  std::vector<std::string> lines = Lines(Day1Log());
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(
      "1INFO 2010-05-04 08:00:05 () bob?4CRIT 2010-05-04 08:00:05 () forged (10.0.0.1??[2J?) is logging in to Settings",
      lines[0]);
}

TEST_F(QvLogDTest, EntriesAfterTheDayEndWaitForTheNextFolder) {
  CQvLogD log("vorn.log");
  clock.SetWallNs(LocalNs(2010, 5, 4, 12, 0, 0));
  ASSERT_TRUE(log.Start(day1.c_str()));
  clock.SetWallNs(LocalNs(2010, 5, 4, 23, 59, 59));
  log.WriteRecycle();
  clock.SetWallNs(LocalNs(2010, 5, 5, 0, 0, 1));
  log.WriteRecycleOver();
  clock.SetWallNs(LocalNs(2010, 5, 5, 0, 0, 2));
  EXPECT_TRUE(log.FlushToFile());
  EXPECT_EQ("4CRIT 2010-05-04 23:59:59 () Recycle started\n", Day1Log());
  EXPECT_EQ(1u, log.GetPendingCount());

  ASSERT_TRUE(log.HandleChangeFolder(day2.c_str()));
  EXPECT_EQ(day2 + "/vorn.log", std::string(log.GetLogFileName()));
  EXPECT_TRUE(log.FlushToFile());
  EXPECT_EQ("4CRIT 2010-05-05 00:00:01 () Recycle over\n", ReadFile(day2 + "/vorn.log"));
  EXPECT_EQ("4CRIT 2010-05-04 23:59:59 () Recycle started\n", Day1Log());
}

TEST_F(QvLogDTest, TheSameFolderAgainChangesNothing) {
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  log.WriteRecycle();
  EXPECT_TRUE(log.HandleChangeFolder(day1.c_str()));
  EXPECT_EQ(1u, log.GetPendingCount()) << "no flush for the same folder";
  EXPECT_FALSE(log.HandleChangeFolder(nullptr));
}

TEST_F(QvLogDTest, NearlyFullDiskKeepsTheNewest32AndWritesNothing) {
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  for (int i = 0; i < 40; ++i) log.WriteDDNSLog(std::to_string(i).c_str());
  g_freeMb = 99;
  EXPECT_FALSE(log.FlushToFile());
  EXPECT_EQ(32u, log.GetPendingCount());
  EXPECT_EQ("", Day1Log());

  g_freeMb = 100;
  EXPECT_TRUE(log.FlushToFile());
  std::vector<std::string> lines = Lines(Day1Log());
  ASSERT_EQ(32u, lines.size());
  EXPECT_EQ("1INFO 2010-05-04 08:00:05 () DDNS: 8", lines.front());
  EXPECT_EQ("1INFO 2010-05-04 08:00:05 () DDNS: 39", lines.back());
}

TEST_F(QvLogDTest, LifeCycleDecidesWhatIsAcceptedAndWritten) {
  CQvLogD nameless(nullptr);
  EXPECT_FALSE(nameless.WriteRecycle());
  EXPECT_FALSE(nameless.Start(day1.c_str()));

  CQvLogD log("event.log");
  EXPECT_TRUE(log.WriteRecycle()) << "accepted before start";
  EXPECT_FALSE(log.FlushToFile()) << "no file before start";
  EXPECT_EQ(1u, log.GetPendingCount());
  ASSERT_TRUE(log.Start(day1.c_str()));
  EXPECT_TRUE(log.FlushToFile());
  EXPECT_EQ("4CRIT 2010-05-04 08:00:05 () Recycle started\n", ReadFile(day1 + "/event.log"));

  log.WriteRecycleOver();
  EXPECT_TRUE(log.Stop());
  EXPECT_NE(std::string::npos, ReadFile(day1 + "/event.log").find("Recycle over")) << "Stop flushes";
  EXPECT_FALSE(log.WriteRecycle());
  EXPECT_EQ("", std::string(log.GetLogFileName()));

  CQvLogD unstarted("vorn.log");
  EXPECT_FALSE(unstarted.Start(nullptr));
  EXPECT_FALSE(unstarted.WriteRecycle()) << "a failed start accepts nothing";
}

TEST_F(QvLogDTest, AFileThatCannotOpenKeepsABoundedQueue) {
  // A plain file where the day folder should be: the log file never opens.
  vigiltest::WriteFile(day1, "not a folder");
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  const size_t extra = 10;
  for (size_t i = 0; i < LOGD_MAX_PENDING + extra; ++i) log.WriteDDNSLog(std::to_string(i).c_str());
  EXPECT_FALSE(log.FlushToFile());
  EXPECT_EQ(LOGD_MAX_PENDING, log.GetPendingCount());

  // Once the folder is there the oldest survivors come first.
  std::remove(day1.c_str());
  EXPECT_TRUE(log.FlushToFile()) << "the missing day folder is created";
  std::vector<std::string> lines = Lines(Day1Log());
  ASSERT_EQ(LOGD_MAX_PENDING, lines.size());
  EXPECT_EQ("1INFO 2010-05-04 08:00:05 () DDNS: " + std::to_string(extra), lines.front());
}

TEST_F(QvLogDTest, PosLossesOfOneDeviceAreWrittenOnceEveryTwoSeconds) {
  CQvLogD log("vorn.log");
  clock.Advance(10000);
  EXPECT_TRUE(log.WritePosConnectionLost("A", nullptr));
  clock.Advance(1000);
  EXPECT_FALSE(log.WritePosConnectionLost("A", nullptr));
  EXPECT_TRUE(log.WritePosConnectionLost("B", nullptr));
  clock.Advance(3000);
  EXPECT_TRUE(log.WritePosConnectionLost("B", nullptr));
  EXPECT_EQ(3u, log.GetPendingCount());
}

TEST_F(QvLogDTest, ConcurrentWritersLoseNoLineWhileFlushing) {
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  const int kThreads = 4, kEach = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kEach; ++i) log.WriteDDNSLog((std::to_string(t) + "-" + std::to_string(i)).c_str());
    });
  }
  for (int i = 0; i < 50; ++i) log.FlushToFile();
  for (auto& w : writers) w.join();
  EXPECT_TRUE(log.FlushToFile());
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), Lines(Day1Log()).size());
}

// A flush waiting for a slow disk (here its free-space query) holds up no
// writer; the lines come out in order afterwards.
TEST_F(QvLogDTest, WritersNeverWaitForASlowDisk) {
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  log.WriteDDNSLog("first");
  CQvLogD::SetFreeSpaceQuery([](const char*) {
    SleepMs(1500);
    return 1000u;
  });
  std::thread flusher([&log] { EXPECT_TRUE(log.FlushToFile()); });
  SleepMs(300);  // the flush is now inside the disk query
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(log.WriteDDNSLog("second"));
  EXPECT_EQ(1u, log.GetPendingCount());
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            500);
  flusher.join();
  CQvLogD::SetFreeSpaceQuery(&FakeFreeSpace);
  EXPECT_TRUE(log.FlushToFile());
  EXPECT_EQ((std::vector<std::string>{"1INFO 2010-05-04 08:00:05 () DDNS: first",
                                      "1INFO 2010-05-04 08:00:05 () DDNS: second"}),
            Lines(Day1Log()));
}

// The day folder is open to other accounts: a link planted under the log's
// name is not followed, and the lines wait in the queue.
TEST_F(QvLogDTest, APlantedLinkIsNotFollowed) {
  const std::string victim = root.Path("/etc/victim");
  ASSERT_TRUE(vigiltest::WriteFile(victim, "precious"));
  vigiltest::MakeDirs(day1);
  ASSERT_EQ(symlink(victim.c_str(), (day1 + "/vorn.log").c_str()), 0);
  CQvLogD log("vorn.log");
  ASSERT_TRUE(log.Start(day1.c_str()));
  log.WriteRecycle();
  EXPECT_FALSE(log.FlushToFile());
  EXPECT_EQ("precious", ReadFile(victim));
  EXPECT_EQ(1u, log.GetPendingCount());
}

}  // namespace
