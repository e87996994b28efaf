#include "base/NoFollowDir_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::MakeDirs;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

int NoFollowAssertLines() {
  std::string text = ReadFile(QvAssertLogPath());
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A folder "/tmp/work" whose path another account has bent with a link at
// one part: the folder itself, or its parent "/tmp". The link leads to a
// folder holding the settings, which must survive whatever is done through
// the bent path.
struct Bend {
  const char* name;
  void (*plant)(const CTestRoot& root);
};

void SettingsAt(const std::string& dir) {
  MakeDirs(dir);
  ASSERT_TRUE(WriteFile(dir + "/camera.ini", "[Camera1]\n"));
  ASSERT_TRUE(WriteFile(dir + "/access", "admin\n"));
}

const Bend kBends[] = {
    {"the folder",
     [](const CTestRoot& root) {
       SettingsAt(root.Path("/etc/nvr"));
       ASSERT_EQ(symlink(root.Path("/etc/nvr").c_str(), root.Path("/tmp/work").c_str()), 0);
     }},
    {"a parent",
     [](const CTestRoot& root) {
       SettingsAt(root.Path("/elsewhere/work"));
       ASSERT_EQ(rename(root.Path("/tmp").c_str(), root.Path("/tmp.real").c_str()), 0);
       ASSERT_TRUE(vigiltest::PlantLinkOfAnotherAccount(root.Path("/elsewhere"), root.Path("/tmp")));
     }},
    {"a parent in a folder others may write",
     [](const CTestRoot& root) {
       SettingsAt(root.Path("/elsewhere/work"));
       ASSERT_EQ(rename(root.Path("/tmp").c_str(), root.Path("/tmp.real").c_str()), 0);
       ASSERT_EQ(symlink(root.Path("/elsewhere").c_str(), root.Path("/tmp").c_str()), 0);
       ASSERT_EQ(chmod(root.Dir().c_str(), 01777), 0);
     }},
};

std::string SettingsLeft(const CTestRoot& root) {
  std::string left;
  for (const char* dir : {"/etc/nvr", "/elsewhere/work"})
    for (const char* name : {"/camera.ini", "/access"})
      if (FileExists(root.Path(dir) + name)) left += std::string(dir) + name + " ";
  return left;
}

TEST(NoFollowDir, ALinkAtAnyPartOfThePathIsRefused) {
  for (const Bend& bend : kBends) {
    CTestRoot root;
    bend.plant(root);
    const std::string before = SettingsLeft(root);
    ASSERT_FALSE(before.empty()) << bend.name;
    CQvNoFollowDir dir;
    EXPECT_FALSE(dir.Open(root.Path("/tmp/work"))) << bend.name;
    int dels = -1;
    EXPECT_FALSE(ClearDir(root.Path("/tmp/work").c_str(), nullptr, &dels)) << bend.name;
    EXPECT_FALSE(ClearUPnPTMPFiles(root.Path("/tmp/work").c_str(), &dels)) << bend.name;
    EXPECT_EQ(SettingsLeft(root), before) << bend.name;
  }
}

// The system's own links on the way ("/var/run" to "/run", "/var/lock" to
// "/run/lock" in the sandbox, as Debian lays them out) are followed as the
// system follows them; a link is refused at the folder itself, where
// another account made it, and below any folder another account may write
// or owns.
TEST(NoFollowDir, TheSystemsLinksOnTheWayAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only the system's account makes the system's links";
  CTestRoot root;
  const std::string upnp = root.Path("/var/run/upnp");
  {
    CQvNoFollowDir own;
    ASSERT_TRUE(own.OpenOwn(upnp, 0700));
    FILE* f = own.CreatePrivate("upnp.1");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  EXPECT_TRUE(FileExists(root.Path("/run/upnp/upnp.1")));
  CQvNoFollowDir dir;
  ASSERT_TRUE(dir.Open(upnp));
  EXPECT_TRUE(dir.IsRegularFile("upnp.1"));
  int dels = -1;
  EXPECT_TRUE(ClearDir(upnp.c_str(), nullptr, &dels));
  EXPECT_EQ(dels, 1);
  MakeDirs(root.Path("/run/lock/nvr"));
  CQvNoFollowDir lock;
  EXPECT_TRUE(lock.Open(root.Path("/var/lock/nvr")));
  EXPECT_TRUE(lock.Open(root.Path("/var/lock/../upnp"))) << "its \"..\" is the one the system takes";

  // Where the link is refused, the folder behind it holds the settings.
  SettingsAt(root.Path("/run/upnp/inner"));
  MakeDirs(root.Path("/run/shared"));
  ASSERT_EQ(chmod(root.Path("/run/shared").c_str(), 01777), 0);
  ASSERT_EQ(symlink("../upnp", root.Path("/run/shared/sub").c_str()), 0);
  MakeDirs(root.Path("/theirs"));
  ASSERT_EQ(chown(root.Path("/theirs").c_str(), vigiltest::kAnotherAccount, vigiltest::kAnotherAccount), 0);
  ASSERT_EQ(symlink("../run", root.Path("/theirs/run").c_str()), 0);
  ASSERT_TRUE(vigiltest::PlantLinkOfAnotherAccount("run", root.Path("/planted")));
  ASSERT_EQ(symlink(root.Path("/run/upnp/inner").c_str(), root.Path("/run/linked").c_str()), 0);
  for (const char* path :
       {"/var/run/linked", "/var/run/shared/sub/inner", "/theirs/run/upnp/inner", "/planted/upnp/inner"}) {
    CQvNoFollowDir refused;
    EXPECT_FALSE(refused.Open(root.Path(path))) << path;
    EXPECT_FALSE(ClearDir(root.Path(path).c_str(), nullptr, &dels)) << path;
    // A folder made in it has the system's link for its parent: followed.
    if (std::string(path) != "/var/run/linked") EXPECT_FALSE(refused.OpenOwn(root.Path(path) + "/made", 0700)) << path;
  }
  EXPECT_TRUE(FileExists(root.Path("/run/upnp/inner/camera.ini")));
  EXPECT_TRUE(FileExists(root.Path("/run/upnp/inner/access")));
  EXPECT_FALSE(FileExists(root.Path("/run/upnp/inner/made")));
}

// Below a folder that is not the system's, the system's own link in a
// folder of the system's is still not the system's layout: the account that
// may change the folder above could have moved both in. Each path leads,
// through a root-owned link in a root-owned folder, to the folder holding
// the settings.
TEST(NoFollowDir, NoLinkIsFollowedOnceTheWalkLeftTheSystemsFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "only the system's account makes the system's links";
  const struct {
    const char* above;  // the folder that is not the system's
    void (*make)(const std::string& dir);
    const char* link;  // a root-owned link in a root-owned folder below it
    const char* target;
  } cases[] = {
      {"/tmp/shared", [](const std::string& d) { ASSERT_EQ(chmod(d.c_str(), 01777), 0); }, "/tmp/shared/sys/l",
       "../../../run/upnp"},
      {"/run/shared", [](const std::string& d) { ASSERT_EQ(chmod(d.c_str(), 0775), 0); }, "/run/shared/sys/deeper/l",
       "ROOT/run/upnp"},
      {"/theirs",
       [](const std::string& d) {
         ASSERT_EQ(chown(d.c_str(), vigiltest::kAnotherAccount, vigiltest::kAnotherAccount), 0);
       },
       "/theirs/sys/l", "../../run/upnp"},
  };
  for (const auto& c : cases) {
    CTestRoot root;
    SettingsAt(root.Path("/run/upnp/inner"));
    MakeDirs(root.Path(c.above));
    c.make(root.Path(c.above));
    const std::string link = root.Path(c.link);
    std::string folder, name;
    ASSERT_TRUE(QvSplitFolderPath(link, folder, name));
    MakeDirs(folder);
    for (std::string d = folder; d != root.Path(c.above); d = d.substr(0, d.rfind('/')))
      ASSERT_EQ(chmod(d.c_str(), 0755), 0) << d;
    std::string target = c.target;
    if (target.rfind("ROOT", 0) == 0) target = root.Dir() + target.substr(4);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(FileExists(link + "/inner/access")) << "the link leads to the settings";

    CQvNoFollowDir dir;
    EXPECT_FALSE(dir.Open(link + "/inner")) << c.link;
    int dels = -1;
    EXPECT_FALSE(ClearDir((link + "/inner").c_str(), nullptr, &dels)) << c.link;
    EXPECT_FALSE(ClearUPnPTMPFiles((link + "/inner").c_str(), &dels)) << c.link;
    CQvNoFollowDir own;
    EXPECT_FALSE(own.OpenOwn(link + "/made", 0700)) << c.link;
    EXPECT_TRUE(FileExists(root.Path("/run/upnp/inner/camera.ini"))) << c.link;
    EXPECT_TRUE(FileExists(root.Path("/run/upnp/inner/access"))) << c.link;
    EXPECT_FALSE(FileExists(root.Path("/run/upnp/made"))) << c.link;
  }
}

TEST(NoFollowDir, ReadsListsAndRemovesOnlyRegularFilesOfTheFolder) {
  CTestRoot root;
  const std::string work = root.Path("/tmp/work");
  MakeDirs(work + "/sub");
  SettingsAt(root.Path("/etc/nvr"));
  ASSERT_TRUE(WriteFile(work + "/small", "12345"));
  ASSERT_TRUE(WriteFile(work + "/large", std::string(5000, 'x')));
  ASSERT_EQ(symlink(root.Path("/etc/nvr/access").c_str(), (work + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0600), 0);

  CQvNoFollowDir dir;
  ASSERT_TRUE(dir.Open(work));
  std::vector<std::string> names;
  ASSERT_TRUE(dir.List(names));
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "large", "link", "small", "sub"}));
  ASSERT_TRUE(dir.List(names)) << "a second listing starts from the top";
  EXPECT_EQ(names.size(), 5u);
  std::string text;
  EXPECT_TRUE(dir.ReadSmallFile("small", 4096, text));
  EXPECT_EQ(text, "12345");
  for (const char* name : {"large", "link", "fifo", "sub", "none"}) {
    EXPECT_FALSE(dir.ReadSmallFile(name, 4096, text)) << name;
    EXPECT_EQ(text, "") << name;
    EXPECT_EQ(dir.OpenRead(name == std::string("large") ? "link" : name), nullptr) << name;
  }
  for (const char* name : {"link", "fifo", "sub", "none"}) EXPECT_FALSE(dir.RemoveFile(name)) << name;
  EXPECT_TRUE(dir.RemoveFile("small"));
  EXPECT_FALSE(FileExists(work + "/small"));
  EXPECT_EQ(ReadFile(root.Path("/etc/nvr/access")), "admin\n");

  // Relative to the current folder, as the archive's lists are named.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  ASSERT_EQ(chdir(root.Path("/tmp").c_str()), 0);
  CQvNoFollowDir relative;
  const bool opened = relative.Open("work");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(relative.IsRegularFile("large"));
}

