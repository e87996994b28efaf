// The POS record writer against files that the sqlite3 tool makes and reads
// back: the schema of a new file, the running ids, the file name forms,
// texts stored byte for byte, rows refused by a read-only file and by another
// process's lock, and the operations that nothing in the recorder calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "POS/PosRecord.h"
#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "core/SQLiteUtil.h"
#include "support/TestRoot.h"

namespace {

// Drives the PosRecord writer and checks its file with the sqlite3 tool instead of the project's
// own reader. The fixture gives each test a folder, Sql runs statements on the database and
// returns what the tool prints, and Asserts counts the lines of the assertion log. A writer takes
// its next id from the file when it is opened and moves it on with each row it stores. Tests
// therefore look at three things: the return value, the rows in the file and the next id.
int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Gives two capital digits for each byte, the form in which SQLite's hex() prints, so "O" becomes
// 4F on both sides of a comparison.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Must be unsigned: where char is signed, a byte above 127 would shift to a negative index into
  // digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reaches the protected commands.
class OpenPosRecord : public PosRecord {
 public:
  using PosRecord::HandleCustomCommand;
  using PosRecord::Insert;
};

// The folder exists but the database does not, so a test can let either the writer or the sqlite3
// tool create it.
class PosRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_root.Path("/day");
    vigiltest::MakeDirs(m_dir);
    m_file = m_dir + "/PosRecord.db";
  }
  std::string Sql(const std::string& input) { return dbtest::Sqlite(m_file, input); }
  // The log is not emptied between steps, so tests compare a count taken before an operation with
  // one taken after.
  static int Asserts() { return CountLines(vigiltest::ReadFile(QvAssertLogPath())); }
  static CDateTime At(int h, int m, int s) { return CDateTime(2024, 1, 31, h, m, s); }

  vigiltest::CTestRoot m_root;
  std::string m_dir, m_file;
};

TEST_F(PosRecordTest, NewFileHasOneTableAndRowsCountFromZero) {
  {
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    EXPECT_TRUE(w.IsTheSameDBFile(m_file));
    // The doubled slash names the same file to the system, yet the answer is FALSE: the path must
    // be given in the form the writer has.
    EXPECT_FALSE(w.IsTheSameDBFile(m_dir + "//PosRecord.db"));
    EXPECT_EQ(0, w.GetNextInsertId());
    EXPECT_TRUE(w.InsertPosRecord(At(9, 0, 0), 3, "first", 950, "10000"));
    EXPECT_TRUE(w.InsertPosRecord(At(9, 0, 1), 5, "second", 65001, "10004"));
    EXPECT_EQ(2, w.GetNextInsertId());
  }
  // The column order matters to statements that insert by position, as several tests here do.
  EXPECT_EQ(
      "CREATE TABLE PosRecord(Id INTEGER, LogTime LONGLONG, PosId INTEGER, CameraId TEXT, CodePage INTEGER, "
      "Description TEXT);\n",
      Sql(".schema"));
  EXPECT_EQ("0|20240131090000|3|10000|950|first\n1|20240131090001|5|10004|65001|second\n",
            Sql("SELECT * FROM PosRecord ORDER BY Id;"));
}

TEST_F(PosRecordTest, NextIdFollowsTheHighestIdOfTheFile) {
  struct Case {
    const char* rows;
    int next;
  };
  // Id 41 is inserted before 7, so 42 can come just from the highest id; the last row would give 8
  // and the number of rows 2.
  for (const Case& c : {Case{"", 0}, Case{"INSERT INTO PosRecord VALUES(41, 1, 1, '', 0, 'a');"
                                          "INSERT INTO PosRecord VALUES(7, 2, 1, '', 0, 'b');",
                                          42}}) {
    SCOPED_TRACE(c.rows);
    // The table left by the previous case would make CREATE TABLE fail. In the first pass there is
    // nothing to remove, so the result is ignored.
    remove(m_file.c_str());
    ASSERT_EQ("", Sql(std::string("CREATE TABLE PosRecord(Id INTEGER, LogTime LONGLONG, PosId INTEGER, CameraId "
                                  "TEXT, CodePage INTEGER, Description TEXT);") +
                      c.rows));
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    EXPECT_EQ(c.next, w.GetNextInsertId());
    EXPECT_TRUE(w.InsertPosRecord(At(10, 0, 0), 1, "new", 0, ""));
    EXPECT_EQ(std::to_string(c.next) + "\n", Sql("SELECT Id FROM PosRecord WHERE Description = 'new';"));
  }
  // Called with no columns at all, the callback answers -1; a nonzero answer makes sqlite3_exec
  // stop.
  EXPECT_EQ(-1, PosRecord::SqlCallback_GetMaxId(nullptr, 0, nullptr, nullptr));
}

