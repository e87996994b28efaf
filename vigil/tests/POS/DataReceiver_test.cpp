// The TCP receiver of a serial box against a fake box on its own loopback
// address: connection markers, heartbeat and data-port failures, silence,
// retry timing, and bytes passed on exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "POS/DataReceiver.h"
#include "POS/PosTestSupport.h"
#include "support/FakeSerialBox.h"

namespace postest {
namespace {

using Clock = std::chrono::steady_clock;

// What the receiver handed over, with the time it came.
class Collector {
 public:
  struct Item {
    std::string text;
    long long ms;  // since the collector was made
  };
  static void Callback(BYTE* data, int length, LPVOID context) {
    Collector* self = static_cast<Collector*>(context);
    std::lock_guard<std::mutex> g(self->m_lock);
    self->m_items.push_back({std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)), self->Now()});
    // The buffer ends with a zero byte after the count.
    if (data[length] != 0) self->m_unterminated = true;
  }
  long long Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
  }
  std::vector<Item> Items() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_items;
  }
  size_t Count(const std::string& text) {
    size_t n = 0;
    for (const Item& i : Items()) n += i.text == text;
    return n;
  }
  // The time of the nth (from 1) item equal to text, waiting up to ms; -1 if none.
  long long WaitFor(const std::string& text, size_t nth = 1, int ms = 10000) {
    for (int waited = 0; waited <= ms; waited += 5) {
      size_t seen = 0;
      for (const Item& i : Items()) {
        if (i.text == text && ++seen == nth) return i.ms;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  // Every data byte so far, markers left out.
  std::string Data() {
    std::string all;
    for (const Item& i : Items()) {
      if (i.text != POS_MARKER_ESTABLISHED && i.text != POS_MARKER_LOST && i.text != POS_MARKER_NO_DATA) all += i.text;
    }
    return all;
  }
  bool Unterminated() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_unterminated;
  }

 private:
  const Clock::time_point m_start = Clock::now();
  std::mutex m_lock;
  std::vector<Item> m_items;
  bool m_unterminated = false;
};

void Aim(CTrpReceiver& r, const vigiltest::CFakeSerialBox& box, Collector& c) {
  r.SetAddress(box.Address().c_str());
  r.SetPort(static_cast<DWORD>(box.Port()));
  r.RegisterDataCallBack(&Collector::Callback, &c);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(DataReceiver, PassesTheBoxBytesExactlyAndNeverTheHeartbeat) {
  ShortPosTimings waits;
  vigiltest::CFakeSerialBox box(50);
  ASSERT_TRUE(box.Ok());
  Collector c;
  CTrpReceiver r;
  Aim(r, box, c);
  ASSERT_TRUE(r.Connect());
  ASSERT_GE(c.WaitFor(POS_MARKER_ESTABLISHED), 0);
  EXPECT_EQ(CDataReceiverBase::Connected, r.GetCurrentStatus());
  EXPECT_TRUE(r.Connect());  // connected: nothing happens
  EXPECT_TRUE(r.TestConnection());
  const std::string bytes("A\0B\r\n\xff\x01", 7);
  std::string big(3000, 'q');
  ASSERT_TRUE(box.Say(bytes));
  ASSERT_TRUE(box.Say(big));
  for (int i = 0; i < 400 && c.Data().size() < bytes.size() + big.size(); ++i) Sleep(10);
  EXPECT_EQ(bytes + big, c.Data());
  for (const Collector::Item& i : c.Items()) EXPECT_LE(i.text.size(), 1024u);
  EXPECT_FALSE(c.Unterminated());
  Sleep(300);  // several heartbeats
  EXPECT_EQ(bytes + big, c.Data());
  EXPECT_EQ(1u, c.Count(POS_MARKER_ESTABLISHED));
  EXPECT_EQ(0u, c.Count(POS_MARKER_LOST));
  EXPECT_EQ(1u, box.Accepted("DATA"));  // the second Connect and the test opened nothing
  r.Disconnect();
  EXPECT_EQ(CDataReceiverBase::Disconnected, r.GetCurrentStatus());
  EXPECT_TRUE(box.Received().empty()) << "the receiver never writes";

  // Connected again after a disconnect.
  ASSERT_TRUE(r.Connect());
  ASSERT_GE(c.WaitFor(POS_MARKER_ESTABLISHED, 2), 0);
  EXPECT_TRUE(box.WaitAccepted("DATA", 2));
}

TEST(DataReceiver, HeartbeatSilenceCountsOnlyPastTheLimit) {
  ShortPosTimings waits(1500, 3000);
  vigiltest::CFakeSerialBox box(100);
  ASSERT_TRUE(box.Ok());
  Collector c;
  CTrpReceiver r;
  Aim(r, box, c);
  r.Connect();
  ASSERT_GE(c.WaitFor(POS_MARKER_ESTABLISHED), 0);
  Sleep(300);
  ASSERT_TRUE(box.Beat(0));
  const long long silent = c.Now();
  const long long lost = c.WaitFor(POS_MARKER_LOST);
  ASSERT_GE(lost, 0);
  // The last beat came at most one interval before the silence began.
  EXPECT_GE(lost - silent, 1500 - 150);
  EXPECT_LE(lost - silent, 1500 + 3000);
  // The thread's first reconnection attempt comes at once; the box still
  // listens, so it connects, and stays silent: lost again past the limit.
  const long long again = c.WaitFor(POS_MARKER_ESTABLISHED, 2);
  ASSERT_GE(again, 0);
  EXPECT_LT(again - lost, 2000);
  const long long lostAgain = c.WaitFor(POS_MARKER_LOST, 2);
  ASSERT_GE(lostAgain, 0);
  EXPECT_GE(lostAgain - again, 1500);
  // The next attempt waits for the retry pause after the last attempt.
  ASSERT_TRUE(box.Beat(100));
  const long long third = c.WaitFor(POS_MARKER_ESTABLISHED, 3);
  ASSERT_GE(third, 0);
  EXPECT_GE(third - again, 3000 - 100);
  EXPECT_LE(third - again, 3000 + 3000);
  EXPECT_EQ(2u, c.Count(POS_MARKER_LOST));
  EXPECT_TRUE(box.WaitAccepted("DATA", 3));
  EXPECT_EQ(CDataReceiverBase::Connected, r.GetCurrentStatus());
}

TEST(DataReceiver, ClosedDataPortIsLostAtOnceAndRetriedAtOnce) {
  ShortPosTimings waits(5000, 5000);
  vigiltest::CFakeSerialBox box(100);
  ASSERT_TRUE(box.Ok());
  Collector c;
  CTrpReceiver r;
  Aim(r, box, c);
  r.Connect();
  ASSERT_GE(c.WaitFor(POS_MARKER_ESTABLISHED), 0);
  const long long closed = c.Now();
  ASSERT_TRUE(box.Close("DATA"));
  const long long lost = c.WaitFor(POS_MARKER_LOST);
  ASSERT_GE(lost, 0);
  EXPECT_LT(lost - closed, 3000) << "lost in the same pass, not after the heartbeat limit";
  // No attempt was made by the running thread yet: the next one starts at once.
  const long long back = c.WaitFor(POS_MARKER_ESTABLISHED, 2);
  ASSERT_GE(back, 0);
  EXPECT_LT(back - lost, 3000);
}

TEST(DataReceiver, FailedAttemptsRetryOnTheirPauseWithOneLostMarker) {
  ShortPosTimings waits(1500, 3000);
  vigiltest::CFakeSerialBox box(100);
  ASSERT_TRUE(box.Ok());
  // The data port answers, the heartbeat port does not: every attempt
  // shows as one accepted data connection.
  ASSERT_TRUE(box.Stop("BEAT"));
  Collector c;
  CTrpReceiver r;
  Aim(r, box, c);
  r.Connect();
  ASSERT_GE(c.WaitFor(POS_MARKER_LOST), 0);
  ASSERT_TRUE(box.WaitAccepted("DATA", 2, 3000));
  const long long second = c.Now();
  ASSERT_TRUE(box.WaitAccepted("DATA", 3, 8000));
  const long long third = c.Now();
  EXPECT_GE(third - second, 3000 - 100);
  EXPECT_LE(third - second, 3000 + 3000);
  EXPECT_LT(second, 2000) << "the first retry comes at once";
  Sleep(500);
  EXPECT_EQ(1u, c.Count(POS_MARKER_LOST));
  EXPECT_EQ(0u, c.Count(POS_MARKER_ESTABLISHED));
  EXPECT_EQ(CDataReceiverBase::Disconnected, r.GetCurrentStatus());
}

TEST(DataReceiver, SilenceGivesOneNoDataMarkerAfterData) {
  ShortPosTimings waits;
  vigiltest::CFakeSerialBox box(100);
  ASSERT_TRUE(box.Ok());
  Collector c;
  CTrpReceiver r;
  Aim(r, box, c);
  r.SetMaxWaitTime(300);
  r.Connect();
  ASSERT_GE(c.WaitFor(POS_MARKER_ESTABLISHED), 0);
  Sleep(700);
  EXPECT_EQ(0u, c.Count(POS_MARKER_NO_DATA)) << "none before the first data";
  ASSERT_TRUE(box.Say("x"));
  const long long said = c.Now();
  const long long quiet = c.WaitFor(POS_MARKER_NO_DATA);
  ASSERT_GE(quiet, 0);
  EXPECT_GE(quiet - said, 300 - 50);
  Sleep(1000);
  EXPECT_EQ(1u, c.Count(POS_MARKER_NO_DATA)) << "one per silence";
  ASSERT_TRUE(box.Say("y"));
  ASSERT_GE(c.WaitFor(POS_MARKER_NO_DATA, 2), 0);
  const std::vector<Collector::Item> items = c.Items();
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ("x", items[1].text);
  EXPECT_EQ(POS_MARKER_NO_DATA, items[2].text);
  EXPECT_EQ("y", items[3].text);
  EXPECT_EQ(POS_MARKER_NO_DATA, items[4].text);
}

TEST(DataReceiver, AddressesThatCannotConnect) {
  ShortPosTimings waits(1500, 1000);
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  ASSERT_TRUE(box.Stop("DATA"));
  struct Case {
    std::string address;
  } cases[] = {{""}, {box.Address()}};
  for (const Case& k : cases) {
    Collector c;
    CTrpReceiver r;
    r.SetAddress(k.address.c_str());
    r.SetPort(static_cast<DWORD>(box.Port()));
    r.RegisterDataCallBack(&Collector::Callback, &c);
    EXPECT_FALSE(r.TestConnection()) << k.address;
    r.Connect();
    EXPECT_GE(c.WaitFor(POS_MARKER_LOST), 0) << k.address;
    Sleep(1300);
    EXPECT_EQ(1u, c.Items().size()) << k.address;
    r.Disconnect();
  }
  EXPECT_EQ(0u, box.Accepted("DATA"));
}

TEST(DataReceiver, LongAddressIsCutTo31Characters) {
  ShortPosTimings waits;
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  // The box's address as one hexadecimal number of 31 characters, then
  // nine more that would make it no address at all.
  unsigned a, b, c, d;
  ASSERT_EQ(4, sscanf(box.Address().c_str(), "%u.%u.%u.%u", &a, &b, &c, &d));
  char hex[16];
  snprintf(hex, sizeof(hex), "%02X%02X%02X%02X", a, b, c, d);
  const std::string address = "0x" + std::string(21, '0') + hex + "not-a-box";
  ASSERT_EQ(40u, address.size());
  Collector col;
  CTrpReceiver r;
  r.SetAddress(address.c_str());
  r.SetPort(static_cast<DWORD>(box.Port()));
  r.RegisterDataCallBack(&Collector::Callback, &col);
  r.Connect();
  EXPECT_GE(col.WaitFor(POS_MARKER_ESTABLISHED), 0);
}

}  // namespace
}  // namespace postest
