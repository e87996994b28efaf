#include "base/PathConst.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"

namespace {

TEST(PathConst, RootPrefixAndIpcKeys) {
  {
    vigiltest::CTestRoot root;
    EXPECT_EQ(QvRootPath(PATH_SETTINGS_DIR), root.Dir() + "/etc/nvr");
    EXPECT_EQ(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), root.IpcKeyBase() + 2);
  }
  unsetenv("VIGIL_ROOT");
  unsetenv("VIGIL_IPC_KEY_BASE");
  EXPECT_EQ(QvRootPath("/etc/nvr"), "/etc/nvr");
  EXPECT_EQ(QvIpcKey(IPC_KEY_DAEMON_OFFSET), 4040);
  EXPECT_EQ(QvIpcKey(IPC_KEY_ARCHIVE_OFFSET), 4042);
  for (const char* junk : {"", "abc", "-5", "12x"}) {
    setenv("VIGIL_IPC_KEY_BASE", junk, 1);
    EXPECT_EQ(QvIpcKey(0), 4040) << junk;
  }
  unsetenv("VIGIL_IPC_KEY_BASE");
  setenv("VIGIL_ROOT", "/some/where/", 1);
  EXPECT_EQ(QvRootPath("/tmp"), "/some/where/tmp");
  // The system's file system: "/" of the root unless a sandbox names one.
  EXPECT_EQ(QvSystemFsPath(), "/some/where/");
  setenv("VIGIL_SYSTEM_FS", "", 1);
  EXPECT_EQ(QvSystemFsPath(), "/some/where/");
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);
  EXPECT_EQ(QvSystemFsPath(), "/proc");
  unsetenv("VIGIL_SYSTEM_FS");
  unsetenv("VIGIL_ROOT");
}

TEST(AssertLog, WritesDatedLineUnderRoot) {
  vigiltest::CTestRoot root;
  CQvManualClock clock(1000, 0);
  CQvClockOverride use(&clock);
  setenv("TZ", "UTC", 1);
  tzset();
  clock.SetWallSeconds(1709210096);  // 2024-02-29 12:34:56 UTC
  QvAssertFail("/build/x/vigil/src/base/Thing.cpp", 42);
  QvAssertFail("Other.cpp", 7, "detail");
  std::string path = root.Path("/mnt/HD_a2/assert.log.20240229");
  EXPECT_EQ(QvAssertLogPath(), path);
  EXPECT_EQ(vigiltest::ReadFile(path),
            "[2024-02-29 12:34:56] ASSERT fail: file=base/Thing.cpp line=42\n"
            "[2024-02-29 12:34:56] ASSERT fail: file=Other.cpp line=7 detail\n");
}

}  // namespace
