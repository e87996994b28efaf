// "cpumem" and "port_check": the daemon's figures as the page shows them,
// with a daemon helper, the real daemon, none and a dead one; and the port
// test against ports the test holds.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "cgi/CgiTestEnv.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/FakeDaemon.h"

using cgitest::HeaderLines;
using vigiltest::CFakeDaemon;
using vigiltest::WriteFile;

namespace {

class CgiStatusQueriesTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    // A daemon that does not answer is given up quickly here.
    WriteFile(root.Path("/etc/nvr/daemon.ini"), "[CommandQueue]\nReplyWaitMs=600\n");
  }
};

std::string CpuMemBytes(float cpu, uint32_t total, uint32_t free) {
  CamCpuMemReply r = {};
  r.cpu = cpu;
  r.memTotal = total;
  r.memFree = free;
  return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
}

std::string CpuMemPage(const std::string& cpu, const std::string& total, const std::string& free) {
  return HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n" +
         "    <CpuUsage>" + cpu + "</CpuUsage>\n    <MemTotal>" + total + "</MemTotal>\n    <MemFree>" + free +
         "</MemFree>\n</Root>\n";
}

long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

TEST_F(CgiStatusQueriesTest, CpuMemFromTheQueue) {
  {
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    daemon.Answer("CPUMEM", {CpuMemBytes(12.5f, 1024000, 512000)});
    EXPECT_EQ(CpuMemPage("12.50", "1024000", "512000"), Direct("cmd=cpumem"));
    EXPECT_EQ((std::vector<CFakeDaemon::Command>{{256, "CPUMEM"}}), daemon.Commands());
  }
  // A wait long enough that a slow start of the CGI on a loaded machine is
  // never taken for it.
  WriteFile(root.Path("/etc/nvr/daemon.ini"), "[CommandQueue]\nReplyWaitMs=4000\n");
  // No queue: nothing to wait for.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CpuMemPage("0.00", "0", "0"), Direct("cmd=cpumem"));
  EXPECT_LT(ElapsedMs(start), 2500);
  // A queue left by a killed daemon: the same, once the wait is over.
  CFakeDaemon dead;  // takes the command, never answers
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(CpuMemPage("0.00", "0", "0"), Direct("cmd=cpumem"));
  EXPECT_GE(ElapsedMs(start), 4000);
}

// The total and free memory of the root's meminfo, in kB.
bool MemInfo(const vigiltest::CTestRoot& root, unsigned long& total, unsigned long& free) {
  const std::string text = vigiltest::ReadFile(root.Path("/proc/meminfo"));
  size_t t = text.find("MemTotal:"), f = text.find("MemFree:");
  if (t == std::string::npos || f == std::string::npos) return false;
  total = std::stoul(text.substr(t + 9));
  free = std::stoul(text.substr(f + 8));
  return true;
}

TEST_F(CgiStatusQueriesTest, CpuMemOfTheRealDaemon) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  vigiltest::MakeDirs(root.Path("/proc"));
  WriteFile(root.Path("/proc/meminfo"), "MemTotal:        2048000 kB\nMemFree:          777000 kB\n");
  WriteFile(root.Path("/etc/nvr/daemon.ini"), "[CommandQueue]\nReplyWaitMs=5000\n");
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  unsigned long total = 0, free = 0;
  ASSERT_TRUE(MemInfo(root, total, free));
  StartServer();
  std::string body;
  // The monitor samples every 2 s; its first sample may still be ahead.
  for (int i = 0; i < 50; ++i) {
    body = AsAdmin("cmd=cpumem").body;
    if (body.find("<MemTotal>2048000</MemTotal>") != std::string::npos) break;
    coretest::SleepFor(100);
  }
  EXPECT_NE(std::string::npos, body.find("<MemTotal>2048000</MemTotal>\n    <MemFree>777000</MemFree>\n")) << body;
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit());
}

// A socket listening on 127.0.0.1:port, or -1.
int Listen(int port) {
  // Not inherited by the web server the test starts next.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // As a server binds the port FreeTcpPort holds.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(CgiStatusQueriesTest, PortCheck) {
  const int held = vigiltest::FreeTcpPort();
  const int fd = Listen(held);
  ASSERT_GE(fd, 0);
  const int free = vigiltest::FreeTcpPort();
  StartServer();
  struct Case {
    std::string query;
    const char* answer;
  } cases[] = {
      {"", "no#1"},
      {"&port=0", "no#2"},
      {"&port=-5", "no#2"},
      {"&port=abc", "no#2"},
      {"&port=70000", "no#3"},
      {"&port=" + std::to_string(held), "no#3"},
      {"&port=" + std::to_string(free), "ok"},
  };
  for (const Case& c : cases) {
    vigiltest::HttpReply r = AsAdmin("cmd=port_check" + c.query);
    EXPECT_EQ("text/plain", r.Header("Content-Type")) << c.query;
    EXPECT_EQ(c.answer, r.body) << c.query;
  }
  close(fd);
  EXPECT_EQ(HeaderLines("text/plain") + "ok", Direct("cmd=port_check&port=" + std::to_string(held)));
}

}  // namespace
