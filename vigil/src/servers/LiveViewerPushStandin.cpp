// STAND-IN: the live server's viewer pushes replace this file.
#include "servers/LiveViewerPushStandin.h"

#include <mutex>

#include "servers/QVSPServer.h"

namespace {

// Guards g_pushes, so notices may be recorded, copied and cleared from different threads.
std::mutex g_pushLock;
std::vector<RecordedPush> g_pushes;  // guarded by g_pushLock

}  // namespace

// Sends nothing: the notice is appended under the lock and TRUE is returned.
BOOL CQVSPServer::SendEventActionToLiveViewer(EVENT_TYPE eventType, BOOL bEventEnable, QvString sEventCustomizeMsg,
                                              DWORD dwDeviceID) {
  std::lock_guard<std::mutex> g(g_pushLock);
  g_pushes.push_back(RecordedPush{eventType, bEventEnable, sEventCustomizeMsg, dwDeviceID});
  return TRUE;
}

// Returns a copy made under the lock, so a caller can walk it while further notices arrive.
std::vector<RecordedPush> GetRecordedPushes() {
  std::lock_guard<std::mutex> g(g_pushLock);
  return g_pushes;
}

void ClearRecordedPushes() {
  std::lock_guard<std::mutex> g(g_pushLock);
  g_pushes.clear();
}
