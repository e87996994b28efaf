// STAND-IN for the live streaming server's base (CRTSPServer) and its live
// packet pools until the live streaming server is built. The service really
// listens on its port (through CTCPService) and closes every connection; the
// pools keep nothing.
//
// Threads: as CTCPService; the pools may be called from any thread.
#pragma once

#include "base/TCPService.h"
#include "core/IPCamConstLite.h"

// The newest packets of each camera for the live senders (stand-in: drops them).
class CLivePacketPool {
 public:
  // A camera outside 0-8 writes an assertion line.
  void PutHeader(int camera, BYTE* header, int length);
  void ClearPacketQueue(int ch);
  void PutPacket(int camera, BYTE* header, int headerLength, BYTE* payload, int payloadLength, BOOL isAudio,
                 _RecordingStatus status);
};

class CRTSPServer : public CTCPService {
 public:
  CRTSPServer();
  ~CRTSPServer() override;

  // The CIF or QCIF pool, the main-stream pool for any other value. The
  // server owns the pools.
  CLivePacketPool* GetLiveSource(eLiveSourceType type);
  // When a viewer last read the pool (GetMsCount); 0: never.
  DWORD GetLastAccessTime(eLiveSourceType type);
  // Ends every live stream sender.
  void KillAll();

 protected:
  CTCPResponder* CreateResponder() override;

 private:
  CLivePacketPool m_poolMain;
  CLivePacketPool m_poolCIF;
  CLivePacketPool m_poolQCIF;
};
