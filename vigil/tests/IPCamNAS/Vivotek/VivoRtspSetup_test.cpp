// The driver's RTSP set-up on the wire of the RTSP client tests' scripted
// server: the stream URL per series and model, the RTPExPlayer user agent,
// the video server's account, Basic at once in the 7000 series' HTTP tunnel
// (relayed by the fake camera's web port) and the LevelOne cameras whose old
// firmware cannot interleave. The server never lets a session start, so
// every connect fails and leaves no receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "RTSPClient/RTSPClientFakeServer.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

const char* kSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n";

// How the scripted camera answers DESCRIBE.
enum Describe { kRefuse, kChallenge, kSdpThenRefuseSetup };

// Every request the scripted server read during one connect: RTSP requests,
// or the tunnel's GETs (each answered 401).
struct Wire {
  std::vector<std::string> requests;
  std::vector<std::string> Of(const std::string& method) const {
    std::vector<std::string> out;
    for (const std::string& r : requests) {
      if (r.compare(0, method.size() + 1, method + " ") == 0) out.push_back(r);
    }
    return out;
  }
};

class VivoRtspSetupTest : public ::testing::Test {
 protected:
  // Connects model on channel over protocol to m_cam (or cam), whose RTSP
  // side is a scripted server answering DESCRIBE as said.
  Wire Connect(CVivoFakeCamera& cam, const char* model, const std::string& modelId, long channel,
               LITE_PROTOCOL protocol, Describe describe, const char* user = kUser, const char* password = kPassword) {
    rtspfake::Server server;
    Wire wire;
    server.Run([&](rtspfake::Server& s) {
      for (int n = 0; n < 3; ++n) {
        rtspfake::Conn c = s.Accept(n == 0 ? 5000 : 300);
        for (;;) {
          const std::string r = c.ReadRequest(3000);
          if (r.empty()) break;
          wire.requests.push_back(r);
          if (r.compare(0, 4, "GET ") == 0) {
            c.Send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n");
            break;
          }
          if (r.compare(0, 9, "DESCRIBE ") == 0) {
            if (describe == kSdpThenRefuseSetup) {
              c.Send(rtspfake::Reply(r, "200 OK", "Content-Type: application/sdp\r\n", kSdp));
            } else if (describe == kChallenge && rtspfake::Header(r, "Authorization").empty()) {
              c.Send(rtspfake::Reply(r, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n"));
            } else {
              c.Send(rtspfake::Reply(r, "404 Not Found"));
            }
          } else if (r.compare(0, 6, "SETUP ") == 0) {
            c.Send(rtspfake::Reply(r, "461 Unsupported Transport"));
          } else {
            c.Send(rtspfake::Reply(r, "200 OK", "Public: DESCRIBE, SETUP, PLAY, TEARDOWN\r\n"));
          }
        }
      }
    });
    cam.Answer("/cgi-bin/sysinfo.cgi",
               HttpAnswer(200, "OK", "Model=" + modelId + "\r\nRTSPPort=" + std::to_string(server.Port()) + "\r\n"));
    cam.RelayTunnels(server.Port());
    CVivoProbe driver;
    LITE_CONNECT_PARAM p = CamRecord(model, cam.Port());
    snprintf(p.UserName, sizeof(p.UserName), "%s", user);
    snprintf(p.Password, sizeof(p.Password), "%s", password);
    p.Channel = channel;
    p.Protocol = protocol;
    EXPECT_FALSE(driver.OnConnect(&p)) << model;
    EXPECT_FALSE(driver.HasAny()) << model;
    server.Join();
    return wire;
  }

  // A 7000-series camera answers "name = value".
  void Series7000(CVivoFakeCamera& cam) {
    cam.Answer("/cgi-bin/admin/getparam.cgi", HttpAnswer(200, "OK", "Network_AccessName = live7.sdp\r\n"));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoRtspSetupTest, UrlPerSeriesAndModel) {
  CVivoFakeCamera old;
  Series7000(old);
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  m_cam.Set("network_rtsp_s0_accessname", "live.sdp");
  m_cam.Set("network_rtsp_s2_accessname", "live3.sdp");
  m_cam.Set("videoin_c1_s0_codectype", "h264");  // the video server's second channel
  m_cam.Set("network_rtsp_s1_accessname", "ch2.sdp");
  m_cam.Set("network_http_s1_accessname", "ch2.mjpg");
  struct Case {
    const char* model;
    const char* modelId;
    long channel;
    LITE_PROTOCOL protocol;
    const char* path;
  } cases[] = {
      {"TC5330", "TC5330-VVTK-0100a", 1, LITE_PROTOCOL_UDP, " rtsp://127.0.0.1:%d/live7.sdp "},
      {"IP8161", "IP8161-VVTK-0100a", 1, LITE_PROTOCOL_TCP, " rtsp://127.0.0.1:%d/live.sdp "},
      {"IP8133W", "IP8133-VVTK-0100a", 1, LITE_PROTOCOL_TCP, " rtsp://127.0.0.1:%d/live3.sdp "},  // third stream
      // The video server is the only multi-channel model; its own form (the
      // channel's access name) wins over the channel path.
      {"VS8801", "VS8801-VVTK-0100a", 2, LITE_PROTOCOL_TCP, " rtsp://127.0.0.1:%d/ch2.sdp "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const Wire wire = Connect(c.path == std::string(" rtsp://127.0.0.1:%d/live7.sdp ") ? old : m_cam, c.model,
                              c.modelId, c.channel, c.protocol, kRefuse);
    const std::vector<std::string> describe = wire.Of("DESCRIBE");
    ASSERT_EQ(describe.size(), 1u);
    const std::string line = describe[0].substr(0, describe[0].find("\r\n"));
    const int port = atoi(line.substr(line.rfind(':') + 1).c_str());
    char want[128];
    snprintf(want, sizeof(want), c.path, port);
    EXPECT_NE(line.find(want), std::string::npos) << line;
    EXPECT_EQ(rtspfake::Header(describe[0], "User-Agent"), "RTPExPlayer");
  }
}

TEST_F(VivoRtspSetupTest, VideoServerAccount) {
  // No user: no account anywhere, so a challenge ends the connect. A user
  // with an empty password answers the challenge with "user:".
  CVivoFakeCamera cam("", false);
  cam.Set("videoin_c0_s0_codectype", "h264");
  cam.Set("network_rtsp_s0_accessname", "live.sdp");
  Wire wire = Connect(cam, "VS8801", "VS8801-VVTK-0100a", 1, LITE_PROTOCOL_TCP, kChallenge, "", "pw");
  ASSERT_EQ(wire.Of("DESCRIBE").size(), 1u);
  EXPECT_EQ(rtspfake::Header(wire.Of("DESCRIBE")[0], "Authorization"), "");
  wire = Connect(cam, "VS8801", "VS8801-VVTK-0100a", 1, LITE_PROTOCOL_TCP, kChallenge, "root", "");
  const std::vector<std::string> describe = wire.Of("DESCRIBE");
  ASSERT_EQ(describe.size(), 2u);
  EXPECT_EQ(rtspfake::Header(describe[1], "Authorization"), "Basic " + Base64("root:"));
  EXPECT_EQ(describe[1].find("root"), std::string::npos) << "no account in the request line";
}

TEST_F(VivoRtspSetupTest, OnlyThe7000SeriesTunnelSendsBasicAtOnce) {
  CVivoFakeCamera old;
  Series7000(old);
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  m_cam.Set("network_rtsp_s0_accessname", "live.sdp");
  // Through the camera's web port: its fake relays the tunnel to the server.
  Wire wire = Connect(old, "TC5330", "TC5330-VVTK-0100a", 1, LITE_PROTOCOL_HTTP, kChallenge);
  ASSERT_EQ(wire.Of("GET").size(), 1u);
  std::string get = wire.Of("GET")[0];
  EXPECT_EQ(get.substr(0, get.find("\r\n")), "GET /live7.sdp HTTP/1.0");
  EXPECT_EQ(rtspfake::Header(get, "Accept"), "application/x-rtsp-tunnelled");
  EXPECT_EQ(rtspfake::Header(get, "Authorization"), "Basic " + Base64(std::string(kUser) + ":" + kPassword));
  EXPECT_EQ(old.LogOf("/live7.sdp").size(), 1u);

  wire = Connect(m_cam, "IP8161", "IP8161-VVTK-0100a", 1, LITE_PROTOCOL_HTTP, kChallenge);
  ASSERT_FALSE(wire.Of("GET").empty());
  get = wire.Of("GET")[0];
  EXPECT_EQ(get.substr(0, get.find("\r\n")), "GET /live.sdp HTTP/1.0");
  EXPECT_EQ(rtspfake::Header(get, "Authorization"), "");
}

TEST_F(VivoRtspSetupTest, LevelOneOldFirmwareDoesNotInterleave) {
  Series7000(m_cam);
  struct Case {
    const char* model;
    const char* modelId;  // the firmware after the second '-'
    LITE_PROTOCOL protocol;
    const char* transport;  // the SETUP's Transport, up to the client port when over UDP
  } cases[] = {
      // Asked for the tunnel it lacks, the camera streams over TCP.
      {"FCS-1060", "PT7135-LVLO-0202a", LITE_PROTOCOL_HTTP, "RTP/AVP/TCP;unicast"},
      {"FCS-1060", "PT7135-LVLO", LITE_PROTOCOL_TCP, "RTP/AVP/TCP;unicast"},  // no firmware counts as old
      {"FCS-1060", "PT7135-LVLO-0202b", LITE_PROTOCOL_TCP, "RTP/AVP/TCP;unicast;interleaved=0-1"},
      {"FCS-1060", "PT7135-LVLO-0202a", LITE_PROTOCOL_UDP, "RTP/AVP;unicast;client_port="},
      {"WCS-2030 V3.0", "IP7137-LVLO-0203b", LITE_PROTOCOL_TCP, "RTP/AVP/TCP;unicast"},
      {"WCS-2030 V3.0", "IP7137-LVLO-0203c", LITE_PROTOCOL_TCP, "RTP/AVP/TCP;unicast;interleaved=0-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modelId) + " protocol " + std::to_string(c.protocol));
    const Wire wire = Connect(m_cam, c.model, c.modelId, 1, c.protocol, kSdpThenRefuseSetup);
    ASSERT_EQ(wire.Of("GET").size(), 0u);
    const std::vector<std::string> setup = wire.Of("SETUP");
    ASSERT_EQ(setup.size(), 1u);
    const std::string transport = rtspfake::Header(setup[0], "Transport");
    if (c.protocol == LITE_PROTOCOL_UDP) {
      EXPECT_EQ(transport.compare(0, strlen(c.transport), c.transport), 0) << transport;
    } else {
      EXPECT_EQ(transport, c.transport);
    }
  }
}

}  // namespace
