// The e-map methods over QVSP against an e-map folder on a second file
// system: the version and its rise, uploads with their backups and the
// clean-up, deletions, downloads, the appliance's picture, and names and
// lengths that are refused before anything is read or touched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "servers/ViewerFixture.h"

namespace livetest {
namespace {

const std::string kAny = "qvsp://127.0.0.1/";
const std::string kOk = "QVSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n";

class EMapTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (HasFatalFailure()) return;
    m_user = Login("viewer");
    std::filesystem::create_directory(Dir());
  }

  std::string Dir() const { return m_work + "/EMap"; }
  std::string File(const std::string& name) const { return vigiltest::ReadFile(Dir() + "/" + name); }
  bool Exists(const std::string& name) const { return vigiltest::FileExists(Dir() + "/" + name); }

  QvspReply Version() { return Request(Req("EMAPGETVERSION", kAny, "QVSP/1.0", m_user)); }
  std::string Upload(const std::string& name, const std::string& bytes, bool withName = true) {
    std::string head = "DeleteFile: 0\r\n";
    if (withName) head += "File-Name: " + name + "\r\n";
    head += "Content-Length: " + std::to_string(bytes.size()) + "\r\n";
    return Whole(Req("EMAPSETFILE", kAny, "QVSP/1.0", m_user, head) + bytes);
  }
  // Everything the server sends until it closes.
  std::string Whole(const std::string& request) {
    CQvspClient c(m_port);
    c.Send(request);
    std::string got;
    EXPECT_TRUE(c.WaitClosed(5000, &got));
    return got;
  }
  std::string Delete(const std::string& name) {
    return Request(Req("EMAPSETFILE", kAny, "QVSP/1.0", m_user,
                       "DeleteFile: 1\r\nFile-Name: " + name + "\r\nContent-Length: 0\r\n"))
        .raw;
  }
  QvspReply Get(const std::string& name, DWORD user = 0) {
    return Request(Req("EMAPGETFILE", kAny, "QVSP/1.0", user ? user : m_user, "EMap-FileName: " + name + "\r\n"));
  }
  // The folder's entries, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(Dir())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  DWORD m_user = 0;
};

TEST_F(EMapTest, FreshFolderAnswersVersionOne) {
  QvspReply r = Version();
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nEMap-Version: 1\r\n\r\n", r.raw);
  EXPECT_TRUE(Exists("EMap.ini"));
  EXPECT_EQ("", File("EMap.ini"));
}

// The clean-up after an upload walks the sections the file holds, whatever
// count it names.
TEST_F(EMapTest, AHugeIndicatorCountCleansUpAtOnce) {
  ASSERT_EQ(kOk, Upload("pic.jpg", "PIC"));
  ASSERT_EQ(kOk, Upload("old.jpg", "OLD"));
  const std::string ini =
      "[EMap]\nEMapVersion=7\nIndicatorCount=10000000\n"
      "[Indicator0000]\nbMap=1\nsMapImageFileName=C:\\maps\\pic.jpg\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kOk, Upload("EMap.ini", ini));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ((std::vector<std::string>{"EMap.ini", "pic.jpg"}), Entries());
}

