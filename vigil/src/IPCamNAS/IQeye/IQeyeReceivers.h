// The IQeye driver's workers.
//
// CIQeyeMjpgReceiver pulls the camera's server-push JPEG stream
// ("/now.jpg?snap=spush&pragma=trigger") and delivers every picture. The
// camera writes its motion trigger into each part head ("Pragma:
// trigger=motion..."): a motion part reports motion on at once, a part
// without it reports off only once 500 ms passed since the last motion part.
// A JPEG part without a length, or with one of 0 or less, ends the stream
// with an assertion line; one over 8,191,999 bytes is read and dropped.
// After a failure the receiver idles until it is disconnected: the camera
// monitor reconnects the camera.
//
// CIQeyeIOHandler polls the input ("/get.oid?1.3.15") and then the relay
// output ("/get.oid?1.3.5.1") every ioPollMs (after a failed read every
// ioBackoffMs) and reports both masks with UPDATE_DI_DO when both reads
// succeeded. A pin is set when the "<xmp>" value reads "Closed" or "CLOSED".
//
// Threads: settings, Connect/Create and Disconnect/Release on the driver's
// thread; callbacks on the worker, with memory valid only during the call.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr uint32_t kIQeyeMaxPicture = 8191999;

class CIQeyeMjpgReceiver : public CCamStreamReceiver {
 public:
  CIQeyeMjpgReceiver();
  ~CIQeyeMjpgReceiver() override;

  // FALSE when running, for a host or credentials not terminated within
  // 128 bytes, or when the buffer of bufferSize bytes or the thread cannot
  // be had. A null motion callback leaves the triggers unread.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context, fnMotionCallback motion, long id);

 protected:
  void RunStream() override;

 private:
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<void*> m_context{nullptr};
  std::atomic<fnMotionCallback> m_fnMotion{nullptr};
  std::atomic<long> m_ID{-1};
  // The worker's motion state.
  BOOL m_bMotionStatus = FALSE;
  DWORD m_dMotionStartTime = 0;
};

class CIQeyeIOHandler : public CCamPoller {
 public:
  CIQeyeIOHandler();
  ~CIQeyeIOHandler() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context);
  // Texts up to 127 characters; a longer one is refused (assertion line)
  // and leaves the setting empty.
  void SetAddress(const char* host);
  void SetPort(DWORD port) { m_Port = port; }
  void SetBase64Auth(const char* auth);
  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum);
  void Release() { Stop(); }

  // The mask of count pins that all read the reply's "<xmp>" value.
  static DWORD PinMask(const char* reply, int count);

 protected:
  DWORD Poll() override;

 private:
  char m_sAddr[128];
  DWORD m_Port;
  char m_sBase64Auth[128];
  int m_InputNum;
  int m_OutputNum;
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc{nullptr};
  std::atomic<void*> m_IOStatusContext{nullptr};
};

// The I/O poller's own copies of the family's parsers: the value rule of
// IQeyeGetOptionsAsString (the poller reads its pins with it) and that of
// IQeyeGetOptionsAsInt (nothing calls it).
BOOL IQeyeGetOptionsAsString1(const char* text, const char* key, char* value, int valueSize);
BOOL IQeyeGetOptionsAsInt1(const char* text, const char* key, int& value);
