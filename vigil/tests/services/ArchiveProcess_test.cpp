// "vigil autobackup" as a child process: a whole run over a store the real
// record store wrote, uploaded to pyftpdlib and reported to a stand-in for
// the daemon's queue; its queue handling and its stop; and, with the real
// daemon in the same working folder, the mail about an unfinished run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "FtpClient/FtpPeer.h"
#include "base/StoreFileIO_linux.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "services/ArchiveTestSupport.h"

#include "../core/DaemonProcess.h"
#include "../events/MailFixture.h"

extern char** environ;

namespace {

using archivetest::SleepMs;
using archivetest::Volume;
using ftptest::FtpPeer;

// The process's waits: 100 ms turns, 10 ms ticks (a reconnect every
// 2.56 s), 100 ms control rounds, 200 ms I/O rounds, 3 s stall limit.
const char* kTimings = "VIGIL_TEST_ARCHIVE_MS=100,10,100,200,3000";

// One "vigil autobackup" child with its output in a file.
class CArchiveProcess {
 public:
  CArchiveProcess(const std::string& workDir, const std::string& outPath) : m_work(workDir), m_out(outPath) {}
  ~CArchiveProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  // Starts with the clock at the local time now (a time_t) and the extra
  // environment entries.
  bool Start(time_t now, std::vector<std::string> env = {}) {
    env.push_back("VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(static_cast<long long>(now - time(nullptr))));
    env.push_back(kTimings);
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);  // the first of a name wins
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string bin = VIGIL_BINARY, role = "autobackup";
    char* argv[] = {&bin[0], &role[0], nullptr};
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      if (chdir(m_work.c_str()) != 0) _exit(126);
      int fd = open(m_out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    return true;
  }
  void Signal(int sig) { kill(m_pid, sig); }
  bool Running() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
  // The exit status within ms; -1 when it had to be killed, -2 by a signal.
  int WaitExit(int ms) {
    for (int waited = 0;; waited += 10) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      if (waited >= ms) return -1;
      SleepMs(10);
    }
  }
  std::string Output() const { return vigiltest::ReadFile(m_out); }

 private:
  std::string m_work, m_out;
  pid_t m_pid = -1;
};

class ArchiveProcessTest : public ::testing::Test {
 protected:
  ArchiveProcessTest() : m_serve(m_root.Path("/serve")), m_work(m_root.Path("/work")) {
    vigiltest::MakeDirs(m_serve);
    vigiltest::MakeDirs(m_work);
  }

