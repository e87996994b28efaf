// The PanasonicPro RTP receivers against the fake camera with ffmpeg-made
// streams: H.264 access units rebuilt from FU-A fragments and handed on from
// the second IDR picture, MPEG-4 pictures from the second header picture
// (with the early end of a picture whose marker was lost and the drop of one
// whose start was lost), motion data in the header extension, the requests
// by series, and the local ports; then the driver's RTP path without RTSP.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamRtp.h"
#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProH264Receiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCam.h"
#include "IPCamNAS/PanasonicPro/PanasonicProMpeg4Receiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProRtpMedia.h"
#include "base/Globals.h"
#include "base/QvClock.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/ShortTimings.h"

namespace panasonicprotest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;
using Strings = std::vector<std::string>;

// Sends encoded clips as RTP from a fake camera on the loopback address and compares what the
// receivers hand on with what was sent. The fixture owns the camera, the recorder behind the
// receivers' callbacks and a manual clock that tests move forward themselves. A test first tells
// the camera what to answer and then connects, because the start request names the port the media
// goes to. Frames and requests arrive while the test runs on, so it waits for them before
// comparing. Other tests send no media and look at the request texts, the choice of local ports
// and the driver's own use of the receivers.
const char kAuth[] = "YWRtaW46c2VjcmV0";

// A motion block with its one cell active, for a 4 x 4 grid: 24 bytes, six
// extension words.
std::string MotionBlock() {
  // The size has to stay a multiple of four: WithExtension writes size / 4 as the word count, here
  // 6, and then appends all the bytes. With 25 bytes the count would still be 6, and the spare
  // byte would be read as the start of the payload.
  std::string block(24, '\0');
  block[1] = 16;
  block[6] = 1;
  block[13] = 4;
  block[15] = 4;
  block[16 + 2 + 3] = 2;  // row 1, cell 2
  return block;
}

// Members are built in the order written and destroyed in reverse, so the clock outlives the
// override that points to it. Receivers are locals of the test bodies and are gone before the
// camera and the recorder they use.
class PanasonicProRtpTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the recorder exists when the static pointer is
  // set to it. The destructor body clears the pointer before the members go, so it does not
  // outlive the recorder.
  PanasonicProRtpTest() { CCallbackRecorder::s_current = &m_rec; }
  ~PanasonicProRtpTest() override { CCallbackRecorder::s_current = nullptr; }

  // Keeps the events that begin with the six characters of the frame prefix, in recorded order,
  // and cuts the prefix off. The rest may hold zero bytes, which std::string keeps, so the result
  // can be compared byte for byte with RtpClip::Expected.
  Strings Frames() {
    Strings out;
    for (const std::string& e : m_rec.Events()) {
      if (e.rfind("frame:", 0) == 0) out.push_back(e.substr(6));
    }
    return out;
  }
  Strings Targets(const std::string& path) {
    Strings out;
    for (const FakeRequest& r : m_cam.LogOf(path)) out.push_back(r.target);
    return out;
  }

  // Past the recorder's first half second: motion may be reported at once.
  CQvManualClock m_clock{camkittest::MonotonicForMsCount(10000)};
  // Has to follow m_clock, whose address it takes.
  CQvClockOverride m_useClock{&m_clock};
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicProFakeCamera m_cam;
  CCallbackRecorder m_rec;
  // One area is switched on, with limits 0 to 1 in both pairs, so the active cell of MotionBlock
  // lies inside it. The other three are all zero.
  PanasonicProVMDArea m_areas[4] = {{TRUE, 0.0f, 1.0f, 0.0f, 1.0f}, {}, {}, {}};
};

