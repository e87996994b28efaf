// The search dialogs' records: the order of a camera's operations, and the
// POS search request against the recorder's playback server in process,
// through the engine (an empty keyword finds every record of the devices,
// a keyword only those holding it).
#include <gtest/gtest.h>

#include "POS/PosRecordTable.h"
#include "Replon/search/SearchRequests.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/support/PosRecordServer.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "servers/QvppTestSupport.h"

namespace {

// Time is compared first and the operation's number breaks a tie, so at one moment a stop comes
// before a start and the sorted order does not depend on the input.
TEST(DayLogItems, OneTimeOrdersByOperation) {
  const CDateTime t(2024, 5, 3, 10, 0, 0);
  SystemLogItem stop{t, kSCHEDULE_OPERATION_NONE}, start{t, kSCHEDULE_OPERATION_RECORD_ONLY},
      event{t, kSCHEDULE_OPERATION_RECORD_ON_EVENT}, later{CDateTime(2024, 5, 3, 10, 0, 1), kSCHEDULE_OPERATION_NONE};
  // Exactly the reverse of the expected order, so the sort has to move every item.
  std::vector<SystemLogItem> items{later, event, start, stop};
  std::sort(items.begin(), items.end());
  std::vector<int> types;
  for (const SystemLogItem& i : items) types.push_back(i.type);
  // 0, 1 and 5 share one time. The final 0 is the stop one second later, which its low number does
  // not bring forward.
  EXPECT_EQ((std::vector<int>{0, 1, 5, 0}), types);
  // Two items have type 0, so the types alone would not show which of them came last.
  EXPECT_EQ(later.logTime, items.back().logTime);
}

TEST(SearchRecords, NewRequestsAndTheirEngineForms) {
  replon::PlaybackOpenParams open;
  EXPECT_EQ(CDateTime(), static_cast<const ::CDateTime&>(open.m_startTime));
  EXPECT_TRUE(open.m_bWait);
  EXPECT_TRUE(open.m_bShowProgress);
  EXPECT_FALSE(open.m_bDeviceIds);
  open.m_cameraMask = 0xFFFFF;  // twenty cameras: the engine takes the first sixteen
  open.m_bDeviceIds = TRUE;
  open.m_bWait = FALSE;
  const replon::PlaybackRequest r = open.ToEngine();
  // The conversion passes on all twenty bits; it does not narrow the mask itself.
  EXPECT_EQ(0xFFFFFu, r.cameraMask);
  // Asking by device ids becomes an offset of one.
  EXPECT_EQ(1, r.cameraIdOffset);
  EXPECT_EQ(0, r.wait);
  // A different type from the engine's PlaybackRequest above, despite the shared name: this one
  // carries a keyword and device ids.
  replon::search::PlaybackRequest pos;
  EXPECT_TRUE(pos.m_text.empty());
  EXPECT_TRUE(pos.m_ids.empty());
  EXPECT_TRUE(pos.m_bWait);
}

class PosSearchServer : public posrecords::CPosRecordServerTest {
 protected:
  void SetUp() override {
    QvppServerTest::SetUp();
    // Two records belong to device 1 and one to device 2. The third also contains "tea", so a
    // search that ignored the device would show it.
    ASSERT_NO_FATAL_FAILURE(
        ServePosRecords("INSERT INTO PosRecord VALUES(1, 20100304100000, 1, '10000', 65001, 'coffee');"
                        "INSERT INTO PosRecord VALUES(2, 20100304110000, 1, '10003', 65001, 'tea');"
                        "INSERT INTO PosRecord VALUES(3, 20100304120000, 2, '10004', 65001, 'tea and cake');"));
  }
  // Each call logs in and builds a player of its own, so nothing is carried over from one search
  // to the next.
  std::vector<std::string> Search(const std::string& keyword) {
    replon::CQVPPClient client;
    client.SetPort(m_port);
    replon::QvppLoginInfo info;
    EXPECT_EQ(0, client.Login("qvpp://127.0.0.1/", "admin", "secret", info));
    replon::CH264Player player;
    player.SetServerInfo(true, "127.0.0.1", m_port);
    player.SetSessionNo(info.sessionNo);
    replon::search::PlaybackRequest req;
    req.m_startTime = CDateTime(2010, 3, 4, 0, 0, 0);
    req.m_endTime = CDateTime(2010, 3, 4, 23, 0, 0);
    // Only device 1 is asked for; the time range covers the records of both devices.
    req.m_ids = {1};
    req.m_text = keyword;
    req.m_bShowProgress = FALSE;
    EXPECT_TRUE(player.OpenPosSearch(req.ToEngine()));
    // The transactions are read only after this has returned.
    player.RunCommands();
    std::vector<std::string> texts;
    for (const replon::PosTransaction& t : player.GetPosTransactions()) texts.push_back(t.text);
    return texts;
  }
};

TEST_F(PosSearchServer, AnEmptyKeywordSearchesWithoutOne) {
  EXPECT_EQ((std::vector<std::string>{"coffee", "tea"}), Search(""));
  // "tea and cake" matches the keyword but belongs to device 2, so one record is left.
  EXPECT_EQ(std::vector<std::string>{"tea"}, Search("tea"));
}

}  // namespace

namespace {

// Adds nothing to the server fixture; it gives these tests a suite name of their own.
class OpenRequest : public qvpptest::QvppServerTest {};

// Twenty cameras asked of a recorder with nine: the engine opens the nine
// that recorded, each on its own channel in mask order.
TEST_F(OpenRequest, AWideMaskOpensTheCamerasTheRecorderHas) {
  // Set before recording, so that the footage is stamped inside the minute requested below.
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 10, 57, 0));
  {
    // The store lives only in this block: recording is stopped and the manager destroyed before
    // any client connects.
    CRecordFileManager store;
    recordtest::Feeder f(store, m_clock);
    // Cameras 0 to 8 record, so bits 9 to 19 of the mask used later have nothing behind them.
    for (int c = 0; c < 9; ++c) f.Start(c);
    f.Run(500);
    store.StopAll();
  }
  replon::CQVPPClient client;
  client.SetPort(m_port);
  replon::QvppLoginInfo login;
  ASSERT_EQ(0, client.Login("qvpp://127.0.0.1/", "viewer", "secret", login));
  replon::CH264Player player;
  // The packets are synthetic: a decoder that makes a picture of each.
  player.SetDecoderFactory([](int c, const std::string&) -> std::unique_ptr<clientkit::CAVDecoder> {
    return std::unique_ptr<clientkit::CAVDecoder>(
        new playertest::CInstantDecoder(replon::CH264Player::ChannelOwner(c), 16, 16));
  });
  player.SetServerInfo(true, "127.0.0.1", m_port);
  player.SetSessionNo(login.sessionNo);
  replon::PlaybackOpenParams open;
  open.m_startTime = CDateTime(2010, 3, 4, 10, 57, 0);
  open.m_endTime = CDateTime(2010, 3, 4, 10, 58, 0);
  open.m_cameraMask = 0xFFFFF;
  open.m_bShowProgress = FALSE;
  open.m_bWait = FALSE;
  player.OpenPlayback(open.ToEngine());
  player.RunCommands();
  // Fatal on purpose: the loop below dereferences the slot of each of the nine channels.
  ASSERT_EQ(9, player.GetOpenChannelCount());
  // Channel and camera numbers agree here because the recorded cameras run from 0 without a gap.
  for (int ch = 0; ch < 9; ++ch) EXPECT_EQ(ch, player.GetChannelSlot(ch)->Camera());
}

}  // namespace
