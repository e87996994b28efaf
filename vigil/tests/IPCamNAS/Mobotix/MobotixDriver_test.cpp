// The Mobotix driver against the kit's fake camera: the stream format it
// takes, frame typing, sub-stream previews, the motion events, PTZ and
// preset requests, outputs and the video settings.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Mobotix/MobotixIPCam.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "IPCamNAS/Mobotix/MobotixMDReceiver.h"
#include "IPCamNAS/Mobotix/MobotixSubStreamReceiver.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "IPCamNAS/Mobotix/MobotixFake.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace {

using camkittest::FakeRequest;
using camkittest::HttpAnswer;
using camkittest::WaitUntil;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

PacketType Mx(const std::string& frame) {
  return MobotixMxpegFrameType(reinterpret_cast<const BYTE*>(frame.data()), static_cast<int>(frame.size()));
}

TEST(MobotixTypingTest, MxpegKeyFrames) {
  const std::string soi = Bytes({0xFF, 0xD8});
  const std::string dqt = Bytes({0xFF, 0xDB});
  const std::string sos = Bytes({0xFF, 0xDA});
  EXPECT_EQ(kPACKET_TYPE_I, Mx(soi + "M1IMG.." + dqt + "table"));
  EXPECT_EQ(kPACKET_TYPE_P, Mx(soi + "xxxxxxx" + dqt + "table"));
  EXPECT_EQ(kPACKET_TYPE_P, Mx(soi + sos + "M1IMG.."));
  EXPECT_EQ(kPACKET_TYPE_P, Mx("M1IM"));
}

struct Motions {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, BOOL>> calls;
  static Motions* s_current;
  static void Fn(long, BOOL on) {
    std::lock_guard<std::mutex> lock(s_current->mutex);
    s_current->calls.emplace_back(camkittest::NowMs(), on);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
};
Motions* Motions::s_current = nullptr;

class MobotixDriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_MOBOTIX);
    p.Brand = LITE_BRAND_MOBOTIX;
    return p;
  }
  void Format(const char* value) {
    m_cam.Answer("/control/control", [value](const FakeRequest& r) {
      return HttpAnswer(200, "OK",
                        r.query.find("motionjpeg") != std::string::npos
                            ? std::string("motionjpeg=") + value + "\r\n"
                            : std::string("framerate100=1250\r\nquality=75\r\nsize=1280x960\r\n"));
    });
  }
  std::vector<std::string> Targets(const std::string& path) {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.LogOf(path)) out.push_back(r.target);
    return out;
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  mobotixtest::CMobotixFakeCamera m_cam;
};

TEST_F(MobotixDriverTest, ConnectTakesTheCameraFormat) {
  struct Case {
    const char* value;
    const char* stream;
    PacketType plainFrame;
  };
  for (const Case& c :
       {Case{"disable", "stream=full", kPACKET_TYPE_I}, Case{"enable", "stream=MxPEG", kPACKET_TYPE_P}}) {
    SCOPED_TRACE(c.value);
    Format(c.value);
    m_cam.ClearLog();
    CMobotixIPCam driver;
    LITE_CONNECT_PARAM p = Record("D22M-Sec");
    ASSERT_TRUE(driver.OnConnectBase(&p));
    EXPECT_TRUE(driver.OnConnectBase(&p));  // already connecting: nothing asked
    EXPECT_EQ(1u, m_cam.CountOf("/control/control"));
    EXPECT_TRUE(m_cam.WaitCount("/control/faststream.jpg", 1, 3000));
    EXPECT_NE(std::string::npos, Targets("/control/faststream.jpg").at(0).find(c.stream));
    // Audio stays off without a stored setting.
    if (std::string(c.stream) == "stream=MxPEG") {
      EXPECT_NE(std::string::npos, Targets("/control/faststream.jpg").at(0).find("&noaudio"));
    }
    EXPECT_TRUE(m_cam.WaitCount("/control/event.jpg", 1, 3000));
    PacketType type = kPACKET_TYPE_NONE;
    const std::string frame = Bytes({0xFF, 0xD8}) + "no tag";
    EXPECT_FALSE(driver.GetVideoPacketType(&type, 0u));
    EXPECT_TRUE(driver.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(frame.data()), 8));
    EXPECT_EQ(c.plainFrame, type);
    EXPECT_TRUE(driver.GetAudioPacketType(&type));
    EXPECT_EQ(kPACKET_TYPE_AG711_ALAW, type);
    EXPECT_EQ(0u, driver.GetPTZCapabilty());
    EXPECT_TRUE(driver.OnDisconnectBase());
    EXPECT_EQ(qvCamDisconnect, driver.GetChStatus());
  }
  CMobotixIPCam unknown;
  LITE_CONNECT_PARAM p = Record("X99");
  EXPECT_FALSE(unknown.OnConnectBase(&p));
  EXPECT_EQ(qvCamDisconnect, unknown.GetChStatus());
}

