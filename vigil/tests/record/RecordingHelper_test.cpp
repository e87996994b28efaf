// The store's names, text lines and folder predicates.
#include <gtest/gtest.h>

#include "base/PathConst.h"
#include "record/RecordingHelper.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::ReadFile;

TEST(RecordLogTest, OneLineOfTwentyFourBytesInTheDayFolderOfItsDate) {
  vigiltest::CTestRoot root;
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  tm t{};
  t.tm_year = 110, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 13, t.tm_min = 5, t.tm_sec = 9;
  WriteSystemRecordLog(&t, 3, kSCHEDULE_OPERATION_RECORD_ON_EVENT, store.c_str());
  WriteSystemRecordLog(&t, 3, kSCHEDULE_OPERATION_NONE, (store + "/").c_str());  // same folder
  EXPECT_EQ("2010/03/04,13:05:09,3,5\n2010/03/04,13:05:09,3,0\n", ReadFile(store + "/20100304/record.log"));
  WriteSystemRecordLog(&t, 3, kSCHEDULE_OPERATION_NONE, "");
  WriteSystemRecordLog(nullptr, 3, kSCHEDULE_OPERATION_NONE, store.c_str());

  // A volume folder on the system's own disk is not a mounted disk: nothing is written.
  root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  WriteSystemRecordLog(&t, 3, kSCHEDULE_OPERATION_RECORD_ONLY, store.c_str());
  std::vector<std::string> names;
  ASSERT_TRUE(QvListDir(store.c_str(), names));
  EXPECT_TRUE(names.empty());
}

TEST(RecordLogTest, ReaderResynchronisesAfterTornAndGarbageLines) {
  vigiltest::CTestRoot root;
  const std::string path = root.Dir() + "/record.log";
  vigiltest::WriteFile(path,
                       "2010/03/04,13:05:09,2,1\n"
                       "2010/03/0"  // torn append, then the next line
                       "2010/03/04,13:06:00,2,0\n"
                       "garbage\n"
                       "2010/03/04,13:07:00,12,1\n"  // channel 12
                       "2010/03/04,13:07:00,2,7\n"   // no such operation
                       "2010/13/04,13:07:00,2,1\n"   // month 13
                       "2010/03/04,13:08:00,4,5\n"
                       "2010/03/04,13:09");  // torn last line
  std::vector<RecordLogEntry> e;
  int bad = 0;
  ASSERT_TRUE(ReadRecordLog(path.c_str(), e, &bad));
  ASSERT_EQ(3u, e.size());
  EXPECT_EQ(1, e[0].operation);
  EXPECT_EQ(6, e[1].time.minute);
  EXPECT_EQ(0, e[1].operation);
  EXPECT_EQ(4, e[2].channel);
  EXPECT_EQ(6, bad);
}

TEST(DayIndexTest, LinesRoundTripAndBadLinesAreRefused) {
  const std::string line = "2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00002A20100304130509120.dat";
  RcdEntry e;
  ASSERT_TRUE(ParseRcdLine(line, e));
  EXPECT_EQ(2, e.channel);
  EXPECT_EQ(120, e.start.ms);
  EXPECT_EQ(480, e.end.ms);
  EXPECT_EQ("C00002/13/C00002A20100304130509120.dat", e.RelativePath());
  EXPECT_EQ(line + "\n", std::string(FormatRcdLine(e).c_str()));

  const char* bad[] = {
      "",
      "garbage",
      "9,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00009A20100304130509120.dat",  // channel 9
      "-1,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00002A20100304130509120.dat",
      "2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00003A20100304130509120.dat",  // other channel's name
      "2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,14/C00002A20100304130509120.dat",  // other hour
      "2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/../../etc/passwd",
      "2,2010/03/04,13:05:09,2010/03/04,13:10:11.480,13/C00002A20100304130509120.dat",  // no ms
      "2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00002A20100304130509120.dat.extra",
      "2,2010/03/04,13:05:09.120,2010/03/04,25:10:11.480,13/C00002A20100304130509120.dat",
  };
  for (const char* b : bad) EXPECT_FALSE(ParseRcdLine(b, e)) << b;
  EXPECT_FALSE(ParseRcdLine(line.substr(0, 50) + std::string(100, 'x'), e));
}

