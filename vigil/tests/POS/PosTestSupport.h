// Shared pieces of the point-of-sale tests: a sandbox root whose current
// folder lies on a second file system (so the POS folder "./pos" exists, as
// on a recording disk), the assertion log, and short receiver waits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "POS/PosTimings.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace postest {

class PosFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getcwd(m_oldCwd, sizeof(m_oldCwd)) == nullptr) m_oldCwd[0] = '\0';
    m_disk = m_root.MakeVolume();
    if (m_disk.empty()) GTEST_SKIP() << "no second file system for the POS folder";
    ASSERT_EQ(0, chdir(m_disk.c_str()));
    vigiltest::MakeDirs(m_disk + "/pos");
  }
  void TearDown() override {
    if (m_oldCwd[0] && chdir(m_oldCwd) != 0) ADD_FAILURE() << "cwd not restored";
  }
  std::string Pos(const std::string& name) const { return m_disk + "/pos/" + name; }
  std::string Settings(const std::string& name) const { return m_root.Path("/etc/nvr/" + name); }
  // The assertion lines written so far.
  static std::string Asserts() { return vigiltest::ReadFile(QvAssertLogPath()); }

  vigiltest::CTestRoot m_root;
  std::string m_disk;
  char m_oldCwd[PATH_MAX];
};

// Waits short enough for tests, long enough for a loaded machine; restored
// at the end of the scope.
struct ShortPosTimings {
  explicit ShortPosTimings(DWORD heartbeatLimitMs = 1500, DWORD retryMs = 1500) : saved(GetPosTimings()) {
    PosTimings t;
    t.connectMs = 1000;
    t.readWaitMs = 50;
    t.heartbeatLimitMs = heartbeatLimitMs;
    t.retryMs = retryMs;
    t.stopWaitMs = 5000;
    t.syncConnectMs = 2000;
    t.syncPollMs = 20;
    SetPosTimings(t);
  }
  ~ShortPosTimings() { SetPosTimings(saved); }
  PosTimings saved;
};

}  // namespace postest
