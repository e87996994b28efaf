// The ACTi driver against the fake device: the RTSP port it takes, motion
// from the stream or from the session, the frame block's pieces, PTZ bytes
// on the control port, presets and the output.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/ACTi/ACTiFake.h"
#include "IPCamNAS/ACTi/ACTiIPCam.h"
#include "IPCamNAS/ACTi/ACTiScripts.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/IniFile.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"

namespace actitest {
namespace {

using camkittest::WaitUntil;

struct Motions {
  std::mutex mutex;
  std::vector<BOOL> calls;
  static Motions* s_current;
  static void Fn(long, BOOL on) {
    std::lock_guard<std::mutex> lock(s_current->mutex);
    s_current->calls.push_back(on);
  }
  std::vector<BOOL> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};
Motions* Motions::s_current = nullptr;

class ACTiDriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol, long channel = 1) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_ACTi, protocol);
    p.Brand = LITE_BRAND_ACTi;
    p.Channel = channel;
    return p;
  }
  void PtzLine(int type, int baud, int address) {
    std::ofstream(m_root.Path("/etc/nvr/actiptzaparam.ini"))
        << "[Camera01]\nPTZType=" << type << "\nBaudRateEnum=" << baud << "\nAddress=" << address << "\n";
  }
  // MJPEG pictures over TCP 2.0, each behind its frame block.
  void MjpegStream() {
    const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(32, 24, 3));
    m_stream.SetRecords({VideoRecord(4, jpeg)}, 20, true);
  }
  // PTZ command blocks (54) the control port took, by connection.
  std::vector<CFakeControlPort::Block> PtzBlocks() {
    std::vector<CFakeControlPort::Block> out;
    for (const auto& b : m_control.Blocks()) {
      if (b.command == kACTiPTZCommand) out.push_back(b);
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CACTiFakeCamera m_cam;
  CFakeStreamPort m_stream;
  CFakeControlPort m_control;
};

// An RTSP listener on the camera's own loopback address that keeps the
// first request line and closes.
struct RtspLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::unique_ptr<camkittest::CFakeTcpServer> server;
  RtspLines(const std::string& address, int port)
      : server(new camkittest::CFakeTcpServer(
            [this](camkittest::CFakeConn& conn) {
              std::string head;
              if (!conn.RecvHead(&head, 3000)) return;
              std::lock_guard<std::mutex> lock(mutex);
              lines.push_back(head.substr(0, head.find("\r\n")));
            },
            address.c_str(), port)) {}
  bool Listening() const { return server->Port() != 0; }
  bool Saw(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(ACTiDriverTest, RtspPortByChannel) {
  struct Case {
    long channel;
    int port;
  };
  for (const Case c : {Case{1, 7070}, Case{3, 7074}}) {
    SCOPED_TRACE(c.channel);
    std::unique_ptr<CACTiFakeCamera> cam;
    std::unique_ptr<RtspLines> rtsp;
    const int start = camkittest::OwnLoopbackStart();
    for (int i = 0; i < 253 && !(cam && rtsp); ++i) {
      const std::string address = "127.0.0." + std::to_string(2 + (start + i) % 253);
      rtsp.reset(new RtspLines(address, c.port));
      cam.reset(new CACTiFakeCamera(address, 0));
      if (!rtsp->Listening() || !cam->Listening()) cam.reset();
    }
    ASSERT_TRUE(cam && rtsp);
    DescribeDevice(*cam, m_stream.Port(), m_control.Port(), "H264");
    LITE_CONNECT_PARAM p = Record("TCM1231", LITE_PROTOCOL_UDP, c.channel);
    snprintf(p.HostIP, sizeof(p.HostIP), "%s", cam->Address().c_str());
    p.Port = cam->Port();
    CACTiIPCam driver;
    // The listener closes at once: the stream cannot start.
    EXPECT_FALSE(driver.OnConnectBase(&p));
    EXPECT_TRUE(rtsp->Saw(":" + std::to_string(c.port) + "/track1"));
    // H.264 with stream motion: the camera is told to add its block.
    EXPECT_EQ(1u, cam->TargetsWith("RTP_B2=2").size());
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
  }
  // V2_PORT_RTSP=0: no stream at all.
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "H264");
  m_cam.Put("V2_PORT_RTSP", "0");
  CACTiIPCam driver;
  LITE_CONNECT_PARAM p = Record("TCM1231", LITE_PROTOCOL_UDP);
  EXPECT_FALSE(driver.OnConnectBase(&p));
  EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
  EXPECT_TRUE(m_cam.TargetsWith("RTP_B2").empty());
}

TEST_F(ACTiDriverTest, MotionFromTheStreamOrTheSession) {
  // H.264 on a stream-motion model: no motion session.
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "H264");
  m_stream.SetRecords({VideoRecord(5, camkittest::AsString(camkittest::H264Idr()), 0x04)}, 20, true);
  Motions motions;
  Motions::s_current = &motions;
  {
    CACTiIPCam driver;
    LITE_CONNECT_PARAM p = Record("TCM1231", LITE_PROTOCOL_TCP);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    driver.RegisterMDStatusCallBack(Motions::Fn, 0);
    EXPECT_TRUE(WaitUntil([&] { return !motions.Calls().empty() && motions.Calls().back() == TRUE; }));
    EXPECT_EQ(0, m_control.Accepted());
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(driver.GetAudioPacketType(&type));
    EXPECT_EQ(kPACKET_TYPE_A8KPCM, type);
    // The stream header takes the encoder's resolution; a bad one is kept out.
    EXPECT_TRUE(driver.OnDisconnectBase());
  }
  // MJPEG on the same model: the motion session on the control port.
  m_cam.Put("VIDEO_ENCODER", "MJPEG");
  MjpegStream();
  CACTiIPCam driver;
  LITE_CONNECT_PARAM p = Record("TCM1231", LITE_PROTOCOL_TCP);
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_TRUE(WaitUntil([&] { return m_control.Accepted() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }));
  EXPECT_TRUE(driver.OnDisconnectBase());
  EXPECT_TRUE(driver.OnDisconnectBase());
}

