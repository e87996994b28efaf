// The run command's sandbox as the daemon meets it: the volume folder lies
// on the sandbox's own disk and channel 1 is the bundled test camera (the
// fake Vivotek camera with the GStreamer server behind it). Only with
// VIGIL_SYSTEM_FS naming a file system none of its folders lie on does the
// volume count as a disk; then record files appear and a clean stop leaves
// a store the checker passes. Without it the same layout is an unmounted
// disk and nothing is written.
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

unsigned Channel1Status(coretest::CDaemonProcess& daemon) {
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") != 0 || !daemon.Reply(bytes)) return 0;
  CamStatusReply reply;
  memset(&reply, 0, sizeof(reply));
  memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
  return reply.status[0];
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
    if (sandbox) {
      for (int i = 0; i < 300 && FilesOf(store) == 0; ++i) coretest::SleepFor(100);
      EXPECT_GT(FilesOf(store), 0);
      coretest::SleepFor(1000);  // a second of video in the file
    } else {
      coretest::SleepFor(2000);  // key frames came: a disk would have a file now
      EXPECT_EQ(FilesOf(store), 0);
    }
    daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
    EXPECT_EQ(0, daemon.WaitExit()) << daemon.Output();
    if (sandbox) {
      std::vector<std::string> findings;
      EXPECT_TRUE(CheckRecordStore(store.c_str(), RecordCheckOptions(), findings) == TRUE)
          << (findings.empty() ? "" : findings[0]);
      EXPECT_GT(FilesOf(store, ".rcd"), 0);  // the closed file's index line
    }
  }
}

}  // namespace
