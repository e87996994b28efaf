#include "base/SafeFile_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

// A local account plants a link where the daemon writes; the link's target
// must never change, whichever way the file is written.
TEST(SafeFile, WriteNeverFollowsAPlantedLink) {
  CTestRoot root;
  const std::string victim = root.Path("/etc/victim");
  ASSERT_TRUE(WriteFile(victim, "precious"));
  const std::string planted = root.Path("/var/zylo/timer1.alive__");
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);

  // Exclusive: the old link is removed and a fresh file made in its place.
  EXPECT_TRUE(QvWriteFileNoFollow(planted.c_str(), "beat\n", TRUE));
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(QvIsSymlink(planted.c_str()));
  EXPECT_EQ(ReadFile(planted), "beat\n");

  // In place: a link makes the write fail.
  const std::string status = root.Path("/var/zylo/vornstatus");
  ASSERT_EQ(symlink(victim.c_str(), status.c_str()), 0);
  EXPECT_FALSE(QvWriteFileNoFollow(status.c_str(), "x", FALSE));
  EXPECT_EQ(ReadFile(victim), "precious");

  // In place on a FIFO: refused without hanging.
  const std::string fifo = root.Path("/var/zylo/fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(QvWriteFileNoFollow(fifo.c_str(), "x", FALSE));
}

// The files the daemon appends to or touches in folders other accounts can
// write (the flash-backup flag in "/tmp", the assertion log on the shared
// disk): a planted link is never followed, not even to create its target.
TEST(SafeFile, AppendsNeverFollowAPlantedLink) {
  CTestRoot root;
  const std::string victim = root.Path("/etc/victim");
  ASSERT_TRUE(WriteFile(victim, "precious"));
  const std::string missing = root.Path("/etc/made-by-root");
  const struct {
    const char* name;
    std::string planted;
    std::string target;
    void (*write)(const std::string& path);
  } cases[] = {
      {"append", root.Path("/tmp/any.log"), victim,
       [](const std::string& path) { EXPECT_FALSE(QvAppendFileNoFollow(path.c_str(), "x\n")); }},
      {"backup flag", root.Path("/tmp/nvr_backup_conf"), missing,
       [](const std::string&) { EXPECT_FALSE(NotifyBackupConfToFlash(nullptr)); }},
      {"assertion log", QvAssertLogPath(), victim, [](const std::string&) { QV_ASSERT_FAILF("planted"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::MakeDirs(c.planted.substr(0, c.planted.rfind('/')));
    ASSERT_EQ(symlink(c.target.c_str(), c.planted.c_str()), 0);
    ASSERT_EQ(lchown(c.planted.c_str(), 65534, 65534), 0);
    c.write(c.planted);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_FALSE(vigiltest::FileExists(missing));
  }

  const std::string fifo = root.Path("/tmp/fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(QvAppendFileNoFollow(fifo.c_str(), "x"));
  const std::string log = root.Path("/tmp/new.log");
  EXPECT_TRUE(QvAppendFileNoFollow(log.c_str(), "a\n"));
  EXPECT_TRUE(QvAppendFileNoFollow(log.c_str(), "b\n"));
  EXPECT_EQ(ReadFile(log), "a\nb\n");
}

TEST(SafeFile, WriteReplacesContent) {
  CTestRoot root;
  const std::string path = root.Path("/var/zylo/vornstatus");
  ASSERT_TRUE(WriteFile(path, "a much longer old text\n"));
  EXPECT_TRUE(QvWriteFileNoFollow(path.c_str(), "new\n", FALSE));
  EXPECT_EQ(ReadFile(path), "new\n");
  EXPECT_FALSE(QvWriteFileNoFollow(root.Path("/no/such/dir/f").c_str(), "x", TRUE));
  EXPECT_FALSE(QvWriteFileNoFollow(nullptr, "x", TRUE));
}

// The creating opens refuse whatever already stands at the name (a planted
// link above all) and never touch what a link points at.
TEST(SafeFile, NewFilesAndFoldersOpenOnlyWhatTheySay) {
  CTestRoot root;
  const std::string victim = root.Path("/etc/victim");
  ASSERT_TRUE(WriteFile(victim, "precious"));
  const std::string link = root.Path("/tmp/planted");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  const std::string folderLink = root.Path("/tmp/folderlink");
  ASSERT_EQ(symlink(root.Path("/etc").c_str(), folderLink.c_str()), 0);
  const std::string fresh = root.Path("/tmp/fresh");

  // Synced new file: made once with its content, refused over a link or an
  // existing file.
  EXPECT_TRUE(QvWriteNewFileSynced(fresh.c_str(), "staged\n"));
  EXPECT_EQ(ReadFile(fresh), "staged\n");
  EXPECT_FALSE(QvWriteNewFileSynced(fresh.c_str(), "again"));
  EXPECT_EQ(ReadFile(fresh), "staged\n");
  EXPECT_FALSE(QvWriteNewFileSynced(link.c_str(), "x"));
  EXPECT_FALSE(QvWriteNewFileSynced(nullptr, "x"));

  // Private read-write descriptor: made 0600 when missing, an existing file
  // kept as it is, never through a link.
  const std::string count = root.Path("/tmp/count");
  int fd = QvOpenPrivateNoFollow(count.c_str());
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(write(fd, "3 1", 3), 3);
  close(fd);
  fd = QvOpenPrivateNoFollow(count.c_str());
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(ReadFile(count), "3 1");
  EXPECT_LT(QvOpenPrivateNoFollow(link.c_str()), 0);
  EXPECT_EQ(ReadFile(victim), "precious");

  // Folder descriptor: folders only (a link to one is followed, as a lock on
  // the folder it names); files and missing names give -1.
  const struct {
    std::string path;
    bool opens;
  } folders[] = {{root.Path("/tmp"), true}, {folderLink, true}, {fresh, false}, {root.Path("/no/such"), false}};
  for (const auto& c : folders) {
    fd = QvOpenFolder(c.path.c_str());
    EXPECT_EQ(fd >= 0, c.opens) << c.path;
    if (fd >= 0) close(fd);
  }
  EXPECT_LT(QvOpenFolder(nullptr), 0);
}

}  // namespace
