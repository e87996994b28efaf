// PanasonicPro cameras through the camera monitor as the daemon runs it,
// with a test registration of the family: MJPEG with G.726 audio, the
// camera's motion data and the sub-streams reach the recorder, the
// keep-alives come every 30 s of the recorder's clock and supervision
// reconnects a dropped stream; MPEG-4 over RTSP on the port the camera
// announces records, and H.264 and MPEG-4 with G.726 over the camera's own
// RTP to the ports the recorder announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCam.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "IPCamNAS/PanasonicPro/PanasonicProRtpMedia.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace panasonicprotest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// The registration below gets this row by address, so it lives at namespace scope and outlasts the
// tests.
const ManufactorModuleItem kPanasonicProFactoryRow =
    CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_PANASONICPRO, CPanasonicProIPCam);

// The camera's motion block in a JPEG comment segment: one active cell in
// the middle of a 4 x 4 grid, or none.
std::string WithMotion(const std::string& jpeg, bool motion) {
  // 24 bytes, zero unless set below. Without motion the grid size stays in place while the flag
  // and the cell byte are 0, so the block still reads as a grid with nothing active.
  std::string block(16 + 4 * 1 + 4, '\0');
  block[1] = 16;
  block[6] = motion ? 1 : 0;
  block[13] = 4;
  block[15] = 4;
  block[16 + 2 + 3] = motion ? 2 : 0;  // row 1, cell 2
  // A JPEG segment's length counts its own two bytes but not the marker: 24 + 2 = 26, written high
  // byte first as 0x00 0x1A.
  const size_t length = block.size() + 2;
  // The segment goes in behind the first two bytes, the start-of-image marker, which must stay at
  // the front for the data to remain a JPEG.
  return jpeg.substr(0, 2) + "\xFF\xFE" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + block +
         jpeg.substr(2);
}

// Holds what a camera needs apart from the monitor: root, timings, fake camera and record.
// MonitorTestOn builds the harness and the recorder's clock on top of it.
class PanasonicProBase : public ::testing::Test {
 protected:
  // The stored format decides which stream the driver asks for, so it is saved before the monitor
  // creates the camera. The other settings are not saved.
  LITE_CONNECT_PARAM Record(long ch, const char* model, eCompressType stored,
                            LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_PANASONICPRO, protocol);
    p.Brand = LITE_BRAND_PANASONIC;
    p.ID = ch;
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = stored;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    EXPECT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
    return p;
  }
  // The motion test sets this global flag. Clearing it in the destructor also covers a test that
  // an ASSERT ended early, so the flag does not leak into the next one.
  ~PanasonicProBase() override { g_statInfo.g_bMotionOnEdgeStartedForEvent[0] = FALSE; }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicProFakeCamera m_cam;
};

class PanasonicProRegisteredTest : public camkittest::MonitorTestOn<PanasonicProBase> {
 protected:
  // The record comes by value, so callers can pass a temporary and its address stays valid through
  // both calls. A failed ASSERT leaves just this helper, not the calling test, which then goes on
  // to its own waits.
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  // Belongs to the derived class, so the registration is made after the harness and withdrawn
  // before it. The tests destroy their cameras themselves while the family is still registered.
  camkittest::CFamilyRegistration m_family{kPanasonicProInfoRow, &kPanasonicProFactoryRow, {LITE_BRAND_PANASONIC}};
};

