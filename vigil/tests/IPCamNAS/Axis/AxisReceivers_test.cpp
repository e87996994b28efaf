// The Axis receivers against the fake camera: the MJPEG main and
// sub-streams (requests, part filter, throttle, lengths), the audio blocks
// and their reconnect spacing, the motion windows and levels, and the I/O
// poller's requests, words and back-off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Axis/AxisEvents.h"
#include "IPCamNAS/Axis/AxisFake.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "IPCamNAS/Axis/AxisReceivers.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace axistest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

class AxisReceiverTest : public ::testing::Test {
 protected:
  AxisReceiverTest() { CCallbackRecorder::s_current = &m_events; }
  ~AxisReceiverTest() override { CCallbackRecorder::s_current = nullptr; }
  std::vector<std::string> Frames() {
    std::vector<std::string> frames;
    for (const std::string& e : m_events.Events()) {
      if (e.rfind("frame:", 0) == 0) frames.push_back(e.substr(6));
    }
    return frames;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAxisFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(AxisReceiverTest, MainStreamDeliversEveryJpegPart) {
  m_cam.Push("/mjpg/2/video.mjpg",
             {CAxisFakeCamera::Part("image/jpeg", "pic-1"), CAxisFakeCamera::Part("text/plain", "skip me"),
              CAxisFakeCamera::Part("image/jpeg", "pic-2")},
             5, false);
  CAxisMjpgReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 2, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 2; }));
  EXPECT_EQ(Frames(), (std::vector<std::string>{"pic-1", "pic-2"}));
  // One request line and the empty line: no credentials, no other header.
  EXPECT_EQ(m_cam.LogOf("/mjpg/2/video.mjpg").at(0).raw, "GET /mjpg/2/video.mjpg HTTP/1.0\r\n\r\n");
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 2, 1024, CCallbackRecorder::Data, &m_events));
  EXPECT_TRUE(r.Disconnect());
  EXPECT_TRUE(r.Disconnect());
}

TEST_F(AxisReceiverTest, BadPartsEndOrSkip) {
  // A picture past the cap is read and dropped; the stream goes on. A part
  // without a length ends it.
  const std::string big(kAxisMaxPicture + 1, 'b');
  m_cam.Push("/mjpg/1/video.mjpg",
             {CAxisFakeCamera::Part("image/jpeg", big), CAxisFakeCamera::Part("image/jpeg", "after-big"),
              CAxisFakeCamera::Part("image/jpeg", "no-length", ""), CAxisFakeCamera::Part("image/jpeg", "never")},
             5, false);
  CAxisMjpgReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return !Frames().empty(); }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Frames(), (std::vector<std::string>{"after-big"}));
  r.Disconnect();

  // Host and credentials must end within 128 bytes; the resolution within 32.
  const std::string host(128, 'h');
  EXPECT_FALSE(r.Connect(0, host.c_str(), "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, &m_events));
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data,
                         std::string(32, 'r').c_str(), &m_events));
}

TEST_F(AxisReceiverTest, SubStreamThrottleKeepsTheByteBudget) {
  const std::string picture(15000, 'p');
  m_cam.Push("/axis-cgi/mjpg/video.cgi", {CAxisFakeCamera::Part("image/jpeg", picture)}, 20, true);
  CAxisMjpgReceiver r;
  r.SetNeedAdjustFPS(TRUE);
  const uint64_t start = camkittest::NowMs();
  std::vector<uint64_t> times;
  std::mutex mutex;
  struct Ctx {
    std::vector<uint64_t>* times;
    std::mutex* mutex;
  } ctx{&times, &mutex};
  auto cb = [](BYTE*, int, BOOL, DWORD, LPVOID c) {
    Ctx* x = static_cast<Ctx*>(c);
    std::lock_guard<std::mutex> lock(*x->mutex);
    x->times->push_back(camkittest::NowMs());
  };
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "dXNlcjpwdw==", m_cam.Port(), 3, 1024, cb, "CIF", &ctx));
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  r.Disconnect();
  EXPECT_EQ(m_cam.LogOf("/axis-cgi/mjpg/video.cgi").at(0).target,
            "/axis-cgi/mjpg/video.cgi?camera=3&resolution=CIF&compression=50&fps=5");
  EXPECT_EQ(m_cam.LogOf("/axis-cgi/mjpg/video.cgi").at(0).Header("Authorization"), "Basic dXNlcjpwdw==");
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(times.size(), 2u);
  EXPECT_GT(times[0] - start, 1000u);  // none in the first second
  // 37,500 bytes a second for 15,000-byte pictures: one each 400 ms
  // (unthrottled they come every 20 ms). The interval is measured from the
  // loop's start, before the picture is read, so on a loaded machine two
  // deliveries may stand closer than that.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 250u) << i;
  EXPECT_LE(times.size(), 4u);
}

