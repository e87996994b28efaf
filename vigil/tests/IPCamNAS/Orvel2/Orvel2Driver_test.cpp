// The Orvel2 driver against the fake camera (and, for the RTSP models, the
// GStreamer RTSP server): the request sequence and the receivers each model
// and protocol gets, audio types, the failure path, the sub-stream size, and
// frames reaching the frame path (the first I-frame marks the camera
// connected).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"
#include "RTSPClient/RTSPClientGstServer.h"

namespace orvel2test {
namespace {

class Orvel2DriverTest : public Orvel2Test {
 protected:
  Orvel2DriverTest() {
    m_cam.Page("/config/audio.cgi?profileid=1", "codec=G.711\r\nsamplerate=8000\r\nbitrate=64000\r\nchannel=1\r\n");
    m_cam.Page("/config/mic.cgi", "enable=yes\r\nvolume=50\r\n");
    m_cam.Page("/common/info.cgi", "model=TC-108\r\nptz=\r\n");
    m_cam.Page("/config/rs485.cgi", "enable=0\r\n");
    Profile("MJPEG");
    m_cam.Page("/config/stream_info.cgi",
               "profileurl1=av\r\nresolutions=1280x720,640x360,320x180\r\nframerates=1,5,10,15\r\n");
    m_cam.Page("/config/rtspurl.cgi?profileid=1", "urlentry=h264\r\n");
    m_cam.Page("/config/rtspurl.cgi", "urlentry=jpeg\r\n");
  }
  void Profile(const std::string& codec) {
    m_cam.Page("/config/video.cgi?profileid=1", "codec=" + codec + "\r\nresolution=640x480\r\nframerate=30\r\n");
    m_cam.Page("/config/video.cgi?profileid=2", "codec=" + codec + "\r\nresolution=320x240\r\nframerate=5\r\n");
  }
};

TEST_F(Orvel2DriverTest, HttpModelsReadTheirPagesThenStartTheStreamOfTheCodec) {
  struct Case {
    const char* name;
    const char* model;
    const char* codec;
    std::vector<std::string> pages;
    const char* stream;  // the stream request's target
    bool audio;
    const char* events;  // "notify", "io" or both
  };
  const Case cases[] = {
      {"older MJPEG model, audio from the table",
       "TC-108",
       "MJPEG",
       {"/common/info.cgi", "/config/video.cgi?profileid=1", "/common/info.cgi"},
       "/video/mjpg.cgi?profileid=1",
       true,
       "both"},
      {"profile 2 model over ACVS",
       "TC-117",
       "MPEG4",
       {"/config/rs485.cgi", "/config/video.cgi?profileid=2", "/common/info.cgi"},
       "/video/ACVS.cgi?profileid=2",
       true,
       "both"},
      {"newer model over HTTP, audio page and microphone",
       "TC-110",
       "H264",
       {"/config/audio.cgi?profileid=1", "/config/mic.cgi", "/common/info.cgi", "/config/rs485.cgi",
        "/config/video.cgi?profileid=1", "/common/info.cgi"},
       "/video/ACVS-H264.cgi?profileid=1",
       true,
       "both"},
      {"event-stream model, no audio for a silent microphone",
       "TC-143",
       "JPEG",
       {"/config/mic.cgi", "/common/info.cgi", "/config/video.cgi?profileid=1", "/common/info.cgi"},
       "/video/mjpg.cgi?profileid=1",
       false,
       "notify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COrvel2FakeCamera& cam = m_cam;
    cam.ClearLog();
    Profile(c.codec);
    cam.Page("/config/mic.cgi", c.audio ? "enable=yes\r\n" : "enable=no\r\n");
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model, cam.Port(), LITE_PROTOCOL_HTTP, 4);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(qvCamConnecting, driver.GetChStatus());
    EXPECT_EQ(c.pages, cam.Targets());
    const std::string path = std::string(c.stream).substr(0, std::string(c.stream).find('?'));
    ASSERT_TRUE(cam.WaitCount(path, 1, 5000));
    EXPECT_EQ(c.stream, cam.LogOf(path)[0].target);
    EXPECT_EQ("Basic " + Base64("admin:secret"), cam.LogOf(path)[0].Header("Authorization"));
    ASSERT_TRUE(cam.WaitCount(kNotify, 1, 5000));
    if (std::string(c.events) == "both") {
      EXPECT_TRUE(cam.WaitCount("/config/io.cgi", 1, 5000));
    }
    if (c.audio) {
      EXPECT_TRUE(cam.WaitCount(kAcas, 1, 5000));
    }
    // A second connect while connecting asks nothing.
    const size_t asked = cam.Log().size();
    EXPECT_TRUE(driver.OnConnectBase(&p));
    EXPECT_EQ(asked, cam.Log().size());
    EXPECT_TRUE(driver.OnDisconnectBase());
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
    if (!c.audio) {
      EXPECT_EQ(0u, cam.CountOf(kAcas));
    }
    for (auto& path2 : {kAcvs, kAcvsH264, kMjpg, kAcas, kNotify}) cam.Script(path2).Drop();
  }
}

TEST_F(Orvel2DriverTest, FailuresStopEverythingStarted) {
  struct Case {
    const char* name;
    const char* model;
    LITE_PROTOCOL protocol;
    const char* codec;
    const char* fail;  // the page that fails, or null
  };
  const Case cases[] = {
      {"unknown codec", "TC-108", LITE_PROTOCOL_HTTP, "WMV", nullptr},
      {"profile page", "TC-108", LITE_PROTOCOL_HTTP, "MJPEG", "/config/video.cgi"},
      {"RTSP URL page", "TC-110", LITE_PROTOCOL_UDP, "H264", "/config/rtspurl.cgi"},
      {"network page", "TC-129", LITE_PROTOCOL_UDP, "MJPEG", "/config/network.cgi"},
      {"frame-rate check of TV-201-1", "TV-201-1", LITE_PROTOCOL_HTTP, "MPEG4", "/config/video.cgi?profileid=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COrvel2FakeCamera cam;
    cam.Page("/config/video.cgi?profileid=1", std::string("codec=") + c.codec + "\r\n");
    cam.Page("/config/mic.cgi", "enable=yes\r\n");
    if (c.fail) cam.Fail(c.fail);
    if (std::string(c.model) == "TV-201-1") {
      // The profile page answers once, then fails for the frame-rate check.
      cam.Erase(std::string("fail:") + c.fail);
      cam.Answer("/config/video.cgi", [&cam](const FakeRequest&) {
        const bool first = cam.CountOf("/config/video.cgi") <= 1;
        return first ? HttpAnswer(200, "OK", "codec=MPEG4\r\n") : HttpAnswer(404, "Not Found", "");
      });
    }
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model, cam.Port(), c.protocol);
    EXPECT_FALSE(driver.OnConnectBase(&p));
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const char* path : {kAcvs, kAcvsH264, kMjpg, kAcas, kNotify}) EXPECT_EQ(0u, cam.CountOf(path)) << path;
  }
}

TEST_F(Orvel2DriverTest, AudioAndVideoTypes) {
  struct Case {
    const char* model;
    const char* audioPage;
    PacketType type;
  };
  const Case cases[] = {
      {"TC-110", "codec=AAC\r\nsamplerate=44100\r\nbitrate=64000\r\nchannel=2\r\n", kPACKET_TYPE_AAAC_44100_2CH},
      {"TC-110", "codec=AAC\r\nsamplerate=44100\r\nbitrate=64000\r\nchannel=1\r\n", kPACKET_TYPE_NONE},
      {"TC-110", "codec=GSM-AMR\r\nsamplerate=8000\r\nbitrate=12200\r\nchannel=1\r\n", kPACKET_TYPE_GAMR_12200},
      {"TC-121", "", kPACKET_TYPE_AG726_32},
      {"TV-201-1", "", kPACKET_TYPE_AG726_32_L},
      {"TC-108", "", kPACKET_TYPE_A8KPCM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.audioPage);
    m_cam.Page("/config/audio.cgi?profileid=1", c.audioPage);
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model, m_cam.Port());
    ASSERT_TRUE(driver.OnConnectBase(&p));
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_EQ(c.type != kPACKET_TYPE_NONE, driver.GetAudioPacketType(&type) != FALSE);
    EXPECT_EQ(c.type, type);
    driver.OnDisconnectBase();
  }
  // Older MPEG-4 models type by start codes; an I-VOP counts with the flag.
  Profile("MPEG4");
  COrvel2IPCam driver;
  LITE_CONNECT_PARAM p = Record("TC-108", m_cam.Port());
  ASSERT_TRUE(driver.OnConnectBase(&p));
  const BYTE vos[] = {0, 0, 1, 0xB0, 1};
  const BYTE iVop[] = {0, 0, 1, 0xB6, 0x10};
  const BYTE pVop[] = {0, 0, 1, 0xB6, 0x50};
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(driver.GetVideoPacketType(&type, vos, 5));
  EXPECT_EQ(kPACKET_TYPE_I, type);
  EXPECT_TRUE(driver.GetVideoPacketType(&type, iVop, 5));
  EXPECT_EQ(kPACKET_TYPE_I, type);
  EXPECT_TRUE(driver.GetVideoPacketType(&type, pVop, 5));
  EXPECT_EQ(kPACKET_TYPE_P, type);
  EXPECT_FALSE(driver.GetVideoPacketType(&type, 0u));
  driver.OnDisconnectBase();
  EXPECT_EQ(0u, driver.GetPTZCapabilty());
}

