// COrvel2IOHandler polls an Orvel2 camera's "/config/io.cgi" every 2
// seconds and reports the input and output words to the I/O callback with
// UPDATE_DI_DO (bit i-1 set while "in<i>" / "out<i>" is "on"). While the
// camera does not answer it polls every 30 seconds. A pin value that is
// neither "on" nor "off", or a missing pin, counts as off and appends an
// assertion line.
//
// Threads: settings, Create and Release on the owner's thread; the callback
// on the poller's thread. A poll in progress runs to its end before Release
// returns (bounded by the page's 5 s wait).
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "core/DataCallback.h"

class COrvel2IOHandler : public CCamPoller {
 public:
  COrvel2IOHandler();
  ~COrvel2IOHandler() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context);
  // Texts up to 127 characters; longer ones are refused with an assertion
  // line and leave the setting empty.
  void SetAddress(const char* address);
  void SetPort(DWORD port) { m_Port = port; }
  void SetBase64Auth(const char* auth);
  // FALSE when the poller runs; otherwise starts polling.
  BOOL Create(int inputNum, int outputNum);
  BOOL Release() { return Stop(); }

  // The word of count pins named key<i> in an io.cgi body.
  static DWORD PinWord(const char* body, const char* key, int count);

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
};
