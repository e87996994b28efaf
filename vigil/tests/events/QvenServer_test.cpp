// The central-management service (QVEN/1.0) with a scripted client over
// loopback: exact replies to each request, the login limit, event sessions
// with their pushes and logout, and a client that stops reading.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/IPCamStatus.h"
#include "core/UserAccount.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "POS/VideoTagger.h"
#include "POS/VideoTaggerContainer.h"
#include "support/TestRoot.h"
#include "../base/NetTestPeer.h"

namespace {

// Runs a real CQVENServer inside the test process and compares what it writes on loopback sockets
// byte for byte. The fixture fills a sandbox with a password store and a settings file, shortens
// the session timings and starts the service. Ask then sends one request over a fresh connection,
// while Login keeps its connection open as an event session that receives pushes. Server and tests
// share process-wide state such as g_pEventManager, the camera names, the pin masks and TZ, so a
// test that changes it puts it back before its local objects go away.
const char* const kPassword = "secret";

std::string Scrambled(const std::string& password) {
  std::string s = password;
  // Crypt works in place, so it gets a copy. An empty password has no first byte to pass and is
  // returned as it is.
  if (!s.empty()) CUserAccount::Crypt(&s[0], static_cast<DWORD>(s.size()), nullptr, 0);
  return s;
}

// A request with credentials: the header lines, then the scrambled password.
std::string WithLogin(const std::string& method, const std::string& user, const std::string& password,
                      const std::string& extra = "") {
  // The length is taken from the plain password because scrambling keeps the size: "secret" gives
  // "Password-Length: 6" and six bytes after the empty line. Lines in extra must bring their own
  // CR LF, or they would run into the length header.
  return method + " QVEN/1.0\r\nUsername: " + user + "\r\n" + extra +
         "Password-Length: " + std::to_string(password.size()) + "\r\n\r\n" + Scrambled(password);
}

bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return cond();
}

// One client connection of the test.
class Client {
 public:
  explicit Client(int port) : m_fd(nettest::ConnectLoopback(port)) {}
  ~Client() {
    if (m_fd >= 0) close(m_fd);
  }
  void Send(const std::string& bytes) { nettest::SendAll(m_fd, bytes); }
  // What came until idleMs of silence or the close.
  std::string Read(int idleMs = 300) { return nettest::ReadIdle(m_fd, idleMs); }
  bool WaitReadable(int ms) { return nettest::WaitReadable(m_fd, ms); }
  // Exactly the bytes of one message ending in an empty line, within ms.
  std::string Message(int ms = 10000) {
    // Reads byte by byte so that nothing of a following message is taken: pushes may arrive back
    // to back, and the next call must start at its first byte. On a timeout or a close it returns
    // the part that came, so the caller's comparison fails and shows it.
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char c;
    // The size test comes first because size() - 4 would wrap around on a shorter string.
    while (got.size() < 4 || got.compare(got.size() - 4, 4, "\r\n\r\n") != 0) {
      // Waits in slices of 50 ms so that the overall deadline is looked at even when the peer
      // stays silent; a quiet slice alone is no failure.
      if (std::chrono::steady_clock::now() > end || !nettest::WaitReadable(m_fd, 50)) {
        if (std::chrono::steady_clock::now() > end) return got;
        continue;
      }
      if (read(m_fd, &c, 1) != 1) return got;
      got += c;
    }
    return got;
  }
  // True only for an orderly end, where read returns 0. A byte still waiting makes it false and is
  // consumed, so read the expected replies first.
  bool Closed(int ms = 3000) {
    char c;
    if (!nettest::WaitReadable(m_fd, ms)) return false;
    return read(m_fd, &c, 1) == 0;
  }
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

class QvenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string hash;
    // The password here must be the same as kPassword, since the logins send that one. The newline
    // openssl prints is stripped below, because it would break the shadow line in two.
    ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    std::string shadow;
    // Both accounts get the same hash, so a refusal of "viewer" with kPassword can only be about
    // the account and not about the password. A maximum age of 99999 days keeps the passwords from
    // expiring.
    for (const char* user : {"admin", "viewer"}) shadow += std::string(user) + ":" + hash + ":19000:0:99999:7:::\n";
    vigiltest::WriteFile(m_root.Path("/etc/shadow"), shadow);
    vigiltest::MakeDirs(m_root.Path("/etc/nvr"));
    m_port = vigiltest::FreeTcpPort();
    // MaxConn=2 is the limit the login race counts on: two sessions accepted, the others answered
    // with 603.
    vigiltest::WriteFile(m_root.Path("/etc/nvr/cmsserver.ini"),
                         "[CMSServer]\nPort=" + std::to_string(m_port) + "\nEnable=1\nMaxConn=2\n");
    m_server.reset(new CQVENServer);
    ASSERT_TRUE(m_server->LoadSetting(const_cast<char*>("cmsserver.ini")));
    EventSessionTimings t;
    t.cycleMs = 2;
    t.sendDeadlineMs = 500;
    // An unfinished request is dropped after this time. It has to be longer than the 300 ms of
    // silence a test reads first and well below the 3000 ms it then allows for the close.
    t.requestMs = 700;
    m_server->SetSessionTimings(t);
    m_server->Reporter().SetPeriodMs(100);
    ASSERT_TRUE(m_server->StartService());
    g_pQvenServer = m_server.get();
  }
  void TearDown() override {
    m_server.reset();  // its threads read the globals below
    g_pQvenServer = nullptr;
    g_pEventManager = nullptr;
  }
  // The reply: its first bytes may take a while on a loaded machine, the
  // rest comes together.
  std::string Ask(const std::string& request, int idleMs = 300) {
    // Two waits in turn: up to 5 s for the first byte, then reading until idleMs of silence. An
    // empty result means either no reply in time or a connection closed without one.
    Client c(m_port);
    c.Send(request);
    if (!c.WaitReadable(5000)) return "";
    return c.Read(idleMs);
  }
  // A logged-in client whose connection is now its event session.
  std::unique_ptr<Client> Login() {
    std::unique_ptr<Client> c(new Client(m_port));
    c->Send(WithLogin("USERLOGIN", "admin", kPassword));
    std::string reply = c->Message();
    // Only the status line, 17 bytes with its CR LF, is compared. EXPECT is used because ASSERT
    // cannot leave a function that returns a value, so the client is handed back even when the
    // login failed.
    EXPECT_EQ(reply.compare(0, 17, "QVEN/1.0 200 OK\r\n"), 0) << reply;
    return c;
  }

  vigiltest::CTestRoot m_root;
  int m_port = 0;
  std::unique_ptr<CQVENServer> m_server;
};

}  // namespace

