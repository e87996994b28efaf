#include "base/PathConst.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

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
  // A checkout that lies under a src/ of its own.
  QvAssertFail("/home/ci/src/x/vigil/src/base/Thing.cpp", 42);
  QvAssertFail("Other.cpp", 7, "detail");
  std::string path = root.Path("/mnt/HD_a2/assert.log.20240229");
  EXPECT_EQ(QvAssertLogPath(), path);
  EXPECT_EQ(vigiltest::ReadFile(path),
            "[2024-02-29 12:34:56] ASSERT fail: file=base/Thing.cpp line=42\n"
            "[2024-02-29 12:34:56] ASSERT fail: file=Other.cpp line=7 detail\n");
}

// A failing check that fires in a loop costs one line a second, and the
// next line says how many were dropped; another call site is not held back.
TEST(AssertLog, OneLinePerCallSitePerSecondWithTheDroppedCount) {
  vigiltest::CTestRoot root;
  QvAssertSetRateMs(1000);
  auto fire = [] { QvAssertFail("/build/vigil/src/base/Loop.cpp", 11, "again"); };
  auto lines = [] {
    std::string text = vigiltest::ReadFile(QvAssertLogPath());
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  for (int i = 0; i < 10000; ++i) fire();
  QvAssertFail("/build/vigil/src/base/Other.cpp", 12);
  EXPECT_EQ(2, lines());
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  fire();
  const std::string text = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_EQ(3, lines());
  EXPECT_NE(std::string::npos, text.find("line=11 again (9999 more dropped)\n")) << text;
  QvAssertSetRateMs(-1);
}

// The day file moves aside at 4 MiB, and is never readable by others, also
// when it was before.
TEST(AssertLog, CappedInSizeAndPrivate) {
  vigiltest::CTestRoot root;
  const std::string path = QvAssertLogPath();
  vigiltest::MakeDirs(path.substr(0, path.rfind('/')));
  ASSERT_TRUE(vigiltest::WriteFile(path, std::string(4 * 1024 * 1024, 'o')));
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  QvAssertFail("/build/vigil/src/base/Cap.cpp", 1);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_LT(st.st_size, 200);
  EXPECT_EQ(0, static_cast<int>(st.st_mode & 07));
  EXPECT_EQ(4 * 1024 * 1024, static_cast<int>(vigiltest::ReadFile(path + ".1").size()));

  ASSERT_TRUE(vigiltest::WriteFile(path + ".other", ""));
  ASSERT_EQ(0, rename((path + ".other").c_str(), path.c_str()));
  ASSERT_EQ(0, chmod(path.c_str(), 0666));
  QvAssertFail("/build/vigil/src/base/Cap.cpp", 2);
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0, static_cast<int>(st.st_mode & 07));
}

}  // namespace
