// The daemon as a child process with links planted in its "/tmp", as any
// local account can plant them: the storage daemon's flag folder bent to
// the settings folder, while a disk rule mails the flagged faults or a rule
// clears the flag folders. Only the real folder's message is taken; the
// settings stay whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MailFixture.h"
#include "core/DaemonProcess.h"
#include "support/TestRoot.h"

namespace {

bool WaitFileGone(const std::string& path, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (!vigiltest::FileExists(path)) return true;
    usleep(20000);
  }
  return false;
}

class PlantedLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    m_mails = m_root.Dir() + "/mails";
    vigiltest::MakeDirs(m_mails);
    const int smtpPort = vigiltest::FreeTcpPort();
    m_smtp.reset(new mailtest::ScriptPeer(
        "smtp_test_server.py", {"--port", std::to_string(smtpPort), "--mode", "plain", "--maildir", m_mails}));
    ASSERT_TRUE(m_smtp->WaitReady()) << m_smtp->All();
    vigiltest::WriteFile(m_root.Path("/etc/nvr/email.ini"),
                         "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(smtpPort) +
                             "\nSender=nvr@example.test\nSubject=Disk\nBody=See\n"
                             "[Contactors]\nCount=1\nName0=Ann\nEmail0=ann@example.test\n");
  }

  // Starts the daemon with the one system rule, then bends "/tmp/disk_timeout"
  // to the settings and leaves a real message in "/tmp/disk_error".
  void StartAndPlant(const std::string& rule) {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"),
                         "[System]\nEventCount=1\n[SystemEvent00]\n" + rule + "Enable=1\nAlwaysActivate=1\n");
    ASSERT_TRUE(m_daemon.StartServing()) << m_daemon.Output();
    for (const auto& entry : std::filesystem::directory_iterator(m_root.Path("/etc/nvr")))
      if (entry.is_regular_file()) m_settings.push_back(entry.path().filename());
    ASSERT_GE(m_settings.size(), 3u);
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_timeout"), ""));
    ASSERT_EQ(symlink(m_root.Path("/etc/nvr").c_str(), m_root.Path("/tmp/disk_timeout").c_str()), 0);
    vigiltest::MakeDirs(m_root.Path("/tmp/disk_error"));
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/tmp/disk_error/1"), "7 3 3,4 5 6\n"));
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_error"), ""));
  }

  void ExpectSettingsWhole() {
    for (const std::string& name : m_settings)
      EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/etc/nvr/") + name)) << name << " is gone";
  }

  vigiltest::CTestRoot m_root;
  std::string m_mails;
  std::unique_ptr<mailtest::ScriptPeer> m_smtp;
  coretest::CDaemonProcess m_daemon{m_root};
  std::vector<std::string> m_settings;
};

// The exhausted-disk rule brings the flagged-fault mail with it.
TEST_F(PlantedLinksTest, TheDiskMailTakesOnlyTheRealFoldersMessages) {
  StartAndPlant("Type=100\nActionCount=1\nActionType00=0\nActionOption00=Ann\n");
  ASSERT_TRUE(m_smtp->WaitFor("MAIL 1", 30000)) << m_smtp->All() << m_daemon.Output();
  std::string parsed;
  vigiltest::RunCommand("/usr/bin/python3 '" + vigiltest::ToolPath("parse_mail.py") + "' '" + m_mails + "/mail-1.eml'",
                        &parsed);
  EXPECT_NE(parsed.find(mailtest::Hex("Error occurs on disk 3!")), std::string::npos) << parsed;
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/tmp/disk_error/1"))) << "the real message is taken";
  ExpectSettingsWhole();
}

TEST_F(PlantedLinksTest, ClearingTheFlagFoldersClearsOnlyTheRealOne) {
  StartAndPlant("Type=110\n");
  ASSERT_TRUE(WaitFileGone(m_root.Path("/tmp/disk_error/1"), 15000)) << m_daemon.Output();
  ExpectSettingsWhole();
}

}  // namespace
