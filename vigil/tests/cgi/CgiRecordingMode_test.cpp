// The recording-mode and manual-recording commands through lighttpd and
// curl, one table over fixture files: the keys afterwards, the daemon's
// command, the reply's bytes and whether the configuration backup was asked.
#include <sys/stat.h>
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
using vigiltest::WriteFile;

namespace {

// Each table row runs the same course in Run: the settings files are put in a known state, a fresh
// fake daemon starts listening, one form is posted, and then the reply, the settings, the daemon's
// commands and the backup marker are compared. The server is started once per test and serves
// every row, so rows stay independent only because Run resets the files and the marker itself.
// State folds the settings into one string, which lets a row say in a single line which keys were
// written, kept or left missing. The reply builders hold whole pages, as bodies are compared byte
// for byte.
typedef std::vector<CFakeDaemon::Command> Commands;

// Differs from kOldSchedule, so the content of "schedule.ini" after a row shows whether the posted
// text replaced it.
const std::string kSchedule =
    "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>02:00-03:00=A:::0,5,5</Slice>\r\n"
    "</DaySchedule>\r\n";
const std::string kOldSchedule = "[Camera01]\r\n";

// Compared byte for byte, so the tab, the line ends and the spelling have to stay as the command
// sends them. The page of "schedule_update" has other white space and cannot share this text.
std::string Redirect(const std::string& page) {
  return "<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n"
         "<body onLoad=\"javescript:document.location.href='" +
         page + "'\"></body>\n</html>\n";
}
const std::string kModePage = Redirect("/web/nvr/recordingmode_4ch.html");
const std::string kSchedulePage = Redirect("/web/nvr/ipcam_schedule-beta.html");
// The queries and updates answer this when the settings file cannot be opened; "start_always"
// answers "failed" instead.
const std::string kCantOpen =
    "<html><head><title>Error</title></head><body><H1>Can't open <em>recordingmode.ini</em></H1></body></html>\n";

// The keys as "Mode|Mode2|Camera1..9|AutoRecycle|KeepDays|KeepDaysDays",
// "-" for a missing key.
std::string State(const vigiltest::CTestRoot& root) {
  // An empty field and "-" mean different things: "|-|..." is a Mode that was written with an
  // empty value beside a Mode2 that does not exist.
  std::string s = ModeKey(root, "Mode") + "|" + ModeKey(root, "Mode2") + "|";
  for (int ch = 1; ch <= 9; ++ch) s += (ch > 1 ? "," : "") + ModeKey(root, "Camera" + std::to_string(ch));
  return s + "|" + ModeKey(root, "AutoRecycle") + "|" + ModeKey(root, "KeepDays") + "|" + ModeKey(root, "KeepDaysDays");
}

// The modes are inserted as they are, so a caller passes them already escaped, such as
// "&lt;b&gt;&amp;" for a stored "<b>&". Keys missing from the file are expected as 0, a missing
// Mode2 as an empty element. Only channel 4 is a parameter because no XML row sets another camera
// flag.
std::string XmlReply(const std::string& mode, const std::string& mode2, const char* camera4) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n  <RecordingMode>\n    <Mode>" + mode + "</Mode>\n";
  for (int ch = 1; ch <= 9; ++ch) {
    const std::string key = "Camera" + std::to_string(ch);
    s += "    <" + key + ">" + (ch == 4 ? camera4 : "0") + "</" + key + ">\n";
  }
  return s +
         "    <AutoRecycle>0</AutoRecycle>\n    <KeepDays>0</KeepDays>\n    <KeepDaysDays>0</KeepDaysDays>\n"
         "    <Mode2>" +
         mode2 + "</Mode2>\n  </RecordingMode>\n</Root>\n";
}

// Compared by content with Case::before, so no row can use this word as the text of its file.
const char* const kFolder = "folder";  // "recordingmode.ini" is a folder: cannot be opened

// Rows are filled by position, so a new field belongs at the end with a default, as contentType
// has, or every row must change.
struct Case {
  const char* what;
  std::string before;  // "recordingmode.ini"; "" none, kFolder a folder
  std::string query;
  std::string after;  // State(), or "" when the file must not change
  // The exact list in order of arrival; empty means the daemon must hear nothing.
  Commands sent;
  std::string reply;
  bool backup;
  // Left empty, the header is not checked.
  std::string contentType = "";
};