TEST_F(EMapTest, IniUploadRaisesVersionAndCleansUp) {
  ASSERT_EQ(kOk, Upload("pic.jpg", "PIC"));
  ASSERT_EQ(kOk, Upload("old.jpg", "OLD"));
  ASSERT_EQ(kOk, Upload("bare.png", "BARE"));
  ASSERT_EQ(kOk, Upload("emap.jpg", "MAP"));
  ASSERT_EQ(kOk, Upload("EMAP.JPG", "CASE"));
  EXPECT_TRUE(Exists("pic.jpg.bak"));
  std::filesystem::create_directory(Dir() + "/empty");
  std::filesystem::create_directory(Dir() + "/full");
  vigiltest::WriteFile(Dir() + "/full/x", "x");

  const std::string ini =
      "[EMap]\nEMapVersion=7\nIndicatorCount=4\n"
      "[Indicator0000]\nbMap=1\nsMapImageFileName=C:\\maps\\pic.jpg\n"
      "[Indicator0001]\nbMap=2\nsMapImageFileName=C:\\maps\\old.jpg\n"
      "[Indicator0002]\nbMap=1\nsMapImageFileName=bare.png\n"
      "[Indicator0003]\nbMap=0\nsMapImageFileName=C:\\EMAP.JPG\n";
  EXPECT_EQ(kOk, Upload("EMap.ini", ini));
  EXPECT_EQ((std::vector<std::string>{"EMap.ini", "bare.png", "emap.jpg", "full", "pic.jpg"}), Entries());
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nEMap-Version: 8\r\n\r\n", Version().raw);
  EXPECT_NE(std::string::npos, File("EMap.ini").find("EMapVersion=8"));
  EXPECT_EQ("PIC", File("pic.jpg"));

  // Without the key the stored version is 1.
  EXPECT_EQ(kOk, Upload("EMap.ini", "[EMap]\nIndicatorCount=0\n"));
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nEMap-Version: 1\r\n\r\n", Version().raw);
  EXPECT_EQ((std::vector<std::string>{"EMap.ini", "emap.jpg", "full"}), Entries());

  // Without "File-Name:" the body becomes "EMap.ini": no clean-up, no rise.
  ASSERT_EQ(kOk, Upload("stray.jpg", "S"));
  EXPECT_EQ(kOk, Upload("", "[EMap]\nEMapVersion=3\n", false));
  EXPECT_EQ("[EMap]\nEMapVersion=3\n", File("EMap.ini"));
  EXPECT_TRUE(Exists("stray.jpg"));
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nEMap-Version: 3\r\n\r\n", Version().raw);
}

// A viewer asks for the version as soon as its upload is answered.
TEST_F(EMapTest, TheRaisedVersionIsThereWhenTheUploadIsAnswered) {
  for (int i = 0; i < 20; ++i) {
    const std::string ini = "[EMap]\nEMapVersion=" + std::to_string(10 * i) + "\nIndicatorCount=0\n";
    const QvspReply up =
        Request(Req("EMAPSETFILE", kAny, "QVSP/1.0", m_user,
                    "DeleteFile: 0\r\nFile-Name: EMap.ini\r\nContent-Length: " + std::to_string(ini.size()) + "\r\n") +
                ini);
    ASSERT_EQ(kOk, up.raw);
    ASSERT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nEMap-Version: " + std::to_string(10 * i + 1) + "\r\n\r\n", Version().raw)
        << "upload " << i;
  }
}

TEST_F(EMapTest, UploadsKeepBackupsAndNamesAreCutAtBlanks) {
  ASSERT_EQ(kOk, Upload("a.jpg", "first"));
  EXPECT_EQ("", File("a.jpg.bak"));
  ASSERT_EQ(kOk, Upload("a.jpg", "second"));
  EXPECT_EQ("second", File("a.jpg"));
  EXPECT_EQ("first", File("a.jpg.bak"));

  ASSERT_EQ(kOk, Upload("my pic.jpg", "blank"));
  EXPECT_EQ("blank", File("my"));
  EXPECT_FALSE(Exists("my pic.jpg"));
  EXPECT_EQ(500, Get("my pic.jpg").code);  // looked up whole, blank included
  QvspReply r = Get("my");
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: 5\r\n\r\nblank", r.raw);

  // A reader without the edit right reads every file.
  const DWORD reader = Login("noptz");
  EXPECT_EQ("second", Get("a.jpg", reader).body);
  EXPECT_EQ(Error("QVSP/1.0"),
            Request(Req("EMAPSETFILE", kAny, "QVSP/1.0", reader, "DeleteFile: 1\r\nFile-Name: a.jpg\r\n")).raw);
  EXPECT_TRUE(Exists("a.jpg"));
}

TEST_F(EMapTest, EmptyFileAndDeletion) {
  vigiltest::WriteFile(Dir() + "/zero.jpg", "");
  CQvspClient c(m_port);
  c.Send(Req("EMAPGETFILE", kAny, "QVSP/1.0", m_user, "EMap-FileName: zero.jpg\r\n"));
  std::string got;
  EXPECT_TRUE(c.WaitClosed(5000, &got));
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: 0\r\n\r\n", got);

  EXPECT_EQ(kOk, Delete("zero.jpg"));
  EXPECT_FALSE(Exists("zero.jpg"));
  EXPECT_EQ(Error("QVSP/1.0"), Delete("zero.jpg"));
  EXPECT_EQ(Error("QVSP/1.0"),
            Request(Req("EMAPSETFILE", kAny, "QVSP/1.0", m_user, "DeleteFile: 1\r\nContent-Length: 0\r\n")).raw);
}