TEST_F(AxisReceiverTest, ThrottleOffOrOtherSizes) {
  m_cam.Push("/axis-cgi/mjpg/video.cgi", {CAxisFakeCamera::Part("image/jpeg", "small")}, 10, true);
  {
    CAxisMjpgReceiver r;  // throttle off: every picture at once
    ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, "QCIF", &m_events));
    EXPECT_TRUE(WaitUntil([&] { return Frames().size() >= 3; }, 900));
    r.Disconnect();
  }
  m_events.Clear();
  CAxisMjpgReceiver r;  // throttled at a size without a budget: nothing
  r.SetNeedAdjustFPS(TRUE);
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 1024, CCallbackRecorder::Data, "4CIF", &m_events));
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  r.Disconnect();
  EXPECT_TRUE(Frames().empty());
}

TEST_F(AxisReceiverTest, AudioBlocksAndReconnectSpacing) {
  CamTimings t = camkittest::ShortTimings();
  t.reconnectSpacingMs = 600;
  CCamTimingOverride timing(t);
  // Each connection carries 1,000 bytes and closes: two blocks each.
  m_cam.Stream("/axis-cgi/audio/receive.cgi", [](const FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send("HTTP/1.0 200 OK\r\nContent-Type: audio/basic\r\n\r\n" + std::string(1000, 'a'));
  });
  CAxisAudioReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 640, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(m_cam.WaitCount("/axis-cgi/audio/receive.cgi", 2, 5000));
  r.Disconnect();
  const std::vector<FakeRequest> log = m_cam.LogOf("/axis-cgi/audio/receive.cgi");
  EXPECT_EQ(log[0].target, "/axis-cgi/audio/receive.cgi?httptype=singlepart");
  // Spaced by the reconnect spacing, not the 5 ms retry pause; arrival
  // times lag the connects by a loaded machine's delay.
  EXPECT_GE(log[1].atMs - log[0].atMs, 400u);
  EXPECT_TRUE(m_events.Has("audio:" + std::string(CAxisAudioReceiver::kBlock, 'a')));
}

