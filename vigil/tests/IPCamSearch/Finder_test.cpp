// The SSDP device finder between the namespace pair: what it sends, what it
// hands on, and how it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamSearch/UPnPDeviceFinder.h"
#include "LanPeer.h"
#include "base/QvAssert.h"

namespace {

using searchtest::Js;

// What the callbacks were handed on the finder's thread. The user value (a
// DWORD, too small for a pointer) picks the record.
struct Seen {
  // Held by both callbacks and by each method here, so the test thread can poll while the finder's
  // thread appends.
  std::mutex lock;
  std::vector<std::string> senders;
  std::map<std::string, std::string> data;
  std::vector<std::string> cameras;
  // Starts true and can only drop: one datagram without a zero byte after its data leaves it false
  // until the next Clear.
  bool terminated = true;

  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    senders.clear();
    data.clear();
    cameras.clear();
    terminated = true;
  }
  // Counts callbacks rather than distinct senders, so a sender handed on twice gives 2, which the
  // data map alone would hide.
  size_t Count(const std::string& sender) {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<size_t>(std::count(senders.begin(), senders.end(), sender));
  }
  // Returns a copy, so the caller compares it without the lock. A sender never heard gives an
  // empty text, because operator[] inserts one.
  std::string Data(const std::string& sender) {
    std::lock_guard<std::mutex> g(lock);
    return data[sender];
  }
  std::vector<std::string> Cameras() {
    std::lock_guard<std::mutex> g(lock);
    return cameras;
  }
};
// Indexed directly by the callbacks' user value, which must therefore be 0 or 1. The brand test
// runs two finders and keeps their results apart this way.
Seen g_seen[2];

void OnDatagram(DWORD user, BYTE* bytes, int length, const char* sender) {
  Seen& s = g_seen[user];
  std::lock_guard<std::mutex> g(s.lock);
  s.senders.push_back(sender);
  s.data[sender] = std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  // Reads one byte past the given length, so the finder must keep a zero behind the data even when
  // it cuts a long datagram.
  if (bytes[length] != '\0') s.terminated = false;
}

void OnCamera(DWORD user, const char* address, int port, const char* mac, const char* brand, const char* model) {
  Seen& s = g_seen[user];
  std::lock_guard<std::mutex> g(s.lock);
  s.cameras.push_back(std::string(address) + " " + std::to_string(port) + " " + mac + " " + brand + " " + model);
}

// Polls ms / 10 times with 10 ms sleeps, then asks once more, so a condition met during the last
// sleep still counts. Time spent in done() comes on top of ms.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A line as the peer logs it: port, length, sender and the first 16 bytes in hex. The length 98 is
// the one SearchRequest checks.
const char kSearch[] = "RECV 1900 98 10.77.0.1 4d2d534541524348202a20485454502f";  // "M-SEARCH * HTTP/"
// Begins with the fdfd prefix on which the brand test makes the peer reply. A change of the probe
// has to be made in both places.
const char kTolmoProbe[] = "RECV 62976 22 10.77.0.1 fdfd0000a100ffffffffffff00000000";

class FinderTest : public searchtest::LanTest {
 protected:
  void SetUp() override {
    LanTest::SetUp();
    // Runs even when the base SetUp skipped the test, since the skip returns from the base method
    // alone. TearDown still follows and writes this value back.
    saved = FinderTiming();
    for (Seen& s : g_seen) s.Clear();
  }
  void TearDown() override { FinderTiming() = saved; }
  UPnPFinderTiming saved;
};

TEST(FinderMessage, SearchRequest) {
  char msg[128];
  // Filling with 'x' makes a missing terminator show, as the text would then run on into the
  // filler.
  memset(msg, 'x', sizeof(msg));
  CUPnPDeviceFinder::format_upnp_discover_msg(msg, "upnp:rootdevice", 3);
  EXPECT_STREQ(
      "M-SEARCH * HTTP/1.1\r\nHOST: "
      "239.255.255.250:1900\r\nST:upnp:rootdevice\r\nMAN:\"ssdp:discover\"\r\nMX:3\r\n\r\n",
      msg);
  // Line by line with the line ends: 21 + 28 + 20 + 21 + 6 + 2 = 98.
  EXPECT_EQ(98u, strlen(msg));
  memset(msg, 'x', sizeof(msg));
  CUPnPDeviceFinder::format_upnp_discover_msg(msg, nullptr, 3);
  CUPnPDeviceFinder::format_upnp_discover_msg(nullptr, "upnp:rootdevice", 3);
  // With either pointer null the call must return without writing; the filler still standing at
  // the front shows it for the null search target.
  EXPECT_EQ('x', msg[0]);
}

