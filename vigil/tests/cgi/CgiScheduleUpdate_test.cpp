// "schedule_update" through lighttpd and curl: the posted text becomes
// "schedule.ini" whole or not at all, the schedule kind, the daemon's
// "RECSCHE", the redirect page; and two pages posting at once.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cgi/CgiRecordingEnv.h"
#include "support/FakeDaemon.h"

using cgitest::FormEncode;
using cgitest::ModeKey;
using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// Each test posts schedule texts over a known "schedule.ini" and then reads back the file, the
// "ScheduleMode" key and what the fake daemon heard. The fixture writes both settings files before
// the server starts, and Update sends the form as the administrator. After a request, whether it
// succeeded or failed, ExpectNothingLeft looks for stray files and locks, so a test has to undo
// its own locks and folders before calling it. The last test drops the daemon and lets two curl
// processes compete for the file.
typedef std::vector<CFakeDaemon::Command> Commands;

const std::string kOld =
    "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>00:00-24:00=A:::0,5,5</Slice>\r\n"
    "</DaySchedule>\r\n";
// Has another channel count, day type and slices than kOld, so the two texts cannot be mistaken
// for each other.
const std::string kNew =
    "[Camera01]\r\n<DaySchedule>\r\n<Type>Mon</Type>\r\n<Slice>01:00-02:00=A:::0,5,5</Slice>\r\n"
    "</DaySchedule>\r\n[Camera02]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n"
    "<Slice>03:00-04:30=E:::1,2,3</Slice>\r\n</DaySchedule>\r\n";

const std::string kRedirect =
    "<html>\n<head>\n    <meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n"
    "<body onLoad=\"javescript:document.location.href='/web/nvr/ipcam_schedule-beta.html'\"></html>\n";

// The message goes in unescaped because the expected ones carry their own <em> markup.
std::string Page(const std::string& message) {
  return "<html><head><title>Error</title></head><body><H1>" + message + "</H1></body></html>\n";
}

class CgiScheduleUpdateTest : public cgitest::CgiTest {
 protected:
  // The kind starts as "day", so a stored "week" can only come from a request.
  void SetUp() override {
    WriteFile(root.Path("/etc/nvr/schedule.ini"), kOld);
    WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Schedule\nScheduleMode=day\n");
    StartServer();
  }
  // The body follows an "&" already, so it starts with a parameter name.
  HttpReply Update(const std::string& body) {
    return server->Post("", "cmd=schedule_update&" + body, "admin", cgitest::kAdminPassword);
  }
  // Nothing of a request stays behind: no temporary file beside the
  // settings, no lock.
  void ExpectNothingLeft(const std::string& what) {
    // The list is exact: a test that adds another settings file to this folder has to add it here,
    // and "schedule.ini" must be a plain entry again by now.
    EXPECT_EQ((std::vector<std::string>{"recordingmode.ini", "schedule.ini"}),
              cgitest::FolderNames(root.Path("/etc/nvr")))
        << what;
    // A lock folder that was never created gives an empty list and passes.
    for (const std::string& name : cgitest::FolderNames(root.Path("/var/run/nvr_lock")))
      EXPECT_EQ(std::string::npos, name.find("schedule")) << what << " " << name;
  }
};

TEST_F(CgiScheduleUpdateTest, ReplacesTheFileAndTellsTheDaemon) {
  struct Case {
    std::string modeParam;
    std::string kind;
  } cases[] = {{"schedule_mode=week&", "week"}, {"", "day"}, {"schedule_mode=Week&", "day"}};
  // Only the exact word "week" selects the week kind. The mode file is not reset between rows, so
  // the second row, without the parameter, shows "week" being set back to "day" and not merely
  // left alone.
  for (const Case& c : cases) {
    CFakeDaemon daemon;
    WriteFile(root.Path("/etc/nvr/schedule.ini"), kOld);
    HttpReply r = Update(c.modeParam + "schedule_data=" + FormEncode(kNew));
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("text/html", r.Header("Content-Type"));
    EXPECT_EQ(kRedirect, r.body) << c.modeParam;
    EXPECT_EQ(kNew, ReadFile(root.Path("/etc/nvr/schedule.ini")));
    EXPECT_EQ(c.kind, ModeKey(root, "ScheduleMode"));
    // Only the kind is rewritten; the recording mode in the same file stays.
    EXPECT_EQ("Schedule", ModeKey(root, "Mode"));
    EXPECT_TRUE(daemon.WaitCommands(1, 2000));
    EXPECT_EQ((Commands{{256, "RECSCHE"}}), daemon.Commands());
    EXPECT_FALSE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));  // no backup for this command
    ExpectNothingLeft(c.modeParam);
  }
  // An empty text is a schedule file too: every channel the default.
  Update("schedule_data=");
  EXPECT_EQ("", ReadFile(root.Path("/etc/nvr/schedule.ini")));
}