TEST_F(AxisReceiverTest, MotionWindowsOfTheChannel) {
  m_cam.SetParam("Motion.M0.ImageSource", "0");
  m_cam.SetParam("Motion.M1.ImageSource", "1");
  m_cam.SetParam("Motion.M2.ImageSource", "0");
  m_cam.Answer("/axis-cgi/operator/param.cgi", [this](const FakeRequest&) {
    std::string body;
    for (int i = 0; i < 3; ++i) {
      const std::string name = "Motion.M" + std::to_string(i) + ".ImageSource";
      body += "root." + name + "=" + m_cam.Param(name) + "\n";
    }
    return camkittest::HttpAnswer(200, "OK", body);
  });
  for (long channel : {1L, 2L}) {
    CAxisMDReceiver r;
    ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), channel, CCallbackRecorder::Motion, 7));
    r.Disconnect();
    ASSERT_TRUE(r.GetIsMotionRegion());
    EXPECT_EQ(r.IsMotionRegion(0), channel == 1);
    EXPECT_EQ(r.IsMotionRegion(1), channel == 2);
    EXPECT_EQ(r.IsMotionRegion(2), channel == 1);
    EXPECT_FALSE(r.IsMotionRegion(3));
  }

  bool windows[kAxisMotionWindows] = {};
  windows[0] = true;
  struct Case {
    const char* data;
    bool motion;
  } cases[] = {
      {"group=0;level=30;threshold=20;\r\n", true},
      {"group=0;level=19;threshold=20;\r\n", false},
      {"group=0;level=20;threshold=20;\r\n", true},
      {"group=1;level=99;threshold=1;\r\n", false},            // not a window of the channel
      {"group=0;level=30\r\ngroup=0;threshold=1\r\n", false},  // values from the window's own line only
      {"group=10;level=99;threshold=1;\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CAxisMDReceiver::PartHasMotion(c.data, windows), c.motion) << c.data;
}

TEST_F(AxisReceiverTest, MotionPartsReportAfterEachPart) {
  m_cam.Answer("/axis-cgi/operator/param.cgi", camkittest::HttpAnswer(200, "OK", "root.Motion.M0.ImageSource=0\n"));
  // Videosec models end their parts with their own boundary.
  for (int model : {0, 106}) {
    SCOPED_TRACE(model);
    m_events.Clear();
    m_cam.ClearLog();
    m_cam.Push("/axis-cgi/motion/motiondata.cgi",
               {CAxisFakeCamera::Part("text/plain", "group=0;level=50;threshold=20;\r\n"),
                CAxisFakeCamera::Part("text/plain", "group=0;level=5;threshold=20;\r\n")},
               20, true, model == 0 ? "--axismdb" : "--ipcammdb");
    CAxisMDReceiver r;
    ASSERT_TRUE(r.Connect(model, "127.0.0.1", "", m_cam.Port(), 1, CCallbackRecorder::Motion, 7));
    ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 4; }));
    r.Disconnect();
    EXPECT_EQ(m_events.Events()[0], "motion:1");
    EXPECT_EQ(m_events.Events()[1], "motion:0");
    EXPECT_EQ(m_events.Events()[2], "motion:1");
    // Every part has as many lines as the one before it but the first: the
    // window list is read at the start and for the first part only.
    EXPECT_EQ(m_cam.CountOf("/axis-cgi/operator/param.cgi"), 2u);
  }
}

TEST_F(AxisReceiverTest, IoPollerWordsRequestsAndBackOff) {
  m_cam.Answer("/axis-cgi/io/input.cgi",
               camkittest::HttpAnswer(200, "OK", "input1=1\r\ninput2=0\r\ninput3=1\r\ninput4=0\r\n"));
  m_cam.Answer("/axis-cgi/io/output.cgi", camkittest::HttpAnswer(200, "OK", "output1=0\r\noutput2=1\r\n"));
  {
    CAxisIOHandler io;
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    ASSERT_TRUE(io.Create(4, 2));
    ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }));
    io.Release();
  }
  EXPECT_EQ(m_events.Events()[0], "dio:5/2");
  EXPECT_EQ(m_cam.LogOf("/axis-cgi/io/input.cgi").at(0).target, "/axis-cgi/io/input.cgi?check=1,2,3,4");
  EXPECT_EQ(m_cam.LogOf("/axis-cgi/io/output.cgi").at(0).target, "/axis-cgi/io/output.cgi?check=1,2");

  // Inputs without outputs are polled but never reported; no inputs, no poller.
  m_events.Clear();
  m_cam.ClearLog();
  {
    CAxisIOHandler io;
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    EXPECT_FALSE(io.Create(0, 2));
    ASSERT_TRUE(io.Create(2, 0));
    ASSERT_TRUE(m_cam.WaitCount("/axis-cgi/io/input.cgi", 1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    io.Release();
  }
  EXPECT_EQ(m_events.Count(), 0u);

  // A failed read backs off to ioBackoffMs; a good one returns to ioPollMs.
  CamTimings t = camkittest::ShortTimings();
  t.ioPollMs = 50;
  t.ioBackoffMs = 1000;
  CCamTimingOverride timing(t);
  camkittest::FakeFault f;
  f.statusLine = "HTTP/1.0 500 Internal Server Error";
  f.times = 1;
  m_cam.SetFault("/axis-cgi/io/input.cgi", f);
  m_cam.ClearLog();
  CAxisIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(io.Create(1, 1));
  ASSERT_TRUE(m_cam.WaitCount("/axis-cgi/io/input.cgi", 3, 5000));
  io.Release();
  const std::vector<FakeRequest> log = m_cam.LogOf("/axis-cgi/io/input.cgi");
  EXPECT_GE(log[1].atMs - log[0].atMs, 800u);
  EXPECT_LT(log[2].atMs - log[1].atMs, 700u);
}

}  // namespace
}  // namespace axistest