TEST_F(FinderTest, SendsTwiceAndHandsOnTheFirstDatagramOfEachSender) {
  FinderTiming().waitMs = 200;
  // Ten minutes, so no repeat falls within the test and the two searches counted below both belong
  // to the start.
  FinderTiming().repeatMs = 600000;
  ASSERT_TRUE(StartPeer(
      "{\"ssdp\": [{\"from\": \"10.77.0.2\", \"reply\": " + Js(searchtest::SsdpAnswer("http://10.77.0.2:8080/a.xml")) +
      "}, {\"from\": \"10.77.0.3\", \"reply\": " + Js(searchtest::SsdpAnswer("http://10.77.0.3:8080/b.xml")) + "}]}"));
  vigiltest::CNetnsScope in(pair.Recorder());
  ASSERT_TRUE(in.Ok());
  CUPnPDeviceFinder finder;
  finder.RegisterCallback(OnDatagram, 0);
  ASSERT_TRUE(finder.StartAsyncFind());
  ASSERT_TRUE(WaitUntil([] { return g_seen[0].Count("10.77.0.2") && g_seen[0].Count("10.77.0.3"); }, 5000));
  // Both searches were answered by both devices by now, or soon.
  ASSERT_TRUE(WaitUntil([this] { return peer->Count("RECV 1900 ") >= 2; }, 3000));
  // Leaves time for the second answer of each device to arrive, so that the counts of 1 below
  // prove it was dropped and not merely late.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(finder.CancelAsyncFind());
  EXPECT_EQ(2u, peer->Count(kSearch)) << peer->All();
  // Equal to the count of full matches above, so nothing but the search request reached port 1900.
  EXPECT_EQ(2u, peer->Count("RECV 1900 ")) << peer->All();
  EXPECT_EQ(1u, g_seen[0].Count("10.77.0.2"));
  EXPECT_EQ(1u, g_seen[0].Count("10.77.0.3"));
  EXPECT_EQ(searchtest::SsdpAnswer("http://10.77.0.3:8080/b.xml"), g_seen[0].Data("10.77.0.3"));
  EXPECT_TRUE(g_seen[0].terminated);
  // No searcher ran: nobody heard a vendor probe.
  EXPECT_TRUE(g_seen[0].Cameras().empty());
}

TEST_F(FinderTest, RepeatsTheSearchWhileDatagramsArrive) {
  FinderTiming().waitMs = 100;
  FinderTiming().repeatMs = 300;
  ASSERT_TRUE(StartPeer("{\"ssdp\": []}"));
  vigiltest::CNetnsScope in(pair.Recorder());
  CUPnPDeviceFinder finder;
  finder.RegisterCallback(OnDatagram, 0);
  // The start accounts for two searches, so the four awaited below need the repeat.
  finder.StartAsyncFind();
  // Quiet turns end after 100 ms, so the 300 ms repeat comes.
  EXPECT_TRUE(WaitUntil([this] { return peer->Count(kSearch) >= 4; }, 3000)) << peer->All();
  finder.CancelAsyncFind();
}