TEST_F(PanasonicProRegisteredTest, MjpegWithAudioMotionSubStreamsAndSupervision) {
  // The motion area and the active cell must overlap. Area 1 spans 160/640 to 480/640 and 120/480
  // to 360/480, that is 0.25 to 0.75 both ways. Row 1, cell 2 of the 4 x 4 grid, counted from 0,
  // covers 0.5 to 0.75 across and 0.25 to 0.5 down, which lies inside.
  m_cam.Page("/cgi-bin/setdata",
             "LIVESIZE, \"640\"\nLIVEQUAL, \"Fine\"\nLIVEINT, \"5\"\nAUDIO, \"inout\"\n"
             "VMDSTATUS1, \"enable\"\nVMDULX1, \"160\"\nVMDBRX1, \"480\"\nVMDULY1, \"120\"\nVMDBRY1, \"360\"\n");
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
  m_cam.PushPictures({WithMotion(jpeg, true)}, 40, true);
  m_cam.PushAudio({std::string(480, '\x33')}, 60, true);
  CIPCamMonitor* monitor = m_harness.Monitor();
  g_statInfo.g_bMotionOnEdgeStartedForEvent[0] = TRUE;
  Create(0, Record(0, "WV-NS202", COMPRESS_MJPEG));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3 && !RecordedTypes(0, true).empty(); }, 15000));
  // A copy, because the receivers go on adding packets while the first three are compared.
  const std::vector<int> types = RecordedTypes(0);
  EXPECT_EQ(std::vector<int>(3, kPACKET_TYPE_I), std::vector<int>(types.begin(), types.begin() + 3));
  EXPECT_EQ(kPACKET_TYPE_AG726_32, RecordedTypes(0, true)[0]);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 3; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));

  // Sub-streams: one receiver of their own feeds both.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }));

  // Keep-alives of the picture, sub-stream and audio receivers every 30 s
  // of the recorder's clock.
  auto keepAlives = [&](const char* mode) {
    // Counts by the mode in the query, since all receivers use the same keep-alive path.
    size_t n = 0;
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/keep_alive")) n += r.query.find(mode) != std::string::npos;
    return n;
  };
  // Taken before the clock moves, so that the growth below comes from the 30 s step.
  const size_t jpegKept = keepAlives("mode=jpeg"), audioKept = keepAlives("mode=audio");
  m_clock.Advance(30001);
  // Two more with mode=jpeg, because the main picture receiver and the sub-stream receiver each
  // send one. There is a single audio receiver, so one more is enough there.
  EXPECT_TRUE(
      WaitUntil([&] { return keepAlives("mode=jpeg") >= jpegKept + 2 && keepAlives("mode=audio") > audioKept; }, 5000));
  // QCIF goes first: the shared receiver runs on until CIF is disconnected.
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));

  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(PanasonicProRegisteredTest, SupervisionReconnectsADroppedStream) {
  // Each stream connection carries a few pictures, then falls silent.
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 6));
  m_cam.PushPictures(std::vector<std::string>(3, jpeg), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, "WV-NS202", COMPRESS_MJPEG));
  ASSERT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  // One request so far, the original start. A second start can then come from a reconnect alone.
  ASSERT_EQ(1u, m_cam.CountOf("/cgi-bin/jpeg"));
  // The next connection streams on.
  m_cam.PushPictures({jpeg}, 20, true);
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] {
    size_t starts = 0;
    // The log also holds stop requests, so just the queries that begin with connect=start count.
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/jpeg")) starts += r.query.find("connect=start") == 0;
    return starts >= 2;
  }));
  // The dropped stream was stopped at the camera.
  EXPECT_TRUE(WaitUntil([&] {
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/jpeg")) {
      if (r.query.find("connect=stop") == 0) return true;
    }
    return false;
  }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(PanasonicProRegisteredTest, Mpeg4OverRtsp) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/mpeg4", "admin", "secret", {"--alias", "MediaInput/mpeg4=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Page("/cgi-bin/setdata", "MPEG, \"1\"\nSTREAMMODE, \"0\"\nAUDIO, \"off\"\n");
  // RTSPMODE without a port is enough to pass for new firmware, which is why the session request
  // below carries "mpeg4" and not "mpeg-4".
  m_cam.Getdata("req=RTSPMODE&RTSPPORT", "RTSPMODE,1\r\n");
  m_cam.Getdata("req=RTSPMODE", "RTSPMODE,1\r\n");
  m_cam.Getdata("req=RTSPPORT", "RTSPPORT," + std::to_string(server.Port()) + "\r\n");
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, "WV-NS202", COMPRESS_MPEG4, LITE_PROTOCOL_TCP));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 6; }, 20000));
  const std::vector<int> types = RecordedTypes(0);
  EXPECT_NE(types.end(), std::find(types.begin(), types.end(), kPACKET_TYPE_I));
  EXPECT_NE(types.end(), std::find(types.begin(), types.end(), kPACKET_TYPE_P));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  // With the stream coming over RTSP and audio off, neither of the camera's own stream pages may
  // be asked.
  EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/jpeg"));
  EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/audio"));
  EXPECT_EQ(0u, m_cam.LogOf("/cgi-bin/getuid").at(0).target.find("/cgi-bin/getuid?FILE=2&vcodec=mpeg4&page="));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

