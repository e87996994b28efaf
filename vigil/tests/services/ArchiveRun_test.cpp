// Archive runs through the process's loop turns, in-process, against
// scripted pyftpdlib servers on loopback: the reports of every outcome, the
// list of files left over, retries on new connections, reloads and a server
// that cannot be reached. The recorder's clock stands in the execution
// minute; the worker's tick is 10 ms, so a reconnect comes every 2.56 s.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "FtpClient/FtpClient.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "FtpClient/FtpPeer.h"
#include "services/ArchiveHandler.h"
#include "services/ArchiveMain.h"
#include "services/ArchiveTestSupport.h"
#include "services/ArchiveTimings.h"

namespace {

using archivetest::SleepMs;
using archivetest::Volume;
using ftptest::FtpPeer;

const char* const kRunFiles[] = {
    "20260308/C00000/23/C00000A20260308235000000.dat",
    "20260309/C00000/10/C00000A20260309100000000.dat",
    "20260309/C00002/12/C00002A20260309123000000.dat",
};

class ArchiveRunTest : public ::testing::Test {
 protected:
  ArchiveRunTest() : m_clockOverride(&m_clock), m_serve(m_root.Path("/serve")), m_cwd(m_root.Path("/work")) {
    m_clock.SetWallNs(archivetest::WallNs(2026, 3, 10, 1, 0, 5));
    vigiltest::MakeDirs(m_serve);
    vigiltest::MakeDirs(m_cwd);
    m_oldCwd = getcwd(nullptr, 0);
    EXPECT_EQ(0, chdir(m_cwd.c_str()));
    QvSysVQueueGet(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), TRUE, 0600, &m_queue);
    m_savedArchive = GetArchiveTimings();
    m_savedFtp = FtpGetTimings();
    ArchiveTimings a;
    a.tickMs = 10;
    SetArchiveTimings(a);
    FtpSetTimings(FtpTimings{100, 200, 2000, 3000, 20, 0});
    WriteStore();
  }
  ~ArchiveRunTest() override {
    m_handler.reset();
    if (m_queue >= 0) QvSysVQueueRemove(m_queue);
    EXPECT_EQ(0, chdir(m_oldCwd));
    free(m_oldCwd);
    SetArchiveTimings(m_savedArchive);
    FtpSetTimings(m_savedFtp);
  }

  // Three record files of cameras 0 and 2, one begun before midnight;
  // camera 5, selected too, recorded nothing.
  void WriteStore() {
    const std::string v = Volume(m_root);
    auto put = [&](const std::string& rel, const std::string& text) {
      vigiltest::MakeDirs((v + "/" + rel).substr(0, (v + "/" + rel).rfind('/')));
      vigiltest::WriteFile(v + "/" + rel, text);
    };
    put("20260308/record.log", "2026/03/08,23:50:00,0,1\n");
    put("20260309/record.log",
        "2026/03/09,00:05:00,0,0\n2026/03/09,10:00:00,0,1\n2026/03/09,10:02:00,0,0\n"
        "2026/03/09,12:30:00,2,1\n2026/03/09,12:31:00,2,0\n");
    put("20260308/C00000.rcd", "0,2026/03/08,23:50:00.000,2026/03/09,00:05:00.000,23/C00000A20260308235000000.dat\n");
    put("20260309/C00000.rcd", "0,2026/03/09,10:00:00.000,2026/03/09,10:02:00.000,10/C00000A20260309100000000.dat\n");
    put("20260309/C00002.rcd", "2,2026/03/09,12:30:00.000,2026/03/09,12:31:00.000,12/C00002A20260309123000000.dat\n");
    for (const char* f : kRunFiles) put(f, std::string(300000, 'r') + f);
  }

  // Loads the settings for a server at port into a new handler.
  void Load(int port, const char* start = "00:00", const char* end = "24:00") {
    vigiltest::WriteFile(
        m_root.Path("/etc/nvr/autoarchive.ini"),
        archivetest::ArchiveIni("01:00", start, end, {0, 2, 5}, port, ftptest::kUser, ftptest::kPassword));
    m_handler.reset(CreateArchiveHandler(kARCHIVE_FTP));
    ASSERT_TRUE(updateSchedule(m_handler.get()));
    ASSERT_TRUE(updateServerSettings(m_handler.get()));
  }
  // Runs turns every 20 ms until the reports reach count or ms passed.
  bool TurnUntil(size_t count, int ms) {
    for (int waited = 0;; waited += 20) {
      RunArchiveTurn(m_handler.get(), m_queue, m_isArchiving);
      if (m_daemon.Reports().size() >= count) return true;
      if (waited >= ms) return false;
      SleepMs(20);
    }
  }
  void Turns(int n) {
    for (int i = 0; i < n; ++i) {
      RunArchiveTurn(m_handler.get(), m_queue, m_isArchiving);
      SleepMs(20);
    }
  }
  std::string Unfinished() { return vigiltest::ReadFile(m_cwd + "/backup_unfinished.log"); }
  bool Uploaded(const std::string& rel) {
    return vigiltest::ReadFile(m_serve + "/backup/" + rel) == vigiltest::ReadFile(Volume(m_root) + "/" + rel);
  }
  bool WorkspaceGone() {
    std::vector<std::string> names;
    QvListDir(Volume(m_root).c_str(), names);
    for (const std::string& n : names) {
      if (n.compare(0, 11, "tmp_archive") == 0) return false;
    }
    return true;
  }

