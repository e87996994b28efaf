// Preparation of an archive run from small store fixtures: the rebuilt
// record log, the camera indexes and the upload list, the readers' handling
// of garbage and torn lines, and the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <list>

#include "base/SafeFile_linux.h"
#include "services/ArchivePrepare.h"
#include "services/ArchiveTestSupport.h"

namespace {

using archivetest::Volume;

class ArchivePrepareTest : public ::testing::Test {
 protected:
  ArchivePrepareTest() {
    char buf[256];
    EXPECT_TRUE(PrepareWorkingSpace(buf, sizeof(buf)));
    m_work = buf;
  }
  void StoreFile(const std::string& rel, const std::string& text) {
    const std::string path = Volume(m_root) + "/" + rel;
    vigiltest::MakeDirs(path.substr(0, path.rfind('/')));
    vigiltest::WriteFile(path, text);
  }
  std::string Work(const std::string& name) { return vigiltest::ReadFile(m_work + "/" + name); }

  archivetest::CZone m_zone;
  vigiltest::CTestRoot m_root;
  std::string m_work;
};

TEST_F(ArchivePrepareTest, TheRecordLogHoldsEachCamerasStateChangesAndEnd) {
  StoreFile("20260308/record.log", "2026/03/08,21:00:00,0,1\n2026/03/08,23:00:00,0,0\n");
  StoreFile("20260309/record.log",
            "2026/03/09,05:00:00,0,5\n2026/03/09,06:00:30,0,0\n2026/03/09,07:00:00,0,1\n"
            "2026/03/09,10:00:00,1,1\n2026/03/09,23:59:58,1,0\n2026/03/09,23:59:59,0,0\n");
  const struct Case {
    const char* name;
    CDateTime start, end;
    std::vector<int> cameras;
    const char* expected;
  } cases[] = {
      {"a day ending 23:59: 23:59:58 kept, 23:59:59 not; a camera on before the window gets two lines; one "
       "without entries gets its start with 0",
       CDateTime(2026, 3, 9, 8, 0, 0),
       CDateTime(2026, 3, 9, 23, 59, 59, 999),
       {0, 1, 2},
       "2026/03/09,08:00:00,1,0\n2026/03/09,10:00:00,1,1\n2026/03/09,23:59:58,1,0\n2026/03/09,08:00:00,0,1\n"
       "2026/03/09,08:00:00,2,0\n2026/03/09,23:59:59,0,0\n2026/03/09,23:59:59,1,0\n2026/03/09,23:59:59,2,0\n"},
      {"a window across midnight reads both days; its end minute is included",
       CDateTime(2026, 3, 8, 22, 0, 0),
       CDateTime(2026, 3, 9, 6, 0, 0),
       {0},
       "2026/03/08,22:00:00,0,1\n2026/03/08,23:00:00,0,0\n2026/03/09,05:00:00,0,5\n2026/03/09,06:00:30,0,0\n"
       "2026/03/09,06:00:00,0,0\n"},
      {"cameras out of range are left out",
       CDateTime(2026, 3, 9, 8, 0, 0),
       CDateTime(2026, 3, 9, 9, 0, 0),
       {1, 9, -1},
       "2026/03/09,08:00:00,1,0\n2026/03/09,09:00:00,1,0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDateTime s = c.start, e = c.end;
    QvRemoveFile((m_work + "/record.log").c_str());
    ASSERT_TRUE(PrepareRecordlog(s, e, c.cameras, m_work.c_str()));
    EXPECT_EQ(c.expected, Work("record.log"));
  }
  CDateTime s(2026, 3, 7, 8, 0, 0), e(2026, 3, 7, 9, 0, 0);
  EXPECT_FALSE(PrepareRecordlog(s, e, {0}, m_work.c_str())) << "a day without record log";
  s = CDateTime(2026, 3, 9, 8, 0, 0), e = CDateTime(2026, 3, 9, 9, 0, 0);
  EXPECT_FALSE(PrepareRecordlog(s, e, {}, m_work.c_str()));
  EXPECT_FALSE(PrepareRecordlog(s, e, {0}, (m_work + "/missing").c_str()));
}

TEST(ArchiveRecordLogReader, GarbageAndTornLinesAreSkipped) {
  const struct Case {
    const char* name;
    const char* text;
    int count;
    int firstChannel, firstHour;
  } cases[] = {
      {"garbage between lines",
       "2026/03/09,08:00:00,0,1\nxx#!\x01"
       "2026/03/09,09:00:00,1,0\n",
       2, 0, 8},
      {"a torn line before a whole one", "2026/03/09,08:0\n2026/03/09,09:00:00,1,1\n", 1, 1, 9},
      {"digits before the year", "99992026/03/09,09:00:00,1,1\n", 1, 1, 9},
      {"a two-digit camera or a camera outside the mask", "2026/03/09,09:00:00,12,1\n2026/03/09,09:00:00,4,1\n", 0, 0,
       0},
      {"equal times sort by camera", "2026/03/09,09:00:00,3,1\n2026/03/09,09:00:00,1,1\n", 2, 1, 9},
      {"an impossible date", "2026/13/09,09:00:00,1,1\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text;
    std::vector<RecLogItem> items;
    EXPECT_EQ(c.count, FetchRecordLogItem(&text, items, 8, 0x0Fu));
    if (c.count > 0) {
      EXPECT_EQ(c.firstChannel, items[0].channel);
      EXPECT_EQ(c.firstHour, items[0].logTime.GetHour());
    }
  }
  std::vector<RecLogItem> items;
  EXPECT_EQ(-1, FetchRecordLogItem(nullptr, items, 8, 1));
}

TEST_F(ArchivePrepareTest, IndexesListTheFilesOverlappingTheRangeInStartOrder) {
  const char* kLine = "%d,%s,%s,%02d/C%05dA%s.dat\n";
  auto line = [&](int cam, const char* s, const char* e, int hour, const char* name) {
    char buf[200];
    snprintf(buf, sizeof(buf), kLine, cam, s, e, hour, cam, name);
    return std::string(buf);
  };
  StoreFile("20260308/C00000.rcd",
            line(0, "2026/03/08,23:00:00.000", "2026/03/08,23:30:00.000", 23, "20260308230000000") +
                line(0, "2026/03/08,23:30:00.000", "2026/03/09,00:00:00.000", 23, "20260308233000000") +
                line(0, "2026/03/08,23:40:00.000", "2026/03/09,00:20:00.000", 23, "20260308234000000"));
  StoreFile("20260309/C00000.rcd",
            line(0, "2026/03/09,09:00:00.000", "2026/03/09,09:05:00.000", 9, "20260309090000000") + "garbage\n" +
                "0,2026/03/09,10:00:00.000\n" +  // too few fields
                line(0, "2026/03/09,00:20:00.500", "2026/03/09,00:25:00.000", 0, "20260309002000500") +
                "2026/03/09,12:00:00.000,2026/03/09,12:01:00.000,12/C00002A20260309120000000.dat\n");
  StoreFile("20260309/C00002.rcd", "");
  // A camera field of two digits reads as its second digit.
  StoreFile("20260309/C00002.rcd",
            "12,2026/03/09,12:00:00.000,2026/03/09,12:01:00.000,12/C00002A20260309120000000.dat\n");
  CDateTime s(2026, 3, 9, 0, 0, 0), e(2026, 3, 9, 23, 59, 59, 999);
  std::list<UploadItem> up;
  ASSERT_TRUE(PrepareRcd(s, e, {0, 2, 5}, m_work.c_str(), up));
  EXPECT_EQ(line(0, "2026/03/08,23:30:00.000", "2026/03/09,00:00:00.000", 23, "20260308233000000") +
                line(0, "2026/03/08,23:40:00.000", "2026/03/09,00:20:00.000", 23, "20260308234000000") +
                line(0, "2026/03/09,00:20:00.500", "2026/03/09,00:25:00.000", 0, "20260309002000500") +
                line(0, "2026/03/09,09:00:00.000", "2026/03/09,09:05:00.000", 9, "20260309090000000"),
            Work("C00000.rcd"));
  EXPECT_EQ(line(2, "2026/03/09,12:00:00.000", "2026/03/09,12:01:00.000", 12, "20260309120000000"), Work("C00002.rcd"));
  EXPECT_FALSE(vigiltest::FileExists(m_work + "/C00005.rcd"));
  std::vector<std::pair<int, int>> order;  // camera, start hour
  for (const UploadItem& u : up) {
    LARGE_INTEGER li;
    li.QuadPart = u.startTime;
    CDateTime t;
    t = li;
    order.push_back({u.channel, t.GetHour()});
    EXPECT_FALSE(u.finished);
    EXPECT_EQ(0, u.volumeID);
  }
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 23}, {0, 23}, {0, 0}, {0, 9}, {2, 12}}), order);
}

