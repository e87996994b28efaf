// "vigil ddns_worker" as a process on a test root, against the Python check
// service and update interfaces on 127.0.0.2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DDNSPeer.h"
#include "support/TestRoot.h"

namespace {

using ddnstest::CDDNSPeer;
using ddnstest::CWorker;

void DdnsSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Enabled DynDns settings for host.
std::string Enabled(const std::string& host, const char* provider = "DynDns") {
  // The text ends with a newline so that a test can append further keys, as the interval test
  // does.
  return std::string("DDNSEnable=1\nDDNSServer=") + provider +
         "\nDDNSUsername=user\nDDNSPassword=pass\nDDNSHostname=" + host + "\n";
}

// The worker is a separate process on real time, so what should happen is awaited with a deadline,
// and what should not happen is given a fixed sleep and then counted. A test changes a running
// worker by writing the settings and then dropping the flag file, which the worker removes when it
// takes it. Each worker is local to its test and so ends before the peer and the root folder do.
class DDNSWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_peer.Ok()) << "the Python peer did not start"; }

  std::string Flag() const { return m_root.Path("/tmp/ddns_ini_updated"); }
  void DropFlag() { vigiltest::WriteFile(Flag(), ""); }
  bool FlagTaken(int ms) {
    // WaitUntil waits for a number to reach a target, so the file's absence is turned into a 1.
    return CDDNSPeer::WaitUntil([&] { return vigiltest::FileExists(Flag()) ? 0u : 1u; }, 1, ms);
  }
  bool WaitUpdates(size_t n, int ms) {
    return CDDNSPeer::WaitUntil([&] { return m_peer.Updates(); }, n, ms);
  }
  bool WaitChecks(size_t n, int ms) {
    return CDDNSPeer::WaitUntil([&] { return m_peer.Checks(); }, n, ms);
  }

  vigiltest::CTestRoot m_root;
  CDDNSPeer m_peer;
};

TEST_F(DDNSWorkerTest, SendsOneUpdateOfEachProviderWhenTheAddressesDiffer) {
  for (const ddnstest::ExpectedUpdate& c : ddnstest::ExpectedUpdates(m_peer.Port())) {
    SCOPED_TRACE(c.provider);
    const size_t before = m_peer.Updates();
    m_peer.WriteSettings(m_root, Enabled(ddnstest::kHost, c.provider));
    // A minute of 200 ms: the default 16 minutes last 3.2 s.
    CWorker worker(m_root, 100, 200);
    ASSERT_TRUE(WaitUpdates(before + 1, 10000));
    // Fifteen turns, yet less than half of the 3.2 second interval: a worker that sent at every
    // turn would show more than one update by now.
    DdnsSleepMs(1500);
    long took = 0;
    // The worker is ended before the count is read, so no later request can slip in between.
    EXPECT_EQ(0, worker.Interrupt(5000, &took));
    m_peer.Sync();
    ASSERT_EQ(before + 1, m_peer.Updates());
    const ddnstest::Request sent = m_peer.Requests().back();
    EXPECT_EQ(c.request.line, sent.line);
    EXPECT_EQ(c.request.headers, sent.headers);
  }
}

TEST_F(DDNSWorkerTest, ChecksEveryTurnWithoutAnAddressAndOncePerIntervalWithEqualOnes) {
  ASSERT_TRUE(m_peer.SetCheckBody("<html>try later</html>"));
  // Interval 2 minutes of 500 ms: one second; the turn 100 ms.
  m_peer.WriteSettings(m_root, Enabled(ddnstest::kHost) + "DDNSUpdateInterval=2\n");
  CWorker worker(m_root, 100, 500);
  ASSERT_TRUE(WaitChecks(1, 10000));
  DdnsSleepMs(1000);
  // Ten turns fit into the second; asking for four leaves room for a slow machine.
  EXPECT_GE(m_peer.Checks(), 4u) << "about one check a turn";

  ASSERT_TRUE(m_peer.SetCheckBody(std::string("Current IP Address: ") + ddnstest::kHost));
  // Lets the worker meet the new reply and stamp its time before the baseline is taken, so checks
  // from the every-turn phase aren't counted.
  DdnsSleepMs(300);
  const size_t start = m_peer.Checks();
  DdnsSleepMs(2500);
  const size_t during = m_peer.Checks() - start;
  EXPECT_GE(during, 1u);
  // In 2.5 seconds an interval of one second gives two or three checks, while one a turn would
  // give about 25.
  EXPECT_LE(during, 4u) << "one check a second, not one a turn";
  EXPECT_EQ(0u, m_peer.Updates());
}

