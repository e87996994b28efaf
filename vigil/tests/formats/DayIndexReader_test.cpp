// One day index text read the four ways its readers take it: strictly
// (the store), resynchronising with a torn last line taken and the name
// field bounded (the playback server), resynchronising with whole lines
// only (the archive), and line by line with "\r\n" ends (a local folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/DayIndexReader.h"

namespace {

// A line as the store writes it: channel, start date and time, end date and time, then the file
// name. It is the only form that strict reading accepts.
const char kGood[] = "0,2010/03/04,10:00:00.000,2010/03/04,10:05:00.250,10/C00000A20100304100000000.dat\n";

// Turns each line taken into a short text that can be compared. Dates and the end hour are left
// out, so a wrong value there would not be noticed. bad may stay null when the passed-over lines
// need not be counted.
std::vector<std::string> Read(const std::string& text, const RcdReadOptions& options, int* bad = nullptr) {
  std::vector<std::string> got;
  RcdLine line;
  // The loop has no step of its own: ReadRcdLine() moves at forward and returns false when no
  // further line is found.
  for (size_t at = 0; ReadRcdLine(text, at, options, line, bad);) {
    char head[64];
    snprintf(head, sizeof(head), "%d %02d:%02d:%02d.%03d-%02d:%02d.%03d ", line.entry.channel, line.entry.start.hour,
             line.entry.start.minute, line.entry.start.second, line.entry.start.ms, line.entry.end.minute,
             line.entry.end.second, line.entry.end.ms);
    got.push_back(head + line.token);
  }
  return got;
}

TEST(DayIndexReader, EachOptionTakesItsLines) {
  const std::string longName(90, 'n');
  // Each line differs from the written form in one way. In the torn one a complete line begins at
  // the "0" before the second date. The last line has no line feed, and the name before it is
  // longer than the playback server accepts.
  const std::string text = std::string("garbage\n") + kGood +
                           "3,2010/03/04,10:06:00.000,2010/03/04,10:07:00.000,10/b.dat\n"         // not a writer's name
                           "0,2010/0,2010/03/04,10:08:00.000,2010/03/04,10:09:00.000,10/c.dat\n"  // a torn piece first
                           "1,2010/03/04,10:10:00.000,2010/03/04,10:11:00.000,10/" +
                           longName + "\n" + "2,2010/03/04,10:12:00.000,2010/03/04,10:13:00.000,10/d.dat";
  int bad = 0;
  EXPECT_EQ((std::vector<std::string>{"0 10:00:00.000-05:00.250 10/C00000A20100304100000000.dat"}),
            Read(text, kRcdStrict, &bad));
  EXPECT_EQ(5, bad) << "four lines not of the written form and the torn last one";
  // Playback takes the last line without its end but passes over the long name; the archive below
  // does the reverse. Both find the line behind the torn piece.
  EXPECT_EQ((std::vector<std::string>{"0 10:00:00.000-05:00.250 10/C00000A20100304100000000.dat",
                                      "3 10:06:00.000-07:00.000 10/b.dat", "0 10:08:00.000-09:00.000 10/c.dat",
                                      "2 10:12:00.000-13:00.000 10/d.dat"}),
            Read(text, kRcdPlayback));
  EXPECT_EQ((std::vector<std::string>{"0 10:00:00.000-05:00.250 10/C00000A20100304100000000.dat",
                                      "3 10:06:00.000-07:00.000 10/b.dat", "0 10:08:00.000-09:00.000 10/c.dat",
                                      "1 10:10:00.000-11:00.000 10/" + longName}),
            Read(text, kRcdArchive));
  EXPECT_EQ(Read(text, kRcdArchive), Read(text, kRcdLocal)) << "the same lines, one at a time";
}

TEST(DayIndexReader, LocalLinesEndInCrLfAndAreBounded) {
  // The names are not of the store's form, which the local reading does not ask for.
  const std::string a = "3,2008/05/02,10:00:00.000,2008/05/02,10:05:00.250,10/a.dat";
  const std::string b = "12,2008/05/02,10:05:00.250,2008/05/02,10:10:00.000,10/b.dat";
  const std::string c = "3,2008/05/02,11:00:00.000,2008/05/02,11:01:00.000,11/c.dat";
  const std::string sa = "3 10:00:00.000-05:00.250 10/a.dat", sb = "12 10:05:00.250-10:00.000 10/b.dat",
                    sc = "3 11:00:00.000-01:00.000 11/c.dat";
  // The limit is 256 characters without a line end. Such a run is consumed as a piece of its own,
  // so the text right after it counts as a new line and b is found there, while x characters
  // followed by a line feed give nothing. A carriage return without a line feed stops the reading,
  // and even the whole line c behind it is lost.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"line ends of both kinds, the camera whole", a + "\r\n" + b + "\n" + c + "\r\n", {sa, sb, sc}},
      {"a lone carriage return ends the text", a + "\n" + b + "\r" + c + "\n", {sa}},
      {"a line of 256 characters is passed over", a + "\n" + std::string(256, 'x') + "\n" + c + "\n", {sa, sc}},
      {"what follows it is a line", std::string(256, 'x') + b + "\n", {sb}},
      {"a last line without its end", a + "\n" + c, {sa}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.lines, Read(k.text, kRcdLocal));
  }
}

TEST(DayIndexReader, EmptyAndValuelessTextsGiveNothing) {
  // The last text is kGood cut after 40 characters, inside the end time: the fields up to the end
  // date take 37, and "10:" is left. No name follows, so even the readings that take a torn last
  // line must refuse it.
  for (const std::string& text : {std::string(), std::string("0,2010/"), std::string("0,2010/03/04,10:00:00.000\n"),
                                  std::string(kGood).substr(0, 40)}) {
    for (const RcdReadOptions& o : {kRcdStrict, kRcdPlayback, kRcdArchive, kRcdLocal}) {
      EXPECT_TRUE(Read(text, o).empty()) << text;
    }
  }
}

}  // namespace
