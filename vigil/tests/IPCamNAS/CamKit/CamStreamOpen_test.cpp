// Opening a camera stream: the request and the answer's head are one
// exchange, so each way a family opens its stream (the kit's stream
// receiver, the Orvel2 and Vivotek MJPEG readers) lets go of a camera that
// trickles its head within twice the receive wait, as of a silent one; the
// stream after a whole head is bounded per receive only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "IPCamNAS/Orvel2/Orvel2AcvsReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2MjpgReceiver.h"
#include "IPCamNAS/Vivotek/VivoMjpgReceiver.h"
#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "support/camkit/CallbackRecorder.h"

namespace {

using namespace orvel2test;
using CRecorder = camkittest::CCallbackRecorder;

void VivoPicture(BYTE*, int, BOOL, void* context) { static_cast<CRecorder*>(context)->Add("picture"); }

class CamStreamOpenTest : public ::testing::Test {
 protected:
  CamStreamOpenTest() { CRecorder::s_current = &m_rec; }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CRecorder m_rec;
};

TEST_F(CamStreamOpenTest, TrickledHeadsEndWithinTheExchangeBound) {
  const DWORD wait = CamTiming().recvMs;
  const int gap = static_cast<int>(wait * 3 / 10);
  const std::string multipart = "Content-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
  COrvel2H264Receiver h264;
  COrvel2MjpgReceiver orvel2Mjpeg;
  CVivoMjpgReceiver vivoMjpeg;
  struct Case {
    const char* name;
    const char* path;
    std::string trickled;  // after "HTTP/1.0 200 OK\r\n", a byte at a time
    std::function<bool(int port)> start;
    std::function<void()> stop;
  } cases[] = {
      {"kit stream receiver (Orvel2 H.264)", kAcvsH264, "Content-Type: video/ACVS-H264\r\n\r\n",
       [&](int port) { return h264.Connect(0, 1, "127.0.0.1", "", port, 1, 64, CRecorder::Data, &m_rec) != FALSE; },
       [&] { h264.Disconnect(); }},
      {"Orvel2 MJPEG", kMjpg, multipart,
       [&](int port) {
         return orvel2Mjpeg.Connect(0, 1, "127.0.0.1", "", port, 1, 8, CRecorder::Data, &m_rec) != FALSE;
       },
       [&] { orvel2Mjpeg.Disconnect(); }},
      {"Vivotek MJPEG", "/video3.mjpg", multipart,
       [&](int port) {
         vivoMjpeg.SetAddress("127.0.0.1");
         vivoMjpeg.SetPort(static_cast<DWORD>(port));
         vivoMjpeg.RegisterVideoDataCallBack(VivoPicture, &m_rec);
         return vivoMjpeg.Connect(Series_8000, 0, 3, 1, "video3.mjpg") != FALSE;
       },
       [&] { vivoMjpeg.Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeCamera cam;
    CTrickleAnswer trickle("HTTP/1.0 200 OK\r\n", c.trickled, gap);
    cam.Stream(c.path, trickle.Fn());
    m_rec.Clear();
    ASSERT_TRUE(c.start(cam.Port()));
    EXPECT_TRUE(trickle.WaitDropped(1, static_cast<int>(2 * wait) + 2000));
    // The fake sees the drop at its next byte (a gap later), and a loaded
    // machine adds its own delay; a receiver that let each byte renew its
    // wait would hold on for the whole trickle, many seconds more.
    EXPECT_LT(trickle.HeldMs(), 2 * wait + gap + 1000);
    c.stop();
    EXPECT_EQ(0u, m_rec.Count());
  }
}

// Once the head is whole, frames that keep coming within the receive wait
// keep the stream open well past the head's bound.
TEST_F(CamStreamOpenTest, StreamAfterAWholeHeadOutlastsTheHeadBound) {
  const DWORD wait = CamTiming().recvMs;
  struct Case {
    const char* name;
    const char* path;
    std::function<std::string(int)> frame;
    std::function<bool(int port)> start;
    std::function<void()> stop;
  };
  COrvel2H264Receiver h264;
  COrvel2MjpgReceiver orvel2Mjpeg;
  const Case cases[] = {
      {"kit stream receiver (Orvel2 H.264)", kAcvsH264, [](int i) { return AcsFrame("f" + std::to_string(i)); },
       [&](int port) { return h264.Connect(0, 1, "127.0.0.1", "", port, 1, 64, CRecorder::Data, &m_rec) != FALSE; },
       [&] { h264.Disconnect(); }},
      {"Orvel2 MJPEG", kMjpg, [](int i) { return MjpegPart("image/jpeg", "f" + std::to_string(i)); },
       [&](int port) {
         return orvel2Mjpeg.Connect(0, 1, "127.0.0.1", "", port, 1, 8, CRecorder::Data, &m_rec) != FALSE;
       },
       [&] { orvel2Mjpeg.Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COrvel2FakeCamera cam;
    m_rec.Clear();
    ASSERT_TRUE(c.start(cam.Port()));
    const int frames = static_cast<int>(3 * wait / (wait / 4));
    for (int i = 0; i < frames; ++i) {
      cam.Script(c.path).Push(c.frame(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(wait / 4));
    }
    EXPECT_TRUE(WaitUntil([&] { return m_rec.Count() >= static_cast<size_t>(frames); }, 2000));
    c.stop();
  }
}

}  // namespace