TEST_F(ACTiDriverTest, FrameBlockPieces) {
  const std::string picture(100, 'p');
  std::string frame44 = picture + FrameBlock(5, 0x04);
  EXPECT_EQ(44, ACTiTrailerLength(reinterpret_cast<const BYTE*>(frame44.data()), static_cast<int>(frame44.size())));
  std::string frame46 = picture + FrameBlock(5, 0x04) + "zz";
  EXPECT_EQ(46, ACTiTrailerLength(reinterpret_cast<const BYTE*>(frame46.data()), static_cast<int>(frame46.size())));
  EXPECT_EQ(0, ACTiTrailerLength(reinterpret_cast<const BYTE*>(picture.data()), static_cast<int>(picture.size())));
  EXPECT_EQ(0, ACTiTrailerLength(reinterpret_cast<const BYTE*>("ab"), 2));
  // Motion flags at byte 18 of the trailer: bit 0 alone is no motion.
  Motions motions;
  Motions::s_current = &motions;
  CACTiIPCam driver;  // RTP until a connect says otherwise
  driver.RegisterMDStatusCallBack(Motions::Fn, 3);
  driver.GetMDinformation(reinterpret_cast<BYTE*>(&frame46[0]), static_cast<int>(frame46.size()));
  std::string quiet = picture + FrameBlock(5, 0x01);
  driver.GetMDinformation(reinterpret_cast<BYTE*>(&quiet[0]), static_cast<int>(quiet.size()));
  EXPECT_EQ((std::vector<BOOL>{TRUE, FALSE}), motions.Calls());

  char direction[16];
  BYTE pan = 9, tilt = 9;
  struct Move {
    int x, y;
    const char* direction;
    int pan, tilt;
  };
  for (const Move& m :
       {Move{300, 10, "MOVEUPRIGHT", 5, 4}, Move{160, 120, "MOVEDOWNRIGHT", 1, 1}, Move{-40, 10, "MOVEDOWNRIGHT", 0, 4},
        Move{-5, 10, "MOVEUPLEFT", 5, 4}, Move{0, 239, "MOVEDOWNLEFT", 5, 4}}) {
    ACTiDecideMovingDirectionAndSpeed(320, 240, m.x, m.y, direction, pan, tilt);
    EXPECT_STREQ(m.direction, direction) << m.x << "," << m.y;
    EXPECT_EQ(m.pan, pan) << m.x;
    EXPECT_EQ(m.tilt, tilt) << m.y;
  }
}

