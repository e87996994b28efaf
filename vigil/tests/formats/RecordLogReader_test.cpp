// One record.log text read the three ways its readers take it: strictly
// (the checker), in 24-character steps (the repair and the playback
// server) and as whole lines of checked values (the archive); and a day
// index line rewritten as a reader found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/QvDayLog.h"
#include "formats/RecordNames.h"

namespace {

std::vector<std::string> ReadLog(const std::string& text, const RecordLogReadOptions& options, int* bad = nullptr) {
  std::vector<std::string> got;
  RecordLogEntry e;
  for (size_t at = 0; ReadRecordLogLine(text, at, options, e, bad);) {
    char line[64];
    snprintf(line, sizeof(line), "%d %02d/%02d %02d:%02d:%02d %d", e.channel, e.time.month, e.time.day, e.time.hour,
             e.time.minute, e.time.second, e.operation);
    got.push_back(line);
  }
  return got;
}

using Lines = std::vector<std::string>;

TEST(RecordLogReader, EachWayTakesItsLines) {
  const struct Case {
    const char* what;
    const char* text;
    Lines strict, resync, archive;
    int strictBad;
  } cases[] = {
      {"a whole line", "2010/03/04,13:05:09,2,1\n", {"2 03/04 13:05:09 1"}, {"2 03/04 13:05:09 1"},
       {"2 03/04 13:05:09 1"}, 0},
      {"garbage glued in front", "xx#2010/03/04,13:05:09,2,1\n", {"2 03/04 13:05:09 1"}, {"2 03/04 13:05:09 1"},
       {"2 03/04 13:05:09 1"}, 1},
      {"a torn line before a whole one", "2010/03/04,13:0\n2010/03/04,13:07:00,1,1\n", {"1 03/04 13:07:00 1"}, {},
       {"1 03/04 13:07:00 1"}, 1},
      {"a day no calendar has, an operation none is",
       "2010/02/30,10:00:00,4,1\n2010/03/04,10:00:00,4,7\n",
       {"4 02/30 10:00:00 1"},
       {"4 02/30 10:00:00 1", "4 03/04 10:00:00 7"},
       {},
       1},
      {"a two-digit channel", "2010/03/04,10:00:00,12,1\n2010/03/04,10:00:01,1,1\n", {"1 03/04 10:00:01 1"},
       {"1 03/04 10:00:01 1"}, {"1 03/04 10:00:01 1"}, 1},
      {"a last line without its line feed", "2010/03/04,10:00:00,1,1", {}, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int bad = 0;
    EXPECT_EQ(c.strict, ReadLog(c.text, kRecordLogStrict, &bad));
    EXPECT_EQ(c.strictBad, bad);
    EXPECT_EQ(c.resync, ReadLog(c.text, kRecordLogResync));
    EXPECT_EQ(c.archive, ReadLog(c.text, kRecordLogArchive));
  }
}

TEST(RecordLogReader, TheWriterWritesWhatEveryWayReads) {
  RecordLogEntry e;
  e.time = RecordTime{2010, 3, 4, 13, 5, 9, 0};
  e.channel = 3;
  e.operation = 5;
  const std::string line = FormatRecordLogLine(e).c_str();
  EXPECT_EQ("2010/03/04,13:05:09,3,5\n", line);
  for (const RecordLogReadOptions& o : {kRecordLogStrict, kRecordLogResync, kRecordLogArchive}) {
    EXPECT_EQ(Lines{"3 03/04 13:05:09 5"}, ReadLog(line, o));
  }
}

TEST(DayIndexWriter, ALineKeptIsWrittenAsItWasRead) {
  // A rewrite keeps lines it did not make, their last field as it stands.
  for (const std::string written :
       {"2,2010/03/04,13:05:09.120,2010/03/04,13:10:11.480,13/C00002A20100304130509120.dat\n",
        "2,2010/03/04,13:05:09.120,2010/03/05,00:00:01.007,13/renamed.dat\n"}) {
    size_t at = 0;
    RcdScanLine line;
    ASSERT_TRUE(ScanRcdLine(written, at, line));
    EXPECT_EQ(written, std::string(FormatRcdLine(line.camera, ToRecordTime(line.start), ToRecordTime(line.end),
                                                 line.token)
                                       .c_str()));
  }
}

}  // namespace
