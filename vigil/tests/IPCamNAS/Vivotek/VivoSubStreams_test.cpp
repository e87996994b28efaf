// The Vivotek driver's CIF and QCIF sub-streams into the core's sinks: the
// camera command and the stream per model, one receiver feeding both on
// narrower cameras, the video server's main receiver and its snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "IPCamNAS/Vivotek/VivoPush.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "formats/ZyloHeader.h"
#include "daemon/DaemonWiring.h"
#include "servers/QVSPServer.h"
#include "support/LiveWatch.h"
#include "support/TestRoot.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

// The pictures a sub-stream's live pool got for channel 0.
std::vector<std::string> Pictures(eLiveSourceType source) {
  std::vector<std::string> out;
  for (const auto& p : g_pQvspServer->GetLiveSource(source)->GetPackets(0)) {
    out.emplace_back(reinterpret_cast<const char*>(p.GetBuffer()) + sizeof(ZyloPacketHeader),
                     p.GetBufferLen() - sizeof(ZyloPacketHeader));
  }
  return out;
}

std::atomic<int> g_cifPuts{0};
void CountCif(int, void*) { ++g_cifPuts; }

class VivoSubStreamsTest : public ::testing::Test {
 protected:
  VivoSubStreamsTest() {
    g_systemInfo = new NVRStatusInfo;
    g_pQvspServer = new CQVSPServer;
    vigiltest::WatchEveryLiveCamera(g_pQvspServer);
    ConnectFramePath();
  }
  ~VivoSubStreamsTest() override {
    CQVSPServer* live = g_pQvspServer;
    NVRStatusInfo* table = g_systemInfo;
    g_pQvspServer = nullptr;
    g_systemInfo = nullptr;
    ConnectFramePath();
    delete live;
    delete table;
  }
  size_t AssertLines() {
    const std::string log = vigiltest::ReadFile(QvAssertLogPath());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  // A push stream of n numbered pictures on path.
  void Push(const std::string& path, int n) {
    std::vector<std::string> pictures;
    for (int i = 1; i <= n; ++i) pictures.push_back(std::string("\xFF\xD8picture-", 10) + std::to_string(i));
    PushOptions options;
    options.separator = "";
    auto script = std::make_shared<CPushScript>(pictures, options);
    m_cam.Stream(path, [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
  }
  std::string Setparams() {
    std::string out;
    for (const auto& r : m_cam.LogOf("/cgi-bin/admin/setparam.cgi")) out += r.target + "\n";
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoSubStreamsTest, WideCameraCifOnTheSecondStream) {
  Push("/video2.mjpg", 3);
  m_cam.Set("videoin_c0_options", "quality");
  CVivoProbe cam;
  cam.Aim("IP7161", m_cam.Port(), qvCamConnected);
  strcpy(cam.Param().m_mjpgAccessName_s1, "video2.mjpg");
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
  ASSERT_TRUE(WaitUntil([] { return Pictures(kLiveSourceCIF).size() == 3; }));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnected);
  EXPECT_EQ(Setparams(),
            "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=400x300&"
            "videoin_c0_s1_mjpeg_maxframe=3&videoin_c0_s1_mjpeg_quant=2&roi_c0_s1_size=1600x1200\n");
  // Connected already: nothing more is done.
  m_cam.ClearLog();
  EXPECT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/admin/getparam.cgi"), 0u);
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  EXPECT_TRUE(Pictures(kLiveSourceQCIF).empty());
}

TEST_F(VivoSubStreamsTest, WideCameraQcifOnTheThirdStream) {
  Push("/video3.mjpg", 2);
  CVivoProbe cam;
  cam.Aim("IP8161", m_cam.Port(), qvCamConnected);
  strcpy(cam.Param().m_mjpgAccessName_s2, "video3.mjpg");
  const size_t before = AssertLines();
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(AssertLines(), before + 1) << "quality 0 is recorded and used as 3";
  ASSERT_TRUE(WaitUntil([] { return Pictures(kLiveSourceQCIF).size() == 2; }));
  EXPECT_EQ(Setparams(),
            "/cgi-bin/admin/setparam.cgi?videoin_c0_s2_codectype=mjpeg&videoin_c0_s2_mjpeg_maxframe=3&"
            "videoin_c0_s2_mjpeg_quant=2\n");
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
}

TEST_F(VivoSubStreamsTest, NarrowCameraFeedsBothFromOneReceiver) {
  Push("/video2.mjpg", 7);
  g_cifPuts = 0;
  g_pQvspServer->GetLiveSource(kLiveSourceCIF)->SetPutProbe(CountCif, nullptr);
  CVivoProbe cam;
  cam.Aim("IP7138", m_cam.Port(), qvCamConnected);
  strcpy(cam.Param().m_mjpgAccessName_s1, "video2.mjpg");
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(Setparams(),
            "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=320x240&"
            "videoin_c0_s1_mjpeg_maxframe=5&videoin_c0_s1_mjpeg_quant=3\n");
  // A picture goes to QCIF after CIF.
  ASSERT_TRUE(WaitUntil([] { return g_cifPuts.load() == 7 && Pictures(kLiveSourceQCIF).size() >= 3; }));
  const std::vector<std::string> qcif = Pictures(kLiveSourceQCIF);
  ASSERT_EQ(qcif.size(), 3u);
  EXPECT_EQ(qcif[1].substr(2), "picture-4");
  EXPECT_EQ(qcif[2].substr(2), "picture-7");
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnected);
  // QCIF alone stops nothing; CIF stops both.
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnected);
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
}

TEST_F(VivoSubStreamsTest, FirstStreamModelsAndRefusals) {
  Push("/video1.mjpg", 1);
  CVivoProbe cam;
  cam.Aim("IP8133W", m_cam.Port(), qvCamConnected);
  strcpy(cam.Param().m_mjpgAccessName_s0, "video1.mjpg");
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  EXPECT_NE(Setparams().find("videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=320x200"), std::string::npos);
  ASSERT_TRUE(WaitUntil([] { return Pictures(kLiveSourceCIF).size() == 1; }));
  EXPECT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  // Older series have no sub-streams; a third kind is refused.
  CVivoProbe old;
  old.Aim("TC5330", m_cam.Port(), qvCamConnected);
  EXPECT_FALSE(old.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  EXPECT_FALSE(cam.OnDualStreamingConnect(kDUAL_STREAM_4CIF));
}

TEST_F(VivoSubStreamsTest, VideoServerSnapshotsAndMainStream) {
  const std::string jpeg = AsString(MakeJpeg(32, 24, 3));
  m_cam.Answer("/cgi-bin/viewer/video.jpg", HttpAnswer(200, "OK", jpeg, "Content-Type: image/jpeg\r\n"));
  CVivoProbe h264;
  h264.Aim("VS8801", m_cam.Port(), qvCamConnected, 2);
  h264.SetCompress(COMPRESS_H264);
  ASSERT_TRUE(h264.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  ASSERT_TRUE(WaitUntil([] { return !Pictures(kLiveSourceCIF).empty() && !Pictures(kLiveSourceQCIF).empty(); }));
  EXPECT_EQ(Pictures(kLiveSourceCIF)[0], jpeg);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/viewer/video.jpg")[0].query, "channel=1&quality=1");
  EXPECT_TRUE(h264.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_TRUE(h264.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));  // already disconnected
  // MJPEG main stream: the main receiver feeds both, nothing is asked.
  m_cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=VS8801-VVTK-0100a\r\n"));
  m_cam.Set("videoin_c0_s0_codectype", "mjpeg");
  m_cam.Set("network_http_s0_accessname", "video1.mjpg");
  Push("/video1.mjpg", 2);
  CVivoProbe mjpeg;
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, kUser);
  strcpy(p.Password, kPassword);
  strcpy(p.ModelName, "VS8801");
  p.Port = m_cam.Port();
  p.Channel = 1;
  p.Protocol = LITE_PROTOCOL_TCP;
  ASSERT_TRUE(mjpeg.OnConnect(&p));
  ASSERT_EQ(mjpeg.GetCompressType(), COMPRESS_MJPEG);
  // The main receiver asks for its stream ("/?cam=1...") from a thread of
  // its own, and again after each refusal: those requests are its own.
  ASSERT_TRUE(m_cam.WaitCount("/", 1, 5000));
  m_cam.ClearLog();
  EXPECT_TRUE(mjpeg.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(mjpeg.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamConnecting);
  EXPECT_EQ(mjpeg.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamConnecting);
  std::string asked;
  for (const FakeRequest& r : m_cam.Log())
    if (r.path != "/") asked += r.method + " " + r.target + "\n";
  EXPECT_EQ(asked, "");
  EXPECT_TRUE(mjpeg.OnDisconnect());
}

}  // namespace