TEST_F(EMapTest, ApplianceMapPicture) {
  EXPECT_EQ(Error("QVSP/1.0"), Request(Req("GETTOLMOEMAP", kAny, "QVSP/1.0", m_user)).raw);
  std::string picture(100000, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/emap.jpg"), picture));
  QvspReply r = Request(Req("GETTOLMOEMAP", kAny, "QVSP/1.0", Login("noptz")));
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: 100000\r\nEMap-FileName: emap.jpg\r\n\r\n" + picture, r.raw);
}

TEST_F(EMapTest, RefusedNamesAndLengthsTouchNothing) {
  ASSERT_EQ(kOk, Upload("keep.jpg", "K"));
  vigiltest::WriteFile(m_work + "/outside.jpg", "OUT");
  const std::vector<std::string> before = Entries();
  // Folder "./EMap", a slash, the name and ".bak" must stay under 256 bytes.
  const std::string longName(255 - std::string("./EMap/").size() - 4 + 1, 'n');
  for (const std::string& bad : {std::string("."), std::string(".."), std::string("../outside.jpg"), std::string("a/b"),
                                 std::string("x\x01y"), longName}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Error("QVSP/1.0"), Upload(bad, "EVIL"));
    EXPECT_EQ(Error("QVSP/1.0"), Delete(bad));
    EXPECT_EQ(500, Get(bad).code);
  }
  EXPECT_EQ(500, Get("").code);
  EXPECT_EQ("K", Get("keep.jpg;x").body);  // the name ends at ';'

  EXPECT_EQ(kOk, Upload(longName.substr(1), "fits"));
  std::filesystem::remove(Dir() + "/" + longName.substr(1));
  std::filesystem::remove(Dir() + "/" + longName.substr(1) + ".bak");

  // Lengths refused before the body is read: the 500 comes at once, while
  // no body follows the head.
  for (const char* length : {"0", "-5", "16777217"}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Error("QVSP/1.0"),
              Request(Req("EMAPSETFILE", kAny, "QVSP/1.0", m_user,
                          std::string("DeleteFile: 0\r\nFile-Name: big.jpg\r\nContent-Length: ") + length + "\r\n"),
                      800)
                  .raw);
  }
  EXPECT_EQ(before, Entries());
  EXPECT_EQ("OUT", vigiltest::ReadFile(m_work + "/outside.jpg"));
  EXPECT_EQ("K", File("keep.jpg"));
}

