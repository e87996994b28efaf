// Logout through vistel-host against the real vigil daemon: the page's
// Logout empties its camera tree and gets the login button back.
#include <gtest/gtest.h>

#include "../control/HostProcess.h"
#include "recorder/RecorderRig.h"

using controltest::CHostProcess;
using rectest::CRecorderRig;
using rectest::Transport;

TEST(ViewerHostLogout, LogoutEmptiesTheTreeAndOffersTheLoginAgain) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort),
                          "--param", "UserName=viewer", "--param", "Password=secret"}));
  std::vector<std::string> seen;
  // The line holding text among those read, else the next one that does.
  auto find = [&](const std::string& text, int ms) {
    for (const std::string& line : seen)
      if (line.find(text) != std::string::npos) return line;
    return host.ReadUntil(text, &seen, ms);
  };
  EXPECT_NE(host.ReadUntil("\"CameraInfoChanged\"", &seen, 120000), "") << rig.daemon.Output();
  // Logged in: the buttons say so (the tick may come before the list).
  EXPECT_EQ(find(R"(["BUTTON_LOGOUT",1])", 30000),
            R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_LOGOUT",1]})");

  ASSERT_TRUE(host.Send(R"({"id":1,"member":"Logout"})"));
  seen.clear();
  EXPECT_EQ(host.ReadUntil(R"("args":[0,""])", &seen, 30000),
            R"({"event":"CameraInfoChanged","dispid":6,"args":[0,""]})");
  EXPECT_EQ(host.ReadUntil(R"(["BUTTON_LOGIN",1])", &seen, 30000),
            R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_LOGIN",1]})");
  bool replied = false;
  for (const std::string& line : seen) replied = replied || line == R"({"id":1,"ok":true,"result":null})";
  EXPECT_TRUE(replied);

  ASSERT_TRUE(host.Send(R"({"id":2,"member":"LeavePage"})"));
  EXPECT_NE(host.ReadUntil(R"({"id":2,"ok":true)", nullptr, 30000), "");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);
}
