// The record-file reader over databases the sqlite3 tool made: each query's
// rows and bounds, the answers of a closed reader, failures that leave one
// "dberr.log" line and a usable reader, rows that do not fit, and the
// compaction on the connection's worker.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "Replon/recorddb/FileRecordQuery.h"
#include "Replon/tests/recorddb/RecordDbFixture.h"
#include "base/wxutil_linux.h"
#include "clientkit/platform/MessageBus.h"

namespace {

using replon::CDateTime;
using replon::FileRecordQuery;
using replon::RecordBasket;

class FileRecordDb : public recorddbtest::InTempDir {
 protected:
  bool Open(FileRecordQuery& q) {
    return q.Open(replon::kFileRecordDsn, replon::kFileRecordFile, "test", nullptr) == 1;
  }

  static std::vector<std::string> Names(FileRecordQuery& q, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      RecordBasket r;
      EXPECT_EQ(1, q.GetRecord(i, r));
      names.push_back(r.FileName);
    }
    return names;
  }
};

const char kPaths[] = "INSERT INTO FilePath VALUES(1,'/data/a');INSERT INTO FilePath VALUES(2,'##Backup##');";

TEST_F(FileRecordDb, AFileNameWithAQuoteFindsExactlyThatRow) {
  MakeRecordDb(std::string(kPaths) + Row(1, "a''b.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(2, "ab.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(3, "a''''b.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0));
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  int count = -1;
  ASSERT_EQ(1, q.QueryByFileName("a'b.dat", count));
  ASSERT_EQ(1, count);
  RecordBasket r;
  ASSERT_EQ(1, q.GetRecord(0, r));
  EXPECT_STREQ("a'b.dat", r.FileName);
  EXPECT_STREQ("/data/a", r.FilePathName);
  EXPECT_EQ(CDateTime(2008, 5, 2, 10, 5, 0), static_cast<const ::CDateTime&>(r.end));
  EXPECT_EQ(0, q.GetRecord(1, r));
  // A name that would widen a pasted condition is only a name.
  ASSERT_EQ(1, q.QueryByFileName("x' OR '1'='1", count));
  EXPECT_EQ(0, count);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(FileRecordDb, ATimeRangeTakesRecordsThatEndStartOrSpanInIt) {
  MakeRecordDb(std::string(kPaths) + Row(1, "late.dat", 1, 3, 0, "2008-05-02 11:00:00", 500, "2008-05-02 11:10:00", 0) +
               Row(2, "inside.dat", 1, 3, 0, "2008-05-02 10:59:00", 0, "2008-05-02 11:20:00", 0) +
               Row(3, "ends.dat", 1, 3, 0, "2008-05-02 09:30:00", 0, "2008-05-02 10:00:00", 0) +
               Row(4, "spans.dat", 1, 3, 0, "2008-05-02 09:00:00", 0, "2008-05-02 12:00:00", 0) +
               Row(5, "other-camera.dat", 1, 4, 0, "2008-05-02 10:10:00", 0, "2008-05-02 10:20:00", 0) +
               Row(6, "other-sub.dat", 1, 3, 1, "2008-05-02 10:10:00", 0, "2008-05-02 10:20:00", 0) +
               Row(7, "before.dat", 1, 3, 0, "2008-05-02 09:00:00", 0, "2008-05-02 09:59:59", 999));
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  int count = -1;
  replon::RecordTimeFilter f;
  f.camera = 3;
  f.subIndex = 0;
  f.start = CDateTime(2008, 5, 2, 10, 0, 0);
  f.end = CDateTime(2008, 5, 2, 11, 0, 0);
  f.count = &count;
  ASSERT_EQ(1, q.QueryByTime(f));
  ASSERT_EQ(3, count);
  EXPECT_EQ((std::vector<std::string>{"spans.dat", "ends.dat", "inside.dat"}), Names(q, count));
  RecordBasket r;
  ASSERT_EQ(1, q.GetRecord(2, r));
  EXPECT_EQ(3, r.CameraIndex);
  EXPECT_EQ(30, r.FrameRate);
  EXPECT_EQ(1000, r.FileSize);
  EXPECT_EQ(1800, r.VideoFrameCaptured);
}

TEST_F(FileRecordDb, TheBoundDateIsTheEndNotTheStart) {
  MakeRecordDb(std::string(kPaths) + Row(1, "a.dat", 1, 1, 0, "2008-05-01 08:00:00", 0, "2008-05-03 09:00:00", 0) +
               Row(2, "b.dat", 1, 1, 0, "2008-05-02 08:00:00", 0, "2008-05-02 09:00:00", 0) +
               Row(3, "c.dat", 1, 2, 0, "2008-05-01 09:00:00", 0, "2008-05-01 10:00:00", 0));
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  CDateTime t;
  ASSERT_EQ(1, q.QueryBoundRecordDate(t, 1, nullptr));
  EXPECT_EQ(CDateTime(2008, 5, 1, 10, 0, 0), static_cast<const ::CDateTime&>(t));
  const int one = 1;
  ASSERT_EQ(1, q.QueryBoundRecordDate(t, 1, &one));
  EXPECT_EQ(CDateTime(2008, 5, 2, 9, 0, 0), static_cast<const ::CDateTime&>(t));
  ASSERT_EQ(1, q.QueryBoundRecordDate(t, 0, &one));
  EXPECT_EQ(CDateTime(2008, 5, 3, 9, 0, 0), static_cast<const ::CDateTime&>(t));
  const int absent = 9;
  EXPECT_EQ(0, q.QueryBoundRecordDate(t, 1, &absent));
  EXPECT_EQ(2, q.QueryMaxFilePathId());
  EXPECT_EQ(2, q.QueryFilePathId("##Backup##"));
  EXPECT_EQ(-1, q.QueryFilePathId("/data/b"));
}

TEST_F(FileRecordDb, EmptyTablesAndAClosedReaderAnswerTheirValues) {
  MakeRecordDb("");
  FileRecordQuery closed;
  FileRecordQuery empty;
  ASSERT_TRUE(Open(empty));
  CDateTime t;
  int count = -7;
  replon::RecordTimeFilter f;
  f.count = &count;
  struct Case {
    const char* what;
    int closedValue, emptyValue;
    std::function<int(FileRecordQuery&)> run;
  } cases[] = {
      {"QueryMaxFilePathId", 0, 0, [](FileRecordQuery& q) { return q.QueryMaxFilePathId(); }},
      {"QueryFilePathId", 0, -1, [](FileRecordQuery& q) { return q.QueryFilePathId("/data/a"); }},
      {"QueryBoundRecordDate", 0, 0, [&](FileRecordQuery& q) { return q.QueryBoundRecordDate(t, 1, nullptr); }},
      {"QueryAll", 0, 1, [&](FileRecordQuery& q) { return q.QueryAll(count); }},
      {"QueryByTime", 0, 1, [&](FileRecordQuery& q) { return q.QueryByTime(f); }},
      {"QueryFilePath", 0, 1, [&](FileRecordQuery& q) { return q.QueryFilePath(count); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    count = -7;
    EXPECT_EQ(c.closedValue, c.run(closed));
    EXPECT_EQ(-7, count) << "a closed reader writes no count";
    EXPECT_EQ(c.emptyValue, c.run(empty));
  }
  EXPECT_EQ(0, closed.IsOpen());
  std::string path;
  EXPECT_EQ(0, empty.GetFilePath(-1, path));
  EXPECT_EQ(0, empty.GetFilePath(0, path));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(FileRecordDb, PathsAreReadBackByIndex) {
  MakeRecordDb(kPaths);
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  int count = 0;
  ASSERT_EQ(1, q.QueryFilePath(count));
  ASSERT_EQ(2, count);
  std::string path;
  EXPECT_EQ(0, q.GetFilePath(-1, path));
  EXPECT_EQ(0, q.GetFilePath(2, path));
  ASSERT_EQ(1, q.GetFilePath(1, path));
  EXPECT_EQ("##Backup##", path);
}

// Each failing query leaves exactly one line with its trace text and answers
// its failure value; the next query on the same reader works.
TEST_F(FileRecordDb, AFailingQueryLogsOneLineAndTheReaderStaysUsable) {
  ASSERT_EQ("", Sqlite(replon::kFileRecordFile,
                       "CREATE TABLE FilePath(FilePathId INTEGER, FilePathName TEXT);"
                       "INSERT INTO FilePath VALUES(4,'/data/a');"));
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  CDateTime t;
  int count = -7;
  struct Case {
    const char* trace;
    int failure;
    std::function<int()> run;
  } cases[] = {
      {"FileRecordQuery::Query no such table: Record", 0, [&] { return q.QueryAll(count); }},
      {"FileRecordQuery::QueryBoundRecordDate no such table: Record", 0,
       [&] { return q.QueryBoundRecordDate(t, 1, nullptr); }},
  };
  size_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    EXPECT_EQ(c.failure, c.run());
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(++lines, log.size());
    EXPECT_NE(std::string::npos, log.back().find(std::string("] ") + c.trace)) << log.back();
    EXPECT_EQ(4, q.QueryMaxFilePathId()) << "the reader is still usable";
  }
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, q.RecordCount());
  std::regex line(R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\] .*)");
  EXPECT_TRUE(std::regex_match(LogLines().front(), line)) << LogLines().front();
}

// A file with a good header whose pages are damaged opens; queries that
// reach the damage fail with their line and value, the rest still answer.
TEST_F(FileRecordDb, ACorruptFileFailsItsQueriesOneLineEach) {
  MakeRecordDb(std::string(kPaths) + Row(1, "a.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0));
  const std::string pages =
      Sqlite(replon::kFileRecordFile, "SELECT rootpage FROM sqlite_master WHERE name='Record'; PRAGMA page_size;");
  int root = 0, size = 0;
  ASSERT_EQ(2, sscanf(pages.c_str(), "%d %d", &root, &size));
  {
    std::fstream f(replon::kFileRecordFile, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(root - 1) * size);
    f.write(std::string(static_cast<size_t>(size), '\xA5').data(), size);
  }
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  int count = -7;
  EXPECT_EQ(0, q.QueryAll(count));
  EXPECT_EQ(0, count);
  CDateTime t;
  EXPECT_EQ(0, q.QueryBoundRecordDate(t, 0, nullptr));
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(2u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("FileRecordQuery::Query ")) << log[0];
  EXPECT_NE(std::string::npos, log[1].find("FileRecordQuery::QueryBoundRecordDate ")) << log[1];
  EXPECT_EQ(1, q.QueryFilePath(count));
  EXPECT_EQ(2, count);
}

TEST_F(FileRecordDb, AFileThatIsNoDatabaseDoesNotOpen) {
  ASSERT_TRUE(vigiltest::WriteFile(replon::kFileRecordFile, "Standard Jet DB\n not ours"));
  FileRecordQuery q;
  EXPECT_FALSE(Open(q));
  int count = -7;
  EXPECT_EQ(0, q.QueryAll(count));
  EXPECT_EQ(-7, count);
}

// Rows whose texts do not fit their fields or whose dates do not parse are
// left out, each with a line; the others are kept in order. Numbers that
// are no numbers read as 0.
TEST_F(FileRecordDb, RowsThatDoNotFitAreSkippedWithALine) {
  const std::string longPath(300, 'p');
  MakeRecordDb(std::string(kPaths) + "INSERT INTO FilePath VALUES(3,'" + longPath + "');" +
               Row(1, "ok-first.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(2, std::string(32, 'n'), 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(3, "long-path.dat", 3, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(4, "month13.dat", 1, 1, 0, "2008-13-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(5, "slashes.dat", 1, 1, 0, "2008/05/02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               Row(6, "signed.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 1-:05:00", 0) +
               Row(7, std::string(31, 'k'), 1, 1, 0, "2008-05-02", 0, "2008-05-02 10:05:00", 999) +
               "INSERT INTO Record VALUES(8,'typed.dat',1,'abc',X'00',30,'2008-05-02 10:00:00',0,"
               "'2008-05-02 10:05:00',0,1,60,'3000000000x',NULL,0,0,0,0);");
  FileRecordQuery q;
  ASSERT_TRUE(Open(q));
  int count = 0;
  ASSERT_EQ(1, q.QueryAll(count));
  EXPECT_EQ((std::vector<std::string>{"ok-first.dat", std::string(31, 'k'), "typed.dat"}), Names(q, count));
  EXPECT_EQ(5u, LogLines().size());
  RecordBasket r;
  ASSERT_EQ(1, q.GetRecord(1, r));
  EXPECT_EQ(CDateTime(2008, 5, 2, 0, 0, 0), static_cast<const ::CDateTime&>(r.start));
  EXPECT_EQ(CDateTime(2008, 5, 2, 10, 5, 0, 999), static_cast<const ::CDateTime&>(r.end));
  ASSERT_EQ(1, q.GetRecord(2, r));
  EXPECT_EQ(0, r.CameraIndex);
  EXPECT_EQ(0, r.CameraSubIndex);
  EXPECT_EQ(static_cast<int>(3000000000u), r.FileSize);
  EXPECT_EQ(0, r.VideoFrameCaptured);
}

TEST(SqlDateTime, OnlyTheTwoFormsParse) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2008-05-02 10:00:01", true},
      {"2008-05-02", true},
      {"2008-05-02 10:00", false},
      {"2008/05/02", false},
      {"2008-05-02T10:00:01", true},
      {"2008-13-02", false},
      {"", false},
      {"20080502", false},
      {"2008-05-02 10-00-01", false},
      {"2008-+5-02", false},
  };
  for (const Case& c : cases) {
    CDateTime t;
    EXPECT_EQ(c.ok, replon::ParseSqlDateTime(c.text, t)) << c.text;
  }
  CDateTime t;
  ASSERT_TRUE(replon::ParseSqlDateTime("2008-05-02 10:00:01", t));
  EXPECT_EQ(CDateTime(2008, 5, 2, 10, 0, 1), static_cast<const ::CDateTime&>(t));
}

// A reader whose worker can be held, to show where the compaction runs.
class HeldReader : public FileRecordQuery {
 public:
  static constexpr UINT kHold = 2000;
  ::CQvEvent held{FALSE}, release{FALSE};
  void OnThreadMessage(UINT message, intptr_t) override {
    if (message != kHold) return;
    held.Set();
    release.Wait(INFINITE);
  }
};

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(FileRecordDb, CompactionRunsOnTheWorkerAndTheDatabaseOpensAgain) {
  // Deleted rows leave free pages that a compaction gives back.
  MakeRecordDb(std::string(kPaths) + Row(1, "a.dat", 1, 1, 0, "2008-05-02 10:00:00", 0, "2008-05-02 10:05:00", 0) +
               "CREATE TABLE Padding(x); INSERT INTO Padding VALUES(randomblob(400000)); DROP TABLE Padding;");
  const off_t before = FileSize(replon::kFileRecordFile);
  HeldReader q;
  ASSERT_TRUE(Open(q));
  ASSERT_TRUE(clientkit::PostThreadMessage(q.GetThreadId(), HeldReader::kHold, 0, 0));
  ASSERT_TRUE(q.held.Wait(10000));
  EXPECT_EQ(1, q.Compact()) << "queued, not run on the caller";
  EXPECT_EQ(before, FileSize(replon::kFileRecordFile));
  q.release.Set();
  q.Sync();
  EXPECT_LT(FileSize(replon::kFileRecordFile), before / 2);
  int count = 0;
  ASSERT_EQ(1, q.QueryAll(count));
  EXPECT_EQ(1, count);

  // A compaction that cannot write its side file leaves the database as it
  // was, and open.
  ASSERT_EQ(0, mkdir("FileRecord.mdb.compact", 0700));
  ASSERT_TRUE(vigiltest::WriteFile("FileRecord.mdb.compact/keep", "x"));
  const off_t compacted = FileSize(replon::kFileRecordFile);
  EXPECT_EQ(1, q.Compact());
  q.Sync();
  EXPECT_EQ(compacted, FileSize(replon::kFileRecordFile));
  EXPECT_TRUE(vigiltest::FileExists("FileRecord.mdb.compact/keep"));
  ASSERT_EQ(1, q.QueryAll(count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, FileRecordQuery().Compact()) << "a closed reader queues nothing";
}

}  // namespace