// The clip over and over, about three seconds of it.
std::vector<std::string> Repeated(const RtpClip& clip, bool h264) {
  std::vector<std::string> out;
  // Runs on through all rounds. Restarting it would repeat sequence numbers, and a receiver could
  // take the later rounds for old packets.
  uint16_t seq = 1;
  const size_t count = clip.pictures.size();
  for (int round = 0; round < 6; ++round) {
    const std::vector<std::string> d =
        h264 ? H264Datagrams(clip, 0, count, &seq) : Mpeg4Datagrams(clip, 0, count, &seq);
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

TEST_F(PanasonicProRegisteredTest, H264AndMpeg4OverTheCamerasOwnRtp) {
  struct Case {
    long ch;
    const char* model;
    eCompressType format;
    const char* setdata;
    const char* path;
    const char* mode;
  } const cases[] = {
      {0, "WV-NP502", COMPRESS_H264, "H264, \"1\"\nSTREAMMODE, \"1\"\nAUDIO, \"inout\"\n", "/cgi-bin/h264",
       "mode=h264"},
      {1, "WV-NS202", COMPRESS_MPEG4, "MPEG, \"1\"\nSTREAMMODE, \"0\"\nAUDIO, \"inout\"\n", "/cgi-bin/mpeg4",
       "mode=mpeg4"},
  };
  std::vector<std::string> audio;
  // 150 packets at 20 ms apart are 3 s of audio, about as long as the repeated video clip.
  for (uint16_t n = 0; n < 150; ++n) audio.push_back(Rtp(n, true, std::string(160, '\x55')));
  // Set once for both cases: clearing the log between them leaves the camera's answers alone.
  // "my_port" is the query field in which the recorder announces its receiving port.
  m_cam.SendRtpToAnnouncedPort("/cgi-bin/audio", "my_port", audio, 20);
  CIPCamMonitor* monitor = m_harness.Monitor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RtpClip clip;
    ASSERT_TRUE(c.format == COMPRESS_H264 ? MakeH264Clip(m_root.Dir(), 15, &clip)
                                          : MakeMpeg4Clip(m_root.Dir(), 15, &clip))
        << "ffmpeg needed";
    m_cam.ClearLog();
    m_cam.Page("/cgi-bin/setdata", c.setdata);
    // The settings page and the sender must be in place before Create, because the connect reads
    // the one and triggers the other.
    m_cam.SendRtpToAnnouncedPort(c.path, "my_port", Repeated(clip, c.format == COMPRESS_H264), 5);
    Create(c.ch, Record(c.ch, c.model, c.format));
    // The live pool keeps the pictures since the last key picture.
    auto has = [&](int type) {
      const std::vector<int> types = RecordedTypes(c.ch);
      return std::find(types.begin(), types.end(), type) != types.end();
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
          // All conditions have to hold in one poll. Right after a key picture the pool has no P
          // picture yet, so a single look could miss it; the call count shows that recording keeps
          // going.
          return camkittest::g_recordCalls[c.ch].load() >= 20 && has(kPACKET_TYPE_I) && has(kPACKET_TYPE_P) &&
                 !RecordedTypes(c.ch, true).empty();
        },
        20000));
    EXPECT_EQ(kPACKET_TYPE_AG726_32, RecordedTypes(c.ch, true)[0]);
    EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(c.ch) == qvCamConnected; }, 10000));
    EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/jpeg"));

    // The keep-alive every 30 s of the recorder's clock; the stop request
    // when the camera goes.
    auto kept = [&] {
      size_t n = 0;
      for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/keep_alive")) n += r.query.find(c.mode) != std::string::npos;
      return n;
    };
    const size_t before = kept();
    m_clock.Advance(30001);
    EXPECT_TRUE(WaitUntil([&] { return kept() > before; }, 5000));
    ASSERT_TRUE(monitor->DestroyIPCam(c.ch, TRUE));
    // Read without a wait, so the stop request must have reached the camera by the time
    // DestroyIPCam returns. The port number differs from run to run, hence the prefix comparison.
    const std::vector<FakeRequest> asked = m_cam.LogOf(c.path);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(0u, asked.back().query.find("connect=stop&protocol=rtp&UID=4321&my_port="));
  }
}

}  // namespace
}  // namespace panasonicprotest