TEST_F(ACTiDriverTest, PtzBytesPresetsAndOutput) {
  // Pan right at the driver's speed 4 as well.
  std::string script = PelcoD();
  script.insert(script.find("PANTILTSTOP"), "PANRIGHT;4;0;0xFF,0x01,0x00,0x02,0x30,0x00,0x00\n");
  WriteScript(m_root, "Pelco-D.ptz", script);
  PtzLine(PTZ_PROTOCOL_ACTI_PelcoD, 3, 1);
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "MJPEG");
  MjpegStream();
  CACTiIPCam driver;
  LITE_CONNECT_PARAM p = Record("CAM6100", LITE_PROTOCOL_TCP);
  ASSERT_TRUE(driver.OnConnectBase(&p));
  ASSERT_TRUE(WaitUntil([&] { return driver.GetChStatus() == qvCamConnected; }));
  EXPECT_EQ(1u, m_cam.TargetsWith("SERIAL_SETTING=8N1,9600").size());
  EXPECT_EQ(0x7Fu, driver.GetPTZCapabilty());

  driver.Move(300, 10);
  std::vector<CFakeControlPort::Block> blocks = PtzBlocks();
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ(std::string("\xFF\x01\x00\x0A\x3F\x30\x7A", 7), blocks[0].data);
  EXPECT_EQ(std::string("\xFF\x01\x00\x00\x00\x00\x01", 7), blocks[1].data);
  EXPECT_NE(blocks[0].connection, blocks[1].connection);

  // The pause between the two byte strings is the sender's (10 ms, then
  // 200 ms after the exchange); a loaded reader may take both at once, so
  // it is timed around the call.
  const auto zoomStart = std::chrono::steady_clock::now();
  driver.ZoomTele();
  EXPECT_GE(std::chrono::steady_clock::now() - zoomStart, std::chrono::milliseconds(210));
  blocks = PtzBlocks();
  ASSERT_EQ(4u, blocks.size());
  EXPECT_EQ(std::string("\xFF\x01\x00\x25\x00\x01\x27", 7), blocks[2].data);  // ZOOMSPEED
  EXPECT_EQ(std::string("\xFF\x01\x00\x20\x00\x00\x21", 7), blocks[3].data);  // ZOOMIN
  EXPECT_EQ(blocks[2].connection, blocks[3].connection);

  driver.GoToPreset(0);
  blocks = PtzBlocks();
  ASSERT_EQ(5u, blocks.size());
  EXPECT_EQ(std::string("\xFF\x01\x00\x07\x00\x01\x09", 7), blocks[4].data);
  // A command the script lacks sends nothing; presets past 15 neither.
  driver.PanLeft();
  driver.GoToPreset(16);
  driver.SetPreset(200, "far");
  EXPECT_EQ(5u, PtzBlocks().size());
  EXPECT_STREQ("", driver.GetPresetName(16));
  driver.PanRight();
  blocks = PtzBlocks();
  ASSERT_EQ(6u, blocks.size());
  EXPECT_EQ(std::string("\xFF\x01\x00\x02\x30\x00\x33", 7), blocks[5].data);

  driver.SetPreset(2, "Door");
  EXPECT_EQ(
      "Door",
      CIniFile(m_root.Path("/etc/nvr/actiptzaparam.ini").c_str(), INI_MODE_RO).GetValue("PresetNum2", "Camera01"));
  EXPECT_TRUE(driver.SyncPresetPoint());
  EXPECT_STREQ("Door", driver.GetPresetName(2));

  // Two outputs: pin 2 is ignored; pin 0 on twice sends once.
  driver.SetDOLevel(2, true);
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(0, true);
  const std::vector<std::string> outputs = m_cam.TargetsWith("DIO_OUTPUT=");
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ("/cgi-bin/mpeg4?USER=admin&PWD=secret&CHANNEL=1&DIO_OUTPUT=0x01", outputs[0]);
  EXPECT_TRUE(driver.OnDisconnectBase());
}

TEST_F(ACTiDriverTest, PtzLineDefaultsAndBadBaudRate) {
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "MJPEG");
  MjpegStream();
  {
    CACTiIPCam driver;
    LITE_CONNECT_PARAM p = Record("ACM8211", LITE_PROTOCOL_TCP);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    CIniFile ini(m_root.Path("/etc/nvr/actiptzaparam.ini").c_str(), INI_MODE_RO);
    EXPECT_EQ(PTZ_PROTOCOL_ACTI_8211_VISCA, ini.GetIntValue("PTZType", "Camera01", -1));
    EXPECT_EQ(0, ini.GetIntValue("BaudRateEnum", "Camera01", -1));
    EXPECT_EQ(1, ini.GetIntValue("Address", "Camera01", -1));
    EXPECT_TRUE(driver.SupportHome());
    EXPECT_TRUE(driver.OnDisconnectBase());
  }
  PtzLine(PTZ_PROTOCOL_ACTI_PelcoD, 12, 1);
  m_cam.ClearLog();
  CACTiIPCam driver;
  LITE_CONNECT_PARAM p = Record("CAM6100", LITE_PROTOCOL_TCP);
  ASSERT_TRUE(driver.OnConnectBase(&p));
  EXPECT_EQ(1u, m_cam.TargetsWith("SERIAL_SETTING=8N1,1200").size());
  EXPECT_TRUE(driver.OnDisconnectBase());
}

}  // namespace
}  // namespace actitest