  // The real store records camera 0 from 23:56 of 8 March into 9 March
  // (four and a half minutes of video, a frame a second), camera 0 again at
  // 10:00 and camera 2 at 12:30 of 9 March.
  void RecordStore() {
    CQvManualClock clock;
    CQvClockOverride over(&clock);
    CRecordFileManager m;
    uint32_t seq = 0;
    auto record = [&](int ch, const time_t from, int frames, int deltaMs) {
      clock.SetWallNs(static_cast<int64_t>(from) * 1000000000LL);
      ASSERT_TRUE(m.Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
      for (int i = 0; i < frames; ++i) {
        const PacketType type = i % 25 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
        recordtest::SyntheticPacket p =
            recordtest::MakePacket(ch, seq++, type, i == 0 ? 0 : static_cast<DWORD>(deltaMs), 2000);
        m.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE, 0);
        clock.Advance(static_cast<uint64_t>(deltaMs));
      }
      m.Stop(ch);
    };
    record(0, recordtest::LocalTime(2026, 3, 8, 23, 56, 0), 270, 1000);
    record(0, recordtest::LocalTime(2026, 3, 9, 10, 0, 0), 300, 40);
    record(2, recordtest::LocalTime(2026, 3, 9, 12, 30, 0), 300, 40);
  }
  // The store's day indexes and record logs, for failure messages.
  std::string StoreText() {
    std::string all;
    for (const char* f : {"20260308/C00000.rcd", "20260308/record.log", "20260309/C00000.rcd", "20260309/C00002.rcd",
                          "20260309/record.log"}) {
      all += std::string(f) + ":\n" + vigiltest::ReadFile(Volume(m_root) + "/" + f);
    }
    return all;
  }
  void WriteSettings(int port, const char* remote = "/backup") {
    vigiltest::WriteFile(
        m_root.Path("/etc/nvr/autoarchive.ini"),
        archivetest::ArchiveIni("01:00", "00:00", "24:00", {0, 2}, port, ftptest::kUser, ftptest::kPassword, remote));
  }
  time_t ExecutionMinute() { return recordtest::LocalTime(2026, 3, 10, 1, 0, 1); }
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
  std::string m_serve, m_work;
};

const char* const kFiles[] = {
    "20260308/C00000/23/C00000A20260308235600000.dat",
    "20260309/C00000/10/C00000A20260309100000000.dat",
    "20260309/C00002/12/C00002A20260309123000000.dat",
};

TEST_F(ArchiveProcessTest, AWholeRunCopiesYesterdaysRecordingsInTheStoresLayout) {
  RecordStore();
  FtpPeer peer(m_serve);
  ASSERT_TRUE(peer.Ok());
  WriteSettings(peer.Port());
  archivetest::CDaemonQueue daemon;
  CArchiveProcess proc(m_work, m_root.Path("/archive.out"));
  ASSERT_TRUE(proc.Start(ExecutionMinute()));
  ASSERT_TRUE(daemon.WaitReports(2, 30000)) << proc.Output() << peer.Script().All();
  EXPECT_EQ((std::vector<int>{1, 5}), daemon.Reports());
  SCOPED_TRACE(StoreText());

  const std::string r = m_serve + "/backup/";
  for (const char* f : kFiles) {
    EXPECT_EQ(0, vigiltest::RunCommand("cmp -s '" + Volume(m_root) + "/" + f + "' '" + r + f + "'")) << f;
  }
  // Only the start day's log counts: camera 0's start at 23:56 of the day
  // before is not in it, so its stop at 00:00:30 changes nothing.
  EXPECT_EQ(
      "2026/03/09,00:00:00,0,0\n2026/03/09,10:00:00,0,1\n2026/03/09,10:00:12,0,0\n"
      "2026/03/09,00:00:00,2,0\n2026/03/09,12:30:00,2,1\n2026/03/09,12:30:12,2,0\n"
      "2026/03/09,23:59:59,0,0\n2026/03/09,23:59:59,2,0\n",
      vigiltest::ReadFile(r + "20260309/record.log"));
  // The indexes hold the store's own lines of the files that reach into the
  // day, the one begun the evening before first.
  const std::string v = Volume(m_root) + "/";
  EXPECT_EQ(vigiltest::ReadFile(v + "20260308/C00000.rcd") + vigiltest::ReadFile(v + "20260309/C00000.rcd"),
            vigiltest::ReadFile(r + "20260309/C00000.rcd"));
  EXPECT_EQ(vigiltest::ReadFile(v + "20260309/C00002.rcd"), vigiltest::ReadFile(r + "20260309/C00002.rcd"));
  EXPECT_FALSE(vigiltest::FileExists(r + "20260308/record.log"));
  EXPECT_TRUE(WorkspaceGone());
  EXPECT_FALSE(vigiltest::FileExists(m_work + "/backup_unfinished.log"));

  // Nothing more in this minute; a quit signal ends the process with 0.
  SleepMs(500);
  EXPECT_EQ(2u, daemon.Reports().size());
  proc.Signal(SIGINT);
  EXPECT_EQ(0, proc.WaitExit(10000)) << proc.Output();
  EXPECT_EQ(1u, peer.Script().Count("CONN"));
}

// Commands sent before the start are dropped with the old queue; commands
// are taken one a turn; SIGINT during a run stops it without a report.
TEST_F(ArchiveProcessTest, QueueCommandsAndAQuitDuringARun) {
  RecordStore();
  FtpPeer peer(m_serve, {"--refuse-stor", "record.log"});
  WriteSettings(peer.Port());
  archivetest::CDaemonQueue daemon;
  int early = -1;
  ASSERT_EQ(0, QvSysVQueueGet(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), TRUE, 0600, &early));
  ASSERT_TRUE(archivetest::SendArchiveCommand("RELOADSCHEDULE"));

  CArchiveProcess proc(m_work, m_root.Path("/archive.out"));
  ASSERT_TRUE(proc.Start(ExecutionMinute(), {"VIGIL_TEST_ARCHIVE_MS=500,10,100,200,3000"}));
  ASSERT_TRUE(daemon.WaitReports(1, 20000)) << proc.Output();
  int now = -1;
  ASSERT_EQ(0, QvSysVQueueGet(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), FALSE, 0, &now));
  EXPECT_NE(early, now);
  EXPECT_EQ(0, QvSysVQueueCount(now));

  // Two commands that are not reloads: one a turn (500 ms here).
  ASSERT_TRUE(archivetest::SendArchiveCommand("HELLO"));
  ASSERT_TRUE(archivetest::SendArchiveCommand("HELLO"));
  auto waitCount = [&](long n) {
    for (int waited = 0; QvSysVQueueCount(now) > n && waited < 5000; waited += 5) SleepMs(5);
    return std::chrono::steady_clock::now();
  };
  const auto first = waitCount(1);
  const auto second = waitCount(0);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(second - first).count(), 300);

  // The run stays on its refused record log until the quit.
  ASSERT_TRUE(proc.Running());
  proc.Signal(SIGINT);
  EXPECT_EQ(0, proc.WaitExit(10000)) << proc.Output();
  EXPECT_EQ((std::vector<int>{1}), daemon.Reports());
  EXPECT_TRUE(WorkspaceGone());
}

