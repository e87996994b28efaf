// CTruenMDReceiver polls a Truen camera's motion state
// ("/httpapi/GetState?action=getinput&GIS_MOTION1=") and reports after every
// poll, answered or not. A motion the camera reports once is held for one
// more poll, so a single report reaches the callback twice in a row. A reply
// without the key reports no motion and keeps the last motion for the next
// poll. Polls come every 800 ms while the camera answers and every 10 s
// while it does not; each unanswered poll reports no motion.
//
// Threads: RegisterMotionDetectCallBack, Connect and Disconnect on the
// owner's thread; the callback on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "core/DataCallback.h"

class CTruenMDReceiver : public CCamPoller {
 public:
  static constexpr DWORD kPollMs = 800;
  static constexpr DWORD kBackoffMs = 10000;

  CTruenMDReceiver();
  ~CTruenMDReceiver() override;

  void RegisterMotionDetectCallBack(fnMotionCallback fn, long ID);
  // FALSE when running or for a host or credentials not terminated within
  // 128 bytes. Channel, stream and the I/O counts are kept, not used.
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, long stream, int iInputNum,
               int iOutputNum);
  BOOL Disconnect() { return Stop(); }

 private:
  DWORD Poll() override;

  char m_HostIP[128];
  char m_Base64Auth[128];
  long m_Port = 80;
  long m_Channel = 1;
  long m_Stream = 0;
  int m_iInputNum = 0;
  int m_iOutputNum = 0;
  std::atomic<fnMotionCallback> m_fnMotion{nullptr};
  std::atomic<long> m_ID{0};
  CSocketHelper m_socket;
  BOOL m_bLastMotion = FALSE;  // the worker's, reset by Connect
};