TEST_F(QvenTest, RequestsAndTheirExactReplies) {
  const std::string ok = "QVEN/1.0 200 OK\r\n\r\n";
  // Error replies carry the bare code without a phrase, unlike "200 OK".
  auto error = [](int code) { return "QVEN/1.0 " + std::to_string(code) + "\r\n\r\n"; };
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
  };
  // Requests without headers end in three CR LF pairs: one for the line and two more to finish the
  // block. The two bad password lengths are sent with no password bytes at all, so their 602 must
  // come from the number alone. "Admin" with the right password gets 601, which shows that the
  // account name is compared with its case.
  const Case cases[] = {
      {"alive", "CHECKALIVE QVEN/1.0\r\n\r\n\r\n", ok},
      {"other version", "GETIODEV QVEN/1.1\r\n\r\n\r\n", error(500)},
      {"method case counts", "getiodev QVEN/1.0\r\n\r\n\r\n", error(500)},
      {"POS list not routed", WithLogin("GETPOSLIST", "admin", kPassword), error(500)},
      {"method over 31", std::string(32, 'M') + " QVEN/1.0\r\n\r\n\r\n", error(500)},
      {"version over 9", "CHECKALIVE QVEN/1.0000\r\n\r\n\r\n", error(500)},
      {"administrator in other case", WithLogin("GETFUNCTIONABILITY", "Admin", kPassword), error(601)},
      {"wrong password", WithLogin("GETFUNCTIONABILITY", "admin", "wrong"), error(602)},
      {"another account", WithLogin("GETFUNCTIONABILITY", "viewer", kPassword), error(601)},
      {"negative length", "GETFUNCTIONABILITY QVEN/1.0\r\nUsername: admin\r\nPassword-Length: -1\r\n\r\n", error(602)},
      {"length over 255", "GETFUNCTIONABILITY QVEN/1.0\r\nUsername: admin\r\nPassword-Length: 256\r\n\r\n", error(602)},
      {"abilities", WithLogin("GETFUNCTIONABILITY", "admin", kPassword),
       "QVEN/1.0 200 OK\r\nOneMinPlayback: 0\r\nAllowTalk: 0\r\nAllowPOS: 1\r\nIOAssociatedCam: 0\r\n"
       "ServerCodePageCap: 65001\r\n\r\n"},
      {"unknown pin still switched with 200",
       WithLogin("FORCEOUTPUT", "admin", kPassword, "DeviceID: 99999\r\nStatus: 1\r\n"), ok},
      {"services", WithLogin("GETNETSERVICESTATUS", "admin", kPassword),
       "QVEN/1.0 200 OK\r\nQVSP-Port: 0\r\nQVSP-ServiceStarted: 0\r\nQVPP-Port: 0\r\nQVPP-ServiceStarted: 0\r\n"
       "RemoteDesktop-Port: 0\r\nRemoteDesktop-ServiceStarted: 0\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.reply) << c.name;
  // A password expired whose inactive period has passed: refused as wrong.
  ASSERT_TRUE(vigiltest::SetShadowAging(m_root, "admin", "1:0:1:7:0::"));
  // The password itself is right. The new aging fields say changed on day 1 after the epoch, valid
  // for 1 day, 0 days of grace, so it ran out long ago. This stays in force for the rest of the
  // test, which is why it follows the table: later logins as admin would get 602 too.
  EXPECT_EQ(Ask(WithLogin("GETFUNCTIONABILITY", "admin", kPassword)), error(602));

  // Two CR LF pairs after the line: the header block is not over; the
  // request deadline ends the connection without a reply.
  Client waiting(m_port);
  waiting.Send("CHECKALIVE QVEN/1.0\r\n\r\n");
  // Nothing may come in the first 300 ms; the close is then expected when the 700 ms request time
  // is over.
  EXPECT_EQ(waiting.Read(300), "");
  EXPECT_TRUE(waiting.Closed(3000));
  // A request line of 2048 bytes: no reply, the connection ends.
  EXPECT_EQ(Ask("CHECKALIVE " + std::string(2040, 'x') + "\r\n\r\n\r\n", 1000), "");
}

TEST_F(QvenTest, TimeZoneBiasAndServerInfo) {
  const char* tz = getenv("TZ");
  // Copied at once, because the setenv below may overwrite or free the text that getenv points to.
  const std::string oldTz = tz ? tz : "";
  // POSIX counts the offset westwards, so "UTC-8" is eight hours ahead of UTC. The server runs in
  // this process and sees the change after tzset.
  setenv("TZ", "UTC-8", 1);
  tzset();
  const std::string zone = Ask(WithLogin("GETTIMEZONEINFO", "admin", kPassword));
  if (tz) setenv("TZ", oldTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  const std::string head = "QVEN/1.0 200 OK\r\nContent-Length: 172\r\n\r\n";
  // Must hold before the parts are cut out below, since substr throws when its start lies past the
  // end.
  ASSERT_EQ(zone.size(), head.size() + 172);
  EXPECT_EQ(zone.substr(0, head.size()), head);
  // The bias is what is added to local time to get UTC: -8 h is -480 minutes, 0xFFFFFE20 as a
  // 32-bit number, sent low byte first as 20 FE FF FF. The other 168 bytes must be zero.
  EXPECT_EQ(zone.substr(head.size(), 4), std::string("\x20\xFE\xFF\xFF", 4));
  EXPECT_EQ(zone.substr(head.size() + 4), std::string(168, '\0'));

  // The sandbox's volume lies wherever the test runs: its figures are not compared.
  auto withoutSpace = [](std::string reply) {
    for (const char* key : {"FreeMBytes: ", "TotalMBytes: "}) {
      const size_t at = reply.find(key);
      // Removes the whole line, from the key through its CR LF; the + 2 covers those two
      // characters.
      if (at != std::string::npos) reply.erase(at, reply.find("\r\n", at) + 2 - at);
    }
    return reply;
  };
  // Builds the full expected reply without the two volume lines. The recycle argument is the value
  // of the LastRecycle-Hour line, and last is the text of the closing LastRecycle line.
  auto info = [&](const std::string& recycle, const std::string& last, int exe, int y, int m, int d) {
    return "QVEN/1.0 200 OK\r\nLoginUser: Tolmo VRB-640\r\nEnableRecording: 0\r\nEnableRecycle: 0\r\nKeepDays: "
           "2\r\nRecycleExe: " +
           std::to_string(exe) + "\r\nLastRecycle-Year: " + std::to_string(y) +
           "\r\nLastRecycle-Month: " + std::to_string(m) + "\r\nLastRecycle-Day: " + std::to_string(d) +
           "\r\nLastRecycle-Hour: " + recycle +
           "\r\nLastRecycle-Minute: 0\r\nLastRecycle-Second: 0\r\nLastRecycle: " + last +
           "\r\nCPUTemperature: 0\r\nFanSpeed: 0\r\n\r\n";
  };
  EXPECT_EQ(withoutSpace(Ask(WithLogin("GETSERVERINFO", "admin", kPassword))), info("0", "N/A", 0, 0, 0, 0))
      << "no cmsstat";
  vigiltest::WriteFile(m_root.Path("/etc/nvr/cmsstat"),
                       "[LastAutoRecycleTime]\nYear=2010\nMon=5\nDay=4\nHour=1\nLastDate=20100503\n");
  // The two dates come from different keys: Year, Mon, Day and Hour fill the single fields with
  // 2010-5-4 at 1, while LastDate=20100503 becomes the last second of that day, "2010/05/03
  // 23:59:59".
  EXPECT_EQ(withoutSpace(Ask(WithLogin("GETSERVERINFO", "admin", kPassword))),
            info("1", "2010/05/03 23:59:59", 1, 2010, 5, 4));
  vigiltest::WriteFile(m_root.Path("/etc/nvr/cmsstat"), "[LastAutoRecycleTime]\nYear=2010\nLastDate=2010\n");
  // Keys missing from the section read as 0, and a LastDate without month and day gives "N/A"
  // instead of a partly filled date. RecycleExe is still 1.
  EXPECT_EQ(withoutSpace(Ask(WithLogin("GETSERVERINFO", "admin", kPassword))), info("0", "N/A", 1, 2010, 0, 0))
      << "a short LastDate";
}

TEST_F(QvenTest, IODevicesAndForcedOutputs) {
  CEventActionManager engine;
  g_pEventManager = &engine;
  IODevInfo camera;
  camera.szName = "Camera 3";
  camera.cam_id = 2;
  camera.DIs[0].dwPinID = 60064;
  camera.DIs[0].szName4UI = "Door";
  camera.DIs[3].dwPinID = 60067;
  camera.DIs[3].szName4UI = "Input 3";
  camera.DOs[0].dwPinID = 60080;
  camera.DOs[0].szName4UI = "Siren";
  engine.Registry().AddIODevice(camera);
  // The reply must show this name, "Gate", and not the registered "Camera 3".
  g_CameraName.Set(2, "Gate");
  // One bit for each pin: 0x9 is bits 0 and 3, matching the two inputs filled above, and 0x1 is
  // the single output. The reply numbers the listed inputs without gaps, so slot 3 appears as
  // Input0-1.
  g_InputPinEnable[2] = 0x9;
  g_OutputPinEnable[2] = 0x1;
  EXPECT_EQ(Ask(WithLogin("GETIODEV", "admin", kPassword)),
            "QVEN/1.0 200 OK\r\nDevice-Count: 1\r\nDevice0-Name: Gate\r\nDevice0-ID: 50002\r\nDevice0-InputCount: "
            "2\r\nInput0-0-Name: Gate-Door\r\nInput0-0-ID: 60064\r\nInput0-1-Name: Gate-Input 3\r\nInput0-1-ID: "
            "60067\r\nDevice0-OutputCount: 1\r\nOutput0-0-Name: Gate-Siren\r\nOutput0-0-ID: 60080\r\n\r\n");
  EXPECT_EQ(Ask(WithLogin("FORCEOUTPUT", "admin", kPassword, "DeviceID: 60080\r\nStatus: 1\r\n")),
            "QVEN/1.0 200 OK\r\n\r\n");
  ASSERT_TRUE(engine.WaitActionsDone(10000));  // switched on the output's lane, before the next
  // Status 1 switches on and status 2 switches off, as the log below shows with true and false.
  EXPECT_EQ(Ask(WithLogin("FORCEOUTPUT", "admin", kPassword, "DeviceID: 60080\r\nStatus: 2\r\n")),
            "QVEN/1.0 200 OK\r\n\r\n");
  ASSERT_TRUE(engine.WaitActionsDone(10000));
  // No camera takes the level here, so the lane may ask again a second on.
  std::vector<std::pair<DWORD, bool>> log = engine.Registry().GetOutputLog();
  // Folds only neighbouring repeats: on, on, off becomes on, off, but on, off, on would stay three
  // entries and fail the comparison.
  log.erase(std::unique(log.begin(), log.end()), log.end());
  EXPECT_EQ(log, (std::vector<std::pair<DWORD, bool>>{{60080, true}, {60080, false}}));
  g_CameraName.Clear();
  g_InputPinEnable[2] = 0;
  g_OutputPinEnable[2] = 0;
  // The engine is local while the server's threads run until TearDown, so the pointer has to be
  // cleared before the engine is destroyed.
  g_pEventManager = nullptr;
}

// The POS device list is not in the method table; the test harness routes
// it. Only devices whose settings are active are listed, each with its
// place in the container.
TEST_F(QvenTest, PosListThroughTheHiddenRoute) {
  // Makes a device with just the settings the list shows; the caller takes over the returned
  // pointer.
  auto device = [](DWORD id, const char* name, BOOL active, const std::vector<DWORD>& cameras) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
    t->m_Setting.PosId = id;
    t->m_Setting.Name = name;
    t->m_Setting.bActive = active;
    for (DWORD c : cameras) {
      ECamera_Association a;
      a.CameraId = c;
      t->m_Setting.vAssociation.push_back(a);
    }
    return t;
  };
  const std::string request = WithLogin("GETPOSLIST", "admin", kPassword);
  const std::string tail = "Server-Type: Sentrio\r\nVersion: 2.8.0\r\n\r\n";
  m_server->AddHiddenRoute("GETPOSLIST", kQvenHiddenGetPosList);
  // Without a device list the list is empty.
  EXPECT_EQ(Ask(request), "QVEN/1.0 200 OK\r\nPOS-Count: 0\r\n" + tail);

  CVideoTaggerContainer list;
  g_pVideoTaggerContainer = &list;
  struct Case {
    const char* name;
    std::vector<IVideoTagger*> devices;
    std::string lines;
  };
  // POSn counts only the active devices, but Index is the place among all of them: "Back" is the
  // second one listed and the third in the container, hence POS1 with Index 2. AssociateCamCount
  // and the camera lines have no space after the colon, unlike the lines before them.
  const Case cases[] = {
      {"none active", {device(70000, "Idle till", FALSE, {10001})}, "POS-Count: 0\r\n"},
      {"one active without cameras",
       {device(70000, "Idle till", FALSE, {}), device(70001, "Till 1", TRUE, {})},
       "POS-Count: 1\r\nPOS0-Name: Till 1\r\nPOS0-ID: 70001\r\nPOS0-Index: 1\r\nPOS0-AssociateCamCount:0\r\n"},
      {"two active with cameras",
       {device(70003, "Front", TRUE, {10000, 10004}), device(70000, "Idle till", FALSE, {10001}),
        device(70005, "Back", TRUE, {10008})},
       "POS-Count: 2\r\nPOS0-Name: Front\r\nPOS0-ID: 70003\r\nPOS0-Index: 0\r\nPOS0-AssociateCamCount:2\r\n"
       "POS0-AssociateCam0:10000\r\nPOS0-AssociateCam1:10004\r\nPOS1-Name: Back\r\nPOS1-ID: 70005\r\n"
       "POS1-Index: 2\r\nPOS1-AssociateCamCount:1\r\nPOS1-AssociateCam0:10008\r\n"},
  };
  for (const Case& c : cases) {
    // Releases the devices of the case before, whose pointers would be lost when the vector is
    // replaced. No request is under way here, as Ask has already returned.
    for (IVideoTagger* t : list.m_aVideoTagger) VideoTagger_Release(t);
    list.m_aVideoTagger = c.devices;
    EXPECT_EQ(Ask(request), "QVEN/1.0 200 OK\r\n" + c.lines + tail) << c.name;
  }
  // The hidden route checks the credentials like the listed methods: 602 for the password, 601 for
  // the account.
  EXPECT_EQ(Ask(WithLogin("GETPOSLIST", "admin", "wrong")), "QVEN/1.0 602\r\n\r\n");
  EXPECT_EQ(Ask(WithLogin("GETPOSLIST", "viewer", kPassword)), "QVEN/1.0 601\r\n\r\n");
  // Unrouted again, the word is unknown.
  m_server->AddHiddenRoute("GETPOSLIST", kQvenHiddenNone);
  EXPECT_EQ(Ask(request), "QVEN/1.0 500\r\n\r\n");
  g_pVideoTaggerContainer = nullptr;
}

TEST_F(QvenTest, LoginLimitHoldsUnderARace) {
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::thread> threads;
  std::atomic<int> accepted{0}, refused{0};
  // All connections are made before the first thread starts, so the eight logins reach the limit
  // check as close together as possible.
  for (int i = 0; i < 8; ++i) clients.emplace_back(new Client(m_port));
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing it; each thread then uses
    // its own client only.
    threads.emplace_back([&, i] {
      clients[i]->Send(WithLogin("USERLOGIN", "admin", kPassword));
      const std::string reply = clients[i]->Message();
      if (reply.compare(0, 17, "QVEN/1.0 200 OK\r\n") == 0) ++accepted;
      if (reply == "QVEN/1.0 603\r\n\r\n") ++refused;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 2);
  EXPECT_EQ(refused.load(), 6);
  EXPECT_EQ(m_server->GetClientCount(), 2);
  // The clients still exist, so the two accepted sessions still hold both places and a ninth login
  // is refused as well.
  EXPECT_EQ(Ask(WithLogin("USERLOGIN", "admin", kPassword)), "QVEN/1.0 603\r\n\r\n");
}

// A login lists its session before it starts the session's thread; a stop
// meanwhile must wait for it and then end that session too, not leave it
// listed and running (or delete it under the login). The password store is
// a pipe here, so the login is held in its password check until the stop is
// under way.
TEST_F(QvenTest, AStopDuringALoginEndsTheSessionTheLoginMakes) {
  const std::string shadow = m_root.Path("/etc/shadow");
  // Saved before the file is replaced, because these lines are later fed through the pipe to let
  // the password check finish.
  const std::string lines = vigiltest::ReadFile(shadow);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(unlink(shadow.c_str()), 0);
  ASSERT_EQ(mkfifo(shadow.c_str(), 0600), 0);
  Client c(m_port);
  c.Send(WithLogin("USERLOGIN", "admin", kPassword));
  int store = -1;
  // Opening a pipe for writing without blocking fails as long as nobody has it open for reading.
  // The first success therefore shows that the login has reached its password check and is waiting
  // there.
  ASSERT_TRUE(WaitFor([&] { return (store = open(shadow.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10000))
      << "the login never read the password store";
  // StopService has to wait for the held login, so it runs on its own thread; called here it would
  // keep the lines from ever being written.
  std::thread stop([&] { m_server->StopService(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Back to blocking mode, so that the write takes all the lines and not just a part.
  const int blocking = fcntl(store, F_GETFL) & ~O_NONBLOCK;
  fcntl(store, F_SETFL, blocking);
  EXPECT_EQ(write(store, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // Ends the reader's input. It must come before the join, since a login still waiting for the end
  // of the store would hold up the stop.
  close(store);
  stop.join();
  EXPECT_EQ(m_server->GetClientCount(), 0);
  // The connection ends with the service, whatever the login could answer.
  const std::string reply = c.Read(300);
  EXPECT_TRUE(reply.empty() || reply.compare(0, 17, "QVEN/1.0 200 OK\r\n") == 0) << reply;
  EXPECT_TRUE(c.Closed(5000));
}

TEST_F(QvenTest, SessionPushesEventsInOrderAndEndsAtLogout) {
  const char* tz = getenv("TZ");
  const std::string oldTz = tz ? tz : "";
  setenv("TZ", "UTC-8", 1);
  tzset();
  std::unique_ptr<Client> client = Login();
  ASSERT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 1; }));

  EventDesc motion;
  motion.eType = EVENT_ONEDGE_MOTION;
  motion.iChannel = 3;
  motion.szEventDesc = "Motion";
  motion.bEnable = TRUE;
  motion.dtEventTime = CDateTime(static_cast<time_t>(1272841689));  // 2010-05-03 07:08:09 at UTC+8
  m_server->SendEventToCMS(motion);
  // Times are pushed in UTC: 07:08:09 on 3 May at UTC+8 is 23:08:09 on 2 May. The device number is
  // 10000 plus channel 3.
  EXPECT_EQ(client->Message(),
            "EVENT QVEN/1.0\r\nType:0\r\nDeviceID:10003\r\nChannel:3\r\nEventDesc:Motion\r\nYear:2010\r\nMonth:5\r\n"
            "Day:2\r\nHour:23\r\nMinute:8\r\nSecond:9\r\nEnable:1\r\n\r\n");
  if (tz) setenv("TZ", oldTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  for (int i = 0; i < 150; ++i) {
    EventDesc d = motion;
    d.eType = Event_SignalLost;
    d.iChannel = i % 9;
    d.szEventDesc = "n" + std::to_string(i);
    m_server->SendEventToCMS(d);
  }
  m_server->UpdateDeviceStatusToCMS(60000, 1);
  int events = 0;
  bool inOrder = true, status = false;
  // 150 events and one device status. The status may arrive anywhere among them; only the events
  // are checked for their order. A read that times out gives an empty message, which counts as an
  // event but clears inOrder.
  for (int i = 0; i < 151; ++i) {
    const std::string m = client->Message();
    if (m.compare(0, 13, "DEVICESTATUS ") == 0) {
      status = m == "DEVICESTATUS QVEN/1.0\r\nDeviceID:60000\r\nStatus:1\r\n\r\n";
      continue;
    }
    // The CR LF belongs to the searched text, otherwise "n1" would also be found in "n10".
    inOrder = inOrder && m.find("EventDesc:n" + std::to_string(events) + "\r\n") != std::string::npos &&
              m.find("Type:50\r\n") != std::string::npos;
    ++events;
  }
  EXPECT_EQ(events, 150);
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(status);

  // Inside a session the request line has three words, with "/" in the middle. The variants
  // further down, with two words, another method or an overlong middle word, are answered with
  // 500.
  client->Send("USERLOGOUT / QVEN/1.0\r\nUser-Session-No: 1\r\n\r\n");
  EXPECT_EQ(client->Message(), "QVEN/1.0 200 OK\r\n\r\n");
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 0; })) << "reaped within a turn";
  EXPECT_TRUE(client->Closed());

  std::unique_ptr<Client> two = Login();
  two->Send("USERLOGOUT QVEN/1.0\r\n\r\n\r\n");
  EXPECT_EQ(two->Message(), "QVEN/1.0 500\r\n\r\n") << "two words";
  std::unique_ptr<Client> other = Login();
  other->Send("CHECKALIVE / QVEN/1.0\r\n\r\n\r\n");
  EXPECT_EQ(other->Message(), "QVEN/1.0 500\r\n\r\n");
  // Both clients are still connected, so a count of 0 shows that the 500 ended their sessions. The
  // wait is also needed for the next login: with MaxConn=2 it would be refused while the two were
  // still listed.
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 0; }));
  std::unique_ptr<Client> longWord = Login();
  // 260 characters, one more than the longest middle word accepted.
  longWord->Send("USERLOGOUT " + std::string(260, 'u') + " QVEN/1.0\r\n\r\n\r\n");
  EXPECT_EQ(longWord->Message(), "QVEN/1.0 500\r\n\r\n") << "a second word over 259";
}

TEST(QvenEvents, DeviceIdsAndCentralTypes) {
  vigiltest::CTestRoot root;
  CEventActionManager engine;
  g_pEventManager = &engine;
  IODevInfo box;
  box.szName = "IOBox 51000";
  box.cam_id = 10;
  box.bIsIOBOX = TRUE;
  box.dwIOBOXID = 51000;
  box.DIs[3].dwPinID = 61028;
  engine.Registry().AddIODevice(box);
  struct Case {
    int type;
    int channel;
    const char* text;
    int id;
  };
  // Channel events give 10000 plus the channel. For type 200 the text decides: "Input:1" on
  // channel 1 gives 60033, which fits 60000 + 1 * 32 + 1, a text without an input number gives
  // 60000, and the name of a registered box leads to the pin stored in its slot, 61028. Types 100
  // and 319 give 100; 320 and -1 lie outside and give 0.
  const Case cases[] = {{0, 3, "Motion", 10003},
                        {50, 8, "", 10008},
                        {200, 1, "Camera 2 - Input:1", 60033},
                        {200, 10, "IOBox 51000 - Input:3", 61028},
                        {200, 1, "Door", 60000},
                        {100, -1, "", 100},
                        {319, -1, "", 100},
                        {320, -1, "", 0},
                        {-1, -1, "", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CEventSession::GetDeviceID(static_cast<CENTRAL_EVENT_TYPE>(c.type), c.channel, c.text), c.id) << c.text;
  g_pEventManager = nullptr;

  EXPECT_EQ(EventTypeToCentralEventType(EVENT_ONEDGE_MOTION), Central_Event_Motion);
  EXPECT_EQ(EventTypeToCentralEventType(System_DiskExhausted), Central_Event_DiskExhausted);
  // Types without a central counterpart map to -1.
  EXPECT_EQ(static_cast<int>(EventTypeToCentralEventType(Event_Motion)), -1);
  EXPECT_EQ(static_cast<int>(EventTypeToCentralEventType(System_UnableAccessFTP)), -1);
  EXPECT_EQ(GetEventCount(), 29);
  EXPECT_STREQ(GetEventDesc(Central_System_Stop_Manual_Record), "Stop Manual Record");
  EXPECT_STREQ(GetEventDesc(Central_System_End), "");
  // With 29 entries the last index is 28, so 29 is the first one refused.
  EXPECT_EQ(GetEventDescMap(29), nullptr);
  EXPECT_STREQ(GetEventStateDesc(Central_Event_State_AutoClose), "Auto Close");
  EXPECT_STREQ(GetEventPriorityDesc(Central_Event_Priority_Low), "Low");
  EXPECT_TRUE(isInProgressAlarm(Central_Event_State_Later));
  EXPECT_TRUE(isNoAlarm(Central_Event_State_Ignore));
}

TEST_F(QvenTest, AClientThatStopsReadingLosesItsSessionAlone) {
  // The reader takes megabytes and must not miss the deadline itself when a
  // sanitizer slows it; the staller still misses it.
  EventSessionTimings t = m_server->GetSessionTimings();
  t.sendDeadlineMs = 5000;
  // Set before the logins, so that both sessions are made with the longer deadline.
  m_server->SetSessionTimings(t);
  std::unique_ptr<Client> stalled = Login();
  std::unique_ptr<Client> reader = Login();
  ASSERT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 2; }));
  int small = 0;
  // The kernel raises 0 to its own minimum. The small receive buffer fills quickly, and the
  // server's sends to this client then stall.
  setsockopt(stalled->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  EventDesc d;
  d.eType = Digital_Input;
  d.iChannel = 1;
  d.szEventDesc = std::string(40000, 'x');  // more than the socket buffers hold
  d.bEnable = TRUE;
  std::atomic<bool> done{false};
  std::atomic<size_t> received{0};
  // The reader is drained on its own thread while the main one queues events; otherwise it would
  // stop reading too and lose its session.
  std::thread drain([&] {
    std::string tail;
    while (!done) {
      tail += reader->Read(50);
      // One pass over what came: megabytes may arrive at once.
      size_t from = 0;
      for (size_t at; (at = tail.find("EVENT QVEN/1.0\r\n", from)) != std::string::npos;) {
        ++received;
        // 16 is the length of the searched line with its CR LF, so the search goes on right behind
        // it.
        from = at + 16;
      }
      // Drops everything up to the last counted line, so that none is counted twice, and otherwise
      // keeps at most 64 bytes, enough for a line split between two reads to be found next time.
      tail.erase(0, std::max(from, tail.size() > 64 ? tail.size() - 64 : 0));
    }
  });
  // Queueing never waits for a client: no call comes near the send deadline.
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 400; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    m_server->SendEventToCMS(d);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
  }
  EXPECT_LT(slowest, std::chrono::milliseconds(1000));
  // Sixteen megabytes under a sanitizer on a busy machine: generous bounds.
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 1; }, 60000)) << "the stalled one is gone";
  EXPECT_TRUE(WaitFor([&] { return received.load() == 400u; }, 60000)) << received.load();
  // Only after both waits: the thread has to keep reading until all 400 events are in. It uses
  // locals of this test and must be joined before they go.
  done = true;
  drain.join();
}
