// The brand searchers' UDP socket and the Tolmo searcher against datagrams
// sent from the peer's side of the namespace pair.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "IPCamSearch/ACTiSearch.h"
#include "IPCamSearch/ArecontSearch.h"
#include "IPCamSearch/SocketImp_linux.h"
#include "IPCamSearch/SonySearch.h"
#include "IPCamSearch/TolmoSearch.h"
#include "LanPeer.h"
#include "base/QvAssert.h"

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
  vigiltest::CNetnsScope in(pair.Recorder());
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
  vigiltest::CNetnsScope in(pair.Recorder());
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
  vigiltest::CNetnsScope in(pair.Recorder());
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

TEST_F(SearcherTest, SonyReplies) {
  ASSERT_TRUE(StartPeer("{\"udp\": [{\"port\": 2380, \"replies\": []}]}"));
  vigiltest::CNetnsScope in(pair.Recorder());
  const std::string keys = "\x02MODEL:SNC-RZ30\rIPADR:10.77.0.9\tWEBPORT:";
  struct Case {
    std::string reply;
    bool taken;
    int port;
    const char* mac;
  } const cases[] = {
      {keys + "8080 MAC:00-0D-0A-1B-2C-FF\xFF\x03", true, 8080, "000D0A1B2CFF"},
      {keys + "8080 MAC:00:0D:0A:1B:2C:FF", false, 0, ""},
      {keys + "8080 MAC:0d0a\n", true, 8080, "0D0A"},
      {keys + "web MAC:000D0A1B2CFF", true, 0, "000D0A1B2CFF"},
      {"MODEL:SNC-RZ30 IPADR:10.77.0.9 MAC:000D0A1B2CFF", false, 0, ""},
  };
  for (const Case& c : cases) {
    SonySearch sony;
    ASSERT_TRUE(sony.Initialize());
    ASSERT_TRUE(sony.Discover());
    CameraInfo info;
    EXPECT_FALSE(Drain(sony, info, 200));  // our own enquiry
    PeerSend("10.77.0.2", "255.255.255.255", 2380, c.reply);
    EXPECT_EQ(c.taken, Drain(sony, info)) << c.reply;
    if (c.taken) {
      EXPECT_EQ("Sony", std::string(info.vendor));
      EXPECT_EQ("SNC-RZ30", std::string(info.model));
      EXPECT_EQ("10.77.0.9", std::string(info.ip));  // from the text, not the sender
      EXPECT_EQ(c.port, info.http_port);
      EXPECT_EQ(c.mac, std::string(info.mac));
    } else {
      // A refused reply does not count its sender as reported.
      PeerSend("10.77.0.2", "255.255.255.255", 2380, cases[0].reply);
      EXPECT_TRUE(Drain(sony, info)) << c.reply;
    }
  }
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(std::string::npos, log.find("MAC text 00:0D:0A:1B:2C:FF")) << log;
  EXPECT_NE(std::string::npos, log.find("MAC of 4 digits")) << log;
}

TEST_F(SearcherTest, ACTiReplies) {
  ASSERT_TRUE(StartPeer("{\"udp\": [{\"port\": 6005, \"replies\": []}]}"));
  vigiltest::CNetnsScope in(pair.Recorder());
  auto reply = [](size_t size, const std::string& mac, int port) {
    std::string r(size, '\0');
    r.replace(36, 7, "ACM-123");
    r.replace(92, mac.size(), mac);
    r[160] = static_cast<char>(port & 0xFF);
    r[161] = static_cast<char>(port >> 8);
    return r;
  };
  ACTiSearch acti;
  ASSERT_TRUE(acti.Initialize());
  ASSERT_TRUE(acti.Discover());
  EXPECT_TRUE(peer->WaitFor("RECV 6005 9 10.77.0.1 3830353033373336", 3000)) << peer->All();
  CameraInfo info;
  EXPECT_FALSE(Drain(acti, info, 200));  // our own 9 bytes
  // 267 bytes on 6005 are too few; the same call reads 6006.
  PeerSend("10.77.0.2", "255.255.255.255", 6005, reply(267, "00:0d:0a:1b:2c:ff:99", 80));
  PeerSend("10.77.0.2", "255.255.255.255", 6006, reply(176, "00:0d:0a:1b:2c:ff:99", 8080));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(acti.GetResult(info));
  EXPECT_EQ("ACTi", std::string(info.vendor));
  EXPECT_EQ("ACM-123", std::string(info.model));
  EXPECT_EQ("10.77.0.2", std::string(info.ip));
  EXPECT_EQ(8080, info.http_port);
  EXPECT_EQ("000D0A1B2CFF", std::string(info.mac));
  PeerSend("10.77.0.3", "255.255.255.255", 6005, reply(268, "00 0d", 81));
  ASSERT_TRUE(Drain(acti, info));
  EXPECT_EQ("10.77.0.3", std::string(info.ip));
  EXPECT_EQ(81, info.http_port);
  EXPECT_EQ("", std::string(info.mac));
}

TEST_F(SearcherTest, ArecontReadsTheModelRegisters) {
  const std::string signature = "Arecont_Vision-AV2000";
  struct Case {
    int model, board;
    const char* want;
  } const cases[] = {{8360, 1234, "AV8360"}, {8365, 8185, "AV8185"}, {2100, 8180, "AV2100"}};
  for (const Case& c : cases) {
    const std::string answer = signature + "\x01" + std::string("\x00\x1A\x07\x00\x12\xAB", 6) + std::string(4, '\0');
    ASSERT_TRUE(StartPeer("{\"udp\": [{\"port\": 69, \"prefix\": \"" + searchtest::Hex(signature) +
                          "\", \"replies\": [{\"from\": \"10.77.0.3\", \"hex\": \"" + searchtest::Hex(answer) +
                          "\"}]}], \"tftp\": {\"3/116\": " + std::to_string(c.model) +
                          ", \"3/98\": " + std::to_string(c.board) + "}}"));
    vigiltest::CNetnsScope in(pair.Recorder());
    ArecontSearch arecont;
    ASSERT_TRUE(arecont.Initialize());
    CameraInfo info;
    // A reply of 31 bytes is too short.
    PeerSend("10.77.0.2", "10.77.0.1", 69, answer.substr(0, 31));
    EXPECT_FALSE(Drain(arecont, info, 200));
    ASSERT_TRUE(arecont.Discover());
    ASSERT_TRUE(Drain(arecont, info, 8000)) << peer->All();
    EXPECT_EQ("Arecont", std::string(info.vendor));
    EXPECT_EQ(c.want, std::string(info.model));
    EXPECT_EQ("10.77.0.3", std::string(info.ip));
    EXPECT_EQ(80, info.http_port);
    EXPECT_EQ("001A070012AB", std::string(info.mac));
    EXPECT_TRUE(peer->WaitFor("TFTP getreg?page=3;reg=116; 10.77.0.1", 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1u, peer->Count("TFTP getreg?page=3;reg=116; 10.77.0.1")) << peer->All();
    EXPECT_EQ(c.model == 2100 ? 0u : 1u, peer->Count("TFTP getreg?page=3;reg=98; 10.77.0.1")) << peer->All();
  }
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
