// schedule.ini and the schedule basket: reading sections and blocks,
// defaults, saving as a whole file, and the basket's queries and lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "record/RecordTestSupport.h"
#include "record/ScheduleBasket.h"
#include "record/ScheduleIniFile.h"
#include "support/TestRoot.h"

namespace {

const QvString kDefault(kDefaultSliceLine);

class ScheduleFileTest : public ::testing::Test {
 protected:
  std::string Path() { return m_root.Path("/etc/nvr/schedule.ini"); }
  void Write(const std::string& text) { vigiltest::WriteFile(Path(), text); }
  static bool IsDefault(const ScheduleData& d) {
    ScheduleData def;
    def.daySched.assign(1, kDefault);
    for (QvStrings& w : def.weekSched) w.assign(1, kDefault);
    return d == def;
  }
  static bool IsEmpty(const ScheduleData& d) { return d == ScheduleData(); }
  ScheduleData Channel(ScheduleIniFile& f, int ch) {
    ScheduleData d;
    EXPECT_TRUE(f.getSchedule(ch, d));
    return d;
  }

  vigiltest::CTestRoot m_root;
};

TEST_F(ScheduleFileTest, SectionsBlocksAndDefaults) {
  // Only the header of channel 0: eight empty lists; the others default.
  Write("[Camera01]\n");
  {
    ScheduleIniFile f(Path().c_str());
    ASSERT_TRUE(f.IsInitialized());
    EXPECT_TRUE(IsEmpty(Channel(f, 0)));
    for (int ch = 1; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(IsDefault(Channel(f, ch))) << ch;
  }
  // Sections out of order, a Wed block of two lines and no every-day block,
  // text around a header, lines before any type line (dropped with an
  // assertion line each), a second section of channel 0 never read.
  Write(
      "[Camera03]\n<DaySchedule>\n<Type>Day</Type>\nL3\n</DaySchedule>\n"
      "xx[Camera01]yy\n<DaySchedule>\n<Type>Wed</Type>\nW1\nW2\n</DaySchedule>\n"
      "[Camera02]\nstray1\nstray2\n<DaySchedule>\n<Type>Sat</Type>\nS1\n</DaySchedule>\nafter\n"
      "[Camera01]\n<DaySchedule>\n<Type>Day</Type>\nsecond\n</DaySchedule>\n");
  ScheduleIniFile f(Path().c_str());
  ASSERT_TRUE(f.IsInitialized());
  const ScheduleData c0 = Channel(f, 0);
  EXPECT_TRUE(c0.daySched.empty());
  EXPECT_EQ((QvStrings{QvString("W1"), QvString("W2")}), c0.weekSched[3]);
  EXPECT_EQ(QvStrings{QvString("S1")}, Channel(f, 1).weekSched[6]);
  EXPECT_TRUE(Channel(f, 1).daySched.empty());
  EXPECT_EQ(QvStrings{QvString("L3")}, Channel(f, 2).daySched);
  EXPECT_TRUE(IsDefault(Channel(f, 3)));
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  for (const char* dropped : {"stray1", "stray2", "after"}) EXPECT_NE(std::string::npos, log.find(dropped)) << dropped;

  // CR LF reads as LF.
  std::string crlf;
  for (char c : vigiltest::ReadFile(Path())) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Write(crlf);
  ScheduleIniFile g(Path().c_str());
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(Channel(f, ch) == Channel(g, ch)) << ch;

  // A missing file: FALSE, nothing held.
  remove(Path().c_str());
  ScheduleIniFile missing(Path().c_str());
  EXPECT_FALSE(missing.IsInitialized());
  EXPECT_TRUE(IsEmpty(Channel(missing, 0)));
}

// save then load is the identity for every channel; the file is replaced as
// a whole with the old one kept as ".bak"; a failed write leaves the old file.
TEST_F(ScheduleFileTest, SaveReplacesTheFileWhole) {
  Write("[Camera01]\n");
  ScheduleIniFile f(Path().c_str());
  ScheduleData d;
  d.daySched = {QvString("<Slice>00:00-08:00=A:::0,5,5</Slice>"),
                QvString("<Slice>08:00-24:00=E:C00M00::1,3,4</Slice>")};
  d.weekSched[0] = {kDefault};
  d.weekSched[6] = {QvString("<Slice>10:00-11:00=A:::1,5,5</Slice>")};
  ASSERT_TRUE(f.setScheduleData(4, d));
  ASSERT_TRUE(f.save());
  EXPECT_EQ("[Camera01]\n", vigiltest::ReadFile(Path() + ".bak"));
  const std::string text = vigiltest::ReadFile(Path());
  EXPECT_EQ(0u, text.find("[Camera01]\r\n[Camera02]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n"));
  ScheduleIniFile g(Path().c_str());
  ASSERT_TRUE(g.IsInitialized());
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(Channel(f, ch) == Channel(g, ch)) << ch;
  EXPECT_TRUE(Channel(g, 4) == d);
  EXPECT_TRUE(IsEmpty(Channel(g, 0)));  // written as its header alone

  {
    recordtest::CFaultyStoreIO io;
    int writes = 0;
    io.rule = [&writes](recordtest::CFaultyStoreIO::Call c, const std::string&, size_t, int* err, long* shortBytes) {
      if (c != recordtest::CFaultyStoreIO::kWrite) return false;
      *err = ENOSPC;
      if (++writes == 1) *shortBytes = 10;  // then the disk is full
      return true;
    };
    ASSERT_TRUE(f.setScheduleData(4, ScheduleData()));
    EXPECT_FALSE(f.save());
  }
  EXPECT_EQ(text, vigiltest::ReadFile(Path()));
  EXPECT_FALSE(vigiltest::FileExists(Path() + ".tmp"));

  ScheduleIniFile none;
  EXPECT_FALSE(none.save());
  EXPECT_FALSE(none.Initialize());
}

TEST_F(ScheduleFileTest, DefaultsNamesAndSessions) {
  Write("[Camera01]\nA\n[Camera02]\nB\n[Camera03]\nC\n");
  ScheduleIniFile f(Path().c_str());
  EXPECT_EQ(6u, f.GetContent().size());
  ASSERT_TRUE(f.clearSession(0));
  EXPECT_EQ((QvStrings{QvString("[Camera02]"), QvString("B"), QvString("[Camera03]"), QvString("C")}), f.GetContent());
  EXPECT_TRUE(f.clearSession(0));  // not there any more: still TRUE
  EXPECT_FALSE(f.clearSession(9));
  EXPECT_TRUE(f.createDefault(MAX_NUM_OF_IPCAM));
  EXPECT_TRUE(f.GetContent().empty());
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(IsDefault(Channel(f, ch)));
  EXPECT_FALSE(f.createDefault(10));
  EXPECT_FALSE(f.createDefault(-1));
  const std::string name = Path();
  std::vector<char> buf(name.size() + 1);
  EXPECT_TRUE(f.getIniFilename(buf.data(), static_cast<int>(buf.size())));
  EXPECT_EQ(name, buf.data());
  EXPECT_FALSE(f.getIniFilename(buf.data(), static_cast<int>(name.size())));
  std::vector<ScheduleData> all(1);
  int n = 0;
  EXPECT_TRUE(f.getScheduleAll(all, &n));
  EXPECT_EQ(MAX_NUM_OF_IPCAM, n);
  EXPECT_EQ(1u + MAX_NUM_OF_IPCAM, all.size());  // appended
  ScheduleData d;
  EXPECT_FALSE(f.getSchedule(9, d));
  EXPECT_FALSE(f.setScheduleData(-1, d));
}

// ---- The basket -----------------------------------------------------------------------

CDateTime At(int y, int mo, int d, int h = 12, int mi = 0) { return CDateTime(y, mo, d, h, mi, 0); }

CDateTime Date(int y, int mo, int d) {
  CDateTime t;
  t.SetDate(y, mo, d);
  return t;
}

// A day schedule holding one slice of op over the whole day.
void AllDay(DaySchedule& d, ScheduleOperation op, DaySchedType type = kDaySched_Day, CDateTime* date = nullptr) {
  ASSERT_TRUE(d.Create(type, 8, date));
  ASSERT_TRUE(d.Insert(DaySchedule::sm_Min, DaySchedule::sm_Max, op));
}

TEST(ScheduleBasketTest, DefaultAndWeekDays) {
  ScheduleBasket b(3);
  ASSERT_TRUE(b.CreateAsDefault());
  for (SchedMode mode : {SchedMode_Day, SchedMode_Week}) {
    b.SetMode(mode);
    for (int day = 7; day < 14; ++day) {
      for (int hour : {0, 12, 23}) {
        SchedSlice s;
        ASSERT_TRUE(b.QueryScheduleSlice(At(2010, 3, day, hour, 59), s));
        EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, s.operation);
        EXPECT_EQ(DaySchedule::sm_Min, s.timeBegin);
        EXPECT_EQ(DaySchedule::sm_Max, s.timeEnd);
        EXPECT_EQ(5u, s.dwPreAlarmTime);
        EXPECT_EQ(5u, s.dwPostAlarmTime);
        EXPECT_FALSE(s.dwAudio);
        EXPECT_TRUE(s.vEventRecordItems.empty());
      }
    }
  }
  // Week mode: 2010-03-07 is a Sunday (the first week schedule), the 13th a
  // Saturday (the seventh).
  ScheduleData data;
  data.weekSched[0] = {QvString("<Slice>00:00-24:00=E:::0,5,5</Slice>")};
  data.weekSched[6] = {QvString("<Slice>00:00-24:00=A:::0,5,5</Slice>")};
  ASSERT_TRUE(b.Create(data));
  b.SetMode(SchedMode_Week);
  SchedSlice s;
  ScheduleOperation op = kSCHEDULE_OPERATION_UNDEFINED;
  b.QueryScheduleSlice(At(2010, 3, 7), s);
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, s.operation);
  ASSERT_TRUE(b.QueryOperation(At(2010, 3, 7), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, op);
  b.QueryScheduleSlice(At(2010, 3, 13), s);
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, s.operation);
  ASSERT_TRUE(b.QueryOperation(At(2010, 3, 8), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_NONE, op);
  b.SetMode(SchedMode_Day);  // the every-day list was empty
  b.QueryScheduleSlice(At(2010, 3, 7), s);
  EXPECT_EQ(kSCHEDULE_OPERATION_NONE, s.operation);
  // QuerySchedule of Tuesday copies the third.
  data.weekSched[2] = {QvString("<Slice>01:00-02:00=A:::0,5,5</Slice>")};
  ASSERT_TRUE(b.Create(data));
  DaySchedule tue;
  ASSERT_TRUE(b.QuerySchedule(kDaySched_Tue, &tue, nullptr));
  EXPECT_EQ(1, tue.GetSliceCount());
  EXPECT_FALSE(b.QuerySchedule(kDaySched_Tue, nullptr, nullptr));
  EXPECT_FALSE(b.QuerySchedule(kDaySched_Custom, &tue, nullptr));
  // Save gives the lists back.
  ScheduleData saved;
  ASSERT_TRUE(b.Save(saved));
  EXPECT_TRUE(saved == data);
  // After Destroy every query answers no operation.
  b.Destroy();
  b.QueryScheduleSlice(At(2010, 3, 13), s);
  EXPECT_EQ(kSCHEDULE_OPERATION_NONE, s.operation);
}

// A custom date first, then a holiday (the holiday week day's schedule,
// also in day mode), then the mode; QueryScheduleSlice ignores both.
TEST(ScheduleBasketTest, CustomDatesAndHolidays) {
  ScheduleBasket b;
  ASSERT_TRUE(b.CreateAsDefault());
  DaySchedule monday;
  AllDay(monday, kSCHEDULE_OPERATION_RECORD_ON_EVENT, kDaySched_Mon);
  ASSERT_TRUE(b.UpdateWeekSchedule(&monday, kDaySched_Mon));
  b.SetWeekdayAsHoliday(kMon);
  b.SetWeekdayAsHoliday(7);  // ignored
  ASSERT_TRUE(b.InsertHoliday(At(2010, 3, 10, 15)));
  ASSERT_TRUE(b.InsertHoliday(Date(2010, 3, 11)));
  CDateTime customDate = At(2010, 3, 11, 9);  // stored under the date at 00:00
  DaySchedule custom;
  AllDay(custom, kSCHEDULE_OPERATION_NONE, kDaySched_Custom, &customDate);
  ASSERT_TRUE(b.InsertCustom(&custom));
  ScheduleOperation op;
  ASSERT_TRUE(b.QueryOperation(At(2010, 3, 10), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, op);  // holiday: Monday's schedule
  ASSERT_TRUE(b.QueryOperation(At(2010, 3, 11), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_NONE, op);  // the custom date wins over the holiday
  ASSERT_TRUE(b.QueryOperation(At(2010, 3, 12), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, op);
  SchedSlice s;
  b.QueryScheduleSlice(At(2010, 3, 11), s);
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, s.operation);
  CDateTime invalid;
  invalid.SetStatus(CDateTime::invalid);
  EXPECT_FALSE(b.QueryOperation(invalid, op));

  // The same custom date again replaces its slices.
  DaySchedule again;
  AllDay(again, kSCHEDULE_OPERATION_RECORD_ONLY, kDaySched_Custom, &customDate);
  ASSERT_TRUE(b.InsertCustom(&again));
  CDateTime dates[4];
  int read = 0, needed = 0;
  EXPECT_TRUE(b.QueryCustomList(dates, 4, read, needed));
  EXPECT_EQ(1, needed);
  EXPECT_EQ(Date(2010, 3, 11), dates[0]);
  ASSERT_TRUE(b.QueryOperation(At(2010, 3, 11), op));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, op);
  EXPECT_TRUE(b.DeleteCustom(Date(2010, 4, 1)));  // absent: TRUE, nothing changes
  EXPECT_TRUE(b.DeleteCustom(At(2010, 3, 11, 18)));
  EXPECT_TRUE(b.QueryCustomList(dates, 4, read, needed));
  EXPECT_EQ(0, needed);
  EXPECT_FALSE(b.InsertCustom(nullptr));
}

// A holiday takes the schedule of the week day chosen for it, Sunday (0)
// to Saturday (6); a number outside leaves the earlier choice.
TEST(ScheduleBasketTest, TheHolidayWeekDayRunsFromSundayToSaturday) {
  const struct {
    int day;
    ScheduleOperation op;  // of the holiday
  } cases[] = {
      {-1, kSCHEDULE_OPERATION_NONE},
      {kSun, kSCHEDULE_OPERATION_RECORD_ON_EVENT},
      {kSat, kSCHEDULE_OPERATION_RECORD_ON_EVENT},
      {7, kSCHEDULE_OPERATION_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    ScheduleBasket b;
    ASSERT_TRUE(b.CreateAsDefault());
    DaySchedule sun, wed, sat;
    AllDay(sun, kSCHEDULE_OPERATION_RECORD_ON_EVENT, kDaySched_Sun);
    AllDay(wed, kSCHEDULE_OPERATION_NONE, kDaySched_Wed);
    AllDay(sat, kSCHEDULE_OPERATION_RECORD_ON_EVENT, kDaySched_Sat);
    ASSERT_TRUE(b.UpdateWeekSchedule(&sun, kDaySched_Sun));
    ASSERT_TRUE(b.UpdateWeekSchedule(&wed, kDaySched_Wed));
    ASSERT_TRUE(b.UpdateWeekSchedule(&sat, kDaySched_Sat));
    b.SetWeekdayAsHoliday(kWed);
    b.SetWeekdayAsHoliday(c.day);
    ASSERT_TRUE(b.InsertHoliday(Date(2010, 3, 9)));  // a Tuesday: its own schedule records only
    ScheduleOperation op = kSCHEDULE_OPERATION_UNDEFINED;
    ASSERT_TRUE(b.QueryOperation(At(2010, 3, 9), op));
    EXPECT_EQ(c.op, op);
  }
}

// Lists stay ascending with one entry per date and grow 8, 16, 32.
TEST(ScheduleBasketTest, ListsGrowAndStaySorted) {
  ScheduleBasket b;
  for (int i = 0; i < 17; ++i) {
    const int day = 1 + (i * 7) % 17;  // every day of 1..17 once, out of order
    ASSERT_TRUE(b.InsertHoliday(Date(2011, 1, day)));
    EXPECT_EQ(i < 8 ? 8 : i < 16 ? 16 : 32, b.GetHolidaySize()) << i;
    ASSERT_TRUE(b.InsertHoliday(At(2011, 1, day, 23)));  // the same date again: no second entry
    CDateTime custom = Date(2011, 2, day);
    DaySchedule d;
    AllDay(d, kSCHEDULE_OPERATION_RECORD_ONLY, kDaySched_Custom, &custom);
    ASSERT_TRUE(b.InsertCustom(&d));
    EXPECT_EQ(i < 8 ? 8 : i < 16 ? 16 : 32, b.GetCustomSize()) << i;
  }
  CDateTime dates[17];
  int read = 0, needed = 0;
  EXPECT_FALSE(b.QueryHolidayList(dates, 5, read, needed));
  EXPECT_EQ(5, read);
  EXPECT_EQ(17, needed);
  ASSERT_TRUE(b.QueryHolidayList(dates, 17, read, needed));
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Date(2011, 1, i + 1), dates[i]) << i;
  ASSERT_TRUE(b.QueryCustomList(dates, 17, read, needed));
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Date(2011, 2, i + 1), dates[i]) << i;
  EXPECT_FALSE(b.QueryCustomList(nullptr, 17, read, needed));
  EXPECT_TRUE(b.DeleteHoliday(Date(2011, 1, 5)));
  EXPECT_TRUE(b.DeleteHoliday(Date(2012, 1, 5)));
  ASSERT_FALSE(b.QueryHolidayList(dates, 15, read, needed));
  EXPECT_EQ(16, needed);
  EXPECT_EQ(Date(2011, 1, 6), dates[4]);
}

// The holiday block: save then load gives the same dates in order; a
// block without its end keeps what it read; seven digits or month 13 end
// the load with FALSE, keeping the holidays before.
TEST(ScheduleBasketTest, HolidayBlock) {
  vigiltest::CTestRoot root;
  const std::string path = root.Path("/tmp/holidays");
  ScheduleBasket b;
  for (int d : {24, 1, 12}) b.InsertHoliday(Date(2010, 12, d));
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(b.SaveHoliday(f));
  fclose(f);
  EXPECT_EQ(
      "<HolidayList>\r\n<Holiday>20101201</Holiday>\r\n<Holiday>20101212</Holiday>\r\n"
      "<Holiday>20101224</Holiday>\r\n</HolidayList>\r\n",
      vigiltest::ReadFile(path));
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int holidays;
  } cases[] = {
      {"round trip", vigiltest::ReadFile(path), true, 3},
      {"no end", "<HolidayList>\r\n<Holiday>20100101</Holiday>\r\n", true, 1},
      {"seven digits", "<HolidayList>\r\n<Holiday>20100101</Holiday>\r\n<Holiday>2010010</Holiday>\r\n", false, 1},
      {"month 13", "<HolidayList>\r\n<Holiday>20101301</Holiday>\r\n</HolidayList>\r\n", false, 0},
      {"no head", "<Holiday>20100101</Holiday>\r\n", false, 0},
      {"empty list", "<HolidayList>\r\n</HolidayList>\r\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::WriteFile(path, c.text);
    ScheduleBasket loaded;
    FILE* in = fopen(path.c_str(), "rb");
    EXPECT_EQ(c.ok, loaded.LoadHoliday(in) == TRUE);
    fclose(in);
    CDateTime dates[8];
    int read = 0, needed = 0;
    loaded.QueryHolidayList(dates, 8, read, needed);
    EXPECT_EQ(c.holidays, needed);
    if (c.holidays == 3) {
      EXPECT_EQ(Date(2010, 12, 1), dates[0]);
      EXPECT_EQ(Date(2010, 12, 24), dates[2]);
    }
  }
}

TEST(ScheduleBasketTest, OneListForTheDayAndSundayToFriday) {
  ScheduleBasket b;
  ScheduleData data;
  data.weekSched[6] = {QvString("<Slice>05:00-06:00=E:::0,5,5</Slice>")};
  ASSERT_TRUE(b.Create(data));
  QvStrings s{QvString("<Slice>01:00-02:00=A:::0,5,5</Slice>")};
  ASSERT_TRUE(b.CreateFromQvStrings(s));
  ScheduleData saved;
  b.Save(saved);
  EXPECT_EQ(s, saved.daySched);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s, saved.weekSched[i]) << i;
  EXPECT_EQ(data.weekSched[6], saved.weekSched[6]);  // Saturday untouched
}

}  // namespace
