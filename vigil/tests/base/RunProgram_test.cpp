// Outside programs run without a shell: their exit status, failures to
// start, their output kept out of the caller's, arguments passed as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/RunProgram_linux.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

TEST(RunProgram, StatusOutputAndArguments) {
  CTestRoot root;
  const std::string program = root.Path("/usr/sbin/tool");
  vigiltest::MakeDirs(root.Path("/usr/sbin"));
  const std::string seen = root.Path("/tmp/seen");
  WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + seen + "'\necho to-stdout\nexit \"${1:-0}\"\n");
  ASSERT_EQ(0, chmod(program.c_str(), 0755));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string seen;
  } cases[] = {
      {{}, 0, "0|"},
      {{"3"}, 3, "1|3|"},
      {{"1", "a b", "$(touch x); `y`", "*"}, 1, "4|1|a b|$(touch x); `y`|*|"},  // no shell reads them
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, QvRunProgram(program, c.args));
    EXPECT_EQ(c.seen, ReadFile(seen));
  }
  // What it prints goes to standard error, not to the caller's output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, QvRunProgram(program));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());

  EXPECT_EQ(-1, QvRunProgram(root.Path("/usr/sbin/missing")));
  ASSERT_EQ(0, chmod(program.c_str(), 0644));
  EXPECT_EQ(-1, QvRunProgram(program));  // not executable
  const std::string killer = root.Path("/usr/sbin/killer");
  WriteFile(killer, "#!/bin/sh\nkill -9 $$\n");
  ASSERT_EQ(0, chmod(killer.c_str(), 0755));
  EXPECT_EQ(-1, QvRunProgram(killer));
  EXPECT_EQ(-1, QvRunProgram(""));
}

}  // namespace
