#include "core/QvEventLog.h"

#include <gtest/gtest.h>

#include <string>

#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "core/SQLiteUtil.h"
#include "support/TestRoot.h"

namespace {

const CDateTime kTime(2009, 3, 15, 12, 0, 0, 0, 0, 0);

class EventLogStore : public ::testing::Test {
 protected:
  void SetUp() override { m_file = m_root.Path("/mnt/HD/HD_a2/VIDEODATA/EventLog.db"); }
  void TearDown() override { SetSQLiteBusyTimeoutMs(SQLITE_BUSY_TIMEOUT_DEFAULT_MS); }
  std::string Rows() { return dbtest::Sqlite(m_file, "SELECT * FROM EventLog ORDER BY Id;"); }
  std::string AssertLog() { return vigiltest::ReadFile(QvAssertLogPath()); }

  vigiltest::CTestRoot m_root;
  std::string m_file;
};

TEST_F(EventLogStore, NewFileHasTheTableAndRowsCountFromZero) {
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection("EventLog.db", m_root.Path("/mnt/HD/HD_a2/VIDEODATA/").c_str()));
  EXPECT_EQ(log.GetEventLogNextInsertId(), 0);
  EXPECT_EQ(dbtest::Sqlite(m_file, ".schema"),
            "CREATE TABLE EventLog(Id INTEGER, LogTime LONGLONG, ChannelIndex INTEGER, CameraId INTEGER, "
            "EventNumber INTEGER, Description TEXT);\n");
  EXPECT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "Camera 1 motion detected"));
  EXPECT_TRUE(log.InsertEvent(50, kTime, 2, 10002, nullptr));
  EXPECT_TRUE(log.InsertEvent(200, kTime, 1, 10001, ""));
  EXPECT_EQ(Rows(),
            "0|20090315120000|0|10000|0|Camera 1 motion detected\n"
            "1|20090315120000|2|10002|50|\n"
            "2|20090315120000|1|10001|200|\n");
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT count(*) FROM EventLog WHERE Description IS NULL;"), "2\n");
}

TEST_F(EventLogStore, IdsContinueAfterReopening) {
  {
    CQvEventLog log;
    ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
    log.SetEventLogNextInsertId(41);
    ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "x"));
  }
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection("EventLog.db", m_root.Path("/mnt/HD/HD_a2/VIDEODATA").c_str()));
  EXPECT_EQ(log.GetEventLogNextInsertId(), 42);
  ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "y"));
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT Id FROM EventLog ORDER BY Id;"), "41\n42\n");
}

TEST_F(EventLogStore, TextsAreStoredAsTheyAre) {
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  const std::string texts[] = {"it's \"quoted\"; DROP TABLE EventLog; --", "100% _wild_ \\ back", "tab\tand\nline"};
  for (const std::string& text : texts) ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, text.c_str()));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(m_file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Description FROM EventLog ORDER BY Id;", -1, &stmt, nullptr), SQLITE_OK);
  for (const std::string& text : texts) {
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), text);
  }
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(EventLogStore, InvalidTimeIsReportedAndStored) {
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  CDateTime bad;
  bad.SetStatus(CDateTime::invalid);
  EXPECT_TRUE(log.InsertEvent(0, bad, 0, 10000, nullptr));
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT LogTime FROM EventLog;"), "-10101010101\n");
  EXPECT_NE(AssertLog(), "");
}

TEST_F(EventLogStore, RefusedRequests) {
  CQvEventLog closed;
  EXPECT_FALSE(closed.InsertEvent(0, kTime, 0, 10000, "x"));  // no database
  EXPECT_FALSE(closed.Insert(nullptr));
  EXPECT_FALSE(closed.HandleCustomCommand(7, nullptr));
  EXPECT_NE(AssertLog().find("unknown event log message 7"), std::string::npos);
  EXPECT_FALSE(closed.OpenConnection("x.db", m_root.Path("/no/such/folder").c_str()));
}

TEST_F(EventLogStore, TransactionCommitsItsRows) {
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  ASSERT_TRUE(log.InsertBegin());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(log.InsertEvent(0, kTime, i % 9, 10000 + i % 9, nullptr));
  ASSERT_TRUE(log.InsertEnd());
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT count(*), min(Id), max(Id) FROM EventLog;"), "1000|0|999\n");
}

TEST_F(EventLogStore, LockedFileFailsLoudlyAndLosesNoId) {
  SetSQLiteBusyTimeoutMs(100);
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "before"));
  {
    dbtest::CForeignLock lock(m_file, dbtest::CForeignLock::kWrite);
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(log.InsertEvent(0, kTime, 0, 10000, "while locked"));
    EXPECT_NE(AssertLog().find("locked"), std::string::npos) << AssertLog();
    EXPECT_EQ(log.GetEventLogNextInsertId(), 1);
  }
  // Once the other process lets go, the next row takes the id that was free.
  ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "after"));
  EXPECT_EQ(Rows(), "0|20090315120000|0|10000|0|before\n1|20090315120000|0|10000|0|after\n");
}

TEST_F(EventLogStore, LockReleasedWithinTheBusyTimeOutIsWaitedFor) {
  SetSQLiteBusyTimeoutMs(5000);
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  // The other process lets go 200 ms after taking the file; the insert waits.
  dbtest::CForeignLock lock(m_file, dbtest::CForeignLock::kWrite, 200);
  ASSERT_TRUE(lock.Held());
  EXPECT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "waited"));
  EXPECT_EQ(Rows(), "0|20090315120000|0|10000|0|waited\n");
}

TEST_F(EventLogStore, CommitBlockedByAReaderRollsBackAndSaysSo) {
  SetSQLiteBusyTimeoutMs(100);
  CQvEventLog log;
  ASSERT_TRUE(log.OpenConnection(m_file.c_str(), nullptr));
  ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "committed"));
  {
    dbtest::CForeignLock reader(m_file, dbtest::CForeignLock::kRead);
    ASSERT_TRUE(reader.Held());
    ASSERT_TRUE(log.InsertBegin());
    ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "staged 1"));
    ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "staged 2"));
    EXPECT_FALSE(log.InsertEnd());
    EXPECT_EQ(log.GetEventLogNextInsertId(), 1);
  }
  // The writer is usable again and the ids carry on without a gap.
  ASSERT_TRUE(log.InsertBegin());
  ASSERT_TRUE(log.InsertEvent(0, kTime, 0, 10000, "again"));
  ASSERT_TRUE(log.InsertEnd());
  EXPECT_EQ(dbtest::Sqlite(m_file, "SELECT Id, Description FROM EventLog ORDER BY Id;"), "0|committed\n1|again\n");
}

}  // namespace
