// The lens and sub-stream updates end to end: lighttpd runs them on the real
// daemon's root and queue, and a logged-in viewer's push channel gets the
// camera's new lens position and the new stream profiles.
#include <string>

#include "cgi/CgiTestEnv.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/UserAccount.h"
#include "support/QvspTestClient.h"

using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

// The next push on the viewer's session whose first line begins with word,
// "" when none came within ms.
std::string NextPush(vigiltest::CQvspClient& viewer, const std::string& word, int ms) {
  for (int waited = 0; waited < ms; waited += 500) {
    vigiltest::QvspReply r = viewer.ReadReply(500);
    if (r.ok && r.raw.compare(0, word.size() + 1, word + " ") == 0) return r.raw;
  }
  return "";
}

class CgiCameraPagesDaemonTest : public cgitest::CgiTest {};

TEST_F(CgiCameraPagesDaemonTest, ViewerGetsLensPositionAndProfiles) {
  // Channel 3 an Orvel model with sub-streams, at a loopback port nothing
  // answers on: the daemon tries it and no more.
  WriteFile(root.Path("/etc/nvr/camera.ini"),
            "[Camera03]\nHostIP=127.0.0.1\nPort=9\nBrand=5\nManufacturer=6\nModelName=TC-155\nProtocol=3\n");
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=No\n");
  WriteFile(root.Path("/etc/nvr/schedule.ini"), "");
  WriteFile(root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;;1;0\n");
  StartServer();  // also the accounts' "/etc/shadow", which the daemon's logins read
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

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

  HttpReply r = AsAdmin("cmd=lens_setting_update&ChannelIndex=2&Enable=1&CameraPosition=Ceiling");
  EXPECT_EQ("Lens Update OK\n", r.body);
  const std::string lens = NextPush(viewer, "IMVCAMERAPOSITION", 8000);
  EXPECT_NE(std::string::npos, lens.find("\r\nCameraPosition:1\r\n")) << lens << daemon.Output();

  r = AsAdmin("cmd=lens_setting_update&ChannelIndex=2&Enable=0&CameraPosition=Ceiling");
  const std::string off = NextPush(viewer, "IMVCAMERAPOSITION", 8000);
  EXPECT_NE(std::string::npos, off.find("\r\nCameraPosition:4294967295\r\n")) << off;  // not in use

  r = AsAdmin("cmd=substreaming_update&channel=2&enable=1");
  EXPECT_EQ("Sub-streaming settings update ok.\r\n", r.body);
  const std::string profiles = NextPush(viewer, "PROFILEINFO", 8000);
  EXPECT_NE(std::string::npos, profiles.find("Profile-Count_2: 3\r\n")) << profiles << daemon.Output();
  EXPECT_NE(std::string::npos, profiles.find("Profile-Count_1: 1\r\n")) << profiles;

  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit()) << daemon.Output();
}

}  // namespace
