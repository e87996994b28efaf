// One daemon run on a sandbox root whose camera.ini names Vivotek cameras
// of three kinds (3000-series, 6000-series, MJPEG push): its STATUS reply
// shows each channel connected.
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
         "\nHostIP=127.0.0.1\nPort=" + std::to_string(port) + "\nUserName=root\nPassword=pw\nBrand=4\n"
         "Manufacturer=4\nModelName=" + model + "\nProtocol=" + std::to_string(protocol) + "\n";
}

// A picture with the status segment the newer series put in every JPEG.
std::string StatusJpeg() {
  Bytes element = {1, 24};
  Bytes value(24, 0);
  value[19] = 1;
  element.insert(element.end(), value.begin(), value.end());
  return AsString(InsertJpegSegment(MakeJpeg(32, 24, 7), JpegSegment(0xE2, element)));
}

TEST(VivoDaemonTest, StatusShowsTheVivotekChannelsConnected) {
  vigiltest::CTestRoot root;
  Fake3000 series3000;
  series3000.cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=VS3102-VVTK-0300a\r\n"));

  Vivo6000Script script;
  script.accept = "video/mp4v,";
  for (int i = 0; i < 50; ++i) {
    script.media += Packet6000(2, 0, Frame6000("MP4V", AsString(i % 10 == 0 ? Cat({Mpeg4Header(), Mpeg4Vop(0)})
                                                                                  : Mpeg4Vop(1))));
  }
  CVivo6000Fake series6000(script);
  series6000.Page("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=IP6124-VVTK-0100a\r\n"));
  series6000.Page("/cgi-bin/admin/getparam.cgi?video_codectype", HttpAnswer(200, "OK", "video_codectype='0'\r\n"));

  CVivoFakeCamera push("", false);
  push.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=VS2403-VVTK-0100a\r\n"));
  PushOptions options;
  options.holdMs = 30000;
  auto pictures = std::make_shared<CPushScript>(std::vector<std::string>(200, StatusJpeg()), options);
  push.Stream("/cgi-bin/video.jpg", [pictures](const FakeRequest& r, CFakeConn& c) { pictures->Serve(r, c); });

  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), Camera(1, "VS3102", series3000.cam.Port(), 1) +
                                                             Camera(2, "IP6124", series6000.Port(), 3) +
                                                             Camera(3, "VS2403", push.Port(), 3));
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  CamStatusReply reply;
  bool all = false;
  for (int i = 0; i < 150 && !all; ++i) {
    std::string bytes;
    ASSERT_EQ(0, daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS"));
    ASSERT_TRUE(daemon.Reply(bytes));
    memset(&reply, 0, sizeof(reply));
    memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
    all = true;
    for (int ch = 0; ch < 3; ++ch) all = all && (reply.status[ch] & 3) == qvCamConnected;
    if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(all) << int(reply.status[0] & 3) << int(reply.status[1] & 3) << int(reply.status[2] & 3) << " fps " << reply.framerate[0] << " " << reply.framerate[1] << " "
                   << reply.framerate[2] << "\n"
                   << series6000.Head("page") << series6000.Head("down") << series6000.Requests().size() << "\n"
                   << push.Wire();
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit(10000)) << daemon.Output();
}

}  // namespace
