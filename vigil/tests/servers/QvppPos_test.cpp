// POS requests through routes only the test harness adds: searches of
// "PosRecord.db" files made with sqlite3 from the project's table
// statement, key words matched by SQL's LIKE (its wildcards "%" and "_"
// included), the lists with and without devices, and a backup that carries
// the POS records.
#include <gtest/gtest.h>

#include "POS/PosRecordTable.h"
#include "POS/VideoTaggerContainer.h"
#include "base/Globals.h"
#include "base/MemStream.h"
#include "formats/BackupInfo.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;
using vigiltest::QvspReply;

class QvppPos : public QvppServerTest {
 protected:
  void SetUp() override {
    QvppServerTest::SetUp();
    UseAccounts(std::string(kAccess) + "admin;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;1;1;1;1\n", {"viewer", "admin"});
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
    ASSERT_EQ(0,
              vigiltest::RunCommand("sqlite3 " + dir + "/PosRecord.db \"" + POS_RECORD_CREATE_TABLE + inserts + "\""));
  }
  QvspReply Search(DWORD no, const std::string& word, const std::string& headers, const std::string& keyWord,
                   const std::string& from = "2010/3/4;00:00:00", const std::string& to = "2010/3/5;23:00:00") {
    return Request(word, word == "POSRECORD1" ? "QVPP/1.0" : "QVPP/2.0",
                   Session(no) + "Key-Word: " + keyWord + "\r\n" + headers + "Start-Date-Time: " + from +
                       "\r\nEnd-Date-Time: " + to + "\r\n");
  }
  // The rows after the head.
  std::string Rows(DWORD no, const std::string& word, const std::string& headers, const std::string& keyWord,
                   int* count, const std::string& from = "2010/3/4;00:00:00",
                   const std::string& to = "2010/3/5;23:00:00") {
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

TEST_F(QvppPos, SearchesMatchKeyWordsThroughLikeAndCarryLineBreaksAsTwoBytes) {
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
  for (const Case& c :
       {Case{"", "50%_off", 2, "price 50XYoff"}, Case{"", "TOTAL 2", 1, "coffee"},
        Case{"", "O'Brien", 1, "O'Brien paid"}, Case{"", "x' OR '1'='1", 0, ""}, Case{"Pos-ID: 2,\r\n", "", 3, "price"},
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

// Device 2 "Till one" shows cameras 10002 and 10005, device 1 "Till two"
// none; device 3 is deleted.
class QvppPosDevices : public QvppPos {
 protected:
  void SetUp() override {
    QvppPos::SetUp();
    if (HasFatalFailure()) return;
    m_list = new CVideoTaggerContainer;
    m_list->m_aVideoTagger.push_back(Device(2, "Till one", "OK", {10002, 10005}));
    m_list->m_aVideoTagger.push_back(Device(1, "Till two", "OK", {}));
    m_list->m_aDeletedVideoTagger.push_back(Device(3, "Old till", "Deleted", {10001}));
    g_pVideoTaggerContainer = m_list;
    for (int j = 0; j < 9; ++j) {
      m_oldIds.push_back(g_CameraID.Get(j));
      g_CameraID.Set(j, std::to_string(10000 + j).c_str());
    }
    m_admin = Login("admin");
  }
  void TearDown() override {
    QvppPos::TearDown();
    g_pVideoTaggerContainer = nullptr;
    delete m_list;
    for (int j = 0; j < static_cast<int>(m_oldIds.size()); ++j) g_CameraID.Set(j, m_oldIds[j].c_str());
  }
  static IVideoTagger* Device(DWORD id, const char* name, const char* status, const std::vector<DWORD>& cameras) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
    t->m_Setting.PosId = id;
    t->m_Setting.Name = name;
    t->m_Setting.Status = status;
    for (DWORD c : cameras) {
      ECamera_Association a;
      a.CameraId = c;
      t->m_Setting.vAssociation.push_back(a);
    }
    return t;
  }
  // The settings query's head and blocks, following the chain; the
  // connection stays open for the acknowledgement.
  std::vector<std::string> QueryBlocks(vigiltest::CQvspClient& c, QvspReply* head) {
    c.Send(vigiltest::QvspRequestText("QUERYPOSSETTING", "qvpp://127.0.0.1/", "QVPP/2.0", 7, Session(m_admin)));
    *head = c.ReadReply(5000);
    std::vector<std::string> blocks;
    if (head->code != 200) return blocks;
    blocks.push_back(head->body);
    for (;;) {
      const std::string& last = blocks.back();
      const size_t at = last.rfind("Content-Length: ");
      if (at == std::string::npos) break;
      const int next = atoi(last.c_str() + at + 16);
      if (next == 0) break;
      std::string b(static_cast<size_t>(next), '\0');
      if (!c.ReadExact(&b[0], b.size(), 5000)) break;
      blocks.push_back(b);
    }
    return blocks;
  }
  std::string Fetch(const std::string& name) {
    return Request("BACKUPBEGIN", "QVPP/2.0", Session(m_admin) + "File-Fullpath: " + name + "\r\n").body;
  }

  CVideoTaggerContainer* m_list = nullptr;
  std::vector<QvString> m_oldIds;
  DWORD m_admin = 0;
};

TEST_F(QvppPosDevices, DeviceListCarriesTheCameraMaskText) {
  const QvspReply info = Search(m_admin, "GETPOSINFO", "", "");
  ASSERT_EQ(200, info.code);
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(info.body.data()), static_cast<DWORD>(info.body.size()));
  unsigned int count = 0;
  ASSERT_TRUE(in.Get(count));
  ASSERT_EQ(2u, count);
  QvString text;
  ASSERT_TRUE(in.GetString(text));
  EXPECT_EQ("PosID: 2\r\nPosIndex: 0\r\nAssociateCamera: 001001000\r\nPosName: Till one\r\nDisplayTimeout: 10\r\n",
            std::string(text));
  ASSERT_TRUE(in.GetString(text));
  EXPECT_EQ("PosID: 1\r\nPosIndex: 1\r\nAssociateCamera: 000000000\r\nPosName: Till two\r\nDisplayTimeout: 10\r\n",
            std::string(text));
  EXPECT_EQ(std::to_string(info.body.size()), info.Header("Content-Length"));
}

TEST_F(QvppPosDevices, OldSearchMapsDeviceIndexesToTheirIds) {
  Day("20100306",
      "INSERT INTO PosRecord VALUES(1, 20100306090000, 1, '', 0, 'by one');"
      "INSERT INTO PosRecord VALUES(2, 20100306100000, 2, '', 0, 'by two');");
  struct Case {
    const char* list;
    int count;
    const char* first;
  };
  // Index 1 is device 1, index 0 device 2; an unknown index filters nothing
  // in, so every row of the day comes.
  for (const Case& c : {Case{"1,", 1, "by one"}, Case{"0,", 1, "by two"}, Case{"0,1,", 2, "by one"},
                        Case{"7,", 2, "by one"}, Case{",0,", 2, "by one"}}) {
    SCOPED_TRACE(c.list);
    int count = 0;
    const std::string rows = Rows(m_admin, "POSRECORD1", std::string("Pos-Index: ") + c.list + "\r\n", "", &count,
                                  "2010/3/6;00:00:00", "2010/3/6;23:00:00");
    EXPECT_EQ(c.count, count);
    EXPECT_NE(std::string::npos, rows.find(c.first));
  }
}

TEST_F(QvppPosDevices, SettingsChainAndItsAcknowledgement) {
  vigiltest::CQvspClient c(m_port);
  QvspReply head;
  const std::vector<std::string> blocks = QueryBlocks(c, &head);
  ASSERT_EQ(200, head.code);
  EXPECT_EQ("3", head.Header("Pos-Count"));
  EXPECT_EQ(std::to_string(blocks[0].size()), head.Header("Content-Length"));
  // Device 2 and its two cameras, device 1, the deleted device 3 and its
  // camera.
  ASSERT_EQ(6u, blocks.size());
  EXPECT_EQ(0u, blocks[0].find("PosId: 2\r\nStatus: OK\r\nName: Till one\r\n"));
  EXPECT_NE(std::string::npos, blocks[0].find("Association-Count: 2\r\n"));
  EXPECT_EQ("CameraId: 10005\r\nbUseDefault: 1\r\nTop: 0\r\nBottom: 0\r\nLeft: 0\r\nRight: 0\r\nContent-Length: " +
                std::to_string(blocks[3].size()) + "\r\n\r\n",
            blocks[2]);
  EXPECT_EQ(0u, blocks[3].find("PosId: 1\r\n"));
  EXPECT_EQ(0u, blocks[4].find("PosId: 3\r\nStatus: Deleted\r\n"));
  EXPECT_LT(blocks[0].find("DisplayTimeout:"), blocks[0].find("bDisplayTimeout:"));
  EXPECT_EQ(0u, blocks[5].find("CameraId: 10001\r\n"));
  EXPECT_EQ(blocks[5].size() - 21, blocks[5].rfind("Content-Length: 0\r\n\r\n"));
  c.Send("QVPP/2.0 200 OK\r\nCSeq: 7\r\n\r\n");
  std::string rest;
  EXPECT_TRUE(c.WaitClosed(5000, &rest));
  EXPECT_EQ("", rest);

  // A refused acknowledgement gets the error reply; one that reaches
  // 30,000 characters is read no further and gets nothing.
  vigiltest::CQvspClient d(m_port);
  QueryBlocks(d, &head);
  d.Send("QVPP/2.0 500\r\nCSeq: 7\r\n\r\n");
  std::string refused;
  EXPECT_TRUE(d.WaitClosed(5000, &refused));
  EXPECT_EQ("QVPP/1.0 500 Internal Server Error\r\nCSeq: 7\r\n\r\n", refused);
  vigiltest::CQvspClient e(m_port);
  EXPECT_EQ(6u, QueryBlocks(e, &head).size());
  e.Send(std::string(30000, 'x'));
  std::string after;
  EXPECT_TRUE(e.WaitClosed(5000, &after));
  EXPECT_EQ("", after);

  // Without the settings right.
  EXPECT_EQ(500, Search(Login("viewer"), "QUERYPOSSETTING", "", "").code);
}

TEST_F(QvppPosDevices, BackupCarriesThePosRecordsOfItsCamerasDevices) {
  m_server->AddHiddenRoute("POSRECORD", kQvppHiddenNone);
  Day("20100306", "INSERT INTO PosRecord VALUES(1, 20100306090000, 1, '', 0, 'last day');");
  struct Case {
    const char* cameras;
    const char* end;
    std::string rows;
    bool tillOne;
  };
  // Camera 2 is shown by device 2: its rows only, and its settings. Camera
  // 0 has no device: every row of the range, and no device in the file.
  // Over three days every day is read.
  for (const Case& c :
       {Case{"4", "2010/3/5;23:00:00", "2|price 50%_off\n2|price 50XYoff\n2|O'Brien paid\n", true},
        Case{"1", "2010/3/5;23:00:00", "1|coffee\r\ntotal 2.50\n2|price 50%_off\n2|price 50XYoff\n2|O'Brien paid\n",
             false},
        Case{"1", "2010/3/6;23:00:00",
             "1|coffee\r\ntotal 2.50\n2|price 50%_off\n2|price 50XYoff\n2|O'Brien paid\n1|last day\n", false}}) {
    SCOPED_TRACE(std::string(c.cameras) + " " + c.end);
    const QvspReply init = Request("BACKUPINIT", "QVPP/2.0",
                                   Session(m_admin) + "Start-Date-Time: 2010/3/4;00:00:00\r\nEnd-Date-Time: " + c.end +
                                       "\r\nSelected-Cameras: " + c.cameras + "\r\nInclude-PosRecord: 1\r\n");
    ASSERT_EQ(200, init.code);
    CMemInStream in;
    in.SetMemInput(reinterpret_cast<const BYTE*>(init.body.data()), static_cast<DWORD>(init.body.size()));
    CBackupInfo info;
    info.SerializeFrom(in);
    ASSERT_LE(2u, info.m_vFileList.size());
    const size_t n = info.m_vFileList.size();
    EXPECT_EQ("PosRecord.db", std::string(info.m_vFileList[n - 2]));
    EXPECT_EQ("pos/PosSetup.xml", std::string(info.m_vFileList[n - 1]));
    UINT total = 0;
    for (const QvString& name : info.m_vFileList) total += static_cast<UINT>(name.size());
    EXPECT_EQ(total, info.m_uTotalSize);

    const std::string db = m_root.Path("/fetched.db");
    remove(db.c_str());
    ASSERT_TRUE(vigiltest::WriteFile(db, Fetch("PosRecord.db")));
    std::string rows;
    ASSERT_EQ(
        0, vigiltest::RunCommand("sqlite3 " + db + " 'SELECT PosId, Description FROM PosRecord ORDER BY Id'", &rows));
    EXPECT_EQ(c.rows, rows);
    const std::string xml = Fetch("pos/PosSetup.xml");
    EXPECT_NE(std::string::npos, xml.find("PosSetup"));
    EXPECT_EQ(c.tillOne, xml.find("Till one") != std::string::npos);
    EXPECT_EQ(std::string::npos, xml.find("Till two"));
  }
}

}  // namespace
