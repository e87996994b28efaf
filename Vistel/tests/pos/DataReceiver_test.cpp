// The serial-box receiver against the fake box on its own loopback address:
// its markers on a timeline (box down, refused data port, pauses, silent
// heartbeat), chunking, and the Connect/Disconnect rules. Silences are
// counted on the manual clock; socket waits are real.
#include <gtest/gtest.h>

#include <string>

#include "PosTestSupport.h"
#include "Vistel/pos/DataReceiver.h"
#include "support/FakeSerialBox.h"

using namespace postest;
using vistel::CDataReceiverBase;
using vistel::CTrpReceiver;

namespace {

// Runs the receiver on its own worker thread against a loopback box and checks the sequence of
// markers and data its callback hands over. A test wires box, receiver and collector through Rig,
// calls Connect, then polls the collector with WaitUntil, because the callback runs while the test
// thread waits. Where a CClockScope is present, silences and retry pauses pass only when the test
// advances the manual clock, while socket work still takes real time. Something that must not
// happen is checked after a short real sleep.
const std::string kEst = vistel::kPosMarkerEstablished;
const std::string kLost = vistel::kPosMarkerLost;
const std::string kNoData = vistel::kPosMarkerNoData;

// Matches the receiver's plain callback signature; the collector comes back through context. The
// byte at data[length] lies outside the counted data.
void Collect(unsigned char* data, int length, void* context) {
  // The receiver's promise: a zero byte follows what it hands on.
  EXPECT_EQ(data[length], 0);
  // Built from pointer and length, so zero bytes inside the data survive. The chunking test
  // depends on that.
  static_cast<CCollected*>(context)->Add(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)));
}

// Address, port and callback are set before the test calls Connect. The receiver is given a raw
// pointer to the collector, so the tests declare the collector first and it is destroyed after the
// receiver.
struct Rig {
  explicit Rig(vistel::CTrpReceiver& r, vigiltest::CFakeSerialBox& box, CCollected& got) {
    r.SetAddress(box.Address().c_str());
    r.SetPort(box.Port());
    r.RegisterDataCallBack(&Collect, &got);
  }
};

}  // namespace

TEST(PosReceiver, BoxDownAtStartGivesOneLossThenEstablished) {
  CClockScope clock;
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  ASSERT_TRUE(box.Stop("DATA"));  // the heartbeat port still listens
  CCollected got;
  CTrpReceiver r;
  Rig rig(r, box, got);
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kLost) == 1; }));
  for (int i = 0; i < 3; ++i) {  // three more refused attempts, a second apart
    // 1001 ms is just past the one-second retry pause. The real sleep then gives the worker time
    // to make the attempt and be refused.
    clock.clock.Advance(1001);
    SleepMs(60);
  }
  EXPECT_EQ(box.Accepted("BEAT"), 0u) << "a refused data port opens no heartbeat connection";
  EXPECT_EQ(r.GetCurrentStatus(), CDataReceiverBase::Disconnected);
  ASSERT_TRUE(box.Start("DATA"));
  // The clock moves inside the polled condition, so the pause runs out whatever moment the worker
  // began waiting.
  ASSERT_TRUE(WaitUntil([&] {
    clock.clock.Advance(100);
    return got.Count(kEst) == 1;
  }));
  EXPECT_EQ(r.GetCurrentStatus(), CDataReceiverBase::Connected);
  // Comparing the whole list shows that the further refusals added no second loss marker.
  EXPECT_EQ(got.Items(), (std::vector<std::string>{kLost, kEst}));
  EXPECT_TRUE(box.WaitAccepted("BEAT", 1));
  r.Disconnect();
  EXPECT_EQ(r.GetCurrentStatus(), CDataReceiverBase::Disconnected);
  EXPECT_TRUE(box.Received().empty()) << "the receiver never writes to the box";
}

TEST(PosReceiver, OneNoDataNoticePerSilenceAndNoneBeforeData) {
  CClockScope clock;
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  CCollected got;
  CTrpReceiver r;
  Rig rig(r, box, got);
  r.SetMaxWaitTime(3000);
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 1; }));
  // One millisecond past the 3000 ms limit. No data has arrived on this connection yet, so even
  // this long silence must stay unreported.
  clock.clock.Advance(3001);
  SleepMs(1200);
  EXPECT_EQ(got.Count(kNoData), 0u) << "no notice before the first data";

  ASSERT_TRUE(box.Say("A"));
  ASSERT_TRUE(WaitUntil([&] { return got.Count("A") == 1; }));
  clock.clock.Advance(3001);
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kNoData) == 1; }));
  // The same silence continues for another full limit without new data, so the count has to stay
  // at one.
  clock.clock.Advance(3001);
  SleepMs(1200);
  EXPECT_EQ(got.Count(kNoData), 1u) << "one notice per silence";

  // New data ends the silence and arms the notice again, which is why a second one is expected
  // below.
  ASSERT_TRUE(box.Say("B"));
  ASSERT_TRUE(WaitUntil([&] { return got.Count("B") == 1; }));
  clock.clock.Advance(3001);
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kNoData) == 2; }));
  EXPECT_EQ(got.Items(), (std::vector<std::string>{kEst, "A", kNoData, "B", kNoData}));
}