// A folder made in "/tmp" is this account's own, or it is not used.
TEST(NoFollowDir, AFolderMadeForUsIsOursAlone) {
  CTestRoot root;
  const std::string own = root.Path("/tmp/own");
  {
    CQvNoFollowDir dir;
    ASSERT_TRUE(dir.OpenOwn(own, 0700));
    struct stat st;
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    FILE* f = dir.CreatePrivate("upnp.1");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(dir.CreatePrivate("upnp.1"), nullptr) << "never over what stands there";
    CQvNoFollowDir again;
    EXPECT_TRUE(again.OpenOwn(own, 0700)) << "our folder of before";
  }
  const int before = NoFollowAssertLines();
  // Another account may read what it is let read, never write in it.
  for (const auto& c : {std::make_pair(0777u, false), std::make_pair(0770u, false), std::make_pair(0702u, false),
                        std::make_pair(0755u, true)}) {
    ASSERT_EQ(chmod(own.c_str(), c.first), 0);
    CQvNoFollowDir dir;
    EXPECT_EQ(dir.OpenOwn(own, 0700), c.second) << std::oct << c.first;
  }
  ASSERT_EQ(chmod(own.c_str(), 0700), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    CQvNoFollowDir theirs;
    EXPECT_FALSE(theirs.OpenOwn(own, 0700)) << "a folder another account made";
  }
  MakeDirs(root.Path("/etc/nvr"));
  ASSERT_EQ(symlink(root.Path("/etc/nvr").c_str(), root.Path("/tmp/linked").c_str()), 0);
  CQvNoFollowDir linked;
  EXPECT_FALSE(linked.OpenOwn(root.Path("/tmp/linked"), 0700));
  EXPECT_EQ(NoFollowAssertLines() - before, geteuid() == 0 ? 5 : 4) << "each refusal is logged";
}

TEST(NoFollowDir, SplitsAPathIntoFolderAndName) {
  const struct {
    const char* path;
    bool ok;
    const char* folder;
    const char* name;
  } cases[] = {{"/tmp/upnp", true, "/tmp", "upnp"},
               {"/tmp/upnp/", true, "/tmp", "upnp"},
               {"/tmp", true, "/", "tmp"},
               {"name", true, ".", "name"},
               {"/", false, "", ""},
               {"/tmp/..", false, "", ""},
               {"", false, "", ""}};
  for (const auto& c : cases) {
    std::string folder, name;
    EXPECT_EQ(QvSplitFolderPath(c.path, folder, name), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(folder, c.folder) << c.path;
      EXPECT_EQ(name, c.name) << c.path;
    }
  }
}

}  // namespace
