// The event engine's test fixture: a sandbox root with the settings folder,
// local time in UTC on a manual clock, a live server (not listening) whose
// viewer channels the tests read, an event log in a temporary day folder,
// and a fresh engine whose actions reach that live server.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "events/EventActionManager.h"
#include "RecordingActions.h"
#include "servers/QVSPServer.h"
#include "servers/TextSession.h"
#include "support/FakeIOBox.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"
#include "../base/NetTestPeer.h"

namespace eventtest {

// A viewer's push channel on the server: a text session whose far end the
// test holds (and need not read).
class ViewerChannel {
 public:
  ViewerChannel(CQVSPServer& server, DWORD sessionNo) {
    int port = 0;
    int listenFd = nettest::ListenLoopback(1, &port);
    m_client.reset(new vigiltest::CQvspClient(port));
    int fd = nettest::AcceptWithin(listenFd, 5000);
    close(listenFd);
    CTextSession* session = server.CreateTextSession(sessionNo);
    session->SetHasTextSession(TRUE);
    server.StartTextSession(session, static_cast<SOCKET>(fd));
  }
  // The messages that came, whole, until none came for idleMs.
  std::vector<std::string> Messages(int idleMs = 500) {
    std::vector<std::string> all;
    for (;;) {
      vigiltest::QvspReply r = m_client->ReadReply(idleMs);
      if (!r.ok) return all;
      all.push_back(r.raw);
    }
  }
  // The bodies of the EVENTACTIONINFO messages among them.
  std::vector<std::string> EventBodies(int idleMs = 500) {
    std::vector<std::string> bodies;
    for (const std::string& m : Messages(idleMs)) {
      if (m.compare(0, 15, "EVENTACTIONINFO") == 0) bodies.push_back(m.substr(m.find("\r\n\r\n") + 4));
    }
    return bodies;
  }

 private:
  std::unique_ptr<vigiltest::CQvspClient> m_client;
};

// 2023-11-15 00:00:00 UTC.
constexpr int64_t kDayStart = 1700006400;

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : m_clock(100000, kDayStart * 1000000000LL), m_clockOverride(&m_clock) {
    const char* tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    vigiltest::MakeDirs(m_root.Path("/etc/nvr"));
    vigiltest::MakeDirs(m_root.Path("/tmp"));
    ResetGlobals();
    ClearRecordedTriggers();
    m_server.reset(new CQVSPServer);
    g_pQvspServer = m_server.get();
    m_engine.SetActionPeers({m_server.get(), nullptr, &g_CameraID});
    IOBOXLinkTiming quick;
    quick.pauseMs = 1;
    quick.recvTimeoutMs = 200;
    quick.turnSleepMs = 1;
    m_engine.GetIOBOXManager().SetLinkTiming(quick);
  }
  ~EngineTest() override {
    m_engine.UnInitialize();  // its thread reads the globals below
    g_pQvspServer = nullptr;
    g_pEventLogd = nullptr;
    ResetGlobals();
    if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  static void ResetGlobals() {
    for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) g_InputPinEnable[s] = 0;
    g_statInfo.ClearEdgeFlags();
  }

  void WriteRules(const std::string& text) { vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"), text); }
  std::string ReadAssertLog() { return vigiltest::ReadFile(QvAssertLogPath()); }
  void SetTimeOfDay(int hour, int minute, int second = 0) {
    m_clock.SetWallSeconds(kDayStart + hour * 3600 + minute * 60 + second);
  }
  // Initialised and started on the current rule file.
  void StartEngine() {
    ASSERT_TRUE(m_engine.Initialize());
    ASSERT_TRUE(m_engine.Start());
  }

  // Moves the clock by poll cycles until the fake box has answered the
  // module's poll (the box's output commands go out only after that).
  bool UntilPolled(vigiltest::FakeIOBox& box, int module) {
    for (int i = 0; i < 500 && box.Polls(module) < 2; ++i) {
      m_clock.Advance(501);
      box.WaitFor([&] { return box.Polls(module) >= 2; }, 10);
    }
    return box.Polls(module) >= 2;
  }

  vigiltest::CTestRoot m_root;
  RecordingActionsScope m_recording;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  bool m_hadTz = false;
  std::string m_oldTz;
  std::unique_ptr<CQVSPServer> m_server;
  CEventActionManager m_engine;  // last: destroyed first
};

}  // namespace eventtest