TEST_F(ArchivePrepareTest, EveryWorkingFolderIsNewAndPrivate) {
  char buf[256];
  ASSERT_TRUE(PrepareWorkingSpace(buf, sizeof(buf)));
  EXPECT_NE(m_work, buf);
  EXPECT_EQ(0u, std::string(buf).find(Volume(m_root) + "/tmp_archive"));
  struct stat st;
  ASSERT_EQ(0, stat(buf, &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_FALSE(PrepareWorkingSpace(buf, 8)) << "a path that does not fit";
  EXPECT_FALSE(PrepareWorkingSpace(nullptr, 10));
}

// The working folder lies on the shared volume: swapped for a link to the
// settings, its cleaning removes nothing there.
TEST_F(ArchivePrepareTest, ACleanedWorkingFolderSwappedForALinkLeavesItsTargetAlone) {
  char buf[256];
  ASSERT_TRUE(PrepareWorkingSpace(buf, sizeof(buf)));
  vigiltest::WriteFile(std::string(buf) + "/record.log", "x");
  ASSERT_EQ(0, rename(buf, (std::string(buf) + ".ours").c_str()));
  vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"), "[Camera01]\n");
  ASSERT_EQ(0, symlink(m_root.Path("/etc/nvr").c_str(), buf));
  CleanWorkspace(buf);
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/etc/nvr/camera.ini")));
  std::remove(buf);
  ASSERT_EQ(0, rename((std::string(buf) + ".ours").c_str(), buf));
  CleanWorkspace(buf);
  EXPECT_FALSE(vigiltest::FileExists(buf)) << "its own folder goes whole";
}

// A volume with less than 10 MB free takes no working folder (a 4 MB tmpfs).
TEST(ArchiveWorkspace, AVolumeUnder10MbFreeTakesNoRun) {
  vigiltest::CTestRoot root;
  const std::string mnt = root.Path("/small");
  vigiltest::MakeDirs(mnt);
  if (vigiltest::RunCommand("mount -t tmpfs -o size=4m tmpfs '" + mnt + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no tmpfs mount here";
  }
  root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", mnt);
  char buf[256];
  EXPECT_FALSE(PrepareWorkingSpace(buf, sizeof(buf)));
  EXPECT_EQ('\0', buf[0]);
  vigiltest::RunCommand("umount '" + mnt + "'");
}

TEST(ArchiveRange, TheRangeIsPutInOrderAndAtMostADay) {
  CDateTime s(2026, 3, 9, 22, 0, 0), e(2026, 3, 9, 6, 0, 0);
  EXPECT_TRUE(CheckTimeRange(s, e));
  EXPECT_EQ(6, s.GetHour());
  EXPECT_EQ(22, e.GetHour());
  CDateTime a(2026, 3, 8, 0, 0, 0), b(2026, 3, 9, 0, 0, 1);
  EXPECT_FALSE(CheckTimeRange(a, b));
}

}  // namespace
