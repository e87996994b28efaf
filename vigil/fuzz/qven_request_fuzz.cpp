// The event-notification server as a central management client reaches
// it: the request line and headers, each method's header values, the
// login body (the scrambled password of USERLOGIN and of the methods that
// check the user), and a login that turns the connection into an event
// session. The client is the input, on loopback.
//
// Input: every byte the client sends on one connection.
#include <cstdlib>
#include <string>

#include "FuzzAccounts.h"
#include "FuzzSupport.h"
#include "base/Globals.h"
#include "events/QVENServer.h"

namespace {

unsigned short StartServer() {
  vigilfuzz::InstallAccounts(true);
  const unsigned short port = vigilfuzz::FreeLoopbackPort();
  vigilfuzz::WriteWholeFile(vigilfuzz::SandboxRoot() + "/etc/nvr/cmsserver.ini",
                            "[CMSServer]\nPort=" + std::to_string(port) + "\nEnable=1\nMaxConn=4\n");
  CQVENServer* server = new CQVENServer;
  if (!server->LoadSetting(const_cast<char*>("cmsserver.ini"))) abort();
  EventSessionTimings t;
  t.cycleMs = 2;
  t.sendDeadlineMs = 500;
  t.requestMs = 1000;
  server->SetSessionTimings(t);
  server->Reporter().SetPeriodMs(100);
  if (!server->StartService()) abort();
  g_pQvenServer = server;
  // Its threads end before the process's globals go.
  atexit([] {
    delete g_pQvenServer;
    g_pQvenServer = nullptr;
  });
  return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  static const unsigned short port = StartServer();
  vigilfuzz::CAssertLogBudget budget(size, 4);
  vigilfuzz::TalkTo(port, std::string(reinterpret_cast<const char*>(data), size), 100, 3000);
  return 0;
}