TEST_F(Orvel2DriverTest, SubStreamPicksTheSecondSmallestSizeFromEitherOrder) {
  for (const char* list : {"1280x720,640x360,320x180", "320x180,640x360,1280x720"}) {
    SCOPED_TRACE(list);
    m_cam.ClearLog();
    m_cam.Page("/config/stream_info.cgi", std::string("resolutions=") + list + "\r\nframerates=1,5,10,15\r\n");
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record("TC-108", m_cam.Port());
    ASSERT_TRUE(driver.OnConnectBase(&p));
    ASSERT_TRUE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
    EXPECT_EQ(qvCamConnecting, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF));
    bool seen = false;
    for (const std::string& t : m_cam.Targets()) {
      if (t == "/config/video.cgi?profileid=2&codec=MJPEG&resolution=640x360&framerate=5&quality=3") seen = true;
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(m_cam.WaitCount(kMjpg, 2, 5000));
    EXPECT_TRUE(driver.OnDualStreamingDisconnectBase(kDUAL_STREAM_QCIF));
    EXPECT_EQ(qvCamDisconnect, driver.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF));
    driver.OnDisconnectBase();
    m_cam.Script(kMjpg).Drop();
    m_cam.Script(kMjpg).Drop();
  }
  // No second stream: FALSE without any request.
  for (const char* model : {"TC-117", "TV-201-1"}) {
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record(model, m_cam.Port());
    ASSERT_TRUE(driver.OnConnectBase(&p));
    m_cam.ClearLog();
    EXPECT_FALSE(driver.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
    EXPECT_TRUE(m_cam.Targets().empty());
    driver.OnDisconnectBase();
  }
}