TEST(DayIndexTest, AFileAcrossMidnightIsIndexedOnItsStartDay) {
  RcdEntry e;
  e.channel = 0;
  e.start = RecordTime{2010, 3, 4, 23, 58, 0, 0};
  e.end = RecordTime{2010, 3, 5, 0, 1, 10, 250};
  e.hour = 23;
  e.fileName = RecordFileName(0, e.start).c_str();
  EXPECT_EQ("0,2010/03/04,23:58:00.000,2010/03/05,00:01:10.250,23/C00000A20100304235800000.dat\n",
            std::string(FormatRcdLine(e).c_str()));
  EXPECT_EQ("20100304", std::string(DayFolderName(e.start).c_str()));
}

TEST(StoreFoldersTest, PredicatesFollowTheNamingRules) {
  vigiltest::CTestRoot root;
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  for (const char* d : {"C00001", "c00001", "C0000A", "C00257", "C0001", "C00256", "20100231", "19991301", "22010101",
                        "201003041", "20100304", "20100305", "20100306"}) {
    vigiltest::MakeDirs(store + "/" + d);
  }
  vigiltest::WriteFile(store + "/C00002", "a file");
  struct Case {
    const char* name;
    bool channel;
  } channels[] = {{"C00001", true},  {"C00256", true}, {"c00001", false}, {"C0000A", false},
                  {"C00257", false}, {"C0001", false}, {"C00002", false}};
  for (const Case& c : channels) EXPECT_EQ(c.channel, IsRecordChannelDir(c.name, store.c_str()) == TRUE) << c.name;
  struct DayCase {
    const char* name;
    bool day;
  } days[] = {{"20100231", true}, {"19991301", false}, {"22010101", false}, {"201003041", false}, {"C00001", false}};
  for (const DayCase& c : days) EXPECT_EQ(c.day, IsRecordDir(c.name, store.c_str(), FALSE) == TRUE) << c.name;

  // With the index check a day needs an index, a record.log or PosRecord.db.
  vigiltest::WriteFile(store + "/20100304/SystemLog.db", "");
  vigiltest::MakeDirs(store + "/20100304/C00000/13");
  vigiltest::WriteFile(store + "/20100304/C00000/13/C00000A20100304130000000.dat", "");
  vigiltest::WriteFile(store + "/20100305/C00001.rcd", "");
  vigiltest::WriteFile(store + "/20100306/record.log", "");
  vigiltest::WriteFile(store + "/20100231/PosRecord.db", "");
  EXPECT_FALSE(IsRecordDir("20100304", store.c_str(), TRUE));
  EXPECT_TRUE(IsRecordDir("20100305", store.c_str(), TRUE));
  QvString oldest, newest;
  ASSERT_TRUE(FindOldestFolder(store.c_str(), oldest));
  EXPECT_EQ("20100231", std::string(oldest.c_str()));  // a date as named, 31 February
  ASSERT_TRUE(FindNewestFolder(store.c_str(), newest));
  EXPECT_EQ("20100306", std::string(newest.c_str()));
  std::remove((store + "/20100306/record.log").c_str());
  EXPECT_FALSE(FindNewestFolder(store.c_str(), newest));  // no day holds a record.log
  vigiltest::WriteFile(store + "/20100305/record.log", "");
  QvStrings last;
  ASSERT_TRUE(GetLastRecordFolder(last));
  ASSERT_EQ(1u, last.size());
  EXPECT_EQ(store + "/20100305", std::string(last[0].c_str()));
  EXPECT_FALSE(FindOldestFolder((store + "/missing").c_str(), oldest));
  EXPECT_TRUE(chkVideoFile("C00000A20100304130000000.dat", nullptr));
  EXPECT_FALSE(chkVideoFile("C00000.rcd", nullptr));
}

}  // namespace
