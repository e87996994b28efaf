// Command 12: a channel opened from a live streaming service (a scripted
// peer): the client form by the server's kind and version, the stream
// source by the tag, the failures and their codes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Replon/net/RTPDataSource.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/support/FastTimings.h"
#include "support/ScriptedLivePeer.h"

namespace {

using clienttest::CScriptedLivePeer;
using clienttest::LiveCamera;

// Each test gives the scripted peer a LiveCamera under a name, points a player channel at that
// name with SetStreamSource, and opens it with OpenRemoteChannel. Without an engine thread that
// call only leaves the command for RunCommands, which the fixture's Open runs next; with the
// thread started, the call waits and returns the outcome. The checks then read the channel's
// state, the error code and the requests the peer recorded. The peer keeps its requests for a
// whole test, so counts and indexes run on across the opens.
std::string StreamHeader(const char* tag) {
  std::string h(64, '\0');
  memcpy(&h[0], tag, 4);
  return h;
}

class PlayerStreamTest : public playertest::PlayerTest {
 protected:
  PlayerStreamTest() { m_player->SetStreamTimings(playertest::FastStreamTimings()); }
  // Sets channel's source and runs command 12 on the test's thread.
  void Open(int ch, const std::string& camera, const std::string& type = "", const int* version = nullptr) {
    static const int kNone[4] = {0, 0, 0, 0};
    m_player->SetStreamSource(ch, CScriptedLivePeer::Url(camera), type, version ? version : kNone, 77);
    EXPECT_FALSE(m_player->OpenRemoteChannel(ch, m_peer.Port()));  // no engine thread: no wait
    m_player->RunCommands();
  }
  CScriptedLivePeer m_peer;
};

}  // namespace

TEST_F(PlayerStreamTest, OpensAStreamChannelByItsTag) {
  struct Case {
    const char* tag;
    bool ipCamera;
  };
  // The tag doubles as the camera's name on the peer, so each pass connects to its own stream.
  // ZYLO is the one tag whose source does not count as an IP camera.
  for (const Case& c : {Case{"H264", true}, Case{"ZYLO", false}, Case{"QVMJ", true}, Case{"VIVO", true}}) {
    SCOPED_TRACE(c.tag);
    LiveCamera cam;
    cam.header = StreamHeader(c.tag);
    cam.totalTime = 90000;
    m_peer.SetCamera(c.tag, cam);
    Open(2, c.tag);
    ASSERT_TRUE(m_player->IsChannelOpen(2));
    const replon::ChannelSlot* slot = m_player->GetChannelSlot(2);
    EXPECT_TRUE(slot->IsStream());
    EXPECT_EQ(c.tag, slot->Source()->Tag());
    EXPECT_EQ(c.ipCamera, slot->Source()->IsIPCamera());
    EXPECT_FALSE(slot->Source()->CanSeek());
    EXPECT_EQ(0, m_player->GetErrorCode());
    EXPECT_EQ(90000, m_player->GetEndTime());  // the range grows to the stream's total time
    EXPECT_EQ(16, m_player->GetVideoWidth(2));
  }
  // Each open replaced the channel's stream; every one was played.
  EXPECT_EQ(4u, m_peer.Count("PLAY"));
  const std::vector<std::string> heads = m_peer.Requests();
  for (const std::string& h : heads) {
    if (h.compare(0, 6, "SETUP ") == 0) {
      EXPECT_NE(std::string::npos, h.find("User-Session-No: 77\r\n"));
    }
  }
  m_player->CloseChannel(2);
  m_player->RunCommands();
  EXPECT_FALSE(m_player->IsChannelOpen(2));
}

TEST_F(PlayerStreamTest, TheServersKindAndVersionChooseTheForm) {
  LiveCamera cam;
  cam.header = StreamHeader("H264");
  m_peer.SetCamera("0", cam);
  struct Case {
    const char* type;
    int version[4];
    const char* word;
  };
  const Case cases[] = {
      {"Halvane", {3, 2, 0, 0}, "QVSP/2.0"}, {"Halvane", {4, 0, 0, 0}, "QVSP/2.0"},
      {"Halvane", {3, 1, 9, 9}, "QVSP/1.0"}, {"Sentrio", {9, 9, 9, 9}, "QVSP/1.0"},
      {"", {0, 0, 0, 0}, "QVSP/1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.version[0]) + "." + std::to_string(c.version[1]));
    // The index of the first request this open will send, as the peer's list still holds those of
    // the earlier cases.
    const size_t before = m_peer.Requests().size();
    Open(0, "0", c.type, c.version);
    ASSERT_TRUE(m_player->IsChannelOpen(0));
    const std::vector<std::string> heads = m_peer.Requests();
    // Guards the index below: without a new request, heads[before] would lie past the end.
    ASSERT_GT(heads.size(), before);
    EXPECT_NE(std::string::npos, heads[before].find("DESCRIBE qvsp://127.0.0.1/live#0 " + std::string(c.word)));
  }
}

TEST_F(PlayerStreamTest, AFailedOpenLeavesTheChannelClosedWithItsCode) {
  struct Case {
    const char* name;
    int describeStatus;
    int setupStatus;
    const char* tag;
    int code;
  };
  // A refused DESCRIBE gives 606 whatever its status, here 404 and 500 in the next test, while the
  // refused SETUP shows its own 604. With an unknown tag both requests succeed, so the channel
  // stays closed with code 0. That case runs last on the same player, so it also shows that the
  // earlier 604 does not linger.
  const Case cases[] = {
      {"DESCRIBE refused", 404, 200, "H264", 606},
      {"SETUP refused", 200, 604, "H264", 604},
      {"unknown tag", 200, 200, "ABCD", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveCamera cam;
    cam.header = StreamHeader(c.tag);
    cam.describeStatus = c.describeStatus;
    cam.setupStatus = c.setupStatus;
    // A fresh name for each case, f0 to f2, keeps one case's script from answering another.
    const std::string name = "f" + std::to_string(n++);
    m_peer.SetCamera(name, cam);
    Open(5, name);
    EXPECT_FALSE(m_player->IsChannelOpen(5));
    EXPECT_EQ(c.code, m_player->GetErrorCode());
  }
  // Nothing was played, nothing stays connected.
  EXPECT_EQ(0u, m_peer.Count("PLAY"));
}

TEST_F(PlayerStreamTest, TheCallerWaitsForTheEngineThread) {
  LiveCamera cam;
  cam.header = StreamHeader("H264");
  m_peer.SetCamera("1", cam);
  static const int kVersion[4] = {0, 0, 0, 0};
  m_player->Start();
  m_player->SetStreamSource(1, CScriptedLivePeer::Url("1"), "", kVersion, 5);
  // True here means the channel is already open, so the next line can check it without running
  // commands or waiting.
  EXPECT_TRUE(m_player->OpenRemoteChannel(1, m_peer.Port()));
  EXPECT_TRUE(m_player->IsChannelOpen(1));
  m_player->SetStreamSource(3, CScriptedLivePeer::Url("missing"), "", kVersion, 5);
  // The script can come after SetStreamSource, since nothing is requested until OpenRemoteChannel.
  m_peer.SetCamera("missing", LiveCamera{StreamHeader("H264"), -1, 500});
  EXPECT_FALSE(m_player->OpenRemoteChannel(3, m_peer.Port()));
  EXPECT_EQ(606, m_player->GetErrorCode());
  m_player->StopThread();
}
