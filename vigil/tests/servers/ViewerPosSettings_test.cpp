// The point-of-sale settings methods, reached through the route only a test
// harness adds: the chain of blocks a query sends with its exact lengths,
// the viewer's confirmation, and uploads as the written "PosSetup.xml" and
// the restarted device list show them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../base/NetTestPeer.h"
#include "POS/VideoTaggerContainer.h"
#include "base/Globals.h"
#include "servers/ViewerFixture.h"

namespace livetest {
namespace {

const std::string kAnyPos = "qvsp://127.0.0.1/";

IVideoTagger* Device(DWORD id, const char* name, const char* status, std::vector<ECamera_Association> cams = {}) {
  IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
  t->m_Setting.PosId = id;
  t->m_Setting.Name = name;
  t->m_Setting.Status = status;
  t->m_Setting.IP = "127.0.0.1";
  t->m_Setting.vAssociation = cams;
  return t;
}

class PosSettingTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (HasFatalFailure()) return;
    m_server->RoutePosSettingMethods(true);
    m_list = new CVideoTaggerContainer;
    m_list->m_dwNextID = 70003;
    ECamera_Association cam;
    cam.CameraId = 10002;
    cam.bUseDefault = FALSE;
    cam.left = 1;
    cam.top = 2;
    cam.right = 3;
    cam.bottom = 4;
    m_list->m_aVideoTagger.push_back(Device(70000, "Till one", "OK", {cam}));
    m_list->m_aVideoTagger.push_back(Device(70001, "Till two", "OK"));
    m_list->m_aDeletedVideoTagger.push_back(Device(70002, "Old till", "Deleted"));
    g_pVideoTaggerContainer = m_list;
    m_admin = Login("admin");
  }
  void TearDown() override {
    ViewerTest::TearDown();
    g_pVideoTaggerContainer = nullptr;
    delete m_list;
  }

  struct Chain {
    QvspReply head;
    std::vector<std::string> blocks;
  };
  // A query and its blocks, followed by the blocks' chain; the connection
  // stays open for the confirmation.
  Chain Query(CQvspClient& c, const std::string& extra, DWORD user = 0) {
    Chain out;
    c.Send(Req("QUERYPOSSETTING", kAnyPos, "QVSP/2.0", user ? user : m_admin, extra));
    out.head = c.ReadReply(5000);
    if (out.head.code != 200 || out.head.body.empty()) return out;
    out.blocks.push_back(out.head.body);
    for (;;) {
      const std::string& last = out.blocks.back();
      const size_t at = last.rfind("Content-Length: ");
      if (at == std::string::npos) break;
      const int next = atoi(last.c_str() + at + 16);
      EXPECT_EQ(at + 16 + std::to_string(next).size() + 4, last.size()) << "the chain line ends its block";
      if (next == 0) break;
      std::string b(static_cast<size_t>(next), '\0');
      if (!c.ReadExact(&b[0], b.size(), 5000)) break;
      out.blocks.push_back(b);
    }
    return out;
  }

  std::string Upload(const std::vector<std::string>& blocks, int count) {
    std::string body;
    for (const std::string& b : blocks) body += b;
    CQvspClient c(m_port);
    c.Send(Req("SETPOSSETTING", kAnyPos, "QVSP/2.0", m_admin,
               "Pos-Count: " + std::to_string(count) +
                   "\r\nContent-Length:" + std::to_string(blocks.empty() ? 0 : blocks[0].size()) + "\r\n") +
           body);
    std::string got;
    EXPECT_TRUE(c.WaitClosed(10000, &got));
    return got;
  }

  std::string PosFile() const { return vigiltest::ReadFile(m_work + "/pos/PosSetup.xml"); }

  CVideoTaggerContainer* m_list = nullptr;
  DWORD m_admin = 0;
};

// A device block with its chain line.
std::string DeviceText(DWORD id, const std::string& name, const std::string& status, int cams, int next,
                       DWORD port = 4000, int active = 0) {
  return "PosId: " + std::to_string(id) + "\r\nStatus: " + status + "\r\nName: " + name +
         "\r\nIP: 127.0.0.1\r\nPort: " + std::to_string(port) + "\r\nbActive: " + std::to_string(active) +
         "\r\nbShowOSD: 1\r\nDisplayTimeout: 10\r\nbDisplayTimeout: 0\r\nbRecord: 1\r\nScrollDelayTime: 1\r\n"
         "TagFilterName: Default\r\nSerialBoxType: KTX-R47\r\nBaudrate: 9600\r\nDataBits: 8\r\nParity: None\r\n"
         "StopBits: 1\r\nDataSourceType: SerialBox\r\nFlowControl: None\r\nFIFOStatus: Enable\r\nAssociation-Count: " +
         std::to_string(cams) + "\r\nContent-Length: " + std::to_string(next) + "\r\n\r\n";
}