  archivetest::CZone m_zone;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  std::string m_serve, m_cwd;
  char* m_oldCwd = nullptr;
  int m_queue = -1;
  ArchiveTimings m_savedArchive;
  FtpTimings m_savedFtp;
  archivetest::CDaemonQueue m_daemon;
  std::unique_ptr<IArchiveHandler> m_handler;
  bool m_isArchiving = false;
};

std::string Crlf(std::initializer_list<const char*> files) {
  std::string s;
  for (const char* f : files) s += std::string(f) + "\r\n";
  return s;
}

// Runs that end by themselves: the reports, the files that went up, the
// list of those that did not, and the connections it took.
TEST_F(ArchiveRunTest, EveryOutcomeIsReportedWithTheFilesLeftOver) {
  const struct Case {
    const char* name;
    std::vector<std::string> server;
    std::vector<int> reports;
    std::string unfinished;
    size_t connections;
  } cases[] = {
      {"all files go up", {}, {1, 5}, "old list\r\n", 1},
      {"a refused login: nothing goes up",
       {"--refuse-login"},
       {1, 3, 2},
       Crlf({kRunFiles[0], kRunFiles[1], kRunFiles[2]}),
       1},
      {"one record file refused three times", {"--refuse-stor", "C00002A"}, {1, 3}, Crlf({kRunFiles[2]}), 3},
      // The last QUIT waits out its limit after the list was worked through:
      // the loop must not see the run finished meanwhile.
      {"one record file refused, QUIT never answered",
       {"--refuse-stor", "C00002A", "--silent", "QUIT"},
       {1, 3},
       Crlf({kRunFiles[2]}),
       3},
      {"a connection closed mid-upload: the file goes again on a new connection",
       {"--close-stor", "C00000A20260309100000000:1"},
       {1, 5},
       "old list\r\n",
       2},
      // The part that went up is deleted before each retry and before the
      // report, the last time on a connection of its own.
      {"a record file cut mid-upload every time (a full disk)",
       {"--close-stor", "C00002A"},
       {1, 3},
       Crlf({kRunFiles[2]}),
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::WriteFile(m_cwd + "/backup_unfinished.log", "old list\r\n");
    vigiltest::RunCommand("rm -rf '" + m_serve + "/backup'");
    FtpPeer peer(m_serve, c.server);
    ASSERT_TRUE(peer.Ok());
    Load(peer.Port());
    const size_t before = m_daemon.Reports().size();
    m_isArchiving = false;
    ASSERT_TRUE(TurnUntil(before + c.reports.size(), 20000)) << peer.Script().All();
    Turns(3);  // nothing more comes
    const std::vector<int> got(m_daemon.Reports().begin() + static_cast<long>(before), m_daemon.Reports().end());
    EXPECT_EQ(c.reports, got);
    EXPECT_EQ(c.unfinished, Unfinished());
    EXPECT_EQ(c.connections, peer.Script().Count("CONN")) << peer.Script().All();
    EXPECT_TRUE(WorkspaceGone());
    if (c.server.empty() || c.server[0] != "--refuse-login") {
      // Camera 5's index fails at once (an assertion line); its folder is made.
      EXPECT_TRUE(IsDir((m_serve + "/backup/20260309/C00005").c_str()));
      EXPECT_NE(std::string::npos, vigiltest::ReadFile(QvAssertLogPath()).find("index of camera 5"));
    }
    for (const char* f : kRunFiles) {
      if (c.unfinished.find(f) == std::string::npos && c.server.empty()) {
        EXPECT_TRUE(Uploaded(f)) << f;
      }
      // No part of a file left over stays under its final name.
      if (c.unfinished.find(f) != std::string::npos) {
        EXPECT_FALSE(vigiltest::FileExists(m_serve + "/backup/" + f)) << f;
      }
    }
    m_handler.reset();
  }
}

// The record log is retried on a new connection every interval until a
// reload stops the run: report 4, the worker joined, no restart in the
// same minute and no report of that run.
TEST_F(ArchiveRunTest, ARefusedRecordLogIsRetriedUntilAReloadStopsTheRun) {
  FtpPeer peer(m_serve, {"--refuse-stor", "record.log"});
  Load(peer.Port());
  ASSERT_TRUE(TurnUntil(1, 5000));
  for (int waited = 0; peer.CountCommands("STOR /backup/20260309/record.log") < 2 && waited < 10000; waited += 20) {
    Turns(1);
  }
  EXPECT_GE(peer.CountCommands("STOR /backup/20260309/record.log"), 2u);
  EXPECT_GE(peer.Script().Count("CONN"), 2u);
  ASSERT_TRUE(archivetest::SendArchiveCommand("RELOADSCHEDULE"));
  ASSERT_TRUE(TurnUntil(2, 3000));
  Turns(10);
  EXPECT_EQ((std::vector<int>{1, 4}), m_daemon.Reports());
  EXPECT_EQ(kARCHIVE_NONE, m_handler->GetArchiveStatus());
  EXPECT_TRUE(WorkspaceGone());
  // Without a run a reload sends nothing.
  ASSERT_TRUE(archivetest::SendArchiveCommand("RELOADSERVER"));
  Turns(5);
  EXPECT_EQ(2u, m_daemon.Reports().size());
}

// A server that stops reading in the middle of a record file: a reload
// ends the run within one idle round, far inside the 3 s stall limit.
TEST_F(ArchiveRunTest, AReloadEndsAStalledUploadWithinOneWait) {
  FtpPeer peer(m_serve, {"--stall-stor", "C00000A20260309100000000"});
  Load(peer.Port());
  ASSERT_TRUE(TurnUntil(1, 5000));
  for (int waited = 0; peer.CountCommands("STOR /backup/20260309/C00000/10/") == 0 && waited < 10000; waited += 20) {
    Turns(1);
  }
  ASSERT_EQ(1u, peer.CountCommands("STOR /backup/20260309/C00000/10/"));
  SleepMs(300);
  ASSERT_TRUE(archivetest::SendArchiveCommand("RELOADSERVER"));
  const auto t0 = std::chrono::steady_clock::now();
  RunArchiveTurn(m_handler.get(), m_queue, m_isArchiving);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1500);
  EXPECT_EQ((std::vector<int>{1, 4}), m_daemon.Reports());
  EXPECT_TRUE(WorkspaceGone());
}

