// Vivotek cameras through the camera monitor as the daemon builds it (the
// shipped registry and factory rows): a fake 3000-series and a fake
// 6000-series camera connect, and their frames reach the recorder typed and
// counted, with the channel connected at the first key frame and the
// cameras' inputs and motion in the monitor and the status table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/Vivo3000Fake.h"
#include "IPCamNAS/Vivotek/Vivo6000Fake.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "base/Globals.h"
#include "core/DataCallback.h"
#include "daemon/IPCamMonitor.h"
#include "core/IPCamStatus.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

struct Recorded {
  int type;
  DWORD packetSize;  // the header's size field
  DWORD payload;     // bytes after the 12-byte packet header
};

// The packets the frame path handed the main live pool for a channel.
std::vector<Recorded> RecordedPackets(long ch, bool audio = false) {
  std::vector<Recorded> out;
  for (const auto& p : g_pQvspServer->GetLiveSource(kLiveSourceOriginal)->GetPackets(static_cast<int>(ch))) {
    ZyloPacketHeader h;
    if (p.GetBufferLen() < sizeof(h)) continue;
    memcpy(&h, p.GetBuffer(), sizeof(h));
    if (h.packet_type == kPACKET_TYPE_HEADER || IsVideoPacketType(h.packet_type) == audio) continue;
    out.push_back({h.packet_type, h.packet_size, static_cast<DWORD>(p.GetBufferLen() - sizeof(h))});
  }
  return out;
}

// The kit's short table with a receive wait that a loaded machine keeps
// to: the fake starts a thread for each connection, and two busy cores
// hold a new thread back for more than a second now and then.
CamTimings MonitorTimings() {
  CamTimings t = ShortTimings();
  t.recvMs = 5000;
  return t;
}

class VivoMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_harness.Start();
    m_monitor = m_harness.Monitor();
  }
  void TearDown() override { m_harness.Stop(); }

  void Create(long ch, const char* model, int port, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = CamRecord(model, port);
    p.ID = ch;
    p.Protocol = protocol;
    ASSERT_TRUE(m_monitor->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));  // the connect has run
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{MonitorTimings()};
  camkittest::CMonitorHarness m_harness;
  CIPCamMonitor* m_monitor = nullptr;
};

std::string SysInfo(const std::string& model) { return HttpAnswer(200, "OK", "Model=" + model + "\r\n"); }

TEST_F(VivoMonitorTest, Series3000FramesCarryThePacketHeader) {
  Fake3000 camera;
  camera.cam.Answer("/cgi-bin/sysinfo.cgi", SysInfo("VS3102-VVTK-0300a"));
  Create(2, "VS3102", camera.cam.Port(), LITE_PROTOCOL_TCP);
  // I, P, a loss, I, P: two I-pictures leave the stream.
  ASSERT_TRUE(WaitUntil([] { return RecordedPackets(2).size() >= 2; }, 10000));
  const std::vector<Recorded> video = RecordedPackets(2);
  for (const Recorded& r : video) {
    EXPECT_EQ(r.type, kPACKET_TYPE_I);
    // The size field counts the picture after the 52-byte packet header.
    EXPECT_EQ(r.packetSize, r.payload - 52);
  }
  EXPECT_TRUE(camkittest::BecomesConnected(m_monitor, 2));
  EXPECT_GE(g_statInfo.g_dwCallbackRecvFrameCount[2], 2u);
  m_monitor->DestroyIPCam(2, TRUE);
}

