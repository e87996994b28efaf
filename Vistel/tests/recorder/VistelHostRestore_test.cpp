// vistel-host against the real vigil daemon: what one page left behind
// (recorder, tree items, panes, layout) comes back in the next host that
// shares its folders, and the cameras play again without Connect All.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../control/HostProcess.h"
#include "recorder/RecorderRig.h"
#include "support/ClientTestRoot.h"

using controltest::CHostProcess;
using rectest::CRecorderRig;
using rectest::Transport;

namespace {

const std::string kPlayPrefix = R"({"event":"TreeItemStatusChanged","dispid":5,"args":[)";

// Reads until every item in want was reported "CameraPlay" (or time ran out).
std::set<std::string> WaitPlaying(CHostProcess& host, const std::set<std::string>& want,
                                  std::vector<std::string>& seen) {
  std::set<std::string> playing;
  const auto count = [&] {
    for (const std::string& line : seen)
      for (const std::string& item : want)
        if (line == kPlayPrefix + item + R"(,"CameraPlay"]})") playing.insert(item);
  };
  count();
  for (int i = 0; i < 2 * static_cast<int>(want.size()) + 2 && playing.size() < want.size(); ++i) {
    if (host.ReadUntil(R"("CameraPlay"]})", &seen, 60000).empty()) break;
    count();
  }
  return playing;
}

// The item ids of the last camera list the host reported.
std::set<std::string> ListedItems(const std::vector<std::string>& seen) {
  std::string info;
  for (const std::string& line : seen)
    if (line.find(R"("event":"CameraInfoChanged")") != std::string::npos) info = line;
  std::set<std::string> ids;
  const size_t args = info.find(R"("args":[)");
  if (args == std::string::npos) return ids;
  const size_t open = info.find(",\"", args);
  if (open == std::string::npos) return ids;
  const std::string list = info.substr(open + 2, info.rfind('"') - open - 2);
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = list.find(',', at), semi = list.find(';', at);
    if (comma == std::string::npos || semi == std::string::npos) break;
    ids.insert(list.substr(at, comma - at));
    at = semi + 1;
  }
  return ids;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

void LeaveAndWait(CHostProcess& host, int id) {
  const std::string idText = std::to_string(id);
  ASSERT_TRUE(host.Send(R"({"id":)" + idText + R"(,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":)" + idText + ","), R"({"id":)" + idText + R"(,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace

TEST(VistelHostRestore, LeavePageThenANewHostPlaysTheSameItemsInTheSameLayout) {
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();
  // Both hosts share these folders, and nothing another test left is in them.
  clienttest::CClientTestRoot root;
  ASSERT_TRUE(root.Ok());
  const std::vector<std::string> page = {
      "--param", "IP=127.0.0.1",    "--param", "Port=" + std::to_string(rig.daemon.livePort),
      "--param", "UserName=viewer", "--param", "Password=secret"};

  // The recorder lists all its channels; the rig's cameras are on 1 and 2.
  const std::set<std::string> cameras = {"1", "2"};
  std::set<std::string> items;
  {
    CHostProcess first;
    std::vector<std::string> args = page;
    for (const char* p : {"ConnAllFromParam=1", "ViewType=2"}) args.insert(args.end(), {"--param", p});
    ASSERT_TRUE(first.Start(args));
    std::vector<std::string> seen;
    first.ReadUntil(R"("event":"CameraInfoChanged")", &seen, 120000);
    items = ListedItems(seen);
    ASSERT_TRUE(std::includes(items.begin(), items.end(), cameras.begin(), cameras.end())) << Joined(seen);
    ASSERT_EQ(WaitPlaying(first, cameras, seen), cameras) << Joined(seen) << rig.daemon.Output();
    LeaveAndWait(first, 1);
  }

  // No Connect All and no layout from the page: only what was stored.
  CHostProcess second;
  ASSERT_TRUE(second.Start(page));
  std::vector<std::string> seen;
  EXPECT_EQ(WaitPlaying(second, cameras, seen), cameras) << Joined(seen) << rig.daemon.Output();
  EXPECT_EQ(ListedItems(seen), items) << Joined(seen);
  // The stored 2x2 layout is the one pressed, reported before any camera plays.
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_PREVIEW_WINDOW_2",3]})"),
            seen.end())
      << Joined(seen);
  EXPECT_EQ(std::find(seen.begin(), seen.end(),
                      R"({"event":"ButtonStatusChanged","dispid":2,"args":["BUTTON_PREVIEW_WINDOW_1",3]})"),
            seen.end())
      << Joined(seen);
  LeaveAndWait(second, 1);
}
