// The StarDot receivers, input poller and driver against the fake camera.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/StarDot/StarDotFake.h"
#include "IPCamNAS/StarDot/StarDotIOHandler.h"
#include "IPCamNAS/StarDot/StarDotIPCam.h"
#include "IPCamNAS/StarDot/StarDotReceivers.h"
#include "IPCamNAS/StarDot/StarDotSubStreamReceiver.h"
#include "base/QvClock.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace stardottest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Runs the MJPEG, H.264 and thumbnail receivers, the I/O poller and the driver against a fake
// camera on loopback. Two records are compared with what is expected: the request texts the camera
// logged and the events the callbacks left in the shared recorder. A test scripts the camera
// first, connects, waits with a deadline for a count or an event, and then disconnects. Waiting
// first matters because the receivers work beside the test, so a check straight after Connect
// could run before anything was sent.
class StarDotTest : public ::testing::Test {
 protected:
  // The static pointer is set once the members exist and cleared in the destructor body, which
  // runs before m_events is destroyed. Being static, it serves one fixture at a time.
  StarDotTest() { CCallbackRecorder::s_current = &m_events; }
  ~StarDotTest() override { CCallbackRecorder::s_current = nullptr; }
  // Returns what follows the prefix, in recorded order: "motion:1" asked with "motion:" gives "1".
  // The match must be at the start of the event, so "cif:" does not pick up "qcif:" entries.
  std::vector<std::string> Of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }

  // Members are destroyed in reverse order, so the test root and the shortened timings outlast the
  // camera that is declared after them.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CStarDotFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(StarDotTest, MjpegRequestsAndMotionMarks) {
  // Connect counts channels from 1 and the request from 0, so channel 2 asks for "?1". A rate of
  // -1 drops the fps field while 0 is sent as "fps=0", and an empty login drops the Authorization
  // line.
  const struct {
    long channel, rate;
    const char* auth;
    const char* expected;
  } kCases[] = {
      {2, 15, "QUJD", "GET /nph-mjpeg.cgi?1&fps=15 HTTP/1.0\r\nAuthorization: Basic QUJD\r\n\r\n"},
      {2, -1, "", "GET /nph-mjpeg.cgi?1 HTTP/1.0\r\n\r\n"},
      {1, 0, "", "GET /nph-mjpeg.cgi?0&fps=0 HTTP/1.0\r\n\r\n"},
  };
  m_cam.PushJpegs({MarkedJpeg(100, 0)}, 10, false);
  for (const auto& c : kCases) {
    // An empty log makes at(0) the first request of this case and not one left by the case before.
    m_cam.ClearLog();
    CStarDotMjpegReceiver r;
    ASSERT_TRUE(r.Connect("127.0.0.1", c.auth, m_cam.Port(), c.channel, 4096, CCallbackRecorder::Data, &m_events,
                          CCallbackRecorder::Motion, 1, c.rate, FALSE));
    ASSERT_TRUE(m_cam.WaitCount("/nph-mjpeg.cgi", 1, 5000));
    r.Disconnect();
    EXPECT_EQ(m_cam.Log().at(0).raw, c.expected);
  }
  // Channel 0 asks nothing.
  m_cam.ClearLog();
  CStarDotMjpegReceiver none;
  ASSERT_TRUE(none.Connect("127.0.0.1", "", m_cam.Port(), 0, 4096, CCallbackRecorder::Data, &m_events,
                           CCallbackRecorder::Motion, 1, -1, FALSE));
  // A request that must not come cannot be waited for, so the test gives it a fixed time to show
  // up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  none.Disconnect();
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(StarDotTest, MotionOnAtTheMarkAndOffHalfASecondAfterTheLast) {
  // A 1 at offset 20 is motion; a second mark later in the picture is not
  // looked at; a mark within the last 40 bytes neither.
  std::string secondMark = MarkedJpeg(200, 0);
  // The eight bytes are the mark's start, from its FF EA to "SDM0". They replace ten, so the
  // picture shrinks to 198 bytes. The flag at 120 is offset 20 of the mark at 100, which would
  // count as motion in the first mark.
  secondMark.replace(100, 10, MarkedJpeg(10, 0).substr(2, 8));
  secondMark[120] = 1;
  // The picture has 60 bytes, so a mark at 30 leaves 30 behind it, fewer than 40. Its flag at 40
  // is offset 10, inside the flag range, so the mark's place is the reason it is passed over.
  std::string lateMark = "\xFF\xD8" + std::string(58, '\0');
  lateMark.replace(30, 8, MarkedJpeg(10, 0).substr(2, 8));
  lateMark[40] = 1;
  // Starts at the present reading so that time does not jump when the override takes effect. Both
  // are declared before the receiver and so outlive it.
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride use(&clock);
  m_cam.Stream("/nph-mjpeg.cgi", [&](const FakeRequest&, camkittest::CFakeConn& conn) {
    if (!conn.Send("HTTP/1.0 200 OK\r\n\r\n")) return;
    const std::vector<std::string> parts = {MarkedJpeg(100, 20), MarkedJpeg(100, 0), secondMark, lateMark};
    for (const std::string& p : parts) {
      if (!conn.Send("--b\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(p.size()) + "\r\n\r\n" + p +
                     "\r\n"))
        return;
      // One part per step of the test's clock.
      conn.Pause(150);
    }
    conn.Pause(60000);
  });
  CStarDotMjpegReceiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", "", m_cam.Port(), 1, 4096, CCallbackRecorder::Data, &m_events,
                        CCallbackRecorder::Motion, 1, -1, FALSE));
  // The clock may move only after the mark has been seen, or the 400 and 501 ms below would be
  // counted from the wrong moment.
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("motion:1"); }));
  clock.Advance(400);  // the next part comes 400 ms after the mark: still on
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 2; }));
  clock.Advance(101);  // the third, 501 ms after: off
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 4; }));
  r.Disconnect();
  // A mark read in the fourth picture would add another "1" after the "0".
  EXPECT_EQ(Of("motion:"), (std::vector<std::string>{"1", "0"}));
}

