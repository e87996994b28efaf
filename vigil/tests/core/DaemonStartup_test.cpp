// The daemon as a process: start-up order, its files, failures of start-up,
// the command queue it makes, and its shut-down on SIGINT, SIGTERM and
// "RESTART".
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <ctime>

#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/TestRoot.h"

using coretest::CDaemonProcess;
using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

std::string Today() {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char text[16];
  strftime(text, sizeof(text), "%Y%m%d", &t);
  return text;
}

// Fake figures for the CPU and memory sample.
void WriteProc(const CTestRoot& root) {
  WriteFile(root.Path("/proc/stat"), "cpu  100 0 100 800 0 0 0 0\n");
  WriteFile(root.Path("/proc/meminfo"), "MemTotal:        1000 kB\nMemFree:          400 kB\n");
}

const char* const kCameraIni =
    "[Camera01]\nCameraName=Door\nHostIP=127.0.0.1\nBrand=5\nManufacturer=6\nModelName=OV-1\n"
    "[Camera03]\nHostIP=127.0.0.3\nBrand=5\nManufacturer=15\nModelName=H-3\nProtocol=1\n"
    "[Camera04]\nCameraName=NoHost\n";

const std::vector<std::string> kStartOrder = {
    "start: locale",
    "start: recording mode",
    "start: channel tables",
    "start: signals",
    "start: status table",
    "start: text logs created",
    "start: user list",
    "start: camera monitor created",
    "start: live server created",
    "start: playback server created",
    "start: event-notification server created",
    "start: record store created",
    "start: scheduler created",
    "start: event engine",
    "start: camera monitor started",
    "start: frame callbacks",
    "start: live service on port ",
    "start: playback service on port ",
    "start: pid file",
    "start: record consistency",
    "start: text logs in ",
    "start: system-log database",
    "start: event-notification service",
    "start: event rules",
    "start: lens positions",
    "start: camera 0 created",
    "start: camera 2 created",
    "start: cameras 2",
    "start: scheduler started",
    "start: command queue",
    "start: start message",
    "start: command loop",
};

const std::vector<std::string> kStopOrder = {
    "stop: command queue removed", "stop: scheduler",    "stop: recording", "stop: camera monitor",
    "stop: frame callbacks",       "stop: event engine", "stop: text logs",
};

// Each traced line begins with its expected text, in the same order.
void ExpectOrder(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  ASSERT_EQ(expected.size(), got.size()) << testing::PrintToString(got);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(0u, got[i].rfind(expected[i], 0)) << got[i];
}

TEST(DaemonStartupTest, StartsInOrderWithItsFilesAndStopsOnRestart) {
  CTestRoot root;
  WriteProc(root);
  WriteFile(root.Path("/etc/nvr/camera.ini"), kCameraIni);
  CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  ExpectOrder(kStartOrder, daemon.Trace("start:"));
  EXPECT_EQ("start: live service on port " + std::to_string(daemon.livePort), daemon.Trace("start: live service")[0]);
  EXPECT_EQ(std::to_string(daemon.Pid()), ReadFile(root.Path("/var/run/vorn.pid")));
  EXPECT_TRUE(FileExists(root.Path("/mnt/HD/HD_a2/VIDEODATA/" + Today() + "/SystemLog.db")));

  // The first housekeeping turn comes about 2 s after the monitor started.
  std::string status = root.Path("/var/zylo/vornstatus");
  for (int i = 0; i < 500 && !FileExists(root.Path("/var/zylo/timer2.alive")); ++i) coretest::SleepFor(10);
  ASSERT_TRUE(FileExists(root.Path("/var/zylo/timer1.alive")));
  ASSERT_TRUE(FileExists(root.Path("/var/zylo/timer2.alive")));
  EXPECT_FALSE(FileExists(root.Path("/var/zylo/timer1.alive__")));
  std::string beat = ReadFile(root.Path("/var/zylo/timer1.alive"));
  EXPECT_EQ(std::string::npos, beat.find_first_not_of("0123456789")) << beat;
  // Channels 1 and 3 keep retrying their unreachable cameras, so a sample
  // may catch either one mid-attempt ("1", connecting).
  std::string got = ReadFile(status);
  for (size_t ch : {1u, 3u}) {
    size_t line = 0;
    for (size_t i = 0; i < ch; ++i) line = got.find('\n', line) + 1;
    if (got.compare(line, 2, "1 ") == 0) got[line] = '0';
  }
  std::string expectedStatus = "0.00 1000 400\n";
  for (int ch = 0; ch < 9; ++ch) expectedStatus += "0 10 0.00 0.00\n";
  EXPECT_EQ(expectedStatus, got);

  ASSERT_EQ(0, daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  EXPECT_EQ(0, daemon.WaitExit());
  ExpectOrder(kStopOrder, daemon.Trace("stop:"));
  EXPECT_EQ(-1, daemon.QueueId()) << "the queue is removed";
  EXPECT_FALSE(FileExists(status)) << "the status file goes with the monitor";
  EXPECT_TRUE(FileExists(root.Path("/var/run/vorn.pid"))) << "the pid file stays";
  std::string log = ReadFile(root.Path("/mnt/HD/HD_a2/VIDEODATA/" + Today() + "/vorn.log"));
  EXPECT_NE(std::string::npos, log.find(" () VORN System Started\n")) << log;
  EXPECT_EQ(0u, log.rfind("4CRIT " + Today().substr(0, 4) + "-", 0)) << log;
}

TEST(DaemonStartupTest, TerminationSignalsEndTheWaitAndShutDownInOrder) {
  for (int sig : {SIGINT, SIGTERM}) {
    CTestRoot root;
    CDaemonProcess daemon(root);
    ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
    daemon.Signal(sig);
    EXPECT_EQ(0, daemon.WaitExit()) << sig;
    EXPECT_NE(std::string::npos, daemon.Output().find("msgrcv FAIL errno=4\n")) << sig;
    ExpectOrder(kStopOrder, daemon.Trace("stop:"));
    EXPECT_EQ(-1, daemon.QueueId());
    EXPECT_NE(std::string::npos,
              ReadFile(root.Path("/mnt/HD/HD_a2/VIDEODATA/" + Today() + "/vorn.log")).find("VORN System Started"));
  }
}

TEST(DaemonStartupTest, ASignalDuringStartUpStopsTheDaemonOnceStarted) {
  CTestRoot root;
  // A monitor that cannot write its status file still lets start-up go on;
  // the signal arrives while the daemon is starting.
  CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartUntil("trace: start: signals\n"));
  daemon.Signal(SIGINT);
  EXPECT_EQ(0, daemon.WaitExit());
  ExpectOrder(kStopOrder, daemon.Trace("stop:"));
}

