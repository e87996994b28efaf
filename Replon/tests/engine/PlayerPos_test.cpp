// Command 22 against a scripted playback peer: the POS records of the
// search become one transaction per camera of each, the search reports its
// end, a refused query or a player without a recorder lists nothing, and a
// cancel ends it.
#include <gtest/gtest.h>

#include "Replon/engine/H264Player.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/support/QvppPeer.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace playertest {
namespace {

// One record as the peer sends it. Description-Length is the byte count of the text, and the empty
// line closes the record. An empty cameras string still writes the Camera-ID line, with no value.
std::string Record(const std::string& time, int pos, const std::string& text, const std::string& cameras) {
  return "Date-Time: " + time + "\r\nPos-ID: " + std::to_string(pos) +
         "\r\nCodepage: 65001\r\nDescription-Length: " + std::to_string(text.size()) + "\r\nDescription: " + text +
         "\r\nCamera-ID: " + cameras + "\r\n\r\n";
}

class PlayerPosTest : public PlayerTest {
 protected:
  // The handler takes m_mu for each request, so a test can swap m_reply between searches. Any
  // request other than POSRECORD gets an empty answer. m_peer is declared last and therefore
  // destroyed first, while the mutex and the reply its handler uses still exist.
  PlayerPosTest()
      : m_peer([this](const std::string& head) -> std::string {
          std::lock_guard<std::mutex> lock(m_mu);
          return head.compare(0, 10, "POSRECORD ") == 0 ? m_reply : "";
        }) {
    m_player->SetServerInfo(true, "127.0.0.1", m_peer.Port());
    m_player->SetSessionNo(77);
    // The camera lists cover three forms: two cameras with a suffix after the colon, none, and a
    // bare number. A hex escape runs on through every hex digit, so the text after \x0E must not
    // begin with one.
    m_reply = "QVPP/2.0 200 OK\r\nCSeq: 0\r\nPos-Record-Count: 3\r\n\r\n" +
              Record("2010/3/4;10:0:0", 1, "coffee\x0B\x0Etotal 2.50", "2:a,5:b") +
              Record("2010/3/4;11:0:0", 2, "void", "") + Record("2010/3/4;12:0:0", 4, "tea", "10007");
  }
  static replon::PosSearchRequest Search() {
    replon::PosSearchRequest r;
    r.from = CDateTime(2010, 3, 4, 0, 0, 0);
    r.to = CDateTime(2010, 3, 5, 0, 0, 0);
    r.posIds = {1, 4};
    r.keyword = "t";
    return r;
  }

  std::mutex m_mu;
  std::string m_reply;
  CQvppPeer m_peer;
};

TEST_F(PlayerPosTest, EachCameraOfARecordIsATransaction) {
  EXPECT_TRUE(m_player->OpenPosSearch(Search()));
  m_player->RunCommands();
  const std::vector<replon::PosTransaction> list = m_player->GetPosTransactions();
  // The three records carry two, no and one camera, so 2 + 0 + 1 transactions; the record without
  // a camera shows up only in GetPosRecords.
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(2, list[0].camera);
  EXPECT_EQ(5, list[1].camera);
  EXPECT_EQ(10007, list[2].camera);
  // The \x0B\x0E pair inside the description comes out as a line break, which makes the line count
  // 2.
  EXPECT_EQ("coffee\r\ntotal 2.50", list[0].text);
  EXPECT_EQ(2, list[0].lines);
  EXPECT_EQ(1, list[2].lines);
  EXPECT_EQ(65001, list[0].codePage);
  EXPECT_EQ(CDateTime(2010, 3, 4, 10, 0, 0), list[0].begin);
  EXPECT_EQ(list[0].begin, list[0].end);
  EXPECT_EQ(3u, m_player->GetPosRecords().size());
  const auto msgs = m_log.Take();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(1, CMessageLog::Count(msgs, replon::kMsgSearchDone, 1, 1));
  const std::vector<std::string> heads = m_peer.Heads();
  ASSERT_EQ(1u, heads.size());
  // The list of ids keeps a comma after its last entry.
  EXPECT_NE(std::string::npos, heads[0].find("User-Session-No: 77\r\nKey-Word: t\r\nPos-ID: 1,4,\r\n"));
  EXPECT_NE(std::string::npos, heads[0].find("Start-Date-Time: 2010/3/4;0:0:0\r\nEnd-Date-Time: 2010/3/5;0:0:0\r\n"));
}

TEST_F(PlayerPosTest, NoRecorderOrARefusedQueryListsNothing) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_reply = "QVPP/2.0 500 Internal Server Error\r\nCSeq: 0\r\n\r\n";
  }
  m_player->OpenPosSearch(Search());
  m_player->RunCommands();
  EXPECT_TRUE(m_player->GetPosTransactions().empty());
  EXPECT_TRUE(m_log.Take().empty());
  // The peer's real port is kept, so a query sent by mistake would reach it and raise the count of
  // heads.
  m_player->SetServerInfo(false, "127.0.0.1", m_peer.Port());
  m_player->OpenPosSearch(Search());
  m_player->RunCommands();
  EXPECT_EQ(1u, m_peer.Heads().size());  // nothing asked of a local player
  EXPECT_TRUE(m_log.Take().empty());
}

TEST_F(PlayerPosTest, ACancelEndsTheSearch) {
  clienttest::CRecordingUiServices ui;
  ui.CancelProgressAt(400);  // after the second record (466 of 1000)
  replon::PosSearchRequest r = Search();
  r.signal = 1;
  m_player->OpenPosSearch(r);
  m_player->RunCommands();
  // Both transactions come from the first record's cameras 2 and 5; the second record was read but
  // names no camera.
  EXPECT_EQ(2u, m_player->GetPosTransactions().size());  // the third record was not reached
  const auto msgs = m_log.Take();
  ASSERT_EQ(1u, msgs.size());
  // A cancelled search still posts its end, with 0 as the last value where a completed one gives
  // 1.
  EXPECT_EQ(1, CMessageLog::Count(msgs, replon::kMsgSearchDone, 1, 0));
  const std::vector<std::string> calls = ui.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ("ProgressBegin|Searching Database...|1000", calls.front());
  EXPECT_EQ("ProgressEnd", calls.back());
}

}  // namespace
}  // namespace playertest
