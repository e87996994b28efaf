// The command words of the daemon's queue, their replies byte for byte, and
// what each one changes.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "base/QvAssert.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/TestRoot.h"

using coretest::CDaemonProcess;
using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// The folder is named after the local day at the moment of the call, such as "20100504" for 4 May
// 2010. Tests call this after Stop, when the log has been flushed.
std::string TodayLog(const CTestRoot& root, const char* name = "vorn.log") {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char day[16];
  strftime(day, sizeof(day), "%Y%m%d", &t);
  return ReadFile(root.Path(std::string("/mnt/HD/HD_a2/VIDEODATA/") + day + "/" + name));
}

// A daemon serving commands on a fresh root; stopped with "RESTART".
class DaemonCommandTest : public ::testing::Test {
 protected:
  // Tests write the settings needed at start before calling this. A later change to a file is
  // followed by its own command, such as RECMODE or RECONN.
  void StartDaemon() { ASSERT_TRUE(daemon.StartServing()) << daemon.Output(); }
  // Stops the daemon so its logs are flushed.
  void Stop() {
    daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
    ASSERT_EQ(0, daemon.WaitExit());
  }
  // Asks for the status of one channel or of all and returns the reply. The buffer is first filled
  // with 0xEE, so bytes missing from a short reply cannot pass for zeros. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  CamStatusReply Status(long type) {
    CamStatusReply reply;
    memset(&reply, 0xEE, sizeof(reply));
    std::string bytes;
    EXPECT_EQ(0, daemon.Send(type, "STATUS"));
    EXPECT_TRUE(daemon.Reply(bytes));
    EXPECT_EQ(sizeof(reply), bytes.size());
    memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
    return reply;
  }
  bool Handled(const std::string& line) { return daemon.WaitFor("trace: handled " + line + "\n", 3000); }

  CTestRoot root;
  CDaemonProcess daemon{root};
};

TEST_F(DaemonCommandTest, StatusRepliesCarryChannelBytesAndRates) {
  // Camera numbers in the settings start at 1 and status bytes at 0, so Camera3 is status[2].
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Always\nCamera3=1\n");
  StartDaemon();

  // The scheduler's first pass (every 2 s) applies the mode: the selected
  // camera (channel index 2) records; the others carry no mode bits. The
  // pass starts the channel before it takes the mode, so a reply in between
  // shows the recording bit alone: the pass is awaited whole.
  const uint8_t always = CAMSTATUS_MODE_ALWAYS | CAMSTATUS_ACTIVE | CAMSTATUS_RECORDING;
  CamStatusReply all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  // The loop has no step of its own: the body asks again every 50 ms until the whole mode shows or
  // 20 seconds have passed. The checks below then report what is still wrong.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       all.status[2] != always && std::chrono::steady_clock::now() < end;) {
    coretest::SleepFor(50);
    all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  }
  for (int ch = 0; ch < 9; ++ch) EXPECT_EQ(ch == 2 ? always : 0, all.status[ch]) << ch;
  // The reply has room for 16 channels and the daemon fills nine; the remaining bytes must be
  // zero.
  for (int b = 9; b < 16; ++b) EXPECT_EQ(0, all.status[b]) << b;
  for (int ch = 0; ch < 9; ++ch) {
    EXPECT_EQ(0.0f, all.framerate[ch]);
    EXPECT_EQ(0.0f, all.bitrate[ch]);
  }
  EXPECT_NE(std::string::npos, daemon.Output().find("2 - 24\n"));

  // Manual recording on channel index 1, not selected: the recording bit alone.
  ASSERT_TRUE(daemon.SendAndSync(2, "STARTREC"));
  all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  EXPECT_EQ(CAMSTATUS_RECORDING, all.status[1]);
  EXPECT_EQ(always, all.status[2]);

  // Type 3 is channel index 2, which has just shown as recording in the reply for all channels.
  // Asked for alone it gives only zeros, as no camera is configured there. The 0xEE fill makes
  // this loop prove that each zero really came from the daemon.
  CamStatusReply one = Status(3);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&one);
  for (size_t i = 0; i < sizeof(one); ++i) EXPECT_EQ(0, raw[i]) << "byte " << i << ": no camera, nothing else";

  // No such channel: an assertion line and no reply.
  ASSERT_EQ(0, daemon.Send(20, "STATUS"));
  // Waiting for this line first means the command is already dealt with, so the short wait for a
  // reply below cannot end too early.
  ASSERT_TRUE(daemon.WaitFor("trace: ignored STATUS type 20\n"));
  std::string bytes;
  EXPECT_FALSE(daemon.Reply(bytes, 200));
  EXPECT_NE(std::string::npos, ReadFile(QvAssertLogPath()).find("STATUS for type 20"));
  Stop();
}

