/*
 * Checks the datagram layer below the RTP receive path on real loopback sockets: port choice,
 * timed reads, buffer size, source filter and output destination. Ports are left to the system and
 * read back, so the tests need no fixed port to be free. After a send, a test waits for the socket
 * to become readable or reads with a timeout before it judges the result. Sockets from
 * setupDatagramSocket are closed by the test itself, while UdpPeer closes its own.
 */
#include <gtest/gtest.h>

#include "RTSPClient/groupsock/Groupsock.h"
#include "RtspTestUtil.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"
#include "support/TestRoot.h"

using rtsptest::Bytes;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

// Counts occurrences, which equals lines as long as the needle stands once in each. The search
// resumes one character after a match, so overlapping matches count too.
int CountLines(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

TEST(Sockets, TakenPortFallsBackToSystemChosenOne) {
  TestLoop loop;
  UdpPeer holder;  // holds a port
  // The holder lives to the end of the test, so its port is taken while this socket is set up.
  int sock = setupDatagramSocket(loop.env(), Port(holder.Port()));
  ASSERT_GE(sock, 0) << loop.env().getResultMsg();
  Port got;
  ASSERT_TRUE(getSourcePort(loop.env(), sock, got));
  EXPECT_NE(got.num(), holder.Port());
  EXPECT_NE(got.num(), 0);
  NetClose(sock);
}

TEST(Sockets, ReadTimeoutReadsZeroAndLeavesOneAssertLine) {
  vigiltest::CTestRoot root;
  TestLoop loop;
  int sock = setupDatagramSocket(loop.env(), Port(0));
  ASSERT_GE(sock, 0);
  unsigned char buf[16] = {7};
  // Arbitrary marker values; they show below that a read without data writes neither the sender
  // nor the buffer.
  SockAddrIn from{123, 45};
  TimeVal zero{0, 0};
  // A zero timeout polls: the call returns 0 at once instead of blocking.
  EXPECT_EQ(readSocket(loop.env(), sock, buf, sizeof(buf), from, &zero), 0);
  EXPECT_EQ(from.sin_addr, 123u);  // left as it was
  EXPECT_EQ(buf[0], 7);
  TimeVal shortWait{0, 50000};
  EXPECT_EQ(readSocket(loop.env(), sock, buf, sizeof(buf), from, &shortWait), 0);
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  // One line for each of the two reads that timed out, the poll and the 50 ms wait.
  EXPECT_EQ(CountLines(log, "file=RTSPClient/groupsock/GroupsockHelper.cpp"), 2) << log;
  NetClose(sock);
}

TEST(Sockets, ReadReturnsDatagramAndSender) {
  TestLoop loop;
  int sock = setupDatagramSocket(loop.env(), Port(0));
  Port port;
  ASSERT_TRUE(getSourcePort(loop.env(), sock, port));
  UdpPeer peer;
  ASSERT_TRUE(peer.Send(port.num(), {1, 2, 3}));
  unsigned char buf[16];
  SockAddrIn from{0, 0};
  // An upper limit only; the datagram was sent before the read, which returns as soon as it is
  // there.
  TimeVal wait{2, 0};
  EXPECT_EQ(readSocket(loop.env(), sock, buf, sizeof(buf), from, &wait), 3);
  EXPECT_EQ(from.sin_addr, rtsptest::Loopback());
  EXPECT_EQ(from.sin_port, peer.Port());
  NetClose(sock);
}

TEST(Sockets, ReceiveBufferIsRaisedAndForcedWhereAllowed) {
  TestLoop loop;
  int sock = setupDatagramSocket(loop.env(), Port(0));
  unsigned before = getReceiveBufferSize(loop.env(), sock);
  // The system reports twice what was asked; at least what was asked is there.
  EXPECT_GE(increaseReceiveBufferTo(loop.env(), sock, 2u << 20), before);
  unsigned raised = getReceiveBufferSize(loop.env(), sock);
  // 1000 is below the current size, so the request changes nothing and the current size is
  // returned.
  EXPECT_EQ(increaseReceiveBufferTo(loop.env(), sock, 1000), raised);  // never lowered
  NetClose(sock);
}

TEST(Sockets, GroupsockTakesOnlyTheAcceptedSource) {
  TestLoop loop;
  Groupsock gs(loop.env(), rtsptest::Loopback(), Port(0), 255);
  ASSERT_GE(gs.socketNum(), 0);
  UdpPeer peer;
  unsigned char buf[64];
  // Starts at a value no read here yields, so the 0 expected below must have been written by
  // handleRead.
  unsigned n = 99;
  SockAddrIn from{0, 0};
  // Nothing is taken before the camera is known.
  ASSERT_TRUE(peer.Send(gs.port().num(), {1}));
  ASSERT_EQ(NetWaitReadable(gs.socketNum(), 1000), 1);
  // A dropped datagram is a successful read of 0 bytes, not an error. It is also taken off the
  // socket, so the next wait reacts to the next datagram.
  EXPECT_TRUE(gs.handleRead(buf, sizeof(buf), n, from));
  EXPECT_EQ(n, 0u);
  uint32_t other = 0;
  NetParseIPv4("127.0.0.2", &other);
  gs.setAcceptedSource(other);
  ASSERT_TRUE(peer.Send(gs.port().num(), {2}));
  ASSERT_EQ(NetWaitReadable(gs.socketNum(), 1000), 1);
  EXPECT_TRUE(gs.handleRead(buf, sizeof(buf), n, from));
  EXPECT_EQ(n, 0u);
  // Counts both drops: the one before a source was set and the one from the wrong address.
  EXPECT_EQ(gs.foreignDatagramsDropped(), 2u);
  gs.setAcceptedSource(rtsptest::Loopback());
  ASSERT_TRUE(peer.Send(gs.port().num(), {3, 4}));
  ASSERT_EQ(NetWaitReadable(gs.socketNum(), 1000), 1);
  EXPECT_TRUE(gs.handleRead(buf, sizeof(buf), n, from));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(buf[0], 3);
}

TEST(Sockets, OutputGoesToTheDestination) {
  TestLoop loop;
  UdpPeer camera;
  Groupsock gs(loop.env(), rtsptest::Loopback(), Port(0), 255);
  unsigned char early[1] = {1};
  EXPECT_FALSE(gs.output(loop.env(), 255, early, 1));  // a unicast address of the SDP is no destination yet
  // From here on output has an address and a port to go to, so the same call that failed above
  // succeeds.
  gs.changeDestinationParameters(rtsptest::Loopback(), Port(camera.Port()), ~0, false);
  EXPECT_EQ(gs.destPort().num(), camera.Port());
  unsigned char msg[3] = {9, 8, 7};
  ASSERT_TRUE(gs.output(loop.env(), 255, msg, 3));
  EXPECT_EQ(camera.Receive(1000), (Bytes{9, 8, 7}));
}

// The port rule of a multicast destination: moved to the new port, unless
// the work-around keeps it; a unicast destination only records the port.
TEST(Sockets, MulticastDestinationChangeAndWorkAround) {
  TestLoop loop;
  // Group membership is asked for on the loopback interface only.
  netAddressBits savedIf = ReceivingInterfaceAddr;
  // This is a global of the library, so the old value is put back at the end for the tests that
  // follow.
  ReceivingInterfaceAddr = rtsptest::Loopback();
  uint32_t group = 0, group2 = 0;
  NetParseIPv4("239.255.42.42", &group);
  NetParseIPv4("239.255.42.43", &group2);
  struct Case {
    uint32_t addr;
    bool flag;
    bool expectMoved;
  } cases[] = {{group, false, true}, {group, true, false}, {rtsptest::Loopback(), false, false}};
  for (const Case& c : cases) {
    Groupsock gs(loop.env(), c.addr, Port(0), 255);
    ASSERT_GE(gs.socketNum(), 0);
    uint16_t before = gs.port().num();
    uint16_t newPort = 0;
    {
      UdpPeer probe;  // a port nobody else holds, free again after this
      newPort = probe.Port();
    }
    // Address 0 keeps the destination address, so the port is the only change. The probe is closed
    // by now, which frees newPort for the socket to bind.
    gs.changeDestinationParameters(0, Port(newPort), ~0, c.flag);
    EXPECT_EQ(gs.destPort().num(), newPort);
    if (c.expectMoved) {
      EXPECT_EQ(gs.port().num(), newPort);
    } else {
      EXPECT_EQ(gs.port().num(), before);
    }
  }
  // A new group address is followed even with the work-around.
  Groupsock gs(loop.env(), group, Port(0), 255);
  // The flag is set as in the second case, but this time the address differs, and that change must
  // still get through.
  gs.changeDestinationParameters(group2, Port(0), ~0, true);
  EXPECT_EQ(gs.groupAddress(), group2);
  ReceivingInterfaceAddr = savedIf;
}

}  // namespace
