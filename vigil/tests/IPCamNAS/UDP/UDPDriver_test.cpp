// The UDP receivers (I/O poller, metadata motion, snapshots), the driver's
// connect requests, PTZ, presets, outputs and packet typing against the
// fake camera.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/UDP/UDPFake.h"
#include "IPCamNAS/UDP/UDPIOHandler.h"
#include "IPCamNAS/UDP/UDPIPCam.h"
#include "IPCamNAS/UDP/UDPMDReceiver.h"
#include "IPCamNAS/UDP/UDPSubStreamReceiver.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/FrameSinks.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace udptest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

const char kDido[] = "/nvc-cgi/admin/param.fcgi";
const char kPtzPath[] = "/nvc-cgi/ptz/ptz2.fcgi";

// The driver as a connect would leave it.
class CUDPProbe : public CUDPIPCam {
 public:
  void Ready(long port, int modelIndex, eCompressType type = COMPRESS_H264) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_Channel = 1;
    m_ModelIndex = modelIndex;
    m_ID = 2;
    m_CompressType = type;
    if (Row() != nullptr) {
      m_dwPTZCaps = Row()->PTZCaps;
      m_dwAudioCodec = Row()->AudioCodec;
    }
    SetChStatus(qvCamConnected);
  }
  void SetAudio(DWORD codec) { m_dwAudioCodec = codec; }
};

class UDPTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_UDP, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_UDP;
    return p;
  }
  std::vector<std::string> ParamTargets() {
    std::vector<std::string> out = m_cam.Targets("/nvc-cgi/admin/param.fcgi");
    for (const std::string& t : m_cam.Targets("/nvc-cgi/admin/param.cgi")) out.push_back(t);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CUDPFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(UDPTest, IOPollerReadsInputsAndOutputsAndSkipsFailedPolls) {
  struct Case {
    const char* reply;
    const char* event;
  } cases[] = {
      // Input 2 "close", the others anything else; output 1 "on".
      {"DIDO.DI.Ch0.trig=open\r\nDIDO.DI.Ch1.trig=open\r\nDIDO.DI.Ch2.trig=close\r\nDIDO.DI.Ch3.trig=open\r\n"
       "DIDO.DO.Ch0.trig=off\r\nDIDO.DO.Ch1.trig=on\r\nDIDO.DO.Ch2.trig=on\r\n",
       "dio:4/2"},
      // A channel without its line repeats the one before it.
      {"DIDO.DI.Ch0.trig=close\r\nDIDO.DI.Ch2.trig=open\r\nDIDO.DO.Ch0.trig=on\r\n", "dio:3/3"},
  };
  for (const Case& c : cases) {
    m_events.Clear();
    m_cam.Group("DIDO", c.reply);
    CUDPIOHandler io;
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    io.SetBase64Auth("YWRtaW46c2VjcmV0");
    ASSERT_TRUE(io.Create(4, 2));
    ASSERT_TRUE(WaitUntil([&] { return m_events.Count() > 0; }, 10000));
    io.Release();
    EXPECT_EQ(m_events.Events().at(0), c.event) << c.reply;
  }
  EXPECT_EQ(m_cam.LogOf(kDido).at(0).target, "/nvc-cgi/admin/param.fcgi?action=list&group=DIDO");
  EXPECT_EQ(m_cam.LogOf(kDido).at(0).Header("Authorization"), "Basic YWRtaW46c2VjcmV0");

  // An unanswered poll reports nothing, not every input off.
  m_events.Clear();
  m_cam.DropGroup("DIDO");
  m_cam.ClearLog();
  CUDPIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  EXPECT_FALSE(io.Create(0, 0));
  ASSERT_TRUE(io.Create(1, 1));
  ASSERT_TRUE(m_cam.WaitCount(kDido, 2, 15000));
  EXPECT_TRUE(m_events.Events().empty());
  m_cam.Group("DIDO", "DIDO.DI.Ch0.trig=close\r\n");
  EXPECT_TRUE(WaitUntil([&] { return m_events.Has("dio:1/0"); }, 15000));
  io.Release();
}

TEST(UDPMetadata, MotionPacketsByTheirBitsAndSize) {
  // IPE4100: 720 by 576, so sizes up to 206.
  struct Step {
    std::string line;
    bool reported;
    BOOL motion;
  };
  const std::string dataLine(100, 'x');
  const std::vector<std::vector<Step>> runs = {
      // A packet is taken out once more data follows it.
      {{MetaFrame('D', 206, 1), false, FALSE}, {MetaFrame('X', 10, 0), true, TRUE}},
      {{MetaFrame('D', 207, 1), false, FALSE}, {MetaFrame('X', 10, 0), false, FALSE}},
      {{MetaFrame('D', 5, 0), false, FALSE}, {MetaFrame('X', 10, 0), true, FALSE}},
      // S of 4 has no bits: the previous state stands.
      {{MetaFrame('D', 4, 0), false, FALSE}, {MetaFrame('X', 10, 0), true, TRUE}},
      // S not below the payload length: dropped.
      {{MetaFrame('D', 100, 1, 100), false, FALSE}, {MetaFrame('X', 10, 0), false, FALSE}},
      // Other kinds are dropped; short lines never reach the buffer.
      {{MetaFrame('E', 100, 1), false, FALSE}, {"abc", false, FALSE}, {MetaFrame('X', 10, 0), false, FALSE}},
  };
  int run = 0;
  for (const std::vector<Step>& steps : runs) {
    CUDPMetadataParser parser(720, 576);
    for (const Step& s : steps) {
      BOOL motion = TRUE;
      EXPECT_EQ(parser.AddLine(s.line, TRUE, &motion), s.reported) << run;
      if (s.reported) {
        EXPECT_EQ(motion, s.motion) << run;
      }
    }
    ++run;
  }
  // One frame over several lines.
  CUDPMetadataParser parser(720, 576);
  const std::string frame = MetaFrame('D', 100, 1);
  BOOL motion = FALSE;
  EXPECT_FALSE(parser.AddLine(frame.substr(0, 50), FALSE, &motion));
  EXPECT_FALSE(parser.AddLine(frame.substr(50), FALSE, &motion));
  EXPECT_TRUE(parser.AddLine(MetaFrame('X', 10, 0), FALSE, &motion));
  EXPECT_TRUE(motion);
  EXPECT_TRUE(CUDPMetadataParser::IsValidLen(941, 1600, 1200));
  EXPECT_FALSE(CUDPMetadataParser::IsValidLen(942, 1600, 1200));
  EXPECT_FALSE(CUDPMetadataParser::IsValidLen(0, 1600, 1200));
}

TEST(UDPMetadata, LinesWithoutFrameMarksAreBoundedAndDroppedUntilTheNextMark) {
  CUDPMetadataParser parser(720, 576);
  BOOL motion = FALSE;
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(parser.AddLine(std::string(1000, 'g'), FALSE, &motion));
    ASSERT_LE(parser.Buffered(), CUDPMetadataParser::kBufferLimit);
  }
  // Still dropping: lines without a mark do not start the buffer again.
  EXPECT_FALSE(parser.AddLine(std::string(1000, 'g'), FALSE, &motion));
  EXPECT_EQ(parser.Buffered(), 0u);
  EXPECT_FALSE(parser.AddLine(MetaFrame('D', 100, 1), FALSE, &motion));
  EXPECT_TRUE(parser.AddLine(MetaFrame('X', 10, 0), FALSE, &motion));
  EXPECT_TRUE(motion);
}