TEST_F(CgiScheduleUpdateTest, FailuresLeaveTheFileAsItWas) {
  // kOld with X in place of A, so the slice's letter alone makes the text unloadable.
  const std::string bad =
      "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>00:00-24:00=X:::0,5,5</Slice>\r\n"
      "</DaySchedule>\r\n";
  // 1 << 20 is 1048576 digits in one slice. Digits pass the form encoding unescaped, so the posted
  // body is only slightly larger than that.
  const std::string huge = "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>" + std::string(1 << 20, '7') +
                           "</Slice>\r\n</DaySchedule>\r\n";
  const std::string lock = root.Path("/var/run/nvr_lock/schedule.ini.lck");
  enum Setup { kNone, kHeldLock, kFolderInPlace };
  struct Case {
    const char* what;
    Setup setup;
    std::string body;
    std::string page;
    std::string kindAfter;  // "ScheduleMode" is written before the text is checked
  } cases[] = {
      {"no schedule_data", kNone, "schedule_mode=week", "There are no schedule_data!", "day"},
      {"not a schedule", kNone, "schedule_mode=week&schedule_data=" + FormEncode(bad),
       "Something error when loading <em>schedule.ini.tmp</em>", "week"},
      {"1 MiB slice", kNone, "schedule_mode=week&schedule_data=" + FormEncode(huge),
       "Something error when loading <em>schedule.ini.tmp</em>", "week"},
      {"lock held", kHeldLock, "schedule_mode=week&schedule_data=" + FormEncode(kNew), "<em>schedule.ini</em> busy",
       "week"},
      {"not locatable", kFolderInPlace, "schedule_mode=week&schedule_data=" + FormEncode(kNew),
       "Can't open <em>schedule.ini</em>", "day"},
  };
  // A missing text and a file that cannot be located are refused before the kind is stored, so it
  // stays "day". The other three fail later, when "week" is already written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFakeDaemon daemon;
    // Puts the kind back to "day", since an earlier row may have left "week".
    WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nScheduleMode=day\n");
    if (c.setup == kHeldLock) {
      vigiltest::MakeDirs(root.Path("/var/run/nvr_lock"));
      WriteFile(lock, std::to_string(getpid()) + "\n");  // a live owner: never taken over
    }
    if (c.setup == kFolderInPlace) {
      unlink(root.Path("/etc/nvr/schedule.ini").c_str());
      vigiltest::MakeDirs(root.Path("/etc/nvr/schedule.ini"));
    }
    HttpReply r = Update(c.body);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(Page(c.page), r.body);
    EXPECT_EQ(c.kindAfter, ModeKey(root, "ScheduleMode"));
    // The folder gives way to the file again before the common checks, which expect a readable
    // "schedule.ini". rmdir succeeds only if the request put nothing into the folder.
    if (c.setup == kFolderInPlace) {
      rmdir(root.Path("/etc/nvr/schedule.ini").c_str());
      WriteFile(root.Path("/etc/nvr/schedule.ini"), kOld);
    }
    EXPECT_EQ(kOld, ReadFile(root.Path("/etc/nvr/schedule.ini")));
    if (c.setup == kHeldLock) {
      // The owner's number must still be there, so the request neither took the lock over nor
      // removed it. The test then deletes its own lock, which ExpectNothingLeft would otherwise
      // report.
      EXPECT_EQ(std::to_string(getpid()) + "\n", ReadFile(lock));
      unlink(lock.c_str());
    }
    ExpectNothingLeft(c.what);
    // Leaves time for a command sent late, as none is expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(daemon.Commands().empty());
  }
}

// Two pages post at once, again and again: the file is always one text whole.
TEST_F(CgiScheduleUpdateTest, ConcurrentUpdatesLeaveOneTextWhole) {
  std::string a = kNew, b;
  // Nine sections against the two of kNew, so a mixture of both texts equals neither. Channel 9
  // gives the slice 09:00-10:30; a section is about 100 bytes and fits the buffer.
  for (int ch = 1; ch <= 9; ++ch) {
    char section[160];
    snprintf(section, sizeof(section),
             "[Camera%02d]\r\n<DaySchedule>\r\n<Type>Sat</Type>\r\n<Slice>%02d:00-%02d:30=A:::1,9,9</Slice>\r\n"
             "</DaySchedule>\r\n",
             ch, ch, ch + 1);
    b += section;
  }
  // The bodies lie outside "/etc/nvr", where ExpectNothingLeft would count them as leftovers.
  const std::string fileA = root.Path("/post-a"), fileB = root.Path("/post-b");
  WriteFile(fileA, "cmd=schedule_update&schedule_data=" + FormEncode(a));
  WriteFile(fileB, "cmd=schedule_update&schedule_mode=week&schedule_data=" + FormEncode(b));
  const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/cgi-bin/cgi_main";
  const std::string curl = "curl -s -o /dev/null -u 'admin:" + std::string(cgitest::kAdminPassword) +
                           "' -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @";
  for (int round = 0; round < 10; ++round) {
    // The first curl runs in the background beside the second, and "wait" holds the shell until
    // both have ended, so the file is read after the last write.
    ASSERT_EQ(0, vigiltest::RunCommand(curl + fileA + " " + url + " & " + curl + fileB + " " + url + "; wait"));
    const std::string now = ReadFile(root.Path("/etc/nvr/schedule.ini"));
    // Either text may win a round; what counts is that the file equals one of them completely.
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    ExpectNothingLeft("round " + std::to_string(round));
  }
}

}  // namespace
