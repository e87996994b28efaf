// Opening a recorder's range over the playback service against a scripted
// peer: which cameras open, the range, the answers for cameras without
// recordings, a refused file query and tags without a decoder.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>

#include "Replon/engine/H264Player.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/support/QvppPeer.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace playertest {
namespace {

// The tests send open and close commands to a player and check what it opened, which messages it
// logged and which requests the peer received. m_peer answers through the fixture's lambda: a
// SETUPFILEINFO request gets a reply built from that camera's CameraScript, and other requests go
// to StreamReply. Commands wait until RunCommands or the ticks carry them out on the test's
// thread, except in the one test that starts an engine thread. The scripts are shared between the
// test and the peer's handler under m_scriptMu, and a script must be set before the open that
// should meet it.
template <typename T>
std::string Raw(const T& v) {
  // Copies the object's memory as it stands, so T must be a flat type without pointers, and the
  // bytes follow this machine's order and padding.
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

// The 14 is the length of "Camera-Index: ", and atoi stops at the line's end, so "Camera-Index:
// 3\r\n" gives 3. A head without the field gives -1.
int CameraOf(const std::string& head) {
  const size_t at = head.find("Camera-Index: ");
  return at == std::string::npos ? -1 : atoi(head.c_str() + at + 14);
}

// What each camera answers: files (0: none), the stream tag, or a refusal.
struct CameraScript {
  int files = 1;
  std::string tag = "H264";
  bool refuse = false;
};

// A refusal is a head alone. Otherwise the head is followed by one block per file, each preceded
// by its length, then the stream header with its own length and a closing value. With files at 0
// the blocks are missing but the stream header is still sent.
std::string SetupReply(const CameraScript& s) {
  if (s.refuse) return "QVPP/1.0 500 Internal Server Error\r\nCSeq: 0\r\n\r\n";
  std::string r = "QVPP/1.0 200 OK\r\nCSeq: 0\r\nFile-Count: " + std::to_string(s.files) + "\r\n\r\n";
  for (int i = 0; i < s.files; ++i) {
    // The terminating zero is appended as a counted string, because a "\0" literal would be taken
    // as empty and add nothing.
    std::string b = "/v/" + std::to_string(i) + ".264" + std::string(1, '\0');
    b += Raw(CDateTime(2026, 12, 17, 8, 0, 0)) + Raw(CDateTime(2026, 12, 17, 8, 5, 0));
    // The types fix each field at four bytes; a plain 30.0 would be a double of eight and shift
    // all that follows.
    b += Raw(30.0f) + Raw(uint32_t(9000)) + Raw(int32_t(0)) + Raw(uint32_t(0)) + Raw(uint32_t(0));
    r += Raw(static_cast<uint32_t>(b.size())) + b;
  }
  std::string header(64, '\0');
  // Exactly four bytes are copied, so a scripted tag needs at least four characters; the other 60
  // bytes stay zero.
  memcpy(&header[0], s.tag.data(), 4);
  return r + Raw(uint32_t(64)) + header + Raw(uint32_t(1));
}

// The stream side: no frames yet, seeks land where asked, the data goes on.
std::string StreamReply(const std::string& head) {
  if (head.compare(0, 5, "SEEK ") == 0) {
    const size_t at = head.find("Seek-Time: ");
    return "QVPP/1.0 200 OK\r\nCSeq: 1\r\nSeek-Time: " + std::to_string(atoi(head.c_str() + at + 11)) + "\r\n\r\n";
  }
  if (head.compare(0, 10, "NEXTFRAME ") == 0) {
    FrameDesc d;
    // Cleared as raw memory because Raw sends the padding too.
    memset(&d, 0, sizeof(d));
    return "QVPP/1.0 200 OK\r\nCSeq: 1\r\nFrame-Length: 0\r\nFrame-Count: 0\r\n\r\n" + Raw(d);
  }
  if (head.compare(0, 8, "ENDDATA ") == 0) return "QVPP/1.0 200 OK\r\nCSeq: 1\r\nEnd-Data: 0\r\n\r\n";
  return "QVPP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
}

class PlayerRemoteTest : public PlayerTest {
 protected:
  PlayerRemoteTest()
      : m_peer([this](const std::string& head) -> std::string {
          if (head.compare(0, 14, "SETUPFILEINFO ") != 0) return StreamReply(head);
          const int camera = CameraOf(head);
          std::lock_guard<std::mutex> lock(m_scriptMu);
          // A camera without a script gets a default one here, with one H264 file and no refusal,
          // so tests script only the exceptions.
          return SetupReply(m_script[camera]);
        }) {
    m_player->SetServerInfo(true, "127.0.0.1", m_peer.Port());
    m_player->SetSessionNo(77);
  }
  void Script(int camera, const CameraScript& s) {
    std::lock_guard<std::mutex> lock(m_scriptMu);
    m_script[camera] = s;
  }
  // Bit n of the mask asks for camera n. The range starts at 8:00, so the default 90 minutes end
  // it at 9:30.
  static replon::PlaybackRequest Range(uint64_t mask, int minutes = 90) {
    replon::PlaybackRequest r;
    r.begin = CDateTime(2026, 12, 17, 8, 0, 0);
    r.end = r.begin + CDateTimeSpan(0, 0, minutes, 0);
    r.cameraMask = mask;
    return r;
  }
  std::vector<int> Opened() {
    std::vector<int> cams;
    for (int ch = 0; ch < replon::kPlayerChannels; ++ch) {
      if (m_player->IsChannelOpen(ch)) cams.push_back(m_player->GetChannelSlot(ch)->Camera());
    }
    return cams;
  }

  // Declared before m_peer, so the lock and the scripts exist before the handler can use them and
  // outlive the peer.
  std::mutex m_scriptMu;
  std::map<int, CameraScript> m_script;
  CQvppPeer m_peer;
};

// The mask has 20 bits for 16 channels. Cameras 16 to 19 are not even queried, hence 16 queries
// rather than 20.
TEST_F(PlayerRemoteTest, TwentyCamerasOpenTheFirstSixteen) {
  m_player->OpenPlayback(Range(0xFFFFF));  // cameras 0-19
  m_player->RunCommands();
  std::vector<int> want;
  for (int c = 0; c < 16; ++c) want.push_back(c);
  EXPECT_EQ(want, Opened());
  EXPECT_EQ(16u, m_peer.Count("SETUPFILEINFO"));
  // The end follows the requested range, not the recordings, whose scripted files last only five
  // minutes.
  EXPECT_EQ(5400000, m_player->GetEndTime());  // 1 h 30 min
  EXPECT_EQ(1, m_player->GetPlayState());
  const auto msgs = m_log.Take();
  EXPECT_EQ(1, CMessageLog::Count(msgs, replon::kMsgSearchDone, 0, 0));
  const std::vector<std::string> heads = m_peer.Heads();
  EXPECT_NE(std::string::npos, heads[0].find("User-Session-No: 77\r\nStart-Date-Time: 2026/12/17;8:0:0\r\n"
                                             "End-Date-Time: 2026/12/17;9:30:0\r\nCamera-Index: 0\r\n"));
  // Each open channel was positioned at the range's start.
  EXPECT_EQ(16u, m_peer.Count("SEEK"));
}

TEST_F(PlayerRemoteTest, CamerasWithoutRecordingsOrDecoderStayClosed) {
  Script(2, CameraScript{0, "H264", false});  // no recordings
  Script(5, CameraScript{1, "NONE", false});  // no decoder for the tag
  // The shifts need 64-bit ones, since bit 40 lies outside an int. The three cameras take channels
  // 0, 1 and 2 in the order of their bits.
  replon::PlaybackRequest r = Range((1ull << 2) | (1ull << 5) | (1ull << 40));
  r.cameraIdOffset = 1;
  m_player->OpenPlayback(r);
  m_player->RunCommands();
  EXPECT_EQ(std::vector<int>{40}, Opened());
  EXPECT_EQ(40, m_player->GetChannelSlot(2)->Camera());  // channel i takes the i-th camera
  int id = 0;
  m_player->GetChannelSlot(2)->Source()->GetCameraID(id);
  EXPECT_EQ(10040, id);
  const auto msgs = m_log.Take();
  // The message carries the camera, 2, although that camera had channel 0. Camera 5 has a
  // recording, so its missing decoder is not reported this way.
  EXPECT_EQ(1, CMessageLog::Count(msgs, replon::kMsgNoRecording, 2, 1));
  EXPECT_EQ(0, CMessageLog::Count(msgs, replon::kMsgNoRecording, 5, 1));
  EXPECT_EQ(2, m_player->GetSelectedChannel());  // the first open channel
}

// One refusal undoes the whole open: cameras 0 to 2 would answer well, yet no channel stays open
// and the range is cleared.
TEST_F(PlayerRemoteTest, ARefusedFileQueryClosesEverything) {
  Script(3, CameraScript{1, "H264", true});
  m_player->OpenPlayback(Range(0xF));
  m_player->RunCommands();
  EXPECT_EQ(0, m_player->GetOpenChannelCount());
  EXPECT_EQ(0, m_player->GetEndTime());
  const auto msgs = m_log.Take();
  ASSERT_EQ(2u, msgs.size());
  EXPECT_EQ(replon::kMsgSearchDone, msgs[0].msg);
  // A failed search is told by this nonzero parameter; a search that completes or is cancelled
  // sends 0 here.
  EXPECT_EQ(static_cast<clientkit::WPARAM>(replon::kMsgSearchDone), msgs[0].w);
  EXPECT_EQ(replon::kMsgEndOfData, msgs[1].msg);
  EXPECT_EQ(0, msgs[1].w);
  EXPECT_EQ(0, msgs[1].l);
}

TEST_F(PlayerRemoteTest, TheWaitingCallerGetsTheCountOrZero) {
  replon::CH264Player player;
  Wire(player);
  player.SetServerInfo(true, "127.0.0.1", m_peer.Port());
  player.SetSessionNo(77);
  player.Start();
  EXPECT_TRUE(player.OpenPlayback(Range(0x7)));
  EXPECT_EQ(3, player.GetOpenChannelCount());
  // Takes effect on the next open, because the reply is built when the query arrives. That open
  // then also loses the three channels opened before.
  Script(1, CameraScript{1, "H264", true});
  EXPECT_FALSE(player.OpenPlayback(Range(0x7)));
  EXPECT_EQ(0, player.GetOpenChannelCount());
  // Nobody there: the file query fails within the connect wait.
  player.SetServerInfo(true, "127.0.0.1", 1);
  EXPECT_FALSE(player.OpenPlayback(Range(0x1)));
  player.StopThread();
}

TEST_F(PlayerRemoteTest, ClosingOneChannelKeepsTheRangeAllClearsIt) {
  m_player->OpenPlayback(Range(0xF, 10));
  m_player->RunCommands();
  ASSERT_EQ(4, m_player->GetOpenChannelCount());
  m_player->CloseChannel(3);
  m_player->RunCommands();
  EXPECT_EQ(3, m_player->GetOpenChannelCount());
  EXPECT_EQ(600000, m_player->GetEndTime());
  EXPECT_TRUE(m_player->GetBeginDateTime() == CDateTime(2026, 12, 17, 8, 0, 0));
  // Here -1 stands for all channels. Only this resets the begin and end times; closing channel 3
  // left the 10 minutes, 600000 ms, in place.
  m_player->CloseChannel(-1);
  m_player->RunCommands();
  EXPECT_EQ(0, m_player->GetOpenChannelCount());
  EXPECT_EQ(0, m_player->GetEndTime());
  EXPECT_TRUE(m_player->GetBeginDateTime() == clientkit::CDateTime());
}

TEST_F(PlayerRemoteTest, ARecorderThatGoesAwayEndsTheChannel) {
  m_player->OpenPlayback(Range(0x1, 10));
  m_player->RunCommands();
  ASSERT_EQ(1, m_player->GetOpenChannelCount());
  m_player->Play();
  Ticks(3);
  // Drops the messages so far, so that the count below covers only what follows the lost
  // connection.
  m_log.Take();
  m_peer.CloseAll();
  Ticks(5);
  const auto msgs = m_log.Take();
  EXPECT_GE(CMessageLog::Count(msgs, replon::kMsgEndOfData, 0, 1), 1);
  FrameDesc d;
  std::vector<int32_t> times;
  replon::C264DataSource* src = m_player->GetChannelSlot(0)->Source();
  EXPECT_EQ(replon::kFrameEnd, src->ReadNextFrame(&d, times));
  EXPECT_TRUE(src->EndOfData());
  EXPECT_EQ(1u, m_peer.Count("SETUPFILEINFO"));  // nothing reconnects
}

TEST_F(PlayerRemoteTest, TheSearchShowsItsProgressAndCanBeCancelled) {
  clienttest::CRecordingUiServices ui;
  // Each of the four cameras is worth 250 of the 1000 steps, so the bar reaches 500 after two of
  // them. The other two are never queried, and the channels already opened are closed again.
  ui.CancelProgressAt(500);
  m_player->OpenPlayback(Range(0xF));  // four cameras, a quarter each
  m_player->RunCommands();
  EXPECT_EQ(0, m_player->GetOpenChannelCount());
  EXPECT_EQ(2u, m_peer.Count("SETUPFILEINFO"));
  const auto msgs = m_log.Take();
  // A cancel sends no end-of-data message, unlike a refused query.
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(1, CMessageLog::Count(msgs, replon::kMsgSearchDone, 0, 0));
  const std::vector<std::string> calls = ui.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ("ProgressBegin|Searching Database...|1000", calls.front());
  EXPECT_EQ("ProgressEnd", calls.back());

  // Without the progress flag nothing is shown.
  clienttest::CRecordingUiServices quiet;
  replon::PlaybackRequest r = Range(0x3);
  r.showProgress = 0;
  m_player->OpenPlayback(r);
  m_player->RunCommands();
  EXPECT_EQ(2, m_player->GetOpenChannelCount());
  EXPECT_TRUE(quiet.Calls().empty());
}

TEST_F(PlayerRemoteTest, TheSearchWindowNamesEachCameraAndItsFailureStopsNothing) {
  {
    clienttest::CRecordingUiServices ui;
    m_player->OpenPlayback(Range(0x5));
    m_player->RunCommands();
    const clientkit::ProgressSpec spec = ui.LastProgress();
    EXPECT_EQ("Cancel Searching...", spec.cancelText);
    EXPECT_FALSE(spec.centre);
    EXPECT_FALSE(spec.autoTime);
    const auto calls = ui.Calls();
    // The window counts cameras from one: mask 0x5 means cameras 0 and 2, shown as 1 and 3.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "ProgressLine|2|Searching Camera 1"));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "ProgressLine|2|Searching Camera 3"));
  }
  // The first search also left two channels open, so without this the count of 2 below could be a
  // leftover.
  m_player->CloseChannel(-1);
  m_player->RunCommands();
  clienttest::CRecordingUiServices failing;
  failing.FailProgressBegin();
  m_player->OpenPlayback(Range(0x3));
  m_player->RunCommands();
  EXPECT_EQ(2, m_player->GetOpenChannelCount());
  // After the failed begin no line and no end are sent to the window, while the search itself goes
  // on.
  EXPECT_EQ((std::vector<std::string>{"ProgressBegin|Searching Database...|1000"}), failing.Calls());
}

}  // namespace
}  // namespace playertest
