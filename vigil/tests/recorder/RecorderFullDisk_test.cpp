// The recording disk fills up mid-run: the daemon runs in a mount namespace
// of its own (an unprivileged user namespace) whose recording volume is a
// 4 MiB tmpfs, and the test fills that volume while three cameras record.
// The daemon keeps running and says so, a live viewer keeps getting frames,
// files cut by the full disk end at a whole packet and are completed and
// indexed by a disk tick once space is back, recording resumes, and
// "RESTART" still closes everything cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/QvAssert.h"
#include "recorder/RecorderRig.h"

namespace rectest {
namespace {

// Runs the daemon ($3) with a tmpfs over the volume folder ($1); when it has
// ended the volume is copied to $2, where the test can read it afterwards.
// Signals are passed on to the daemon.
constexpr const char* kLauncher =
    "mount -t tmpfs -o size=4m tmpfs \"$1\" || exit 90\n"
    "\"$3\" & child=$!\n"
    "trap 'kill -INT $child' INT\n"
    "trap 'kill -TERM $child' TERM\n"
    "while :; do wait $child; rc=$?; kill -0 $child 2>/dev/null || break; done\n"
    "cp -a \"$1\"/. \"$2\"/\n"
    "exit $rc\n";

// Fills the file system holding path: writes until a write fails.
bool Fill(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string block(64 * 1024, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last few bytes a block did not take.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
  return true;
}

size_t FileCount(const std::string& store, int channels) {
  size_t n = 0;
  for (int ch = 0; ch < channels; ++ch) n += ListChannelRecordFiles(store.c_str(), ch, true).size();
  return n;
}

TEST(RecorderFullDiskTest, FullVolumeMidRunKeepsTheDaemonServing) {
  if (vigiltest::RunCommand("unshare -rm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no unprivileged mount namespace here";
  }
  CRecorderRig rig;
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_FALSE(rig.root.VolumeDir().empty());
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kUdp, server);
  rig.AddCamera(2, Transport::kTcp, server);
  rig.AddCamera(3, Transport::kTcp, server);
  rig.WriteConfig();
  const std::string copy = rig.root.Path("/volume-copy");
  vigiltest::MakeDirs(copy);
  rig.daemon.launcher = {"/usr/bin/unshare", "-rm", "--", "/bin/sh", "-c", kLauncher, "sh", rig.root.VolumeDir(), copy};

  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  // The volume as the daemon sees it.
  const std::string volume = "/proc/" + std::to_string(rig.daemon.Pid()) + "/root" + rig.root.VolumeDir();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1, 2})) << rig.daemon.Output();
  const unsigned long session = LiveLogin(rig.daemon.livePort);
  ASSERT_NE(0u, session);
  CLiveViewer viewer(rig.daemon.livePort, session, 0);
  ASSERT_TRUE(viewer.Opened());
  coretest::SleepFor(3000);

  // Full: the files being written fail at their next write.
  ASSERT_TRUE(Fill(volume + "/filler"));
  const size_t seenAtFull = viewer.Packets().size();
  coretest::SleepFor(8000);
  const CamStatusReply full = Status(rig.daemon);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(qvCamConnected, full.status[ch] & 3) << ch;
  EXPECT_GT(viewer.Packets().size(), seenAtFull + 50) << "the viewer is served while the disk is full";
  // The failed writes are logged where a full volume cannot swallow them.
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(QvAssertLogPath()).find("record file write failed"));

  // Space again: every channel records on in a new file.
  const size_t before = FileCount(volume, 3);
  unlink((volume + "/filler").c_str());
  bool resumed = false;
  for (int i = 0; i < 200 && !(resumed = FileCount(volume, 3) >= before + 3); ++i) coretest::SleepFor(100);
  EXPECT_TRUE(resumed);
  // The disk ticks complete the files the full disk cut, without a restart:
  // only each channel's file being written has no line.
  auto cutIndexed = [&] {
    for (int ch = 0; ch < 3; ++ch) {
      size_t unindexed = 0;
      for (const RecordedFile& f : ChannelFiles(volume, ch)) unindexed += f.indexed ? 0 : 1;
      if (unindexed > 1) return false;
    }
    return true;
  };
  bool completed = false;
  for (int i = 0; i < 100 && !(completed = cutIndexed()); ++i) coretest::SleepFor(100);
  EXPECT_TRUE(completed);
  coretest::SleepFor(2000);
  viewer.Stop();
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();

  const std::string store = copy;
  EXPECT_EQ(std::vector<std::string>(), CheckStore(store, false));
  for (int ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::vector<RecordedFile> files = ChannelFiles(store, ch);
    ASSERT_FALSE(files.empty());
    // The file the full disk cut and the one begun once space was back
    // (closed by RESTART) are both whole and indexed.
    EXPECT_GE(files.size(), 2u);
    for (const RecordedFile& f : files) EXPECT_TRUE(f.indexed) << f.path;
  }
}

}  // namespace
}  // namespace rectest
