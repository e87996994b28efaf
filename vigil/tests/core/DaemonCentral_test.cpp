// The daemon as a child process forwards an exception event to both kinds
// of clients: an "unable to access the backup server" rule with a
// central-management action; "ARCHIVE" status 2 sent with vigilctl reaches
// a live viewer's push channel and a logged-in central client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DaemonProcess.h"
#include "base/QvAssert.h"
#include "core/UserAccount.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"
#include "../base/NetTestPeer.h"

using coretest::CDaemonProcess;
using vigiltest::CTestRoot;

namespace {

std::string Scrambled(const std::string& password) {
  std::string s = password;
  CUserAccount::Crypt(&s[0], static_cast<DWORD>(s.size()), nullptr, 0);
  return s;
}

// Reads from fd until text has come (true) or ms passed; all goes to got.
bool ReadUntilFound(int fd, const std::string& text, std::string& got, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (got.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!nettest::WaitReadable(fd, 50)) continue;
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

TEST(DaemonCentralTest, ArchiveStatusTwoReachesViewerAndCentralClient) {
  CTestRoot root;
  std::string hash;
  ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  vigiltest::WriteFile(root.Path("/etc/shadow"),
                       "admin:" + hash + ":19000:0:99999:7:::\nviewer:" + hash + ":19000:0:99999:7:::\n");
  vigiltest::WriteFile(root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;;1;0\n");
  vigiltest::WriteFile(root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=105\nEnable=1\nAlwaysActivate=1\n"
                       "ActionCount=1\nActionType00=2\nActionOption00=\n");
  CDaemonProcess daemon(root);
  daemon.qvenEnabled = true;
  daemon.WriteServerSettings();
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  // The viewer's login keeps its connection as the push channel.
  vigiltest::CQvspClient viewer(daemon.livePort);
  ASSERT_TRUE(viewer.Connected());
  const std::string password = "secret";
  viewer.Send(vigiltest::QvspRequestText("USERLOGIN", "qvsp://127.0.0.1/", "QVSP/1.0", 1,
                                         "Username: viewer\r\nPassword-Length: 6\r\nHasTextSession: 1\r\n") +
              Scrambled(password));
  ASSERT_EQ(200, viewer.ReadReply(5000).code);

  int central = -1;
  for (int waited = 0; central < 0 && waited < 5000; waited += 50) {
    central = nettest::ConnectLoopback(daemon.qvenPort);
    if (central < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(central, 0);
  nettest::SendAll(central,
                   "USERLOGIN QVEN/1.0\r\nUsername: admin\r\nPassword-Length: 6\r\n\r\n" + Scrambled(password));
  std::string fromCentral;
  ASSERT_TRUE(ReadUntilFound(central, "\r\n\r\n", fromCentral, 5000)) << fromCentral;
  ASSERT_EQ(fromCentral.compare(0, 17, "QVEN/1.0 200 OK\r\n"), 0) << fromCentral;
  fromCentral.clear();
  // The session is listed when the reply has gone out; give the handover a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::string out;
  ASSERT_EQ(0, vigiltest::RunCommand("'" + std::string(VIGILCTL_BINARY) + "' -t 2 ARCHIVE 2>&1", &out)) << out;

  bool pushed = false;
  for (int i = 0; i < 40 && !pushed; ++i) {
    vigiltest::QvspReply r = viewer.ReadReply(500);
    pushed = r.ok && r.raw.compare(0, 15, "EVENTACTIONINFO") == 0 && r.body == "EventType:105\r\nEventEnable:1\r\n";
  }
  EXPECT_TRUE(pushed) << daemon.Output();

  const std::string event =
      "EVENT QVEN/1.0\r\nType:-1\r\nDeviceID:0\r\nChannel:-1\r\nEventDesc:Unable to Access FTP\r\nYear:";
  ASSERT_TRUE(ReadUntilFound(central, "Enable:1\r\n\r\n", fromCentral, 10000)) << fromCentral << daemon.Output();
  EXPECT_EQ(fromCentral.compare(0, event.size(), event), 0) << fromCentral;
  EXPECT_NE(vigiltest::ReadFile(QvAssertLogPath()).find("no central event type for 105"), std::string::npos);
  close(central);
}
