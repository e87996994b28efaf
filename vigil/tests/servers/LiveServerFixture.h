// The fixture of the live server tests: a sandbox root with an "access"
// file, a clock the test moves, and a real CQVSPServer listening on a free
// loopback port with short waits. Tests feed its pools directly (or through
// the frame path) and talk to it with the QVSP test client.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/RunClock.h"
#include "base/utils.h"
#include "core/IPCamStatus.h"
#include "core/UserAccount.h"
#include "core/UserList.h"
#include "formats/ZyloHeader.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "servers/QVSPServer.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"

namespace livetest {

using vigiltest::CQvspClient;
using vigiltest::QvspMediaPacket;
using vigiltest::QvspReply;
using vigiltest::QvspRequest;
using vigiltest::QvspRequestText;
using vigiltest::QvspStream;
typedef std::vector<BYTE> Bytes;

// "viewer" may watch every camera, "cam3" only camera index 3 (number 4),
// "blind" none; "admin" holds every right. Their password is "secret".
constexpr const char* kAccess =
    "viewer;1,2,3,4,5,6,7,8,9;;1;0\n"
    "cam3;4;;0;0\n"
    "blind;;;0;0\n";
constexpr const char* kPassword = "secret";

// A 12-byte packet header followed by the payload.
inline Bytes Packet(WORD type, DWORD delta, const Bytes& payload) {
  ZyloPacketHeader h{ZYLO_PACKET_TAG, type, delta, static_cast<DWORD>(payload.size())};
  Bytes out(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
  out.reserve(out.size() + payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A payload that names its frame, so a test can tell frames apart.
inline Bytes Payload(int n, size_t size = 64) {
  Bytes b(size, static_cast<BYTE>(n));
  memcpy(b.data(), &n, sizeof(n));
  return b;
}

inline void Put(CLivePacketPool* pool, int cam, WORD type, DWORD delta, const Bytes& payload, BOOL audio = FALSE,
                RECORDING_STATUS status = kRECORDING_STATUS_NONE) {
  Bytes p = Packet(type, delta, payload);
  pool->PutPacket(cam, p.data(), 12, p.data() + 12, static_cast<int>(payload.size()), audio, status);
}

// Polls cond (real time) for up to ms.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

// The daemon's status table and camera monitor (with no cameras) in place,
// and the server as the process's live server, for the scope's lifetime.
class DaemonScope {
 public:
  explicit DaemonScope(CQVSPServer* server) {
    g_systemInfo = new NVRStatusInfo;
    monitor = new CIPCamMonitor;
    g_pIPCamMonitor = monitor;
    g_pQvspServer = server;
    ConnectCameraMonitor();
    ConnectFramePath();
  }
  ~DaemonScope() {
    g_pQvspServer = nullptr;
    g_pIPCamMonitor = nullptr;
    ConnectCameraMonitor();
    ConnectFramePath();
    delete monitor;
    NVRStatusInfo* info = g_systemInfo;
    g_systemInfo = nullptr;
    delete info;
  }
  CIPCamMonitor* monitor;
};

class LiveServerTest : public ::testing::Test {
 protected:
  LiveServerTest() : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) {
    GetMsCount();
    QvRunClock().Reset();  // no stall seen on another test's clock
  }

  void SetUp() override {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), kAccess);
    ASSERT_TRUE(g_UserList.LoadSetting("access"));
    std::string hash;
    ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    std::string shadow;
    for (const char* user : {"viewer", "cam3", "blind", "admin"})
      shadow += std::string(user) + ":" + hash + ":19000:0:99999:7:::\n";
    vigiltest::WriteFile(m_root.Path("/etc/shadow"), shadow);
    m_server = new CQVSPServer;
    m_port = vigiltest::FreeTcpPort();
    m_server->SetPort(m_port);
    m_server->SetMaxConn(16);
    m_server->SetRequestHeadDeadline(2000);
    m_server->SetByteWaitMs(1000);
    LiveStreamTimings t;
    t.answerWaitMs = 2000;
    t.sendDeadlineMs = 1000;
    m_server->SetStreamTimings(t);
    // Recording states are pushed by the tests' own calls.
    m_server->SetStatePeriodMs(0xFFFFFFFF);
    TextSessionTimings text;
    text.cycleMs = 2;
    text.sendDeadlineMs = 1000;
    m_server->SetTextSessionTimings(text);
    ASSERT_TRUE(m_server->Start());
  }

  void TearDown() override {
    delete m_server;
    vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), "");
    g_UserList.LoadSetting("access");
  }

  CLivePacketPool* Pool(eLiveSourceType type = kLiveSourceOriginal) { return m_server->GetLiveSource(type); }
  DWORD Login(const char* user = "viewer") { return m_server->CreateUserSession(user); }
  QvspReply Request(const std::string& text, int ms = 5000) { return QvspRequest(m_port, text, ms); }
  QvspStream Open(const std::string& version, const std::string& stream, DWORD user, const std::string& extra = "",
                  bool play = true) {
    return vigiltest::OpenQvspStream(m_port, version, stream, user, extra, play);
  }

  // A USERLOGIN as the live-view control sends it (the password scrambled);
  // the connection stays with the caller (the push channel when kept).
  struct LoginResult {
    QvspReply reply;
    std::string timeZone;  // the 2.0 reply's 172-byte block
    std::unique_ptr<CQvspClient> conn;
    DWORD session = 0;
  };
  LoginResult LoginAs(const std::string& user, const std::string& password = kPassword, int hasText = 1,
                      const std::string& lineVersion = "QVSP/1.0", const std::string& loginVersion = "") {
    LoginResult r;
    r.conn.reset(new CQvspClient(m_port));
    std::string scrambled = password;
    if (!scrambled.empty()) CUserAccount::Crypt(&scrambled[0], static_cast<DWORD>(scrambled.size()), nullptr, 0);
    std::string headers = "Username: " + user + "\r\nPassword-Length: " + std::to_string(password.size()) +
                          "\r\nHasTextSession: " + std::to_string(hasText) + "\r\n";
    if (!loginVersion.empty()) headers += "QVSP-Version: " + loginVersion + "\r\n";
    r.conn->Send(QvspRequestText("USERLOGIN", "qvsp://127.0.0.1/", lineVersion, 1, headers) + scrambled);
    r.reply = r.conn->ReadReply(5000);
    if (r.reply.code == 200 && r.reply.version == "QVSP/2.0") {
      r.timeZone.resize(172);
      if (!r.conn->ReadExact(&r.timeZone[0], 172, 5000)) r.timeZone.clear();
    }
    r.session = static_cast<DWORD>(r.reply.Number("User-Session-No"));
    // The channel is handed over after the reply: pushes reach it once listed.
    if (hasText == 1 && r.reply.code == 200) {
      EXPECT_TRUE(WaitFor([&] { return m_server->CheckTextSession(r.session) != FALSE; }));
    }
    return r;
  }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CQVSPServer* m_server = nullptr;
  int m_port = 0;
};

}  // namespace livetest
