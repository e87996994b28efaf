/*
 * Checks the helpers for settings locations, small-file copies, line reading, path resolving,
 * folder clearing and recording-day folders against real files below a CTestRoot. A case builds a
 * small tree, calls a helper, and compares both the result and what is then on disk, because many
 * of the rules are about what must not be created or deleted. Returned char pointers go through
 * Take, folder listings through Tree, and CCurrentFolder moves the whole process for helpers that
 * work from the current folder. The root must exist before paths are built from it, and a
 * CCurrentFolder block must end before the folder it entered is removed.
 */
#include "base/utils_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/QvClock.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::MakeDirs;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

// A location result as a string (freed here); "" for null.
std::string Take(char* path) {
  // The copy has to come before free, so that the result owns its bytes. A null path needs no
  // branch at the callers: free(nullptr) does nothing.
  std::string text = path ? path : "";
  free(path);
  return text;
}

// Plain std::string elements let EXPECT_EQ compare with literal lists and print both sides on a
// mismatch.
std::vector<std::string> Strings(const QvStrings& list) { return std::vector<std::string>(list.begin(), list.end()); }

// Every file and folder under dir, relative, sorted.
std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // std::filesystem::relative resolves symbolic links, so a link with a live target is listed
    // under the target's path, while a dangling link keeps its own name.
    names.push_back(std::filesystem::relative(entry.path(), dir));
  }
  // Directory iteration has no defined order; sorting makes the list comparable with literals and
  // with an earlier snapshot.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the test body in another current folder and comes back.
