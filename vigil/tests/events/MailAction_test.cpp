// The e-mail notify action: its queue and duplicate rule, the mail text,
// the system reports (exact HTML over fixture files and fixed figures), a
// mail server that never answers, and one firing of an engine rule mailed
// to aiosmtpd with its attachment.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "MailFixture.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "events/DumpNotification.h"
#include "events/EMailNotifyAction.h"
#include "events/EventActionManager.h"
#include "events/MailReports.h"

using mailtest::Hex;
using mailtest::MailTest;

namespace {

// 2010-05-03 14:07:09 UTC.
constexpr int64_t kFiring = 1272895629;

EventDesc Desc(EVENT_TYPE type, int channel, const char* param, const char* name = "rule") {
  EventDesc d;
  d.eType = type;
  d.iChannel = channel;
  d.szParam = param;
  d.szEventDesc = name;
  d.bEnable = TRUE;
  return d;
}

// The figures the reports read: a fixed system report, the root on device
// 1 and the volume on g_volumeDevice, g_free of g_total megabytes.
bool g_reportOk = true;
unsigned long long g_volumeDevice = 2;
unsigned int g_free = 250, g_total = 1000;
DiskInfo g_disks[4];

int FakeReport(SystemInfo* r) {
  if (!g_reportOk) return -1;
  memset(r, 0, sizeof(*r));
  strcpy(r->computer_name, "nvr1");
  strcpy(r->ipaddr, "10.0.0.9");
  strcpy(r->uptime, "1 days, 1 hours and 0 minutes");
  memcpy(r->diskInfo, g_disks, sizeof(g_disks));
  return 0;
}
bool FakeDevice(const char* path, unsigned long long* device) {
  *device = std::string(path).find("VIDEODATA") != std::string::npos ? g_volumeDevice : 1;
  return true;
}
unsigned int FakeSpace(const char*, unsigned int* f, unsigned int* t) {
  *f = g_free;
  *t = g_total;
  return 0;
}

const char* const kInfo =
    "<br><font size=\"3\"><b>[System Information]</b></font><br><font size=\"2\"><b>Computer Name:</b> "
    "nvr1</font><br><font size=\"2\"><b>Time:</b> 2010/05/03 14:07:09</font><br><font size=\"2\"><b>IP "
    "Address:</b> 10.0.0.9</font><br><font size=\"2\"><b>Continuous Operation Time:</b> 1 days, 1 hours and 0 "
    "minutes</font><br>";
const char* const kTimeNA = "<font size=\"2\"><b>The last automatic recycle executing time:</b> N/A</font><br>";
const char* const kDeletedNA = "<font size=\"2\"><b>The deleted data when automatic recycle:</b> N/A</font><br>";
const char* const kVolumeHead = "<br><font size=\"3\"><b>[Volume Status]</b></font><br>";

class MailActionTest : public MailTest {
 protected:
  MailActionTest() : m_clock(100000, kFiring * 1000000000LL), m_clockOverride(&m_clock), m_sources(Sources()) {
    const char* tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    g_reportOk = true;
    g_volumeDevice = 2;
    g_free = 250;
    g_total = 1000;
    memset(g_disks, 0, sizeof(g_disks));
  }
  ~MailActionTest() override {
    g_pEventManager = nullptr;
    g_CameraName.Clear();
    if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static MailReportSources Sources() { return MailReportSources{FakeReport, FakeDevice, FakeSpace}; }

  // email.ini with the server on m_port and the contacts Ann, Bob, Cy.
  void WriteMailSettings(const std::string& body = "Hello\\nthere") {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/email.ini"),
                         "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(m_port) +
                             "\nSender=nvr@example.test\nSubject=NVR notice\nBody=" + body +
                             "\n[Contactors]\nCount=3\nName0=Ann\nEmail0=ann@example.test\nName1=Bob\nEmail1=\n"
                             "Name2=Cy\nEmail2=cy@example.test\n");
    ASSERT_TRUE(m_engine.LoadSmtpEmail("email.ini"));
    m_engine.GetEventHandler().SetWaits(Waits());
    g_pEventManager = &m_engine;
  }
  static smtpkit::Waits Waits() {
    smtpkit::Waits w;
    w.connectRoundMs = 200;
    w.connectRounds = 2;
    w.ioMs = 500;
    w.replyMs = 1000;
    return w;
  }

  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CMailReportSourcesOverride m_sources;
  bool m_hadTz = false;
  std::string m_oldTz;
  CEventActionManager m_engine;
};

}  // namespace

