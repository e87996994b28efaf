// CDahuaEventHandler polls a Dahua camera for its digital inputs
// ("/cgi-bin/alarm.cgi?action=getInStates"), its outputs ("getOutStates")
// and its video-motion event ("/cgi-bin/eventManager.cgi"), each only when
// the driver registered for it, and hands the input bits (UPDATE_DI), the
// output bits (UPDATE_DO) and motion changes to the callbacks.
//
// The worker looks at the clock after each pause (the timing table's
// retryPauseMs, 500 ms): a poll comes when more than 200 ms passed since the
// last one, or 30 s (ioBackoffMs) when the last request of that poll failed.
// A failed motion request counts as no motion. Each run of the worker starts
// from motion off, so its first poll reports only a motion that is on.
//
// Threads: configuration, Create and Release on the driver's thread while no
// worker runs; requests and callbacks on the worker. Release shuts the
// request in progress down first, so it never waits for a slow camera.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "core/DataCallback.h"

class CDahuaEventHandler : public CCamIOPoller {
 public:
  static constexpr DWORD kPollMs = 200;

  ~CDahuaEventHandler() override;

  // Inputs and outputs to poll (0: not polled) and where their bits go.
  void RegisterDahuaIOStatusCallBack(fnIOStatusCallBackProc fn, void* context, int inputNum, int outputNum);
  // Motion of camera channel (1-based) is polled and reported for id.
  void RegisterDahuaMDStatusCallBack(fnMotionCallback fn, long id, long channel);
  // Starts the worker; TRUE also when it could not start or one runs.
  BOOL Create();
  // Ends the worker; FALSE when none ran.
  BOOL Release();

 protected:
  DWORD Poll() override;

 private:
  // The "result" of an alarm page into bits; false when unanswered. A reply
  // without "result" repeats the kind's last value.
  bool ReadResult(const char* path, char (&last)[8], DWORD* bits);

  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
  long m_channel = 0;
  // The worker's own, reset at Create.
  BOOL m_lastMotion = FALSE;
  char m_lastIn[8] = "";
  char m_lastOut[8] = "";
};

// The key=value reader of the handler's pages (as DahuaGetOptionsAsString).
BOOL DahuaEventHandlerGetOptionsAsString(const char* text, const char* key, char* out, int outSize);
