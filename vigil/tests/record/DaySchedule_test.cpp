// The day schedule model: inserting, replacing, deleting, validating,
// querying and copying slices.
#include <gtest/gtest.h>

#include "record/DaySchedule.h"
#include "core/IPCamConstLite.h"

namespace {

// Gives a time of day on the date that SetTime leaves in place. The day's slices are kept on that
// date, so a value built with a calendar date is not interchangeable with one from here. SetTime
// does not accept hour 25, so T(25, 0) yields an invalid time.
CDateTime T(int h, int m, int s = 0) {
  CDateTime t;
  t.SetTime(h, m, s);
  return t;
}

// Flattens each slice to hour * 100 + minute, so 12:00 reads 1200 and 23:59:59 reads 2359; seconds
// and operations are not compared. Get's result is ignored, and slices past the 64th would go
// unseen.
std::vector<std::pair<int, int>> Slices(DaySchedule& d) {
  SchedSlice out[64];
  int read = 0, needed = 0;
  d.Get(out, 64, read, needed);
  std::vector<std::pair<int, int>> v;
  for (int i = 0; i < read; ++i) {
    v.emplace_back(out[i].timeBegin.GetHour() * 100 + out[i].timeBegin.GetMinute(),
                   out[i].timeEnd.GetHour() * 100 + out[i].timeEnd.GetMinute());
  }
  return v;
}

TEST(DayScheduleTest, InsertKeepsTheDayValid) {
  using V = std::vector<std::pair<int, int>>;
  {
    DaySchedule d;
    ASSERT_TRUE(d.Create(kDaySched_Day, 8, nullptr));
    ASSERT_TRUE(d.Insert(T(0, 0), T(12, 0), kSCHEDULE_OPERATION_RECORD_ONLY));
    ASSERT_TRUE(d.Insert(T(12, 0), T(23, 59, 59), kSCHEDULE_OPERATION_RECORD_ON_EVENT));
    // 06:00 lands between them but begins inside the first: it and all after go.
    EXPECT_TRUE(d.Insert(T(6, 0), T(8, 0), kSCHEDULE_OPERATION_RECORD_ONLY));
    // Insert reported success although its own slice is gone: TRUE means the day was left valid,
    // not that the new slice was kept.
    EXPECT_EQ((V{{0, 1200}}), Slices(d));
  }
  {
    DaySchedule d;
    d.Create(kDaySched_Day, 8, nullptr);
    d.Insert(T(10, 0), T(12, 0), kSCHEDULE_OPERATION_RECORD_ONLY);
    // The new 10:00-11:00 sorts ahead of the old 10:00-12:00, which then begins before 11:00 and
    // is dropped.
    d.Insert(T(10, 0), T(11, 0), kSCHEDULE_OPERATION_RECORD_ON_EVENT);  // same begin goes first
    EXPECT_EQ((V{{1000, 1100}}), Slices(d));
    EXPECT_FALSE(d.Insert(T(10, 0), T(25, 0), kSCHEDULE_OPERATION_RECORD_ONLY));
    CDateTime otherDay(2010, 3, 4, 10, 0, 0);
    EXPECT_FALSE(d.Insert(otherDay, T(12, 0), kSCHEDULE_OPERATION_RECORD_ONLY));
  }
}

TEST(DayScheduleTest, ReplaceDeleteGetAndExpand) {
  using V = std::vector<std::pair<int, int>>;
  DaySchedule d;
  d.Create(kDaySched_Day, 8, nullptr);
  d.Insert(T(1, 0), T(2, 0), kSCHEDULE_OPERATION_RECORD_ONLY);
  d.Insert(T(2, 0), T(3, 0), kSCHEDULE_OPERATION_RECORD_ONLY);
  d.Insert(T(3, 0), T(4, 0), kSCHEDULE_OPERATION_RECORD_ONLY);
  SchedSlice two[2];
  int read = 0, needed = 0;
  // A buffer that is too small is still filled: Get fails, but hands over two slices and reports
  // the three needed for a retry.
  EXPECT_FALSE(d.Get(two, 2, read, needed));
  EXPECT_EQ(2, read);
  EXPECT_EQ(3, needed);
  {
    // Expand is called with the schedule's lock held; the block releases it before the calls that
    // follow.
    CQvAutoLock hold(d.GetCS());
    EXPECT_FALSE(d.Expand());  // not full
  }
  // Delete and Replace find a slice by its exact begin, so 01:30 inside 01:00-02:00 matches
  // nothing.
  EXPECT_FALSE(d.Delete(T(1, 30)));
  EXPECT_EQ(3, d.GetSliceCount());
  EXPECT_TRUE(d.Replace(T(2, 0), kSCHEDULE_OPERATION_RECORD_ON_EVENT));
  EXPECT_FALSE(d.Replace(T(5, 0), T(6, 0)));
  // The 03:00 slice does not overlap 01:00-02:30, yet it goes too: everything from the first
  // conflict on is cut.
  EXPECT_TRUE(d.Replace(T(1, 0), T(2, 30)));  // reaches into the second: only the first stays
  EXPECT_EQ((V{{100, 230}}), Slices(d));
  EXPECT_TRUE(d.Delete(T(1, 0)));
  EXPECT_EQ(0, d.GetSliceCount());
  EXPECT_TRUE(d.DeleteAll());

  // Growth 8, 16, 32.
  DaySchedule g;
  // Insert works without a prior Create and grows the array itself; 17 slices no longer fit in 16.
  for (int i = 0; i < 17; ++i) g.Insert(T(i, 0), T(i, 30), kSCHEDULE_OPERATION_RECORD_ONLY);
  EXPECT_EQ(17, g.GetSliceCount());
  EXPECT_EQ(32, g.GetSliceSize());
}

TEST(DayScheduleTest, QueriesByOperationAndBySlice) {
  DaySchedule d;
  d.Create(kDaySched_Day, 8, nullptr);
  d.Insert(T(8, 0), T(12, 0), kSCHEDULE_OPERATION_RECORD_ONLY);
  d.Insert(T(12, 0), T(16, 0), kSCHEDULE_OPERATION_RECORD_ON_EVENT);
  d.Insert(T(20, 0), T(23, 59, 59), kSCHEDULE_OPERATION_RECORD_ONLY);
  ScheduleOperation op = kSCHEDULE_OPERATION_UNDEFINED;
  // A slice holds its begin but not its end: 12:00 belongs to the second slice, and 23:59:59
  // already lies outside the last one for this overload.
  struct Case {
    CDateTime at;
    ScheduleOperation op;
  } cases[] = {{T(7, 59, 59), kSCHEDULE_OPERATION_NONE},
               {T(8, 0), kSCHEDULE_OPERATION_RECORD_ONLY},
               {T(12, 0), kSCHEDULE_OPERATION_RECORD_ON_EVENT},
               {T(23, 59, 59), kSCHEDULE_OPERATION_NONE}};
  for (const Case& c : cases) {
    EXPECT_TRUE(d.Query(c.at, op));
    EXPECT_EQ(c.op, op);
  }
  // The overload that yields an operation refuses a dated time, while the one that yields a slice
  // looks only at the time of day.
  EXPECT_FALSE(d.Query(CDateTime(2010, 3, 4, 9, 0, 0), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_NONE, op);

  SchedSlice s;
  ASSERT_TRUE(d.Query(CDateTime(2010, 3, 4, 12, 0, 0), s));  // any day, time of day only
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, s.operation);
  ASSERT_TRUE(d.Query(CDateTime(2010, 3, 4, 23, 59, 59, 500), s));  // a slice to 23:59 runs to the day's end
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, s.operation);
  // 17:00 falls in the gap between 16:00 and 20:00. The query still succeeds, so callers must look
  // at the operation to learn that nothing is scheduled.
  ASSERT_TRUE(d.Query(CDateTime(2010, 3, 4, 17, 0, 0), s));
  EXPECT_EQ(kSCHEDULE_OPERATION_NONE, s.operation);
  CDateTime invalid;
  invalid.SetStatus(CDateTime::invalid);
  EXPECT_FALSE(d.Query(invalid, s));
}