TEST_F(MailActionTest, DuplicatesWhileWaiting) {
  // No mail book: the worker takes nothing, so the queue shows the rule.
  struct Case {
    const char* name;
    std::vector<EventDesc> fired;
    size_t queued;
  };
  const Case cases[] = {
      {"same camera, recipients and type",
       {Desc(EVENT_ONEDGE_MOTION, 0, "a@x"), Desc(EVENT_ONEDGE_MOTION, 0, "a@x")},
       1},
      // A waiting motion mail does not stand for the camera's loss.
      {"same camera and recipients, another type",
       {Desc(EVENT_ONEDGE_MOTION, 0, "a@x"), Desc(Event_SignalLost, 0, "a@x"), Desc(EVENT_ONEDGE_MOTION, 0, "a@x")},
       2},
      {"other recipients or camera",
       {Desc(Event_Motion, 0, "a@x"), Desc(Event_Motion, 0, "b@x"), Desc(Event_Motion, 1, "a@x")},
       3},
      {"two system events of one type",
       {Desc(System_DiskExhausted, -1, "a@x"), Desc(System_DiskExhausted, -1, "a@x")},
       1},
      {"disk full and daily report", {Desc(System_DiskExhausted, -1, "a@x"), Desc(System_DailyReport, -1, "a@x")}, 2},
      {"input without channel: same rule name, any recipients",
       {Desc(Digital_Input, -1, "a@x", "IOBox 1 - Input:2"), Desc(Digital_Input, -1, "b@x", "IOBox 1 - Input:2"),
        Desc(Digital_Input, -1, "a@x", "IOBox 1 - Input:3")},
       2},
      {"input with a channel: the channel rule",
       {Desc(Digital_Input, 12, "a@x", "IOBox 1 - Input:2"), Desc(Digital_Input, 13, "a@x", "IOBox 1 - Input:2")},
       2},
  };
  for (const Case& c : cases) {
    CEMailNotifyAction action(nullptr);
    for (const EventDesc& d : c.fired) action.EnQueue(d);
    EXPECT_EQ(action.QueueSize(), c.queued) << c.name;
  }
}

TEST_F(MailActionTest, RecipientsFromTheAddressBook) {
  m_port = vigiltest::FreeTcpPort();  // nobody listens: mails fail at once
  WriteMailSettings();
  EXPECT_EQ(GetContactorInfo(&m_engine, "Zed;Bob;;Ann;Cy", ContactEmail), "ann@example.test;cy@example.test");
  CEMailNotifyAction action(&m_engine);
  EventDesc end = Desc(Event_Motion, 0, "Ann");
  end.bEnable = FALSE;
  action.Trigger(end);
  EventDesc unknown = Desc(Event_Motion, 0, "Zed;Bob");
  action.Trigger(unknown);
  EXPECT_FALSE(action.ThreadExists()) << "nothing queued";
  EventDesc start = Desc(Event_Motion, 0, "Bob;Cy;Ann");
  action.Trigger(start);
  EXPECT_EQ(start.szParam, "cy@example.test;ann@example.test");
}

TEST_F(MailActionTest, MailTextLine) {
  g_CameraName.Set(0, "Lobby");
  struct Case {
    const char* lead;
    int channel;
    const char* text;
  };
  const Case cases[] = {{"Hi\r\n\r\n", 0, "Hi\r\n\r\n2010/05/03 14:07:09 Motion on Camera 1 (Lobby)"},
                        {"", 1, "2010/05/03 14:07:09 Motion on Camera 2"},
                        {"", 12, "2010/05/03 14:07:09 Motion"}};
  for (const Case& c : cases) {
    EventDesc d = Desc(EVENT_ONEDGE_MOTION, c.channel, "a@x", "Motion");
    d.dtEventTime = CDateTime::GetPresentTime();
    QvString attachment;
    EXPECT_EQ(CEMailNotifyAction::MailText(c.lead, d, attachment), c.text);
    EXPECT_EQ(attachment, "");
  }
}

