// The fixture of the live server tests: a sandbox root with an "access"
// file, a clock the test moves, and a real CQVSPServer listening on a free
// loopback port with short waits. Tests feed its pools directly (or through
// the frame path) and talk to it with the QVSP test client.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/UserList.h"
#include "core/ZyloHeader.h"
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

// "viewer" may watch every camera, "cam3" only camera index 3 (number 4).
constexpr const char* kAccess =
    "viewer;1,2,3,4,5,6,7,8,9;;0;0\n"
    "cam3;4;;0;0\n";

// A 12-byte packet header followed by the payload.
inline Bytes Packet(WORD type, DWORD delta, const Bytes& payload) {
  ZyloPacketHeader h{ZYLO_PACKET_TAG, type, delta, static_cast<DWORD>(payload.size())};
  Bytes out(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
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

class LiveServerTest : public ::testing::Test {
 protected:
  LiveServerTest() : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) { GetMsCount(); }

  void SetUp() override {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), kAccess);
    ASSERT_TRUE(g_UserList.LoadSetting("access"));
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

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CQVSPServer* m_server = nullptr;
  int m_port = 0;
};

}  // namespace livetest