TEST_F(PosSettingTest, QueryChainsEveryBlock) {
  CQvspClient c(m_port);
  Chain all = Query(c, "Want-DeletedPos: 1\r\n");
  ASSERT_EQ(200, all.head.code);
  EXPECT_EQ("3", all.head.Header("Pos-Count"));
  EXPECT_EQ("70003", all.head.Header("Next-PosID"));
  ASSERT_EQ(4u, all.blocks.size());
  const std::string assoc = "CameraId: 10002\r\nbUseDefault: 0\r\nTop: 2\r\nBottom: 4\r\nLeft: 1\r\nRight: 3\r\n";
  const std::string third = DeviceText(70001, "Till two", "OK", 0, 0);
  const std::string fourth = DeviceText(70002, "Old till", "Deleted", 0, 0);
  const std::string fourthChained = fourth;
  const std::string thirdChained = DeviceText(70001, "Till two", "OK", 0, static_cast<int>(fourth.size()));
  const std::string second = assoc + "Content-Length: " + std::to_string(thirdChained.size()) + "\r\n\r\n";
  EXPECT_EQ(DeviceText(70000, "Till one", "OK", 1, static_cast<int>(second.size())), all.blocks[0]);
  EXPECT_EQ(second, all.blocks[1]);
  EXPECT_EQ(thirdChained, all.blocks[2]);
  EXPECT_EQ(fourthChained, all.blocks[3]);
  EXPECT_EQ(std::to_string(all.blocks[0].size()), all.head.Header("Content-Length"));
  EXPECT_LT(all.blocks[0].find("DisplayTimeout:"), all.blocks[0].find("bDisplayTimeout:"));
  EXPECT_LT(all.blocks[0].find("Name:"), all.blocks[0].find("TagFilterName:"));
  c.Send("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n");
  std::string rest;
  EXPECT_TRUE(c.WaitClosed(5000, &rest));
  EXPECT_EQ("", rest);

  // Without the key: the active devices only; a refused confirmation gets 500.
  CQvspClient d(m_port);
  Chain active = Query(d, "");
  EXPECT_EQ("2", active.head.Header("Pos-Count"));
  ASSERT_EQ(3u, active.blocks.size());
  EXPECT_EQ(third, active.blocks[2]);
  d.Send("QVSP/2.0 500\r\nCSeq: 7\r\n\r\n");
  EXPECT_TRUE(d.WaitClosed(5000, &rest));
  EXPECT_EQ("QVSP/1.0 500\r\nCSeq: 7\r\n\r\n", rest);
}

TEST_F(PosSettingTest, QueryRefusalsAndLimits) {
  // Only with the POS settings right (the administrator holds every right).
  EXPECT_EQ(Error("QVSP/1.0"), Request(Req("QUERYPOSSETTING", kAnyPos, "QVSP/2.0", Login("viewer"))).raw);
  EXPECT_EQ(Error("QVSP/1.0"),
            Request(Req("SETPOSSETTING", kAnyPos, "QVSP/2.0", Login("viewer"), "Pos-Count: 1\r\n")).raw);
  EXPECT_EQ(Error("QVSP/1.0"), Request(Req("QUERYPOSSETTING", kAnyPos, "QVSP/2.0", 4242)).raw);
  // Not routed: the unknown-method reply.
  m_server->RoutePosSettingMethods(false);
  EXPECT_EQ(Error("QVSP/2.0"), Request(Req("QUERYPOSSETTING", kAnyPos, "QVSP/2.0", m_admin)).raw);
  m_server->RoutePosSettingMethods(true);

  // A confirmation that reaches 30,000 characters is read no further.
  CQvspClient c(m_port);
  Query(c, "Want-DeletedPos: 1\r\n");
  c.Send(std::string(30000, 'x'));
  std::string rest;
  EXPECT_TRUE(c.WaitClosed(5000, &rest));
  EXPECT_EQ("", rest);

  // No device list: no devices, no block.
  g_pVideoTaggerContainer = nullptr;
  CQvspClient e(m_port);
  Chain none = Query(e, "Want-DeletedPos: 1\r\n");
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\nPos-Count: 0\r\nNext-PosID: 0\r\nContent-Length:0\r\n\r\n", none.head.raw);
  g_pVideoTaggerContainer = m_list;
}