TEST_F(DDNSWorkerTest, FlagFileLoadsNewSettingsWithinASecond) {
  m_peer.WriteSettings(m_root, "DDNSEnable=0\n");
  CWorker worker(m_root, 0, 0);  // the real turn and interval
  DdnsSleepMs(1500);
  EXPECT_EQ(0u, m_peer.Checks());

  m_peer.WriteSettings(m_root, Enabled(ddnstest::kHost));
  // The flag comes after the settings are complete. Dropped earlier, it could be used up on the
  // old file, and the new one would wait for another flag.
  DropFlag();
  EXPECT_TRUE(FlagTaken(2000));
  ASSERT_TRUE(WaitUpdates(1, 2000));

  // A changed host name is checked at once, inside the 16 minutes.
  m_peer.WriteSettings(m_root, Enabled("127.0.0.4"));
  DropFlag();
  // The real interval is far from over, so this update shows that loading settings also clears the
  // time of the last check.
  ASSERT_TRUE(WaitUpdates(2, 2500));
  EXPECT_EQ("GET /nic/update?system=dyndns&hostname=127.0.0.4 HTTP/1.0", m_peer.Requests().back().line);
  EXPECT_FALSE(vigiltest::FileExists(Flag()));
}

TEST_F(DDNSWorkerTest, FlagWithoutTheFileKeepsTheSettingsAndAFileWithoutTheSectionTurnsUpdatesOff) {
  ASSERT_TRUE(m_peer.SetCheckBody("<html>try later</html>"));  // a check every turn
  m_peer.WriteSettings(m_root, Enabled(ddnstest::kHost));
  CWorker worker(m_root, 200, 0);
  ASSERT_TRUE(WaitChecks(2, 10000));

  std::remove(m_root.Path("/etc/nvr/ddns.ini").c_str());
  DropFlag();
  ASSERT_TRUE(FlagTaken(2000));
  size_t checks = m_peer.Checks();
  // The flag is used up even though there is no file to load. With no address in the reply, the
  // updater checks at every 200 ms turn, so three more checks show it is still enabled.
  EXPECT_TRUE(WaitChecks(checks + 3, 3000)) << "the old settings still check";

  m_peer.WriteSettings(m_root, "");  // servers only
  DropFlag();
  ASSERT_TRUE(FlagTaken(2000));
  // Two turns for the new settings to take effect and for a check already under way to arrive,
  // before the count that must then stay still.
  DdnsSleepMs(400);
  checks = m_peer.Checks();
  DdnsSleepMs(1000);
  EXPECT_EQ(checks, m_peer.Checks()) << "updates off";
}

// The status file tells whether updates are off, on, or stopped by a
// provider's refusal until the settings change, and follows each change.
TEST_F(DDNSWorkerTest, StatusTellsWhenARefusalStoppedTheUpdates) {
  const std::string status = m_root.Path("/var/zylo/ddns.status");
  // The whole text is compared, with its newline, so a partly matching status keeps waiting.
  auto waitStatus = [&](const std::string& text) {
    return CDDNSPeer::WaitUntil([&] { return vigiltest::ReadFile(status) == text ? 1u : 0u; }, 1, 10000);
  };
  m_peer.WriteSettings(m_root, "DDNSEnable=0\n");
  CWorker worker(m_root, 100, 200);
  // What the worker said, for a failure's message.
  auto told = [&] {
    return "status \"" + vigiltest::ReadFile(status) + "\", worker: " + vigiltest::ReadFile(m_root.Path("/worker.out"));
  };
  ASSERT_TRUE(waitStatus("off\n")) << told();

  ASSERT_TRUE(m_peer.SetUpdateReply("badauth"));
  m_peer.WriteSettings(m_root, Enabled(ddnstest::kHost));
  DropFlag();
  ASSERT_TRUE(WaitUpdates(1, 10000)) << told();
  ASSERT_TRUE(waitStatus("stopped: the provider answered badauth; no update until the settings change\n")) << told();
  DdnsSleepMs(4000);  // past the interval (16 minutes of 200 ms): no second update
  EXPECT_EQ(1u, m_peer.Updates()) << told();

  // The peer must answer well before the flag is dropped, or the reloaded worker could be refused
  // and stop again. The settings file itself is unchanged: loading it is enough to lift the stop.
  ASSERT_TRUE(m_peer.SetUpdateReply("good 10.99.0.9"));
  DropFlag();
  EXPECT_TRUE(waitStatus("on\n")) << told();
  EXPECT_TRUE(WaitUpdates(2, 10000)) << told();
  EXPECT_FALSE(std::filesystem::is_symlink(status));
}

