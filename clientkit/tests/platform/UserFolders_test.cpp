#include "clientkit/platform/UserFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include "support/ClientTestRoot.h"

using namespace clientkit;

TEST(UserFolders, AppDataFolderIsMadeUnderXdgDataHome) {
  char path[260];
  ASSERT_EQ(GetAppDataFolder(path), 1);
  EXPECT_EQ(std::string(path), std::string(getenv("XDG_DATA_HOME")) + "/Vigil/");
  struct stat st;
  EXPECT_EQ(stat(path, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(UserFolders, AppDataPathMustFit259Characters) {
  clienttest::CClientTestRoot root;
  // "<base>/<pad>" + "/Vigil/" is the whole path.
  const std::string base = root.Dir() + "/";
  for (size_t total : {259u, 260u}) {
    const size_t pad = total - base.size() - strlen("/Vigil/");
    std::string data = base + std::string(pad, 'd');
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    char path[300];
    memset(path, 0, sizeof path);
    const int rc = GetAppDataFolder(path);
    EXPECT_EQ(rc, total <= 259 ? 1 : 0) << total;
    if (rc == 1) {
      EXPECT_EQ(strlen(path), total);
    }
  }
}

TEST(UserFolders, RelativeXdgValuesAreIgnored) {
  clienttest::CClientTestRoot root;
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(XdgConfigHome(), root.Dir() + "/home/.config");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(XdgDataHome(), root.Dir() + "/home/.local/share");
}
