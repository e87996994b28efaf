// The Arecont receivers against the fake camera: pictures over TFTP with
// their last packets, the HTTP streams, and the I-frame handling.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Arecont/ArecontFake.h"
#include "IPCamNAS/Arecont/ArecontH264Receiver.h"
#include "IPCamNAS/Arecont/ArecontMjpegReceiver.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace arecontest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// What the shared callback saw: "<sensor>:<motion>:<first byte after the start code>".
struct SharedLog {
  std::mutex lock;
  std::vector<std::string> events;
  static void Fn(BYTE* data, int size, BOOL, int camIdx, WORD, LPVOID ctx, BOOL motion) {
    auto* self = static_cast<SharedLog*>(ctx);
    std::string e = std::to_string(camIdx) + ":" + std::to_string(motion) + ":" + std::to_string(size);
    std::lock_guard<std::mutex> g(self->lock);
    self->events.push_back(e);
    (void)data;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return events.size();
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> g(lock);
    return events;
  }
};

class ArecontReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cam = CArecontFakeCamera::Make();
    ASSERT_NE(m_cam, nullptr) << "no loopback address with port 69 free";
  }
  std::vector<std::string> Of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }
  const char* Host() const { return m_cam->Address().c_str(); }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  std::unique_ptr<CArecontFakeCamera> m_cam;
  CCallbackRecorder m_events;
};

TEST_F(ArecontReceiverTest, TftpPicturesAreRebuiltWithTheirMotion) {
  m_cam->SetRegister(3, 109, 30 << 8);
  std::atomic<int> n{0};
  m_cam->OnPicture([&](const std::string&) {
    const int i = ++n;
    // The camera's start-of-image marker, then its data.
    return ArecontPicture{{0xFF, 0xD8, static_cast<uint8_t>(i), 0xFF, 0xD9},
                          LastPacket(1305, 0, false, i == 2 ? 40 : 0, 320, 240)};
  });
  CCallbackRecorder::s_current = &m_events;
  CArecontMjpegReceiver r;
  r.SetDwordModel("AV1305");
  r.m_Framerate = 50;
  r.m_Quality = 12;
  r.m_Resolution = 0;
  r.m_dx1 = 1280;
  r.m_dy1 = 1024;
  r.RegisterMotionCallBack(CCallbackRecorder::Motion, 3);
  ASSERT_TRUE(r.Connect(1, Host(), "", 8080, 1, 1, 1048576, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 3; }, 10000));
  r.Disconnect();
  // The thresholds were read and detection switched on before the first picture.
  const std::vector<std::string> commands = m_cam->Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(commands[0], "getreg?page=3;reg=109;");
  EXPECT_EQ(commands[2], "setreg?page=3;reg=109;val=7681;");
  EXPECT_EQ(commands[3].rfind("image?res=full;x0=0;y0=0;x1=1280;y1=1024;quality=12;doublescan=1;ssn=", 0), 0u)
      << commands[3];
  const std::string frame = Of("frame:")[0];
  // The rebuilt header in front, the camera's data after its own SOI, the padding of the block.
  EXPECT_EQ(frame.substr(0, 2), "\xFF\xD8");
  EXPECT_NE(frame.find(std::string("\x01\xFF\xD9", 3)), std::string::npos);
  EXPECT_EQ(Of("motion:").at(0), "0");
  EXPECT_EQ(Of("motion:").at(1), "1");
}

TEST_F(ArecontReceiverTest, TenMegapixelSubStreamFeedsCifAndQcifAtReducedRates) {
  std::atomic<int> n{0};
  m_cam->OnPicture([&](const std::string&) {
    const int i = ++n;
    TftpBytes data(static_cast<size_t>(i), 0x11);  // picture i is i bytes (before padding)
    data[0] = 0xFF;
    return ArecontPicture{data, LastPacket(10005, 0, false, 0, 320, 240)};
  });
  // Each delivery names its picture by the count of requests made so far.
  struct Seen {
    CArecontFakeCamera* cam;
    CCallbackRecorder* rec;
    const char* what;
  };
  static auto fn = [](BYTE*, int, BOOL, DWORD, LPVOID ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->rec->Add(std::string(s->what) + std::to_string(s->cam->Pictures()));
  };
  Seen cif{m_cam.get(), &m_events, "cif:"}, qcif{m_cam.get(), &m_events, "qcif:"};
  CArecontMjpegReceiver r;
  r.SetDwordModel("AV10005");
  r.m_Framerate = 200;
  ASSERT_TRUE(r.ConnectEx(27, Host(), "", 8080, 1, 1, 65536, "320x240", fn, &cif, fn, &qcif));
  ASSERT_TRUE(WaitUntil([&] { return Of("qcif:").size() >= 2; }, 15000));
  r.Disconnect();
  const std::vector<std::string> cifs = Of("cif:"), qcifs = Of("qcif:");
  ASSERT_GE(cifs.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(cifs.begin(), cifs.begin() + 3), (std::vector<std::string>{"8", "16", "24"}));
  EXPECT_EQ(std::vector<std::string>(qcifs.begin(), qcifs.begin() + 2), (std::vector<std::string>{"16", "32"}));
  // The sub-stream asks at half size and the lowest quality.
  EXPECT_NE(m_cam->CommandsStarting("image?").at(0).find("res=half;"), std::string::npos);
  EXPECT_NE(m_cam->CommandsStarting("image?").at(0).find("quality=1;"), std::string::npos);
}