// RTSP models against the GStreamer server, over UDP and TCP.
TEST_F(Orvel2DriverTest, RtspModelsPlayTheirPathsAndFramesArrive) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264,/av,/jpeg,/mpeg4", "user", "secret",
                            {"--alias", "play1.sdp=/av", "--alias", "live1.sdp=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Page("/config/network.cgi", "rtspport=" + std::to_string(server.Port()) + "\r\n");
  struct Case {
    const char* name;
    const char* model;
    LITE_PROTOCOL protocol;
    const char* codec;
    PacketType audio;
  };
  const Case cases[] = {
      {"TC-110 over UDP plays the rtspurl path", "TC-110", LITE_PROTOCOL_UDP, "H264", kPACKET_TYPE_AG711},
      {"TC-129 over UDP plays play1.sdp with G.711", "TC-129", LITE_PROTOCOL_UDP, "MJPEG", kPACKET_TYPE_AG711},
      {"TV-201-1 over TCP plays live1.sdp", "TV-201-1", LITE_PROTOCOL_TCP, "MPEG4", kPACKET_TYPE_AG726_32_L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile(c.codec);
    m_cam.ClearLog();
    COrvel2IPCam driver;
    LITE_CONNECT_PARAM p = Record(c.model, m_cam.Port(), c.protocol);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }, 15000));
    PacketType type = kPACKET_TYPE_NONE;
    driver.GetAudioPacketType(&type);
    EXPECT_EQ(c.audio, type);
    EXPECT_EQ(0u, m_cam.CountOf(kAcvs) + m_cam.CountOf(kMjpg) + m_cam.CountOf(kAcvsH264));
    EXPECT_TRUE(driver.OnDisconnectBase());
  }
}

}  // namespace
}  // namespace orvel2test

