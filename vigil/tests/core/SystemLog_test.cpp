#include "core/SystemLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "core/SQLiteUtil.h"
#include "core/SystemLogQuery.h"
#include "support/TestRoot.h"

namespace {

// The day's database, as the record store names it.
class SystemLogDay : public ::testing::Test {
 protected:
  void SetUp() override {
    m_day = m_root.Path("/mnt/HD/HD_a2/VIDEODATA/20100504");
    vigiltest::MakeDirs(m_day);
    m_file = m_day + "/SystemLog.db";
  }
  void TearDown() override { SetSQLiteBusyTimeoutMs(SQLITE_BUSY_TIMEOUT_DEFAULT_MS); }

  // Every row of the file through a fresh reader.
  std::vector<SystemLogBasket> ReadAll(const SystemLogFilter& filter = SystemLogFilter()) {
    CSystemLogQuery query;
    EXPECT_TRUE(query.OpenConnection("SystemLog.db", m_day.c_str(), TRUE));
    int count = 0;
    EXPECT_TRUE(query.Query(filter, count));
    std::vector<SystemLogBasket> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_TRUE(query.GetResult(i, rows[static_cast<size_t>(i)]));
    return rows;
  }
  std::string AssertLog() { return vigiltest::ReadFile(QvAssertLogPath()); }

  vigiltest::CTestRoot m_root;
  std::string m_day;
  std::string m_file;
};

CDateTime At(int hour, int minute, int second) { return CDateTime(2010, 5, 4, hour, minute, second, 0, 0, 0); }

TEST_F(SystemLogDay, InsertAndQueryTheDay) {
  CSystemLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  EXPECT_TRUE(log.IsTheSameDBFile(QvString(m_file)));
  EXPECT_EQ(dbtest::Sqlite(m_file, ".schema"),
            "CREATE TABLE SysLog(Id INTEGER, LogTime LONGLONG, EventNumber INTEGER, EventString TEXT, "
            "Param1 INTEGER, Param2 INTEGER, Param3 INTEGER, Param4 INTEGER, Param5 INTEGER);\n");
  ASSERT_TRUE(log.InsertBackup("admin,backup of channel 1", At(8, 0, 5)));
  ASSERT_TRUE(log.InsertExportVideo("admin,export of channel 2", At(9, 30, 0)));
  SystemLogBasket custom;
  custom.logTime = At(10, 0, 0);
  custom.eventNumber = SystemLogNumber::kSYSTEM_LOG_NUMBER_USER_LOGIN;
  strcpy(custom.eventString, "login");
  custom.eventParam[0] = 7;
  custom.eventParam[4] = 9;
  ASSERT_TRUE(log.Insert(&custom));

  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT * FROM SysLog ORDER BY Id;"),
            "0|20100504080005|35|admin,backup of channel 1|-1|-1|-1|-1|-1\n"
            "1|20100504093000|34|admin,export of channel 2|-1|-1|-1|-1|-1\n"
            "2|20100504100000|3|login|7|-1|-1|-1|9\n");

  std::vector<SystemLogBasket> rows = ReadAll();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].logTime, At(8, 0, 5));
  EXPECT_EQ(rows[0].eventNumber, SystemLogNumber::kSYSTEM_LOG_NUMBER_BACKUP);
  EXPECT_STREQ(rows[0].eventString, "admin,backup of channel 1");
  EXPECT_EQ(rows[1].eventNumber, SystemLogNumber::kSYSTEM_LOG_NUMBER_EXPORT_VIDEO);
  EXPECT_EQ(rows[2].eventParam[0], 7);
  EXPECT_EQ(rows[2].eventParam[1], -1);
  EXPECT_EQ(rows[2].eventParam[4], 9);
}

TEST_F(SystemLogDay, IdsContinueAfterReopening) {
  ASSERT_EQ(dbtest::Sqlite(m_file,
                           "CREATE TABLE SysLog(Id INTEGER, LogTime LONGLONG, EventNumber INTEGER, EventString TEXT, "
                           "Param1 INTEGER, Param2 INTEGER, Param3 INTEGER, Param4 INTEGER, Param5 INTEGER);"
                           "INSERT INTO SysLog VALUES(41, 20100504080000, 35, 'old', -1, -1, -1, -1, -1);"),
            "");
  CSystemLog log;
  ASSERT_TRUE(log.OpenConnection("SystemLog.db", (m_day + "/").c_str()));
  ASSERT_TRUE(log.InsertBackup("new", At(8, 1, 0)));
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT Id, EventString FROM SysLog ORDER BY Id;"), "41|old\n42|new\n");
}

TEST_F(SystemLogDay, TextsAreKeptExactlyUpToTheirLimit) {
  CSystemLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  const std::string quoted = "user \"a\",it's; DROP TABLE SysLog; --";
  const std::string exact(299, 'x');
  const std::string tooLong(400, 'y');
  ASSERT_TRUE(log.InsertBackup(quoted.c_str(), At(8, 0, 0)));
  ASSERT_TRUE(log.InsertBackup(exact.c_str(), At(8, 0, 1)));
  ASSERT_TRUE(log.InsertBackup(tooLong.c_str(), At(8, 0, 2)));
  std::vector<SystemLogBasket> rows = ReadAll();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(std::string(rows[0].eventString), quoted);
  EXPECT_EQ(std::string(rows[1].eventString), exact);
  EXPECT_EQ(std::string(rows[2].eventString), tooLong.substr(0, 299));
}