// The HTTP sub-stream feeds CIF every second picture and QCIF every
// fourth; the ten-megapixel model every third and every seventh.
TEST_F(ArecontReceiverTest, HttpSubStreamFeedsCifAndQcifEveryNthPicture) {
  const struct {
    const char* model;
    std::vector<std::string> cif, qcif;
  } cases[] = {
      {"AV3100", {"p1", "p3", "p5", "p7", "p9"}, {"p1", "p5", "p9"}},
      {"AV10005", {"p1", "p4", "p7"}, {"p1", "p8"}},
  };
  m_cam->PushMjpeg("/mjpeg", {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"}, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    CCallbackRecorder cif, qcif;
    CArecontMjpegReceiver r;
    r.SetDwordModel(c.model);
    r.m_Protocol = LITE_PROTOCOL_HTTP;
    r.m_Framerate = 7;
    ASSERT_TRUE(r.ConnectEx(0, Host(), "", 8080, 1, 1, 65536, "320x240", CCallbackRecorder::Data, &cif,
                            CCallbackRecorder::Data, &qcif));
    // p9 is whole once p10 starts: the last of both lists has come.
    EXPECT_TRUE(WaitUntil([&] { return cif.Count() >= c.cif.size() && qcif.Count() >= c.qcif.size(); }));
    r.Disconnect();
    std::vector<std::string> seenCif, seenQcif;
    for (const std::string& e : cif.Events()) seenCif.push_back(e.substr(6));
    for (const std::string& e : qcif.Events()) seenQcif.push_back(e.substr(6));
    EXPECT_EQ(seenCif, c.cif);
    EXPECT_EQ(seenQcif, c.qcif);
  }
}

TEST_F(ArecontReceiverTest, HttpStreamCutsPartsAtTheFirstPartsHead) {
  m_cam->PushMjpeg("/mjpeg3", {"pic-1", "pic-2", "pic-3", "pic-4", "pic-5"}, 5);
  CArecontMjpegReceiver r;
  r.m_Protocol = LITE_PROTOCOL_HTTP;
  r.m_Framerate = 7;
  ASSERT_TRUE(r.Connect(0, Host(), "YWRtaW46c2VjcmV0", 8080, 4, 3, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 4; }));
  r.Disconnect();
  EXPECT_EQ(Of("frame:"), (std::vector<std::string>{"pic-1", "pic-2", "pic-3", "pic-4"}));
  const FakeRequest req = m_cam->LogOf("/mjpeg3").at(0);
  EXPECT_EQ(req.query.rfind("res=half&x0=0&y0=0&x1=1600&y1=1200&quality=15&doublescan=0&fps=7&ssn=", 0), 0u)
      << req.query;
  EXPECT_EQ(req.Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  // A receiver with an unknown transport delivers nothing and still stops.
  CArecontMjpegReceiver odd;
  odd.m_Protocol = LITE_PROTOCOL_TCP;
  ASSERT_TRUE(odd.Connect(0, Host(), "", 8080, 1, 1, 1024, CCallbackRecorder::Data, &m_events));
  EXPECT_TRUE(odd.Disconnect());
}

TEST_F(ArecontReceiverTest, SharedH264AsksForIFramesUntilEverySensorSentOne) {
  m_cam->SetRegister(3, 122, 8360);
  m_cam->SetRegister(3, 98, 8185);
  std::atomic<int> n{0};
  // Sensors 0..3 in turn; sensor 2 sends I-frames only from the 7th picture on.
  m_cam->OnPicture([&](const std::string&) {
    const int i = n++;
    const int sensor = i % 4;
    const bool iframe = sensor != 2 || i >= 6;
    return ArecontPicture{{0x00, 0x00, 0x01, static_cast<uint8_t>(iframe ? 0x65 : 0x41), 0x88},
                          LastPacket(8185, sensor, iframe, 0, 1600, 1200)};
  });
  SharedLog log;
  CArecontH264Receiver r;
  r.SetSharedMode(TRUE);
  r.RegisterSharedDataCallBack(SharedLog::Fn, 7, &log);
  r.SetSharedParam(50);
  ASSERT_TRUE(r.Connect(0, Host(), "", 8080, 4, 1, 1920000, nullptr, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return m_cam->Pictures() >= 12; }, 15000));
  r.Disconnect();
  // Panoramic: the requests carry no window.
  const std::vector<std::string> pictures = m_cam->CommandsStarting("h264?");
  for (const std::string& p : pictures) EXPECT_EQ(p, "h264?");
  // The motion set-up of the four sensors ran on page 6.
  EXPECT_EQ(m_cam->CommandsStarting("setreg?page=6;").size(), 4u);
  // Sensor 3 (index 2) is silent until its first I-frame; the others deliver.
  std::vector<std::string> events = log.Events();
  ASSERT_GE(events.size(), 8u);
  int firstOfSensor3 = -1;
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].rfind("3:", 0) == 0 && firstOfSensor3 < 0) firstOfSensor3 = static_cast<int>(i);
  EXPECT_EQ(events[0].substr(0, 2), "1:");
  EXPECT_EQ(events[1].substr(0, 2), "2:");
  EXPECT_EQ(events[2].substr(0, 2), "4:");
  EXPECT_GE(firstOfSensor3, 3);
}

