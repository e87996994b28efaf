// POS requests through routes only the test harness adds: searches of
// "PosRecord.db" files made with sqlite3 from the project's table
// statement, key words matched literally, the lists without devices.
#include <gtest/gtest.h>

#include "POS/PosRecordTable.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;
using vigiltest::QvspReply;

class QvppPos : public QvppServerTest {
 protected:
  void SetUp() override {
    QvppServerTest::SetUp();
    UseAccounts(std::string(kAccess) + "admin;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;1;1;1;1\n",
                {"viewer", "admin"});
    m_server->AddHiddenRoute("POSRECORD", kQvppHiddenPosRecord2);
    m_server->AddHiddenRoute("POSRECORD1", kQvppHiddenPosRecord);
    m_server->AddHiddenRoute("GETPOSINFO", kQvppHiddenGetPosInfo);
    m_server->AddHiddenRoute("QUERYPOSSETTING", kQvppHiddenQueryPosSetting);
    Day("20100304",
        "INSERT INTO PosRecord VALUES(1, 20100304100000, 1, '10000', 65001, 'coffee' || char(13) || char(10) || "
        "'total 2.50');"
        "INSERT INTO PosRecord VALUES(2, 20100304110000, 2, '10004', 65001, 'price 50%_off');"
        "INSERT INTO PosRecord VALUES(3, 20100304120000, 2, '10004', 65001, 'price 50XYoff');");
    Day("20100305", "INSERT INTO PosRecord VALUES(1, 20100305090000, 2, '10004', 65001, 'O''Brien paid');");
  }
  void Day(const std::string& day, const std::string& inserts) {
    const std::string dir = Store() + "/" + day;
    vigiltest::MakeDirs(dir);
    ASSERT_EQ(0, vigiltest::RunCommand("sqlite3 " + dir + "/PosRecord.db \"" + POS_RECORD_CREATE_TABLE + inserts +
                                       "\""));
  }
  QvspReply Search(DWORD no, const std::string& word, const std::string& headers, const std::string& keyWord,
                   const std::string& from = "2010/3/4;00:00:00", const std::string& to = "2010/3/5;23:00:00") {
    return Request(word, word == "POSRECORD1" ? "QVPP/1.0" : "QVPP/2.0",
                   Session(no) + "Key-Word: " + keyWord + "\r\n" + headers + "Start-Date-Time: " + from +
                       "\r\nEnd-Date-Time: " + to + "\r\n");
  }
  // The rows after the head.
  std::string Rows(DWORD no, const std::string& word, const std::string& headers, const std::string& keyWord,
                   int* count, const std::string& from = "2010/3/4;00:00:00", const std::string& to = "2010/3/5;23:00:00") {
    vigiltest::CQvspClient c(m_port);
    c.Send(vigiltest::QvspRequestText(word, "qvpp://127.0.0.1/", word == "POSRECORD1" ? "QVPP/1.0" : "QVPP/2.0", 7,
                                      Session(no) + "Key-Word: " + keyWord + "\r\n" + headers +
                                          "Start-Date-Time: " + from + "\r\nEnd-Date-Time: " + to + "\r\n"));
    const QvspReply head = c.ReadReply(5000);
    *count = static_cast<int>(head.Number("Pos-Record-Count"));
    std::string rest;
    c.WaitClosed(5000, &rest);
    return rest;
  }
};

TEST_F(QvppPos, SearchesMatchKeyWordsLiterallyAndCarryLineBreaksAsTwoBytes) {
  const DWORD admin = Login("admin");
  int count = 0;
  std::string rows = Rows(admin, "POSRECORD", "", "", &count);
  EXPECT_EQ(4, count);
  const std::string two = "coffee\x0B\x0Etotal 2.50";
  EXPECT_EQ(0u, rows.find("Date-Time: 2010/3/4;10:0:0\r\nPos-ID: 1\r\nCodepage: 65001\r\nDescription-Length: " +
                          std::to_string(two.size()) + "\r\nDescription: " + two + "\r\nCamera-ID: 10000\r\n\r\n"));

  struct Case {
    std::string headers, keyWord;
    int count;
    const char* contains;
  };
  for (const Case& c : {Case{"", "50%_off", 1, "price 50%_off"}, Case{"", "O'Brien", 1, "O'Brien paid"},
                        Case{"", "x' OR '1'='1", 0, ""}, Case{"Pos-ID: 2,\r\n", "", 3, "price"},
                        Case{"Pos-ID: 1,7,\r\n", "", 1, "coffee"}, Case{"Pos-ID: 2,abc,\r\n", "", 3, "price"}}) {
    SCOPED_TRACE(c.keyWord + " " + c.headers);
    rows = Rows(admin, "POSRECORD", c.headers, c.keyWord, &count);
    EXPECT_EQ(c.count, count);
    EXPECT_NE(std::string::npos, rows.find(c.contains));
  }
  // The 1.0 search reads only the end's day.
  rows = Rows(admin, "POSRECORD1", "Pos-Index: 0,\r\n", "", &count);
  EXPECT_EQ(1, count);
  EXPECT_EQ("Date-Time: 2010/3/5;9:0:0\r\nPos-Index: 0\r\nDescription: O'Brien paid\r\n\r\n", rows);
}

TEST_F(QvppPos, RightsAndTheListsWithoutDevices) {
  const DWORD admin = Login("admin");
  const DWORD viewer = Login("viewer");
  EXPECT_EQ(500, Search(viewer, "POSRECORD", "", "").code);
  EXPECT_EQ(500, Search(viewer, "GETPOSINFO", "", "").code);
  const QvspReply info = Search(admin, "GETPOSINFO", "", "");
  ASSERT_EQ(200, info.code);
  EXPECT_EQ(std::string(4, '\0'), info.body);
  EXPECT_EQ(500, Search(admin, "QUERYPOSSETTING", "", "").code);
  // Unrouted, the words are unknown.
  m_server->AddHiddenRoute("POSRECORD", kQvppHiddenNone);
  EXPECT_EQ(500, Search(admin, "POSRECORD", "", "").code);
}

}  // namespace
