// STAND-IN for the live streaming server's base (CRTSPServer) and its live
// packet pools until the live streaming server is built. The service really
// listens on its port (through CTCPService) and closes every connection; the
// pools keep what the frame path puts (servers/LivePacketPool.h).
//
// Threads: as CTCPService; the pools may be called from any thread.
#pragma once

#include <atomic>

#include "base/TCPService.h"
#include "core/IPCamConstLite.h"
#include "servers/LivePacketPool.h"

class CRTSPServer : public CTCPService {
 public:
  CRTSPServer();
  ~CRTSPServer() override;

  // The CIF or QCIF pool, the main-stream pool for any other value. The
  // server owns the pools.
  CLivePacketPool* GetLiveSource(eLiveSourceType type);
  // When a viewer last read the pool (GetMsCount); 0: never.
  DWORD GetLastAccessTime(eLiveSourceType type);
  // Ends every live stream sender (the stand-in counts the calls).
  void KillAll();
  // What a live sender does when it reads a pool: the pool's last access
  // becomes now (GetMsCount).
  void MarkRead(eLiveSourceType type);
  int KillAllCount() const { return m_killAllCount.load(); }

 protected:
  CTCPResponder* CreateResponder() override;

 private:
  CLivePacketPool m_poolMain;
  CLivePacketPool m_poolCIF;
  CLivePacketPool m_poolQCIF;
  std::atomic<DWORD> m_lastAccessCIF{0};
  std::atomic<DWORD> m_lastAccessQCIF{0};
  std::atomic<int> m_killAllCount{0};
};