TEST_F(PosRecordTest, FolderWithOrWithoutSlashOrNoneOpensTheSameFile) {
  // Kept in a variable because Case stores bare pointers, which a temporary string would leave
  // dangling.
  const std::string slash = m_dir + "/";
  struct Case {
    const char* file;
    const char* path;
  };
  for (const Case& c :
       {Case{"PosRecord.db", m_dir.c_str()}, Case{"PosRecord.db", slash.c_str()}, Case{m_file.c_str(), nullptr}}) {
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection(c.file, c.path));
    EXPECT_TRUE(w.IsTheSameDBFile(m_file));
    EXPECT_TRUE(w.InsertPosRecord(At(11, 0, 0), 1, c.path ? c.path : "none", 0, ""));
  }
  // Each writer took the next id of the one file.
  EXPECT_EQ("0\n1\n2\n", Sql("SELECT Id FROM PosRecord ORDER BY Id;"));
  PosRecord bad;
  EXPECT_FALSE(bad.OpenConnection("day", m_root.Path("").c_str()));  // a folder, not a database
  // After a failed open the writer refuses rows instead of storing them elsewhere.
  EXPECT_FALSE(bad.InsertPosRecord(At(11, 0, 0), 1, "lost", 0, ""));
}

TEST_F(PosRecordTest, TextsAreStoredByteForByteUpToTheirFirstNul) {
  // The length is given because a string made from the literal alone would end at the zero byte: 6
  // + 1 + 5 = 12 characters.
  const std::string nul("before\0after", 12);
  struct Case {
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {"say \"hi\"", "say \"hi\""},
      {"O'Brien's", "O'Brien's"},
      {"a;b,c", "a;b,c"},
      {"line one\r\nline two\n", "line one\r\nline two\n"},
      {"x'); DROP TABLE PosRecord; --", "x'); DROP TABLE PosRecord; --"},
      {nul, "before"},
  };
  PosRecord w;
  ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
  std::string expected;
  for (const Case& c : cases) {
    // The text goes in as a C string, so 6 of the 12 bytes arrive in the zero-byte case. The
    // camera id carries a quote and a semicolon of its own to test that column as well.
    EXPECT_TRUE(w.InsertPosRecord(At(12, 0, 0), 2, c.text.c_str(), 0, "cam'1;"));
    expected += Hex(c.stored) + "|" + Hex("cam'1;") + "\n";
  }
  // Read as hex because line breaks and separators inside the texts would blur the tool's plain
  // output.
  EXPECT_EQ(expected, Sql("SELECT hex(Description), hex(CameraId) FROM PosRecord ORDER BY Id;"));
}

TEST_F(PosRecordTest, TimeThatIsNotValidIsStoredAfterAssertionLines) {
  PosRecord w;
  ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
  CDateTime bad = At(13, 0, 0);
  // Changes the status and nothing else, so it is the status that makes this time unusable.
  bad.SetStatus(CDateTime::invalid);
  const int before = Asserts();
  EXPECT_TRUE(w.InsertPosRecord(bad, 4, "odd time", 0, ""));
  EXPECT_EQ(before + 2, Asserts());
  // The stored number is what six time parts of -1 add up to: -1 times 10000000000, 100000000,
  // 1000000, 10000, 100 and 1. The row is kept all the same.
  EXPECT_EQ("0|-10101010101|odd time\n", Sql("SELECT Id, LogTime, Description FROM PosRecord;"));
}

