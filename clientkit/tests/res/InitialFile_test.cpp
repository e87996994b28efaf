/*
 * Tests CInitialFile, which loads an INI file into a list of records, looks values up and changes
 * them in memory, and writes the list back on FlushToFile. A flush also closes the object, whether
 * or not the write succeeds, so later lookups find nothing until a new object is made. The tests
 * write a file, work on it through the class and compare the saved bytes exactly, including the
 * marker character in front of a record and the CR LF line ends.
 */
#include "clientkit/res/InitialFile.h"

#include <gtest/gtest.h>

#include "res/ResTestUtil.h"

using clientkit::CInitialFile;
using restest::ReadFile;
using restest::WriteFile;

namespace {

struct ParseCase {
  const char* name;
  std::string file;
  std::string key;
  std::string section;
  std::string value;  // GetValue(key, section)
  std::string saved;  // the file after an unchanged FlushToFile
};

}  // namespace

// Leading blanks of a line and trailing blanks of a value are dropped, but a blank next to '=' is
// kept, so "A = 1" has the key "A " and the value " 1". Each saved record starts with its marker,
// a space or the comment sign. Comments are kept with the record below them, so those at the end
// of the file are lost.
TEST(InitialFile, ReadsLookupsAndWritesBack) {
  const std::string bigValue(1 << 20, 'x');
  const ParseCase cases[] = {
      // Blanks around '=' belong to the key and the value.
      {"blanks around equals", "[SETUP]\nA = 1\n", "A", "SETUP", "", " [SETUP]\r\n A = 1\r\n"},
      {"key with its blank", "[SETUP]\nA = 1\n", "A ", "SETUP", " 1", " [SETUP]\r\n A = 1\r\n"},
      {"commented-out key found", "[SETUP]\n#KEY=5\n", "KEY", "SETUP", "5", " [SETUP]\r\n#KEY=5\r\n"},
      {"comments kept above, tail dropped", "; head\r\n\r\n[S]\r\n  k=v \r\n# tail\r\n", "k", "S", "v",
       "; head\r\n [S]\r\n k=v\r\n"},
      {"key before any section", "k=v\n[S]\n", "k", "", "v", " k=v\r\n [S]\r\n"},
      {"first of two equal keys", "[S]\nk=1\nk=2\n", "k", "S", "1", " [S]\r\n k=1\r\n k=2\r\n"},
      {"value up to the end of line", "[S]\nk=a=b\n", "k", "S", "a=b", " [S]\r\n k=a=b\r\n"},
      {"last line without a break", "[S]\nk=v", "k", "S", "v", " [S]\r\n k=v\r\n"},
      {"header without closing bracket", "[name\nk=v\n", "k", "name", "v", " [name]\r\n k=v\r\n"},
      {"text after the bracket dropped", "[S] tail\nk=v\n", "k", "S", "v", " [S]\r\n k=v\r\n"},
      {"unparseable line", "[S]\ngarbage\nk=v\n", "k", "S", "v", " [S]\r\n []\r\n k=v\r\n"},
      {"unparseable line under a comment", "[S]\n# c\ngarbage\nk=v\n", "k", "S", "v", " [S]\r\n# c\r\n k=v\r\n"},
      {"NUL bytes kept", std::string("[S]\nk=a\0b\n", 10), "k", "S", std::string("a\0b", 3),
       std::string(" [S]\r\n k=a\0b\r\n", 14)},
      {"a 1 MB line", "[S]\nk=" + bigValue + "\n", "k", "S", bigValue, " [S]\r\n k=" + bigValue + "\r\n"},
  };
  const std::string dir = restest::ScratchDir();
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/case.ini";
    WriteFile(path, c.file);
    CInitialFile ini(path);
    EXPECT_TRUE(ini.IsOpened());
    EXPECT_EQ(ini.GetValue(c.key, c.section), c.value);
    // Nothing was changed, yet the flush still rewrites the file in its normal form.
    EXPECT_TRUE(ini.FlushToFile());
    EXPECT_EQ(ReadFile(path), c.saved);
  }
}

// A new key is put right after its section header, so a2 comes before the older a1. An existing
// key keeps its place and gets the new value.
TEST(InitialFile, NewKeysGoAfterTheHeaderAndNewSectionsAtTheEnd) {
  const std::string path = restest::ScratchDir() + "/edit.ini";
  WriteFile(path, "[A]\na1=1\n[B]\nb1=1\n");
  CInitialFile ini(path);
  EXPECT_TRUE(ini.SetValue("a2", "2", "A"));
  EXPECT_TRUE(ini.SetValue("b1", "9", "B"));
  EXPECT_TRUE(ini.SetValue("c1", "3", "C"));
  // An edit is visible to lookups before it is flushed.
  EXPECT_EQ(ini.GetIntValue("b1", "B", -1), 9);
  EXPECT_TRUE(ini.FlushToFile());
  EXPECT_EQ(ReadFile(path), " [A]\r\n a2=2\r\n a1=1\r\n [B]\r\n b1=9\r\n [C]\r\n c1=3\r\n");

  // Closed by the flush: lookups give nothing, edits fail, nothing is written.
  EXPECT_EQ(ini.GetValue("a1", "A"), "");
  EXPECT_EQ(ini.GetIntValue("a1", "A", 42), 42);
  EXPECT_FALSE(ini.SetValue("a1", "5", "A"));
  EXPECT_FALSE(ini.FlushToFile());
  // On a closed object RecordExists answers true even for a record that was never there, so it
  // cannot be used to test for one then.
  EXPECT_TRUE(ini.RecordExists("nothing", "here"));

  // What was saved reads back to the same records.
  CInitialFile again(path);
  // Headers are records too: three sections and four keys make 7, with the header of A at index 0.
  ASSERT_EQ(again.Records().size(), 7u);
  EXPECT_EQ(again.Records()[1].Key, "a2");
  EXPECT_EQ(again.Records()[1].Section, "A");
  EXPECT_EQ(again.Records()[1].Commented, ' ');
  EXPECT_EQ(again.GetValue("c1", "C"), "3");
}

// An object for a missing file is not opened but still takes edits, and the flush creates the
// file. It does not create missing folders.
TEST(InitialFile, MissingFileIsCreatedOnFlushAndUnwritableFails) {
  const std::string dir = restest::ScratchDir();
  {
    CInitialFile ini(dir + "/new.ini");
    EXPECT_FALSE(ini.IsOpened());
    EXPECT_EQ(ini.GetIntValue("k", "S", 7), 7);
    EXPECT_TRUE(ini.SetValue("k", "v", "S"));
    EXPECT_TRUE(ini.FlushToFile());
  }
  EXPECT_EQ(ReadFile(dir + "/new.ini"), " [S]\r\n k=v\r\n");

  CInitialFile nowhere(dir + "/no/such/folder.ini");
  EXPECT_TRUE(nowhere.SetValue("k", "v", "S"));
  EXPECT_FALSE(nowhere.FlushToFile());
  // The failed flush has dropped the edit as well, so the caller cannot simply flush again.
  EXPECT_EQ(nowhere.GetValue("k", "S"), "");

  // Reload takes a file changed since.
  WriteFile(dir + "/new.ini", "[S]\nk=w\n");
  // This object has already read k=w when the file changes below, so only Reload can bring in the
  // x.
  CInitialFile reread(dir + "/new.ini");
  WriteFile(dir + "/new.ini", "[S]\nk=x\n");
  EXPECT_TRUE(reread.Reload());
  EXPECT_EQ(reread.GetValue("k", "S"), "x");
}
