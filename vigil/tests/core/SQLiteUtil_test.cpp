#include "core/SQLiteUtil.h"

#include <gtest/gtest.h>

#include <string>

#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace {

TEST(SQLiteUtil, DateTimeForms) {
  CDateTime t(2009, 3, 15, 12, 34, 56, 0, 0, 0);
  EXPECT_EQ(FormatDateTimeLL(t), 20090315123456LL);
  EXPECT_EQ(FormatDateTimeString(t), "20090315@12:34:56");

  QvString number("20090315123456");
  EXPECT_EQ(GetDateTimeFromLONGLONGString(number), t);
  QvString text("20090315@12:34:56");
  EXPECT_EQ(GetDateTimeFromString(text), t);
  char date[] = "2009-03-15";
  char time[] = "12:34:56";
  EXPECT_EQ(GetDateTimeFromString(date, time), t);

  CDateTime bad;
  bad.SetStatus(CDateTime::invalid);
  EXPECT_EQ(FormatDateTimeLL(bad), -10101010101LL);
}

TEST(SQLiteUtil, ParsersFillMissingFieldsAndRefuseBadOnes) {
  struct Case {
    const char* text;
    bool valid;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {"20090315", true, 2009, 3, 15, 0, 0, 0},        // no time: midnight
      {"20090315@07", true, 2009, 3, 15, 7, 0, 0},     // minutes and seconds missing
      {"20091315@00:00:00", false, 0, 0, 0, 0, 0, 0},  // month 13
      {"", false, 0, 0, 0, 0, 0, 0},                   // month 0
  };
  for (const Case& c : cases) {
    QvString text(c.text);
    CDateTime t = GetDateTimeFromString(text);
    EXPECT_EQ(t.GetStatus() == CDateTime::valid, c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(t, CDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0, 0, 0)) << c.text;
  }
  QvString junk("not a number");
  EXPECT_NE(GetDateTimeFromLONGLONGString(junk).GetStatus(), CDateTime::valid);
}

TEST(SQLiteUtil, DatabasePathJoin) {
  EXPECT_EQ(JoinDatabasePath("a.db", nullptr), "a.db");
  EXPECT_EQ(JoinDatabasePath("a.db", "/x/"), "/x/a.db");
  EXPECT_EQ(JoinDatabasePath("a.db", "/x"), "/x/a.db");
}

TEST(SQLiteUtil, ExecuteSQLReportsFailures) {
  vigiltest::CTestRoot root;
  EXPECT_EQ(ExecuteSQL(nullptr, "SELECT 1;", "NoDatabase", nullptr, nullptr), SQLITE_ERROR);
  EXPECT_EQ(vigiltest::ReadFile(QvAssertLogPath()), "");

  sqlite3* db = nullptr;
  ASSERT_EQ(QvOpenDatabase(root.Path("/tmp/x.db").c_str(), SQLITE_OPEN_WRITER_FLAGS, &db, "Open"), SQLITE_OK);
  int rows = 0;
  auto count = [](void* p, int, char**, char**) -> int {
    ++*static_cast<int*>(p);
    return 0;
  };
  EXPECT_EQ(ExecuteSQL(db, "SELECT 1 UNION SELECT 2;", "Rows", count, &rows), SQLITE_OK);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(ExecuteSQL(db, "SELECT * FROM Missing;", "CreateTable:Missing", nullptr, nullptr), SQLITE_ERROR);
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(log.find("sql=CreateTable:Missing"), std::string::npos) << log;
  EXPECT_NE(log.find("no such table: Missing"), std::string::npos) << log;
  sqlite3_close(db);

  // A file that cannot be opened leaves no handle behind.
  EXPECT_NE(QvOpenDatabase(root.Path("/no/such/dir/x.db").c_str(), SQLITE_OPEN_WRITER_FLAGS, &db, "Open"), SQLITE_OK);
  EXPECT_EQ(db, nullptr);
}

}  // namespace