class CgiRecordingModeTest : public cgitest::CgiTest {
 protected:
  void SetUp() override { StartServer(); }

  // Cleans up on entry and not on exit, so what a row left behind can still be queried after the
  // call.
  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    const std::string ini = root.Path("/etc/nvr/recordingmode.ini");
    // The previous row may have left a file or a folder here. unlink removes the one and rmdir the
    // other (while it is empty), and the call that does not fit simply fails. A row with an empty
    // before then really starts without the file.
    unlink(ini.c_str());
    rmdir(ini.c_str());
    // A marker left by an earlier row would pass for a backup asked by this one.
    unlink(root.Path("/tmp/nvr_backup_conf").c_str());
    WriteFile(root.Path("/etc/nvr/schedule.ini"), kOldSchedule);
    if (c.before == kFolder) vigiltest::MakeDirs(ini);
    else if (!c.before.empty()) WriteFile(ini, c.before);
    // Has to listen before the request goes out. A new one for each row keeps earlier commands out
    // of the comparison.
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    // As the pages send their forms.
    HttpReply r = server->Post("", c.query, "admin", cgitest::kAdminPassword);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.reply, r.body);
    if (!c.contentType.empty()) {
      EXPECT_EQ(c.contentType, r.Header("Content-Type"));
    }
    // Tested first because these rows have an empty after too and would otherwise be compared as
    // file text.
    if (c.before == kFolder) {
      struct stat st;
      EXPECT_TRUE(stat(ini.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    } else if (c.after.empty()) {
      // The raw text is compared rather than State(), so a rewrite that keeps the values but
      // changes the layout fails too.
      EXPECT_EQ(c.before, vigiltest::ReadFile(ini));
    } else {
      EXPECT_EQ(c.after, State(root));
    }
    // The result is not needed: if commands are missing, the comparison below fails and prints
    // both lists.
    if (!c.sent.empty()) daemon.WaitCommands(c.sent.size(), 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more on its way
    EXPECT_EQ(c.sent, daemon.Commands());
    EXPECT_EQ(c.backup, vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
  }
};

// Plain updates leave Mode2 alone and ask no backup. A camera flag counts only as 1, so Camera3=2
// ends as 0. An enabled keepday of -3 turns KeepDays on without writing KeepDaysDays, while 12 is
// stored, even when keepdayenable is present but empty.
TEST_F(CgiRecordingModeTest, RecordingModeCommands) {
  const std::string all0 = "0,0,0,0,0,0,0,0,0";
  const std::string schedule = "&schedule_data=" + FormEncode(kSchedule);
  // 6 + 94 = 100 characters. The expected Mode is "No", so an overlong value is replaced and not
  // cut to fit.
  const std::string hundred = "Always" + std::string(94, 'x');
  // The schedule page stores its mode in Mode2, and in Mode too unless that is "Always". "RECSCHE"
  // comes before "RECMODE". While Mode is "Always", "RECMODE" is sent only if a recycling or
  // keep-days key changes or was missing: Camera5=1 alone sends just "RECSCHE", autorecycle=1
  // sends both. A text that does not load drops "RECSCHE" but the keys are still written, whereas
  // a missing text stops the command before it changes anything.
  const Case cases[] = {
      {"xml, only Mode",
       "[RecordingMode]\nMode=Always\nCamera4=1\n",
       "cmd=recordingmode_xml",
       "",
       {},
       XmlReply("Always", "", "1"),
       false,
       "application/xml; charset=utf-8"},
      {"xml, markup in the modes",
       "[RecordingMode]\nMode=<b>&\nMode2=\"x'\n",
       "cmd=recordingmode_xml",
       "",
       {},
       XmlReply("&lt;b&gt;&amp;", "&quot;x&apos;", "0"),
       false},
      {"xml, no file", "", "cmd=recordingmode_xml", "", {}, kCantOpen, false},

      {"update",
       "[RecordingMode]\nKeepDaysDays=30\n",
       "cmd=recordingmode_update&Mode=Schedule&Camera2=1&Camera3=2&autorecycle=on",
       "Schedule|-|0,1,0,0,0,0,0,0,0|1|0|30",
       {{256, "RECMODE"}},
       kModePage,
       false,
       "text/html"},
      {"update, keepday -3",
       "[RecordingMode]\n",
       "cmd=recordingmode_update&Mode=No&keepdayenable=1&keepday=-3",
       "No|-|" + all0 + "|0|1|-",
       {{256, "RECMODE"}},
       kModePage,
       false},
      {"update, keepday 12",
       "[RecordingMode]\nKeepDaysDays=3\n",
       "cmd=recordingmode_update&Mode=Always&Camera9=1&keepdayenable=&keepday=12",
       "Always|-|0,0,0,0,0,0,0,0,1|0|1|12",
       {{256, "RECMODE"}},
       kModePage,
       false},
      {"update, Mode of 100 characters",
       "",
       "cmd=recordingmode_update&Mode=" + hundred,
       "No|-|" + all0 + "|0|0|-",
       {{256, "RECMODE"}},
       kModePage,
       false},
      {"update, no Mode",
       "[RecordingMode]\nMode=Always\n",
       "cmd=recordingmode_update",
       "|-|" + all0 + "|0|0|-",
       {{256, "RECMODE"}},
       kModePage,
       false},
      {"update, file not openable", kFolder, "cmd=recordingmode_update&Mode=Always", "", {}, kCantOpen, false},

      {"schedule page",
       "[RecordingMode]\nMode=No\n",
       "cmd=recordingmode_schedule_update&Mode=Schedule&Camera1=1" + schedule,
       "Schedule|Schedule|1,0,0,0,0,0,0,0,0|0|0|7",
       {{256, "RECSCHE"}, {256, "RECMODE"}},
       kSchedulePage,
       true},
      {"schedule page, no Mode",
       "[RecordingMode]\nMode=No\n",
       "cmd=recordingmode_schedule_update&keepdayenable=1&keepday=20" + schedule,
       "Schedule|Schedule|" + all0 + "|0|1|20",
       {{256, "RECSCHE"}, {256, "RECMODE"}},
       kSchedulePage,
       true},
      {"schedule page while Always, a camera flag only",
       "[RecordingMode]\nMode=Always\nAutoRecycle=0\nKeepDays=0\nKeepDaysDays=7\n",
       "cmd=recordingmode_schedule_update&Mode=No&Camera5=1" + schedule,
       "Always|No|0,0,0,0,1,0,0,0,0|0|0|7",
       {{256, "RECSCHE"}},
       kSchedulePage,
       true},
      {"schedule page while Always, recycling",
       "[RecordingMode]\nMode=Always\nAutoRecycle=0\nKeepDays=0\nKeepDaysDays=7\n",
       "cmd=recordingmode_schedule_update&Mode=No&autorecycle=1" + schedule,
       "Always|No|" + all0 + "|1|0|7",
       {{256, "RECSCHE"}, {256, "RECMODE"}},
       kSchedulePage,
       true},
      {"schedule page while Always, a key missing",
       "[RecordingMode]\nMode=Always\nAutoRecycle=0\nKeepDays=0\n",
       "cmd=recordingmode_schedule_update&Mode=Schedule" + schedule,
       "Always|Schedule|" + all0 + "|0|0|7",
       {{256, "RECSCHE"}, {256, "RECMODE"}},
       kSchedulePage,
       true},
      {"schedule page, text not loadable",
       "[RecordingMode]\nMode=No\n",
       "cmd=recordingmode_schedule_update&Mode=Always&schedule_data=" +
           FormEncode("[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>bad</Slice>\r\n</DaySchedule>\r\n"),
       "Always|Always|" + all0 + "|0|0|7",
       {{256, "RECMODE"}},
       kSchedulePage,
       true},
      {"schedule page, no text",
       "[RecordingMode]\nMode=No\n",
       "cmd=recordingmode_schedule_update&Mode=Always",
       "",
       {},
       "<html><head><title>Error</title></head><body><H1>There are no schedule_data!</H1></body></html>\n",
       false},
  };
  for (const Case& c : cases) {
    Run(c);
    // Only rows that post the whole loadable text replace the file. The row with the bad slice and
    // the one without a text must leave kOldSchedule.
    const bool replaced = c.query.find(schedule) != std::string::npos;
    EXPECT_EQ(replaced ? kSchedule : kOldSchedule, vigiltest::ReadFile(root.Path("/etc/nvr/schedule.ini"))) << c.what;
  }
}

// Starting sets Mode to "Always" and all nine camera flags to 1, and keeps Mode2 as the mode to
// return to. Stopping copies Mode2 back into Mode and leaves the flags as they are; without Mode2
// the Mode becomes empty.
TEST_F(CgiRecordingModeTest, ManualAndAlwaysRecording) {
  const std::string all1 = "1,1,1,1,1,1,1,1,1";
  // The reply follows the Mode in force after the command, not the button pressed: stopping while
  // Mode2 is "Always" still answers start.
  const std::string start = "start manual recording\n", stop = "stop manual recording\n";
  // A missing enableManual, "abc" and -2 all count as stop. "start_always" writes the same keys as
  // a manual start and creates the file if need be, but tells the daemon nothing and asks no
  // backup.
  const Case cases[] = {
      {"query, Schedule",
       "[RecordingMode]\nMode=Schedule\n",
       "cmd=manual_recording",
       "",
       {},
       stop,
       false,
       "text/plain"},
      {"query, Always", "[RecordingMode]\nMode=Always\n", "cmd=manual_recording", "", {}, start, false},
      {"query, no Mode", "[RecordingMode]\nMode2=Always\n", "cmd=manual_recording", "", {}, stop, false},
      {"query, no file", "", "cmd=manual_recording", "", {}, kCantOpen, false},

      {"start",
       "[RecordingMode]\nMode=Schedule\nMode2=Schedule\nCamera3=0\nKeepDays=1\n",
       "cmd=manual_recording_update&enableManual=1",
       "Always|Schedule|" + all1 + "|-|1|-",
       {{256, "STARTMANUREC"}},
       start,
       true,
       "text/plain"},
      {"stop to Mode2",
       "[RecordingMode]\nMode=Always\nMode2=Schedule\nCamera1=1\nCamera2=0\n",
       "cmd=manual_recording_update&enableManual=0",
       "Schedule|Schedule|1,0,-,-,-,-,-,-,-|-|-|-",
       {{256, "STOPMANUREC"}},
       stop,
       true},
      {"stop without Mode2",
       "[RecordingMode]\nMode=Always\n",
       "cmd=manual_recording_update",
       "|-|-,-,-,-,-,-,-,-,-|-|-|-",
       {{256, "STOPMANUREC"}},
       stop,
       true},
      {"enableManual abc",
       "[RecordingMode]\nMode=Always\nMode2=No\n",
       "cmd=manual_recording_update&enableManual=abc",
       "No|No|-,-,-,-,-,-,-,-,-|-|-|-",
       {{256, "STOPMANUREC"}},
       stop,
       true},
      {"enableManual -2",
       "[RecordingMode]\nMode=No\nMode2=No\n",
       "cmd=manual_recording_update&enableManual=-2",
       "No|No|-,-,-,-,-,-,-,-,-|-|-|-",
       {{256, "STOPMANUREC"}},
       stop,
       true},
      {"stop while Mode2 is Always",
       "[RecordingMode]\nMode=Always\nMode2=Always\n",
       "cmd=manual_recording_update&enableManual=0",
       "Always|Always|-,-,-,-,-,-,-,-,-|-|-|-",
       {{256, "STOPMANUREC"}},
       start,
       true},
      {"update, file not openable", kFolder, "cmd=manual_recording_update&enableManual=1", "", {}, kCantOpen, false},

      {"always",
       "[RecordingMode]\nMode=No\nMode2=Schedule\n",
       "cmd=start_always",
       "Always|Schedule|" + all1 + "|-|-|-",
       {},
       "ok\n",
       false,
       "text/plain"},
      {"always, no file yet", "", "cmd=start_always", "Always|-|" + all1 + "|-|-|-", {}, "ok\n", false},
      {"always, file not openable", kFolder, "cmd=start_always", "", {}, "failed\n", false},
  };
  for (const Case& c : cases) Run(c);
  // After "start_always" the query says start.
  Run({"always then query",
       "[RecordingMode]\nMode=Schedule\n",
       "cmd=start_always",
       "Always|-|" + all1 + "|-|-|-",
       {},
       "ok\n",
       false});
  // Reads the file the last Run left in place, so no other Run may come between.
  EXPECT_EQ(start, AsAdmin("cmd=manual_recording").body);
}

}  // namespace