TEST_F(UDPTest, MetadataStreamReportsChangesOnly) {
  m_cam.MetaLines({MetaFrame('D', 100, 1), MetaFrame('D', 100, 1), MetaFrame('D', 207, 0), MetaFrame('D', 100, 0),
                   MetaFrame('X', 10, 0)},
                  5);
  CCallbackRecorder::s_current = &m_events;
  CUDPMDReceiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", m_cam.Port(), 1, CCallbackRecorder::Motion, 2, 720, 576));
  EXPECT_FALSE(r.Connect("127.0.0.1", m_cam.Port(), 1, CCallbackRecorder::Motion, 2, 720, 576));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  r.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));
  const camkittest::FakeRequest request = m_cam.LogOf("/nvc-cgi/viewer/avstream.cgi").at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("User-Agent"), "CLIENT_NVC");
  EXPECT_EQ(request.Header("Host"), "127.0.0.1");
  EXPECT_EQ(request.body, "streamno=first&streamreq=meta");
  CCallbackRecorder::s_current = nullptr;
}

class UDPSnapshotTest : public UDPTest {
 protected:
  UDPSnapshotTest() : m_clock(QvClock().MonotonicMs()), m_use(&m_clock) { GetMsCount(); }
  size_t Snaps() { return m_cam.CountOf("/nvc-cgi/operator/snapshot.fcgi"); }
  // Nothing more is fetched for a while.
  bool Quiet(size_t snaps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Snaps() == snaps;
  }
  CQvManualClock m_clock;
  CQvClockOverride m_use;
};

TEST_F(UDPSnapshotTest, PacedBySizeAndDroppedWithoutTheirLength) {
  m_cam.Snapshots(100000, true);
  CUDPSubStreamReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 0x140000, CCallbackRecorder::Cif,
                        CCallbackRecorder::Qcif, &m_events));
  EXPECT_TRUE(Quiet(0));
  m_clock.Advance(1001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }, 10000));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"cif:100000", "qcif:100000"}));
  // 100,000 bytes: CIF every 2,666 ms, QCIF every 8,000 ms.
  m_clock.Advance(2666);
  EXPECT_TRUE(Quiet(1));
  m_clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 3; }, 10000));
  EXPECT_EQ(m_events.Events().back(), "cif:100000");
  // At 8,000 ms only CIF is due; one more and QCIF alone.
  m_clock.Advance(8000 - 2667);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 4; }, 10000));
  EXPECT_EQ(m_events.Events().back(), "cif:100000");
  m_clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 5; }, 10000));
  EXPECT_EQ(m_events.Events().back(), "qcif:100000");
  EXPECT_TRUE(Quiet(4));
  EXPECT_EQ(m_cam.LogOf("/nvc-cgi/operator/snapshot.fcgi").at(0).raw,
            "GET /nvc-cgi/operator/snapshot.fcgi?&resolution=vga HTTP/1.0\r\nAuthorization: Basic "
            "YWRtaW46c2VjcmV0\r\n\r\n");

  // Without its length a snapshot is fetched and dropped, turn after turn.
  m_cam.Snapshots(1000, false);
  m_events.Clear();
  const size_t before = Snaps();
  m_clock.Advance(20000);
  ASSERT_TRUE(WaitUntil([&] { return Snaps() >= before + 3; }, 10000));
  EXPECT_TRUE(m_events.Events().empty());
  // A larger snapshot grows the buffer by doubling.
  m_cam.Snapshots(2000000, true);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() > 0; }, 10000));
  r.Disconnect();
  EXPECT_EQ(m_events.Events().at(0), "cif:2000000");
  EXPECT_EQ(r.BufferSize(), 0);
}

