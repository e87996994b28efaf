// "autoarchive", "archiveserver", "autoarchive_update" and
// "archiveservertest" through lighttpd: the XML of stored settings, the keys
// an update leaves, the reload records on the archive queue (read by a
// reader that loads the file at each record, as the archive process does)
// and the server test against pyftpdlib.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../FtpClient/FtpPeer.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "cgi/CgiTestEnv.h"

using cgitest::HeaderLines;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

typedef std::map<std::string, std::string> Keys;

// "Section/Key" -> value of every live key of the file.
Keys KeysOf(const std::string& path) {
  Keys keys;
  CIniFile ini(path.c_str(), INI_MODE_RO);
  for (const std::string& section : ini.GetSectionNames()) {
    for (const CIniFile::Record& r : ini.GetSection(section)) {
      if (!r.Key.empty()) keys[section + "/" + r.Key] = r.Value;
    }
  }
  return keys;
}

// The archive process's end of queue 4042 (made afresh, as the process
// does): each record taken, with the settings file as a load at that moment
// finds it.
class CArchiveQueueReader {
 public:
  struct Record {
    long type;
    size_t size;
    std::string text;
    Keys keys;
  };
  // Removes a queue that is already there before making its own, so records left by an earlier
  // reader or run are not taken for new ones. If the second get fails, m_id is -1, no thread
  // starts and Ok returns false.
  explicit CArchiveQueueReader(const std::string& iniPath) : m_ini(iniPath) {
    const int key = QvIpcKey(IPC_KEY_ARCHIVE_OFFSET);
    if (QvSysVQueueGet(key, TRUE, 0600, &m_id) == 0) QvSysVQueueRemove(m_id);
    if (QvSysVQueueGet(key, TRUE, 0600, &m_id) != 0) m_id = -1;
    if (m_id >= 0) m_thread = std::thread([this] { Serve(); });
  }
  ~CArchiveQueueReader() {
    // The thread has to be joined before the queue is removed; otherwise Serve would go on
    // receiving from a queue that is gone. After this no queue is left, which the later no-queue
    // check counts on.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_id >= 0) QvSysVQueueRemove(m_id);
  }
  bool Ok() const { return m_id >= 0; }
  // The records taken once count have come, or after ms.
  std::vector<Record> Wait(size_t count, int ms) {
    // Looks every 10 ms and returns what has come by then, which may be fewer or more than count.
    // With a count that is not reached the caller gets the full wait, and so also sees surplus
    // records.
    for (int waited = 0; waited < ms; waited += 10) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_records.size() >= count) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
  }

 private:
  void Serve() {
    while (!m_stop) {
      char text[64] = {};
      long type = 0;
      size_t size = 0;
      // Any non-zero return, an empty queue included, leads to a short sleep and a new look at
      // m_stop, so the destructor's join can end.
      if (QvSysVQueueReceive(m_id, 0, text, sizeof(text), TRUE, &type, &size) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // The settings are loaded at once, before the lock is taken: they have to show the file as
      // it is when the record arrives, and Wait must not stand behind file reading. strnlen bounds
      // the text to the buffer when it has no zero.
      Record r{type, size, std::string(text, strnlen(text, sizeof(text))), KeysOf(m_ini)};
      std::lock_guard<std::mutex> lock(m_mutex);
      m_records.push_back(r);
    }
  }

  std::string m_ini;
  int m_id = -1;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<Record> m_records;  // guarded by m_mutex
  std::thread m_thread;
};

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>";

class CgiArchiveTest : public cgitest::CgiTest {
 protected:
  void SetUp() override { StartServer(); }
  std::string ArchiveIni() const { return root.Path("/etc/nvr/autoarchive.ini"); }
  std::string EventIni() const { return root.Path("/etc/nvr/eventaction.ini"); }
  // xmllint returns 0 when the text parses, so this checks well-formedness, not the content.
  bool XmlClean(const std::string& xml) {
    const std::string file = root.Path("/tmp/reply.xml");
    WriteFile(file, xml);
    return vigiltest::RunCommand("xmllint --noout '" + file + "' 2>&1") == 0;
  }
  // Writes text to path, or removes path for "-".
  void Plant(const std::string& path, const std::string& text) {
    // Unlinked first, so "-" and a rewritten file both start without the old one. An empty text
    // makes an empty file, which the CGI tells apart from a missing one.
    unlink(path.c_str());
    if (text != "-") WriteFile(path, text);
  }
};