TEST_F(SystemLogDay, TypedQueriesBindTheirValues) {
  CSystemLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  ASSERT_TRUE(log.InsertBackup("cam 1 backup", At(8, 0, 0)));
  ASSERT_TRUE(log.InsertExportVideo("cam 2 export 100%", At(9, 0, 0)));
  ASSERT_TRUE(log.InsertBackup("cam 3 backup's copy", At(10, 0, 0)));
  ASSERT_TRUE(log.InsertExportVideo("cam 4 export", At(11, 0, 0)));

  CDateTime from = At(9, 0, 0);
  CDateTime to = At(10, 0, 0);
  LONG backup = SystemLogNumber::kSYSTEM_LOG_NUMBER_BACKUP;
  struct Case {
    const char* name;
    SystemLogFilter filter;
    std::vector<std::string> texts;
  };
  // Each case built in place: GCC 12 at -O2 misreads a filter copied from a
  // braced temporary as uninitialised.
  std::vector<Case> cases;
  auto add = [&cases](const char* name, std::vector<std::string> texts) -> SystemLogFilter& {
    cases.emplace_back();
    cases.back().name = name;
    cases.back().texts = std::move(texts);
    return cases.back().filter;
  };
  SystemLogFilter& range = add("time range", {"cam 2 export 100%", "cam 3 backup's copy"});
  range.pStartTime = &from;
  range.pEndTime = &to;
  add("event number", {"cam 1 backup", "cam 3 backup's copy"}).pEventNumber = &backup;
  add("keyword", {"cam 3 backup's copy"}).sKeyWord = "'s c";
  add("wildcard taken literally", {"cam 2 export 100%"}).sKeyWord = "0%";
  add("injection matches nothing", {}).sKeyWord = "' OR '1'='1";
  SystemLogFilter& all = add("all conditions", {"cam 3 backup's copy"});
  all.pStartTime = &from;
  all.pEventNumber = &backup;
  all.sKeyWord = "backup";
  all.bOrderByTime = TRUE;
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const SystemLogBasket& row : ReadAll(c.filter)) texts.push_back(row.eventString);
    EXPECT_EQ(texts, c.texts) << c.name;
  }
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT count(*) FROM SysLog;"), "4\n");
}

TEST_F(SystemLogDay, ReaderEdgeCases) {
  // A NULL parameter keeps -1; an unknown column is reported and skipped.
  ASSERT_EQ(dbtest::Sqlite(m_file,
                           "CREATE TABLE SysLog(Id INTEGER, LogTime LONGLONG, EventNumber INTEGER, EventString TEXT, "
                           "Param1 INTEGER, Param2 INTEGER, Param3 INTEGER, Param4 INTEGER, Param5 INTEGER, "
                           "Extra TEXT);"
                           "INSERT INTO SysLog VALUES(0, 20100504080000, 35, 't', 1, 2, NULL, 4, 5, 'e');"),
            "");
  CSystemLogQuery query;
  ASSERT_TRUE(query.OpenConnection(m_file.c_str(), nullptr, TRUE));
  int count = 0;
  ASSERT_TRUE(query.QueryAll(count));
  ASSERT_EQ(count, 1);
  SystemLogBasket row;
  ASSERT_TRUE(query.GetResult(0, row));
  EXPECT_EQ(row.eventParam[1], 2);
  EXPECT_EQ(row.eventParam[2], -1);
  EXPECT_EQ(row.eventParam[3], 4);
  EXPECT_NE(AssertLog().find("unknown SysLog column Extra"), std::string::npos);

  // Out of range leaves the output as it was.
  SystemLogBasket untouched;
  strcpy(untouched.eventString, "keep");
  EXPECT_FALSE(query.GetResult(-1, untouched));
  EXPECT_FALSE(query.GetResult(1, untouched));
  EXPECT_STREQ(untouched.eventString, "keep");

  // Rows accumulate over queries on one object.
  ASSERT_TRUE(query.QueryAll(count));
  EXPECT_EQ(count, 2);
}

TEST_F(SystemLogDay, FileWithoutTableFailsTheQuery) {
  CSystemLogQuery query;
  ASSERT_TRUE(query.OpenConnection(m_file.c_str(), nullptr, FALSE));  // creates an empty file
  int count = 17;
  EXPECT_FALSE(query.QueryAll(count));
  EXPECT_EQ(count, 17);
  EXPECT_NE(AssertLog().find("no such table: SysLog"), std::string::npos);

  CSystemLogQuery missing;
  EXPECT_FALSE(missing.OpenConnection("none.db", m_day.c_str(), TRUE));
  EXPECT_FALSE(missing.QueryAll(count));
}

TEST_F(SystemLogDay, LockedFileFailsLoudlyAndKeepsTheId) {
  SetSQLiteBusyTimeoutMs(100);
  CSystemLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  {
    dbtest::CForeignLock lock(m_file, dbtest::CForeignLock::kWrite);
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(log.InsertBackup("lost?", At(8, 0, 0)));
    EXPECT_NE(AssertLog().find("InsertSystemLogHandler"), std::string::npos);

    // A reader waits the same bounded time, then fails.
    CSystemLogQuery query;
    ASSERT_TRUE(query.OpenConnection(m_file.c_str(), nullptr, TRUE));
    int count = 0;
    EXPECT_FALSE(query.QueryAll(count));
  }
  ASSERT_TRUE(log.InsertBackup("after", At(8, 0, 1)));
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT Id, EventString FROM SysLog;"), "0|after\n");
}

TEST_F(SystemLogDay, RefusedRequests) {
  CSystemLog log;
  EXPECT_FALSE(log.OpenConnection("SystemLog.db", m_root.Path("/no/such/day").c_str()));
  EXPECT_FALSE(log.InsertBackup("x", At(8, 0, 0)));
  EXPECT_FALSE(log.HandleCustomCommand(3, nullptr));
  EXPECT_FALSE(log.HandleCustomCommand(0, nullptr));
  EXPECT_NE(AssertLog().find("unknown system log message 3"), std::string::npos);
}

}  // namespace
