// "logquery" over day folders of the recording volume: the list of days, a
// day's text log, and its export and backup records written by the system
// log's own writer.
#include <ctime>
#include <string>

#include "base/DateTime_linux.h"
#include "cgi/CgiTestEnv.h"
#include "core/SystemLog.h"

using cgitest::HeaderLines;
using vigiltest::WriteFile;

namespace {

// The trailing slash is needed, because SetUp appends the day folder's name directly to this path.
const char* const kVolume = "/mnt/HD/HD_a2/VIDEODATA/";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";

// One record as the answer writes it: a newline stands before the closing tag and none after it,
// so records follow each other without a gap. The log text goes in as given, so callers pass it
// already escaped, such as "a &lt; b &amp; c".
std::string Record(int index, const std::string& date, const std::string& time, const std::string& log) {
  return "<LogRecord><LogIndex>" + std::to_string(index) + "</LogIndex><Date>" + date + "</Date><Time>" + time +
         "</Time><Log>" + log + "</Log>\n</LogRecord>";
}

class CgiLogQueryTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    StartServer();
    const std::string volume = root.Path(kVolume);
    // Two of the five names are no days: 20231301 has month 13 and 2024010 has seven digits. The
    // "mode=dates" answer must leave both out and list the other three in ascending order, though
    // they are made here in another order.
    for (const char* day : {"20240102", "20231231", "20230302", "20231301", "2024010"}) {
      vigiltest::MakeDirs(volume + day);
    }
    WriteFile(volume + "20230302/vorn.log", "1INFO 2023-03-02 08:00:00 (vigil) second of March\n");
    // Each line tries another rule: a DEBUG line that is left out, characters to escape, a line
    // without a message, a very long one, one with a date alone, and a last line without its
    // newline, which must not appear yet.
    WriteFile(volume + "20240102/vorn.log",
              "0DEBUG 2024-01-02 09:00:00 (vigil) not shown\n"
              "1INFO 2024-01-02 10:00:00 (vigil) a < b & c\n"
              "3WARNING 2024-01-02 10:30:00 (rec)\n" +
                  kLong +
                  "\n"
                  "2NOTICE 2024-01-02\n"
                  "4CRIT 2024-01-02 11:00:00 (vigil) still being written");
    CSystemLog writer;
    ASSERT_TRUE(writer.OpenConnection("SystemLog.db", (volume + "20240102").c_str()));
    // The path holds a comma and brackets itself, so only the length in front tells where it ends:
    // it is written as "13[/x/a,b[c].avi]". The first field, 1 here and 0 in the backup below,
    // becomes "successfully" or "unsuccessfully" in the answer.
    const std::string path = "/x/a,b[c].avi";
    writer.InsertExportVideo(
        ("1,Ann,2024/01/02 10:00:00,2024/01/02 10:05:00,2," + std::to_string(path.size()) + "[" + path + "],1,more")
            .c_str(),
        CDateTime(2024, 1, 2, 12, 1, 2));
    writer.InsertBackup("0,Bob,2024/01/02 11:00:00,2024/01/02 12:00:00,[1,3],8[/y/b.db],2",
                        CDateTime(2024, 1, 2, 13, 0, 0));
    writer.InsertExportVideo("1,Ann,2024/01/02 10:00:00,2024/01/02 10:05:00,2,3[abc],1",  // no eighth field
                             CDateTime(2024, 1, 2, 14, 0, 0));
    // The text has eight fields like the first export, but goes in through plain Insert under its
    // own event number. The answer still counts it, as record 4 with an empty log.
    SystemLogBasket other;
    other.logTime = CDateTime(2024, 1, 2, 15, 0, 0);
    other.eventNumber = static_cast<SystemLogNumber::kEnum>(3);
    snprintf(other.eventString, sizeof(other.eventString), "%s", "1,Ann,a,b,c,1[d],1,x");
    writer.Insert(&other);
  }
  // The CGI run with the recorder's clock at a local time.
  std::string At(long long when, const std::string& query) {
    // The program is run directly, not through the server, so its output starts with the headers.
    // The offset is the wanted time minus the real one, which makes its clock start at about
    // "when".
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    return vigiltest::RunCgi(
        VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query, "REMOTE_USER=admin",
                       "VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(when - time(nullptr))});
  }
  const std::string kLong = "1INFO 2024-01-02 10:45:00 (vigil) " + std::string(570, 'x');
};