TEST_F(UDPSnapshotTest, DriverFeedsTilesFromSnapshotsOnlyWithoutAJpegStreamAndStopsThemAtDisconnect) {
  // The second stream's settings cannot be read: no update is tried.
  m_cam.Group("VideoCodec", "VideoCodec.Ch0.St0.standard=h264\r\n");
  CUDPProbe cam;
  cam.Ready(m_cam.Port(), 3);  // IPE5500
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  // Only the asked tile is marked; the other joins the running source.
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
  EXPECT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  ASSERT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return Snaps() >= 2;
      },
      10000));
  EXPECT_TRUE(cam.OnDisconnect());
  const size_t snaps = camkittest::SettledCount([&] { return Snaps(); });
  m_clock.Advance(20000);
  EXPECT_TRUE(Quiet(snaps));
  EXPECT_EQ(m_cam.CountOf("/nvc-cgi/admin/param.cgi"), 0u);

  // A megapixel camera at its largest input keeps its second stream as it
  // is; its JPEG main stream feeds the tiles, so no snapshots are taken.
  m_cam.ClearLog();
  m_cam.Group("VideoCodec",
              "VideoCodec.Ch0.St0.standard=mjpeg\r\nVideoCodec.Ch0.St1.standard=h264\r\n"
              "VideoCodec.Ch0.St1.mjpeg.resolution=vga\r\nVideoCodec.Ch0.St1.mjpeg.maxfps=30\r\n");
  m_cam.Group("VideoIn.Ch0.resolution", "VideoIn.Ch0.resolution=uxga\r\n");
  CUDPProbe jpeg;
  jpeg.Ready(m_cam.Port(), 0, COMPRESS_MJPEG);  // IPE3500
  ASSERT_TRUE(jpeg.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  m_clock.Advance(5000);
  EXPECT_TRUE(Quiet(0));
  EXPECT_EQ(m_cam.Targets("/nvc-cgi/admin/param.cgi"),
            (std::vector<std::string>{"/nvc-cgi/admin/param.cgi?action=list&group=VideoIn.Ch0.resolution"}));
  EXPECT_TRUE(jpeg.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_FALSE(jpeg.OnDualStreamingDisconnect(static_cast<DUAL_STREAM_TYPE>(7)));
}

// Counts the tile pictures the frame path hands the live side.
class CTileSink : public ILivePacketSink {
 public:
  void PutLiveHeader(long, BYTE*, int) override {}
  void PutLivePacket(eLiveSourceType source, long, BYTE*, int, BYTE*, int, BOOL, RECORDING_STATUS) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (source == kLiveSourceCIF) ++m_cif;
    if (source == kLiveSourceQCIF) ++m_qcif;
  }
  int Cif() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cif;
  }
  int Qcif() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_qcif;
  }

 private:
  std::mutex m_mutex;
  int m_cif = 0;
  int m_qcif = 0;
};

class UDPTileTest : public UDPSnapshotTest {
 protected:
  UDPTileTest() { SetFrameSinks(&m_sink, nullptr); }
  ~UDPTileTest() override { SetFrameSinks(nullptr, nullptr); }
  IPCamStatus Tile(CUDPIPCam& cam, DUAL_STREAM_TYPE kind) { return cam.GetDualStreamingConnectStatus(kind); }
  CTileSink m_sink;
};

