// The access layer under the record-file reader: how Open takes its
// directory and names, what it leaves behind when it fails, statement
// composition, column values, the date value and the error log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Replon/recorddb/FileRecordQuery.h"
#include "Replon/recorddb/SQLDatabase.h"
#include "Replon/tests/recorddb/RecordDbFixture.h"

namespace {

using replon::COdbcDsnManager;
using replon::CSQLRecordset;
using replon::FileRecordQuery;

// Both databases are built before each test: "FileRecord.mdb" in the data folder, which also has a
// table T, and "db/FileRecord.mdb", which has the plain schema alone.
class SqlAccess : public recorddbtest::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The relative path works because InTempDir::SetUp has already made the data folder the
    // current one.
    ASSERT_EQ(0, mkdir("db", 0700));
    // T gets a NULL and one long text: hex() writes two digits for a byte, so 100000 zero bytes
    // become 200000 "0" characters.
    MakeRecordDb("CREATE TABLE T(v TEXT); INSERT INTO T VALUES(NULL); INSERT INTO T VALUES(hex(zeroblob(100000)));");
    MakeRecordDb("", "db/FileRecord.mdb");
  }
  static bool Registered(const std::string& dsn) {
    COdbcDsnManager::Entry e;
    return COdbcDsnManager::Lookup(dsn, e);
  }
};

// Each row runs Open on a fresh FileRecordQuery, then asks the registry which path the name got. A
// name may have 64 characters but not 65.
TEST_F(SqlAccess, OpenTakesItsDirectoryAndNamesByTheRules) {
  const std::string dir = Dir() + "/db";
  const std::string name64(64, 'd');
  struct Case {
    const char* what;
    std::string dsn;
    const char* file;
    const char* directory;
    int result;
    std::string path;  // what the name then stands for
  } cases[] = {
      {"directory with separator", "Dsn1", "FileRecord.mdb", nullptr, 1, dir + "/FileRecord.mdb"},
      {"directory without separator", "Dsn2", "FileRecord.mdb", nullptr, 0, ""},
      {"no directory: the data folder", "Dsn3", "FileRecord.mdb", nullptr, 1, Dir() + "/FileRecord.mdb"},
      {"empty directory: the data folder", "Dsn4", "FileRecord.mdb", "", 1, Dir() + "/FileRecord.mdb"},
      {"absent directory", "Dsn5", "FileRecord.mdb", "/nonexistent/folder/", 0, ""},
      {"missing file", "Dsn6", "Missing.mdb", nullptr, 0, ""},
      {"name of 64", name64, "FileRecord.mdb", nullptr, 1, Dir() + "/FileRecord.mdb"},
      {"name of 65", name64 + "x", "FileRecord.mdb", nullptr, 0, ""},
      {"no name", "", "FileRecord.mdb", nullptr, 0, ""},
  };
  // The table holds bare pointers, so this string and dir must live until the loop is done. Both
  // rows name a folder that has the file; the final "/" alone tells them apart.
  const std::string withSep = dir + "/";
  cases[0].directory = withSep.c_str();
  cases[1].directory = dir.c_str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileRecordQuery q;
    // An empty name in the table reaches Open as a null pointer.
    EXPECT_EQ(c.result, q.Open(c.dsn.empty() ? nullptr : c.dsn.c_str(), c.file, "test", c.directory));
    EXPECT_EQ(c.result, q.IsOpen());
    COdbcDsnManager::Entry e;
    ASSERT_EQ(c.result == 1, COdbcDsnManager::Lookup(c.dsn, e));
    if (c.result) {
      EXPECT_EQ(c.path, e.path);
      EXPECT_EQ(1, e.readOnly);
    } else {
      // Refused before anything was registered or started.
      EXPECT_FALSE(q.ThreadHandleRef().joinable());
      EXPECT_EQ(0u, q.GetThreadId());
    }
  }
}