class CCurrentFolder {
 public:
  // A constructor cannot use the ASSERT macros, so a failed chdir is kept in m_ok. Tests ask Ok()
  // before they use relative paths, which would otherwise land in the old folder.
  explicit CCurrentFolder(const std::string& dir) {
    char here[4096];
    m_old = getcwd(here, sizeof(here)) ? here : "/";
    m_ok = chdir(dir.c_str()) == 0;
  }
  ~CCurrentFolder() {
    // The current folder belongs to the whole process, so staying behind would disturb later
    // tests. ADD_FAILURE records the failure without returning or throwing, which suits a
    // destructor.
    if (chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_old;
  }
  bool Ok() const { return m_ok; }

 private:
  std::string m_old;
  bool m_ok;
};

TEST(SettingsLocation, ReadOnlyCreatesNothingReadWriteCreatesPrivateFile) {
  CTestRoot root;
  // Comparing with a snapshot, not with an empty list, keeps the check independent of what the
  // root holds at the start.
  std::vector<std::string> before = Tree(root.Dir());
  EXPECT_EQ(Take(GetIniLocation("camera.ini", INI_PERM_RO)), "");
  EXPECT_EQ(Take(GetTempLocation("nvr_poweron", INI_PERM_RO)), "");
  EXPECT_EQ(Tree(root.Dir()), before);

  std::string ini = root.Path("/etc/nvr/camera.ini");
  EXPECT_EQ(Take(GetIniLocation("camera.ini", INI_PERM_RW)), ini);
  EXPECT_EQ(ReadFile(ini), "");
  struct stat st;
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries and leaves the permissions: read
  // and write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(WriteFile(ini, "[A]\n"));
  EXPECT_EQ(Take(GetIniLocation("camera.ini", INI_PERM_RW)), ini);
  EXPECT_EQ(ReadFile(ini), "[A]\n");  // an existing file keeps its content
  EXPECT_EQ(Take(GetIniLocation("camera.ini", INI_PERM_RO)), ini);

  EXPECT_EQ(Take(GetTempLocation("x.tmp", INI_PERM_RW)), root.Path("/tmp/x.tmp"));
  EXPECT_EQ(Take(GetTempLocation(nullptr, INI_PERM_RW)), "");
  // The name fills the path up to exactly 1024 characters, 1025 bytes with the terminator. With a
  // prefix of 24 characters, for example, the name gets 1000.
  std::string longName(1024 - root.Path("/tmp/").size(), 'n');
  EXPECT_EQ(Take(GetTempLocation(longName.c_str(), INI_PERM_RW)), "");

  // Read-write access creates the file but not its parent folder, so a name below a folder that
  // does not exist gives no location.
  EXPECT_EQ(Take(GetIniLocation("missing/x.ini", INI_PERM_RW)), "");
  // A null name is accepted as well. The marker file under /tmp is the visible effect of the
  // notification.
  EXPECT_TRUE(NotifyBackupConfToFlash(nullptr));
  EXPECT_TRUE(FileExists(root.Path("/tmp/nvr_backup_conf")));
  EXPECT_TRUE(NotifyBackupConfToFlash("camera.ini"));
}

// The disk helpers work from the current folder and use it when it lies on another file system
// than the root. The first half stays on the root's device, the second moves to /dev/shm, which is
// commonly a file system of its own.
TEST(SettingsLocation, DiskFoldersOnlyOnAnotherDisk) {
  CTestRoot root;
  // The path looks like a mounted disk but is a plain folder on the root's device, so a decision
  // based on the name would fail here.
  MakeDirs(root.Path("/mnt/HD/HD_a2/nvr"));
  {
    // The current folder on the root's disk: nothing found, nothing made.
    CCurrentFolder cd(root.Path("/mnt/HD/HD_a2/nvr"));
    ASSERT_TRUE(cd.Ok());
    EXPECT_EQ(Take(GetEmapLocationInHardDisk()), "");
    EXPECT_EQ(Take(GetPosLocationInHardDisk()), "");
    EXPECT_EQ(Take(GetEmapIniLocationFromHardDisk("EMap.ini", INI_PERM_RW)), "");
    EXPECT_EQ(Take(GetPosIniLocationFromHardDisk("cam.ini", INI_PERM_RW)), "");
    EXPECT_TRUE(Tree(root.Path("/mnt/HD/HD_a2/nvr")).empty());
  }

  struct stat rootSt, shmSt;
  ASSERT_EQ(stat(root.Dir().c_str(), &rootSt), 0);
  // Equal st_dev values mean one shared file system, where the second half cannot show anything.
  // The skip leaves the test at this point; the checks above have already run.
  if (stat("/dev/shm", &shmSt) != 0 || shmSt.st_dev == rootSt.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // mkdtemp writes the final name over the X characters, so the template must be a writable array.
  char templ[] = "/dev/shm/vigil-disk-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string disk = templ;
  {
    CCurrentFolder cd(disk);
    ASSERT_TRUE(cd.Ok());
    // The lookup itself makes the EMap folder, and the result stays relative to the current
    // folder.
    EXPECT_EQ(Take(GetEmapLocationInHardDisk()), "./EMap");
    EXPECT_TRUE(IsDir((disk + "/EMap").c_str()));
    EXPECT_EQ(Take(GetEmapIniLocationFromHardDisk("EMap.ini", INI_PERM_RO)), "");
    EXPECT_EQ(Take(GetEmapIniLocationFromHardDisk("EMap.ini", INI_PERM_RW)), "./EMap/EMap.ini");
    // The double slash is part of the compared text. The file system reads it as one separator, so
    // the next check finds the file under pos/cam.ini.
    EXPECT_EQ(Take(GetPosIniLocationFromHardDisk("cam.ini", INI_PERM_RW)), "./pos//cam.ini");
    EXPECT_TRUE(FileExists(disk + "/pos/cam.ini"));

    // Names from outside that would leave the folder are refused.
    std::vector<std::string> made = Tree(disk);
    // The names cover parent steps, separators, an absolute path, control characters (newline and
    // 0x7F) and the empty name. "a..b" could not leave the folder, yet it is refused too.
    for (const char* bad : {"../x.ini", "..", "a/b.ini", "/etc/passwd", "x\n.ini", "a..b", "", "\x7f"}) {
      EXPECT_EQ(Take(GetEmapIniLocationFromHardDisk(bad, INI_PERM_RW)), "") << bad;
      EXPECT_EQ(Take(GetPosIniLocationFromHardDisk(bad, INI_PERM_RW)), "") << bad;
    }
    EXPECT_EQ(Take(GetPosIniLocationFromHardDisk(nullptr, INI_PERM_RW)), "");
    // The snapshot was taken after the valid calls, so a file made for a refused name would show
    // up as a difference.
    EXPECT_EQ(Tree(disk), made);
    // A refused name must not fall back to the settings folder either.
    EXPECT_EQ(Tree(root.Dir() + "/etc/nvr"), std::vector<std::string>{});

    // "Default.ini" lives in the settings folder even with a pos folder here.
    EXPECT_EQ(Take(GetPosIniLocationFromHardDisk("Default.ini", INI_PERM_RO)), "");
    ASSERT_TRUE(WriteFile(root.Path("/etc/nvr/Default.ini"), ""));
    EXPECT_EQ(Take(GetPosIniLocationFromHardDisk("Default.ini", INI_PERM_RO)), root.Path("/etc/nvr/Default.ini"));
  }
  // The cleanup waits until the block above has restored the current folder. The error_code
  // overload reports problems through ec and not by an exception.
  std::error_code ec;
  std::filesystem::remove_all(disk, ec);
}

TEST(SettingsLocation, EMapPictureAndLensPositions) {
  CTestRoot root;
  // The -1 shows that a failed lookup leaves the caller's size alone.
  int size = -1;
  EXPECT_EQ(Take(GetEMapLocation(&size)), "");
  EXPECT_EQ(size, -1);
  // This is the fallback place: it wins while /etc/emap.jpg is missing or empty, and loses as soon
  // as that file has content, as the last lookup shows.
  std::string second = root.Path("/usr/local/modules/default/nvr/emap.jpg");
  MakeDirs(root.Path("/usr/local/modules/default/nvr"));
  ASSERT_TRUE(WriteFile(second, "12345"));
  ASSERT_TRUE(WriteFile(root.Path("/etc/emap.jpg"), ""));  // empty: passed over
  EXPECT_EQ(Take(GetEMapLocation(&size)), second);
  // The size is the byte count of the picture, 5 for "12345". A caller that doesn't need it may
  // pass null, as below.
  EXPECT_EQ(size, 5);
  ASSERT_TRUE(WriteFile(root.Path("/etc/emap.jpg"), "ab"));
  EXPECT_EQ(Take(GetEMapLocation(nullptr)), root.Path("/etc/emap.jpg"));

  char slots[9][16];
  // The filler makes two things visible: a failed call leaves the slots as they were, and a
  // successful one must write its own terminators, since no zero byte is there beforehand.
  memset(slots, 'k', sizeof(slots));
  EXPECT_FALSE(GetImmerVisionCameraPosition(slots));
  EXPECT_EQ(slots[0][0], 'k');
  EXPECT_FALSE(FileExists(root.Path("/etc/nvr/lenssetting.ini")));
  // Only an explicit Enable=1 yields the position: camera 2 has 0, camera 3 lacks the key, cameras
  // 5 to 8 have no section, and they read "Disable". Camera 4 is cut to 15 characters plus the
  // terminator to fit its 16-byte slot. The last line ends without a newline and must still be
  // read.
  ASSERT_TRUE(WriteFile(root.Path("/etc/nvr/lenssetting.ini"),
                        "[Camera01]\nEnable=1\nCameraPosition=Wall\n"
                        "[Camera02]\nEnable=0\nCameraPosition=Ceiling\n"
                        "[Camera03]\nCameraPosition=Ground\n"
                        "[Camera04]\nEnable=1\nCameraPosition=AVeryLongPositionName\n"
                        "[Camera09]\nEnable=1\nCameraPosition=Ceiling"));
  ASSERT_TRUE(GetImmerVisionCameraPosition(slots));
  const char* expected[9] = {"Wall",    "Disable", "Disable", "AVeryLongPositi", "Disable",
                             "Disable", "Disable", "Disable", "Ceiling"};
  for (int i = 0; i < 9; i++) EXPECT_STREQ(slots[i], expected[i]) << i;
}

TEST(SmallFiles, CopyBackupAndEmpty) {
  CTestRoot root;
  std::string dir = root.Path("/etc/nvr/");
  // The explicit length of 6 keeps the embedded zero byte, where a plain literal would stop after
  // "a". With the z's the file has 100006 bytes, so text handling or a single short read would
  // show as a mismatch.
  std::string binary("a\0b\xff\r\n", 6);
  binary += std::string(100000, 'z');
  ASSERT_TRUE(WriteFile(dir + "x.ini", binary));
  // Setting the mode explicitly makes the later permission check independent of the mode WriteFile
  // leaves.
  ASSERT_EQ(chmod((dir + "x.ini").c_str(), 0600), 0);

  // Without a destination name the copy goes to the source name plus ".bak".
  EXPECT_TRUE(backupFile((dir + "x.ini").c_str(), nullptr));
  EXPECT_EQ(ReadFile(dir + "x.ini.bak"), binary);
  struct stat st;
  ASSERT_EQ(stat((dir + "x.ini.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a copy of a private file stays private

  // The name holds quotes, a space, a semicolon and command substitutions. It must reach the file
  // system literally; a copy run through a shell would break it up or expand it.
  std::string odd = dir + "it's a \"name\" $(x) `y`;.ini";
  EXPECT_TRUE(backupFile((dir + "x.ini").c_str(), odd.c_str()));
  EXPECT_EQ(ReadFile(odd), binary);

  // A destination that cannot be written is reported.
  EXPECT_FALSE(backupFile((dir + "x.ini").c_str(), (dir + "no/such/folder.bak").c_str()));
  // A missing source must be noticed before the destination is created, or an empty .bak would be
  // left behind.
  EXPECT_FALSE(backupFile((dir + "missing.ini").c_str(), nullptr));
  EXPECT_FALSE(FileExists(dir + "missing.ini.bak"));
  EXPECT_FALSE(backupFile("", nullptr));
  EXPECT_FALSE(backupFile(nullptr, nullptr));

  ASSERT_TRUE(WriteFile(dir + "dst", "old content that is longer"));
  // CopyFile takes the destination first and the source second, the reverse of backupFile.
  EXPECT_FALSE(CopyFile((dir + "dst").c_str(), (dir + "missing").c_str(), TRUE));
  EXPECT_EQ(ReadFile(dir + "dst"), "old content that is longer");  // untouched
  EXPECT_TRUE(CopyFile((dir + "dst").c_str(), (dir + "x.ini.bak").c_str(), FALSE));
  EXPECT_EQ(ReadFile(dir + "dst"), binary);
  // Copying a file onto itself succeeds and keeps the content. Truncating the destination before
  // noticing that both names are the same file would lose it.
  EXPECT_TRUE(CopyFile((dir + "dst").c_str(), (dir + "dst").c_str(), TRUE));
  EXPECT_EQ(ReadFile(dir + "dst"), binary);
  EXPECT_FALSE(CopyFile(nullptr, (dir + "dst").c_str(), TRUE));
  EXPECT_FALSE(CopyFile((dir + "dst").c_str(), nullptr, TRUE));
  EXPECT_FALSE(CopyFile((dir + "d2").c_str(), dir.c_str(), TRUE));  // a folder is no source

  // The file is emptied but stays in place; a missing file is reported and not created.
  EXPECT_TRUE(removeFileContent((dir + "dst").c_str()));
  EXPECT_EQ(ReadFile(dir + "dst"), "");
  EXPECT_TRUE(FileExists(dir + "dst"));
  EXPECT_FALSE(removeFileContent((dir + "nothing").c_str()));
  EXPECT_FALSE(FileExists(dir + "nothing"));
  EXPECT_FALSE(removeFileContent(""));
}

TEST(SmallFiles, ReadLines) {
  CTestRoot root;
  std::string path = root.Path("/tmp/lines.txt");
  ASSERT_TRUE(WriteFile(path, "a\r\nb\r\n\r\n\nlast"));
  // Mode 1 strips CR and LF, mode 2 strips LF alone, and mode 0 keeps the line ends and adds a
  // newline to an unterminated last line, so "last" comes back as "last\n". Empty lines count as
  // entries in these modes.
  struct Case {
    BOOL r;
    std::vector<std::string> lines;
  } const cases[] = {
      {1, {"a", "b", "", "", "last"}},
      {0, {"a\r\n", "b\r\n", "\r\n", "\n", "last\n"}},
      {2, {"a\r", "b\r", "\r", "", "last"}},
  };
  for (const Case& c : cases) {
    // Starting from null makes the function allocate the list, which then belongs to the caller
    // and is deleted at the end of the turn.
    QvStrings* list = nullptr;
    ASSERT_TRUE(readFileAsQvStrings(path.c_str(), &list, c.r));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Strings(*list), c.lines) << c.r;
    // A given list is emptied and reused.
    QvStrings* same = list;
    ASSERT_TRUE(readFileAsQvStrings(path.c_str(), &list, c.r));
    EXPECT_EQ(list, same);
    // Appending to the reused list would double the count, for instance 10 entries instead of 5.
    EXPECT_EQ(list->size(), c.lines.size());
    delete list;
  }
  QvStrings kept{QvString("x")};
  QvStrings* keptPtr = &kept;
  // A file that cannot be opened must not empty the caller's list: the entry "x" survives.
  EXPECT_FALSE(readFileAsQvStrings(root.Path("/tmp/none").c_str(), &keptPtr, 1));
  EXPECT_EQ(kept.size(), 1u);
  // The cast picks the path overload; a bare nullptr would fit the FILE* overload equally well.
  EXPECT_FALSE(readFileAsQvStrings(static_cast<const char*>(nullptr), &keptPtr, 1));
  EXPECT_FALSE(readFileAsQvStrings(path.c_str(), nullptr, 1));

  // The stream overload follows other rules than the path overload: the CR in front of "c" is
  // dropped even in mode 0, and the unterminated "end" is not added to the list.
  ASSERT_TRUE(WriteFile(path, "a\r\nb\n\rc\nend"));
  struct StreamCase {
    BOOL r;
    std::vector<std::string> lines;
  } const streams[] = {
      {1, {"a", "b", "c"}},
      {0, {"a\r\n", "b\n", "c\n"}},
  };
  for (const StreamCase& c : streams) {
    // The file is opened afresh for each mode because reading moves the position. The stream stays
    // the caller's to close.
    FILE* fp = fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    QvStrings* list = nullptr;
    EXPECT_TRUE(readFileAsQvStrings(fp, &list, c.r));
    fclose(fp);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Strings(*list), c.lines) << c.r;
    delete list;
  }
  EXPECT_FALSE(readFileAsQvStrings(static_cast<FILE*>(nullptr), &keptPtr, 1));
}

TEST(Folders, ResolvePath) {
  CTestRoot root;
  MakeDirs(root.Path("/mnt/HD"));
  std::string mnt = root.Path("/mnt");
  {
    CCurrentFolder cd(mnt + "/HD");
    ASSERT_TRUE(cd.Ok());
    // Leading "./" and "../" steps are applied to the current folder and the rest is appended as
    // it stands. From /mnt/HD, "./.././a/./b" drops "./", climbs to /mnt, drops "./" and appends
    // "a/./b". Steps further inside, as in "a/../b", stay, and an absolute path is returned
    // unchanged.
    struct Case {
      const char* in;
      std::string out;
    } const cases[] = {
        {"./a", mnt + "/HD/a"}, {"../a", mnt + "/a"}, {"./../a", mnt + "/a"}, {"a/../b", mnt + "/HD/a/../b"},
        {"./", mnt + "/HD/./"}, {"a", mnt + "/HD/a"}, {"/abs/x", "/abs/x"},   {"./.././a/./b", mnt + "/a/./b"},
    };
    for (const Case& c : cases) {
      char buf[512];
      snprintf(buf, sizeof(buf), "%s", c.in);
      // The path is rewritten in place and the same pointer returned, hence the writable copy in
      // buf.
      ASSERT_EQ(ResolvePath(buf, sizeof(buf)), buf) << c.in;
      EXPECT_EQ(std::string(buf), c.out) << c.in;
    }
    char small[16] = "./abc";
    // The resolved path does not fit into 16 bytes. The call fails and the input stays readable.
    EXPECT_EQ(ResolvePath(small, sizeof(small)), nullptr);
    EXPECT_STREQ(small, "./abc");
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // No terminator lies within the given size, so the text is refused.
    EXPECT_EQ(ResolvePath(unterminated, sizeof(unterminated)), nullptr);
  }
  CCurrentFolder cd("/");
  // At "/" a single "../" is tolerated and gives "/a" below, but a second one is refused.
  char up[32] = "../../a";
  EXPECT_EQ(ResolvePath(up, sizeof(up)), nullptr);
  char one[32] = "../a";
  EXPECT_STREQ(ResolvePath(one, sizeof(one)), "/a");
}

BOOL AcceptNothing(const char*, void*) { return FALSE; }
BOOL AcceptTxt(const char* name, void* context) {
  // ClearDir hands its filter a null context. A non-fatal EXPECT is needed here because the
  // function returns a value.
  EXPECT_EQ(context, nullptr);
  return strstr(name, ".txt") != nullptr;
}

TEST(Folders, ClearDirDeletesOnlyAcceptedFiles) {
  CTestRoot root;
  std::string dir = root.Path("/tmp/work");
  MakeDirs(dir + "/sub");
  for (const char* name : {"a.txt", "b.txt", "c.dat", "sub/inner.txt"}) ASSERT_TRUE(WriteFile(dir + "/" + name, "x"));
  // The link's name passes the .txt filter, so its survival shows that links are not deleted. Its
  // target is relative to the folder that holds it.
  ASSERT_EQ(symlink("a.txt", (dir + "/link.txt").c_str()), 0);

  int dels = -1;
  EXPECT_TRUE(ClearDir(dir.c_str(), AcceptNothing, &dels));
  EXPECT_EQ(dels, 0);
  EXPECT_TRUE(ClearDir(dir.c_str(), AcceptTxt, &dels));
  // The two are a.txt and b.txt. sub/inner.txt matches as well but lies in a subfolder, which is
  // not entered.
  EXPECT_EQ(dels, 2);
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"c.dat", "link.txt", "sub", "sub/inner.txt"}));
  {
    CCurrentFolder cd(root.Path("/tmp"));
    // Without a filter, regular files directly in the folder are accepted, so c.dat goes while the
    // link and the subfolder stay. The count pointer may be null, and the path may be relative.
    EXPECT_TRUE(ClearDir("./work", nullptr, nullptr));
  }
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"link.txt", "sub", "sub/inner.txt"}));

  EXPECT_FALSE(ClearDir(root.Path("/tmp/none").c_str(), nullptr, &dels));
  EXPECT_FALSE(ClearDir(nullptr, nullptr, &dels));
  EXPECT_FALSE(ClearDir("", nullptr, &dels));
  EXPECT_FALSE(ClearDir(std::string(256, 'a').c_str(), nullptr, &dels));
}

