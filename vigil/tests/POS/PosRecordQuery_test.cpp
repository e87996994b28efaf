// The POS record reader on files written by the writer (and, for rows the
// writer cannot make, by the sqlite3 tool): the combined condition, LIKE's
// case and wildcards, inclusive bounds, rows that accumulate, files without
// the table or that are no database, and the id query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "POS/PosRecord.h"
#include "POS/PosRecordQuery.h"
#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "core/SQLiteUtil.h"
#include "support/TestRoot.h"

namespace {

// Writes rows through PosRecord, reads them back through PosRecordQuery, and checks counts, order
// and field values. The fixture prepares an empty folder, WriteDay fills its database with eight
// rows around one day, and Texts walks the results by index and joins their descriptions into one
// string. A query object is opened first and then keeps its rows over later Query calls, so the
// case tables take a new object for each row. Rows with NULL columns are put in as SQL through the
// sqlite3 tool.
int CountLinesOf(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and record
// ids begin at 0 again.
class PosRecordQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_root.Path("/day");
    // SQLite creates a missing database file but not a missing folder, so the folder has to be
    // there before a writer opens.
    vigiltest::MakeDirs(m_dir);
    m_file = m_dir + "/PosRecord.db";
  }
  static CDateTime At(int d, int h, int m, int s) { return CDateTime(2024, 1, d, h, m, s); }
  // Rows of 31 January 2024 (and one of the 30th and one of 1 February).
  void WriteDay() {
    PosRecord w;
    // A failed ASSERT leaves WriteDay alone; the calling test is marked as failed but carries on.
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    struct Row {
      CDateTime t;
      DWORD pos;
      const char* text;
    };
    // The first and last rows lie one second outside 31 January, and the rows at 00:00:00 and
    // 23:59:59 lie just inside it. In this order they get the ids 0 to 7, on which the expected
    // orders below rest.
    for (const Row& r :
         {Row{At(30, 23, 59, 59), 3, "VOID before"}, Row{At(31, 0, 0, 0), 3, "item VOID 1"},
          Row{At(31, 8, 0, 0), 5, "Void line"}, Row{At(31, 9, 0, 0), 4, "VOID other till"},
          Row{At(31, 10, 0, 0), 5, "coffee 2.50"}, Row{At(31, 11, 0, 0), 3, "50%_off O'Brien; x"},
          Row{At(31, 23, 59, 59), 5, "void at the end"}, Row{CDateTime(2024, 2, 1, 0, 0, 0), 3, "VOID after"}}) {
      ASSERT_TRUE(w.InsertPosRecord(r.t, r.pos, r.text, 65001, "10002"));
    }
  }
  // The descriptions of a query, one per line, and its count.
  static std::string Texts(PosRecordQuery& q, int from = 0) {
    std::string out;
    PosRecordBasket b;
    // Relies on GetResult refusing the index after the last row. An empty description still gives
    // a line, so the number of lines equals the number of rows as long as no description holds a
    // line break.
    for (int i = from; q.GetResult(i, b); ++i) out += std::string(b.description) + "\n";
    return out;
  }

  vigiltest::CTestRoot m_root;
  std::string m_dir, m_file;
};

