// Frames of a real RTSP stream reach the recorder core's frame callback
// through a stream source wired the way a camera family's driver wires it:
// the driver makes the source on connect, hands it DataCallback with itself
// as the user pointer, and stops it on disconnect.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPSourceTestUtil.h"
#include "base/Globals.h"
#include "core/DataCallback.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamStatus.h"
#include "support/TestRoot.h"

namespace {

// A minimal RTSP camera driver: H.264 video and G.711 audio of one stream.
class CRtspTestCam : public CIPCamBaseLite {
 public:
  explicit CRtspTestCam(std::string path) : m_path(std::move(path)) {}
  ~CRtspTestCam() override { OnDisconnect(); }

  BOOL OnConnect(const LITE_CONNECT_PARAM* param) override {
    m_ID = param->ID;
    snprintf(m_HostIP, sizeof m_HostIP, "%s", param->HostIP);
    m_Port = param->Port;
    {
      CQvAutoLock lock(GetCsData());
      m_CompressType = COMPRESS_H264;
      m_bCompressTypeChanged = TRUE;
      m_isFirstI = FALSE;
      m_bAudioPacketReady = TRUE;
    }
    QvString url;
    url.Format("rtsp://%s:%ld%s", m_HostIP, m_Port, m_path.c_str());
    m_source = new CRTSPSourceImp();
    m_source->setUrl(url);
    m_source->setUserAgent("RTPExPlayer");
    m_source->setStreamUseTCP(param->Protocol == LITE_PROTOCOL_TCP ? TRUE : FALSE);
    m_source->SetCallbackFunction(DataCallback, this);
    return m_source->Start();
  }
  BOOL OnDisconnect() override {
    // The source is deleted only after its stop returned, so no frame
    // reaches a driver that is going away.
    if (m_source != nullptr) m_source->Stop();
    delete m_source;
    m_source = nullptr;
    return TRUE;
  }
  DWORD EstimateVideoBufferSize() override { return 262144; }
  DWORD EstimateAudioBufferSize() override { return 8192; }
  // H.264 frames all begin with a start code: the content decides.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override {
    *type = static_cast<PacketType>(H264FrameType(frame, length));
    if (*type == kPACKET_TYPE_I) ++typedI;
    if (*type == kPACKET_TYPE_P) ++typedP;
    return *type != kPACKET_TYPE_NONE;
  }
  BOOL GetAudioPacketType(PacketType* type) override {
    *type = kPACKET_TYPE_AG711_MULAW;
    ++typedAudio;
    return TRUE;
  }

  std::atomic<int> typedI{0}, typedP{0}, typedAudio{0};

 private:
  std::string m_path;
  CRTSPSourceImp* m_source = nullptr;
};

bool WaitUntil(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(RTSPSourceDataCallback, FramesOfARealStreamAreTypedAndCountedByTheCore) {
  if (!sourcetest::HaveGstPeers()) GTEST_SKIP() << "ffmpeg or the GStreamer RTSP server (python3-gi) missing";
  vigiltest::CTestRoot root;
  rtspgst::GstServer server("none", 60, "/av");
  ASSERT_TRUE(server.WaitReady());
  std::string url = server.Url("/av");
  const long port = std::stol(url.substr(url.rfind(':') + 1));

  DataCallbackInitial();
  for (LITE_PROTOCOL protocol : {LITE_PROTOCOL_UDP, LITE_PROTOCOL_TCP}) {
    SCOPED_TRACE(protocol == LITE_PROTOCOL_TCP ? "tcp" : "udp");
    CRtspTestCam cam("/av");
    LITE_CONNECT_PARAM param{};
    strcpy(param.HostIP, "127.0.0.1");
    param.Port = port;
    param.ID = 3;
    param.Protocol = protocol;
    g_statInfo.ClearCallbackStatistics(3);
    ASSERT_EQ(cam.OnConnectBase(&param), TRUE);

    // The first key frame marks the channel connected and sends the stream
    // header; every typed video frame is counted from then on.
    EXPECT_TRUE(WaitUntil([&] { return cam.GetChStatus() == qvCamConnected; }, 5000));
    {
      // The receiver writes these under the data lock.
      CQvAutoLock data(cam.GetCsData());
      EXPECT_TRUE(cam.IsFirstI());
      EXPECT_EQ(cam.IsCompressTypeChanged(), FALSE);
    }
    DWORD counted = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          counted = std::max<DWORD>(counted, g_statInfo.g_dwCallbackRecvFrameCount[3].load());
          return counted >= 20 && cam.typedAudio >= 5;
        },
        5000));
    EXPECT_GE(cam.typedI.load(), 1);
    EXPECT_GE(cam.typedP.load(), 15);
    EXPECT_LE(counted, static_cast<DWORD>(cam.typedI + cam.typedP));
    EXPECT_GE(cam.typedAudio.load(), 5);

    ASSERT_EQ(cam.OnDisconnectBase(), TRUE);
    int seen = cam.typedI + cam.typedP + cam.typedAudio;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(cam.typedI + cam.typedP + cam.typedAudio, seen);
  }
  DataCallbackClose();
}

}  // namespace
