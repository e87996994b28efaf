// The POS requests of the playback client: the settings chain against a
// scripted peer (defaults for missing keys, the acknowledgement, replies
// that lie), and both requests against the recorder's playback server in
// process, through the routes its tests add.
#include <gtest/gtest.h>

#include <chrono>

#include "POS/PosRecordTable.h"
#include "POS/VideoTaggerContainer.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/support/FastTimings.h"
#include "base/Globals.h"
#include "clientkit/tests/support/ScriptedQvspPeer.h"
#include "servers/QvppTestSupport.h"

namespace {

using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

const char kPosOk2[] = "QVPP/2.0 200 OK";

replon::QvppClientTimings PosTimings() { return playertest::FastQvppTimings(); }
std::string PosUrl() { return playertest::QvppUrl(); }

std::string Chain(const std::string& block, const std::string& next) {
  return block + "Content-Length: " + std::to_string(next.size()) + "\r\n\r\n";
}

}  // namespace

TEST(QvppPosSettings, ChainWithDefaultsAndTheAcknowledgement) {
  const std::string last = "PosId: 9\r\nName: Till 9\r\nContent-Length: 0\r\n\r\n";
  const std::string assoc2 =
      Chain("CameraId: 10005\r\nbUseDefault: 0\r\nTop: 5\r\nBottom: 6\r\nLeft: 7\r\nRight: 8\r\n", last);
  const std::string assoc1 = Chain("CameraId: 10002\r\n", assoc2);
  const std::string first =
      Chain("PosId: 2\r\nStatus: OK\r\nName: Till one\r\nIP: 10.0.0.9\r\nAssociation-Count: 2\r\n", assoc1);
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(PosTimings());
  peer.Push(QvspReplyHead(kPosOk2, {"CSeq: 0", "Pos-Count: 2", "Content-Length: " + std::to_string(first.size())}) +
            first + assoc1 + assoc2 + last);
  std::vector<clientkit::EPOS_Setting> list(3);
  ASSERT_TRUE(client.QueryPosSetting(PosUrl(), 77, list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(2u, list[0].PosId);
  EXPECT_EQ("Till one", list[0].Name);
  EXPECT_EQ("10.0.0.9", list[0].IP);
  ASSERT_EQ(2u, list[0].vAssociation.size());
  EXPECT_EQ(10002u, list[0].vAssociation[0].CameraId);
  EXPECT_EQ(1, list[0].vAssociation[0].bUseDefault);  // a missing key keeps its default
  EXPECT_EQ(0, list[0].vAssociation[1].bUseDefault);
  EXPECT_EQ(7u, list[0].vAssociation[1].left);
  EXPECT_EQ(5u, list[0].vAssociation[1].top);
  EXPECT_EQ(8u, list[0].vAssociation[1].right);
  EXPECT_EQ(6u, list[0].vAssociation[1].bottom);
  // The keys the second block lacks keep the recorder's reset values.
  const clientkit::EPOS_Setting& d = list[1];
  EXPECT_EQ(9u, d.PosId);
  EXPECT_EQ("OK", d.Status);
  EXPECT_EQ(4000, d.Port);
  EXPECT_EQ(0, d.bActive);
  EXPECT_EQ(1, d.bShowOSD);
  EXPECT_EQ(10, d.DisplayTimeout);
  EXPECT_EQ(1, d.bRecord);
  EXPECT_EQ(1, d.ScrollDelayTime);
  EXPECT_EQ("Default", d.TagFilterName);
  EXPECT_EQ("KTX-R47", d.SerialBoxType);
  EXPECT_EQ("9600", d.Baudrate);
  EXPECT_EQ("SerialBox", d.DataSourceType);
  EXPECT_EQ("Enable", d.FIFOStatus);
  EXPECT_TRUE(d.vAssociation.empty());
  const auto sent = peer.Wait(1);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(
      "QUERYPOSSETTING qvpp://127.0.0.1/ QVPP/2.0\r\nCSeq: 0\r\nUser-Session-No: 77\r\n\r\n"
      "QVPP/2.0 200 OK\r\nCSeq: 1\r\n\r\n",
      sent[0].bytes);
}

TEST(QvppPosSettings, RepliesThatLieFail) {
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"no count", QvspReplyHead(kPosOk2, {"Content-Length: 0"})},
      {"negative count", QvspReplyHead(kPosOk2, {"Pos-Count: -1", "Content-Length: 0"})},
      {"count over the cap", QvspReplyHead(kPosOk2, {"Pos-Count: 2147483647", "Content-Length: 10"})},
      {"block over 16 MiB", QvspReplyHead(kPosOk2, {"Pos-Count: 1", "Content-Length: 16777217"})},
      {"block shorter than announced",
       QvspReplyHead(kPosOk2, {"Pos-Count: 1", "Content-Length: 400"}) + "PosId: 1\r\n"},
      {"negative association count",
       QvspReplyHead(kPosOk2, {"Pos-Count: 1", "Content-Length: 24"}) + "Association-Count: -3\r\n"},
      {"refused", QvspReplyHead("QVPP/2.0 500 Internal Server Error", {"CSeq: 0"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    replon::CQVPPClient client;
    client.SetPort(peer.Port());
    client.SetTimings(PosTimings());
    peer.Push(c.reply);
    std::vector<clientkit::EPOS_Setting> list;
    EXPECT_FALSE(client.QueryPosSetting(PosUrl(), 77, list));
  }
  // A peer that accepts and never answers: false within the bounded wait.
  CScriptedQvspPeer silent;
  silent.Push(clienttest::ScriptedReply{"", true, 2000});
  replon::CQVPPClient client;
  client.SetPort(silent.Port());
  client.SetTimings(PosTimings());
  std::vector<clientkit::EPOS_Setting> list;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.QueryPosSetting(PosUrl(), 77, list));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// The playback server in process, its POS methods routed; device 2 shows
// cameras 10002 and 10005, device 1 none, device 3 is deleted.
class ClientPosServer : public qvpptest::QvppServerTest {
 protected:
  void SetUp() override {
    QvppServerTest::SetUp();
    UseAccounts(std::string(qvpptest::kAccess) + "admin;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;1;1;1;1\n",
                {"viewer", "admin"});
    m_server->AddHiddenRoute("POSRECORD", kQvppHiddenPosRecord2);
    m_server->AddHiddenRoute("QUERYPOSSETTING", kQvppHiddenQueryPosSetting);
    const std::string dir = Store() + "/20100304";
    vigiltest::MakeDirs(dir);
    ASSERT_EQ(0, vigiltest::RunCommand(
                     "sqlite3 " + dir + "/PosRecord.db \"" + POS_RECORD_CREATE_TABLE +
                     "INSERT INTO PosRecord VALUES(1, 20100304100000, 1, '10000,10003', 65001, 'coffee' || char(13) "
                     "|| char(10) || 'total 2.50');"
                     "INSERT INTO PosRecord VALUES(2, 20100304110000, 2, '10004', 950, 'tea');\""));
    m_list = new CVideoTaggerContainer;
    m_list->m_aVideoTagger.push_back(Device(2, "Till one", "OK", {10002, 10005}));
    m_list->m_aVideoTagger.push_back(Device(1, "Till two", "OK", {}));
    m_list->m_aDeletedVideoTagger.push_back(Device(3, "Old till", "Deleted", {10001}));
    g_pVideoTaggerContainer = m_list;
    m_client.SetPort(m_port);
  }
  void TearDown() override {
    QvppServerTest::TearDown();
    g_pVideoTaggerContainer = nullptr;
    delete m_list;
  }
  static IVideoTagger* Device(DWORD id, const char* name, const char* status, const std::vector<DWORD>& cameras) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
    t->m_Setting.PosId = id;
    t->m_Setting.Name = name;
    t->m_Setting.Status = status;
    t->m_Setting.Port = 4100 + id;
    for (DWORD c : cameras) {
      ECamera_Association a;
      a.CameraId = c;
      a.bUseDefault = c == 10005 ? 0 : 1;
      a.left = c == 10005 ? 250 : 0;
      t->m_Setting.vAssociation.push_back(a);
    }
    return t;
  }
  DWORD LoginAs(const std::string& user) {
    replon::QvppLoginInfo info;
    EXPECT_EQ(0, m_client.Login(PosUrl(), user, "secret", info));
    return info.sessionNo;
  }

  CVideoTaggerContainer* m_list = nullptr;
  replon::CQVPPClient m_client;
};

TEST_F(ClientPosServer, RecordsComeWithTheirLineBreaks) {
  const DWORD admin = LoginAs("admin");
  std::vector<replon::PosRecordItem> records;
  ASSERT_TRUE(m_client.PosRecord(PosUrl(), admin, "", {}, CDateTime(2010, 3, 4, 0, 0, 0),
                                 CDateTime(2010, 3, 4, 23, 0, 0), records));
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("coffee\r\ntotal 2.50", records[0].description);
  EXPECT_EQ(1, records[0].posId);
  EXPECT_EQ(65001, records[0].codePage);
  EXPECT_EQ("10000,10003", records[0].cameraIds);
  EXPECT_TRUE(records[0].time == CDateTime(2010, 3, 4, 10, 0, 0));
  EXPECT_EQ("tea", records[1].description);
  EXPECT_EQ(950, records[1].codePage);
  // A key word and a device list narrow the search.
  records.clear();
  ASSERT_TRUE(m_client.PosRecord(PosUrl(), admin, "TOTAL", {}, CDateTime(2010, 3, 4, 0, 0, 0),
                                 CDateTime(2010, 3, 4, 23, 0, 0), records));
  ASSERT_EQ(1u, records.size());
  records.clear();
  ASSERT_TRUE(m_client.PosRecord(PosUrl(), admin, "", {2}, CDateTime(2010, 3, 4, 0, 0, 0),
                                 CDateTime(2010, 3, 4, 23, 0, 0), records));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("tea", records[0].description);
  // Without the right the server refuses.
  EXPECT_FALSE(m_client.PosRecord(PosUrl(), LoginAs("viewer"), "", {}, CDateTime(2010, 3, 4, 0, 0, 0),
                                  CDateTime(2010, 3, 4, 23, 0, 0), records));
}

TEST_F(ClientPosServer, SettingsComeWithTheirAssociationBlocks) {
  std::vector<clientkit::EPOS_Setting> list;
  ASSERT_TRUE(m_client.QueryPosSetting(PosUrl(), LoginAs("admin"), list));
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(2u, list[0].PosId);
  EXPECT_EQ("Till one", list[0].Name);
  EXPECT_EQ(4102, list[0].Port);
  ASSERT_EQ(2u, list[0].vAssociation.size());
  EXPECT_EQ(10002u, list[0].vAssociation[0].CameraId);
  EXPECT_EQ(10005u, list[0].vAssociation[1].CameraId);
  EXPECT_EQ(0, list[0].vAssociation[1].bUseDefault);
  EXPECT_EQ(250u, list[0].vAssociation[1].left);
  EXPECT_EQ(1u, list[1].PosId);
  EXPECT_TRUE(list[1].vAssociation.empty());
  EXPECT_EQ("Deleted", list[2].Status);
  ASSERT_EQ(1u, list[2].vAssociation.size());
  EXPECT_EQ(10001u, list[2].vAssociation[0].CameraId);
  // Each device as the recorder holds it.
  const EPOS_Setting& held = *m_list->m_aVideoTagger[0]->GetSetting();
  EXPECT_EQ(held.SerialBoxType, list[0].SerialBoxType);
  EXPECT_EQ(held.TagFilterName, list[0].TagFilterName);
  EXPECT_EQ(static_cast<int>(held.DisplayTimeout), list[0].DisplayTimeout);
  // Without the settings right.
  EXPECT_FALSE(m_client.QueryPosSetting(PosUrl(), LoginAs("viewer"), list));
}