TEST_F(DDNSWorkerTest, HeartbeatHoldsTheMonotonicMillisecondsOfEachTurn) {
  const std::string dir = m_root.Path("/var/zylo");
  // The folder is removed so that the worker has to create it, and it must write its heartbeat
  // even with no settings to work from.
  std::filesystem::remove_all(dir);
  CWorker worker(m_root, 100, 0);  // no settings at all
  const std::string alive = dir + "/ddns.alive";
  ASSERT_TRUE(CDDNSPeer::WaitUntil([&] { return vigiltest::FileExists(alive) ? 1u : 0u; }, 1, 10000));
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const unsigned long ours =
      static_cast<unsigned long>(static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000));
  const std::string first = vigiltest::ReadFile(alive);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789")) << first;
  EXPECT_LE(ours - std::stoul(first), 5000ul);
  // Five turns, enough for the number to grow even if some run late.
  DdnsSleepMs(500);
  const std::string later = vigiltest::ReadFile(alive);
  EXPECT_GT(std::stoul(later), std::stoul(first)) << "rewritten every turn";
  // The temporary file exists between write and rename, so look once the worker has ended.
  long took = 0;
  ASSERT_EQ(0, worker.Interrupt(10000, &took));
  EXPECT_FALSE(vigiltest::FileExists(alive + "__"));
}

TEST_F(DDNSWorkerTest, HeartbeatFollowsNoLinkPlantedInItsFolder) {
  // Another account may plant links in the world-writable folder.
  const std::string victim = m_root.Path("/etc/nvr/victim"), alive = m_root.Path("/var/zylo/ddns.alive");
  vigiltest::WriteFile(victim, "keep");
  // Both names are links to the victim: the temporary one the worker writes and the final one it
  // renames to. Writing through either would change the victim's text.
  ASSERT_EQ(0, symlink(victim.c_str(), (alive + "__").c_str()));
  ASSERT_EQ(0, symlink(victim.c_str(), alive.c_str()));
  CWorker worker(m_root, 100, 0);
  // A rename replaces the link itself and not its target, so the name ceasing to be a link marks
  // the first finished heartbeat. The sleep after it covers a few more turns.
  ASSERT_TRUE(CDDNSPeer::WaitUntil([&] { return std::filesystem::is_symlink(alive) ? 0u : 1u; }, 1, 10000));
  DdnsSleepMs(300);
  EXPECT_EQ("keep", vigiltest::ReadFile(victim));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(alive)));
}

TEST_F(DDNSWorkerTest, SigintDuringTheSleepEndsTheProcessWithStatusZero) {
  CWorker worker(m_root, 8000, 0);  // a long turn: most of it is the sleep
  const std::string alive = m_root.Path("/var/zylo/ddns.alive");
  ASSERT_TRUE(CDDNSPeer::WaitUntil([&] { return vigiltest::FileExists(alive) ? 1u : 0u; }, 1, 10000));
  // The heartbeat shows the turn has begun, and the pause lets it reach the sleep, with well over
  // seven seconds left. An end within three can then only come from the signal.
  DdnsSleepMs(300);
  long took = 0;
  EXPECT_EQ(0, worker.Interrupt(10000, &took));
  EXPECT_LT(took, 3000) << "the sleep is cut short";
}

}  // namespace