TEST_F(MailActionTest, SystemInformationReport) {
  struct Case {
    const char* name;
    const char* recordingMode;  // null: no file
    const char* cmsstat;        // null: no file
    std::string tail;
  };
  const char* keep30 = "[RecordingMode]\nAutoRecycle=1\nKeepDays=1\nKeepDaysDays=30\n";
  const std::string keepLines =
      "<font size=\"2\"><b>Keep Video:</b> 30 days</font><br><font size=\"2\"><b>Automatic Recycle:</b> "
      "enabled</font><br>";
  const std::string recycled =
      "<font size=\"2\"><b>The last automatic recycle executing time:</b> 2010/05/04 01:02:03</font><br>";
  const Case cases[] = {
      {"no files", nullptr, nullptr, std::string(kTimeNA) + kDeletedNA},
      {"keep days and a recycle", keep30,
       "[LastAutoRecycleTime]\nYear=2010\nMon=5\nDay=4\nHour=1\nMin=2\nSec=3\nLastDate=20100503\n",
       keepLines + recycled +
           "<font size=\"2\"><b>The deleted data when automatic recycle:</b> Before 2010/05/03 23:59:59</font><br>"},
      {"keep days off, no LastDate", "[RecordingMode]\nKeepDays=0\nKeepDaysDays=30\n",
       "[LastAutoRecycleTime]\nYear=2010\n",
       "<font size=\"2\"><b>Keep Video:</b> disabled</font><br><font size=\"2\"><b>Automatic Recycle:</b> "
       "disabled</font><br>"},
      {"six-character LastDate", nullptr,
       "[LastAutoRecycleTime]\nYear=2010\nMon=5\nDay=4\nHour=1\nMin=2\nSec=3\nLastDate=201005\n",
       recycled + kDeletedNA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(m_root.Path("/etc/nvr/recordingmode.ini").c_str());
    unlink(m_root.Path("/etc/nvr/cmsstat").c_str());
    if (c.recordingMode) vigiltest::WriteFile(m_root.Path("/etc/nvr/recordingmode.ini"), c.recordingMode);
    if (c.cmsstat) vigiltest::WriteFile(m_root.Path("/etc/nvr/cmsstat"), c.cmsstat);
    QvString out;
    BuildSystemInfo(out, 1);
    EXPECT_EQ(out, kInfo + c.tail);
    BuildSystemInfo(out, 0);
    EXPECT_EQ(out, kInfo);
  }
  g_reportOk = false;
  QvString out = "stale";
  BuildSystemInfo(out, 1);
  EXPECT_EQ(out, "");
  BuildDiskStatus(out);
  EXPECT_EQ(out, "");
}

TEST_F(MailActionTest, CapacityAndVolumeTable) {
  const std::string line75 =
      "<font size=\"2\"><b>Available disk space on disk1:</b> 250 MB  (usage: 75%, total: 1000 MB)</font><br>";
  QvString out;
  BuildHDDCapacity(out);
  EXPECT_EQ(out, line75);
  g_total = 0;
  g_free = 0;
  BuildHDDCapacity(out);
  EXPECT_NE(out.find("0 MB  (usage: 0%, total: 0 MB)"), std::string::npos) << out;
  g_volumeDevice = 1;  // not mounted: on the root's device
  BuildHDDCapacity(out);
  EXPECT_EQ(out, "");

  BuildDiskStatus(out);
  EXPECT_EQ(out, kVolumeHead) << "no named volume";
  strcpy(g_disks[0].volume_name, "VOLUME1");
  strcpy(g_disks[0].raid_level, "RAID1");
  g_disks[0].volume_status = true;
  strcpy(g_disks[2].volume_name, "VOLUME3");
  strcpy(g_disks[2].raid_level, "JBOD");
  BuildDiskStatus(out);
  EXPECT_EQ(out, std::string(kVolumeHead) +
                     "<table border=\"0\" style=\"border-collapse: collpase;\"><thead><tr><td align=\"center\"><font "
                     "size=\"2\"><b>Volume</b></font></td><td align=\"center\"><font size=\"2\"><b>Status</b></font>"
                     "</td><td align=\"center\"><font size=\"2\"><b>RAID Level</b></font></td></tr><tr><td "
                     "colspan=\"3\"><hr /></td></tr></thead><tbody><tr><td align=\"center\"><font "
                     "size=\"2\">VOLUME1</font></td><td align=\"center\"><font size=\"2\">Normal</font></td><td "
                     "align=\"center\"><font size=\"2\">RAID1</font></td></tr><tr><td align=\"center\"><font "
                     "size=\"2\">VOLUME3</font></td><td align=\"center\"><font size=\"2\"><font color=\"red\"><b>"
                     "Abnormal</b></font></font></td><td align=\"center\"><font size=\"2\">JBOD</font></td></tr>"
                     "</tbody></table>");

  // The daily report with the volume not mounted: the capacity heading alone.
  EventDesc daily = Desc(System_DailyReport, -1, "a@x");
  BuildDailyReportMsg(daily, out);
  const std::string heading = "<br><font size=\"3\"><b>[HDD Capacity]</b></font><br>";
  ASSERT_NE(out.find(heading), std::string::npos) << out;
  EXPECT_EQ(out.find(heading) + heading.size(), out.find(kVolumeHead)) << out;
  EXPECT_EQ(out.rfind("<br><br><font size=\"4\"><b>Sentrio Daily Report</b></font><br><br>", 0), 0u) << out;
}

// Links planted in "/tmp" at the flag folder, at a message or at the
// folders' parent: no message is taken through them and nothing they lead
// to is removed.
TEST_F(MailActionTest, DiskMessagesAreNeverTakenThroughALink) {
  const struct {
    const char* name;
    const char* kept;  // what must survive, under the root
    void (*plant)(const vigiltest::CTestRoot& root);
  } cases[] = {
      {"the folder", "/etc/nvr/access",
       [](const vigiltest::CTestRoot& root) {
         vigiltest::WriteFile(root.Path("/etc/nvr/access"), "7 1 3,4 5\n");
         symlink(root.Path("/etc/nvr").c_str(), root.Path("/tmp/disk_timeout").c_str());
       }},
      {"a message", "/etc/nvr/access",
       [](const vigiltest::CTestRoot& root) {
         vigiltest::WriteFile(root.Path("/etc/nvr/access"), "7 1 3,4 5\n");
         vigiltest::MakeDirs(root.Path("/tmp/disk_timeout"));
         symlink(root.Path("/etc/nvr/access").c_str(), root.Path("/tmp/disk_timeout/1").c_str());
       }},
      {"a parent", "/elsewhere/disk_timeout/1",
       [](const vigiltest::CTestRoot& root) {
         vigiltest::MakeDirs(root.Path("/elsewhere/disk_timeout"));
         vigiltest::WriteFile(root.Path("/elsewhere/disk_timeout/1"), "7 1 3,4 5\n");
         vigiltest::WriteFile(root.Path("/elsewhere/flag_disk_timeout"), "");
         rename(root.Path("/tmp").c_str(), root.Path("/tmp.real").c_str());
         vigiltest::PlantLinkOfAnotherAccount(root.Path("/elsewhere"), root.Path("/tmp"));
       }},
  };
  for (const auto& c : cases) {
    vigiltest::CTestRoot root;
    c.plant(root);
    EventDesc abnormal = Desc(System_DiskAbnormal, -1, "a@x");
    QvString out;
    BuildDiskEventMsg(abnormal, out);
    EXPECT_EQ(out.find("[Error Message]"), std::string::npos) << c.name << ": " << out;
    EXPECT_TRUE(vigiltest::FileExists(root.Path(c.kept))) << c.name;
  }
}

TEST_F(MailActionTest, DiskMessagesAreMailedOnce) {
  const std::string errors = m_root.Path("/tmp/disk_error");
  const std::string timeouts = m_root.Path("/tmp/disk_timeout");
  vigiltest::MakeDirs(errors);
  vigiltest::MakeDirs(timeouts);
  vigiltest::WriteFile(errors + "/a", "7 1 3,4 5 6\n");
  vigiltest::WriteFile(errors + "/b", "7 2 3,4 5 6\n");
  vigiltest::WriteFile(timeouts + "/c", "7 x 3,4 5\n");
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_error"), "");
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_timeout"), "");
  auto line = [](int disk) {
    return "<font size=\"2\" color=\"#FF0000\">Error occurs on disk " + std::to_string(disk) +
           "! Please check the disk status, and replace the disk if needed.</font><br>";
  };
  EventDesc abnormal = Desc(System_DiskAbnormal, -1, "a@x");
  QvString out;
  BuildDiskEventMsg(abnormal, out);
  const std::string expectTail =
      "<br><font size=\"3\" color=\"#FF0000\"><b>[Error Message]</b></font><br>" + line(1) + line(2);
  ASSERT_GE(out.size(), expectTail.size());
  EXPECT_EQ(out.substr(out.size() - expectTail.size()), expectTail) << out;
  EXPECT_EQ(out.rfind("<br><br><font size=\"4\"><b>Sentrio Disk Abnormal Notification</b></font><br>", 0), 0u);
  for (const char* gone : {"/tmp/disk_error/a", "/tmp/disk_error/b", "/tmp/disk_timeout/c", "/tmp/flag_disk_error",
                           "/tmp/flag_disk_timeout"})
    EXPECT_FALSE(vigiltest::FileExists(m_root.Path(gone))) << gone;
  EXPECT_NE(vigiltest::ReadFile(QvAssertLogPath()).find("disk message file c"), std::string::npos);
  BuildDiskEventMsg(abnormal, out);
  EXPECT_EQ(out.find("[Error Message]"), std::string::npos) << "the next mail: none";

  EventDesc full = Desc(System_DiskExhausted, -1, "a@x");
  BuildDiskEventMsg(full, out);
  EXPECT_EQ(out.rfind("<br><br><font size=\"4\"><b>Sentrio Disk Exhausted Notification</b></font><br>", 0), 0u);
  EXPECT_NE(out.find("[System Information]"), std::string::npos);
}

TEST_F(MailActionTest, AServerThatNeverAnswersHoldsUpNothing) {
  auto stalled = StartFake("[{\"hold\": 1}]");
  const int stalledPort = m_port;
  WriteMailSettings();
  CEMailNotifyAction* action = new CEMailNotifyAction(&m_engine);
  action->SetPauseMs(10);

  // Ten firings return at once.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    EventDesc d = Desc(Event_Motion, i % 9, "Ann");
    if (i == 9) d = Desc(System_UnableAccessFTP, -1, "Ann");
    action->Trigger(d);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  // The first mail is taken and waits for the greeting; camera 0 queues again.
  for (int waited = 0; action->QueueSize() != 9 && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(action->QueueSize(), 9u);
  EventDesc again = Desc(Event_Motion, 0, "Ann");
  action->Trigger(again);
  EXPECT_EQ(action->QueueSize(), 10u) << "taken, so queued again";
  const auto q0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_engine.IsEventEnabled(Category_System, System_DiskExhausted, nullptr, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - q0, std::chrono::milliseconds(50));

  // Each stalled mail gives up within the bounds; once a server answers, the
  // next goes out.
  ASSERT_TRUE(stalled->WaitFor("EOF", 5000)) << stalled->All();
  auto server = StartSmtp("plain");
  HotlineOption option;
  m_engine.GetHotlineOption(option);
  option.smtpPort = static_cast<DWORD>(m_port);
  m_engine.SetHotlineOption(option);
  ASSERT_TRUE(server->WaitFor("MAIL 1", 8000)) << server->All();

  // Destroyed during a stalled send: back within the bounds.
  option.smtpPort = static_cast<DWORD>(stalledPort);
  m_engine.SetHotlineOption(option);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto d0 = std::chrono::steady_clock::now();
  delete action;
  EXPECT_LT(std::chrono::steady_clock::now() - d0, std::chrono::milliseconds(4000));
}

TEST_F(MailActionTest, ExceptionRuleMailsTheAutoBackupReport) {
  auto server = StartSmtp("plain");
  WriteMailSettings();
  vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=106\nEnable=1\nStartTimeHour=1\n"
                       "EndTimeHour=2\nActionCount=1\nActionType00=0\nActionOption00=Ann;Cy\n");
  // The archive process leaves its log in the shared working folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string work = m_root.Dir() + "/work";
  vigiltest::MakeDirs(work);
  vigiltest::WriteFile(work + "/backup_unfinished.log", "day 2010-05-02: 3 files left\n");
  ASSERT_EQ(chdir(work.c_str()), 0);
  ASSERT_TRUE(m_engine.Initialize());
  ASSERT_TRUE(m_engine.Start());
  EXPECT_TRUE(m_engine.HandleExceptionEvent(System_UnfinishedBackup));
  const bool mailed = server->WaitFor("MAIL 1", 10000);
  m_engine.UnInitialize();
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(mailed) << server->All();
  EXPECT_EQ(server->Count("MAIL "), 1u);

  EXPECT_EQ(Envelope(1), "FROM nvr@example.test\nRCPT ann@example.test\nRCPT cy@example.test\n");
  auto f = ParseMail(1);
  EXPECT_EQ(One(f, "SUBJECT"), Hex("NVR notice"));
  const std::string body =
      std::string("Hello<br>there\r<br>\r<br>2010/05/03 14:07:09 Auto-Backup Unfinished") +
      "<br><br><font size=\"4\"><b>Sentrio Auto-Backup Report</b></font><br>" + kInfo +
      "<br><br><font size=\"4\"><b>Sentrio Auto-Backup Error</b></font><br><font size=\"2\">The auto-backup was not "
      "complete. Please refer to the attached files.</font><br>";
  EXPECT_EQ(One(f, "HTML"), Hex(body));
  EXPECT_EQ(One(f, "ATTACH").substr(0, 22), "backup_unfinished.log ");
  EXPECT_NE(One(f, "ATTACH").find(Hex("day 2010-05-02: 3 files left\n")), std::string::npos);
}

// The list swapped for a link to the account file: the report goes out as
// it stands, without the linked file.
TEST_F(MailActionTest, ALinkedUnfinishedListIsNotAttached) {
  auto server = StartSmtp("plain");
  WriteMailSettings();
  vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=106\nEnable=1\nStartTimeHour=1\n"
                       "EndTimeHour=2\nActionCount=1\nActionType00=0\nActionOption00=Ann\n");
  vigiltest::WriteFile(m_root.Path("/etc/shadow"), "admin:$6$salt$hash:19000:0:99999:7:::\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string work = m_root.Dir() + "/work";
  vigiltest::MakeDirs(work);
  ASSERT_EQ(symlink(m_root.Path("/etc/shadow").c_str(), (work + "/backup_unfinished.log").c_str()), 0);
  ASSERT_EQ(chdir(work.c_str()), 0);
  ASSERT_TRUE(m_engine.Initialize());
  ASSERT_TRUE(m_engine.Start());
  EXPECT_TRUE(m_engine.HandleExceptionEvent(System_UnfinishedBackup));
  const bool mailed = server->WaitFor("MAIL 1", 10000);
  m_engine.UnInitialize();
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(mailed) << server->All();
  auto f = ParseMail(1);
  EXPECT_EQ(f.count("ATTACH"), 0u);
  EXPECT_NE(One(f, "HTML").find(Hex("Please refer to the attached files.")), std::string::npos);
}

TEST_F(MailActionTest, DumpNoticeListsBothDumpFolders) {
  auto server = StartSmtp("plain");
  vigiltest::WriteFile(m_root.Path("/etc/nvr/email.ini"),
                       "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(m_port) +
                           "\nSender=nvr@example.test\nSubject=Not this one\nAuthentication=yes\n"
                           "[Contactors]\nCount=2\nName0=Ann\nEmail0=ann@maker.test\nName1=Bob\nEmail1=bob@else.test\n"
                           "[DumpNotice]\nRecipient=dumps@maker.test\nContactorsDomain=maker.test\n");
  vigiltest::MakeDirs(m_root.Path("/VOLUME1/.DUMPS/sub"));
  vigiltest::WriteFile(m_root.Path("/VOLUME1/.DUMPS/core.1"), "x");
  vigiltest::MakeDirs(m_root.Path("/VOLUME1/.DUMPS.bak"));
  vigiltest::WriteFile(m_root.Path("/VOLUME1/.DUMPS.bak/core.0"), "x");
  EXPECT_EQ(doNotification("dump_occur"), 0);
  ASSERT_TRUE(server->WaitFor("MAIL 1", 5000)) << server->All();
  // Only the contact in the configured domain; no login ("yes" is not "1").
  EXPECT_EQ(Envelope(1), "FROM nvr@example.test\nRCPT ann@maker.test\n");
  auto f = ParseMail(1);
  EXPECT_EQ(One(f, "SUBJECT"), Hex("ZYLO Sentrio Privacy Notification: Dump Occurrence"));
  const std::string html = One(f, "HTML");
  const std::string lists =
      "<h3>Dump in /VOLUME1/.DUMPS</h3>\ncore.1<br>sub<br><h3>Dump in /VOLUME1/.DUMPS.bak</h3>\n"
      "core.0<br>";
  ASSERT_GE(html.size(), Hex(lists).size());
  EXPECT_EQ(html.substr(html.size() - Hex(lists).size()), Hex(lists));
  EXPECT_EQ(html.compare(0, Hex("<H1>ZYLO Sentrio Privacy Notification</H1>").size(),
                         Hex("<H1>ZYLO Sentrio Privacy Notification</H1>")),
            0);

  // No contact in the domain: the configured mailbox alone.
  vigiltest::WriteFile(m_root.Path("/etc/nvr/email.ini"),
                       "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(m_port) +
                           "\nSender=nvr@example.test\n[DumpNotice]\nRecipient=dumps@maker.test\n");
  EXPECT_EQ(doNotification("dump_occur"), 0);
  ASSERT_TRUE(server->WaitFor("MAIL 2", 5000)) << server->All();
  EXPECT_EQ(Envelope(2), "FROM nvr@example.test\nRCPT dumps@maker.test\n");
}
