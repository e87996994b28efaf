// The daemon whose recording disk is mounted only after it started (a
// file-system check ran first), killed while recording there, again and
// again: each start repairs what the kill left before the camera's run
// writes there, so record.log always alternates starts and stops and the
// store checker finds nothing once a last start has repaired it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/RecordNames.h"
#include "record/RecordingHelper.h"
#include "recorder/RecorderRig.h"

using namespace rectest;

namespace {

// Channel 0's operations in every day's record.log, in order.
std::vector<int> ChannelOps(const std::string& store) {
  std::vector<std::string> days;
  for (const auto& e : std::filesystem::directory_iterator(store))
    if (e.is_directory() && e.path().filename().string().size() == 8) days.push_back(e.path().string());
  std::sort(days.begin(), days.end());
  std::vector<int> ops;
  for (const std::string& day : days) {
    std::vector<RecordLogEntry> entries;
    ReadRecordLog((day + "/record.log").c_str(), entries);
    for (const RecordLogEntry& e : entries)
      if (e.channel == 0) ops.push_back(e.operation);
  }
  return ops;
}

// Starts and stops alternate, a start first; a kill may leave the last open.
bool Alternates(const std::vector<int>& ops) {
  for (size_t i = 0; i < ops.size(); ++i)
    if ((ops[i] == 0) != (i % 2 == 1)) return false;
  return true;
}

TEST(RecorderLateVolumeTest, AVolumeMountedAfterEachStartIsRepairedBeforeTheRunWritesThere) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  if (rig.root.VolumeDir().empty()) GTEST_SKIP() << "no second file system for the volume";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  const std::string disk = rig.root.VolumeDir();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    rig.root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");  // not mounted yet
    rig.daemon.SetOutputAside();
    ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
    ASSERT_TRUE(WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
    const size_t before = ListChannelRecordFiles(disk.c_str(), 0, true).size();
    rig.root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", disk);
    bool recorded = false;
    for (int i = 0; i < 200 && !(recorded = ListChannelRecordFiles(disk.c_str(), 0, true).size() > before); ++i)
      coretest::SleepFor(100);
    ASSERT_TRUE(recorded) << rig.daemon.Output();
    coretest::SleepFor(1500);
    rig.daemon.Signal(SIGKILL);
    EXPECT_EQ(-2, rig.daemon.WaitExit());
    const std::vector<int> ops = ChannelOps(disk);
    EXPECT_TRUE(Alternates(ops)) << ::testing::PrintToString(ops);
    EXPECT_EQ(1, ops.empty() ? -1 : ops.back()) << "the kill left the run open";
  }
  // A last start with the disk in place repairs the last kill.
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  EXPECT_EQ(std::vector<std::string>(), CheckStore(disk, true));
  const std::vector<int> ops = ChannelOps(disk);
  EXPECT_TRUE(Alternates(ops) && !ops.empty() && ops.back() == 0) << ::testing::PrintToString(ops);
}

}  // namespace