TEST_F(ArecontReceiverTest, StreamRoadRewritesTrailingZerosToADelimiter) {
  const std::string i = "--fbdr\r\nContent-Type: video/H.264I\r\n\r\n";
  const std::string p = "\r\n--fbdr\r\nContent-Type: video/H.264P\r\n\r\n";
  const std::string a = std::string("\x00\x00\x01\x65\x41\x00\x00\x00\x00\x00", 10);
  const std::string b = std::string("\x00\x00\x01\x41\x41\x00\x00\x00\x00", 9);
  const std::string c = std::string("\x00\x00\x01\x41\x41\x00\x01\x00\x00", 9);
  m_cam->Stream("/h264stream", [=](const FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=fbdr\r\n\r\n" + i + a + p + b + p +
              c + p);
    conn.Pause(60000);
  });
  CArecontH264Receiver r;
  r.m_Protocol = LITE_PROTOCOL_HTTP;
  ASSERT_TRUE(r.Connect(0, Host(), "", 8080, 1, 1, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return Of("frame:").size() >= 3; }));
  r.Disconnect();
  const std::string end("\x41\x00\x00\x01\x09\x10", 6);
  EXPECT_EQ(Of("frame:")[0], std::string("\x00\x00\x01\x65", 4) + end);
  EXPECT_EQ(Of("frame:")[1], std::string("\x00\x00\x01\x41", 4) + end);
  EXPECT_EQ(Of("frame:")[2], c);
  EXPECT_EQ(m_cam->LogOf("/h264stream").at(0).query.rfind("res=half&x0=0&y0=0&x1=1600&y1=1200&qp=21&", 0), 0u);
}

TEST_F(ArecontReceiverTest, PerFrameRoadAsksForIFramesEverySixteenthAndAfterARefusal) {
  // No part head on the stream: the receiver asks frame by frame.
  m_cam->Answer("/h264stream", camkittest::HttpAnswer(200, "OK", ""));
  std::atomic<int> n{0};
  m_cam->Answer("/h264f2", [&](const FakeRequest&) {
    if (++n == 3) return camkittest::HttpAnswer(401, "Unauthorized", "");
    return camkittest::HttpAnswer(200, "OK", std::string("\x00\x00\x01\x41\x9a\x00\x00\x00\x00", 9));
  });
  CArecontH264Receiver r;
  r.m_Protocol = LITE_PROTOCOL_HTTP;
  r.m_Framerate = 200;
  ASSERT_TRUE(r.Connect(0, Host(), "", 8080, 4, 2, 1024, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(m_cam->WaitCount("/h264f2", 21, 15000));
  r.Disconnect();
  std::vector<int> iframes;
  const std::vector<FakeRequest> log = m_cam->LogOf("/h264f2");
  for (size_t k = 0; k < log.size(); ++k)
    if (log[k].query.find("iframe=1") != std::string::npos) iframes.push_back(static_cast<int>(k) + 1);
  // 1, then 4 after the refusal of the 3rd, then 16 requests later.
  ASSERT_GE(iframes.size(), 3u);
  EXPECT_EQ(std::vector<int>(iframes.begin(), iframes.begin() + 3), (std::vector<int>{1, 4, 20}));
  EXPECT_EQ(Of("frame:").at(0), std::string("\x00\x00\x01\x41\x9a\x00\x00\x01\x09\x10", 10));
}

TEST_F(ArecontReceiverTest, FrameRateSettingsAndModelNumbers) {
  CArecontMjpegReceiver r;
  r.SetDwordModel("AV10005");
  EXPECT_EQ(r.GetDwordModel(), 10005u);
  r.SetDwordModel("camera");
  EXPECT_EQ(r.GetDwordModel(), 0u);
  r.SetSharedMode(TRUE);
  r.SetSharedParam(0);
  EXPECT_EQ(r.m_Framerate.load(), 20);
  CArecontH264Receiver h;
  h.SetSharedMode(TRUE);
  h.SetSharedParam(6);
  EXPECT_EQ(h.m_Framerate.load(), 24);
  // Access unit ends.
  BYTE unit[16] = {0x41, 0, 0, 0, 0, 0};
  EXPECT_EQ(CArecontH264Receiver::RewriteEnd(unit, 6), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(unit), 6), std::string("\x41\x00\x00\x01\x09\x10", 6));
  BYTE zeros[16] = {0, 0, 0, 0};
  EXPECT_EQ(CArecontH264Receiver::RewriteEnd(zeros, 4), 5);
  BYTE short3[16] = {0, 0, 0};
  EXPECT_EQ(CArecontH264Receiver::RewriteEnd(short3, 3), 3);
}

}  // namespace
}  // namespace arecontest
