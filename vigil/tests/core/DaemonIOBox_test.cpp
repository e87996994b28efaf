// The daemon as a child process drives a fake I/O box: the box posted by
// the "iobox_setting_update" web command is polled after "IOBOXMOD", and
// a rule whose output action names the box's output 1, fired by "ARCHIVE"
// sent with vigilctl, switches that output at the box.
#include <gtest/gtest.h>

#include <string>

#include "DaemonProcess.h"
#include "support/CgiServer.h"
#include "support/FakeIOBox.h"
#include "support/TestRoot.h"

using coretest::CDaemonProcess;
using vigiltest::CTestRoot;

TEST(DaemonIOBoxTest, PostedBoxIsPolledAndARuleSwitchesItsOutput) {
  CTestRoot root;
  vigiltest::FakeIOBox box;
  box.AddModule(1, "c28");
  box.SetInputs(1, 0x2);
  vigiltest::WriteFile(root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=106\nEnable=1\nAlwaysActivate=1\n"
                       "ActionCount=1\nActionType00=1\nActionOption00=(IOBox 51000)DO1 (Output 1)\n");
  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), "");  // the engine reads the boxes after the cameras
  CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  vigiltest::WriteShadow(root, {{"admin", "pw"}});
  const std::string query =
      "cmd=iobox_setting_update&IOBoxCount=1&IOBOX0DevName=Gate&IOBOX0DevType=c28"
      "&IOBOX0DevIP=127.0.0.1&IOBOX0DevPort=" +
      std::to_string(box.Port()) + "&IOBOX0DevID=1";
  const std::string reply = vigiltest::RunCgi(
      VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query, "REMOTE_USER=admin"});
  ASSERT_NE(reply.find("IOBox Update OK"), std::string::npos) << reply;
  ASSERT_TRUE(box.WaitFor([&] { return box.Polls(1) >= 2; }, 20000)) << daemon.Output();
  EXPECT_EQ(box.Received()[0], "$016");

  std::string out;
  ASSERT_EQ(0, vigiltest::RunCommand("'" + std::string(VIGILCTL_BINARY) + "' -t 3 ARCHIVE 2>&1", &out)) << out;
  EXPECT_TRUE(box.WaitFor([&] { return !box.OutputCommands().empty(); }, 15000)) << daemon.Output();
  ASSERT_FALSE(box.OutputCommands().empty());
  EXPECT_EQ(box.OutputCommands()[0], "#011101");
  EXPECT_EQ(box.Outputs(1), 0x2u);
}
