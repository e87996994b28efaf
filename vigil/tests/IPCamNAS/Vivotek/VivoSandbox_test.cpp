// The run command's sandbox as the daemon meets it: the volume folder lies
// on the sandbox's own disk and channel 1 is the bundled test camera (the
// fake Vivotek camera with the GStreamer server behind it). Only with
// VIGIL_SYSTEM_FS naming a file system none of its folders lie on does the
// volume count as a disk; then record files appear and a clean stop leaves
// a store the checker passes. Without it the same layout is an unmounted
// disk: nothing is written, the daemon says why, and once a disk is mounted
// there it records and says so. STATUS shows the camera's picture rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamStatus.h"
#include "record/RecordStoreCheck.h"
#include "support/TestRoot.h"

using namespace vivotest;

namespace {

// Files under the store with that extension (".dat" record files, ".rcd"
// day indexes).
int FilesOf(const std::string& store, const char* extension = ".dat") {
  int n = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    n += it->path().extension() == extension;
  }
  return n;
}

// The all-channels STATUS reply (zeros when none came).
CamStatusReply Status(coretest::CDaemonProcess& daemon) {
  CamStatusReply reply;
  memset(&reply, 0, sizeof(reply));
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") != 0 || !daemon.Reply(bytes)) return reply;
  memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
  return reply;
}

unsigned Channel1Status(coretest::CDaemonProcess& daemon) { return Status(daemon).status[0]; }

CamDiskReply DiskStatus(coretest::CDaemonProcess& daemon) {
  CamDiskReply reply;
  memset(&reply, 0, sizeof(reply));
  reply.outcome = -1;
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "DISKSTATUS") != 0 || !daemon.Reply(bytes)) return reply;
  memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
  return reply;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(VivoSandboxTest, TheTestCameraIsRecordedOnlyWhereTheVolumeCountsAsADisk) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server here";
  rtspgst::GstServer server("basic", 60, "/h264", kUser, kPassword);
  ASSERT_TRUE(server.WaitReady()) << server.Lines();
  CVivoFakeCamera camera;
  camera.UseRtspServer("IP8161-VVTK-0100a", server.Port(), "h264");
  camera.Set("videoin_c0_s0_codectype", "h264");

  for (bool sandbox : {false, true}) {
    SCOPED_TRACE(sandbox ? "VIGIL_SYSTEM_FS=/proc" : "no VIGIL_SYSTEM_FS");
    vigiltest::CTestRoot root;
    root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
    const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
    vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"),
                         "[Camera01]\nCameraName=Test\nHostIP=127.0.0.1\nPort=" + std::to_string(camera.Port()) +
                             "\nUserName=" + kUser + "\nPassword=" + kPassword +
                             "\nChannel=1\nBrand=4\nManufacturer=4\nModelName=IP8161\nProtocol=1\n");
    vigiltest::WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Always\nCamera1=1\n");
    coretest::CDaemonProcess daemon(root);
    std::vector<std::string> env;
    if (sandbox) env.push_back("VIGIL_SYSTEM_FS=/proc");
    ASSERT_TRUE(daemon.StartServing(env)) << daemon.Output();

    bool connected = false;
    for (int i = 0; i < 300 && !connected; ++i) {
      connected = (Channel1Status(daemon) & 3) == qvCamConnected;
      if (!connected) coretest::SleepFor(100);
    }
    ASSERT_TRUE(connected) << server.Lines() << daemon.Output();
    const std::string refused =
        "vigil: Recording volume " + store + " refused: the folder lies on the system's own file system";
    if (sandbox) {
      for (int i = 0; i < 300 && FilesOf(store) == 0; ++i) coretest::SleepFor(100);
      EXPECT_GT(FilesOf(store), 0);
      // The test server codes each of its 25 pictures a second as several
      // slices: the rate counts pictures.
      float fps = 0;
      for (int i = 0; i < 100 && fps == 0; ++i, coretest::SleepFor(100)) fps = Status(daemon).framerate[0];
      EXPECT_GT(fps, 10.0f);
      EXPECT_LT(fps, 30.0f);
      EXPECT_EQ(0u, Count(daemon.Output(), "Recording volume"));
      const CamDiskReply disk = DiskStatus(daemon);
      EXPECT_EQ(0, disk.outcome);
      EXPECT_EQ(0, disk.state);
      EXPECT_EQ(store, std::string(disk.volume));
    } else {
      coretest::SleepFor(2000);  // key frames came: a disk would have a file now
      EXPECT_EQ(FilesOf(store), 0);
      // Said once, with the path and the reason, on the daemon's terminal;
      // and a console tool can ask.
      EXPECT_EQ(1u, Count(daemon.Output(), refused)) << daemon.Output();
      CamDiskReply disk = DiskStatus(daemon);
      EXPECT_EQ(2, disk.outcome);  // no usable volume
      EXPECT_EQ(1, disk.diskFull);
      EXPECT_EQ(2, disk.state);  // on the system's own file system
      EXPECT_EQ(store, std::string(disk.volume));
      // A disk mounted on the volume folder: recording starts there and
      // that is said as well.
      if (!root.VolumeDir().empty()) {
        root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", root.VolumeDir());
        for (int i = 0; i < 300 && FilesOf(store) == 0; ++i) coretest::SleepFor(100);
        EXPECT_GT(FilesOf(store), 0);
        EXPECT_EQ(1u, Count(daemon.Output(), "vigil: Recording volume " + store + " is usable")) << daemon.Output();
        disk = DiskStatus(daemon);
        EXPECT_EQ(0, disk.outcome);
        EXPECT_EQ(0, disk.diskFull);
        EXPECT_EQ(0, disk.state);
      }
    }
    daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
    EXPECT_EQ(0, daemon.WaitExit()) << daemon.Output();
    if (!sandbox && !root.VolumeDir().empty()) {
      // The system log held the refusal until the disk came, then wrote both.
      std::string log;
      std::error_code ec;
      for (std::filesystem::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
        log += vigiltest::ReadFile(it->path().string() + "/vorn.log");
      }
      const size_t a = log.find(refused.substr(7)), b = log.find("Recording volume " + store + " is usable");
      EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << log;
    }
    if (sandbox || !root.VolumeDir().empty()) {
      std::vector<std::string> findings;
      EXPECT_TRUE(CheckRecordStore(store.c_str(), RecordCheckOptions(), findings) == TRUE)
          << (findings.empty() ? "" : findings[0]);
      EXPECT_GT(FilesOf(store, ".rcd"), 0);  // the closed file's index line
    }
  }
}

}  // namespace
