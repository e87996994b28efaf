// One record.log text read the three ways its readers take it: strictly
// (the checker), in 24-character steps (the repair and the playback
// server) and as whole lines of checked values (the archive); and a day
// index line rewritten as a reader found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/QvDayLog.h"
#include "formats/RecordNames.h"
#include "support/TestRoot.h"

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
      {"a whole line",
       "2010/03/04,13:05:09,2,1\n",
       {"2 03/04 13:05:09 1"},
       {"2 03/04 13:05:09 1"},
       {"2 03/04 13:05:09 1"},
       0},
      {"garbage glued in front",
       "xx#2010/03/04,13:05:09,2,1\n",
       {"2 03/04 13:05:09 1"},
       {"2 03/04 13:05:09 1"},
       {"2 03/04 13:05:09 1"},
       1},
      {"a day no calendar has, an operation none is",
       "2010/02/30,10:00:00,4,1\n2010/03/04,10:00:00,4,7\n",
       {},
       {},
       {},
       2},
      {"a two-digit channel",
       "2010/03/04,10:00:00,12,1\n2010/03/04,10:00:01,1,1\n",
       {"1 03/04 10:00:01 1"},
       {"1 03/04 10:00:01 1"},
       {"1 03/04 10:00:01 1"},
       1},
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

// A damaged piece (a file-system repair, a hand edit over the share, an
// older release's store) costs its own line and no other: every way falls
// back into step at its line feed, takes the same lines as the others, and
// takes nothing the damage made up.
TEST(RecordLogReader, ADamagedPieceCostsOnlyItsOwnLine) {
  const std::string after = "2010/03/04,13:07:00,1,1\n2010/03/04,13:08:00,5,5\n2010/03/04,13:09:00,1,0\n";
  const Lines afterLines = {"1 03/04 13:07:00 1", "5 03/04 13:08:00 5", "1 03/04 13:09:00 0"};
  const struct Case {
    const char* what;
    std::string damage;
    int bad;
  } cases[] = {
      {"a torn line with its line feed", "2010/03/04,13:0\n", 1},
      {"a piece of 25 characters", "2010/03/04,13:05:300,2,1\n", 1},
      {"a piece of 23 characters", "2010/03/04,13:05:0,2,1\n", 1},
      {"a line of 39 characters", "2010/03/04,13:05:09,2,1,2010/03/04,13:\n", 1},
      {"a torn piece glued in front of the next line", "2010/03/04,13:0", 1},
      {"a second of 61", "2010/03/04,13:05:61,2,1\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "2010/03/04,13:00:00,3,1\n" + c.damage + after;
    Lines expect = {"3 03/04 13:00:00 1"};
    expect.insert(expect.end(), afterLines.begin(), afterLines.end());
    int bad = 0;
    EXPECT_EQ(expect, ReadLog(text, kRecordLogStrict, &bad));
    EXPECT_EQ(c.bad, bad);
    EXPECT_EQ(expect, ReadLog(text, kRecordLogResync));
    EXPECT_EQ(expect, ReadLog(text, kRecordLogArchive));
  }
}

// A rewrite of the file (the deletion's) is given every piece it could not
// read, so that it can keep them.
TEST(RecordLogReader, ARewriteIsGivenThePiecesNoWayReads) {
  vigiltest::CTestRoot root;
  const std::string path = root.Dir() + "/record.log";
  vigiltest::WriteFile(path,
                       "2010/03/04,13:0\n2010/03/04,13:07:00,1,1\n\n2010/02/30,10:00:00,4,1\n"
                       "2010/03/04,13:08:00,5,5\n2010/03/04,13:1");
  Lines taken;
  std::vector<std::string> unread;
  ASSERT_TRUE(ScanRecordLogRecords(
      path.c_str(),
      [](const RecordLogEntry& e, void* context) {
        static_cast<Lines*>(context)->push_back(std::to_string(e.channel) + " " + std::to_string(e.time.minute));
      },
      &taken, &unread));
  EXPECT_EQ((Lines{"1 7", "5 8"}), taken);
  EXPECT_EQ((std::vector<std::string>{"2010/03/04,13:0", "2010/02/30,10:00:00,4,1", "2010/03/04,13:1"}), unread);
}

// A file an editor saved with CR LF line ends is read whole, every way.
TEST(RecordLogReader, LinesEndedByCarriageReturnAndLineFeedCount) {
  const std::string text = "2010/03/04,13:00:00,3,1\r\n2010/03/04,13:07:00,1,1\r\n2010/03/04,13:09:00,1,0\r\n";
  const Lines expect = {"3 03/04 13:00:00 1", "1 03/04 13:07:00 1", "1 03/04 13:09:00 0"};
  for (const RecordLogReadOptions& o : {kRecordLogStrict, kRecordLogResync, kRecordLogArchive}) {
    int bad = 0;
    EXPECT_EQ(expect, ReadLog(text, o, &bad));
    EXPECT_EQ(0, bad);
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
    EXPECT_EQ(
        written,
        std::string(FormatRcdLine(line.camera, ToRecordTime(line.start), ToRecordTime(line.end), line.token).c_str()));
  }
}

}  // namespace
