// CArecontMDReceiver reports an Arecont camera's motion on the HTTP
// transport (over TFTP the video receivers read it from each picture): it
// switches the camera's detection on once ("/set<sensor>?motiondetect=on"),
// then, while the recorder wants motion of the channel (an event rule or a
// schedule), asks "/get<sensor>?mdresult" every 800 ms (10 s after a failed
// request) and reports through the motion callback. A result holds on for
// one more poll after the camera's last motion.
//
// Threads: Connect and Disconnect on the driver's thread; the callback on
// the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "core/DataCallback.h"

class CArecontMDReceiver : public CCamPoller {
 public:
  CArecontMDReceiver();
  ~CArecontMDReceiver() override;

  // FALSE when running or the host or credentials have no NUL within 128
  // bytes; else starts polling. camNum > 1 puts the sensor into the paths.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum, long channel,
               fnMotionCallback fn, long ID);
  BOOL Disconnect() { return Stop(); }

  // 1 motion, 0 none, -1 no "mdresult" entry, for a reply.
  static int MotionOf(const char* reply);

 protected:
  DWORD Poll() override;

 private:
  char m_HostIP[128];
  char m_Base64Auth[128];
  long m_Port = 80;
  long m_Channel = 1;
  long m_nCam = 1;
  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
  CSocketHelper m_socket;
  // Worker state.
  bool m_switchedOn = false;
  bool m_lastMotion = false;
  DWORD m_interval = 800;
};