// The version holds a tag to show the escaping. Three of the nine cameras have keys, and camera 2
// alone is on.
const std::string kSchedule =
    "[AutoArchive]\nVersion=3<b>\nEnableAutoArchive=1\nAutoArchiveTimeHour=2\nAutoArchiveTimeMinute=30\n"
    "AutoArchiveStartTimeHour=0\nAutoArchiveStartTimeMinute=0\nAutoArchiveEndTimeHour=24\n"
    "AutoArchiveEndTimeMinute=0\nCamera01=0\nCamera02=1\nCamera03=0\n";

TEST_F(CgiArchiveTest, QueriesByteForByte) {
  // Left without the closing root tag so that each case can add its events. Camera02 appears as id
  // 1, since the ids count from 0; cameras that are off or have no key are left out.
  const std::string scheduleBody =
      std::string(kXmlHead) +
      "<MaxIPCam>9</MaxIPCam><Version>3&lt;b&gt;</Version><EnableAutoArchive>1</EnableAutoArchive>"
      "<AutoArchiveTimeHour>2</AutoArchiveTimeHour><AutoArchiveTimeMinute>30</AutoArchiveTimeMinute>"
      "<AutoArchiveStartTimeHour>0</AutoArchiveStartTimeHour><AutoArchiveStartTimeMinute>0"
      "</AutoArchiveStartTimeMinute><AutoArchiveEndTimeHour>24</AutoArchiveEndTimeHour>"
      "<AutoArchiveEndTimeMinute>0</AutoArchiveEndTimeMinute><Channel id=\"1\" enable=\"1\"></Channel>";
  // The first server has no Port and a stored password: the reply shows 21 and an empty Password
  // element. The second one is SMB and is left out, although ServerCount still says 2.
  const std::string servers =
      "[ArchiveServer]\nVersion=1.0\nServerCount=2\n[ArchiveServer00]\nServerType=FTP\nHostIP=ftp.example&co\n"
      "Username=nvr\nPassword=secret\nRemoteFolder=/arch\n[ArchiveServer01]\nServerType=SMB\nHostIP=10.0.0.1\n";
  // Rules 105 and 106 are listed under their names, while types 100 and 111 are not; a rule
  // without Enable shows 0. The case with a count of two thousand million has a single server
  // section with a high number, so a loop up to the count would run far too long: the sections the
  // file holds have to be walked instead.
  struct Case {
    const char* name;
    const char* command;
    std::string archive;  // "-": no file
    std::string events;   // "-": no file
    std::string reply;    // whole reply
  } cases[] = {
      {"camera 2 alone; rule 105 shown, rule 100 not", "autoarchive", kSchedule,
       "[System]\nEventCount=2\n[SystemEvent00]\nType=105\nEnable=1\n[SystemEvent01]\nType=100\nEnable=1\n",
       HeaderLines("application/xml; charset=utf-8") + scheduleBody +
           "<Event name=\"UnableAccessFTP\" action=\"email\" enable=\"1\"></Event></Root>\n"},
      {"rule 106 disabled; no type reads as 111", "autoarchive", kSchedule,
       "[System]\nEventCount=2\n[SystemEvent00]\nType=106\n[SystemEvent01]\nEnable=1\n",
       HeaderLines("application/xml; charset=utf-8") + scheduleBody +
           "<Event name=\"UnfinishedBackup\" action=\"email\" enable=\"0\"></Event></Root>\n"},
      {"no EventCount: no rule", "autoarchive", kSchedule, "[SystemEvent00]\nType=105\nEnable=1\n",
       HeaderLines("application/xml; charset=utf-8") + scheduleBody + "</Root>\n"},
      {"missing keys read 0", "autoarchive", "[AutoArchive]\n", "",
       HeaderLines("application/xml; charset=utf-8") + kXmlHead +
           "<MaxIPCam>9</MaxIPCam><Version></Version><EnableAutoArchive>0</EnableAutoArchive>"
           "<AutoArchiveTimeHour>0</AutoArchiveTimeHour><AutoArchiveTimeMinute>0</AutoArchiveTimeMinute>"
           "<AutoArchiveStartTimeHour>0</AutoArchiveStartTimeHour><AutoArchiveStartTimeMinute>0"
           "</AutoArchiveStartTimeMinute><AutoArchiveEndTimeHour>0</AutoArchiveEndTimeHour>"
           "<AutoArchiveEndTimeMinute>0</AutoArchiveEndTimeMinute></Root>\n"},
      {"no autoarchive.ini", "autoarchive", "-", "", HeaderLines("text/plain") + "Couldn't found autoarchive.ini\r\n"},
      {"no eventaction.ini", "autoarchive", kSchedule, "-",
       HeaderLines("text/plain") + "Couldn't found eventaction.ini\r\n"},
      {"two servers, the second not FTP; no password, port 21, text escaped", "archiveserver", servers, "-",
       HeaderLines("application/xml; charset=utf-8") + kXmlHead +
           "<Version>1.0</Version><ServerCount>2</ServerCount><Server type=\"FTP\"><HostIP>ftp.example&amp;co"
           "</HostIP><Port>21</Port><Username>nvr</Username><Password></Password><RemoteFolder>/arch"
           "</RemoteFolder></Server></Root>\n"},
      {"a count of two thousand million: the servers the file holds", "archiveserver",
       "[ArchiveServer]\nServerCount=2000000000\n[ArchiveServer99999999]\nServerType=FTP\nHostIP=h\n", "-",
       HeaderLines("application/xml; charset=utf-8") + kXmlHead +
           "<Version></Version><ServerCount>2000000000</ServerCount><Server type=\"FTP\"><HostIP>h</HostIP>"
           "<Port>21</Port><Username></Username><Password></Password><RemoteFolder></RemoteFolder></Server>"
           "</Root>\n"},
      {"no server count", "archiveserver", "[ArchiveServer00]\nServerType=FTP\n", "-",
       HeaderLines("application/xml; charset=utf-8") + kXmlHead +
           "<Version></Version><ServerCount>0</ServerCount></Root>\n"},
      {"no autoarchive.ini", "archiveserver", "-", "-",
       HeaderLines("text/plain") + "Couldn't found autoarchive.ini\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plant(ArchiveIni(), c.archive);
    Plant(EventIni(), c.events);
    HttpReply r = AsAdmin(std::string("cmd=") + c.command);
    EXPECT_EQ(200, r.status);
    // The header text is rebuilt from the received type, so this compares the type and the body;
    // other headers are not looked at here.
    EXPECT_EQ(c.reply, HeaderLines(r.Header("Content-Type")) + r.body);
    if (r.Header("Content-Type") != "text/plain") {
      EXPECT_TRUE(XmlClean(r.body)) << r.body;
    }
  }
  // A file that cannot be read: a folder in its place.
  vigiltest::MakeDirs(ArchiveIni());
  // The last case left no file, so the folder could take its name. A folder exists but does not
  // open, which gets its own message, apart from that for a missing file.
  EXPECT_EQ(HeaderLines("text/plain") + "Couldn't open autoarchive.ini\r\n", Direct("cmd=archiveserver"));
}

// Each case starts from the same file, posts one update and checks the reply, every key of the
// file, the records on the queue and the backup mark. A refused update has to leave the file as it
// was and send nothing, so the parameters have to be checked before the first write.
TEST_F(CgiArchiveTest, UpdateWritesThenReloads) {
  const std::string before = kSchedule +
                             "[ArchiveServer]\nServerCount=0\n[ArchiveServer00]\nServerType=FTP\nHostIP=10.1.1.1\n"
                             "Port=21\nUsername=old\nPassword=oldpw\nRemoteFolder=/old\n";
  Keys unchanged = KeysOf([&] {
    WriteFile(ArchiveIni(), before);
    return ArchiveIni();
  }());
  // Lays changes over a copy of the starting keys. It can add or replace a key but not remove one,
  // so each key not named has to stay as it was.
  auto with = [&](Keys changes) {
    Keys k = unchanged;
    for (const auto& c : changes) k[c.first] = c.second;
    return k;
  };
  Keys cameraKeysOff;
  // The file has Camera01 to Camera03, but a schedule update writes all nine, so 04 to 09 are
  // expected as new keys.
  for (int i = 1; i <= 9; ++i) cameraKeysOff["AutoArchive/Camera0" + std::to_string(i)] = "0";
  Keys scheduleCleared = cameraKeysOff;
  // A flag that the request leaves out counts as off, while the times left out keep their values.
  scheduleCleared["AutoArchive/EnableAutoArchive"] = "0";
  // Request channels count from 0 and camera keys from 1: dailyChannelEnable2 sets Camera03 and
  // dailyChannelEnable8 sets Camera09. An enable value of 5 is stored as given, and the minute
  // "abc" becomes 0. A server update also sets ServerCount to 1.
  Keys bothChanged = scheduleCleared;
  for (const auto& k : Keys{{"AutoArchive/Camera03", "1"},
                            {"AutoArchive/Camera09", "1"},
                            {"AutoArchive/EnableAutoArchive", "5"},
                            {"AutoArchive/AutoArchiveTimeHour", "4"},
                            {"AutoArchive/AutoArchiveEndTimeMinute", "0"},
                            {"AutoArchive/Version", "7"},
                            {"ArchiveServer00/HostIP", "ftp.example"},
                            {"ArchiveServer00/Port", "2121"},
                            {"ArchiveServer00/Password", "new pw"},
                            {"ArchiveServer/ServerCount", "1"}}) {
    bothChanged[k.first] = k.second;
  }
  const std::string ok = HeaderLines("text/plain") + "Settings update ok.\r\n";
  const std::string badCount = HeaderLines("text/plain") + "section count is not correct.\n";
  // sent lists the queue texts in slot order, one per slot that names a known section; slot gaps
  // and unknown names send nothing. The length cases probe the limits: a password of 31 is stored
  // and one of 40 refused, and a user name of 32, a host of 128 and a folder of 256 (a slash and
  // 255 letters) are refused. "21abc" is no port, though it starts with digits.
  struct Case {
    const char* name;
    std::string body;
    std::string reply;
    Keys keys;
    std::vector<std::string> sent;
  } cases[] = {
      {"schedule without flags: all off, times kept",
       "sectionCount=1&section1=autoarchive",
       ok,
       with(scheduleCleared),
       {"RELOADSCHEDULE"}},
      {"server then schedule, in slot order",
       "sectionCount=2&section1=archiveserver&section2=autoarchive&serverIP=ftp.example&serverPort=2121"
       "&serverPassword=new+pw&enableAutoArchive=5&dailyChannelEnable2=1&dailyChannelEnable8=1&dailyTimeHour=4"
       "&dailyEndTimeMinute=abc&version=7",
       ok,
       with(bothChanged),
       {"RELOADSERVER", "RELOADSCHEDULE"}},
      {"an empty password keeps the stored one",
       "sectionCount=1&section1=archiveserver&serverPassword=&serverUsername=u",
       ok,
       with({{"ArchiveServer00/Username", "u"}, {"ArchiveServer/ServerCount", "1"}}),
       {"RELOADSERVER"}},
      {"a name twice: twice sent; unknown and missing slots skipped",
       "sectionCount=4&section1=archiveserver&section2=other&section4=archiveserver",
       ok,
       with({{"ArchiveServer/ServerCount", "1"}}),
       {"RELOADSERVER", "RELOADSERVER"}},
      {"count 0", "sectionCount=0&section1=autoarchive", badCount, unchanged, {}},
      {"count -1", "sectionCount=-1&section1=autoarchive", badCount, unchanged, {}},
      {"no count", "section1=autoarchive", badCount, unchanged, {}},
      {"a line feed would add a key",
       "sectionCount=1&section1=archiveserver&serverFolder=/a%0APassword=x",
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"a carriage return",
       "sectionCount=1&section1=archiveserver&serverUsername=a%0Db",
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"a NUL",
       "sectionCount=1&section1=archiveserver&serverIP=a%00b",
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      // What the archive run could not use is not stored: it would fail
      // every night.
      {"a password of 31",
       "sectionCount=1&section1=archiveserver&serverPassword=" + std::string(31, 'p'),
       ok,
       with({{"ArchiveServer00/Password", std::string(31, 'p')}, {"ArchiveServer/ServerCount", "1"}}),
       {"RELOADSERVER"}},
      {"a password of 40",
       "sectionCount=1&section1=archiveserver&serverPassword=" + std::string(40, 'p'),
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"a user name of 32",
       "sectionCount=1&section1=archiveserver&serverUsername=" + std::string(32, 'u'),
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"a host of 128",
       "sectionCount=1&section1=archiveserver&serverIP=" + std::string(128, 'h'),
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"a folder of 256",
       "sectionCount=1&section1=archiveserver&serverFolder=/" + std::string(255, 'f'),
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"port 70000",
       "sectionCount=1&section1=archiveserver&serverPort=70000",
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"port 0",
       "sectionCount=1&section1=archiveserver&serverPort=0",
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
      {"port abc",
       "sectionCount=1&section1=archiveserver&serverPort=21abc",
       HeaderLines("text/plain") + "bad parameters.\r\n",
       unchanged,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(ArchiveIni(), before);
    unlink(root.Path("/tmp/nvr_backup_conf").c_str());
    // Built before the post, since it makes the queue the update writes to. It goes away at the
    // end of the turn together with its queue, so no record reaches the next case.
    CArchiveQueueReader reader(ArchiveIni());
    ASSERT_TRUE(reader.Ok());
    // Posted: the web server refuses a line break in a query string.
    HttpReply r = server->Post("cmd=autoarchive_update", c.body, "admin", cgitest::kAdminPassword);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.reply, HeaderLines(r.Header("Content-Type")) + r.body);
    EXPECT_EQ(c.keys, KeysOf(ArchiveIni()));
    // Asks for one record more than expected, so a correct run waits the full time and a surplus
    // record is caught: with two expected it waits 1500 ms for a third. With none expected 300 ms
    // have to do.
    const std::vector<CArchiveQueueReader::Record> taken = reader.Wait(c.sent.size() + 1, c.sent.empty() ? 300 : 1500);
    std::vector<std::string> sent;
    for (const auto& t : taken) {
      sent.push_back(t.text);
      EXPECT_EQ(1, t.type);
      EXPECT_EQ(32u, t.size);
      // Each record finds the new settings already saved.
      EXPECT_EQ(c.keys, t.keys) << t.text;
    }
    EXPECT_EQ(c.sent, sent);
    EXPECT_EQ(!c.sent.empty(), vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
  }

  // No queue: written and answered all the same.
  WriteFile(ArchiveIni(), before);
  // The last reader took its queue with it, so the send finds none; the reply does not depend on
  // it.
  EXPECT_EQ(ok, Direct("cmd=autoarchive_update&sectionCount=1&section1=autoarchive"));
  EXPECT_EQ(with(scheduleCleared), KeysOf(ArchiveIni()));
  // A bad count makes no file either; an update makes one.
  unlink(ArchiveIni().c_str());
  EXPECT_EQ(badCount, Direct("cmd=autoarchive_update&sectionCount=0"));
  EXPECT_FALSE(vigiltest::FileExists(ArchiveIni()));
  EXPECT_EQ(ok, Direct("cmd=autoarchive_update&sectionCount=1&section1=archiveserver&serverType=FTP"));
  // Just two keys: parameters missing from the request are not written as empty values.
  EXPECT_EQ((Keys{{"ArchiveServer00/ServerType", "FTP"}, {"ArchiveServer/ServerCount", "1"}}), KeysOf(ArchiveIni()));
  // A settings file that cannot be opened: a folder in its place.
  unlink(ArchiveIni().c_str());
  vigiltest::MakeDirs(ArchiveIni());
  EXPECT_EQ(HeaderLines("text/plain") + "Couldn't open autoarchive.ini\r\n",
            Direct("cmd=autoarchive_update&sectionCount=1&section1=autoarchive"));
}

// The archive server test against pyftpdlib.
class CgiArchiveServerTest : public CgiArchiveTest {
 protected:
  void SetUp() override {
    CgiArchiveTest::SetUp();
    ftpRoot = root.Path("/ftproot");
    vigiltest::MakeDirs(ftpRoot);
    vigiltest::MakeDirs(root.Path("/var/www/web/images"));
    // The length 20 is given because the bytes contain zeros, at which a plain literal would end.
    // With the 3000 letters the file has 3020 bytes, so a cut upload would show in the comparison.
    banner = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!", 20) + std::string(3000, 'b');
    WriteFile(root.Path("/var/www/web/images/banner.gif"), banner);
    char host[128] = {};
    // One byte less than the zeroed buffer, so a long host name still ends in a zero. The folder
    // name follows the machine, as the CGI is expected to build it from the same host name.
    gethostname(host, sizeof(host) - 1);
    testFolder = std::string("NVR_") + host;
  }
  std::string Test(const std::string& params) {
    HttpReply r = AsAdmin("cmd=archiveservertest&" + params);
    EXPECT_EQ("text/plain", r.Header("Content-Type"));
    return r.body;
  }
  // The file names under folder, recursively, relative to it.
  std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      // Cuts the folder and the slash after it; the sort below is needed because directory order
      // is not fixed.
      names.push_back(e.path().string().substr(folder.size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string ftpRoot, banner, testFolder;
};

TEST_F(CgiArchiveServerTest, UploadsTheBannerIntoATestFolder) {
  ftptest::FtpPeer ftp(ftpRoot, {"--anonymous"});
  ASSERT_TRUE(ftp.Ok());
  const std::string server = "serverType=FTP&serverIP=127.0.0.1&serverPort=" + std::to_string(ftp.Port());
  const std::string login = std::string("&serverUsername=") + ftptest::kUser + "&serverPassword=" + ftptest::kPassword;
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ("200 OK.\r\n", Test(server + login + "&serverFolder=arch"));
  }
  // The whole tree is compared, so a stray or temporary file left by either run would fail.
  EXPECT_EQ((std::vector<std::string>{"arch", "arch/" + testFolder, "arch/" + testFolder + "/FTP_TEST.jpg"}),
            Tree(ftpRoot));
  EXPECT_EQ(banner, ReadFile(ftpRoot + "/arch/" + testFolder + "/FTP_TEST.jpg"));
  // The second run deleted the old file before the upload.
  EXPECT_EQ(2u, ftp.CountCommands("DELE FTP_TEST.jpg"));
  // DELE is sent in the first run too, when there is nothing to delete, so its failure must not
  // stop the upload.
  EXPECT_EQ(2u, ftp.CountCommands("STOR FTP_TEST.jpg"));

  // No user name: anonymous, into the login folder when no folder is given.
  vigiltest::RunCommand("rm -rf '" + ftpRoot + "/arch'");
  EXPECT_EQ("200 OK.\r\n", Test(server + "&serverFolder="));
  EXPECT_EQ(1u, ftp.CountCommands("USER anonymous"));
  EXPECT_EQ(banner, ReadFile(ftpRoot + "/" + testFolder + "/FTP_TEST.jpg"));
}

TEST_F(CgiArchiveServerTest, Failures) {
  ftptest::FtpPeer ftp(ftpRoot);
  ASSERT_TRUE(ftp.Ok());
  const std::string port = std::to_string(ftp.Port());
  const std::string server = "serverType=FTP&serverIP=127.0.0.1&serverPort=" + port;
  const int closed = vigiltest::FreeTcpPort();
  // Bad parameters are answered with 999 and repeated in the reply: the port twice, first as sent
  // and then as the number read from it ("abc" and 0), and the password left blank even when one
  // came. The type has to be in capitals. Login failures pass on the server's own line after
  // "login failed: ".
  struct Case {
    const char* name;
    std::string params;
    std::string reply;
  } cases[] = {
      {"a wrong password", server + "&serverUsername=nvr&serverPassword=wrong",
       "login failed: 530 Authentication failed.\r\n"},
      {"nobody listening", "serverType=FTP&serverIP=127.0.0.1&serverPort=" + std::to_string(closed),
       "900 could not connect to 127.0.0.1:" + std::to_string(closed) + "\r\n"},
      {"a name that does not resolve", "serverType=FTP&serverIP=no-such-host.invalid&serverPort=21",
       "900 could not connect to no-such-host.invalid:21\r\n"},
      {"lower-case type",
       "serverType=ftp&serverIP=127.0.0.1&serverPort=21&serverUsername=u&serverPassword=p"
       "&serverFolder=f",
       "999 bad parameters.\r\nserver type: ftp\r\nserver host: 127.0.0.1\r\nserver port: 21\r\nserver port: 21\r\n"
       "server username: u\r\nserver password: \r\nserver folder: f\r\n"},
      {"port 70000", "serverType=FTP&serverIP=h&serverPort=70000",
       "999 bad parameters.\r\nserver type: FTP\r\nserver host: h\r\nserver port: 70000\r\nserver port: 70000\r\n"
       "server username: \r\nserver password: \r\nserver folder: \r\n"},
      {"a port that is no number", "serverType=FTP&serverIP=h&serverPort=abc",
       "999 bad parameters.\r\nserver type: FTP\r\nserver host: h\r\nserver port: abc\r\nserver port: 0\r\n"
       "server username: \r\nserver password: \r\nserver folder: \r\n"},
      {"no port", "serverType=FTP&serverIP=h",
       "999 bad parameters.\r\nserver type: FTP\r\nserver host: h\r\nserver port: \r\nserver port: 0\r\n"
       "server username: \r\nserver password: \r\nserver folder: \r\n"},
      {"no anonymous login on this server", server, "login failed: 530 Anonymous access not allowed.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply, Test(c.params));
  }
  // A banner that cannot be read: the upload fails with the system's words.
  unlink(root.Path("/var/www/web/images/banner.gif").c_str());
  const std::string reply = Test(server + "&serverUsername=nvr&serverPassword=" + ftptest::kPassword);
  // Has to start the reply, so the login with the right password has passed and the failure lies
  // in the upload; the rest is the system's error text.
  EXPECT_EQ(0u, reply.find("upload file failed: ")) << reply;
  EXPECT_NE(std::string::npos, reply.find("No such file or directory")) << reply;
}

TEST_F(CgiArchiveServerTest, TheStoredPasswordOnlyForTheStoredServer) {
  ftptest::FtpPeer ftp(ftpRoot);
  ASSERT_TRUE(ftp.Ok());
  const std::string port = std::to_string(ftp.Port());
  WriteFile(ArchiveIni(), "[ArchiveServer]\nServerCount=1\n[ArchiveServer00]\nServerType=FTP\nHostIP=127.0.0.1\nPort=" +
                              port + "\nUsername=nvr\nPassword=" + ftptest::kPassword + "\n");
  struct Case {
    const char* name;
    std::string params;
    std::string reply;
  } cases[] = {
      {"the stored server", "serverIP=127.0.0.1&serverPort=" + port + "&serverUsername=nvr", "200 OK.\r\n"},
      {"another host name for it", "serverIP=localhost&serverPort=" + port + "&serverUsername=nvr",
       "login failed: 530 Authentication failed.\r\n"},
      {"another user", "serverIP=127.0.0.1&serverPort=" + port + "&serverUsername=nvr2",
       "login failed: 530 Authentication failed.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 530 replies show that the peer was reached and refused the login, not that the request
    // was turned down earlier.
    EXPECT_EQ(c.reply, Test("serverType=FTP&serverPassword=&" + c.params));
  }
}

}  // namespace
