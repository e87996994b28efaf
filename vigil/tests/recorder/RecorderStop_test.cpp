// A stopping recorder ends its cameras' sessions: every channel's driver
// disconnects (its RTSP TEARDOWN sent, its stream threads joined) before the
// process ends, so no camera keeps a session until its own time-out.
#include <gtest/gtest.h>

#include <string>

#include "recorder/RecorderRig.h"

namespace rectest {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RecorderStopTest, ARestartEndsEveryCameraSessionBeforeTheProcessEnds) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int udp = rig.AddServer(), tcp = rig.AddServer();
  for (int camera = 1; camera <= 6; ++camera) rig.AddCamera(camera, camera % 2 ? Transport::kUdp : Transport::kTcp, camera % 2 ? udp : tcp);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1, 2, 3, 4, 5})) << rig.daemon.Output();
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  for (int server : {udp, tcp}) {
    const std::string lines = rig.Server(server).Lines();
    EXPECT_EQ(3u, Count(lines, "SESSION-NEW")) << lines;
    EXPECT_EQ(3u, Count(lines, "REQUEST TEARDOWN")) << "server " << server << ":\n" << lines;
  }
}

}  // namespace
}  // namespace rectest