TEST_F(PosSettingTest, UploadWritesTheSettingsFileAndRestarts) {
  // Two serial boxes on loopback: only the enabled, not deleted device may
  // connect after the restart.
  int livePort = 0, deletedPort = 0;
  const int live = nettest::ListenLoopback(4, &livePort);
  const int dead = nettest::ListenLoopback(4, &deletedPort);
  ASSERT_GE(live, 0);
  ASSERT_GE(dead, 0);
  const std::string assoc1 = "CameraId: 10001\r\nbUseDefault: 0\r\nTop: 5\r\nBottom: 6\r\nLeft: 7\r\nRight: 8\r\n";
  // Two associations announced, the first block carries no chain line: the
  // chain is lost after it.
  std::vector<std::string> blocks;
  blocks.push_back(DeviceText(70010, "New till", "OK", 2, static_cast<int>(assoc1.size()), livePort, 1));
  blocks.push_back(assoc1);
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n", Upload(blocks, 1));

  const std::string file = PosFile();
  EXPECT_NE(std::string::npos, file.find("<Name>New till</Name>"));
  EXPECT_NE(std::string::npos, file.find("<CameraId>10001</CameraId>"));
  EXPECT_NE(std::string::npos, file.find("<Name>Old till</Name>"));  // deleted device kept
  EXPECT_EQ(std::string::npos, file.find("Till one"));
  ASSERT_EQ(1, m_list->GetVideoTaggerCount());
  EXPECT_EQ(1u, m_list->m_aVideoTagger[0]->GetSetting()->vAssociation.size());
  EXPECT_EQ(7u, m_list->m_aVideoTagger[0]->GetSetting()->vAssociation[0].left);
  ASSERT_EQ(1, m_list->GetDeletedVideoTaggerCount());
  EXPECT_EQ("Old till", m_list->m_aDeletedVideoTagger[0]->GetSetting()->Name);
  const int accepted = nettest::AcceptWithin(live, 5000);
  EXPECT_GE(accepted, 0);
  if (accepted >= 0) close(accepted);

  // Three devices announced, the second ends the chain with 0: two stored.
  // The deleted one (enabled, with a box) is not connected.
  blocks.clear();
  const std::string d2 = DeviceText(70021, "Gone till", "Deleted", 0, 0, static_cast<DWORD>(deletedPort), 1);
  blocks.push_back(DeviceText(70020, "A till", "OK", 0, static_cast<int>(d2.size())));
  blocks.push_back(d2);
  blocks.push_back(DeviceText(70022, "Never read", "OK", 0, 0));
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n", Upload(blocks, 3));
  EXPECT_EQ(std::string::npos, PosFile().find("Never read"));
  ASSERT_EQ(1, m_list->GetVideoTaggerCount());
  EXPECT_EQ("A till", m_list->m_aVideoTagger[0]->GetSetting()->Name);
  ASSERT_EQ(2, m_list->GetDeletedVideoTaggerCount());
  EXPECT_EQ("Gone till", m_list->m_aDeletedVideoTagger[0]->GetSetting()->Name);
  EXPECT_EQ("Old till", m_list->m_aDeletedVideoTagger[1]->GetSetting()->Name);
  EXPECT_FALSE(nettest::WaitReadable(dead, 500));

  // The same deleted device listed again is stored twice.
  EXPECT_EQ("QVSP/2.0 200 OK\r\nCSeq: 7\r\n\r\n",
            Upload({DeviceText(70021, "Gone till", "Deleted", 0, 0, static_cast<DWORD>(deletedPort), 1)}, 1));
  EXPECT_EQ(0, m_list->GetVideoTaggerCount());
  EXPECT_EQ(3, m_list->GetDeletedVideoTaggerCount());
  close(live);
  close(dead);
}

TEST_F(PosSettingTest, OversizedBlockIsRefusedUnread) {
  const std::string before = PosFile();
  CQvspClient c(m_port);
  c.Send(Req("SETPOSSETTING", kAnyPos, "QVSP/2.0", m_admin, "Pos-Count: 1\r\nContent-Length:65537\r\n"));
  std::string got;
  EXPECT_TRUE(c.WaitClosed(3000, &got));
  EXPECT_EQ(Error("QVSP/1.0"), got);
  EXPECT_EQ(before, PosFile());
  EXPECT_EQ(2, m_list->GetVideoTaggerCount());
}

}  // namespace
}  // namespace livetest
