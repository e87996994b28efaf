// What the daemon does with input it must not trust: malformed queue
// messages, hostile login notes and broken camera settings. Each is refused
// or skipped with a line on the console, and the loop keeps serving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"

using coretest::CDaemonProcess;
using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

class DaemonBadInputTest : public ::testing::Test {
 protected:
  bool Serving() {
    std::string bytes;
    return daemon.Send(1, "CPUMEM") == 0 && daemon.Reply(bytes) && bytes.size() == 16;
  }
  std::string SystemLog() {
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char day[16];
    strftime(day, sizeof(day), "%Y%m%d", &t);
    return ReadFile(root.Path(std::string("/mnt/HD/HD_a2/VIDEODATA/") + day + "/vorn.log"));
  }
  // The live server answers before the command queue exists: a RESTART sent
  // then would be lost, so it waits for the queue.
  void Stop() {
    for (int waited = 0; daemon.QueueId() < 0 && waited < coretest::kDaemonWaitMs; waited += 10) coretest::SleepFor(10);
    ASSERT_EQ(0, daemon.Send(1, "RESTART"));
    ASSERT_EQ(0, daemon.WaitExit());
  }

  CTestRoot root;
  CDaemonProcess daemon{root};
};

// A viewer asks for live sound, which this recorder does not send: the
// refusal goes to the viewer and a line of the system log says why, while
// the console stays quiet without the step trace (before, it printed the
// raw reply).
TEST_F(DaemonBadInputTest, ARefusedSoundRequestIsALogLineNotARawReplyOnTheConsole) {
  ASSERT_TRUE(daemon.Start({"VIGIL_DAEMON_TRACE=0"}));
  const std::string request = vigiltest::QvspRequestText("ENABLEAUDIOVIDEO", "qvsp://127.0.0.1/live#1", "QVSP/2.0", 3,
                                                         "Session: 1\r\nEnableAudio: 1\r\nEnableVideo: 1\r\n");
  // Asked until the live server answers (it starts with the daemon).
  vigiltest::QvspReply reply;
  for (int i = 0; i < 300 && reply.code == 0; ++i) {
    reply = vigiltest::QvspRequest(daemon.livePort, request, 1000);
    if (reply.code == 0) usleep(20000);
  }
  EXPECT_EQ(500, reply.code);
  Stop();
  EXPECT_EQ(std::string::npos, daemon.Output().find("QVSP/2.0 500")) << daemon.Output();
  EXPECT_EQ(std::string::npos, daemon.Output().find("ReturnError")) << daemon.Output();
  const std::string log = SystemLog();
  EXPECT_NE(std::string::npos, log.find("Live sound refused: this recorder sends no sound to viewers (127.0.0.1)"))
      << log;
}

TEST_F(DaemonBadInputTest, MalformedMessagesAreSkippedAndTheLoopGoesOn) {
  ASSERT_TRUE(daemon.StartServing());
  // Longer than 16 bytes: cut to 16 and still taken off the queue.
  ASSERT_EQ(0, daemon.Send(256, std::string("STATUS\0", 7) + std::string(150, 'Z'), 200));
  std::string bytes;
  ASSERT_TRUE(daemon.Reply(bytes));
  EXPECT_EQ(88u, bytes.size());
  // No terminator in the 16 bytes: the word is those 16 bytes, unknown.
  ASSERT_EQ(0, daemon.Send(1, "RESTARTRESTARTRESTART", 21));
  // Unknown words, shown with their control characters masked.
  ASSERT_EQ(0, daemon.Send(1, "FOO"));
  ASSERT_EQ(0, daemon.Send(1, "BAD\x1b[2J\nWORD"));
  ASSERT_EQ(0, daemon.Send(1, ""));
  // Types above the range are never taken; type 0 cannot even be sent.
  ASSERT_EQ(0, daemon.Send(2000, "RESTART"));
  EXPECT_EQ(EINVAL, daemon.Send(0, "RESTART"));
  ASSERT_TRUE(Serving());

  std::string out = daemon.Output();
  EXPECT_NE(std::string::npos, out.find("command \"RESTARTRESTARTRE\" type 1 ignored: unknown command\n")) << out;
  EXPECT_NE(std::string::npos, out.find("command \"FOO\" type 1 ignored: unknown command\n"));
  EXPECT_NE(std::string::npos, out.find("command \"BAD?[2J?WORD\" type 1 ignored: unknown command\n"));
  EXPECT_NE(std::string::npos, out.find("command \"\" type 1 ignored: unknown command\n"));
  EXPECT_TRUE(daemon.Running());
  EXPECT_EQ(1, QvSysVQueueCount(daemon.QueueId())) << "the type-2000 message and nothing else waits";
  Stop();
}