// A window that ends before it starts runs from the day before yesterday
// into yesterday; its record log and indexes go into the first day's folder.
TEST_F(ArchiveRunTest, AWindowAcrossMidnightCoversTheNightBeforeYesterday) {
  FtpPeer peer(m_serve);
  Load(peer.Port(), "22:00", "06:00");
  ASSERT_TRUE(TurnUntil(1, 5000));
  CDateTime s, e;
  ASSERT_TRUE(m_handler->GetTaskArchiveTime(s, e));
  EXPECT_EQ(8, s.GetDay());
  EXPECT_EQ(22, s.GetHour());
  EXPECT_EQ(9, e.GetDay());
  EXPECT_EQ(6, e.GetHour());
  ASSERT_TRUE(TurnUntil(2, 20000));
  EXPECT_EQ((std::vector<int>{1, 5}), m_daemon.Reports());
  const std::string day = m_serve + "/backup/20260308/";
  EXPECT_EQ(
      "2026/03/08,22:00:00,0,0\n2026/03/08,23:50:00,0,1\n2026/03/09,00:05:00,0,0\n2026/03/08,22:00:00,2,0\n"
      "2026/03/08,22:00:00,5,0\n2026/03/09,06:00:00,0,0\n2026/03/09,06:00:00,2,0\n2026/03/09,06:00:00,5,0\n",
      vigiltest::ReadFile(day + "record.log"));
  EXPECT_EQ("0,2026/03/08,23:50:00.000,2026/03/09,00:05:00.000,23/C00000A20260308235000000.dat\n",
            vigiltest::ReadFile(day + "C00000.rcd"));
  EXPECT_TRUE(Uploaded(kRunFiles[0]));
  EXPECT_FALSE(vigiltest::FileExists(m_serve + "/backup/" + kRunFiles[1]));
}

// A server that cannot be reached keeps the run going; the next day's
// execution minute gives it up with 3 and starts the new run.
TEST_F(ArchiveRunTest, AnUnreachableServerIsGivenUpAtTheNextDaysMinute) {
  Load(vigiltest::FreeTcpPort());
  ASSERT_TRUE(TurnUntil(1, 5000));
  Turns(10);
  EXPECT_EQ((std::vector<int>{1}), m_daemon.Reports());
  EXPECT_EQ(kARCHIVE_RUNNING, m_handler->GetArchiveStatus());
  EXPECT_EQ(kARCHIVE_UNABLEACCESS, m_handler->GetArchiveErrorStatus());
  m_clock.SetWallNs(archivetest::WallNs(2026, 3, 10, 1, 1, 0));
  Turns(2);
  // The new run has a day to archive too.
  vigiltest::MakeDirs(Volume(m_root) + "/20260310");
  vigiltest::WriteFile(Volume(m_root) + "/20260310/record.log", "2026/03/10,00:00:00,0,1\n");
  m_clock.SetWallNs(archivetest::WallNs(2026, 3, 11, 1, 0, 10));
  ASSERT_TRUE(TurnUntil(3, 5000));
  EXPECT_EQ((std::vector<int>{1, 3, 1}), m_daemon.Reports());
  CDateTime s, e;
  ASSERT_TRUE(m_handler->GetTaskArchiveTime(s, e));
  EXPECT_EQ(10, s.GetDay());
}

}  // namespace