TEST_F(PosRecordQueryTest, CombinedConditionAndItsRows) {
  WriteDay();
  CDateTime start = At(31, 0, 0, 0), end = At(31, 23, 59, 59);
  // Times become fourteen-digit numbers, year first, so comparing numbers compares times. The
  // brackets around the ids are needed because AND binds tighter than OR in SQL. The keyword stays
  // a placeholder, to be bound later.
  EXPECT_EQ(
      "Description LIKE ? AND (PosID = 3 OR PosID = 5) AND LogTime >= 20240131000000 AND LogTime <= "
      "20240131235959",
      std::string(PosRecordQuery::CombinedWhere("VOID", {3, 5}, &start, &end)));
  EXPECT_EQ("", std::string(PosRecordQuery::CombinedWhere("", {}, nullptr, nullptr)));
  EXPECT_EQ("(PosID = 7) AND LogTime <= 20240131235959",
            std::string(PosRecordQuery::CombinedWhere("", {7}, nullptr, &end)));

  PosRecordQuery q;
  ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  int count = 0;
  // Of the eight rows, the first and last fail on time, "VOID other till" on its till 4, and the
  // coffee and "50%_off" rows on the keyword. That leaves the ids 1, 2 and 6.
  ASSERT_TRUE(q.Query("VOID", {3, 5}, &start, &end, count));
  // Case does not count; the row at 23:59:59 is inside.
  EXPECT_EQ(3, count);
  EXPECT_EQ("item VOID 1\nVoid line\nvoid at the end\n", Texts(q));
  PosRecordBasket b;
  // The index counts results, not record ids: result 0 is the row with Id 1.
  ASSERT_TRUE(q.GetResult(0, b));
  EXPECT_EQ(3u, b.pos_id);
  EXPECT_EQ(65001u, b.codepage);
  EXPECT_EQ("10002", std::string(b.camera_id));
  EXPECT_EQ(0, b.logTime.GetHour());
  EXPECT_EQ(31, b.logTime.GetDay());

  // Nothing given: every row in Id order.
  PosRecordQuery all;
  ASSERT_TRUE(all.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  ASSERT_TRUE(all.Query("", {}, nullptr, nullptr, count));
  EXPECT_EQ(8, count);
  ASSERT_TRUE(all.GetResult(7, b));
  EXPECT_EQ("VOID after", std::string(b.description));
}

TEST_F(PosRecordQueryTest, KeywordsMatchThroughLikeWithItsWildcards) {
  WriteDay();
  struct Case {
    const char* keyword;
    std::vector<DWORD> ids;
    const char* texts;
  };
  // The keyword is looked for anywhere in the text, and its own % and _ act as wildcards:
  // "coffee%50" spans " 2." and "V_ID 1" takes any character for the O. A lone % matches any text,
  // so the till number alone decides there. The quoted OR finds nothing, as it is compared as text
  // and not run as SQL.
  for (const Case& c : {
           Case{"void", {}, "VOID before\nitem VOID 1\nVoid line\nVOID other till\nvoid at the end\nVOID after\n"},
           Case{"V_ID 1", {}, "item VOID 1\n"},
           Case{"%", {4}, "VOID other till\n"},
           Case{"50%_off", {}, "50%_off O'Brien; x\n"},
           Case{"coffee%50", {}, "coffee 2.50\n"},
           Case{"O'Brien;", {}, "50%_off O'Brien; x\n"},
           Case{"x' OR '1'='1", {}, ""},
           Case{"\"", {}, ""},
       }) {
    SCOPED_TRACE(c.keyword);
    PosRecordQuery q;
    ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
    // Starts at -1 so that a Query which succeeds without setting the count cannot pass for one
    // that found nothing.
    int count = -1;
    ASSERT_TRUE(q.Query(c.keyword, c.ids, nullptr, nullptr, count));
    EXPECT_EQ(c.texts, Texts(q));
    EXPECT_EQ(CountLinesOf(c.texts), count);
  }
}

TEST_F(PosRecordQueryTest, RangesAndLongIdLists) {
  WriteDay();
  struct Case {
    const char* name;
    CDateTime start, end;
    int count;
  };
  // Equal bounds still find the row of that second, since both ends are inclusive. Bounds in
  // reverse order give an empty result and no error.
  for (const Case& c : {Case{"the day", At(31, 0, 0, 0), At(31, 23, 59, 59), 6},
                        Case{"one second", At(31, 23, 59, 59), At(31, 23, 59, 59), 1},
                        Case{"end before start", At(31, 12, 0, 0), At(31, 8, 0, 0), 0}}) {
    SCOPED_TRACE(c.name);
    CDateTime start = c.start, end = c.end;
    PosRecordQuery q;
    ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
    int count = -1;
    ASSERT_TRUE(q.Query("", {}, &start, &end, count));
    EXPECT_EQ(c.count, count);
  }
  // Past SQLite's limit of nested ORs; the highest id as the writer stores
  // it.
  std::vector<DWORD> ids;
  // 3000 ids without a row come first and the two real ones last, so a list cut short would lose
  // the rows that are expected. SQLite's default limit on expression depth is 1000.
  for (DWORD i = 100; i < 3100; ++i) ids.push_back(i);
  ids.push_back(4);
  {
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    // With all 32 bits set, this id is -1 when taken as signed. The condition must spell it the
    // way the writer stored it, or the row is missed.
    ASSERT_TRUE(w.InsertPosRecord(At(31, 12, 0, 0), 0xFFFFFFFFu, "highest id", 0, ""));
  }
  ids.push_back(0xFFFFFFFFu);
  PosRecordQuery q;
  ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  int count = -1;
  ASSERT_TRUE(q.Query("", ids, nullptr, nullptr, count));
  EXPECT_EQ("VOID other till\nhighest id\n", Texts(q));
  PosRecordBasket b;
  ASSERT_TRUE(q.GetResult(1, b));
  EXPECT_EQ(0xFFFFFFFFu, b.pos_id);
  // A keyword takes another path through Query, so the long list is tried there too.
  PosRecordQuery k;
  ASSERT_TRUE(k.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  ASSERT_TRUE(k.Query("highest", ids, nullptr, nullptr, count));
  EXPECT_EQ("highest id\n", Texts(k));
}

TEST_F(PosRecordQueryTest, SecondQueryAppendsToTheFirst) {
  WriteDay();
  PosRecordQuery q;
  ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  int count = 0;
  ASSERT_TRUE(q.Query("", {3}, nullptr, nullptr, count));
  EXPECT_EQ(4, count);
  // Till 5 has three texts with an "o": "Void line", "coffee 2.50" and "void at the end". The
  // count is the running total, 4 + 3 = 7, not the number this call found.
  ASSERT_TRUE(q.Query("o", {5}, nullptr, nullptr, count));
  EXPECT_EQ(7, count);
  PosRecordBasket b;
  // Results 0 to 3 belong to the first query, so index 4 is the first row of the second.
  ASSERT_TRUE(q.GetResult(4, b));
  EXPECT_EQ("Void line", std::string(b.description));
  EXPECT_TRUE(q.GetResult(6, b));
  EXPECT_FALSE(q.GetResult(7, b));
  EXPECT_FALSE(q.GetResult(-1, b));
  PosInformation info;
  // The PosInformation overload refuses index 0 although seven records are held.
  EXPECT_FALSE(q.GetResult(0, info));
}

TEST_F(PosRecordQueryTest, FilesWithoutTheTableOrThatAreNoDatabase) {
  auto asserts = [] { return vigiltest::ReadFile(QvAssertLogPath()); };
  // Read-write opens a missing file: created, without a table.
  PosRecordQuery q;
  ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), FALSE));
  EXPECT_TRUE(vigiltest::FileExists(m_file));
  int count = 99;
  // TRUE does not mean that the count was written: it keeps its 99, so a caller has to set it
  // beforehand. With a keyword the same missing table gives FALSE.
  EXPECT_TRUE(q.Query("", {}, nullptr, nullptr, count));
  EXPECT_EQ(99, count);
  EXPECT_FALSE(q.Query("void", {}, nullptr, nullptr, count));
  EXPECT_EQ(99, count);

  // Read-only does not create.
  PosRecordQuery none;
  EXPECT_FALSE(none.OpenConnection("Other.db", m_dir.c_str(), TRUE));
  EXPECT_FALSE(vigiltest::FileExists(m_dir + "/Other.db"));

  // Longer than the 100 bytes of a SQLite header but without its opening text, so it is the
  // content that gets the file refused.
  ASSERT_TRUE(vigiltest::WriteFile(m_dir + "/Text.db", std::string(200, 'x')));
  for (BOOL readOnly : {TRUE, FALSE}) {
    // Taken anew for each mode, because the log has already grown in the first pass.
    const std::string before = asserts();
    PosRecordQuery text;
    EXPECT_FALSE(text.OpenConnection("Text.db", m_dir.c_str(), readOnly));
    EXPECT_NE(before, asserts());
    EXPECT_TRUE(text.Query("", {}, nullptr, nullptr, count));
    EXPECT_FALSE(text.Query("x", {}, nullptr, nullptr, count));
  }
  // Opening it for writing has not altered the file either.
  EXPECT_EQ(std::string(200, 'x'), vigiltest::ReadFile(m_dir + "/Text.db"));
}