TEST_F(StarDotTest, FiveFailuresInARowEndTheMjpegReceiver) {
  camkittest::FakeFault refuse;
  refuse.refuse = true;
  m_cam.SetFault("/nph-mjpeg.cgi", refuse);
  CStarDotMjpegReceiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", "", m_cam.Port(), 1, 4096, CCallbackRecorder::Data, &m_events,
                        CCallbackRecorder::Motion, 1, -1, FALSE));
  ASSERT_TRUE(m_cam.WaitCount("/nph-mjpeg.cgi", 5, 5000));
  // Leaves time for a sixth request, so that the exact count below shows the receiver has stopped
  // and is not merely between two tries.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  r.Disconnect();
  EXPECT_EQ(m_cam.CountOf("/nph-mjpeg.cgi"), 5u);
}

TEST_F(StarDotTest, H264PartsCutAtTheirBoundariesWithoutSei) {
  // The explicit length is needed because the text begins with zero bytes; without it the string
  // would be empty. The fifth byte is the NAL header: 65 is an IDR slice, 06 SEI and 41 a non-IDR
  // slice.
  const std::string idr = std::string("\x00\x00\x00\x01\x65", 5) + std::string(1500, 'i');
  const std::string sei = std::string("\x00\x00\x00\x01\x06", 5) + std::string(700, 's');
  const std::string p = std::string("\x00\x00\x00\x01\x41\x9a", 6) + std::string(900, 'p');
  m_cam.PushH264({idr, sei, p}, 5, true);
  CStarDotH264Receiver r;
  ASSERT_TRUE(r.Connect("127.0.0.1", "", m_cam.Port(), 1, 2000, CCallbackRecorder::Data, &m_events,
                        CCallbackRecorder::Motion, 1, FALSE));
  // Each round yields two frames once the SEI is dropped, so six frames span three rounds and also
  // cover the cut from the last part back to the first.
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 6; }));
  r.Disconnect();
  for (const std::string& f : Of("frame:")) {
    EXPECT_NE(f[4], '\x06');
    // Whole-string equality also catches boundary or header bytes left on a frame. The size is
    // printed because the content is binary.
    EXPECT_TRUE(f == idr || f == p) << f.size();
  }
}

TEST_F(StarDotTest, ThumbnailsFeedEveryPictureAndEveryThird) {
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("\xFF\xD8" + std::string(static_cast<size_t>(i), 't'));
  m_cam.PushJpegs(ten, 5, false);
  CStarDotSubStreamReceiver r;
  ASSERT_TRUE(r.Connect(3, "127.0.0.1", "QUJD", m_cam.Port(), 2, 4096, CCallbackRecorder::Qcif, CCallbackRecorder::Cif,
                        &m_events));
  ASSERT_TRUE(WaitUntil([&] { return Of("qcif:").size() == 10; }));
  r.Disconnect();
  // The events carry sizes, and picture i has i + 2 bytes: 3, 6, 9 and 12 are pictures 1, 4, 7 and
  // 10. Every third therefore counts from the first.
  EXPECT_EQ(Of("cif:"), (std::vector<std::string>{"3", "6", "9", "12"}));
  EXPECT_EQ(m_cam.LogOf("/nph-mjpeg.cgi").at(0).raw,
            "GET /nph-mjpeg.cgi?thumb&fps=3 HTTP/1.0\r\nAuthorization: Basic QUJD\r\n\r\n");
}

