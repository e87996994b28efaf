// "hardwarelogquery": the flash log and its copy on the first volume, read
// newest first on the recorder's clock, as XML.
#include <ctime>
#include <string>
#include <vector>

#include "base/UdpSocket_linux.h"
#include "cgi/CgiTestEnv.h"

using cgitest::HeaderLines;
using vigiltest::WriteFile;

namespace {

// Runs the vigil binary as a CGI program over fixture logs and compares the XML or refusal text it
// prints. A test writes the flash log, the copy on the first volume, or both, then calls Query,
// which fixes the clock so that the years worked out for log lines don't depend on the day of the
// run. Line builds entries in the log's own layout, and Messages cuts a reply down to its texts
// where only order or number matters.
class CgiHardwareLogTest : public cgitest::CgiTest {
 protected:
  // The copy is named after the host, so the setup stops if the host name can't be read. Only the
  // folders are made here: until a test writes a log, neither one exists, which the first refusal
  // relies on.
  void SetUp() override {
    char host[256];
    ASSERT_TRUE(NetHostName(host, sizeof(host)));
    vigiltest::MakeDirs(root.Path("/data/log"));
    vigiltest::MakeDirs(root.Path("/VOLUME1/PUBLIC"));
    diskCopy = root.Path("/VOLUME1/PUBLIC/") + host + ".log";
  }
  // The CGI run with the recorder's clock at noon of 5 January 2024.
  std::string Query(const std::string& n) {
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    const long long noon = vigiltest::LocalTimeOf(2024, 1, 5, 12, 0, 0);
    // The text in n is pasted straight after the command name, so it has to bring its own "&". The
    // clock is passed as an offset from the present, so it starts at noon and runs on from there.
    return vigiltest::RunCgi(
        VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=cmd=hardwarelogquery" + n,
                       "REMOTE_USER=admin", "VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(noon - time(nullptr))});
  }
  std::string diskCopy;
};

std::string Line(const char* mon, int day, int minute, const std::string& text) {
  char head[32];
  // "%2d" pads the day with a blank, as in "Jan  4 10:01:00 ", so the text starts at column 16 for
  // one-digit and two-digit days alike.
  snprintf(head, sizeof(head), "%s %2d 10:%02d:00 ", mon, day, minute);
  return head + text + "\n";
}

// Each <Message> of a reply, in order.
std::vector<std::string> Messages(const std::string& xml) {
  std::vector<std::string> out;
  for (size_t pos = 0; (pos = xml.find("<Message>", pos)) != std::string::npos;) {
    // Steps over the nine characters of "<Message>", so the next search starts inside this message
    // and can't find the same tag again. The text is kept as sent, with its escapes.
    pos += 9;
    out.push_back(xml.substr(pos, xml.find("</Message>", pos) - pos));
  }
  return out;
}

const std::string kXmlHead =
    HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Logs>\n";

TEST_F(CgiHardwareLogTest, DatesLevelsAndMessages) {
  // Most lines carry no year, so it is worked out backwards from 5 January 2024. The January lines
  // at the end get 2024; 28 December, met after 3 January, can't be later than it and gets 2023.
  // The last line is cut after 40 characters and has no newline, and like the short "Jan  4 10:0"
  // it yields no record.
  WriteFile(root.Path("/data/log/zeva.log"),
            "Jan  3 10:05:00 2022 ZEVA: info: a year of its own\n" +
                Line("Jan", 4, 1, "ZEVA: info: dated the year before by the line below") +
                Line("Mar", 1, 0, "kernel: no tag, still moves the date") +
                Line("Dec", 28, 0, "Z2ORIZEZ:\twarn :\t last year") + Line("Jan", 3, 0, "ZEVA: cr<it: disk < full") +
                Line("Jbm", 4, 0, "ZEVA: info: Jbm is Jan") + Line("Jan", 4, 2, "ZEVA no colon after the tag") +
                "Jan  4 10:0\n" + Line("Jan", 4, 3, "ZEVA: info: still being written").substr(0, 40));
  // Five of the nine lines come out, the last in the file first. Week is the day of the week, with
  // Monday as 1: 4 January 2024 is a Thursday, hence 4.
  EXPECT_EQ(kXmlHead +
                "<LogRecord><Date>2024/01/04</Date><Time>10:00:00</Time><Week>4</Week><Level>info</Level>"
                "<Message>Jbm is Jan</Message></LogRecord>\n"
                "<LogRecord><Date>2024/01/03</Date><Time>10:00:00</Time><Week>3</Week><Level>cr<it</Level>"
                "<Message>disk &lt; full</Message></LogRecord>\n"
                "<LogRecord><Date>2023/12/28</Date><Time>10:00:00</Time><Week>4</Week><Level>warn </Level>"
                "<Message>last year</Message></LogRecord>\n"
                "<LogRecord><Date>2023/01/04</Date><Time>10:01:00</Time><Week>3</Week><Level>info</Level>"
                "<Message>dated the year before by the line below</Message></LogRecord>\n"
                "<LogRecord><Date>2022/01/03</Date><Time>10:05:00</Time><Week>1</Week><Level>info</Level>"
                "<Message>a year of its own</Message></LogRecord>\n"
                "</Logs>\n",
            Query("&n=all"));
}

TEST_F(CgiHardwareLogTest, FlashThenTheOlderDiskCopy) {
  std::string flash, disk;
  // Minutes wrap at 60, so entries 60 to 69 carry earlier times than entry 59. They are still
  // expected ahead of it, so the order comes from the place in the file and not from the time.
  for (int i = 0; i < 70; ++i) disk += Line("Jan", 3, i % 60, "ZEVA: info: disk " + std::to_string(i));
  for (int i = 0; i < 30; ++i) flash += Line("Jan", 4, i, "ZEVA: info: flash " + std::to_string(i));
  // The copy's newest lines are the flash log's.
  WriteFile(root.Path("/data/log/zeva.log"), flash);
  // The copy holds 1 + 70 + 30 = 101 lines. With n=100 the reply is the 30 flash lines, once and
  // not again from the copy, then the 70 disk lines; the line of 2 January is the one left out.
  WriteFile(diskCopy, "Jan  2 10:00:00 ZEVA: info: beyond the last 100 lines\n" + disk + flash);
  std::vector<std::string> want;
  for (int i = 29; i >= 0; --i) want.push_back("flash " + std::to_string(i));
  for (int i = 69; i >= 0; --i) want.push_back("disk " + std::to_string(i));
  EXPECT_EQ(want, Messages(Query("&n=100")));

  // 101 different entries are on hand, so "all" and "101" give the same number. Zero, a negative
  // number, 6000 and a word each fall back to 20 entries and are not refused.
  struct Case {
    const char* n;
    size_t count;
  } cases[] = {
      {"all", 101}, {"101", 101}, {"0", 20}, {"-3", 20}, {"6000", 20}, {"abc", 20}, {"21", 21}, {"5", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.count, Messages(Query(std::string("&n=") + c.n)).size()) << c.n;

  // Twenty or fewer never read the copy; nor does a flash log that holds enough.
  WriteFile(root.Path("/data/log/zeva.log"), Line("Jan", 4, 0, "ZEVA: info: only one"));
  EXPECT_EQ(std::vector<std::string>{"only one"}, Messages(Query("&n=20")));
  // One entry comes from the flash log and the other twenty from the copy.
  EXPECT_EQ(21u, Messages(Query("&n=21")).size());
}

TEST_F(CgiHardwareLogTest, Refusals) {
  EXPECT_EQ(HeaderLines("text/plain") + "902 you do not specify the query count", Query(""));
  // Neither log exists yet. Further down both exist without a single entry, and the reply is the
  // same.
  EXPECT_EQ(HeaderLines("text/plain") + "800 prepare hardware log failed.", Query("&n=all"));
  WriteFile(root.Path("/data/log/zeva.log"), "no entries here\n");
  WriteFile(diskCopy, "");
  EXPECT_EQ(HeaderLines("text/plain") + "800 prepare hardware log failed.", Query("&n=all"));
  // The copy alone is enough.
  WriteFile(diskCopy, Line("Jan", 4, 0, "ZEVA: info: from the disk"));
  // The flash log still holds its line without an entry, and 50 is above twenty, so the copy is
  // read.
  EXPECT_EQ(std::vector<std::string>{"from the disk"}, Messages(Query("&n=50")));
}

}  // namespace
