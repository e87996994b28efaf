// CCiscoIOHandler polls a Cisco camera's inputs and outputs with the
// driver's login session ("/IOPortStatus.xml") every ioPollMs (after a
// failed or unreadable answer every ioBackoffMs) and reports both masks
// with UPDATE_DI_DO. Pin n is the n-th "ioStateType" of the
// "InputPortEntry" (or "OutputPortEntry") blocks: 1 active, 2 (or any
// other value) inactive. Without a session it never polls.
//
// Threads: settings, Create and Release on the driver's thread; the
// callback on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "core/DataCallback.h"

class CCiscoIOHandler : public CCamPoller {
 public:
  CCiscoIOHandler();
  ~CCiscoIOHandler() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context);
  // Up to 127 characters; a longer one is refused (assertion line) and
  // leaves the setting empty.
  void SetAddress(const char* host);
  void SetPort(DWORD port) { m_Port = port; }
  void SetSessionID(DWORD id) { m_SessionID = id; }
  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum);
  void Release() { Stop(); }

  // The pin-th (from 1) state of the reply's input or output blocks.
  static BOOL PareIOXML(const char* reply, int length, int pin, BOOL input, int& value);

 protected:
  DWORD Poll() override;

 private:
  char m_sAddr[128];
  DWORD m_Port;
  DWORD m_SessionID;
  int m_InputNum;
  int m_OutputNum;
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc{nullptr};
  std::atomic<void*> m_IOStatusContext{nullptr};
};