TEST_F(FinderTest, LongDatagramsAreCut) {
  FinderTiming().waitMs = 200;
  ASSERT_TRUE(StartPeer("{}"));
  {
    vigiltest::CNetnsScope in(pair.Recorder());
    CUPnPDeviceFinder finder;
    finder.RegisterCallback(OnDatagram, 0);
    finder.StartAsyncFind();
    // Gives the finder time to listen before the peer sends; these datagrams are sent once and are
    // no answer to a search.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PeerSend("10.77.0.3", "239.255.255.250", 1900, std::string(6000, 'N'));
    // Comes from the same sender, so it must not be handed on; otherwise the count would be 2 and
    // the data 'M'.
    PeerSend("10.77.0.3", "239.255.255.250", 1900, std::string(100, 'M'));
    EXPECT_TRUE(WaitUntil([] { return g_seen[0].Count("10.77.0.3") > 0; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    finder.CancelAsyncFind();
  }
  EXPECT_EQ(1u, g_seen[0].Count("10.77.0.3"));
  // 5119 of the 6000 bytes remain, which with the zero behind them makes 5120.
  EXPECT_EQ(std::string(5119, 'N'), g_seen[0].Data("10.77.0.3"));
  EXPECT_TRUE(g_seen[0].terminated);
}

TEST_F(FinderTest, BrandSearchersRunOnlyWithTheCameraCallback) {
  FinderTiming().waitMs = 200;
  // The explicit length 6 is needed because the first byte is zero, which would otherwise end the
  // text at once. The bytes come back as 000D0A1B2CFF in the report.
  const std::string camera = searchtest::TolmoReply(std::string("\x00\x0D\x0A\x1B\x2C\xFF", 6), "TC-126", 80);
  const std::string both = searchtest::TolmoReply(std::string("\x00\x11\x22\xAA\xBB\xCC", 6), "TC-127", 80);
  // 10.77.0.2 answers both ways, its vendor reply late; 10.77.0.3 only to the probe.
  ASSERT_TRUE(StartPeer(
      "{\"ssdp\": [{\"from\": \"10.77.0.2\", \"reply\": " + Js(searchtest::SsdpAnswer("http://10.77.0.2:8080/a.xml")) +
      "}], \"udp\": [{\"port\": 62976, \"prefix\": \"fdfd\", \"replies\": ["
      "{\"from\": \"10.77.0.3\", \"to\": \"255.255.255.255\", \"port\": 62976, \"hex\": \"" +
      searchtest::Hex(camera) +
      "\"}, {\"from\": \"10.77.0.2\", \"to\": \"255.255.255.255\", \"port\": 62976, \"delay_ms\": 700, \"hex\": \"" +
      searchtest::Hex(both) + "\"}]}]}"));
  vigiltest::CNetnsScope in(pair.Recorder());
  {
    CUPnPDeviceFinder without;
    without.RegisterCallback(OnDatagram, 0);
    without.StartAsyncFind();
    ASSERT_TRUE(WaitUntil([] { return g_seen[0].Count("10.77.0.2") > 0; }, 5000));
    // A finder that did probe would have done so within this second, which gives the zero count
    // below its meaning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    without.CancelAsyncFind();
  }
  EXPECT_EQ(0u, peer->Count("RECV 62976 ")) << peer->All();

  CUPnPDeviceFinder with;
  with.RegisterCallback(OnDatagram, 1);
  with.RegisterCallbackExt(OnCamera, 1);
  with.StartAsyncFind();
  ASSERT_TRUE(WaitUntil([] { return !g_seen[1].Cameras().empty() && g_seen[1].Count("10.77.0.2") > 0; }, 5000));
  // The late vendor reply of 10.77.0.2 comes and goes unreported.
  ASSERT_TRUE(WaitUntil([this] { return peer->Count(kTolmoProbe) > 0; }, 3000));
  // Longer than the 700 ms delay of the vendor reply, so that reply arrives while the finder still
  // runs and could still be reported wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  with.CancelAsyncFind();
  EXPECT_EQ(std::vector<std::string>{"10.77.0.3 80 000D0A1B2CFF Tolmo TC-126"}, g_seen[1].Cameras());
  EXPECT_EQ(1u, g_seen[1].Count("10.77.0.2"));
  // A vendor reply goes to the camera callback alone and does not appear as a datagram.
  EXPECT_EQ(0u, g_seen[1].Count("10.77.0.3"));
}

TEST_F(FinderTest, CancelUnstartedTwiceAndWhileWaiting) {
  {
    CUPnPDeviceFinder idle;
    EXPECT_TRUE(idle.CancelAsyncFind());
    EXPECT_TRUE(idle.CancelAsyncFind());
  }
  // Both times lie well above the 1500 ms allowed below, so the cancel passes only if it breaks
  // into the wait instead of sitting it out.
  FinderTiming().waitMs = 10000;
  FinderTiming().repeatMs = 2500;
  vigiltest::CNetnsScope in(pair.Recorder());
  CUPnPDeviceFinder finder;
  finder.RegisterCallback(OnDatagram, 0);
  finder.RegisterCallbackExt(OnCamera, 0);
  finder.StartAsyncFind();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finder.CancelAsyncFind());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_TRUE(finder.CancelAsyncFind());
}

// A network without "egiga0" and without routes: both device bindings fail
// (assertion lines), nothing can be sent, and the finder still stops at once.
TEST(FinderAlone, WithoutTheDevice) {
  vigiltest::CTestRoot root;
  vigiltest::CNetNsPair bare(false);
  if (!bare.Up()) GTEST_SKIP() << "no network namespaces";
  // This test has no fixture to restore the timing, so it does that itself. The skip above returns
  // before anything is changed.
  const UPnPFinderTiming saved = FinderTiming();
  FinderTiming().waitMs = 10000;
  {
    vigiltest::CNetnsScope in(bare.Recorder());
    CUPnPDeviceFinder finder;
    finder.RegisterCallback(OnDatagram, 0);
    finder.RegisterCallbackExt(OnCamera, 0);
    finder.StartAsyncFind();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    finder.CancelAsyncFind();
    // Expectations rather than assertions from the change of timing on, so a failure does not
    // return before the old values are put back.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  }
  FinderTiming() = saved;
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(std::string::npos, log.find("cannot bind to egiga0")) << log;
}

}  // namespace
