// One daemon run on a sandbox root whose camera.ini names one Vivotek camera
// per way of streaming (3000-series over TCP, 6000-series over HTTP, MJPEG
// push, RTSP over interleaved TCP, over UDP and through the HTTP tunnel of the
// camera's web port, the last three from the GStreamer test server): its
// STATUS reply shows each channel connected with a frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "IPCamNAS/Vivotek/Vivo3000Fake.h"
#include "IPCamNAS/Vivotek/Vivo6000Fake.h"
#include "IPCamNAS/Vivotek/VivoPush.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamStatus.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

std::string Camera(int n, const char* model, int port, int protocol) {
  char section[16];
  snprintf(section, sizeof(section), "[Camera%02d]\n", n);
  return std::string(section) + "CameraName=Vivo" + std::to_string(n) +
         "\nHostIP=127.0.0.1\nPort=" + std::to_string(port) +
         "\nUserName=root\nPassword=pw\nBrand=4\n"
         "Manufacturer=4\nModelName=" +
         model + "\nProtocol=" + std::to_string(protocol) + "\n";
}

// A picture with the status segment the newer series put in every JPEG.
std::string StatusJpeg() {
  Bytes element = {1, 24};
  Bytes value(24, 0);
  value[19] = 1;
  element.insert(element.end(), value.begin(), value.end());
  return AsString(InsertJpegSegment(MakeJpeg(32, 24, 7), JpegSegment(0xE2, element)));
}

std::string Mpeg4Packet(int i) {
  return Packet6000(2, 0, Frame6000("MP4V", AsString(i % 10 == 0 ? Cat({Mpeg4Header(), Mpeg4Vop(0)}) : Mpeg4Vop(1))));
}

TEST(VivoDaemonTest, StatusShowsEveryWayOfStreamingConnected) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server here";
  vigiltest::CTestRoot root;
  rtspgst::GstServer server("basic", 30, "/h264", "root", "pw");
  ASSERT_TRUE(server.WaitReady()) << server.Lines();

  Fake3000 series3000;
  series3000.cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=VS3102-VVTK-0300a\r\n"));
  series3000.paceMs = 40;

  Vivo6000Script script;
  script.accept = "video/mp4v,";
  script.media = Mpeg4Packet(0);
  CVivo6000Fake series6000(script);
  series6000.Page("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=IP6124-VVTK-0100a\r\n"));
  series6000.Page("/cgi-bin/admin/getparam.cgi?video_codectype", HttpAnswer(200, "OK", "video_codectype='0'\r\n"));

  CVivoFakeCamera push("", false);
  push.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=VS2403-VVTK-0100a\r\n"));
  PushOptions options;
  options.holdMs = 30000;
  options.gapMs = 40;
  auto pictures = std::make_shared<CPushScript>(std::vector<std::string>(500, StatusJpeg()), options);
  push.Stream("/cgi-bin/video.jpg", [pictures](const FakeRequest& r, CFakeConn& c) { pictures->Serve(r, c); });

  // Three cameras whose RTSP side is the one server; the tunnel goes through
  // the third one's web port.
  std::vector<std::unique_ptr<CVivoFakeCamera>> rtsp;
  for (int i = 0; i < 3; ++i) {
    rtsp.emplace_back(new CVivoFakeCamera("", false));
    rtsp.back()->UseRtspServer("IP8161-VVTK-0100a", server.Port(), "h264");
    rtsp.back()->Set("videoin_c0_s0_codectype", "h264");
  }

  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"),
                       Camera(1, "VS3102", series3000.cam.Port(), 1) + Camera(2, "IP6124", series6000.Port(), 3) +
                           Camera(3, "VS2403", push.Port(), 3) + Camera(4, "IP8161", rtsp[0]->Port(), 1) +
                           Camera(5, "IP8161", rtsp[1]->Port(), 2) + Camera(6, "IP8161", rtsp[2]->Port(), 3));
  // The 6000-series camera streams as long as the test feeds it.
  struct Feeder {
    std::atomic<bool> on{true};
    std::thread thread;
    ~Feeder() {
      on = false;
      if (thread.joinable()) thread.join();
    }
  } feeder;
  feeder.thread = std::thread([&] {
    for (int i = 1; feeder.on.load(); ++i) {
      series6000.Push(Mpeg4Packet(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const int kCameras = 6;
  CamStatusReply reply;
  bool all = false;
  // A frame rate shows once a camera has streamed over three seconds.
  for (int i = 0; i < 150 && !all; ++i) {
    std::string bytes;
    ASSERT_EQ(0, daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS"));
    ASSERT_TRUE(daemon.Reply(bytes));
    memset(&reply, 0, sizeof(reply));
    memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
    all = true;
    for (int ch = 0; ch < kCameras; ++ch) {
      all = all && (reply.status[ch] & 3) == qvCamConnected && reply.framerate[ch] > 0.0f;
    }
    if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string seen;
  for (int ch = 0; ch < kCameras; ++ch) {
    seen += "channel " + std::to_string(ch + 1) + ": state " + std::to_string(reply.status[ch] & 3) + ", " +
            std::to_string(reply.framerate[ch]) + " fps\n";
  }
  EXPECT_TRUE(all) << seen << server.Lines();
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit(10000)) << daemon.Output();
}

}  // namespace
