// The event loop's readiness wait and the batch receive of datagrams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/EventPoll_linux.h"
#include "base/UdpSocket_linux.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A datagram socket bound to 127.0.0.1 on a port of the system's choice.
int BoundUdp() {
  int s = NetUdpSocket();
  EXPECT_GE(s, 0);
  EXPECT_TRUE(NetBind(s, kLoopback, 0));
  return s;
}

long long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(EventPoll, ReportsReadySocketsInAscendingOrderUntilUnwatched) {
  CEventPoll poll;
  int a = BoundUdp(), b = BoundUdp(), sender = BoundUdp();
  poll.Watch(b);
  poll.Watch(a);
  poll.Watch(a);  // twice is as once
  EXPECT_EQ(poll.Wait(0), 0);
  ASSERT_EQ(NetSendTo(sender, "x", 1, kLoopback, NetLocalPort(b)), 1);
  ASSERT_EQ(NetSendTo(sender, "y", 1, kLoopback, NetLocalPort(a)), 1);
  ASSERT_EQ(poll.Wait(1000), 2);
  EXPECT_EQ(poll.ReadySocket(0), std::min(a, b));
  EXPECT_EQ(poll.ReadySocket(1), std::max(a, b));
  // Level-triggered: unread data is reported again; an unwatched socket not.
  poll.Unwatch(a);
  ASSERT_EQ(poll.Wait(1000), 1);
  EXPECT_EQ(poll.ReadySocket(0), b);
  NetClose(a);
  NetClose(b);
  NetClose(sender);
}

TEST(EventPoll, AClosedSocketLeavesTheSetAndItsNumberCanBeWatchedAgain) {
  CEventPoll poll;
  int sender = BoundUdp();
  int a = BoundUdp();
  poll.Watch(a);
  ASSERT_EQ(NetSendTo(sender, "x", 1, kLoopback, NetLocalPort(a)), 1);
  NetClose(a);  // closed while watched and readable
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(poll.Wait(100), 0);  // nothing to report, and no spinning on it
  EXPECT_GE(ElapsedMs(start), 80);
  poll.Unwatch(a);         // a late unwatch of the closed socket is harmless
  int again = BoundUdp();  // most likely the same number
  poll.Watch(again);
  ASSERT_EQ(NetSendTo(sender, "z", 1, kLoopback, NetLocalPort(again)), 1);
  ASSERT_EQ(poll.Wait(1000), 1);
  EXPECT_EQ(poll.ReadySocket(0), again);
  NetClose(again);
  NetClose(sender);
}

TEST(EventPoll, WakeFromAnotherThreadEndsTheWait) {
  CEventPoll poll;
  auto start = std::chrono::steady_clock::now();
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    poll.Wake();
  });
  EXPECT_EQ(poll.Wait(10000), 0);
  other.join();
  EXPECT_LT(ElapsedMs(start), 5000);
  // The wake-up is used up: the next wait runs its time.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(poll.Wait(50), 0);
  EXPECT_GE(ElapsedMs(start), 40);
}

// Slots of size bytes each, over storage.
std::vector<NetDatagram> Slots(std::vector<unsigned char>& storage, unsigned count, unsigned size) {
  storage.assign(static_cast<size_t>(count) * size, 0);
  std::vector<NetDatagram> slots(count);
  for (unsigned i = 0; i < count; ++i)
    slots[i] = NetDatagram{storage.data() + static_cast<size_t>(i) * size, size, 0, 0, 0};
  return slots;
}

TEST(RecvBatch, TakesWhatIsQueuedUpToTheBatchAndCutsLongDatagrams) {
  int rx = BoundUdp(), tx = BoundUdp();
  std::vector<unsigned char> storage;
  std::vector<NetDatagram> batch = Slots(storage, 4, 8);
  EXPECT_EQ(NetRecvBatch(rx, batch.data(), 4), -1);  // nothing queued: no wait
  EXPECT_EQ(NetLastError(), kNetErrAgain);
  const std::vector<std::string> sent = {"one", "two", "a datagram longer than its slot", "four", "five", "six"};
  for (const std::string& s : sent) {
    ASSERT_EQ(NetSendTo(tx, s.data(), static_cast<unsigned>(s.size()), kLoopback, NetLocalPort(rx)),
              static_cast<int>(s.size()));
  }
  ASSERT_EQ(NetWaitReadable(rx, 1000), 1);
  ASSERT_EQ(NetRecvBatch(rx, batch.data(), 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(batch[1].buf), batch[1].length), "two");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(batch[2].buf), batch[2].length), "a datagr");
  EXPECT_EQ(batch[3].fromAddr, kLoopback);
  EXPECT_EQ(batch[3].fromPort, NetLocalPort(tx));
  ASSERT_EQ(NetRecvBatch(rx, batch.data(), 4), 2);  // the rest, then none
  EXPECT_EQ(std::string(reinterpret_cast<char*>(batch[1].buf), batch[1].length), "six");
  EXPECT_EQ(NetRecvBatch(rx, batch.data(), 4), -1);
  NetClose(rx);
  NetClose(tx);
}

// An error that came back for the socket (here an ICMP port unreachable,
// which a socket hears when asked to) is reported by one receive on its own;
// the datagrams queued before it are all taken by the next.
TEST(RecvBatch, AnErrorIsReportedAloneAndLosesNoQueuedDatagram) {
  int rx = BoundUdp(), tx = BoundUdp(), closedPort = BoundUdp();
  uint16_t nobody = NetLocalPort(closedPort);
  NetClose(closedPort);
  int on = 1;
  ASSERT_EQ(setsockopt(rx, IPPROTO_IP, IP_RECVERR, &on, sizeof(on)), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(NetSendTo(tx, "m", 1, kLoopback, NetLocalPort(rx)), 1);
  ASSERT_EQ(NetSendTo(rx, "?", 1, kLoopback, nobody), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the ICMP answer comes back
  std::vector<unsigned char> storage;
  std::vector<NetDatagram> batch = Slots(storage, 8, 16);
  int n = NetRecvBatch(rx, batch.data(), 8);
  if (n < 0) {
    EXPECT_EQ(NetLastError(), kNetErrConnRefused);
    n = NetRecvBatch(rx, batch.data(), 8);
  }
  EXPECT_EQ(n, 3);
  NetClose(rx);
  NetClose(tx);
}

}  // namespace
