// The local record index and its search: the index the control keeps (never
// filled, never ready), and one a test fills through the fill contract:
// which days a search loads, which records overlap the range, the order of
// the results and the day lookup over many days.
#include <gtest/gtest.h>

#include <thread>

#include "Replon/recorddb/QvDb.h"
#include "clientkit/tests/support/TempFolder.h"
#include "support/TestRoot.h"

namespace {

using clientkit::CDateTime;
using replon::CQvDb;
using replon::CQvFileRecordQuery;
using replon::LocalRecordFile;
using replon::LocalRecordFilter;

TEST(LocalIndex, TheControlsIndexIsNeverReady) {
  CQvDb db(1);
  CQvFileRecordQuery q(&db);
  EXPECT_EQ(0, q.IsDbReady());
  int count = 42;
  LocalRecordFilter f;
  f.camera = 3;
  f.start = CDateTime(2008, 5, 2, 0, 10, 0);
  f.end = CDateTime(2008, 5, 2, 1, 0, 0);
  f.count = &count;
  EXPECT_EQ(0, q.Query(f));
  EXPECT_EQ(42, count);
  LocalRecordFile r;
  EXPECT_EQ(0, q.GetRecord(0, r));
  EXPECT_EQ(0, db.LockDay(CDateTime(2008, 5, 2, 0, 0, 0)));
  EXPECT_EQ(0, db.UnlockDay(CDateTime(2008, 5, 2, 0, 0, 0)));
}

class FilledIndex : public ::testing::Test {
 protected:
  // One line of the camera's index of that day in folder root.
  void Add(const std::string& root, int y, int mo, int d, int camera, const std::string& line) {
    char index[64];
    snprintf(index, sizeof(index), "/%04d%02d%02d/C%05d.rcd", y, mo, d, camera);
    vigiltest::MakeDirs(root + std::string(index).substr(0, 9));
    const std::string path = root + index;
    ASSERT_TRUE(vigiltest::WriteFile(path, vigiltest::ReadFile(path) + line + "\r\n"));
  }
  static std::string Span(int camera, const std::string& from, const std::string& to, const std::string& name) {
    return std::to_string(camera) + "," + from + "," + to + "," + name;
  }
  void Fill(CQvDb& db, const std::vector<std::string>& roots) {
    db.FillCreateIndexLock();
    for (const std::string& r : roots) db.FillAddFolder(r);
    db.FillAddDay(CDateTime(2008, 5, 2, 0, 0, 0), 16);
    db.FillAddDay(CDateTime(2008, 4, 30, 0, 0, 0), 16);
    db.FillAddDay(CDateTime(2008, 5, 1, 0, 0, 0), 16);
    db.FillSetReady(1);
  }
  static std::vector<std::string> Names(const CQvFileRecordQuery& q, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      LocalRecordFile r;
      EXPECT_EQ(1, q.GetRecord(i, r));
      names.push_back(r.path.substr(r.path.rfind('/') + 1));
    }
    return names;
  }
  static LocalRecordFilter Range(int camera, int* count) {
    LocalRecordFilter f;
    f.camera = camera;
    f.start = CDateTime(2008, 5, 2, 0, 10, 0);
    f.end = CDateTime(2008, 5, 2, 1, 0, 0);
    f.count = count;
    return f;
  }

  clienttest::CTempFolder m_dir{"localindex"};
  std::string m_a = m_dir.Path() + "/a", m_b = m_dir.Path() + "/b";
};

