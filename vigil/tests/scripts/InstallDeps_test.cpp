// The dependency installer against a package lock that the test holds, as
// another installation would: apt-get, dpkg-query and systemctl are stand-ins
// on PATH that log their calls (a test must not install packages), and the
// script is pointed at the test's own lock file, peer list and policy file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/TestRoot.h"

namespace {

class InstallDepsTest : public ::testing::Test {
 protected:
  InstallDepsTest() {
    char tmpl[] = "/tmp/vigil-install-deps-XXXXXX";
    m_dir = mkdtemp(tmpl);
    vigiltest::MakeDirs(m_dir + "/bin");
    Stub("apt-get",
         "echo \"apt-get $*\" >>\"$STUB_LOG\"\n"
         "if [ -x \"$VIGIL_POLICY_RC_D\" ]; then\n"
         "  \"$VIGIL_POLICY_RC_D\" --quiet test-peerd start; echo \"peer start $?\" >>\"$STUB_LOG\"\n"
         "  \"$VIGIL_POLICY_RC_D\" ssh restart; echo \"other restart $?\" >>\"$STUB_LOG\"\n"
         "fi\n");
    Stub("systemctl", "echo \"systemctl $*\" >>\"$STUB_LOG\"\n");
    SetInstalled(false);
    // cmake is on every list: its installation brings the peer's service.
    vigiltest::WriteFile(m_dir + "/peers.txt", "# package services\ncmake test-peerd\n");
    vigiltest::WriteFile(m_dir + "/lock", "");
  }
  ~InstallDepsTest() override {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  void Stub(const std::string& name, const std::string& body) {
    const std::string path = m_dir + "/bin/" + name;
    vigiltest::WriteFile(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  void SetInstalled(bool installed) {
    Stub("dpkg-query", installed ? "echo 'install ok installed'\n" : "echo 'unknown ok not-installed'\n");
  }
  // Holds the lock as dpkg does: a write lock through fcntl.
  void Hold() {
    m_fd = open((m_dir + "/lock").c_str(), O_RDWR);
    ASSERT_GE(m_fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(0, fcntl(m_fd, F_SETLK, &fl));
  }
  void Release() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  // Runs the script in build mode; its output (both streams) in out.
  int Run(int waitSeconds, std::string* out) {
    const std::string cmd = "PATH='" + m_dir + "/bin':\"$PATH\" STUB_LOG='" + m_dir + "/calls' VIGIL_APT_LOCKS='" +
                            m_dir + "/lock' VIGIL_APT_LOCK_WAIT=" + std::to_string(waitSeconds) +
                            " VIGIL_PEER_SERVICES='" + m_dir + "/peers.txt' VIGIL_POLICY_RC_D='" + m_dir +
                            "/policy-rc.d' bash '" VIGIL_SOURCE_DIR "/scripts/install-deps.sh' build >'" + m_dir +
                            "/out' 2>&1";
    const int status = vigiltest::RunCommand(cmd);
    *out = Output();
    return status;
  }
  // What the running script printed so far.
  std::string Output() { return vigiltest::ReadFile(m_dir + "/out"); }
  std::string Calls() { return vigiltest::ReadFile(m_dir + "/calls"); }

  std::string m_dir;
  int m_fd = -1;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A lock held for the whole wait: one line saying so, then a failure naming
// the lock, and apt-get is never called.
TEST_F(InstallDepsTest, AHeldLockIsWaitedForThenReported) {
  Hold();
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  EXPECT_EQ(1, Run(2, &out));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const std::string pid = std::to_string(getpid());
  EXPECT_TRUE(Has(out, "process " + pid + ") holds " + m_dir + "/lock; waiting up to 2 s")) << out;
  EXPECT_TRUE(Has(out, m_dir + "/lock is still held by process " + pid + " after 2 s")) << out;
  EXPECT_EQ("", Calls());
  EXPECT_FALSE(vigiltest::FileExists(m_dir + "/policy-rc.d"));
}

// The lock freed during the wait, or free from the start: the installation
// goes on; the peer's service is held back while it is installed (others
// are not) and disabled afterwards, and the policy file goes away again.
TEST_F(InstallDepsTest, TheInstallationGoesOnOnceTheLockIsFree) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held for a while" : "free");
    std::remove((m_dir + "/calls").c_str());
    std::thread releaser;
    if (held) {
      Hold();
      // Freed once the script has seen it held and said so.
      releaser = std::thread([this] {
        for (int i = 0; i < 200 && Output().find("waiting up to") == std::string::npos; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        Release();
      });
    }
    std::string out;
    EXPECT_EQ(0, Run(30, &out)) << out;
    if (releaser.joinable()) releaser.join();
    EXPECT_EQ(held, Has(out, "waiting up to 30 s")) << out;
    EXPECT_FALSE(Has(out, "still held")) << out;
    const std::string calls = Calls();
    EXPECT_TRUE(Has(calls, "update -q")) << calls;
    EXPECT_TRUE(Has(calls, "install -y -q --no-install-recommends")) << calls;
    EXPECT_TRUE(Has(calls, " cmake ")) << calls;
    EXPECT_TRUE(Has(calls, "peer start 101\nother restart 0\n")) << calls;
    EXPECT_TRUE(Has(calls, "systemctl disable")) << calls;
    EXPECT_TRUE(Has(calls, "test-peerd")) << calls;
    EXPECT_TRUE(Has(out, "test peers left off (not running, not started at boot): test-peerd")) << out;
    EXPECT_FALSE(vigiltest::FileExists(m_dir + "/policy-rc.d"));
  }
}

// Nothing to install: a held lock is no reason to wait.
TEST_F(InstallDepsTest, NothingMissingNeedsNoLock) {
  SetInstalled(true);
  Hold();
  std::string out;
  EXPECT_EQ(0, Run(30, &out));
  EXPECT_EQ("", out);
  EXPECT_EQ("", Calls());
}

}  // namespace
