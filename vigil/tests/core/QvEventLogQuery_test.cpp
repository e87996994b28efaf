#include "core/QvEventLogQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "core/QvEventLog.h"
#include "support/TestRoot.h"

namespace {

CDateTime At(int day, int hour, int minute, int second = 0) {
  return CDateTime(2009, 3, day, hour, minute, second, 0, 0, 0);
}

TEST(EventLine, ParsesTheWritersFormat) {
  EventLogBasket entry;
  ASSERT_EQ(CQvEventLogQuery::ParseLine("3WARNING 2009-03-15 12:00:00 (0,10000) Camera 1 motion detected", entry), 1);
  EXPECT_EQ(entry.eventNumber, 0);
  EXPECT_EQ(entry.cameraId, 10000);
  EXPECT_EQ(entry.channelIndex, 0);
  EXPECT_EQ(entry.description, "Camera 1 motion detected");
  EXPECT_EQ(entry.logTime, At(15, 12, 0));

  ASSERT_EQ(CQvEventLogQuery::ParseLine("4CRIT 2009-03-15 12:00:00 (50,10008)", entry), 1);
  EXPECT_EQ(entry.eventNumber, 50);
  EXPECT_EQ(entry.channelIndex, 8);
  EXPECT_EQ(entry.description, "");

  // Only the first 511 characters of a line count.
  std::string prefix = "3WARNING 2009-03-15 12:00:00 (0,10000) ";
  std::string longLine = prefix + std::string(600, 'd');
  ASSERT_EQ(CQvEventLogQuery::ParseLine(longLine.c_str(), entry), 1);
  EXPECT_EQ(entry.description.size(), 511 - prefix.size());

  struct Case {
    const char* line;
    int kind;
  };
  const Case cases[] = {
      {"0DEBUG 2009-03-15 12:00:00 (0,10000) debug", 0},        // level 0
      {"", 0},                                                  // empty
      {"1INFO 2009-03-15 12:00:00 () Disk Timeout", 0},         // no event identifier
      {"3WARNING 2009-03-15 12:00:00 (0) one part", 0},         // one part only
      {"3WARNING 2009-03-15 12:00:00 (x,y) not numbers", 0},    //
      {"3WARNING 2009-03-15", -1},                              // no time
      {"3WARNING 2009-03-15 12:00:00", -1},                     // no identifier
      {"3WARNING 2009-13-45 12:00:00 (0,10000) bad date", -1},  //
  };
  for (const Case& c : cases) EXPECT_EQ(CQvEventLogQuery::ParseLine(c.line, entry), c.kind) << c.line;
}

class EventLogDays : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDay("20090313", "3WARNING 2009-03-15 12:00:00 (0,10000) never read\n");
    WriteDay("20090314",
             "3WARNING 2009-03-14 22:00:00 (0,10000) yesterday\n"
             "3WARNING 2009-03-15 00:40:00 (0,10001) flushed into the old day\n");
    WriteDay("20090315",
             "3WARNING 2009-03-15 00:10:00 (0,10000) before the range\n"
             "3WARNING 2009-03-15 12:00:00 (0,10000) Camera 1 motion detected\n"
             "0DEBUG 2009-03-15 12:00:01 (0,10000) debug only\n"
             "1INFO 2009-03-15 12:00:02 () Disk Timeout From z2orizez\n"
             "3WARNING 2009-03-15 12:05:00 (50,10002) Connection lost: Camera 3\n"
             "3WARNING 2009-03-15\n"
             "3WARNING 2009-03-15 12:06:00 (200,10001)\n"
             "4CRIT 2009-03-15 13:00:00 (400,10000) it's \"edge\" motion\n"
             "3WARNING 2009-03-15 23:45:00 (0,10000) after the range\n"
             "3WARNING 2009-03-15 13:30:00 (0,10000) still being written");
    WriteDay("20090316", "3WARNING 2009-03-15 23:20:00 (0,10000) late flush\n");
    vigiltest::MakeDirs(m_root.Path("/mnt/HD/HD_a2/VIDEODATA/20090317"));  // a day without a log
  }

  void WriteDay(const std::string& day, const std::string& lines) {
    std::string dir = m_root.Path("/mnt/HD/HD_a2/VIDEODATA/") + day;
    vigiltest::MakeDirs(dir);
    ASSERT_TRUE(vigiltest::WriteFile(dir + "/event.log", lines));
  }

  std::vector<std::string> Run(LONG* eventNumber, DWORD* camera, int& count) {
    CDateTime start = At(15, 0, 30);
    CDateTime end = At(15, 23, 30);
    CQvEventLogQuery query;
    count = 0;
    EXPECT_TRUE(query.Query(eventNumber, camera, &start, &end, count));
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
      EventLogBasket entry;
      EXPECT_TRUE(query.GetResult(i, entry));
      texts.push_back(entry.description);
    }
    return texts;
  }

  vigiltest::CTestRoot m_root;
};