TEST_F(PosRecordQueryTest, IdQueryFindsRowsOfTwoWritersAndNullTextsReadEmpty) {
  for (const char* text : {"first writer", "second writer"}) {
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", m_dir.c_str()));
    ASSERT_TRUE(w.InsertPosRecord(At(31, 8, 0, 0), 1, text, 0, ""));
  }
  // The second writer opened after the first had closed; ids stay unique
  // only per writer, so a second writer open at the same time repeats one.
  PosRecord a, b;
  // Both writers open before either inserts, so both see 1 as the highest id and give their first
  // row the id 2.
  ASSERT_TRUE(a.OpenConnection("PosRecord.db", m_dir.c_str()));
  ASSERT_TRUE(b.OpenConnection("PosRecord.db", m_dir.c_str()));
  ASSERT_TRUE(a.InsertPosRecord(At(31, 9, 0, 0), 1, "from a", 0, ""));
  ASSERT_TRUE(b.InsertPosRecord(At(31, 9, 0, 0), 1, "from b", 0, ""));
  // The values follow the column order Id, LogTime, PosId, CameraId, CodePage, Description. An
  // empty answer from the tool means that it printed no error.
  ASSERT_EQ("", dbtest::Sqlite(m_file,
                               "INSERT INTO PosRecord VALUES(9, 20240131100000, 2, NULL, NULL, NULL);"
                               "INSERT INTO PosRecord VALUES(10, 20240131110000, 2, NULL, NULL, 'keyed');"));

  PosRecordQuery q;
  ASSERT_TRUE(q.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  int count = 0;
  ASSERT_TRUE(q.Query(2, count));
  EXPECT_EQ(2, count);
  EXPECT_EQ("from a\nfrom b\n", Texts(q));
  // Adds one row to the two already held, which makes the count 3 and puts the row with NULL texts
  // at index 2.
  ASSERT_TRUE(q.Query(9, count));
  ASSERT_EQ(3, count);
  PosRecordBasket row;
  ASSERT_TRUE(q.GetResult(2, row));
  EXPECT_EQ("", std::string(row.description));
  EXPECT_EQ("", std::string(row.camera_id));
  EXPECT_EQ(0u, row.codepage);
  EXPECT_EQ(10, row.logTime.GetHour());
  // The keyword path reads its columns by position: null ones read empty.
  PosRecordQuery k;
  ASSERT_TRUE(k.OpenConnection("PosRecord.db", m_dir.c_str(), TRUE));
  // Both rows added by hand have till 2, but the one with Id 9 has no description to match, so Id
  // 10 is left.
  ASSERT_TRUE(k.Query("%", {2}, nullptr, nullptr, count));
  ASSERT_EQ(1, count);  // LIKE never matches NULL
  ASSERT_TRUE(k.GetResult(0, row));
  EXPECT_EQ("keyed", std::string(row.description));
  EXPECT_EQ("", std::string(row.camera_id));
  EXPECT_EQ(0u, row.codepage);
  EXPECT_EQ(11, row.logTime.GetHour());
}

}  // namespace
