// A stopping recorder ends its cameras' sessions: every channel's driver
// disconnects (its RTSP TEARDOWN sent, its stream threads joined) before the
// process ends, so no camera keeps a session until its own time-out.
#include <gtest/gtest.h>

#include <string>

#include "recorder/RecorderRig.h"

namespace rectest {
namespace {

TEST(RecorderStopTest, ARestartEndsEveryCameraSessionBeforeTheProcessEnds) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int udp = rig.AddServer(), tcp = rig.AddServer();
  for (int camera = 1; camera <= 6; ++camera) {
    rig.AddCamera(camera, camera % 2 ? Transport::kUdp : Transport::kTcp, camera % 2 ? udp : tcp);
  }
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1, 2, 3, 4, 5})) << rig.daemon.Output();
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  for (int server : {udp, tcp}) {
    EXPECT_EQ(3u, rig.Server(server).Count("SESSION-NEW ")) << rig.Server(server).Lines();
    EXPECT_EQ(3u, rig.Server(server).Count("REQUEST TEARDOWN ")) << "server " << server << ":\n"
                                                                 << rig.Server(server).Lines();
  }
}

}  // namespace
}  // namespace rectest
