// CHuntIOHandler polls a Hunt camera's GPIO page every 2 seconds for the
// states of its digital outputs and reports them to the I/O callback with
// UPDATE_DO; while a camera with outputs does not answer it polls every 30
// seconds. (Input states come with the video stream's events.)
//
// Threads: settings, Create and Release on the owner's thread; the callback
// runs on the poller's thread after each successful poll. Release shuts a
// poll in progress down and waits for the thread; from the callback itself
// it is refused.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "core/DataCallback.h"

class CHuntIOHandler : public CCamPoller {
 public:
  CHuntIOHandler();
  ~CHuntIOHandler() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context);
  // Texts up to 127 characters (as the driver's host); longer ones are
  // refused with an assertion line and leave the setting empty.
  void SetAddress(const char* address);
  void SetPort(DWORD port) { m_Port = port; }
  void SetBase64Auth(const char* auth);
  // FALSE without a thread when inputNum is 0 or less or the poller runs;
  // otherwise starts polling.
  BOOL Create(int inputNum, int outputNum);
  BOOL Release() { return Stop(); }

  // The output word of a GPIO page for count outputs: output i (from 1) is
  // the digit after "Output<i>" or, failing that, "COM<i>OUT" (blanks and
  // line breaks before the '=' allowed), shifted by i - 1; 0 when neither.
  static DWORD OutputWord(const char* page, int count);

 protected:
  DWORD Poll() override;

 private:
  // Settings: written by the owner while no thread runs.
  char m_sAddr[128];
  DWORD m_Port;
  char m_sBase64Auth[128];
  int m_InputNum;
  int m_OutputNum;
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc;
  std::atomic<LPVOID> m_IOStatusContext;

  CSocketHelper m_socket;  // the poller thread's
};