TEST_F(VivoMonitorTest, Series6000FramesInputsAndMotion) {
  const std::string user = std::string("\xC0", 1) + std::string(3, '\0');  // motion in the first window
  Vivo6000Script script;
  script.accept = "audio/g7221,video/mp4v,";
  script.media = Packet6000(2, 0, Frame6000("MP4V", AsString(Cat({Mpeg4Header(), Mpeg4Vop(0)})), user, 0x3)) +
                 Packet6000(2, 0, Frame6000("MP4V", AsString(Mpeg4Vop(1)), user, 0x3)) +
                 Packet6000(2, 0, Frame6000("MP4V", AsString(Mpeg4Vop(1)), user, 0x3));
  CVivo6000Fake camera(script);
  camera.Page("/cgi-bin/sysinfo.cgi", SysInfo("IP6124-VVTK-0100a"));
  camera.Page("/cgi-bin/admin/getparam.cgi?video_codectype",
              HttpAnswer(200, "OK", "video_codectype='0'\r\nvideo_modulation='0'\r\n"));
  camera.Page("/cgi-bin/admin/getparam.cgi?audio_bitrate",
              HttpAnswer(200, "OK", "audio_bitrate='24000'\r\naudio_transfermode='0'\r\n"));
  Create(4, "IP6124", camera.Port(), LITE_PROTOCOL_HTTP);
  ASSERT_TRUE(WaitUntil([] { return RecordedPackets(4).size() >= 3; }, 10000));
  std::vector<int> types;
  for (const Recorded& r : RecordedPackets(4)) {
    types.push_back(r.type);
    EXPECT_EQ(r.packetSize, r.payload);
  }
  EXPECT_EQ(types, (std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_P}));
  EXPECT_TRUE(camkittest::BecomesConnected(m_monitor, 4));
  EXPECT_EQ(g_statInfo.g_dwCallbackRecvFrameCount[4], 3u);
  EXPECT_EQ(g_statInfo.g_dwDIAlert[4], 0x3u);
  EXPECT_TRUE(m_monitor->GetMotionValue(4));
  m_monitor->DestroyIPCam(4, TRUE);
  EXPECT_TRUE(camera.WaitCount("STOP_STREAM", 1));
}

// Supervision can always recover a channel: a camera that trickles its
// answer holds the channel's queue in the connect (each exchange may take
// twice the receive wait, 10 s here), and a disconnect posted meanwhile,
// by the supervision or by a RECONN, ends that exchange at once instead of
// waiting behind it.
TEST_F(VivoMonitorTest, DisconnectEndsAStalledExchangeAtOnce) {
  Fake3000 camera;
  CTrickleAnswer trickle("HTTP/1.0 200 OK\r\n", std::string(400, 'x'), 200);
  // The first two connects stall, the third gets through. Which connect
  // asked is the request's place in the log: each connection has a thread,
  // and a dropped connect's handler may run after the next connect's.
  const CFakeCamera::StreamFn stalled = trickle.Fn();
  CVivoFakeCamera& cam = camera.cam;
  cam.Stream("/cgi-bin/sysinfo.cgi", [&cam, stalled](const FakeRequest& r, CFakeConn& c) {
    const std::vector<FakeRequest> asked = cam.LogOf("/cgi-bin/sysinfo.cgi");
    size_t place = 0;
    while (place < asked.size() && asked[place].connection != r.connection) ++place;
    if (place < 2) {
      stalled(r, c);
    } else {
      c.Send(SysInfo("VS3102-VVTK-0300a"));
    }
  });
  LITE_CONNECT_PARAM p = CamRecord("VS3102", camera.cam.Port());
  p.ID = 2;
  p.Protocol = LITE_PROTOCOL_TCP;
  ASSERT_TRUE(m_monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(camera.cam.WaitCount("/cgi-bin/sysinfo.cgi", 1, 5000));

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_monitor->DisconnectIPCam(2, FALSE));  // as the supervision posts it
  ASSERT_TRUE(m_harness.Barrier(2));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            2000);
  EXPECT_TRUE(trickle.WaitDropped(1, 2000));
  EXPECT_EQ(m_monitor->GetIPCamChStatus(2), qvCamDisconnect);

  // The next connect stalls the same way; the daemon's RECONN (destroy,
  // create, connect) gets through at once and the channel records.
  ASSERT_TRUE(m_monitor->ConnectIPCam(2, FALSE));
  ASSERT_TRUE(camera.cam.WaitCount("/cgi-bin/sysinfo.cgi", 2, 5000));
  const auto reconn = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_monitor->DestroyIPCam(2, FALSE));
  ASSERT_TRUE(m_monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(WaitUntil([] { return !RecordedPackets(2).empty(); }, 10000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - reconn).count(),
            3000);
  EXPECT_TRUE(trickle.WaitDropped(2, 2000));
  EXPECT_TRUE(camkittest::BecomesConnected(m_monitor, 2));
  EXPECT_EQ(camera.cam.CountOf("/cgi-bin/sysinfo.cgi"), 3u);
  m_monitor->DestroyIPCam(2, TRUE);
}

}  // namespace