TEST(Folders, UPnPSessionFilesExpireAfterFortySeconds) {
  CTestRoot root;
  std::string dir = root.Path("/tmp/upnp");
  MakeDirs(dir);
  // The number after "upnp." is a time stamp in milliseconds. "upnp.x" has no number and
  // "keep.5000" has another prefix, so both must survive the two passes.
  for (const char* name : {"upnp.5000", "upnp.50000", "upnp.x", "keep.5000"}) {
    ASSERT_TRUE(WriteFile(dir + "/" + name, ""));
  }
  // At 45000 the stamp 5000 is exactly 40000 old and stays; one millisecond later it is 40001 old
  // and goes. The manual clock reaches this edge without waiting.
  CQvManualClock clock(45000);
  CQvClockOverride use(&clock);
  int dels = -1;
  ASSERT_TRUE(ClearUPnPTMPFiles(dir.c_str(), &dels));
  EXPECT_EQ(dels, 1);  // a stamp after the reference time counts as old
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"keep.5000", "upnp.5000", "upnp.x"}));
  clock.Advance(1);
  ASSERT_TRUE(ClearUPnPTMPFiles(dir.c_str(), &dels));
  EXPECT_EQ(dels, 1);
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"keep.5000", "upnp.x"}));
  EXPECT_FALSE(chkUPnPFile(nullptr, &dels));
}

