// "update_new" end to end: the real daemon takes a fake Vivotek camera on
// channel 1 when the page stores it, and drops it when the channel is
// emptied.
#include <string>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "cgi/CgiTestEnv.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamConstLite.h"

using vigiltest::WriteFile;

namespace {

int Channel1(coretest::CDaemonProcess& daemon) {
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") != 0 || !daemon.Reply(bytes) || bytes.empty()) return -1;
  return static_cast<uint8_t>(bytes[0]) & 3;
}

// Waits up to ms for channel 1's connection state to be (or not be) state.
bool WaitState(coretest::CDaemonProcess& daemon, int state, bool want, int ms) {
  for (int waited = 0;; waited += 100) {
    const int now = Channel1(daemon);
    if (now >= 0 && (now == state) == want) return true;
    if (waited >= ms) return false;
    coretest::SleepFor(100);
  }
}

class CgiCameraUpdateDaemonTest : public cgitest::CgiTest {};

TEST_F(CgiCameraUpdateDaemonTest, StoredCameraConnectsEmptiedChannelDrops) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server here";
  rtspgst::GstServer stream("basic", 120, "/h264", vivotest::kUser, vivotest::kPassword);
  ASSERT_TRUE(stream.WaitReady()) << stream.Lines();
  vivotest::CVivoFakeCamera camera;
  camera.UseRtspServer("IP8161-VVTK-0100a", stream.Port(), "h264");
  camera.Set("videoin_c0_s0_codectype", "h264");

  WriteFile(root.Path("/etc/nvr/camera.ini"), "");
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=No\n");
  WriteFile(root.Path("/etc/nvr/schedule.ini"), "");
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const int empty = Channel1(daemon);
  ASSERT_NE(qvCamConnected, empty);

  const std::string reply = Direct(
      "cmd=update_new&ChannelIndex=0&Brand=4&ModelName=IP8161&HostIP=127.0.0.1&Port=" + std::to_string(camera.Port()) +
      "&UserName=" + vivotest::kUser + "&Password=" + vivotest::kPassword + "&Protocol=1&xml=1");
  EXPECT_NE(std::string::npos, reply.find("<ModelName>IP8161</ModelName>")) << reply;
  EXPECT_TRUE(WaitState(daemon, qvCamConnected, true, 30000)) << stream.Lines() << daemon.Output();

  Direct("cmd=update_new&ChannelIndex=0&Brand=0&ModelName=--+NONE+--&xml=1");
  EXPECT_TRUE(WaitState(daemon, empty, true, 15000)) << daemon.Output();

  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit()) << daemon.Output();
}

}  // namespace
