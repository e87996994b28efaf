// The recording commands end to end: lighttpd runs them on the real
// daemon's root and queue, the daemon records the fake Vivotek camera on
// channel 1 (its stream from the GStreamer test server) as the schedule
// page and the manual-recording button say, and a logged-in viewer is told
// when manual recording starts and stops.
#include <filesystem>
#include <string>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "cgi/CgiRecordingEnv.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamConstLite.h"
#include "core/UserAccount.h"
#include "support/QvspTestClient.h"

using cgitest::FormEncode;
using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

// Record files in the store.
int RecordFiles(const std::string& store) {
  int n = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    n += it->path().extension() == ".dat";
  }
  return n;
}

uint8_t Channel1(coretest::CDaemonProcess& daemon) {
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") != 0 || !daemon.Reply(bytes) || bytes.empty()) return 0;
  return static_cast<uint8_t>(bytes[0]);
}

// Waits up to ms for channel 1's recording flag to be want.
bool WaitRecording(coretest::CDaemonProcess& daemon, bool want, int ms) {
  for (int waited = 0;; waited += 200) {
    if (((Channel1(daemon) & CAMSTATUS_RECORDING) != 0) == want) return true;
    if (waited >= ms) return false;
    coretest::SleepFor(200);
  }
}

// The next manual-recording push on the viewer's session, "" when none
// came within ms.
std::string NextManualPush(vigiltest::CQvspClient& viewer, int ms) {
  for (int waited = 0; waited < ms; waited += 500) {
    vigiltest::QvspReply r = viewer.ReadReply(500);
    if (r.ok && r.raw.compare(0, 16, "MANUALRECORDING ") == 0) return r.raw;
  }
  return "";
}

class CgiRecordingDaemonTest : public cgitest::CgiTest {
 protected:
  HttpReply Post(const std::string& body) { return server->Post("", body, "admin", cgitest::kAdminPassword); }
};

TEST_F(CgiRecordingDaemonTest, SchedulePageAndManualRecordingDriveTheRecorder) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server here";
  rtspgst::GstServer stream("basic", 120, "/h264", vivotest::kUser, vivotest::kPassword);
  ASSERT_TRUE(stream.WaitReady()) << stream.Lines();
  vivotest::CVivoFakeCamera camera;
  camera.UseRtspServer("IP8161-VVTK-0100a", stream.Port(), "h264");
  camera.Set("videoin_c0_s0_codectype", "h264");

  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  WriteFile(root.Path("/etc/nvr/camera.ini"),
            "[Camera01]\nCameraName=Gate\nHostIP=127.0.0.1\nPort=" + std::to_string(camera.Port()) +
                "\nUserName=" + vivotest::kUser + "\nPassword=" + vivotest::kPassword +
                "\nChannel=1\nBrand=4\nManufacturer=4\nModelName=IP8161\nProtocol=1\n");
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=No\n");
  WriteFile(root.Path("/etc/nvr/schedule.ini"), "");
  WriteFile(root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;;1;0\n");
  StartServer();  // also the accounts' "/etc/shadow", which the daemon's logins read
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  bool connected = false;
  for (int i = 0; i < 300 && !connected; ++i) {
    connected = (Channel1(daemon) & 3) == qvCamConnected;
    if (!connected) coretest::SleepFor(100);
  }
  ASSERT_TRUE(connected) << stream.Lines() << daemon.Output();
  coretest::SleepFor(2500);  // a scheduler turn: mode "No" records nothing
  EXPECT_EQ(0, RecordFiles(store));

  // The schedule page: channel 1 all day, mode Schedule.
  std::string schedule =
      "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>00:00-24:00=A:::0,5,5</Slice>\r\n"
      "</DaySchedule>\r\n";
  for (int ch = 2; ch <= 9; ++ch) schedule += "[Camera0" + std::to_string(ch) + "]\r\n";
  HttpReply r =
      Post("cmd=recordingmode_schedule_update&Mode=Schedule&schedule_mode=day&schedule_data=" + FormEncode(schedule));
  EXPECT_NE(std::string::npos, r.body.find("ipcam_schedule-beta.html")) << r.body;
  EXPECT_TRUE(WaitRecording(daemon, true, 6000)) << daemon.Output();
  for (int i = 0; i < 150 && RecordFiles(store) == 0; ++i) coretest::SleepFor(100);
  EXPECT_GT(RecordFiles(store), 0);

  // Back to no recording.
  Post("cmd=recordingmode_schedule_update&Mode=No&schedule_data=" + FormEncode(schedule));
  EXPECT_TRUE(WaitRecording(daemon, false, 6000)) << daemon.Output();

  // A viewer logged in with its push channel.
  vigiltest::CQvspClient viewer(daemon.livePort);
  ASSERT_TRUE(viewer.Connected());
  std::string password = cgitest::kViewerPassword;
  CUserAccount::Crypt(&password[0], static_cast<DWORD>(password.size()), nullptr, 0);
  viewer.Send(vigiltest::QvspRequestText("USERLOGIN", "qvsp://127.0.0.1/", "QVSP/1.0", 1,
                                         "Username: viewer\r\nPassword-Length: " + std::to_string(password.size()) +
                                             "\r\nHasTextSession: 1\r\n") +
              password);
  ASSERT_EQ(200, viewer.ReadReply(5000).code);
  coretest::SleepFor(200);  // the session is listed once its reply went out

  const int before = RecordFiles(store);
  r = Post("cmd=manual_recording_update&enableManual=1");
  EXPECT_EQ("start manual recording\n", r.body);
  EXPECT_EQ("MANUALRECORDING QVTEXTSESSION/1.0\r\nManualRecording-State:1\r\nContent-Length:0\r\n\r\n",
            NextManualPush(viewer, 5000));
  EXPECT_TRUE(WaitRecording(daemon, true, 6000)) << daemon.Output();
  for (int i = 0; i < 150 && RecordFiles(store) == before; ++i) coretest::SleepFor(100);
  EXPECT_GT(RecordFiles(store), before);

  // Stopping puts back the schedule page's mode, "No".
  r = Post("cmd=manual_recording_update&enableManual=0");
  EXPECT_EQ("stop manual recording\n", r.body);
  EXPECT_EQ("MANUALRECORDING QVTEXTSESSION/1.0\r\nManualRecording-State:0\r\nContent-Length:0\r\n\r\n",
            NextManualPush(viewer, 5000));
  EXPECT_TRUE(WaitRecording(daemon, false, 6000)) << daemon.Output();
  EXPECT_EQ("No", cgitest::ModeKey(root, "Mode"));

  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit()) << daemon.Output();
}

}  // namespace