// The second Open returns 1 although its file and folder do not exist: on an open query the new
// arguments change neither the worker nor the registry.
TEST_F(SqlAccess, OpenTwiceKeepsTheConnection) {
  FileRecordQuery q;
  ASSERT_EQ(1, q.Open("Twice", "FileRecord.mdb", "first", nullptr));
  const DWORD worker = q.GetThreadId();
  // Without this check the comparison of thread ids below could pass as 0 == 0.
  ASSERT_NE(0u, worker);
  EXPECT_EQ(1, q.Open("Other", "Missing.mdb", "second", "/nonexistent/"));
  EXPECT_EQ(worker, q.GetThreadId());
  EXPECT_FALSE(Registered("Other"));
}

TEST_F(SqlAccess, CloseAfterAFailedConnectEndsTheWorker) {
  // The file exists, so Open gets as far as registering the name and starting the worker before
  // its content fails the connection. A missing file is refused ahead of both steps.
  ASSERT_TRUE(vigiltest::WriteFile("NotADb.mdb", "Standard Jet DB, not SQLite"));
  FileRecordQuery q;
  EXPECT_EQ(0, q.Open("NotADb", "NotADb.mdb", "", nullptr));
  EXPECT_TRUE(Registered("NotADb"));
  EXPECT_TRUE(q.ThreadHandleRef().joinable()) << "the worker started before the connection failed";
  // Open returned 0, yet the worker can still be joined; Close is what ends it, so a failed Open
  // needs a Close too.
  q.Close();
  EXPECT_FALSE(q.ThreadHandleRef().joinable());
  // A later Open starts afresh.
  EXPECT_EQ(1, q.Open("Again", "FileRecord.mdb", "", nullptr));
  EXPECT_TRUE(q.ThreadHandleRef().joinable());
}

TEST_F(SqlAccess, StatementsComposeAndValuesReadWhole) {
  FileRecordQuery q;
  ASSERT_EQ(1, q.Open("Values", "FileRecord.mdb", "", nullptr));
  {
    CSQLRecordset rs(q.GetDatabase());
    rs.SetSQL("SELECT v FROM T");
    // SQLite sorts NULL before text, which fixes the order of the two rows fetched below.
    rs.SetOrderBy("v");
    ASSERT_TRUE(rs.Execute());
    EXPECT_EQ("SELECT v FROM T order by v", rs.GetSQL());
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ("", rs.GetValue(1, 1)) << "NULL";
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ(std::string(200000, '0'), rs.GetValue(1, 1));
    EXPECT_FALSE(rs.Fetch());
    EXPECT_THROW(rs.GetValue(2, 1), replon::CSQLException);
  }
  {
    CSQLRecordset rs(q.GetDatabase());
    rs.SetSQL("SELECT count(*) FROM T");
    // Conditions are joined with " and ", and the Bind calls fill the "?" marks in order: the text
    // goes to the first, the number to the second. The NULL row meets neither condition, which
    // leaves a count of 1.
    rs.AddWhere("v = ?");
    rs.AddWhere("length(v) > ?");
    rs.Bind(std::string(200000, '0'));
    rs.Bind(int64_t{10});
    EXPECT_EQ("v = ? and length(v) > ?", rs.GetWhere());
    ASSERT_TRUE(rs.Execute());
    EXPECT_EQ("SELECT count(*) FROM T where v = ? and length(v) > ?", rs.GetSQL());
    ASSERT_TRUE(rs.Fetch());
    EXPECT_EQ("1", rs.GetValue(1, 1));
    // The second argument picks the text form of the value: the same count reads "1" in form 1 and
    // "1.00" in form 7.
    EXPECT_EQ("1.00", rs.GetValue(1, 7));
  }
  {
    CSQLRecordset rs(q.GetDatabase());
    rs.SetSQL("SELECT v FROM Missing");
    // A try block instead of EXPECT_THROW, since the exception's message, statement and state are
    // compared too.
    try {
      rs.Execute();
      ADD_FAILURE() << "no exception";
    } catch (const replon::CSQLException& e) {
      EXPECT_EQ("no such table: Missing", e.Message());
      EXPECT_EQ("SELECT v FROM Missing", e.Statement());
      EXPECT_EQ(5u, e.State().size());
    }
  }
  // A database opened read-only refuses a change.
  CSQLRecordset rs(q.GetDatabase());
  rs.SetSQL("DELETE FROM T");
  // Execute still returns true for the DELETE; the refusal comes as an exception from Fetch.
  ASSERT_TRUE(rs.Execute());
  EXPECT_THROW(rs.Fetch(), replon::CSQLException);
  replon::CSQLDatabase none;
  // With no connection Execute reports false and does not throw.
  EXPECT_FALSE(CSQLRecordset(&none).Execute()) << "no connection";
  EXPECT_FALSE(none.Close());
}

