// The box page end to end: lighttpd runs "iobox_setting_update" on the real
// daemon's root and queue, the daemon polls the posted fake box, and an
// input set at the box starts event recording of the channel whose
// schedule slice names that input.
#include <filesystem>
#include <string>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "cgi/CgiRecordingEnv.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamConstLite.h"
#include "support/FakeIOBox.h"

using cgitest::FormEncode;
using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

// Record files in the store's day folders (the pre-event buffer in
// "TempData" does not count).
int RecordFiles(const std::string& store) {
  int n = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    n += it->path().extension() == ".dat" && it->path().parent_path().filename() != "TempData";
  }
  return n;
}

uint8_t Channel1(coretest::CDaemonProcess& daemon) {
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") != 0 || !daemon.Reply(bytes) || bytes.empty()) return 0;
  return static_cast<uint8_t>(bytes[0]);
}

class CgiIOBoxDaemonTest : public cgitest::CgiTest {};

TEST_F(CgiIOBoxDaemonTest, ABoxInputStartsEventRecording) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server here";
  rtspgst::GstServer stream("basic", 120, "/h264", vivotest::kUser, vivotest::kPassword);
  ASSERT_TRUE(stream.WaitReady()) << stream.Lines();
  vivotest::CVivoFakeCamera camera;
  camera.UseRtspServer("IP8161-VVTK-0100a", stream.Port(), "h264");
  camera.Set("videoin_c0_s0_codectype", "h264");
  vigiltest::FakeIOBox box;
  box.AddModule(1, "c28");

  WriteFile(root.Path("/etc/nvr/camera.ini"),
            "[Camera01]\nCameraName=Gate\nHostIP=127.0.0.1\nPort=" + std::to_string(camera.Port()) +
                "\nUserName=" + vivotest::kUser + "\nPassword=" + vivotest::kPassword +
                "\nChannel=1\nBrand=4\nManufacturer=4\nModelName=IP8161\nProtocol=1\n");
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=No\n");
  WriteFile(root.Path("/etc/nvr/schedule.ini"), "");
  StartServer();
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  bool connected = false;
  for (int i = 0; i < 300 && !connected; ++i) {
    connected = (Channel1(daemon) & 3) == qvCamConnected;
    if (!connected) coretest::SleepFor(100);
  }
  ASSERT_TRUE(connected) << stream.Lines() << daemon.Output();

  HttpReply r = server->Post("",
                             "cmd=iobox_setting_update&IOBoxCount=1&IOBOX0DevName=Gate&IOBOX0DevType=c28"
                             "&IOBOX0DevIP=127.0.0.1&IOBOX0DevPort=" +
                                 std::to_string(box.Port()) + "&IOBOX0DevID=1",
                             "admin", cgitest::kAdminPassword);
  EXPECT_EQ("IOBox Update OK\n", r.body);
  ASSERT_TRUE(box.WaitFor([&] { return box.Polls(1) >= 2; }, 20000)) << daemon.Output();

  // Channel 1 records on input 1 of box 51000, all day.
  std::string schedule =
      "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>00:00-24:00=E::B51000I01:0,5,5</Slice>\r\n"
      "</DaySchedule>\r\n";
  for (int ch = 2; ch <= 9; ++ch) schedule += "[Camera0" + std::to_string(ch) + "]\r\n";
  r = server->Post(
      "", "cmd=recordingmode_schedule_update&Mode=Schedule&schedule_mode=day&schedule_data=" + FormEncode(schedule),
      "admin", cgitest::kAdminPassword);
  EXPECT_NE(std::string::npos, r.body.find("ipcam_schedule-beta.html")) << r.body;
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  coretest::SleepFor(3000);  // scheduler turns: the input is off, nothing is written
  EXPECT_EQ(0, RecordFiles(store));

  box.SetInputs(1, 0x2);
  for (int i = 0; i < 150 && RecordFiles(store) == 0; ++i) coretest::SleepFor(100);
  EXPECT_GT(RecordFiles(store), 0) << daemon.Output();
}

}  // namespace