TEST_F(StarDotTest, IoPollerReadsTriggersAndTheOutput) {
  m_cam.Io("trigger1=0\r\ntrigger2=1\r\ntrigger3=0\r\nio=1\r\n");
  CStarDotIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(3, 1));
  // Inputs are reported inverted, trigger1 in the lowest bit: triggers 1 and 3 read 0 and give 1 +
  // 4 = 5. The output reads 1 and is reported as 0.
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:5/0"); }));
  io.Release();
  m_events.Clear();
  m_cam.Io("nothing\r\n");
  ASSERT_TRUE(io.Create(2, 0));
  // With no trigger lines in the reply both inputs are reported set, 1 + 2 = 3.
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:3/0"); }));
  io.Release();
}

TEST_F(StarDotTest, DriverConnectsByTheSavedFormat) {
  m_cam.Info("resolutions", "0,640,480\r\n");
  m_cam.Info("resolutions&api=2", "0,1280,15,720\r\n1,640,30,480\r\n");
  m_cam.Admin("quality=87\r\nresolution=1\r\nh264_framerate=10\r\n");
  m_cam.Io("trigger1=1\r\n");
  m_cam.PushJpegs({MarkedJpeg(100, 0)}, 20, true);
  m_cam.PushH264({std::string("\x00\x00\x00\x01\x65", 5) + std::string(3000, 'i')}, 20, true);
  // The video server streams MJPEG without a rate, whatever is saved.
  LITE_CONNECT_PARAM server = camkittest::LoopbackCamera("SD-EXP2", m_cam.Port(), LITE_MANUFACTORER_STARDOT);
  CAMERA_VIDEO_PARAM saved;
  saved.VideoFormatValue = COMPRESS_H264;
  saved.FramerateValue = "30";
  CAMERA_PARAM_INI flags{TRUE, FALSE, TRUE, FALSE, FALSE};
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&server, &saved, &flags));
  CStarDotIPCam d;
  ASSERT_TRUE(d.OnConnect(&server));
  ASSERT_TRUE(m_cam.WaitCount("/nph-mjpeg.cgi", 1, 5000));
  EXPECT_EQ(m_cam.LogOf("/nph-mjpeg.cgi").at(0).target, "/nph-mjpeg.cgi?0");
  // Connecting: the connect asks nothing. Its own pages are counted: the
  // stream receiver and the I/O poller go on asking beside it.
  const auto connectPages = [&] { return m_cam.CountOf("/info.cgi") + m_cam.CountOf("/admin.cgi"); };
  const size_t asked = connectPages();
  EXPECT_TRUE(d.OnConnect(&server));
  EXPECT_EQ(connectPages(), asked);
  d.OnDisconnect();

  LITE_CONNECT_PARAM h = camkittest::LoopbackCamera("SDH-300", m_cam.Port(), LITE_MANUFACTORER_STARDOT);
  h.ID = 1;
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&h, &saved, &flags));
  CStarDotIPCam hd;
  ASSERT_TRUE(hd.OnConnect(&h));
  EXPECT_STREQ(hd.DefaultVideoFormat(), "h264");
  ASSERT_TRUE(m_cam.WaitCount("/nph-h264.cgi", 1, 5000));
  ASSERT_TRUE(m_cam.WaitCount("/io.cgi", 1, 5000));
  hd.OnDisconnect();
  CAMERA_VIDEO_PARAM now;
  CAMERA_PARAM_INI all{TRUE, TRUE, TRUE, TRUE, FALSE};
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&h, &now, &all));
  // This 90 is not the saved camera value 87 stepped down, which gives 80 for an MJPEG camera; the
  // reply here has no h264_quality. The rate is the camera's 10 doubled, replacing the saved 30,
  // and resolution 1 is the line "1,640,30,480" without its highest rate.
  EXPECT_EQ(std::string(now.QualityValue.c_str()), "90");
  EXPECT_EQ(std::string(now.FramerateValue.c_str()), "20");
  EXPECT_EQ(std::string(now.ResolutionValue.c_str()), "640 480");

  LITE_CONNECT_PARAM bad = camkittest::LoopbackCamera("SD-130x", m_cam.Port(), LITE_MANUFACTORER_STARDOT);
  CStarDotIPCam unknown;
  EXPECT_FALSE(unknown.OnConnect(&bad));
  EXPECT_EQ(unknown.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(CStarDotIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_STREQ(unknown.GetPresetName(16), "");
}

}  // namespace
}  // namespace stardottest