namespace orvel2test {
namespace {

// The camera's web port as TC-123 has it: CGI pages answered by the fake,
// every other connection (the RTSP-over-HTTP tunnel's GET and POST) relayed
// byte for byte to the RTSP server.
class CTunnelPort {
 public:
  CTunnelPort(int camPort, int rtspPort)
      : m_server([this, camPort, rtspPort](CFakeConn& conn) { Relay(conn, camPort, rtspPort); }) {}
  int Port() const { return m_server.Port(); }
  int Tunnels() const { return m_tunnels.load(); }

 private:
  void Relay(CFakeConn& conn, int camPort, int rtspPort) {
    std::string first;
    if (!conn.RecvSome(&first, 65536, 5000)) return;
    const bool page = first.find(" /config/") != std::string::npos || first.find(" /common/") != std::string::npos;
    if (!page) ++m_tunnels;
    CSocketHelper up(false);
    up.Open("127.0.0.1", page ? camPort : rtspPort, 2000);
    if (!up.IsOk()) return;
    up.SetRecvTimeout(100);
    std::atomic<bool> done{false};
    std::thread back([&] {
      char buf[16384];
      while (!done.load()) {
        int got = 0;
        try {
          up.Recv(buf, static_cast<int>(sizeof(buf)), &got, true);
        } catch (int code) {
          if (code == SOCK_ERR_TIMEOUT) continue;
          break;
        }
        if (got <= 0 || !conn.Send(buf, static_cast<size_t>(got))) break;
      }
      done = true;
    });
    try {
      up.Send(first.data(), static_cast<int>(first.size()));
      while (!done.load() && !conn.Stopped()) {
        std::string piece;
        if (conn.RecvSome(&piece, 16384, 100) && !piece.empty()) up.Send(piece.data(), static_cast<int>(piece.size()));
      }
    } catch (int) {
    }
    done = true;
    up.Shutdown();
    back.join();
    conn.Stop();
  }

  std::atomic<int> m_tunnels{0};
  CFakeTcpServer m_server;
};

TEST_F(Orvel2DriverTest, Tc123TunnelsRtspThroughTheWebPort) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264");
  ASSERT_TRUE(server.WaitReady());
  Profile("H264");
  m_cam.Page("/config/network.cgi", "rtspport=" + std::to_string(server.Port()) + "\r\n");
  m_cam.Page("/config/mic.cgi", "enable=no\r\n");
  CTunnelPort web(m_cam.Port(), server.Port());
  COrvel2IPCam driver;
  LITE_CONNECT_PARAM p = Record("TC-123", web.Port(), LITE_PROTOCOL_HTTP);
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }, 15000));
  EXPECT_GE(web.Tunnels(), 2);  // the tunnel's GET and POST came to the web port
  EXPECT_EQ(0u, m_cam.CountOf(kMjpg));
  EXPECT_TRUE(driver.OnDisconnectBase());
}

}  // namespace
}  // namespace orvel2test