// With a key picture every fifth, the IDR pictures of the 15 are 0, 5 and 10, so output is
// expected from picture 5 on: ten frames. The motion block goes into a freshly built last
// datagram, because WithExtension inserts behind the first 12 bytes. Applied to a datagram that
// already has an extension, it would leave the old one in the payload.
TEST_F(PanasonicProRtpTest, H264FromTheSecondIdrWithMotionInTheExtension) {
  RtpClip clip;
  ASSERT_TRUE(MakeH264Clip(m_root.Dir(), 15, &clip)) << "ffmpeg with libx264 needed";
  // The slice closes a picture's list of units, so back() is the IDR slice. A slice of 2500 bytes,
  // for example, gives three fragments starting at bytes 1, 1001 and 2001; byte 0 travels in the
  // two FU-A bytes instead.
  ASSERT_GT(clip.pictures[0].back().size(), 1000u);  // the IDR goes as FU-A fragments
  uint16_t seq = 1;
  std::vector<std::string> datagrams;
  for (const std::string& d : H264Datagrams(clip, 0, 15, &seq)) {
    // Every datagram carries a one-word extension: the payload at byte 20.
    datagrams.push_back(WithExtension(d, std::string(4, '\0')));
    // True once: the two extra datagrams take the size from 3 to 5, and the next push makes it 6.
    if (datagrams.size() == 3) {
      // Dropped: too short for its header, an FU-A payload of one byte.
      datagrams.push_back("\x90\x60\x00\x01\x00");
      // 0x7C & 0x1F is 28, the FU-A type, but the byte that should carry the start and end bits is
      // absent. The number seq is used without being advanced, so it is still free for the
      // datagrams built next.
      datagrams.push_back(Rtp(seq, false, "\x7C"));
    }
  }
  // Motion data in the extension of a datagram of the last picture.
  datagrams.back() = WithExtension(H264Datagrams(clip, 14, 15, &seq).back(), MotionBlock());
  // Must be in place before Connect, whose start request carries my_port.
  m_cam.SendRtpToAnnouncedPort("/cgi-bin/h264", "my_port", datagrams, 2);

  CPanasonicProH264Receiver r;
  r.SetModelSeries(PanasonicPro_Series_WV_New);
  r.SetModelIsVideoServer(false);
  r.SetVMDArea(m_areas);
  // The 4321 given here must come back as UID in the start and stop requests.
  ASSERT_TRUE(r.Connect(PanasonicProGetModelIndex("WV-NS202"), "127.0.0.1", kAuth, m_cam.Port(), 1, 1966080, 4321,
                        CCallbackRecorder::Data, &m_rec, CCallbackRecorder::Motion, 5));
  // Waits for both conditions, as the motion data travels with the last picture. The comparison of
  // the whole list then also catches a frame too many.
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 10 && m_rec.Has("motion:1"); }, 10000));
  Strings expected;
  for (size_t n = 5; n < 15; ++n) expected.push_back(clip.Expected(n, true));
  EXPECT_EQ(expected, Frames());
  // The rebuilt IDR unit: one start code, then F, NRI and type 5.
  const std::string& idr = clip.pictures[5].back();
  // Counted from the end of the frame, because the parameter sets repeated at a key picture stand
  // before the IDR unit.
  EXPECT_EQ(std::string("\0\0\0\1", 4) + idr, Frames()[0].substr(Frames()[0].size() - idr.size() - 4));

  const FakeRequest start = m_cam.LogOf("/cgi-bin/h264").at(0);
  EXPECT_EQ("/cgi-bin/h264?connect=start&protocol=rtp&UID=4321&my_port=" + std::to_string(r.MyPort()), start.target);
  EXPECT_EQ("HTTP/1.1", start.version);
  EXPECT_EQ("127.0.0.1:" + std::to_string(m_cam.Port()), start.Header("Host"));
  EXPECT_EQ(std::string("Basic ") + kAuth, start.Header("Authorization"));
  // The stop request must be in the log once Disconnect returns, as nothing waits for it. MyPort()
  // is read after that, so the receiver has to keep its port number past the disconnect.
  EXPECT_TRUE(r.Disconnect());
  EXPECT_EQ("/cgi-bin/h264?connect=stop&protocol=rtp&UID=4321&my_port=" + std::to_string(r.MyPort()),
            Targets("/cgi-bin/h264").back());
}

