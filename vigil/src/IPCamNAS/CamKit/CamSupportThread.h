// CPanasonicSupportThread: the 30-second timer of the keep-alive requests
// of the two Panasonic families (Panasonic and PanasonicPro), kept in the kit
// because both use it. It calls one registered callback with
// one registered argument at the first look at which more than 30000 ms
// have passed since the previous call began (the first when the recorder's
// clock passes 30000 ms since 0), on its own thread.
//
// Threads: RegisterSupportThreadCallBack, Create and Release on the owner's
// thread while no worker runs; the callback on the worker. Release waits for
// a running callback to end.
#pragma once

#include "IPCamNAS/CamKit/CamPoller.h"

typedef void (*fnSupportThreadCallBackProc)(void* lpParam);

class CPanasonicSupportThread : public CCamPoller {
 public:
  static constexpr DWORD kPeriodMs = 30000;

  CPanasonicSupportThread() = default;
  ~CPanasonicSupportThread() override { Release(); }

  void RegisterSupportThreadCallBack(fnSupportThreadCallBackProc fn, void* lpParam) {
    m_Func = fn;
    m_Context = lpParam;
  }
  // Starts the timer; TRUE also when the thread could not start.
  BOOL Create();
  // Ends the timer; any number of times.
  void Release() { Stop(); }

 private:
  DWORD Poll() override;

  fnSupportThreadCallBackProc m_Func = nullptr;
  void* m_Context = nullptr;
};
