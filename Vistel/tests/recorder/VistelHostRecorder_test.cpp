// vistel-host against the real vigil daemon on loopback: the page's
// parameters log the fixture account in, the channel shows the account and
// the camera list, and a layout command and a camera name come back; a
// first e-map on a recorder as the sandbox ships it opens without a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "../control/HostProcess.h"
#include "recorder/RecorderRig.h"

using controltest::CHostProcess;
using rectest::CRecorderRig;
using rectest::Transport;

TEST(VistelHostRecorder, LogsInWithTheParameters) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.AddCamera(2, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort),
                          "--param", "UserName=viewer", "--param", "Password=secret"}));
  std::vector<std::string> seen;
  EXPECT_EQ(host.ReadUntil("\"LoginUserAccount\"", &seen, 120000),
            R"({"event":"LoginUserAccount","dispid":10,"args":["viewer","secret"]})")
      << rig.daemon.Output();
  // The camera list comes as the recorder logs in, the account once the
  // connect dialog has closed: it may be among the lines already read.
  std::string cameras;
  for (const std::string& line : seen)
    if (line.find("\"CameraInfoChanged\"") != std::string::npos) cameras = line;
  if (cameras.empty()) cameras = host.ReadUntil("\"CameraInfoChanged\"", &seen, 60000);
  EXPECT_EQ(cameras.rfind(R"({"event":"CameraInfoChanged","dispid":6,"args":[)", 0), 0u) << cameras;
  EXPECT_NE(cameras.find(R"("1,CameraDisConnect;2,CameraDisConnect;)"), std::string::npos) << cameras;
  for (const std::string& line : seen) EXPECT_EQ(line.find("CreateComplete"), std::string::npos) << "LoginFromParam 1";

  // Skin-button events may come between the replies.
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"SendWebCmd","args":["view2x2"]})"));
  seen.clear();
  EXPECT_EQ(host.ReadUntil(R"({"id":1,)", &seen), R"({"id":1,"ok":true,"result":null})");
  EXPECT_NE(
      std::find(seen.begin(), seen.end(), R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_VIEW2x2",3]})"),
      seen.end());
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"GetCameraName","args":[1]})"));
  const std::string name = host.ReadUntil(R"({"id":2,)");
  EXPECT_EQ(name.rfind(R"({"id":2,"ok":true,"result":")", 0), 0u) << name;
  EXPECT_NE(name.find("_1\"}"), std::string::npos) << name;
  ASSERT_TRUE(host.Send(R"({"id":3,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":3,)"), R"({"id":3,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);
}

// ConnAllFromParam 1 in 2x2: once logged in, both cameras of the recorder
// play (their items reported "CameraPlay"; its other channels have no
// camera); the page's "logout" empties the list and offers the login
// button again.
TEST(VistelHostRecorder, ConnectAllFromTheParametersThenLogout) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();

  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort),
                          "--param", "UserName=viewer", "--param", "Password=secret", "--param", "ConnAllFromParam=1",
                          "--param", "ViewType=2"}));
  std::vector<std::string> seen;
  std::set<std::string> playing;
  const auto countPlaying = [&] {
    for (const std::string& line : seen)
      for (const char* item : {"1", "2"})
        if (line ==
            std::string(R"({"event":"TreeItemStatusChanged","dispid":5,"args":[)") + item + R"(,"CameraPlay"]})")
          playing.insert(item);
  };
  for (int i = 0; i < 4 && playing.size() < 2; ++i) {
    host.ReadUntil(R"("CameraPlay"]})", &seen, 60000);
    countPlaying();
  }
  std::string lines;
  for (const std::string& line : seen) lines += line + "\n";
  EXPECT_EQ(playing.size(), 2u) << lines << rig.daemon.Output();

  seen.clear();
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"SendWebCmd","args":["logout"]})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":1,)", &seen), R"({"id":1,"ok":true,"result":null})");
  const auto sawLine = [&](const std::string& want) {
    if (std::find(seen.begin(), seen.end(), want) != seen.end()) return true;
    host.ReadUntil(want, &seen, 30000);
    return std::find(seen.begin(), seen.end(), want) != seen.end();
  };
  EXPECT_TRUE(sawLine(R"({"event":"CameraInfoChanged","dispid":6,"args":[0,""]})"));
  EXPECT_TRUE(sawLine(R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_LOGIN",1]})"));
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":2,)"), R"({"id":2,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);
}

// The recorder's e-map folder holds only the sandbox's default pictures:
// the login brings them into the host's store and "EMap" opens the window
// at once, no box on the channel.
TEST(VistelHostRecorder, FirstEMapOpensWithoutABox) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(
      vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0;1;0;1\n"));
  const std::string work = rig.root.MakeVolume();
  ASSERT_FALSE(work.empty()) << "no second file system";
  rig.daemon.workDir = work;
  namespace fs = std::filesystem;
  fs::copy(fs::path(VIGIL_SANDBOX_DIR) / "mnt/HD/HD_a2/EMap", work + "/EMap");
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  const fs::path store = fs::path(data) / "Vigil/Emap" / ("127.0.0.1." + std::to_string(rig.daemon.livePort));

  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(rig.daemon.livePort),
                          "--param", "UserName=viewer", "--param", "Password=secret"}));
  std::vector<std::string> seen;
  ASSERT_NE(host.ReadUntil("\"LoginUserAccount\"", &seen, 120000), "") << rig.daemon.Output();
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"EMap"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":1,)", &seen), R"({"id":1,"ok":true,"result":null})");
  // Anything the window's opening said comes before the next reply.
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"GetCameraName","args":[1]})"));
  EXPECT_NE(host.ReadUntil(R"({"id":2,)", &seen), "");
  for (const std::string& line : seen) EXPECT_EQ(line.find("MessageBox"), std::string::npos) << line;
  for (const char* name : {"emap.jpg", "indicator1.tif", "indicator10.tif"})
    EXPECT_TRUE(fs::exists(store / name)) << store / name;
  ASSERT_TRUE(host.Send(R"({"id":3,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":3,)"), R"({"id":3,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);
  std::error_code ec;
  fs::remove_all(store, ec);
}