TEST_F(MobotixDriverTest, PtzPresetsAndOutputs) {
  Format("enable");
  CMobotixIPCam driver;
  LITE_CONNECT_PARAM p = Record("D22M-Sec");
  ASSERT_TRUE(driver.OnConnectBase(&p));
  driver.PanRight();
  driver.ZoomTele();
  driver.GoToPreset(10);
  driver.SetPreset(10, "front door");
  driver.ClearPreset(3);  // no name: nothing
  driver.PanStop();
  std::vector<std::string> expected = {"/command/ptzf.cgi?visca=8101060108080103FF",
                                       "/command/ptzf.cgi?visca=8101040724FF",
                                       "/command/ptzf.cgi?visca=8101060100000303FF"};
  EXPECT_EQ(expected, Targets("/command/ptzf.cgi"));
  EXPECT_EQ(std::vector<std::string>{"/command/visca-gen.cgi?visca=810106211010020aFF"},
            Targets("/command/visca-gen.cgi"));
  EXPECT_EQ(std::vector<std::string>{"/command/presetposition.cgi?PresetSet=11,front%20door"},
            Targets("/command/presetposition.cgi"));
  // Outputs: 0x3 with both on, then pin 0 off alone.
  m_cam.Answer("/control/rcontrol", HttpAnswer(200, "OK", ""));
  driver.SetDOLevel(0, true);
  driver.SetDOLevel(1, true);
  driver.SetDOLevel(0, false);
  driver.SetDOLevel(2, true);  // two outputs only
  expected = {"/control/rcontrol?action=sigouthigh&outmask=0x1", "/control/rcontrol?action=sigouthigh&outmask=0x3",
              "/control/rcontrol?action=sigoutlow&outmask=0x1"};
  EXPECT_EQ(expected, Targets("/control/rcontrol"));
  // Area zoom around the centre, and at the corner of a 640-wide picture.
  m_cam.Answer("/command/inquiry.cgi", HttpAnswer(200, "OK", "ImageSize=5\r\n"));
  driver.Move(160, 120);
  driver.Move(320, 240);
  EXPECT_EQ("/command/ptzf.cgi?AreaZoom=0,0,0,0", Targets("/command/ptzf.cgi").at(3));
  EXPECT_EQ("/command/ptzf.cgi?AreaZoom=320,240,0,0", Targets("/command/ptzf.cgi").at(4));
  EXPECT_TRUE(driver.OnDisconnectBase());
}