// The header pictures are 0 and 5. Pictures 0, 1, 3 and 4 are not expected, but picture 2 is,
// although it comes before picture 5, because the start of picture 3 ends it. Picture 7 is missing
// its start, which leaves 2, 5, 6, 8 and 9.
TEST_F(PanasonicProRtpTest, Mpeg4FromTheSecondHeaderPicture) {
  RtpClip clip;
  ASSERT_TRUE(MakeMpeg4Clip(m_root.Dir(), 10, &clip)) << "ffmpeg needed";
  // A picture of one piece would vanish entirely when its first piece is erased. With 1200 bytes,
  // for example, there are three pieces, and the last two still reach the receiver without a
  // start.
  ASSERT_GT(clip.pictures[7][0].size(), 500u);  // picture 7 goes in pieces
  uint16_t seq = 1;
  std::vector<std::string> datagrams;
  for (size_t n = 0; n < 10; ++n) {
    // One call per picture keeps its datagrams apart for the changes below, while the shared seq
    // keeps the numbers running on. The marker is the top bit of byte 1: 0xE0 (marker and type 96)
    // becomes 0x60.
    std::vector<std::string> picture = Mpeg4Datagrams(clip, n, n + 1, &seq);
    // Picture 2 loses its marker: the next picture's start ends it. Picture
    // 7 loses its first piece: it is dropped.
    if (n == 2) picture.back()[1] = static_cast<char>(picture.back()[1] & 0x7F);
    // The numbers were given out before this, so the erased piece leaves a gap in the sequence.
    if (n == 7) picture.erase(picture.begin());
    datagrams.insert(datagrams.end(), picture.begin(), picture.end());
  }
  m_cam.SendRtpToAnnouncedPort("/cgi-bin/mpeg4", "my_port", datagrams, 2);

  CPanasonicProMpeg4Receiver r;
  r.SetModelSeries(PanasonicPro_Series_WV_New);
  r.SetModelIsVideoServer(false);
  r.SetVMDArea(m_areas);
  ASSERT_TRUE(r.Connect(PanasonicProGetModelIndex("WV-NS202"), "127.0.0.1", "", m_cam.Port(), 1, 1966080, 77,
                        CCallbackRecorder::Data, &m_rec, CCallbackRecorder::Motion, 5));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 5; }, 10000));
  // Gives a sixth frame time to show up, so that the comparison can fail on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ((Strings{clip.Expected(2, false), clip.Expected(5, false), clip.Expected(6, false), clip.Expected(8, false),
                     clip.Expected(9, false)}),
            Frames());
  const FakeRequest start = m_cam.LogOf("/cgi-bin/mpeg4").at(0);
  EXPECT_EQ("/cgi-bin/mpeg4?connect=start&protocol=rtp&UID=77&my_port=" + std::to_string(r.MyPort()), start.target);
  // Connect was given an empty authorization, so the header must be absent rather than empty.
  EXPECT_FALSE(start.HasHeader("Authorization"));
  EXPECT_TRUE(r.Disconnect());
}