// A run cut by kill -9 in the middle of a record file is finished at the
// next start: reported not completed with the files that did not go up, its
// working folder removed, the cut file deleted on the server; the start
// after that finds nothing to finish.
TEST_F(ArchiveProcessTest, ARunCutByAKillIsReportedAtTheNextStart) {
  RecordStore();
  FtpPeer peer(m_serve, {"--stall-stor", "C00002A"});
  WriteSettings(peer.Port());
  archivetest::CDaemonQueue daemon;
  {
    CArchiveProcess proc(m_work, m_root.Path("/archive.out"));
    ASSERT_TRUE(proc.Start(ExecutionMinute()));
    for (int i = 0; i < 2000 && peer.CountCommands("STOR /backup/" + std::string(kFiles[2])) == 0; ++i) SleepMs(10);
    ASSERT_EQ(1u, peer.CountCommands("STOR /backup/" + std::string(kFiles[2]))) << peer.Script().All();
    proc.Signal(SIGKILL);
    EXPECT_EQ(-2, proc.WaitExit(5000));
  }
  ASSERT_FALSE(WorkspaceGone());
  EXPECT_EQ((std::vector<int>{1}), daemon.Reports());
  const std::string cut = m_serve + "/backup/" + kFiles[2];
  ASSERT_TRUE(vigiltest::FileExists(cut));

  // Outside the execution minute: nothing but the cut run's report.
  CArchiveProcess again(m_work, m_root.Path("/archive2.out"));
  ASSERT_TRUE(again.Start(ExecutionMinute() + 3600));
  ASSERT_TRUE(daemon.WaitReports(2, 10000)) << again.Output();
  EXPECT_EQ((std::vector<int>{1, 3}), daemon.Reports());
  EXPECT_EQ(std::string(kFiles[2]) + "\r\n", vigiltest::ReadFile(m_work + "/backup_unfinished.log"));
  EXPECT_TRUE(WorkspaceGone());
  EXPECT_FALSE(vigiltest::FileExists(cut));
  EXPECT_EQ(1u, peer.CountCommands("DELE /backup/" + std::string(kFiles[2]))) << peer.Script().All();
  EXPECT_TRUE(vigiltest::FileExists(m_serve + "/backup/" + kFiles[1]));
  again.Signal(SIGINT);
  EXPECT_EQ(0, again.WaitExit(10000));

  // The next start finds nothing to finish.
  CArchiveProcess third(m_work, m_root.Path("/archive3.out"));
  ASSERT_TRUE(third.Start(ExecutionMinute() + 3600));
  SleepMs(1500);
  third.Signal(SIGINT);
  EXPECT_EQ(0, third.WaitExit(10000));
  EXPECT_EQ((std::vector<int>{1, 3}), daemon.Reports());
}

// The daemon and the archive process share a working folder: a run with a
// refused record file makes the daemon mail "backup_unfinished.log".
TEST_F(ArchiveProcessTest, AnUnfinishedRunIsMailedWithItsListOfFiles) {
  RecordStore();
  const std::string mails = m_root.Dir() + "/mails";
  vigiltest::MakeDirs(mails);
  const int smtpPort = vigiltest::FreeTcpPort();
  std::string tools = VIGIL_TEST_DATA_DIR;
  tools = tools.substr(0, tools.rfind('/'));
  tools = tools.substr(0, tools.rfind('/')) + "/events/tools/";
  mailtest::ScriptPeer smtp(tools + "smtp_test_server.py",
                            {"--port", std::to_string(smtpPort), "--mode", "plain", "--maildir", mails});
  ASSERT_TRUE(smtp.WaitReady()) << smtp.All();
  vigiltest::WriteFile(m_root.Path("/etc/nvr/email.ini"),
                       "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(smtpPort) +
                           "\nSender=nvr@example.test\nSubject=Backup\nBody=See\n"
                           "[Contactors]\nCount=1\nName0=Ann\nEmail0=ann@example.test\n");
  vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=106\nEnable=1\nAlwaysActivate=1\n"
                       "ActionCount=1\nActionType00=0\nActionOption00=Ann\n");
  coretest::CDaemonProcess daemon(m_root);
  daemon.workDir = m_work;
  // The daemon shares the archive's date, so its disk timer sees the
  // store's days as recent ones.
  const long long offset = static_cast<long long>(ExecutionMinute() - time(nullptr));
  ASSERT_TRUE(daemon.StartServing({"VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(offset)})) << daemon.Output();

  FtpPeer peer(m_serve, {"--refuse-stor", "C00002A"});
  WriteSettings(peer.Port());
  CArchiveProcess proc(m_work, m_root.Path("/archive.out"));
  ASSERT_TRUE(proc.Start(ExecutionMinute()));
  ASSERT_TRUE(smtp.WaitFor("MAIL 1", 40000)) << smtp.All() << proc.Output() << daemon.Output();
  SleepMs(1000);
  EXPECT_EQ(1u, smtp.Count("MAIL ")) << smtp.All();
  std::string parsed;
  ASSERT_EQ(0,
            vigiltest::RunCommand("/usr/bin/python3 '" + tools + "parse_mail.py' '" + mails + "/mail-1.eml'", &parsed));
  EXPECT_NE(parsed.find(mailtest::Hex("Auto-Backup Unfinished")), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("ATTACH backup_unfinished.log "), std::string::npos) << parsed;
  EXPECT_NE(parsed.find(mailtest::Hex(std::string(kFiles[2]) + "\r\n")), std::string::npos) << parsed;
  proc.Signal(SIGINT);
  EXPECT_EQ(0, proc.WaitExit(10000));
}

}  // namespace
