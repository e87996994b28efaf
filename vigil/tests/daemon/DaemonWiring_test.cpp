// The daemon's wiring: once connected, the lower layers' entry points (the
// drivers' frame and motion callbacks, the live server's rule checks, the
// event engine's actions) reach the daemon's singletons; once those are
// gone and the wiring is redone, they reach nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "base/Globals.h"
#include "core/DataCallback.h"
#include "formats/ZyloHeader.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"
#include "support/TestRoot.h"

namespace {

void CountCall(long, void* context) { ++*static_cast<int*>(context); }

// Sends a stream header for ch down the frame path; TRUE when the live
// server's main pool holds one for ch afterwards.
bool HeaderReachesThePool(CQVSPServer& live, long ch) {
  ZyloFileHeaderExt header;
  memset(&header, 0, sizeof(header));
  memcpy(&header, "QVH4", 4);
  PacketReadyCallback(ch, nullptr, 0, reinterpret_cast<BYTE*>(&header), sizeof(header), kPACKET_TYPE_HEADER, FALSE, 0);
  BYTE stored[100];
  int length = 0;
  return live.GetLiveSource(kLiveSourceOriginal)->GetHeader(static_cast<int>(ch), stored, length) == TRUE;
}

TEST(DaemonWiringTest, LowerLayersReachTheSingletonsOnlyWhileConnected) {
  vigiltest::CTestRoot root;
  CIPCamMonitor monitor;
  CQVSPServer live;
  CRecordFileManager store;
  CQVENServer central;
  CEventActionManager engine;
  int storeCalls = 0;
  store.SetPacketProbe(CountCall, &storeCalls);

  g_pIPCamMonitor = &monitor;
  g_pQvspServer = &live;
  g_pRecordFileManager = &store;
  g_pQvenServer = &central;
  g_pEventManager = &engine;
  ConnectSubsystems();
  MotionCallback(3, TRUE);
  EXPECT_TRUE(monitor.GetMotionValue(3));
  EXPECT_TRUE(HeaderReachesThePool(live, 2));
  EXPECT_EQ(1, storeCalls);
  EXPECT_EQ(&engine, live.EventRules());
  const ActionPeers peers = engine.ActionTools().peers;
  EXPECT_EQ(&live, peers.viewers);
  EXPECT_EQ(&central, peers.central);
  EXPECT_EQ(&g_CameraID, peers.cameraIds);

  // The event engine goes first: the live server must not keep asking it.
  g_pEventManager = nullptr;
  ConnectSubsystems();
  EXPECT_EQ(nullptr, live.EventRules());

  g_pIPCamMonitor = nullptr;
  g_pRecordFileManager = nullptr;
  g_pQvspServer = nullptr;
  g_pQvenServer = nullptr;
  ConnectSubsystems();
  MotionCallback(4, TRUE);
  EXPECT_FALSE(monitor.GetMotionValue(4));
  EXPECT_FALSE(HeaderReachesThePool(live, 5));
  EXPECT_EQ(1, storeCalls);
}

}  // namespace
