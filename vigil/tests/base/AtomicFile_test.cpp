// Whole-file replacement: the two-step form leaves the old file until the
// commit and nothing behind when dropped.
#include "base/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacementInTwoSteps) {
  CTestRoot root;
  const std::string folder = root.Path("/etc/nvr");
  const std::string path = folder + "/schedule.ini";
  ASSERT_TRUE(WriteFile(path, "old"));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));

  {
    CQvFileReplacement r;
    ASSERT_TRUE(r.Prepare(path, "new text"));
    EXPECT_EQ("new text", ReadFile(r.TempPath()));
    EXPECT_EQ("old", ReadFile(path));  // readers still see the old file
    EXPECT_EQ(folder, r.TempPath().substr(0, folder.size()));
  }
  EXPECT_EQ(std::vector<std::string>{"schedule.ini"}, Names(folder));  // dropped: nothing left
  EXPECT_EQ("old", ReadFile(path));

  CQvFileReplacement r;
  ASSERT_TRUE(r.Prepare(path, "new text"));
  ASSERT_TRUE(r.Commit());
  EXPECT_EQ("new text", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"schedule.ini"}, Names(folder));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);  // the file keeps its mode
  EXPECT_FALSE(r.Commit());              // once only

  // A new file is the owner's only; a folder that is missing fails cleanly.
  const std::string fresh = folder + "/fresh.ini";
  EXPECT_TRUE(QvWriteFileAtomic(fresh, "x"));
  ASSERT_EQ(0, stat(fresh.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  CQvFileReplacement none;
  EXPECT_FALSE(none.Prepare(root.Path("/no/such/folder/file"), "x"));
  EXPECT_EQ("", none.TempPath());
}

}  // namespace