TEST(Folders, RecordingDayFolders) {
  CTestRoot root;
  std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  // Only the first two are valid days. The others have month 13, years 1899 and 2201, days 32 and
  // 00, seven characters or a letter; the C names are channel folders.
  for (const char* name : {"20090315", "20090101", "20091301", "18991231", "22010101", "20090132", "20090100",
                           "2009031", "2009a315", "C00256", "C00257", "C0001"}) {
    MakeDirs(store + "/" + name);
  }
  // These names are well formed but belong to files, and a file must not pass as a day or channel
  // folder.
  ASSERT_TRUE(WriteFile(store + "/20090401", "a file"));
  ASSERT_TRUE(WriteFile(store + "/C00001", "a file"));

  // The old entry must be gone afterwards, since the search replaces the list and does not append
  // to it.
  QvStrings folders{QvString("stale")};
  EXPECT_EQ(FindAllDateFolder(folders), 2);
  EXPECT_EQ(Strings(folders), (std::vector<std::string>{"20090101", "20090315"}));
  EXPECT_EQ(FindDateFolder("20090315", folders), 1);
  // A search for one day gives the full path, while the listing of days above gives bare names.
  EXPECT_EQ(Strings(folders), std::vector<std::string>{store + "/20090315"});
  // "../VIDEODATA" leads to an existing folder, so it has to be refused for its form. The list is
  // emptied even when nothing is found.
  for (const char* none : {"20090401", "20090601", "../VIDEODATA", "..", "a/b", ""}) {
    EXPECT_EQ(FindDateFolder(none, folders), 0) << none;
    EXPECT_TRUE(folders.empty());
  }
  EXPECT_EQ(FindDateFolder(nullptr, folders), 0);

  struct Case {
    const char* name;
    BOOL ok;
  } const days[] = {
      {"20090315", TRUE},  {"20091301", FALSE}, {"18991231", FALSE}, {"22010101", FALSE}, {"20090132", FALSE},
      {"20090100", FALSE}, {"2009031", FALSE},  {"2009a315", FALSE}, {"20090401", FALSE}, {"20090601", FALSE},
  };
  for (const Case& c : days) EXPECT_EQ(CheckIsRecordDir(c.name, store.c_str()), c.ok) << c.name;
  {
    CCurrentFolder cd(store);
    // A null or empty parent stands for the current folder.
    EXPECT_TRUE(CheckIsRecordDir("20090315", nullptr));
    EXPECT_TRUE(CheckIsRecordDir("20090315", ""));
  }
  // A channel folder is "C" and five digits, with 256 still accepted. C00257 exists as a folder
  // but is out of range, and C0001 is a digit short.
  const Case channels[] = {{"C00256", TRUE}, {"C00257", FALSE}, {"C0001", FALSE}, {"C00001", FALSE}, {"D00001", FALSE}};
  for (const Case& c : channels) EXPECT_EQ(ChechIsRecordChannelDir(c.name, store.c_str()), c.ok) << c.name;
  EXPECT_TRUE(sortStringDate("20090101", "20090315"));
  // Equal dates must compare false, as std::sort requires of its ordering.
  EXPECT_FALSE(sortStringDate("20090315", "20090315"));
}

}  // namespace
