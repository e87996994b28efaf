// The 3000-series client against a fake camera: home page numbers, the
// session handshake byte for byte, streams over TCP and HTTP, keep-alives
// and I-picture requests.
#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>

#include "IPCamNAS/Vivotek/Vivo3000Client.h"
#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "support/TestRoot.h"
#include "../../base/NetTestPeer.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"
#include "IPCamNAS/Vivotek/Vivo3000Fake.h"
#include "IPCamNAS/Vivotek/Vivo3000TestMedia.h"

using namespace camkittest;
using namespace vivotest;

namespace {

struct Frames {
  std::atomic<int> video{0}, audio{0};
  static void Fn(BYTE*, int, BOOL isAudio, LPVOID ctx) {
    Frames* f = static_cast<Frames*>(ctx);
    (isAudio ? f->audio : f->video)++;
  }
};

class Vivo3000ClientTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
};

TEST_F(Vivo3000ClientTest, TcpSessionStreamsAndControlTraffic) {
  Fake3000 camera;
  Frames frames;
  CVivo3000Client client;
  client.RegisterDataCallBack(Frames::Fn, &frames);
  ASSERT_TRUE(client.Connect("127.0.0.1", static_cast<DWORD>(camera.cam.Port()), "root", "pw", "cm9vdDpwdw==", 1));
  EXPECT_EQ(client.RemoteID(), 258);
  EXPECT_EQ(client.RemotePort(), camera.control.Port());
  // I, P (delivered with the I), a loss, I, P: the two I-pictures leave.
  ASSERT_TRUE(WaitUntil([&] { return frames.video.load() == 2 && frames.audio.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return camera.Count("control 0A 02 01 00 00 00") >= 2; }));  // keep-alives
  ASSERT_TRUE(WaitUntil([&] { return camera.Count("control 0A 02 01 00 00 09") >= 2; }));  // start and the loss
  EXPECT_TRUE(client.Disconnect());
  auto log = camera.Log();
  EXPECT_EQ(log[0], "session 01 02 01 00 00 51 00 00 11 00 ");
  EXPECT_EQ(camera.Count("audio bind 08 02 01 00 00 00 00 00 00 00 "), 1u);
  EXPECT_EQ(camera.Count("video bind 08 02 01 00 00 00 00 00 00 00 "), 1u);
  EXPECT_EQ(camera.Count("control 06 02 01 00 00 00 00 00 00 00 "), 1u);  // start after the binds
  auto page = camera.cam.LogOf("/main.html");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].raw,
            "GET /main.html HTTP/1.1\r\nAccept-Encoding: gzip, deflate\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
            "Cache-Control: no-cache\r\nAuthorization: Basic cm9vdDpwdw==\r\n\r\n");
}

TEST_F(Vivo3000ClientTest, ReplyFlagsAndPorts) {
  Fake3000 enhanced(0x08);
  CVivo3000Client a;
  ASSERT_TRUE(a.Connect("127.0.0.1", static_cast<DWORD>(enhanced.cam.Port()), "", "", "", 1));
  EXPECT_TRUE(a.EnhanceAudio());
  EXPECT_TRUE(a.Disconnect());
  Fake3000 httpOnly(0x80);
  CVivo3000Client b;
  ASSERT_TRUE(b.Connect("127.0.0.1", static_cast<DWORD>(httpOnly.cam.Port()), "", "", "", 1));
  EXPECT_FALSE(b.EnhanceAudio());
  EXPECT_TRUE(b.Disconnect());
}

TEST_F(Vivo3000ClientTest, HomePageFailures) {
  CVivoFakeCamera cam{"", false};
  CFakeTcpServer silentControl([](CFakeConn& c) { c.Pause(20000); });
  struct Case {
    const char* name;
    std::string page;
    BOOL ok;
  } cases[] = {
      {"no RemoteID", "HTTP/1.1 200 OK\r\n\r\n<html>\\\"RemotePort\\\" VALUE=\\\"5000\\\"</html>", FALSE},
      {"port 0", HomePage("0", "258"), FALSE},
      {"port 65536", HomePage("65536", "258"), FALSE},
      {"id past 32 bits", HomePage("5000", "4294967296"), FALSE},
      {"letters", HomePage("50a0", "258"), FALSE},
  };
  for (const Case& c : cases) {
    cam.Answer("/main.html", c.page);
    CVivo3000Client client;
    for (int protocol : {1, 3}) {
      EXPECT_EQ(client.Connect("127.0.0.1", static_cast<DWORD>(cam.Port()), "", "", "", protocol), c.ok) << c.name;
      EXPECT_FALSE(client.ThreadExists());
    }
  }
  // The page separator is cut out before the numbers are read; a session
  // reply that does not start with 02 fails.
  std::string udpRequest;
  CFakeTcpServer badReply([&](CFakeConn& c) {
    std::string r;
    c.RecvExact(&r, 10, 5000);
    udpRequest = Hex(r);
    c.Send(std::string(10, '\x03'));
    c.Pause(5000);
  });
  cam.Answer("/main.html", HomePage(std::to_string(badReply.Port()), "258", "\r\n1f4\r\n"));
  CVivo3000Client client;
  EXPECT_FALSE(client.Connect("127.0.0.1", static_cast<DWORD>(cam.Port()), "", "", "", 2));
  badReply.Stop();
  EXPECT_EQ(udpRequest, "01 02 01 00 00 50 00 00 11 00 ");  // 'P' asks for UDP
  EXPECT_EQ(client.RemotePort(), badReply.Port());
  EXPECT_EQ(client.RemoteID(), 258);
  EXPECT_FALSE(client.Connect(std::string(128, 'h').c_str(), 80, "", "", "", 1));
  EXPECT_FALSE(client.Connect("127.0.0.1", 80, "", "", "", 4));
}

