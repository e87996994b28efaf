// The live server as a viewer reaches it: request heads and their words,
// every method's headers, the login bodies (the scrambled password of
// USERLOGIN and USERLOGIN2), and, after a login that keeps its connection,
// the viewer's QVTEXTSESSION/1.0 requests on that push channel (start
// line, headers, Content-Length and body). The server runs as the daemon
// runs it, with no camera; the viewer is the input, on loopback.
//
// Input: every byte the viewer sends on one connection.
#include <cstdlib>
#include <string>

#include "FuzzServers.h"
#include "FuzzSupport.h"
#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "servers/QVSPServer.h"

namespace {

unsigned short StartServer() {
  vigilfuzz::InstallAccounts(false);
  g_systemInfo = new NVRStatusInfo;
  g_pIPCamMonitor = new CIPCamMonitor;
  ConnectCameraMonitor();
  CQVSPServer* server = new CQVSPServer;
  const unsigned short port = vigilfuzz::FreeLoopbackPort();
  server->SetPort(port);
  server->SetMaxConn(16);
  // Long waits: a client here always ends its sending side, and an idle
  // connection (TalkTo's last nudge) must not time out under the fuzzer.
  server->SetRequestHeadDeadline(10000);
  server->SetByteWaitMs(10000);
  LiveStreamTimings t;
  t.answerWaitMs = 500;
  t.sendDeadlineMs = 1000;
  server->SetStreamTimings(t);
  server->SetStatePeriodMs(0xFFFFFFFF);
  TextSessionTimings text;
  text.cycleMs = 1;
  text.sendDeadlineMs = 1000;
  text.byteWaitMs = 500;
  server->SetTextSessionTimings(text);
  g_pQvspServer = server;
  ConnectFramePath();
  if (!server->Start()) abort();
  // Its threads end before the process's globals go.
  atexit([] {
    delete g_pQvspServer;
    g_pQvspServer = nullptr;
    ConnectFramePath();
  });
  return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  static const unsigned short port = StartServer();
  vigilfuzz::TalkInput(port, data, size);
  return 0;
}
