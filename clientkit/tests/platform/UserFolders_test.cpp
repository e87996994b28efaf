#include "clientkit/platform/UserFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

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

// Where a dialog saving pictures starts, as xdg-user-dir PICTURES reads it:
// the variable, then user-dirs.dirs, then ~/Pictures, each only when it is a
// folder; else the home.
TEST(UserFolders, PicturesFolderOrElseTheHome) {
  struct Case {
    const char* name;
    const char* variable;  // under the root; nullptr: unset
    const char* dirsLine;  // user-dirs.dirs; nullptr: none
    bool makePictures;     // ~/Pictures made
    const char* expected;  // under the root
  };
  const Case cases[] = {
      {"the variable", "/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, "/shots"},
      {"a variable naming no folder", "/missing", nullptr, true, "/home/Pictures"},
      {"user-dirs.dirs under $HOME", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, "/home/Bilder"},
      {"user-dirs.dirs absolute", nullptr, "XDG_PICTURES_DIR=\"@/shots\"", false, "/shots"},
      {"~/Pictures", nullptr, nullptr, true, "/home/Pictures"},
      {"none: the home", nullptr, nullptr, false, "/home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CClientTestRoot root;
    const std::string dir = root.Dir();
    mkdir((dir + "/shots").c_str(), 0700);
    mkdir((dir + "/home/Bilder").c_str(), 0700);
    if (c.makePictures) mkdir((dir + "/home/Pictures").c_str(), 0700);
    if (c.variable != nullptr) {
      setenv("XDG_PICTURES_DIR", (dir + c.variable).c_str(), 1);
    } else {
      unsetenv("XDG_PICTURES_DIR");
    }
    if (c.dirsLine != nullptr) {
      std::string line = c.dirsLine;
      const size_t at = line.find('@');
      if (at != std::string::npos) line.replace(at, 1, dir);
      std::ofstream(dir + "/config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n" << line << "\n";
    }
    EXPECT_EQ(UserPicturesFolder(), dir + c.expected);
    unsetenv("XDG_PICTURES_DIR");
  }
  clienttest::CClientTestRoot root;
  unsetenv("HOME");
  EXPECT_EQ(UserHomeFolder(), "");
  EXPECT_EQ(UserPicturesFolder(), "") << "no folder rather than the one the program was started from";
}