TEST_F(FilledIndex, ASearchLoadsTheDayBeforeAndKeepsWhatOverlaps) {
  // Two days back: outside the days a search loads, even though it spans.
  Add(m_a, 2008, 4, 30, 3, Span(3, "2008/04/30,23:00:00.000", "2008/05/02,00:30:00.000", "23/two-days.dat"));
  Add(m_a, 2008, 5, 1, 3, Span(3, "2008/05/01,10:00:00.000", "2008/05/01,10:05:00.000", "10/morning.dat"));
  Add(m_a, 2008, 5, 1, 3, Span(3, "2008/05/01,23:50:00.000", "2008/05/02,00:20:00.000", "23/midnight.dat"));
  Add(m_a, 2008, 5, 2, 3, Span(3, "2008/05/02,00:00:00.000", "2008/05/02,00:10:00.000", "00/ends-at-start.dat"));
  Add(m_a, 2008, 5, 2, 3, Span(3, "2008/05/02,00:20:00.000", "2008/05/02,00:40:00.000", "00/inside.dat"));
  Add(m_a, 2008, 5, 2, 3, Span(3, "2008/05/02,01:00:00.000", "2008/05/02,01:30:00.000", "01/starts-at-end.dat"));
  Add(m_a, 2008, 5, 2, 3, Span(3, "2008/05/02,01:00:00.001", "2008/05/02,01:20:00.000", "01/after.dat"));
  Add(m_a, 2008, 5, 2, 3, Span(3, "2008/05/02,00:05:00.000", "2008/05/02,00:09:59.999", "00/before.dat"));
  Add(m_a, 2008, 5, 2, 17, Span(17, "2008/05/02,00:20:00.000", "2008/05/02,00:40:00.000", "00/cam17.dat"));
  CQvDb db;
  Fill(db, {m_a});
  CQvFileRecordQuery q(&db);
  EXPECT_EQ(1, q.IsDbReady());
  int count = -1;
  ASSERT_EQ(1, q.Query(Range(3, &count)));
  EXPECT_EQ((std::vector<std::string>{"ends-at-start.dat", "midnight.dat", "inside.dat", "starts-at-end.dat"}),
            Names(q, count));
  LocalRecordFile r;
  ASSERT_EQ(1, q.GetRecord(1, r));
  EXPECT_EQ(m_a + "/20080501/C00003/23/midnight.dat", r.path);
  EXPECT_EQ(3, r.camera);
  EXPECT_EQ(CDateTime(2008, 5, 1, 23, 50, 0), static_cast<const ::CDateTime&>(r.start));
  EXPECT_EQ(0, q.GetRecord(count, r));

  // Above every day's camera bound: nothing is loaded, and that is no failure.
  count = -1;
  EXPECT_EQ(1, q.Query(Range(17, &count)));
  EXPECT_EQ(0, count);
}

TEST_F(FilledIndex, EqualEndsKeepTheFolderOrder) {
  for (const std::string& root : {m_b, m_a}) {
    Add(root, 2008, 5, 2, 3,
        Span(3, "2008/05/02,00:30:00.000", "2008/05/02,00:50:00.000",
             "00/same-" + root.substr(root.size() - 1) + ".dat"));
  }
  Add(m_b, 2008, 5, 2, 3, Span(3, "2008/05/02,00:20:00.000", "2008/05/02,00:45:00.000", "00/earlier-b.dat"));
  CQvDb db;
  Fill(db, {m_b, m_a});
  CQvFileRecordQuery q(&db);
  int count = 0;
  ASSERT_EQ(1, q.Query(Range(3, &count)));
  EXPECT_EQ((std::vector<std::string>{"earlier-b.dat", "same-b.dat", "same-a.dat"}), Names(q, count));
}

// A writer holding a day's lock keeps searches out of that day until it
// lets go; the day lookup finds every day of a long list.
TEST_F(FilledIndex, DayLocksAndTheLookupOverManyDays) {
  Add(m_a, 2008, 5, 2, 3, Span(3, "2008/05/02,00:20:00.000", "2008/05/02,00:40:00.000", "00/inside.dat"));
  CQvDb db;
  Fill(db, {m_a});
  for (int d = 3; d <= 20; ++d) db.FillAddDay(CDateTime(2008, 5, d, 0, 0, 0), 16);
  for (int d = 1; d <= 20; ++d) {
    std::shared_ptr<replon::CIndexLock> lock;
    int index = -1;
    EXPECT_EQ(1, db.FindDay(CDateTime(2008, 5, d, 0, 0, 0), lock, index)) << d;
    EXPECT_EQ(d, index) << "days ascending, 2008-04-30 first";
  }
  std::shared_ptr<replon::CIndexLock> lock;
  int index = 7;
  EXPECT_EQ(0, db.FindDay(CDateTime(2008, 5, 21, 0, 0, 0), lock, index));
  EXPECT_EQ(-1, index);
  EXPECT_EQ(nullptr, lock);

  ASSERT_EQ(1, db.LockDay(CDateTime(2008, 5, 2, 0, 0, 0)));
  std::atomic<int> result{-1};
  int count = 0;
  std::thread search([&] {
    CQvFileRecordQuery q(&db);
    result = q.Query(Range(3, &count));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(-1, result.load()) << "the search waits for the day";
  EXPECT_EQ(1, db.UnlockDay(CDateTime(2008, 5, 2, 0, 0, 0)));
  search.join();
  EXPECT_EQ(1, result.load());
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, db.UnlockDay(CDateTime(2008, 5, 2, 0, 0, 0))) << "not held";
}

}  // namespace