TEST_F(UDPTileTest, MainStreamPicturesEndWithTheCifTileAndTheQcifTileConnectsAgain) {
  // A megapixel camera at its largest input: its JPEG main stream feeds the
  // tiles, 3,750-byte pictures at most every 100 ms (CIF), 300 ms (QCIF).
  m_cam.Group("VideoCodec",
              "VideoCodec.Ch0.St0.standard=mjpeg\r\nVideoCodec.Ch0.St1.standard=h264\r\n"
              "VideoCodec.Ch0.St1.mjpeg.resolution=vga\r\nVideoCodec.Ch0.St1.mjpeg.maxfps=30\r\n");
  m_cam.Group("VideoIn.Ch0.resolution", "VideoIn.Ch0.resolution=uxga\r\n");
  CUDPProbe cam;
  cam.Ready(m_cam.Port(), 0, COMPRESS_MJPEG);  // IPE3500
  std::string picture(3750, 'j');
  // One main-stream picture a turn, each turn late enough for both tiles.
  auto turn = [&] {
    m_clock.Advance(1001);
    CUDPIPCam::OriRTSPCallback(reinterpret_cast<BYTE*>(&picture[0]), static_cast<int>(picture.size()), FALSE,
                               GetMsCount(), &cam);
    return std::make_pair(m_sink.Cif(), m_sink.Qcif());
  };
  using Got = std::pair<int, int>;
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(turn(), Got(1, 1));
  // QCIF goes alone: CIF keeps its pictures, QCIF gets none and stays off.
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(turn(), Got(2, 1));
  EXPECT_EQ(Tile(cam, kDUAL_STREAM_QCIF), qvCamDisconnect);
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(turn(), Got(3, 2));
  // The CIF end stops the tile pictures and ends QCIF with them...
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(Tile(cam, kDUAL_STREAM_QCIF), qvCamDisconnect);
  EXPECT_EQ(turn(), Got(3, 2));
  // ...so a connect of QCIF starts them again.
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(Tile(cam, kDUAL_STREAM_QCIF), qvCamConnecting);
  EXPECT_EQ(turn(), Got(3, 3));
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  EXPECT_EQ(turn(), Got(3, 3));
}