TEST_F(CgiLogQueryTest, Answers) {
  const std::string day = std::string(kXmlHead) + "<Logs>\n";
  // Indexes count the shown lines only, so the first INFO line gets 1 although a DEBUG line stands
  // before it. The date-only line becomes record 4 without Time and Log elements.
  const std::string textLog = day + Record(1, "2024-01-02", "10:00:00", "a &lt; b &amp; c") +
                              Record(2, "2024-01-02", "10:30:00", "") +
                              Record(3, "2024-01-02", "10:45:00", std::string(570, 'x')) +
                              "<LogRecord><LogIndex>4</LogIndex><Date>2024-01-02</Date></LogRecord></Logs>\n</Root>\n";
  // Dates are normalised before the folder is chosen: 20230230 becomes 2 March 2023 and answers
  // from 20230302, while year 0 and month 0 are refused. A day without a folder gives a bare Root;
  // an existing day with an unknown log gives an empty Logs element.
  struct Case {
    const char* query;
    std::string body;
  } cases[] = {
      {"mode=dates&log=", std::string(kXmlHead) +
                              "<RecordDates>\n<Date>20230302</Date>\n<Date>20231231</Date>\n<Date>20240102</Date>\n"
                              "</RecordDates>\n</Root>\n"},
      {"mode=dates", "800 no log found"},
      {"log=vorn", "902 you do not specify the query mode"},
      {"mode=Log", "903 you specify a wrong query mode"},
      {"mode=log&log=vorn", "900 you do not specify the date"},
      {"mode=log&query=20240102", "900 you do not specify the date"},
      {"mode=log&query=2024010&log=vorn", "901 your date is not correct"},
      {"mode=log&query=00000102&log=vorn", "901 your date is not correct"},
      {"mode=log&query=20240002&log=vorn", "901 your date is not correct"},
      {"mode=log&query=20240102&log=vorn", textLog},
      {"mode=log&query=20230230&log=vorn",
       day + Record(1, "2023-03-02", "08:00:00", "second of March") + "</Logs>\n</Root>\n"},
      {"mode=log&query=20240102&log=a%2Fb", day + "</Logs>\n</Root>\n"},
      {"mode=log&query=20240102&log=missing", day + "</Logs>\n</Root>\n"},
      {"mode=log&query=20200101&log=vorn", std::string(kXmlHead) + "</Root>\n"},
      {"mode=log&query=20240102&log=exportbackup",
       day +
           Record(1, "2024-01-02", "12:01:02",
                  "Ann is successfully exporting video clip and audio of channel 2 between 2024/01/02 10:00:00 and "
                  "2024/01/02 10:05:00") +
           Record(2, "2024-01-02", "13:00:00",
                  "Bob is unsuccessfully backing up video clip  of channel 1,3 between 2024/01/02 11:00:00 and "
                  "2024/01/02 12:00:00") +
           Record(3, "2024-01-02", "14:00:00", "") + Record(4, "2024-01-02", "15:00:00", "") + "</Logs>\n</Root>\n"},
  };
  for (const Case& c : cases) {
    vigiltest::HttpReply r = AsAdmin(std::string("cmd=logquery&") + c.query);
    EXPECT_EQ(200, r.status) << c.query;
    EXPECT_EQ(c.body, r.body) << c.query;
    // Refusals also come with status 200, so the content type is what sets them apart: a body
    // starting with "<" is XML, a numbered message is plain text.
    EXPECT_EQ(c.body[0] == '<' ? "application/xml; charset=utf-8" : "text/plain", r.Header("Content-Type")) << c.query;
  }
}

TEST_F(CgiLogQueryTest, TheRecordersClockSaysWhatIsTomorrow) {
  const long long noon = vigiltest::LocalTimeOf(2024, 1, 2, 12, 0, 0);
  EXPECT_EQ(HeaderLines("text/plain") + "901 your date is not correct",
            At(noon, "cmd=logquery&mode=log&query=20240103&log=vorn"));
  EXPECT_EQ(HeaderLines("text/plain") + "901 your date is not correct",
            At(noon, "cmd=logquery&mode=log&query=20240132&log=vorn"));  // rolls over to 1 February
  EXPECT_EQ(HeaderLines("application/xml; charset=utf-8") + kXmlHead + "<Logs>\n" +
                Record(1, "2023-03-02", "08:00:00", "second of March") + "</Logs>\n</Root>\n",
            At(noon, "cmd=logquery&mode=log&query=20230230&log=vorn"));
  // The current day itself is accepted; index 4 shows that its log was read through to the last
  // complete line.
  EXPECT_NE(std::string::npos, At(noon, "cmd=logquery&mode=log&query=20240102&log=vorn").find("<LogIndex>4<"));
}

}  // namespace