TEST_F(DaemonCommandTest, ManualRecordingFollowsStartAndStopForOneOrAllChannels) {
  // Mode "No" keeps mode bits out of the status, so the recording bit can be compared alone.
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=No\n");
  StartDaemon();
  ASSERT_TRUE(daemon.SendAndSync(CAMMSG_TYPE_ALL_CHANNELS, "STARTREC"));
  CamStatusReply all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  for (int ch = 0; ch < 9; ++ch) EXPECT_EQ(CAMSTATUS_RECORDING, all.status[ch]) << ch;

  // The type is the channel index plus one: type 1 stops index 0 and leaves index 8 recording.
  // Type 20 has no channel and must change nothing.
  ASSERT_TRUE(daemon.SendAndSync(1, "STOPREC"));
  ASSERT_TRUE(daemon.SendAndSync(20, "STOPREC"));
  all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  EXPECT_EQ(0, all.status[0]);
  EXPECT_EQ(CAMSTATUS_RECORDING, all.status[8]);
  EXPECT_EQ(1u, daemon.Trace("ignored STOPREC type 20").size());

  // A new recording mode counts once RECMODE reloaded it.
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Schedule\n");
  ASSERT_TRUE(daemon.SendAndSync(1, "RECMODE"));
  // The scheduler's next pass (every 2 s) applies it.
  all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  // Up to 100 tries of 50 ms give about 5 seconds, enough for two passes of the scheduler.
  for (int i = 0; i < 100 && all.status[0] != CAMSTATUS_MODE_SCHEDULE; ++i) {
    coretest::SleepFor(50);
    all = Status(CAMMSG_TYPE_ALL_CHANNELS);
  }
  EXPECT_EQ(CAMSTATUS_MODE_SCHEDULE, all.status[0]);
  // Manual recording runs with operation 1, which counts as active in the schedule mode.
  EXPECT_EQ(CAMSTATUS_MODE_SCHEDULE | CAMSTATUS_ACTIVE | CAMSTATUS_RECORDING, all.status[8]);
  Stop();
}

TEST_F(DaemonCommandTest, CpuMemRepliesSixteenBytesOfTheMonitorsSample) {
  // These counters are 200 busy ticks out of 1000. A load worked out from the totals would read 20
  // %, so the 0 expected below shows that a first sample has nothing to be compared with.
  WriteFile(root.Path("/proc/stat"), "cpu  100 0 100 800 0 0 0 0\n");
  WriteFile(root.Path("/proc/meminfo"), "MemTotal:      123456 kB\nMemFree:        65432 kB\n");
  StartDaemon();
  // The monitor samples on its own schedule, so its sign of life is awaited for up to 4 seconds
  // before the values are asked for.
  for (int i = 0; i < 400 && !FileExists(root.Path("/var/zylo/timer1.alive")); ++i) coretest::SleepFor(10);
  ASSERT_EQ(0, daemon.Send(1, "CPUMEM"));
  std::string bytes;
  ASSERT_TRUE(daemon.Reply(bytes));
  ASSERT_EQ(16u, bytes.size());
  CamCpuMemReply reply;
  memcpy(&reply, bytes.data(), sizeof(reply));
  EXPECT_EQ(0.0f, reply.cpu) << "the first sample of a process reads 0 %";
  EXPECT_EQ(123456u, reply.memTotal);
  EXPECT_EQ(65432u, reply.memFree);
  // The three values take up the first 12 bytes, and the last four are sent as zeros.
  EXPECT_EQ(std::string(4, '\0'), bytes.substr(12));
  Stop();
}