TEST_F(MobotixDriverTest, SubStreamPreviews) {
  // Two pictures in one read, one split over two reads, a marker split too.
  const std::string a = Bytes({0xFF, 0xD8}) + "first" + Bytes({0xFF, 0xD9});
  const std::string b = Bytes({0xFF, 0xD8}) + "second" + Bytes({0xFF, 0xD9});
  const std::string c = Bytes({0xFF, 0xD8}) + "third" + Bytes({0xFF});
  m_cam.Stream("/control/faststream.jpg", [a, b, c](const FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send("HTTP/1.0 200 OK\r\n\r\n--mb\r\nContent-type: image/jpeg\r\n\r\n" + a + "\r\n--mb\r\n\r\n" + b + "--" +
              c);
    conn.Pause(100);
    conn.Send(Bytes({0xD9}) + "tail");
    conn.Pause(3000);
  });
  struct Sink {
    std::mutex mutex;
    std::vector<std::string> got;
    static void Fn(BYTE* data, int length, BOOL, DWORD, LPVOID context) {
      Sink* s = static_cast<Sink*>(context);
      std::lock_guard<std::mutex> lock(s->mutex);
      s->got.emplace_back(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    }
  } sink;
  CMobotixSubStreamReceiver receiver;
  ASSERT_TRUE(receiver.Connect(2, "127.0.0.1", "", m_cam.Port(), 1, 65536, "160x120", Sink::Fn, &sink));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(sink.mutex);
    return sink.got.size() >= 3;
  }));
  receiver.Disconnect();
  EXPECT_EQ((std::vector<std::string>{a, b, c + Bytes({0xD9})}), sink.got);
  EXPECT_EQ("/control/faststream.jpg?stream=full&preview&previewsize=160x120&fps=2&needlength",
            Targets("/control/faststream.jpg").at(0));
}

TEST_F(MobotixDriverTest, MotionEventsOnAndOff) {
  Motions motions;
  Motions::s_current = &motions;
  m_cam.Stream("/control/event.jpg", [](const FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send("HTTP/1.0 200 OK\r\n\r\n");
    conn.Send("--x\r\nother line\r\nevents=VM;level=1\r\n");
    conn.Pause(3000);
  });
  CMobotixMDReceiver md;
  ASSERT_TRUE(md.Connect("127.0.0.1", "", m_cam.Port(), 1, Motions::Fn, 4));
  ASSERT_TRUE(WaitUntil([&] { return motions.Count() >= 2; }, 5000));
  md.Disconnect();
  std::lock_guard<std::mutex> lock(motions.mutex);
  EXPECT_EQ(TRUE, motions.calls[0].second);
  EXPECT_EQ(FALSE, motions.calls[1].second);
  const uint64_t held = motions.calls[1].first - motions.calls[0].first;
  EXPECT_GE(held, 500u);
  EXPECT_LE(held, 2500u);
  EXPECT_EQ("/control/event.jpg?output=alarmupdate", m_cam.LogOf("/control/event.jpg").at(0).target);
}

TEST_F(MobotixDriverTest, VideoSettings) {
  Format("enable");
  LITE_CONNECT_PARAM p = Record("M12D-IT");
  CAMERA_VIDEO_PARAM v;
  ASSERT_TRUE(MobotixGetVideoParam(&p, &v));
  EXPECT_EQ("12", v.FramerateValue);
  EXPECT_EQ("25;20;16;12;8;4;2;1", v.FramerateValueList);
  EXPECT_EQ("70", v.QualityValue);
  EXPECT_EQ("640x480;384x288;352x288;320x240;160x120", v.ResolutionValueList);
  EXPECT_EQ("1280x960", v.ResolutionValue);
  EXPECT_EQ(COMPRESS_MXPEG, v.VideoFormatValue);
  EXPECT_TRUE(v.bHasAudio);
  EXPECT_EQ(9u, v.VideoFormatList);

  CAMERA_VIDEO_PARAM set;
  set.VideoFormatValue = COMPRESS_MJPEG;
  set.FramerateValue = "12";
  set.QualityValue = "60";
  set.ResolutionValue = "640x480";
  m_cam.ClearLog();
  p = Record("M12D-Sec");
  EXPECT_TRUE(MobotixSetVideoParam(&p, &set));
  std::vector<std::string> expected = {"/control/control?set&section=mxpegparam&motionjpeg=disable",
                                       "/control/control?set&section=imagecontrol&framerate100=1200%201200",
                                       "/control/control?set&section=imagecontrol&quality=60%2060",
                                       "/control/control?set&section=imagecontrol&size=640x480"};
  EXPECT_EQ(expected, Targets("/control/control"));
  m_cam.ClearLog();
  p = Record("D24M-Sec");
  EXPECT_TRUE(MobotixSetVideoParam(&p, &set));
  EXPECT_EQ("/control/control?set&section=imagecontrol&framerate100=1200", Targets("/control/control").at(1));
}

}  // namespace