TEST(DayScheduleTest, CopyGrowsTheDestinationAndItemsCompareWithoutTheirIndex) {
  DaySchedule src;
  for (int i = 0; i < 10; ++i) src.Insert(T(i, 0), T(i, 30), kSCHEDULE_OPERATION_RECORD_ONLY);
  src.SetScheduleType(kDaySched_Sat);
  DaySchedule dst;
  // The destination was never created; Copy makes room for the ten slices and carries the schedule
  // type along. Copying a schedule onto itself is refused.
  ASSERT_TRUE(dst.Copy(src, FALSE));
  EXPECT_EQ(10, dst.GetSliceCount());
  EXPECT_EQ(16, dst.GetSliceSize());
  EXPECT_EQ(kDaySched_Sat, dst.GetScheduleType());
  EXPECT_FALSE(dst.Copy(dst, FALSE));

  EventRecordItem a, b;
  a.category = b.category = Category_Digital_Input;
  a.type = b.type = Digital_Input;
  a.diPin = b.diPin = 3;
  a.deviceID = b.deviceID = 12345;
  a.deviceIndex = 0;
  b.deviceIndex = 5;
  EXPECT_TRUE(a == b);
  EventRecordItem m1, m2;
  m1.category = m2.category = static_cast<EVENT_CATEGORY>(2);
  m1.type = m2.type = EVENT_ONEDGE_MOTION;
  // Only m1 is given a pin, yet the two motion items must compare equal.
  m1.diPin = 1;
  EXPECT_TRUE(m1 == m2);

  SchedSlice slice;
  slice.Reset();
  // Copied from m1, so it keeps category 2 and differs only in type and pin, whereas item a has
  // the digital input category.
  EventRecordItem pin40 = m1;
  pin40.type = Digital_Input;
  pin40.diPin = 40;
  slice.vEventRecordItems = {m1, pin40, a};
  BOOL md[9] = {FALSE};
  int in[9] = {0};
  EXPECT_TRUE(slice.GetMDIOUsed(md, in));
  EXPECT_TRUE(md[1]);
  EXPECT_EQ(0, in[1]);  // pin 40 sets nothing; the box item neither
  EXPECT_FALSE(slice.GetMDIOUsed(nullptr, in));
}

}  // namespace