// The start, keep-alive and stop requests of each receiver, by model.
TEST_F(PanasonicProRtpTest, RequestsBySeriesAndModel) {
  for (const char* path : {"/cgi-bin/mpeg4", "/cgi-bin/mpeg4_conn", "/cgi-bin/h264"}) {
    m_cam.Answer(path, camkittest::HttpAnswer(200, "OK", ""));
  }
  // All rows use UID 9, so the port is what tells requests of the same path apart. The channel is
  // expected as ch= in the two WJ rows alone.
  struct Case {
    const char* model;
    bool h264;
    long channel;
    const char* start;      // %d: the receiver's port
    const char* keepAlive;  // "": none
    const char* stop;
  } const cases[] = {
      {"WJ-NT314", false, 3, "/cgi-bin/mpeg4?connect=start&protocol=rtp&UID=9&my_port=%d&ch=3",
       "/cgi-bin/keep_alive?mode=mpeg4&protocol=rtp&UID=9&ch=3",
       "/cgi-bin/mpeg4?connect=stop&protocol=rtp&UID=9&my_port=%d&ch=3"},
      {"WV-NM100", false, 1, "/cgi-bin/mpeg4_conn?my_port=%d&connect=PLAY", "/cgi-bin/keep_alive?Port=%d",
       "/cgi-bin/mpeg4_conn?my_port=%d&connect=STOP"},
      {"WV-NS324", false, 1, "/cgi-bin/mpeg4?connect=start&protocol=rtp&UID=9&my_port=%d", "",
       "/cgi-bin/mpeg4?connect=stop&protocol=rtp&UID=9&my_port=%d"},
      {"WV-NP472", true, 1, "/cgi-bin/h264?connect=start&protocol=rtp&UID=9&my_port=%d",
       "/cgi-bin/keep_alive?mode=h264&protocol=rtp&UID=9", "/cgi-bin/h264?connect=stop&protocol=rtp&UID=9&my_port=%d"},
      {"WJ-NT304", true, 2, "/cgi-bin/h264?connect=start&protocol=rtp&UID=9&my_port=%d&ch=2",
       "/cgi-bin/keep_alive?mode=h264&protocol=rtp&UID=9&ch=2",
       "/cgi-bin/h264?connect=stop&protocol=rtp&UID=9&my_port=%d&ch=2"},
  };
  // Formats without %d are fine here: snprintf ignores arguments the format does not use.
  auto withPort = [](const char* format, int port) {
    char text[160];
    snprintf(text, sizeof(text), format, port);
    return std::string(text);
  };
  // Held by pointer, so that a growing vector does not move a receiver that is already running.
  std::vector<std::unique_ptr<CPanasonicProMpeg4Receiver>> mpeg4;
  std::vector<std::unique_ptr<CPanasonicProH264Receiver>> h264;
  std::vector<int> ports;
  Strings starts, keepAlives, stops;
  for (const Case& c : cases) {
    const int model = PanasonicProGetModelIndex(c.model);
    const bool server = sm_PanasonicProModelParam[model].IsVideoServer != FALSE;
    if (c.h264) {
      h264.emplace_back(new CPanasonicProH264Receiver);
      h264.back()->SetModelIsVideoServer(server);
      ASSERT_TRUE(
          h264.back()->Connect(model, "127.0.0.1", "", m_cam.Port(), c.channel, 4096, 9, nullptr, nullptr, nullptr, 0));
      ports.push_back(h264.back()->MyPort());
    } else {
      mpeg4.emplace_back(new CPanasonicProMpeg4Receiver);
      mpeg4.back()->SetModelIsVideoServer(server);
      ASSERT_TRUE(mpeg4.back()->Connect(model, "127.0.0.1", "", m_cam.Port(), c.channel, 4096, 9, nullptr, nullptr,
                                        nullptr, 0));
      ports.push_back(mpeg4.back()->MyPort());
    }
    starts.push_back(withPort(c.start, ports.back()));
    if (c.keepAlive[0] != '\0') keepAlives.push_back(withPort(c.keepAlive, ports.back()));
    stops.push_back(withPort(c.stop, ports.back()));
  }
  // The receivers run side by side and their requests may be logged in any order, so both sides
  // are sorted before comparing.
  auto sorted = [](Strings s) {
    std::sort(s.begin(), s.end());
    return s;
  };
  // The search is case sensitive: WV-NM100 sends PLAY and STOP where the others send connect=start
  // and connect=stop, hence two searches for each phase.
  auto logged = [&](const char* word) {
    Strings out;
    for (const FakeRequest& r : m_cam.Log()) {
      if (r.target.find(word) != std::string::npos) out.push_back(r.target);
    }
    return sorted(out);
  };
  ASSERT_TRUE(WaitUntil([&] { return logged("PLAY").size() + logged("connect=start").size() == starts.size(); }));
  Strings started = logged("connect=start");
  for (const std::string& s : logged("PLAY")) started.push_back(s);
  EXPECT_EQ(sorted(starts), sorted(started));
  // Moves the manual clock just past 30 seconds, after all five starts are logged. Four
  // keep-alives are due, as the WV-NS324 row has none.
  m_clock.Advance(30001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/keep_alive", keepAlives.size(), 5000));
  // Leaves time for an unwanted fifth keep-alive to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sorted(keepAlives), sorted(Targets("/cgi-bin/keep_alive")));
  for (auto& r : mpeg4) EXPECT_TRUE(r->Disconnect());
  for (auto& r : h264) EXPECT_TRUE(r->Disconnect());
  Strings stopped = logged("connect=stop");
  for (const std::string& s : logged("STOP")) stopped.push_back(s);
  EXPECT_EQ(sorted(stops), sorted(stopped));
}

TEST_F(PanasonicProRtpTest, PortsFromTheCounterSkippingTakenOnes) {
  m_cam.Answer("/cgi-bin/mpeg4", camkittest::HttpAnswer(200, "OK", ""));
  CCamPortCounter& ports = CPanasonicProMpeg4Receiver::Ports();
  // Zero makes the counter choose its own starting point; the checks below allow 10000 to 14095,
  // which is 4096 ports.
  ports.SetNext(0);
  CPanasonicProMpeg4Receiver first, second;
  const int model = PanasonicProGetModelIndex("WV-NS202");
  ASSERT_TRUE(first.Connect(model, "127.0.0.1", "", m_cam.Port(), 1, 4096, 1, nullptr, nullptr, nullptr, 0));
  EXPECT_GE(first.MyPort(), 10000);
  EXPECT_LE(first.MyPort(), 14095);
  // The next receiver tries the next port; one bound elsewhere (here, or
  // by another test program) is passed over.
  const int next = ports.Next();
  EXPECT_EQ(first.MyPort() + 1, next);
  // Holds the port until the test ends, so the second receiver cannot bind it and has to go on.
  camkittest::CFakeUdp taken("127.0.0.1", next);
  ASSERT_TRUE(second.Connect(model, "127.0.0.1", "", m_cam.Port(), 1, 4096, 1, nullptr, nullptr, nullptr, 0));
  EXPECT_GT(second.MyPort(), next);
  // The margin of 100 allows for further ports in use by other programs.
  EXPECT_LT(second.MyPort(), next + 100);
  EXPECT_TRUE(first.Disconnect());
  EXPECT_TRUE(second.Disconnect());

  // The H.264 receivers take the port counter the Panasonic family uses.
  int h264Next = 0;
  {
    // A counter still at zero gets a known start, so that the lower bound below means something.
    // The lock ends with the block, before Connect moves the same counter.
    CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
    if (g_PanasonicH264ClientPort == 0) g_PanasonicH264ClientPort = 12000;
    h264Next = g_PanasonicH264ClientPort;
  }
  m_cam.Answer("/cgi-bin/h264", camkittest::HttpAnswer(200, "OK", ""));
  CPanasonicProH264Receiver h264;
  ASSERT_TRUE(h264.Connect(model, "127.0.0.1", "", m_cam.Port(), 1, 4096, 1, nullptr, nullptr, nullptr, 0));
  EXPECT_GE(h264.MyPort(), h264Next);
  EXPECT_LT(h264.MyPort(), h264Next + 100);
  {
    CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
    EXPECT_EQ(h264.MyPort() + 1, g_PanasonicH264ClientPort);
  }
  EXPECT_TRUE(h264.Disconnect());
}

// Bind offers ports to the callback until it accepts one. From 65534 that gives 65534, 65535 and
// then 10000, as ports below 10000 are not used.
TEST(PanasonicProPortCounter, WrapsToTheFirstPortAfterTheLast) {
  CCamPortCounter counter(1);
  counter.SetNext(65534);
  EXPECT_EQ(65534, counter.Bind([](int) { return true; }));
  EXPECT_EQ(65535, counter.Bind([](int) { return true; }));
  EXPECT_EQ(10000, counter.Bind([](int) { return true; }));
  // Every port refused: none, after one round.
  int tried = 0;
  EXPECT_EQ(-1, counter.Bind([&](int) {
    ++tried;
    return false;
  }));
  // 55536 tries: the number of ports from 10000 to 65535.
  EXPECT_EQ(65536 - 10000, tried);
}

// Without RTSP the driver starts its own receiver with the session id, and
// the audio receiver over RTP beside it; a disconnect stops both.
TEST_F(PanasonicProRtpTest, DriverStartsItsOwnReceiversWithoutRtsp) {
  m_cam.Answer("/cgi-bin/mpeg4", camkittest::HttpAnswer(200, "OK", ""));
  m_cam.Answer("/cgi-bin/h264", camkittest::HttpAnswer(200, "OK", ""));
  m_cam.Answer("/cgi-bin/audio", camkittest::HttpAnswer(200, "OK", ""));
  struct Case {
    eCompressType stored;
    const char* setdata;
    const char* model;
    const char* path;
  } const cases[] = {
      {COMPRESS_MPEG4, "MPEG, \"1\"\nSTREAMMODE, \"0\"\nAUDIO, \"inout\"\n", "WV-NS202", "/cgi-bin/mpeg4"},
      {COMPRESS_H264, "H264, \"1\"\nSTREAMMODE, \"1\"\nAUDIO, \"inout\"\n", "WV-NP502", "/cgi-bin/h264"},
  };
  long id = 0;
  // The log is cleared for each case, so at(0) and the counts below concern this driver alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_cam.ClearLog();
    m_cam.Page("/cgi-bin/setdata", c.setdata);
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(c.model, m_cam.Port(), LITE_MANUFACTORER_PANASONICPRO);
    p.Brand = LITE_BRAND_PANASONIC;
    p.ID = id++;
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = c.stored;
    video.bEnableAudio = TRUE;
    // The first and last flags go with the two values set above, the format and the audio switch.
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
    CPanasonicProIPCam driver;
    ASSERT_TRUE(driver.OnConnect(&p));
    EXPECT_FALSE(driver.RtspRunning());
    ASSERT_TRUE(m_cam.WaitCount(c.path, 1, 5000));
    const int port = c.stored == COMPRESS_MPEG4 ? driver.Mpeg4Receiver().MyPort() : driver.H264Receiver().MyPort();
    EXPECT_EQ(std::string(c.path) + "?connect=start&protocol=rtp&UID=4321&my_port=" + std::to_string(port),
              Targets(c.path).at(0));
    ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/audio", 1, 5000));
    // Compared as a beginning, since the audio receiver adds its own port behind the UID.
    EXPECT_EQ(0u, Targets("/cgi-bin/audio").at(0).find("/cgi-bin/audio?connect=start&protocol=rtp&mode=in&UID=4321"));
    EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/jpeg"));
    EXPECT_TRUE(driver.OnDisconnect());
    EXPECT_EQ(std::string(c.path) + "?connect=stop&protocol=rtp&UID=4321&my_port=" + std::to_string(port),
              Targets(c.path).back());
  }
}

}  // namespace
}  // namespace panasonicprotest