TEST(DaemonStartupTest, RestartEndsTheLoopAndLaterCommandsAreDiscarded) {
  CTestRoot root;
  CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing());
  // Both go in while the daemon is held: RESTART first, STATUS after.
  daemon.Signal(SIGSTOP);
  ASSERT_EQ(0, daemon.Send(1, "RESTART"));
  ASSERT_EQ(0, daemon.Send(1, "STATUS"));
  daemon.Signal(SIGCONT);
  EXPECT_EQ(0, daemon.WaitExit());
  EXPECT_EQ(std::string::npos, daemon.Output().find("handled STATUS")) << daemon.Output();
  EXPECT_EQ(-1, daemon.QueueId());
}

TEST(DaemonStartupTest, AServiceThatCannotListenEndsStartUpWithStatusZero) {
  for (int which = 0; which < 2; ++which) {
    CTestRoot root;
    CDaemonProcess daemon(root);
    int port = which == 0 ? daemon.livePort : daemon.playbackPort;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // As a server binds the port the test holds for the daemon.
    const int on = 1;
    ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, listen(fd, 1));
    ASSERT_TRUE(daemon.Start());
    EXPECT_EQ(0, daemon.WaitExit());
    close(fd);
    std::string out = daemon.Output();
    EXPECT_NE(std::string::npos, out.find("CTCPService::Start Listen " + std::to_string(port) + " FAIL")) << out;
    EXPECT_TRUE(daemon.Trace("start: pid file").empty());
    EXPECT_FALSE(FileExists(root.Path("/var/run/vorn.pid")));
    EXPECT_EQ(-1, daemon.QueueId());
  }
}

TEST(DaemonStartupTest, AnUnwritablePidFileStopsTheDaemonRightAfterStartUp) {
  CTestRoot root;
  // A folder in the pid file's place: it cannot be opened for writing. The
  // folder around it stays, as the settings' lock files live there too.
  vigiltest::MakeDirs(root.Path("/var/run/vorn.pid"));
  CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartUntil("trace: start: pid file\n")) << daemon.Output();
  EXPECT_EQ(0, daemon.WaitExit());
  EXPECT_EQ(1u, daemon.Trace("start: command loop").size()) << daemon.Output();
  ExpectOrder(kStopOrder, daemon.Trace("stop:"));
  EXPECT_TRUE(daemon.Trace("handled").empty());
}

TEST(DaemonStartupTest, AQueueLeftFromAnEarlierRunIsDiscardedWithItsCommands) {
  CTestRoot root;
  CDaemonProcess daemon(root);
  int old = -1;
  ASSERT_EQ(0, QvSysVQueueGet(daemon.Key(), TRUE, 0666, &old));
  char restart[16] = "RESTART";
  ASSERT_EQ(0, QvSysVQueueSend(old, 1, restart, sizeof(restart), TRUE));
  ASSERT_TRUE(daemon.StartServing());
  EXPECT_NE(old, daemon.QueueId());
  ASSERT_TRUE(daemon.SendAndSync(1, "EMAIL"));
  EXPECT_TRUE(daemon.Running());
  EXPECT_TRUE(daemon.Trace("handled RESTART").empty());
}

TEST(DaemonStartupTest, TheQueueIsOwnerOnlyUnlessTheSettingWidensIt) {
  struct Case {
    const char* setting;
    unsigned mode;
  } cases[] = {{nullptr, 0600}, {"[CommandQueue]\nMode=0777\n", 0666}, {"[CommandQueue]\nMode=rw\n", 0600}};
  for (const Case& c : cases) {
    CTestRoot root;
    if (c.setting) WriteFile(root.Path("/etc/nvr/daemon.ini"), c.setting);
    CDaemonProcess daemon(root);
    ASSERT_TRUE(daemon.StartServing());
    msqid_ds ds{};
    ASSERT_EQ(0, msgctl(daemon.QueueId(), IPC_STAT, &ds));
    EXPECT_EQ(c.mode, ds.msg_perm.mode & 0777u) << (c.setting ? c.setting : "none");
  }
}

}  // namespace