TEST_F(PosRecordTest, RefusedRowsKeepTheirId) {
  // A file that says it may only be read (its format's write version 3):
  // the superuser cannot write it either.
  {
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    ASSERT_TRUE(w.InsertPosRecord(At(14, 0, 0), 1, "kept", 0, ""));
  }
  {
    FILE* f = fopen(m_file.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    // Offset 18 is the write version in the SQLite header. The read version in the next byte stays
    // as it was, so the file still opens and its highest id can be read.
    ASSERT_EQ(0, fseek(f, 18, SEEK_SET));
    ASSERT_EQ(1u, fwrite("\x03", 1, 1, f));
    // Closing flushes the changed byte to the file before the writer opens it.
    fclose(f);
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    EXPECT_FALSE(w.InsertPosRecord(At(14, 0, 1), 1, "refused", 0, ""));
    // Id 0 was stored earlier and the refused row has not used up id 1.
    EXPECT_EQ(1, w.GetNextInsertId());
  }
  remove(m_file.c_str());

  // The same writer once the file can be written again: a lock that another
  // process holds past the busy time-out refuses the row, then it is free.
  const int savedTimeout = GetSQLiteBusyTimeoutMs();
  // A short wait makes the refusal below come quickly.
  SetSQLiteBusyTimeoutMs(100);
  PosRecord w;
  ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
  ASSERT_TRUE(w.InsertPosRecord(At(14, 0, 0), 1, "kept", 0, ""));
  {
    dbtest::CForeignLock lock(m_file, dbtest::CForeignLock::kWrite);
    // Without a lock in place, a refusal below would say nothing about waiting for one.
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(w.InsertPosRecord(At(14, 0, 1), 1, "refused", 0, ""));
    EXPECT_EQ(1, w.GetNextInsertId());
  }
  // The same connection goes on after the refusal and takes the id 1 that the refused row left
  // free, so the ids have no gap.
  EXPECT_TRUE(w.InsertPosRecord(At(14, 0, 2), 1, "after", 0, ""));
  SetSQLiteBusyTimeoutMs(savedTimeout);
  EXPECT_EQ("0|kept\n1|after\n", Sql("SELECT Id, Description FROM PosRecord ORDER BY Id;"));
}

TEST_F(PosRecordTest, DeleteTakesTheRangeAndRefusesBadBoundsAndAnyChannel) {
  CDateTime start = At(10, 0, 0), end = At(12, 0, 0), invalid = At(10, 0, 0), null = At(10, 0, 0);
  // Both times hold a usable hour, so the refusals can come from nothing but the status.
  invalid.SetStatus(CDateTime::invalid);
  null.SetStatus(CDateTime::null);
  LONG minusOne = -1, zero = 0;
  struct Case {
    const char* name;
    CDateTime* start;
    CDateTime* end;
    LONG* channel;
    bool result;
    const char* left;
  };
  // Rows at 09:00, 10:00, 11:00 and 12:00: the start is inclusive, the end
  // exclusive.
  for (const Case& c :
       {Case{"all", nullptr, nullptr, nullptr, true, ""}, Case{"start", &start, nullptr, nullptr, true, "9\n"},
        Case{"end", nullptr, &end, nullptr, true, "12\n"}, Case{"both", &start, &end, nullptr, true, "9\n12\n"},
        Case{"invalid start", &invalid, nullptr, nullptr, false, "9\n10\n11\n12\n"},
        Case{"null end", nullptr, &null, nullptr, false, "9\n10\n11\n12\n"},
        Case{"channel -1", nullptr, nullptr, &minusOne, false, "9\n10\n11\n12\n"},
        Case{"channel 0", &start, nullptr, &zero, false, "9\n10\n11\n12\n"}}) {
    SCOPED_TRACE(c.name);
    remove(m_file.c_str());
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    // The hour serves as the description, so the expected text lists the hours that are left, in
    // the order of their ids.
    for (int h : {9, 10, 11, 12}) w.InsertPosRecord(At(h, 0, 0), 1, std::to_string(h).c_str(), 0, "");
    EXPECT_EQ(c.result, w.Delete(c.start, c.end, c.channel) != FALSE);
    EXPECT_EQ(c.left, Sql("SELECT Description FROM PosRecord ORDER BY Id;"));
  }
}

TEST_F(PosRecordTest, IndexInfoTableAndBadCommandsWriteAssertionLines) {
  OpenPosRecord w;
  ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
  int before = Asserts();
  EXPECT_TRUE(w.CreateIndex());
  EXPECT_EQ(before, Asserts());
  EXPECT_NE(std::string::npos, Sql(".schema").find("CREATE INDEX LogTime on PosRecord (LogTime);"));
  const std::string schema = Sql(".schema");
  // A second call finds the index in place: it still says TRUE, but adds a line to the log and
  // leaves the schema alone.
  EXPECT_TRUE(w.CreateIndex());
  EXPECT_EQ(before + 1, Asserts());
  EXPECT_EQ(schema, Sql(".schema"));

  // No PosInfo table is made: both fail with a line each and say TRUE.
  before = Asserts();
  EXPECT_TRUE(w.InsertPosInfo(1, 0, "001000000", "Till", 10));
  EXPECT_TRUE(w.ClearPosInfoTable());
  EXPECT_EQ(before + 2, Asserts());
  EXPECT_EQ("PosRecord\n", Sql(".tables"));

  before = Asserts();
  // Four refused commands and two null inserts write one line each, which makes the six counted
  // below.
  EXPECT_FALSE(w.HandleCustomCommand(5, nullptr));
  for (UINT code : {0u, 1u, 3u}) EXPECT_FALSE(w.HandleCustomCommand(code, nullptr));
  EXPECT_FALSE(w.Insert(static_cast<PosRecordBasket*>(nullptr)));
  EXPECT_FALSE(w.Insert(static_cast<PosInformation*>(nullptr)));
  EXPECT_EQ(before + 6, Asserts());
  // None of the refused calls has used up an id or left a row.
  EXPECT_EQ(0, w.GetNextInsertId());
  EXPECT_EQ("0\n", Sql("SELECT count(*) FROM PosRecord;"));
}

}  // namespace