// With separators the month leads unless a four-digit year does; without them the year leads.
// Two-digit years split at 50: "49" is 2049 and "50" is 1950.
TEST(SqlDate, ParsesAndFormatsTheDateForms) {
  struct Case {
    const char* text;
    int month, day, year;
  } cases[] = {
      {"2008-05-02", 5, 2, 2008}, {"2008-05-02 10:00:00", 5, 2, 2008},
      {"5/2/2008", 5, 2, 2008},   {"05-02-49", 5, 2, 2049},
      {"5/2/50", 5, 2, 1950},     {"20080502", 5, 2, 2008},
      {"080502", 5, 2, 2008},     {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    replon::CSQLDate d;
    d.Parse(c.text);
    EXPECT_EQ(c.month, d.Month()) << c.text;
    EXPECT_EQ(c.day, d.Day()) << c.text;
    EXPECT_EQ(c.year, d.Year()) << c.text;
  }
  replon::CSQLDate d(5, 2, 2008);
  EXPECT_EQ("05-02-2008", d.Format(3));
  EXPECT_EQ("2008-05-02", d.Format(6));
  EXPECT_EQ("{d'2008-05-02'}", d.Format(9));
  EXPECT_EQ("~~????", d.Format(4));
  EXPECT_EQ("", replon::CSQLDate().Format(9));
  // No month: today; a day out of range: the month with today's day.
  replon::CSQLDate today, badDay;
  today.Parse("13/2/2008");
  badDay.Parse("7/40/2008");
  EXPECT_FALSE(today.IsEmpty());
  EXPECT_EQ(7, badDay.Month());
  EXPECT_EQ(today.Day(), badDay.Day());
  // The year is today's as well, not the 2008 in the text.
  EXPECT_EQ(today.Year(), badDay.Year());
}

TEST_F(SqlAccess, TheLogWritesMessagesAsTheyAre) {
  // The argument has "%" marks of its own, which must reach the log untouched and not be taken as
  // a format again.
  replon::WriteDbErrorLog("Trace %s", "100% of %s and %d");
  replon::WriteDbErrorLog("%s", std::string(2000, 'm').c_str());
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ("] Trace 100% of %s and %d", log[0].substr(log[0].size() - 25));
  // The prefix takes 25 characters and "] " two more, so the message starts at 27, where the next
  // check cuts.
  EXPECT_EQ(25u, log[0].find("] "));
  // A long message is cut: 1017 of its 2000 characters reach the line.
  EXPECT_EQ(std::string(1017, 'm'), log[1].substr(27));
}

// The user's current folder is never where the control keeps its files:
// another "FileRecord.mdb" there is not opened, and the log is not written
// there.
TEST_F(SqlAccess, TheUsersCurrentFolderIsNotTheControls) {
  clienttest::CTempFolder user("recorddb-user");
  ASSERT_EQ(0, chdir(user.Path().c_str()));
  // The relative file name puts this database in the user's folder, which is current now.
  MakeRecordDb("CREATE TABLE Other(v TEXT);");
  FileRecordQuery q;
  ASSERT_EQ(1, q.Open("Mine", "FileRecord.mdb", "test", nullptr));
  COdbcDsnManager::Entry e;
  ASSERT_TRUE(COdbcDsnManager::Lookup("Mine", e));
  EXPECT_EQ(e.path, Dir() + "/FileRecord.mdb");
  replon::WriteDbErrorLog("%s", "a line");
  struct stat st;
  EXPECT_NE(0, stat((user.Path() + "/dberr.log").c_str(), &st));
  EXPECT_EQ(0, stat((Dir() + "/dberr.log").c_str(), &st));
  // LogLines reads "dberr.log" from the current folder, so the test has to return to the data
  // folder first.
  ASSERT_EQ(0, chdir(Dir().c_str()));
  EXPECT_NE(LogLines().back().find("a line"), std::string::npos);
}

}  // namespace
