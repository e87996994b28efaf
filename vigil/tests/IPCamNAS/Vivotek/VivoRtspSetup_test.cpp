// The driver's RTSP set-up on the wire of the RTSP client tests' scripted
// server: the stream URL per series and model and the RTPExPlayer user
// agent. The server refuses DESCRIBE, so the connect fails and leaves no
// receiver.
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

class VivoRtspSetupTest : public ::testing::Test {
 protected:
  // The DESCRIBE request of one connect of model on channel.
  std::string Describe(CVivoFakeCamera& cam7, const char* model, long channel, LITE_PROTOCOL protocol) {
    rtspfake::Server server;
    std::string describe;
    server.Run([&](rtspfake::Server& s) {
      rtspfake::Conn c = s.Accept();
      for (int i = 0; i < 4 && c.ok(); ++i) {
        const std::string request = c.ReadRequest();
        if (request.empty()) return;
        if (request.compare(0, 9, "DESCRIBE ") == 0) {
          describe = request;
          c.Send(rtspfake::Reply(request, "404 Not Found"));
          return;
        }
        c.Send(rtspfake::Reply(request, "200 OK", "Public: DESCRIBE, SETUP, PLAY, TEARDOWN\r\n"));
      }
    });
    cam7.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", std::string("Model=X-VVTK-0100a\r\nRTSPPort=") +
                                                                   std::to_string(server.Port()) + "\r\n"));
    CVivoProbe cam;
    LITE_CONNECT_PARAM p = CamRecord(model, cam7.Port());
    p.Channel = channel;
    p.Protocol = protocol;
    EXPECT_FALSE(cam.OnConnect(&p)) << model;
    EXPECT_FALSE(cam.HasAny()) << model;
    server.Join();
    return describe;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoRtspSetupTest, UrlPerSeriesAndModel) {
  // The 7000 series answers "name = value".
  CVivoFakeCamera old;
  old.Answer("/cgi-bin/admin/getparam.cgi", HttpAnswer(200, "OK", "Network_AccessName = live7.sdp\r\n"));
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  m_cam.Set("network_rtsp_s0_accessname", "live.sdp");
  m_cam.Set("network_rtsp_s2_accessname", "live3.sdp");
  struct Case {
    const char* model;
    long channel;
    LITE_PROTOCOL protocol;
    const char* path;
  } cases[] = {
      {"TC5330", 1, LITE_PROTOCOL_UDP, "/live7.sdp"},   // the 7000 series' own account
      {"IP8161", 1, LITE_PROTOCOL_TCP, "/live.sdp"},
      {"IP8133W", 1, LITE_PROTOCOL_TCP, "/live3.sdp"},  // the third stream
  };
  for (const Case& c : cases) {
    const std::string describe = Describe(c.path == std::string("/live7.sdp") ? old : m_cam, c.model, c.channel,
                                          c.protocol);
    ASSERT_FALSE(describe.empty()) << c.model;
    EXPECT_NE(describe.find(c.path), std::string::npos) << c.model << "\n" << describe;
    EXPECT_EQ(rtspfake::Header(describe, "User-Agent"), "RTPExPlayer") << c.model;
  }
}

}  // namespace