TEST_F(DaemonCommandTest, ReconnectCommandsRereadTheCameraSettings) {
  WriteFile(root.Path("/etc/nvr/camera.ini"), "[Camera01]\nHostIP=127.0.0.1\nBrand=5\nManufacturer=6\nModelName=A\n");
  StartDaemon();
  // The host changes while the daemon runs, so the new address in the trace can only come from
  // reading the file again. Camera02 gets a name but no host for the second RECONN.
  WriteFile(root.Path("/etc/nvr/camera.ini"),
            "[Camera01]\nHostIP=127.0.0.9\nBrand=5\nManufacturer=6\nModelName=A\n[Camera02]\nCameraName=x\n");
  ASSERT_TRUE(daemon.SendAndSync(1, "RECONN"));
  EXPECT_EQ(1u, daemon.Trace("command RECONN channel 0 host 127.0.0.9").size());

  // A section without host: the old driver goes and the monitor refuses a new one.
  ASSERT_TRUE(daemon.SendAndSync(2, "RECONN"));
  EXPECT_EQ(1u, daemon.Trace("command RECONN channel 1 host").size());

  // RECONN1 acknowledges with 16 zero bytes.
  ASSERT_EQ(0, daemon.Send(1, "RECONN1"));
  std::string bytes;
  ASSERT_TRUE(daemon.Reply(bytes));
  EXPECT_EQ(std::string(16, '\0'), bytes);

  // CAMMOD sets its reload flag even without "camera.ini"; RECONN1 then
  // sends no acknowledgement.
  std::remove(root.Path("/etc/nvr/camera.ini").c_str());
  ASSERT_TRUE(daemon.SendAndSync(1, "CAMMOD"));
  EXPECT_TRUE(daemon.WaitFor("event engine: reload camera devices\n"));
  ASSERT_TRUE(daemon.SendAndSync(1, "RECONN1"));
  // SendAndSync has already seen the command through, so silence for 200 ms means that no
  // acknowledgement was sent.
  EXPECT_FALSE(daemon.Reply(bytes, 200));
  ASSERT_TRUE(daemon.SendAndSync(20, "CAMMOD"));
  EXPECT_EQ(1u, daemon.Trace("ignored CAMMOD type 20").size());

  // DISCONN tells the record store when the channel was recording.
  ASSERT_TRUE(daemon.SendAndSync(1, "STARTREC"));
  ASSERT_TRUE(daemon.SendAndSync(1, "DISCONN"));
  EXPECT_EQ(1u, daemon.Trace("handled DISCONN type 1").size());
  EXPECT_TRUE(daemon.WaitFor("record store: connection lost on channel 0\n"));
  Stop();
}

