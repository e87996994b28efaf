// The login note: its two fields, and the notes that are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/LoginNote.h"
#include "support/TestRoot.h"

using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

TEST(LoginNoteTest, ParsesTheTwoLinesLikeTheWritingCommandWritesThem) {
  struct Case {
    std::string text;
    LoginNoteResult result;
    std::string user, host;
  } cases[] = {
      {"username=bob\nhost=10.1.2.3\n", kLoginNoteOk, "bob", "10.1.2.3"},
      {"username=bob\nhost=10.1.2.3", kLoginNoteOk, "bob", "10.1.2.3"},
      {"username= bob\r\n\nhost=::1\n", kLoginNoteOk, "bob", "::1"},
      {"username=bob\x1b[31m\nhost=h\x01st\n", kLoginNoteOk, "bob?[31m", "h?st"},
      {"username=bob\n", kLoginNoteIncomplete, "", ""},
      {"host=10.1.2.3\nusername=bob\n", kLoginNoteIncomplete, "", ""},
      {"username=\nhost=x\n", kLoginNoteIncomplete, "", ""},
      {"", kLoginNoteIncomplete, "", ""},
      {"username=" + std::string(LOGIN_NOTE_MAX_USER, 'u') + "\nhost=h\n", kLoginNoteOk,
       std::string(LOGIN_NOTE_MAX_USER, 'u'), "h"},
      {"username=" + std::string(LOGIN_NOTE_MAX_USER + 1, 'u') + "\nhost=h\n", kLoginNoteRefused, "", ""},
      {"username=u\nhost=" + std::string(LOGIN_NOTE_MAX_HOST + 1, 'h') + "\n", kLoginNoteRefused, "", ""},
  };
  for (const Case& c : cases) {
    QvString user, host;
    LoginNoteResult result = ParseLoginNote(c.text, user, host);
    EXPECT_EQ(c.result, result) << c.text;
    if (c.result == kLoginNoteOk) {
      EXPECT_EQ(c.user, std::string(user)) << c.text;
      EXPECT_EQ(c.host, std::string(host)) << c.text;
    }
  }
}

TEST(LoginNoteTest, ANoteIsReadOnceAndDeleted) {
  CTestRoot root;
  std::string path = root.Path("/tmp/userlogin.123");
  EXPECT_EQ(path, std::string(LoginNotePath(123)));
  ASSERT_TRUE(WriteFile(path, "username=bob\nhost=10.1.2.3\n"));
  QvString user, host, why;
  EXPECT_EQ(kLoginNoteOk, TakeLoginNote(123, user, host, why));
  EXPECT_EQ("bob", std::string(user));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(kLoginNoteMissing, TakeLoginNote(123, user, host, why));

  ASSERT_TRUE(WriteFile(path, "username=bob\n"));
  EXPECT_EQ(kLoginNoteIncomplete, TakeLoginNote(123, user, host, why));
  EXPECT_FALSE(FileExists(path)) << "an incomplete note is deleted all the same";
}

TEST(LoginNoteTest, LinksFifosAndLongNotesAreRefusedWithoutTouchingTheirTargets) {
  CTestRoot root;
  std::string target = root.Path("/etc/nvr/secret");
  ASSERT_TRUE(WriteFile(target, "username=root\nhost=x\n"));
  std::string link = root.Path("/tmp/userlogin.7");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  QvString user, host, why;
  EXPECT_EQ(kLoginNoteRefused, TakeLoginNote(7, user, host, why));
  EXPECT_FALSE(FileExists(link)) << "the link is removed";
  EXPECT_EQ("username=root\nhost=x\n", ReadFile(target)) << "its target is left alone";

  std::string fifo = root.Path("/tmp/userlogin.8");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(kLoginNoteMissing, TakeLoginNote(8, user, host, why)) << "no wait on a FIFO";

  std::string big = root.Path("/tmp/userlogin.9");
  ASSERT_TRUE(WriteFile(big, "username=bob\nhost=x\n" + std::string(LOGIN_NOTE_MAX_BYTES, ' ')));
  EXPECT_EQ(kLoginNoteRefused, TakeLoginNote(9, user, host, why));
  EXPECT_FALSE(FileExists(big));
}

}  // namespace
