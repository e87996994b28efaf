// The brand searchers' UDP socket and the Tolmo searcher against datagrams
// sent from the peer's side of the namespace pair.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "IPCamSearch/SocketImp_linux.h"
#include "IPCamSearch/TolmoSearch.h"
#include "LanPeer.h"

namespace {

using searchtest::TolmoReply;

const std::string kMac("\x00\x0D\x0A\x1B\x2C\xFF", 6);

// GetResult until it gives a record or the time is up (it reads at most one
// datagram per call, and FALSE also means a refused one).
bool Drain(IPCamSearchBase& s, CameraInfo& info, int ms = 800) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end)
    if (s.GetResult(info)) return true;
  return false;
}

TEST(SearchSocket, Creation) {
  EXPECT_EQ(nullptr, UDPSocketHelper::CreateUDPSockServer(0));
  EXPECT_EQ(nullptr, UDPSocketHelper::CreateUDPSockServer(65536));
  EXPECT_EQ(nullptr, UDPSocketHelper::CreateUnicastUPDSock(nullptr, 80));
  EXPECT_EQ(nullptr, UDPSocketHelper::CreateUnicastUPDSock("no.such.host.invalid", 80));
  UDPSocketHelper::ReleaseUDPSocketHelper(nullptr);

  UDPSocketHelper* s = UDPSocketHelper::CreateUnicastUPDSock("127.0.0.1", 9);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(-1, s->SendMsg("x", 0));
  EXPECT_EQ(-1, s->SendMsg(nullptr, 1));
  char buf[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, s->RecvMsg(buf, sizeof(buf)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  s->CloseSocket();
  EXPECT_FALSE(s->IsOk());
  EXPECT_EQ(-1, s->SendMsg("x", 1));
  UDPSocketHelper::ReleaseUDPSocketHelper(s);
}

class SearcherTest : public searchtest::LanTest {};

TEST_F(SearcherTest, ServerAndBroadcastShareAPort) {
  vigiltest::CNetNsEnter in(pair.Recorder());
  UDPSocketHelper* server = UDPSocketHelper::CreateUDPSockServer(69);
  UDPSocketHelper* broadcast = UDPSocketHelper::CreateBroadcastUDPSock(69);
  EXPECT_NE(nullptr, server);
  EXPECT_NE(nullptr, broadcast);
  // A datagram to itself arrives whole, cut to the buffer, or not at all.
  UDPSocketHelper* self = UDPSocketHelper::CreateUnicastUPDSock("127.0.0.1", 69);
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(10, self->SendMsg("0123456789", 10));
  char buf[4];
  QvString from;
  int got = -1;
  for (int i = 0; i < 40 && got < 0; ++i) got = server->RecvMsg(buf, sizeof(buf), &from);
  EXPECT_EQ(4, got);
  EXPECT_EQ("127.0.0.1", std::string(from));
  EXPECT_EQ(0, self->SendMsg("", 0) + 1);  // nothing sent: -1
  UDPSocketHelper::ReleaseUDPSocketHelper(self);
  UDPSocketHelper::ReleaseUDPSocketHelper(server);
  UDPSocketHelper::ReleaseUDPSocketHelper(broadcast);
}

TEST_F(SearcherTest, TolmoReplies) {
  ASSERT_TRUE(StartPeer("{\"udp\": [{\"port\": 62976, \"prefix\": \"fdfd\", \"replies\": []}]}"));
  vigiltest::CNetNsEnter in(pair.Recorder());
  TolmoSearch tolmo;
  CameraInfo info;
  EXPECT_FALSE(tolmo.Discover());
  EXPECT_FALSE(tolmo.GetResult(info));
  ASSERT_TRUE(tolmo.Initialize());
  ASSERT_TRUE(tolmo.Discover());
  // Our own probe comes back on the socket and gives nothing.
  EXPECT_FALSE(Drain(tolmo, info, 300));
  EXPECT_TRUE(peer->WaitFor("RECV 62976 22 10.77.0.1 fdfd0000a100ffffffffffff00000000", 3000)) << peer->All();

  struct Case {
    const char* from;
    std::string reply;
    bool taken;
    int port;
    const char* model;
  } const cases[] = {
      {"10.77.0.2", TolmoReply(kMac, "TC-126", 80, 333), false, 0, ""},
      {"10.77.0.2", TolmoReply(kMac, "TC-126", 80, 334), true, 80, "TC-126"},
      {"10.77.0.2", TolmoReply(kMac, "TC-126", 80, 334), false, 0, ""},  // reported already
      {"10.77.0.3", TolmoReply(kMac, "TC-126", 8080, 334).replace(17, 1, "\x01"), false, 0, ""},
      {"10.77.0.3", TolmoReply(kMac, "TC-126", 0x1F90, 334), true, 8080, "TC-126"},
  };
  for (const Case& c : cases) {
    PeerSend(c.from, "255.255.255.255", 62976, c.reply);
    CameraInfo got;
    got.url = "kept";
    EXPECT_EQ(c.taken, Drain(tolmo, got)) << c.from << " " << c.reply.size();
    if (!c.taken) continue;
    EXPECT_EQ("Tolmo", std::string(got.vendor));
    EXPECT_EQ(c.model, std::string(got.model));
    EXPECT_EQ(c.from, std::string(got.ip));
    EXPECT_EQ(c.port, got.http_port);
    EXPECT_EQ("000D0A1B2CFF", std::string(got.mac));
    EXPECT_EQ(kVendor, got.stype);
    EXPECT_EQ("kept", std::string(got.url));
  }
  tolmo.Uninitialize();
  EXPECT_FALSE(tolmo.Discover());
}

TEST_F(SearcherTest, TolmoModelRunsToTheEnd) {
  ASSERT_TRUE(StartPeer("{}"));
  vigiltest::CNetNsEnter in(pair.Recorder());
  TolmoSearch tolmo;
  ASSERT_TRUE(tolmo.Initialize());
  // A model without a zero byte up to the end of a 700-byte datagram, of
  // which 668 bytes are read.
  std::string reply = TolmoReply(kMac, "", 80, 700);
  reply.replace(150, 550, std::string(550, 'M'));
  reply[294] = 80;
  reply[295] = 0;
  PeerSend("10.77.0.3", "255.255.255.255", 62976, reply);
  CameraInfo info;
  ASSERT_TRUE(Drain(tolmo, info));
  std::string want(668 - 150, 'M');
  want[294 - 150] = 80;
  want.resize(295 - 150);  // the port's zero byte ends the text
  EXPECT_EQ(want, std::string(info.model));
  // Two replies of one camera within a turn: one record.
  TolmoSearch again;
  ASSERT_TRUE(again.Initialize());
  PeerSend("10.77.0.2", "255.255.255.255", 62976, TolmoReply(kMac, "TC-126", 80));
  PeerSend("10.77.0.2", "255.255.255.255", 62976, TolmoReply(kMac, "TC-126", 80));
  EXPECT_TRUE(Drain(again, info));
  EXPECT_FALSE(Drain(again, info, 300));
}

TEST(SearchBase, HostList) {
  TolmoSearch s;
  EXPECT_FALSE(s.IsNewHost(nullptr));
  EXPECT_FALSE(s.AddHost(nullptr));
  EXPECT_TRUE(s.IsNewHost("10.0.0.1"));
  EXPECT_TRUE(s.AddHost("10.0.0.1"));
  EXPECT_TRUE(s.AddHost("10.0.0.1"));
  EXPECT_FALSE(s.IsNewHost("10.0.0.1"));
  EXPECT_TRUE(s.IsNewHost("10.0.0.10"));
  EXPECT_STREQ("", convertMACAddr(nullptr));
  const unsigned char mac[6] = {0x00, 0x0d, 0x0a, 0x1b, 0x2c, 0xff};
  EXPECT_STREQ("000D0A1B2CFF", convertMACAddr(mac));
}

}  // namespace