TEST_F(DaemonBadInputTest, HostileLoginNotesAreRefused) {
  ASSERT_TRUE(daemon.StartServing());
  std::string secret = root.Path("/etc/nvr/secret");
  WriteFile(secret, "username=root\nhost=10.0.0.1\n");
  std::string link = root.Path("/tmp/userlogin.31");
  ASSERT_EQ(0, symlink(secret.c_str(), link.c_str()));
  WriteFile(root.Path("/tmp/userlogin.32"), "username=" + std::string(200, 'a') + "\nhost=10.0.0.1\n");
  WriteFile(root.Path("/tmp/userlogin.33"), "username=mallory\x1b[1m\nhost=10.0.0.2\x7f\n");
  for (const char* word : {"USERLOGIN31", "USERLOGIN32", "USERLOGIN33"}) ASSERT_TRUE(daemon.SendAndSync(1, word));

  std::string out = daemon.Output();
  EXPECT_NE(std::string::npos, out.find("USERLOGIN 31: the note is a symbolic link\n")) << out;
  EXPECT_NE(std::string::npos, out.find("USERLOGIN 32: a field is too long\n")) << out;
  EXPECT_FALSE(FileExists(link));
  EXPECT_FALSE(FileExists(root.Path("/tmp/userlogin.32")));
  EXPECT_EQ("username=root\nhost=10.0.0.1\n", ReadFile(secret));
  Stop();
  std::string log = SystemLog();
  EXPECT_EQ(std::string::npos, log.find("root")) << log;
  EXPECT_EQ(std::string::npos, log.find("aaaa")) << log;
  EXPECT_NE(std::string::npos, log.find(" () mallory?[1m (10.0.0.2?) is logging in to Settings\n")) << log;
}

TEST_F(DaemonBadInputTest, MissingOrGarbledCameraSettingsConfigureNothingWrong) {
  ASSERT_TRUE(daemon.StartServing());
  EXPECT_NE(std::string::npos, daemon.Output().find("camera.ini: not found, no camera configured\n"));
  EXPECT_EQ(1u, daemon.Trace("start: cameras 0").size());
  ASSERT_TRUE(daemon.SendAndSync(1, "RECONN"));
  EXPECT_NE(std::string::npos, daemon.Output().find("RECONN: camera.ini cannot be opened, channel 0 unchanged\n"));
  Stop();

  CTestRoot root2;
  WriteFile(root2.Path("/etc/nvr/camera.ini"),
            std::string("\x01\x02garbage\0\xff\n[Camera01\nHostIP=\n", 30) +
                "[Camera02]\nHostIP=127.0.0.2\nBrand=999\nManufacturer=6\n"
                "[Camera03]\nHostIP=127.0.0.3\nBrand=5\nManufacturer=6\nProtocol=-4\n"
                "[Camera04]\nHostIP=127.0.0.4\nBrand=5\nManufacturer=6\nModelName=" +
                std::string(300, 'M') + "\n");
  CDaemonProcess second(root2);
  ASSERT_TRUE(second.StartServing());
  std::string out = second.Output();
  EXPECT_NE(std::string::npos, out.find("camera.ini: Camera02 refused (brand 999, family 6, protocol 3)\n")) << out;
  EXPECT_NE(std::string::npos, out.find("camera.ini: Camera03 refused (brand 5, family 6, protocol -4)\n")) << out;
  // An over-long model name is cut to its field, and the camera accepted.
  EXPECT_EQ(1u, second.Trace("start: camera 3 created").size()) << out;
  EXPECT_EQ(1u, second.Trace("start: cameras 1").size());
  std::string bytes;
  ASSERT_EQ(0, second.Send(1, "CPUMEM"));
  EXPECT_TRUE(second.Reply(bytes));
}

}  // namespace