TEST_F(EMapTest, FailedWriteRestoresTheOldBytes) {
  ASSERT_EQ(kOk, Upload("map.jpg", std::string(100, 'o')));
  // Files of this process may not grow past 1000 bytes for a moment.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(0, sigaction(SIGXFSZ, &ignore, &old));
  rlimit limit = {}, saved = {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  limit = saved;
  limit.rlim_cur = 1000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  const std::string reply = Upload("map.jpg", std::string(5000, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(Error("QVSP/1.0"), reply);
  EXPECT_EQ(std::string(100, 'o'), File("map.jpg"));
}

// Links planted in the folder are never followed: a read through one, an
// upload over one and a backup through a planted ".bak" leave the files
// they point at as they were.
TEST_F(EMapTest, LinksInTheFolderAreNeverFollowed) {
  const std::string outside = m_work + "/outside.txt", victim = m_work + "/victim.txt", third = m_work + "/third.txt";
  vigiltest::WriteFile(outside, "OUT");
  vigiltest::WriteFile(victim, "VICTIM");
  vigiltest::WriteFile(third, "THIRD");
  ASSERT_EQ(0, symlink(outside.c_str(), (Dir() + "/read.jpg").c_str()));
  ASSERT_EQ(0, symlink(victim.c_str(), (Dir() + "/over.jpg").c_str()));
  ASSERT_EQ(kOk, Upload("t.jpg", "one"));
  std::filesystem::remove(Dir() + "/t.jpg.bak");
  ASSERT_EQ(0, symlink(third.c_str(), (Dir() + "/t.jpg.bak").c_str()));

  EXPECT_EQ(500, Get("read.jpg").code);
  EXPECT_EQ(Error("QVSP/1.0"), Upload("over.jpg", "EVIL"));
  EXPECT_EQ(kOk, Upload("t.jpg", "two"));
  EXPECT_EQ("two", File("t.jpg"));
  EXPECT_EQ("one", File("t.jpg.bak"));
  EXPECT_FALSE(std::filesystem::is_symlink(Dir() + "/t.jpg.bak"));
  EXPECT_EQ("OUT", vigiltest::ReadFile(outside));
  EXPECT_EQ("VICTIM", vigiltest::ReadFile(victim));
  EXPECT_EQ("THIRD", vigiltest::ReadFile(third));
  EXPECT_FALSE(Exists("over.jpg.up"));
}

// "EMap.ini" planted as a link: an upload's version rise neither writes
// through it nor creates its target, and the version is not read through it.
TEST_F(EMapTest, LinkedIniIsNeverFollowed) {
  const std::string victim = m_work + "/victim.ini", nothing = m_work + "/nothing.ini";
  const std::string text = "[EMap]\nEMapVersion=3\n";
  vigiltest::WriteFile(victim, text);
  std::filesystem::remove(Dir() + "/EMap.ini");
  ASSERT_EQ(0, symlink(victim.c_str(), (Dir() + "/EMap.ini").c_str()));
  EXPECT_EQ(kOk, Upload("t.jpg", "one"));
  EXPECT_EQ(kOk, Delete("t.jpg"));
  EXPECT_EQ(text, vigiltest::ReadFile(victim));
  EXPECT_EQ(Error("QVSP/1.0"), Version().raw);

  std::filesystem::remove(Dir() + "/EMap.ini");
  ASSERT_EQ(0, symlink(nothing.c_str(), (Dir() + "/EMap.ini").c_str()));
  EXPECT_EQ(kOk, Upload("t.jpg", "two"));
  EXPECT_EQ(Error("QVSP/1.0"), Version().raw);
  EXPECT_FALSE(vigiltest::FileExists(nothing));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir() + "/EMap.ini"));
}

// Resident kilobytes of this process.
long ResidentKb() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Uploads that declare the largest length and then trickle take no memory
// for what they declared, and end at the whole-request deadline however
// steadily their bytes come; the old file stays.
TEST_F(EMapTest, TrickledUploadsHoldNeitherMemoryNorTheResponder) {
  ASSERT_EQ(kOk, Upload("map.jpg", "old"));
  const std::string head = Req("EMAPSETFILE", kAny, "QVSP/1.0", m_user,
                               "DeleteFile: 0\r\nFile-Name: map.jpg\r\nContent-Length: 16777216\r\n");
  const long before = ResidentKb();
  std::vector<std::unique_ptr<CQvspClient>> uploads;
  for (int i = 0; i < 8; ++i) {
    uploads.emplace_back(new CQvspClient(m_port));
    ASSERT_TRUE(uploads.back()->Send(head + "x"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(ResidentKb() - before, 32 * 1024);

  const auto begin = std::chrono::steady_clock::now();
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() - begin < std::chrono::seconds(10)) {
    // A send the server's close refused is the end too (its reset may come
    // before the next wait sees the close).
    if (!uploads[0]->Send("x")) {
      closed = true;
      break;
    }
    std::string got;
    closed = uploads[0]->WaitClosed(300, &got);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3500));
  uploads.clear();
  EXPECT_EQ("old", File("map.jpg"));
}

TEST_F(EMapTest, NoFolderOnTheRootDisk) {
  ASSERT_EQ(0, chdir(m_root.Dir().c_str()));
  EXPECT_EQ(Error("QVSP/1.0"), Version().raw);
  EXPECT_EQ(Error("QVSP/1.0"), Upload("a.jpg", "A"));
  EXPECT_EQ(Error("QVSP/1.0"), Delete("a.jpg"));
  EXPECT_EQ(500, Get("EMap.ini").code);
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/EMap")));
}

}  // namespace
}  // namespace livetest