TEST_F(UDPTileTest, SnapshotsEndWithTheCifTileAndTheQcifTileConnectsAgain) {
  // The second stream's settings cannot be read: snapshots feed the tiles.
  m_cam.Group("VideoCodec", "VideoCodec.Ch0.St0.standard=h264\r\n");
  m_cam.Snapshots(12500, true);  // QCIF every 1,000 ms, CIF every 333 ms
  CUDPProbe cam;
  cam.Ready(m_cam.Port(), 3);  // IPE5500
  // The tile gets a picture within a few turns of the clock.
  auto gets = [&](int (CTileSink::*count)()) {
    const int before = (m_sink.*count)();
    return WaitUntil(
        [&] {
          m_clock.Advance(100);
          return (m_sink.*count)() > before;
        },
        10000);
  };
  auto cifGets = [&] { return gets(&CTileSink::Cif); };
  auto qcifGets = [&] { return gets(&CTileSink::Qcif); };
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_CIF));
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(cifGets());
  EXPECT_TRUE(qcifGets());
  // QCIF goes alone: CIF's snapshots go on, QCIF gets none of them.
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  const int qcif = m_sink.Qcif();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(cifGets());  // QCIF's turn came
  EXPECT_EQ(m_sink.Qcif(), qcif);
  EXPECT_EQ(Tile(cam, kDUAL_STREAM_QCIF), qvCamDisconnect);
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(qcifGets());

  // The CIF end stops the snapshots and ends QCIF with them...
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_CIF));
  EXPECT_EQ(Tile(cam, kDUAL_STREAM_QCIF), qvCamDisconnect);
  const size_t snaps = camkittest::SettledCount([&] { return Snaps(); });
  m_clock.Advance(20000);
  EXPECT_TRUE(Quiet(snaps));
  // ...so a connect of QCIF fetches them again, until QCIF, the last, ends.
  ASSERT_TRUE(cam.OnDualStreamingConnect(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(qcifGets());
  EXPECT_EQ(Tile(cam, kDUAL_STREAM_CIF), qvCamDisconnect);
  ASSERT_TRUE(cam.OnDualStreamingDisconnect(kDUAL_STREAM_QCIF));
  const size_t after = camkittest::SettledCount([&] { return Snaps(); });
  m_clock.Advance(20000);
  EXPECT_TRUE(Quiet(after));
}

TEST_F(UDPTest, ConnectAsksTheCameraAndPlaysTheFirstSession) {
  camkittest::CRtspRecorder rtsp(0);  // takes the request, then fails the stream
  m_cam.ConnectGroups(rtsp.Port());
  CUDPIPCam cam;
  LITE_CONNECT_PARAM p = Record("IPE4100");
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  ASSERT_FALSE(rtsp.Lines().empty());
  EXPECT_EQ(rtsp.Lines().at(0),
            "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/ch0_unicast_first RTSP/1.0");
  EXPECT_EQ(ParamTargets(), (std::vector<std::string>{"/nvc-cgi/admin/param.fcgi?action=list&group=Server",
                                                      "/nvc-cgi/admin/param.fcgi?action=list&group=VideoCodec",
                                                      "/nvc-cgi/admin/param.fcgi?action=list&group=AudioIn"}));
  // The PTZ model's automatic focus is switched off on every connect.
  EXPECT_EQ(m_cam.Targets(kPtzPath), (std::vector<std::string>{"/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&autofocus=0"}));
}

TEST_F(UDPTest, ConnectFailsOnAnUnknownCodecAndMissingKeys) {
  camkittest::CRtspRecorder rtsp(0);
  struct Case {
    const char* group;
    const char* lines;  // null: the group is not served
    bool reachesRtsp;
  } cases[] = {
      {"VideoCodec", "VideoCodec.Ch0.St0.standard=mjpeg2000\r\n", false},
      {"VideoCodec", "VideoCodec.Ch0.St1.standard=mjpeg\r\n", false},
      {"Server", "Server.RTSP.S0.port=554\r\nServer.RTSP.S0.RTP0.name=first\r\n", false},
      {"AudioIn", "AudioIn.Ch0.enable=yes\r\nAudioIn.Ch0.adc.codec=ulaw\r\n", false},
      // Unreadable groups are no failure.
      {"VideoCodec", nullptr, true},
      {"AudioIn", nullptr, true},
  };
  for (const Case& c : cases) {
    m_cam.ConnectGroups(rtsp.Port());
    if (c.lines != nullptr) {
      m_cam.Group(c.group, c.lines);
    } else {
      m_cam.DropGroup(c.group);
    }
    const size_t asked = rtsp.Lines().size();
    CUDPIPCam cam;
    LITE_CONNECT_PARAM p = Record("IPE5500");
    EXPECT_FALSE(cam.OnConnect(&p)) << c.group;
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(rtsp.Lines().size() > asked, c.reachesRtsp) << c.group << " " << (c.lines ? c.lines : "none");
  }
  // A name that is no row's is refused before any request.
  m_cam.ClearLog();
  CUDPIPCam other;
  LITE_CONNECT_PARAM x = Record("IPE41");
  EXPECT_FALSE(other.OnConnect(&x));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(UDPTest, PtzPresetsAndOutputs) {
  CUDPProbe cam;
  cam.Ready(m_cam.Port(), 2);  // IPE4100: PTZ, auto-focus, two outputs
  cam.UpLeft();
  cam.PanRight();
  cam.TiltPanStop();
  cam.ZoomWide();
  cam.FocusFar();
  cam.GoToPreset(0);
  cam.SetPreset(20, "far");
  cam.ClearPreset(3);
  cam.AutoFocus();
  EXPECT_EQ(
      m_cam.Targets(kPtzPath),
      (std::vector<std::string>{
          "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&cpantiltmove=-30,30", "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&cpantiltmove=50,0",
          "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&cpantiltmove=0,0", "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&czoommove=-50",
          "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&cfocusmove=-100", "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&gotodevicepreset=1",
          "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&storedevicepreset=21", "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&removedevicepreset=4",
          "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&autofocus=1", "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&autofocus=0"}));
  // Preset 20 is named in memory, not in the file (0 to 15 are kept).
  EXPECT_STREQ(cam.GetPresetName(20), "far");
  cam.SetPreset(5, "gate");
  CUDPProbe again;
  again.Ready(m_cam.Port(), 2);
  ASSERT_TRUE(again.SyncPresetPoint());
  EXPECT_STREQ(again.GetPresetName(5), "gate");
  EXPECT_STREQ(again.GetPresetName(20), "");
  EXPECT_STREQ(again.GetPresetName(32), "");
  int most = 0;
  BOOL index = TRUE;
  again.GetPresetParam(most, index);
  EXPECT_EQ(most, 32);
  EXPECT_FALSE(index);

  cam.SetDOLevel(1, true);
  cam.SetDOLevel(0, false);
  cam.SetDOLevel(2, true);  // no such output
  EXPECT_EQ(m_cam.Targets("/nvc-cgi/admin/param.cgi"),
            (std::vector<std::string>{"/nvc-cgi/admin/param.cgi?action=update&group=dido.do.ch1&trig=on",
                                      "/nvc-cgi/admin/param.cgi?action=update&group=dido.do.ch0&trig=off"}));
  EXPECT_EQ(cam.SupportAutoFocus("IPE4100"), 1);
  EXPECT_EQ(cam.SupportAutoFocus("IPE41"), 0);
  EXPECT_EQ(cam.SupportAutoFocus(""), -1);

  // A model without auto-focus sends none; a disconnected camera nothing.
  m_cam.ClearLog();
  CUDPProbe plain;
  plain.Ready(m_cam.Port(), 8);  // NVC4000
  plain.AutoFocus();
  plain.SetChStatus(qvCamDisconnect);
  plain.PanLeft();
  EXPECT_EQ(m_cam.CountOf(kPtzPath), 0u);
  EXPECT_EQ(plain.GetPTZCapabilty(), 0u);
}

TEST_F(UDPTest, TypesFramesAndAudio) {
  const std::string idr("\x00\x00\x00\x01\x65\x88", 6), slice("\x00\x00\x00\x01\x41\x9a", 6);
  const std::string vol("\x00\x00\x01\xB0\x01", 5), intra("\x00\x00\x01\xB6\x10", 5);
  struct Case {
    eCompressType type;
    std::string frame;
    BOOL b6;
    PacketType expect;
  } cases[] = {
      {COMPRESS_MJPEG, "\xFF\xD8", FALSE, kPACKET_TYPE_I}, {COMPRESS_MPEG4, vol, FALSE, kPACKET_TYPE_I},
      {COMPRESS_MPEG4, intra, FALSE, kPACKET_TYPE_P},      {COMPRESS_MPEG4, intra, TRUE, kPACKET_TYPE_I},
      {COMPRESS_H264, idr, FALSE, kPACKET_TYPE_I},         {COMPRESS_H264, slice, FALSE, kPACKET_TYPE_P},
  };
  for (const Case& c : cases) {
    CUDPProbe cam;
    cam.Ready(m_cam.Port(), 0, c.type);
    cam.m_bIFrameNoHeaderB6 = c.b6;
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(
        cam.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(c.frame.data()), static_cast<int>(c.frame.size())));
    EXPECT_EQ(type, c.expect) << c.type;
  }
  CUDPProbe cam, none;
  cam.Ready(m_cam.Port(), 0);
  none.Ready(m_cam.Port(), -1);
  PacketType type = kPACKET_TYPE_NONE;
  // The row's own G.711 value names no packet type: the caller's stays.
  EXPECT_FALSE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  cam.SetAudio(kPACKET_TYPE_AG711_ALAW);
  EXPECT_TRUE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_AG711_ALAW);
  EXPECT_FALSE(none.GetAudioPacketType(&type));
  EXPECT_FALSE(none.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(idr.data()), 6));
  EXPECT_EQ(CUDPIPCam::GetBrand(0), LITE_BRAND_UDP);
  EXPECT_EQ(CUDPIPCam::GetModelIndex("IPE3500M"), 1);
  EXPECT_EQ(CUDPIPCam::GetModelIndex("IPE35"), -1);
}

}  // namespace
}  // namespace udptest
