// The recorder's terminal carries the RTSP library's lines (receivers made,
// requests sent, replies read) only with the step trace; without it a user
// sees only what the recorder itself has to say.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "recorder/RecorderRig.h"

namespace rectest {
namespace {

TEST(RecorderTerminalTest, TheRtspLibrarysLinesComeOnlyWithTheStepTrace) {
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace ? "VIGIL_DAEMON_TRACE=1" : "VIGIL_DAEMON_TRACE=0");
    CRecorderRig rig(30);
    if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
    const int udp = rig.AddServer(), tcp = rig.AddServer();
    rig.AddCamera(1, Transport::kUdp, udp);
    rig.AddCamera(2, Transport::kTcp, tcp);
    rig.WriteConfig();
    ASSERT_TRUE(rig.daemon.Start({trace ? "VIGIL_DAEMON_TRACE=1" : "VIGIL_DAEMON_TRACE=0"}));
    ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();
    // Connected is said before the receivers are made; a file being
    // written says they are.
    bool recording = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !recording && std::chrono::steady_clock::now() < end;) {
      recording = !ChannelFiles(rig.Store(), 0).empty() && !ChannelFiles(rig.Store(), 1).empty();
      if (!recording) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(recording) << rig.daemon.Output();
    ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
    ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
    const std::string out = rig.daemon.Output();
    EXPECT_EQ(trace, out.find("Created receiver for \"video/H264\"") != std::string::npos) << out;
    if (!trace) EXPECT_EQ(std::string::npos, out.find("trace: ")) << out;
  }
}

}  // namespace
}  // namespace rectest