// A session reply trickled a byte at a time, each inside the receive wait,
// fails the connect as a silent one would, within twice the wait.
TEST_F(Vivo3000ClientTest, TrickledSessionReplyFails) {
  const int gap = static_cast<int>(CamTiming().recvMs * 45 / 100);
  CVivoFakeCamera cam{"", false};
  CFakeTcpServer trickling([gap](CFakeConn& c) {
    std::string r;
    if (c.RecvExact(&r, 10, 5000) && c.Trickle(std::string(10, '\x02'), 1, gap)) c.Pause(5000);
  });
  cam.Answer("/main.html", HomePage(std::to_string(trickling.Port()), "258"));
  CVivo3000Client client;
  const uint64_t start = NowMs();
  EXPECT_FALSE(client.Connect("127.0.0.1", static_cast<DWORD>(cam.Port()), "", "", "", 1));
  EXPECT_LT(NowMs() - start, 2 * CamTiming().recvMs + 700);
  EXPECT_FALSE(client.ThreadExists());
}

TEST_F(Vivo3000ClientTest, HttpVideoOnlyWithoutControlTraffic) {
  Fake3000 camera;
  camera.cam.Stream("/cgi-bin/video.vam", [](const FakeRequest&, CFakeConn& c) {
    c.Send("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + Picture(true, 200) +
           Picture(false, 200) + Picture(false, 200));
    c.Pause(30000);
  });
  Frames frames;
  CVivo3000Client client;
  client.RegisterDataCallBack(Frames::Fn, &frames);
  ASSERT_TRUE(client.Connect("127.0.0.1", static_cast<DWORD>(camera.cam.Port()), "", "", "YQ==", 3));
  ASSERT_TRUE(WaitUntil([&] { return frames.video.load() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * CamTiming().keepAliveShortMs));
  EXPECT_TRUE(client.Disconnect());
  EXPECT_EQ(camera.Log().size(), 0u);  // no control traffic at all
  EXPECT_EQ(frames.audio.load(), 0);
  auto vam = camera.cam.LogOf("/cgi-bin/video.vam");
  ASSERT_EQ(vam.size(), 1u);
  EXPECT_EQ(vam[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
}

// The fake camera answers only the recorder's messages, so a driver that
// sends another byte fails its test: the camera closes the connection and
// reports the message.
TEST_F(Vivo3000ClientTest, FakeCameraRefusesMessagesItDoesNotKnow) {
  Fake3000 camera;
  const std::string zeros(5, '\0');
  struct Case {
    const char* name;
    CFakeTcpServer& port;
    std::string bytes;
    bool known;
  } cases[] = {
      {"UDP asked of a TCP session", camera.control, Fake3000::Message(1, std::string{'P', 0, 0, 0x11, 0}), false},
      {"byte 8 changed", camera.control, Fake3000::Message(1, std::string{'Q', 0, 0, 0x12, 0}), false},
      {"another session id", camera.control, std::string{1, 3, 1, 0, 0, 'Q', 0, 0, 0x11, 0}, false},
      {"a keep-alive for a session", camera.control, Fake3000::Message(0x0A, zeros), false},
      {"a start on the audio port", camera.audio, Fake3000::Message(6, zeros), false},
      {"the video bind", camera.video, Fake3000::Message(8, zeros), true},
  };
  for (const Case& c : cases) {
    const int fd = nettest::ConnectLoopback(c.port.Port());
    ASSERT_GE(fd, 0) << c.name;
    nettest::SendAll(fd, c.bytes);
    const std::string answer = nettest::ReadIdle(fd, 300);
    close(fd);
    EXPECT_EQ(!answer.empty(), c.known) << c.name;
    const std::vector<std::string> refused = camera.TakeUnexpected();
    ASSERT_EQ(refused.size(), c.known ? 0u : 1u) << c.name;
    if (!c.known) {
      EXPECT_NE(refused[0].find(Hex(c.bytes)), std::string::npos) << c.name << ": " << refused[0];
    }
  }
}

}  // namespace
