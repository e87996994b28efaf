#include "daemon/DaemonWiring.h"

#include "base/Globals.h"
#include "core/CameraControl.h"
#include "core/FrameSinks.h"
#include "core/QvLogD.h"
#include "daemon/IPCamMonitor.h"
#include "events/EventActionManager.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"

void ConnectCameraMonitor() { SetCameraControl(g_pIPCamMonitor); }

void ConnectFramePath() {
  CRecordFileManager* store = g_pRecordFileManager;
  SetFrameSinks(g_pQvspServer, store ? store->FrameSink() : nullptr);
}

void ConnectEventEngine() {
  CEventActionManager* events = g_pEventManager;
  if (CQVSPServer* live = g_pQvspServer) live->SetEventRules(events);
  if (events) {
    ActionPeers peers;
    peers.viewers = g_pQvspServer;
    peers.central = g_pQvenServer;
    peers.cameraIds = &g_CameraID;
    events->SetActionPeers(peers);
  }
  IIOBoxNames* names = events ? &events->Registry() : nullptr;
  if (CQvLogD* log = g_pSystemLogd) log->SetIOBoxNames(names);
  if (CQvLogD* log = g_pEventLogd) log->SetIOBoxNames(names);
}

void ConnectSubsystems() {
  ConnectCameraMonitor();
  ConnectFramePath();
  ConnectEventEngine();
}
