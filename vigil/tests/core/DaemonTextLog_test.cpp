// The daemon's text logs across midnight, with the daemon's clock moved to
// just before it (a test-build hook), and the command-sender tool.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>

#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/TestRoot.h"

using coretest::CDaemonProcess;
using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::RunCommand;
using vigiltest::WriteFile;

namespace {

std::string DayName(time_t t) {
  tm local{};
  localtime_r(&t, &local);
  char day[16];
  strftime(day, sizeof(day), "%Y%m%d", &local);
  return day;
}

// How long before midnight the daemon's clock starts at first: its start-up
// must end before then. A start-up slower than that (a loaded machine, the
// sanitizers) is retried with a longer lead.
constexpr int kFirstLeadS = 3;
constexpr int kMaxLeadS = 48;

struct MidnightRun {
  std::unique_ptr<CTestRoot> root;
  std::unique_ptr<CDaemonProcess> daemon;
  std::string before, after;
};

// Starts a daemon whose clock reaches the next local midnight `leadS` after
// the start began; false when start-up itself took most of that.
bool StartBeforeMidnight(int leadS, MidnightRun& run) {
  const auto began = std::chrono::steady_clock::now();
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 24;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  time_t midnight = mktime(&local);
  long long offset = static_cast<long long>(midnight - now) - leadS;
  run.before = DayName(midnight - 1);
  run.after = DayName(midnight + 1);
  run.daemon.reset();
  run.root.reset();  // one test root at a time: each sets the process's root
  run.root = std::make_unique<CTestRoot>();
  run.daemon = std::make_unique<CDaemonProcess>(*run.root);
  EXPECT_TRUE(run.daemon->StartServing({"VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(offset)}))
      << run.daemon->Output();
  const auto took = std::chrono::steady_clock::now() - began;
  if (took < std::chrono::seconds(leadS - 1)) return true;
  run.daemon->Signal(SIGTERM);
  run.daemon->WaitExit();
  return false;
}

TEST(DaemonTextLogTest, LogsFollowTheDayFolderAtMidnight) {
  MidnightRun run;
  int leadS = kFirstLeadS;
  while (!StartBeforeMidnight(leadS, run)) {
    ASSERT_FALSE(HasFailure());
    ASSERT_LT(leadS, kMaxLeadS) << "start-up never ended before midnight";
    leadS *= 4;
  }
  CTestRoot& root = *run.root;
  CDaemonProcess& daemon = *run.daemon;
  const std::string& before = run.before;
  const std::string& after = run.after;
  // The housekeeping turn after midnight moves both logs.
  ASSERT_TRUE(
      daemon.WaitFor("trace: record store: day change to " + after + "\n", coretest::kDaemonWaitMs + leadS * 1000))
      << daemon.Output();
  WriteFile(root.Path("/tmp/userlogin.5"), "username=bob\nhost=10.1.2.3\n");
  ASSERT_TRUE(daemon.SendAndSync(1, "USERLOGIN5"));
  daemon.Send(1, "RESTART");
  ASSERT_EQ(0, daemon.WaitExit());

  std::string dir = root.Path("/mnt/HD/HD_a2/VIDEODATA/");
  std::string first = ReadFile(dir + before + "/vorn.log");
  std::string second = ReadFile(dir + after + "/vorn.log");
  std::string date1 = before.substr(0, 4) + "-" + before.substr(4, 2) + "-" + before.substr(6, 2);
  std::string date2 = after.substr(0, 4) + "-" + after.substr(4, 2) + "-" + after.substr(6, 2);
  EXPECT_EQ(0u, first.rfind("4CRIT " + date1 + " 23:59:", 0)) << first;
  EXPECT_NE(std::string::npos, first.find(" () VORN System Started\n")) << first;
  EXPECT_EQ(std::string::npos, first.find("bob"));
  EXPECT_EQ(0u, second.rfind("1INFO " + date2 + " 00:00:0", 0)) << second;
  EXPECT_NE(std::string::npos, second.find(" () bob (10.1.2.3) is logging in to Settings\n")) << second;
  EXPECT_TRUE(vigiltest::FileExists(dir + after + "/SystemLog.db"));
}

TEST(DaemonToolTest, VigilctlSendsCommandsAndPrintsReplies) {
  CTestRoot root;
  const std::string tool = VIGILCTL_BINARY;
  std::string out;
  EXPECT_EQ(2, RunCommand("'" + tool + "' STATUS 2>&1", &out)) << "no daemon, no queue: " << out;

  CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing());
  EXPECT_EQ(0, RunCommand("'" + tool + "' -a STATUS", &out));
  EXPECT_EQ(0u, out.find("channel 1: connection 0, 0.00 fps, 0.00 kbit/s\n")) << out;
  EXPECT_NE(std::string::npos, out.find("channel 9: connection 0")) << out;
  EXPECT_EQ(0, RunCommand("'" + tool + "' -c 3 STATUS", &out));
  EXPECT_EQ("channel 3: connection 0\n", out);
  EXPECT_EQ(0, RunCommand("'" + tool + "' -t 1 CPUMEM", &out));
  EXPECT_EQ(0u, out.find("cpu ")) << out;
  EXPECT_EQ(3, RunCommand("'" + tool + "' -t 20 -w 100 STATUS 2>/dev/null", &out)) << "no reply for channel 20";
  for (const char* bad : {"-t 0 STATUS", "-t 1001 STATUS", "-c 10 STATUS", "SIXTEENCHARSLONG", ""}) {
    EXPECT_EQ(1, RunCommand("'" + tool + "' " + bad + " 2>/dev/null", &out)) << bad;
  }
  EXPECT_EQ(0, RunCommand("'" + tool + "' RESTART", &out));
  EXPECT_EQ(0, daemon.WaitExit());
}

}  // namespace