TEST_F(DaemonCommandTest, ReloadCommandsReachTheirOwners) {
  WriteFile(root.Path("/etc/nvr/lenssetting.ini"), "[Camera01]\nEnable=1\nCameraPosition=Ceiling\n");
  WriteFile(root.Path("/etc/nvr/schedule.ini"), "[Camera01]\n");
  StartDaemon();
  // Each row pairs a command with a trace line from the part that has to act on it: the event
  // engine, the scheduler or the live server.
  struct Case {
    long type;
    const char* word;
    const char* effect;  // a trace line the command causes
  } cases[] = {
      {1, "EVTACT", "event engine: reload event actions"},
      {1, "EMAIL", "event engine: reload mail settings"},
      {256, "IOBOXMOD", "event engine: reload I/O boxes"},
      {256, "IOPINMOD", "event engine: reload I/O pins"},
      {1, "RECSCHE", "scheduler: schedule reloaded"},
      {1, "STARTMANUREC", "live server: manual recording 1"},
      {1, "STOPMANUREC", "live server: manual recording 0"},
      {256, "SSUPDATED", "live server: stream profiles sent"},
      {1, "LENSUPDATED", "live server: lens position of camera 10000"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(daemon.SendAndSync(c.type, c.word)) << c.word;
    // The "handled" line shows only that the command loop took the word. The effect is awaited
    // separately, to show that the command reached its owner.
    EXPECT_TRUE(Handled(std::string(c.word) + " type " + std::to_string(c.type))) << c.word;
    EXPECT_TRUE(daemon.WaitFor(std::string("trace: ") + c.effect + "\n", 2000)) << c.word;
  }
  // LENSUPDATED for all channels only re-reads the positions.
  ASSERT_TRUE(daemon.SendAndSync(256, "LENSUPDATED"));
  // The single line is the one from type 1 in the table above; a second would mean that the
  // command for all channels had sent a position too.
  EXPECT_EQ(1u, daemon.Trace("live server: lens position").size());
  Stop();
}

TEST_F(DaemonCommandTest, LoginNotesAndArchiveResultsReachTheSystemLog) {
  StartDaemon();
  // The number after USERLOGIN picks the note: USERLOGIN123 reads userlogin.123 and then deletes
  // it.
  WriteFile(root.Path("/tmp/userlogin.123"), "username=bob\nhost=10.1.2.3\n");
  ASSERT_TRUE(daemon.SendAndSync(1, "USERLOGIN123"));
  EXPECT_FALSE(FileExists(root.Path("/tmp/userlogin.123")));

  // Without a host line the note is incomplete: it is deleted, but the user must not appear in the
  // system log.
  WriteFile(root.Path("/tmp/userlogin.124"), "username=eve\n");
  ASSERT_TRUE(daemon.SendAndSync(1, "USERLOGIN124"));
  EXPECT_FALSE(FileExists(root.Path("/tmp/userlogin.124"))) << "incomplete notes are deleted too";
  // Zero, a number that is too large and no number at all name no note, so each word is ignored
  // with one trace line.
  for (const char* word : {"USERLOGIN0", "USERLOGIN70000", "USERLOGIN"}) {
    ASSERT_TRUE(daemon.SendAndSync(1, word));
    EXPECT_EQ(1u, daemon.Trace(std::string("ignored ") + word + " type 1").size()) << word;
  }

  // For ARCHIVE the type carries the result of the backup, not a channel. Type 2 raises event 105
  // and type 3 event 106, each with its log line; type 5 logs that the backup finished, and type 7
  // logs nothing.
  ASSERT_TRUE(daemon.SendAndSync(2, "ARCHIVE"));
  EXPECT_TRUE(daemon.WaitFor("trace: event engine: exception event 105\n"));
  ASSERT_TRUE(daemon.SendAndSync(3, "ARCHIVE"));
  EXPECT_TRUE(daemon.WaitFor("trace: event engine: exception event 106\n"));
  ASSERT_TRUE(daemon.SendAndSync(5, "ARCHIVE"));
  ASSERT_TRUE(daemon.SendAndSync(7, "ARCHIVE"));
  Stop();

  std::string log = TodayLog(root);
  EXPECT_NE(std::string::npos, log.find(" () bob (10.1.2.3) is logging in to Settings\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("eve"));
  EXPECT_NE(std::string::npos, log.find(" () Auto-Backup Exception: unable to access backup server\n"));
  EXPECT_NE(std::string::npos, log.find(" () Auto-Backup Exception: auto-backup is not completed.\n"));
  EXPECT_NE(std::string::npos, log.find(" () Auto-Backup Finished.\n"));
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(5u, lines) << "start, login and three archive lines; nothing for status 7\n" << log;
}

// Makes a real connection on the loopback address and closes it at once, so a true result means
// that the port is being listened on.
bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// Tries every 50 ms until the port is open or closed, as expected says; 5000 ms allows 100 tries.
bool WaitConnect(int port, bool expected, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (CanConnect(port) == expected) return true;
    coretest::SleepFor(50);
  }
  return false;
}

TEST_F(DaemonCommandTest, ServicesMoveToTheirNewPortsAfterTheirCommand) {
  StartDaemon();
  // WriteServerSettings puts new numbers into these members, so the old ports are kept here for
  // the checks at the end.
  int oldLive = daemon.livePort, oldPlayback = daemon.playbackPort;
  EXPECT_TRUE(CanConnect(oldLive));
  EXPECT_TRUE(CanConnect(oldPlayback));
  daemon.WriteServerSettings();
  int cmsPort = vigiltest::FreeTcpPort();
  WriteFile(root.Path("/etc/nvr/cmsserver.ini"), "[CMSServer]\nEnable=1\nPort=" + std::to_string(cmsPort) + "\n");
  // Writing the files moves nothing by itself: SERVER covers the live and playback ports, and
  // CMSSERV the port of the third server.
  ASSERT_TRUE(daemon.SendAndSync(1, "SERVER"));
  ASSERT_TRUE(daemon.SendAndSync(1, "CMSSERV"));
  // The monitor's housekeeping turn (every 2 s) restarts them.
  EXPECT_TRUE(WaitConnect(daemon.livePort, true, 5000));
  EXPECT_TRUE(WaitConnect(daemon.playbackPort, true, 5000));
  EXPECT_TRUE(WaitConnect(cmsPort, true, 5000));
  // The old ports are tried without waiting, because the new ones already answer and the old
  // listeners must be gone by then.
  EXPECT_FALSE(CanConnect(oldLive));
  EXPECT_FALSE(CanConnect(oldPlayback));
  Stop();
}

}  // namespace
