// The daemon as a child process mails an exception event: an auto-backup
// rule with an e-mail action to two contacts, "ARCHIVE" status 3 sent with
// vigilctl, one mail captured by aiosmtpd with the daemon's working
// folder's "backup_unfinished.log" attached.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "DaemonProcess.h"
#include "support/TestRoot.h"
#include "../events/MailFixture.h"

using coretest::CDaemonProcess;
using mailtest::Hex;
using vigiltest::CTestRoot;

namespace {

// tests/<folder> of a sibling folder's tool.
std::string SiblingTool(const std::string& folderAndScript) {
  std::string dir = VIGIL_TEST_DATA_DIR;  // .../tests/core/data
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/" + folderAndScript;
}

std::string LocalStamp(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof(buf), "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

TEST(DaemonMailTest, ArchiveStatusThreeMailsTheUnfinishedBackup) {
  CTestRoot root;
  const std::string mails = root.Dir() + "/mails";
  vigiltest::MakeDirs(mails);
  const int port = vigiltest::FreeTcpPort();
  mailtest::ScriptPeer smtp(SiblingTool("events/tools/smtp_test_server.py"),
                            {"--port", std::to_string(port), "--mode", "plain", "--maildir", mails});
  ASSERT_TRUE(smtp.WaitReady()) << smtp.All();

  vigiltest::WriteFile(root.Path("/etc/nvr/email.ini"),
                       "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) +
                           "\nSender=nvr@example.test\nSubject=Backup trouble\nBody=Please look\n"
                           "[Contactors]\nCount=2\nName0=Ann\nEmail0=ann@example.test\nName1=Cy\n"
                           "Email1=cy@example.test\n");
  vigiltest::WriteFile(root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=106\nEnable=1\nAlwaysActivate=1\n"
                       "ActionCount=1\nActionType00=0\nActionOption00=Ann;Cy\n");
  const std::string work = root.Dir() + "/work";
  vigiltest::MakeDirs(work);
  vigiltest::WriteFile(work + "/backup_unfinished.log", "2 files left\n");

  CDaemonProcess daemon(root);
  daemon.workDir = work;
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const time_t before = time(nullptr);
  std::string out;
  ASSERT_EQ(0, vigiltest::RunCommand("'" + std::string(VIGILCTL_BINARY) + "' -t 3 ARCHIVE 2>&1", &out)) << out;
  ASSERT_TRUE(smtp.WaitFor("MAIL 1", 15000)) << smtp.All() << daemon.Output();
  const time_t after = time(nullptr);
  // One mail only.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(smtp.Count("MAIL "), 1u) << smtp.All();

  EXPECT_EQ(vigiltest::ReadFile(mails + "/mail-1.env"),
            "FROM nvr@example.test\nRCPT ann@example.test\nRCPT cy@example.test\n");
  std::string parsed;
  ASSERT_EQ(0, vigiltest::RunCommand(
                   "/usr/bin/python3 '" + SiblingTool("events/tools/parse_mail.py") + "' '" + mails + "/mail-1.eml'",
                   &parsed));
  EXPECT_NE(parsed.find("SUBJECT " + Hex("Backup trouble") + "\n"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("ATTACH backup_unfinished.log "), std::string::npos) << parsed;
  EXPECT_NE(parsed.find(Hex("2 files left\n")), std::string::npos) << parsed;

  // The body: the configured text, two line breaks, the time line of the
  // firing, then the auto-backup report.
  const size_t at = parsed.find("HTML ");
  ASSERT_NE(at, std::string::npos) << parsed;
  const std::string html = parsed.substr(at + 5, parsed.find('\n', at) - at - 5);
  bool lineFound = false;
  for (time_t t = before; t <= after; ++t) {
    const std::string lead = "Please look\r<br>\r<br>" + LocalStamp(t) + " Auto-Backup Unfinished" +
                             "<br><br><font size=\"4\"><b>Sentrio Auto-Backup Report</b></font><br>";
    lineFound = lineFound || html.compare(0, Hex(lead).size(), Hex(lead)) == 0;
  }
  EXPECT_TRUE(lineFound) << html;
  const std::string tail =
      Hex("<font size=\"2\">The auto-backup was not complete. Please refer to the attached files.</font><br>");
  ASSERT_GE(html.size(), tail.size());
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
}