TEST_F(EventLogDays, RangeReadsTheNeighbouringDays) {
  int count = 0;
  std::vector<std::string> texts = Run(nullptr, nullptr, count);
  EXPECT_EQ(texts, (std::vector<std::string>{"flushed into the old day", "Camera 1 motion detected",
                                             "Connection lost: Camera 3", "", "it's \"edge\" motion", "late flush"}));
  // The malformed line was reported with its place, and the rest was read.
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(log.find("malformed event line"), std::string::npos) << log;
  EXPECT_NE(log.find("20090315/event.log:6"), std::string::npos) << log;
}

TEST_F(EventLogDays, FiltersByEventAndCamera) {
  LONG signalLost = 50;
  LONG motion = 0;
  DWORD camera1 = 10000;
  DWORD camera2 = 10001;
  DWORD camera9 = 10008;
  int count = 0;
  EXPECT_EQ(Run(nullptr, &camera1, count),
            (std::vector<std::string>{"Camera 1 motion detected", "it's \"edge\" motion", "late flush"}));
  EXPECT_EQ(Run(&signalLost, nullptr, count), (std::vector<std::string>{"Connection lost: Camera 3"}));
  EXPECT_EQ(Run(&motion, &camera2, count), (std::vector<std::string>{"flushed into the old day"}));
  EXPECT_EQ(Run(&motion, &camera9, count), (std::vector<std::string>{}));
  EXPECT_EQ(count, 0);
}

TEST_F(EventLogDays, ResultsAndCountsAccumulateUntilClear) {
  CQvEventLogQuery query;
  CDateTime start = At(15, 12, 0);
  CDateTime end = At(15, 12, 5);
  int count = 0;
  ASSERT_TRUE(query.Query(nullptr, nullptr, &start, &end, count));
  ASSERT_TRUE(query.Query(nullptr, nullptr, &start, &end, count));
  EXPECT_EQ(count, 4);
  EventLogBasket entry;
  ASSERT_TRUE(query.GetResult(3, entry));
  EXPECT_EQ(entry.eventNumber, 50);
  EXPECT_EQ(entry.channelIndex, 2);
  EXPECT_EQ(entry.logTime, At(15, 12, 5));
  EXPECT_FALSE(query.GetResult(4, entry));
  EXPECT_FALSE(query.GetResult(-1, entry));
  query.Clear();
  EXPECT_FALSE(query.GetResult(0, entry));

  EXPECT_FALSE(query.Query(nullptr, nullptr, nullptr, &end, count));
  EXPECT_FALSE(query.Query(nullptr, nullptr, &start, nullptr, count));
  EXPECT_EQ(count, 4);
}

TEST_F(EventLogDays, QueriedEntriesStoredInSQLite) {
  CDateTime start = At(15, 0, 30);
  CDateTime end = At(15, 23, 30);
  CQvEventLogQuery query;
  int count = 0;
  ASSERT_TRUE(query.Query(nullptr, nullptr, &start, &end, count));

  std::string folder = m_root.Path("/mnt/HD/HD_a2/VIDEODATA/BkTmp7");
  vigiltest::MakeDirs(folder);
  CQvEventLog store;
  ASSERT_TRUE(store.OpenConnection("EventLog.db", folder.c_str()));
  ASSERT_TRUE(store.InsertBegin());
  for (int i = 0; i < count; ++i) {
    EventLogBasket entry;
    ASSERT_TRUE(query.GetResult(i, entry));
    ASSERT_TRUE(store.Insert(&entry));
  }
  ASSERT_TRUE(store.InsertEnd());
  EXPECT_EQ(dbtest::Sqlite(folder + "/EventLog.db", "SELECT * FROM EventLog ORDER BY Id;"),
            "0|20090315004000|1|10001|0|flushed into the old day\n"
            "1|20090315120000|0|10000|0|Camera 1 motion detected\n"
            "2|20090315120500|2|10002|50|Connection lost: Camera 3\n"
            "3|20090315120600|1|10001|200|\n"
            "4|20090315130000|0|10000|400|it's \"edge\" motion\n"
            "5|20090315232000|0|10000|0|late flush\n");
}

}  // namespace