TEST(PosReceiver, LargeWritesArriveInPiecesOfAtMost1024) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  CCollected got;
  CTrpReceiver r;
  Rig rig(r, box, got);
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 1; }));
  std::string sent;
  // The repeating alphabet makes lost or swapped pieces visible when the joined data is compared.
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>('a' + i % 26);
  sent[1500] = '\0';  // zero bytes travel as data
  ASSERT_TRUE(box.Say(sent));
  ASSERT_TRUE(WaitUntil([&] { return got.Data({kEst}).size() >= sent.size(); }));
  EXPECT_EQ(got.Data({kEst}), sent);
  for (const std::string& piece : got.Items()) EXPECT_LE(piece.size(), 1024u);
  // 3000 bytes in pieces of at most 1024 need at least three (1024 + 1024 + 952), and the
  // established marker is the fourth item.
  EXPECT_GE(got.Items().size(), 4u);
}

TEST(PosReceiver, SilentHeartbeatWhileDataFlowsIsALoss) {
  CClockScope clock;
  vigiltest::CFakeSerialBox box(0);  // a heartbeat connection that stays silent
  ASSERT_TRUE(box.Ok());
  CCollected got;
  CTrpReceiver r;
  Rig rig(r, box, got);
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 1; }));
  // Five steps of 2000 ms bring the heartbeat's silence to exactly 10000 ms. Data arrives in each
  // step, so the data connection itself is never the silent one.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(box.Say("x"));
    clock.clock.Advance(2000);
    ASSERT_TRUE(WaitUntil([&] { return got.Count("x") == static_cast<size_t>(i + 1); }));
  }
  EXPECT_EQ(got.Count(kLost), 0u) << "exactly 10 s of silence is not yet a loss";
  ASSERT_TRUE(box.Say("y"));
  // This brings the silence to 10001 ms, the first value over the limit.
  clock.clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kLost) == 1; }));
  // The receiver comes back by itself; the box still answers.
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 2; }));
  EXPECT_TRUE(box.WaitAccepted("DATA", 2));
}

// No manual clock is installed here, so the reconnect runs on real time within WaitUntil's eight
// seconds.
TEST(PosReceiver, BrokenDataConnectionIsALossAndReconnects) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  CCollected got;
  CTrpReceiver r;
  Rig rig(r, box, got);
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 1; }));
  ASSERT_TRUE(box.Close("DATA"));
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 2; }));
  // The loss has to be reported before the second established marker, and just once.
  EXPECT_EQ(got.Items(), (std::vector<std::string>{kEst, kLost, kEst}));
  ASSERT_TRUE(box.Say("after"));
  EXPECT_TRUE(WaitUntil([&] { return got.Count("after") == 1; }));
}

TEST(PosReceiver, ConnectAndDisconnectRules) {
  CClockScope clock;
  CTrpReceiver idle;
  EXPECT_EQ(idle.Disconnect(), 1) << "no worker: only the status";
  EXPECT_EQ(idle.GetCurrentStatus(), CDataReceiverBase::Disconnected);

  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  CCollected got;
  CTrpReceiver r;
  Rig rig(r, box, got);
  EXPECT_EQ(r.Connect(), 1);
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 1; }));
  // The box reports its accept after the receiver's connect has completed.
  ASSERT_TRUE(box.WaitAccepted("DATA", 1));
  EXPECT_EQ(r.Connect(), 1);
  // A wrongly opened second connection would need a moment to reach the box before its count is
  // read.
  SleepMs(300);
  EXPECT_EQ(box.Accepted("DATA"), 1u) << "Connect on a connected source changes nothing";
  EXPECT_EQ(r.TestConnection(), 1) << "connected: no new connection";
  EXPECT_EQ(box.Accepted("DATA"), 1u);
  r.Disconnect();
  EXPECT_EQ(r.GetCurrentStatus(), CDataReceiverBase::Disconnected);
  // The box's log shows the first data connection ending, so the disconnect closed the socket and
  // did not merely change the status.
  ASSERT_TRUE(WaitUntil([&] { return box.Log().find("EOF DATA 1") != std::string::npos; }));
  // A later Connect starts a new worker.
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kEst) == 2; }));

  // Stopping a worker that waits between refused attempts does not wait
  // for the clock.
  ASSERT_TRUE(box.Stop("DATA"));
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kLost) == 1 && r.GetCurrentStatus() != CDataReceiverBase::Connected; }));
  SleepMs(100);
  // The manual clock stands still from here, so a worker sleeping out its retry pause on that
  // clock would never wake. The real-time bound shows that Disconnect interrupts the pause.
  const auto before = std::chrono::steady_clock::now();
  r.Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
  EXPECT_EQ(r.TestConnection(), 0) << "the data port refuses";
}

TEST(PosReceiver, LongOrMissingAddressNeverConnects) {
  CClockScope clock;
  CCollected got;
  CTrpReceiver r;
  // The boundary is 31 characters: 31 are accepted, 32 and 40 refused. The 31 letters are no
  // usable address, so the connection attempts below fail.
  EXPECT_FALSE(r.SetAddress(std::string(40, '1').c_str())) << "refused, not cut";
  EXPECT_TRUE(r.SetAddress(std::string(31, 'a').c_str()));
  EXPECT_FALSE(r.SetAddress(std::string(32, 'a').c_str()));
  r.SetPort(4000);
  r.RegisterDataCallBack(&Collect, &got);
  EXPECT_EQ(r.TestConnection(), 0);
  r.Connect();
  ASSERT_TRUE(WaitUntil([&] { return got.Count(kLost) == 1; }));
  // Two retry pauses pass, and the sleep lets the worker act on them before the list is checked
  // for extra markers.
  clock.clock.Advance(1001);
  clock.clock.Advance(1001);
  SleepMs(100);
  r.Disconnect();
  EXPECT_EQ(got.Items(), std::vector<std::string>{kLost}) << "one loss, then silent retries";
}
