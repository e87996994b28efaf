// CCamIOPoller is the kit's input/output poller: the camera's address, port
// and credentials and the I/O callback that every family's poller keeps,
// on top of the interval poller. A family adds its pages, its keys and its
// Create.
//
// Its pages are read on a socket the poller's Stop shuts down, so a Release
// never waits for a camera that is slow to answer.
//
// Threads: the settings and Create/Release on the owner's thread while no
// worker runs; Poll, ReadPage and Report on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPoller.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "core/DataCallback.h"

class CCamIOPoller : public CCamPoller {
 public:
  CCamIOPoller();
  ~CCamIOPoller() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context);
  // Texts up to 127 characters (as the driver's host); a longer one is
  // refused with an assertion line and leaves the setting empty.
  void SetAddress(const char* host);
  void SetPort(DWORD port) { m_Port = port; }
  void SetBase64Auth(const char* auth);
  void Release() { Stop(); }

 protected:
  // Starts polling inputNum inputs and outputNum outputs; FALSE without a
  // worker when there is no input or one runs. The first poll comes once the
  // recorder's count (GetMsCount) is past firstIntervalMs: 0 polls at once;
  // the poll interval of the timing table waits on a recorder that has only
  // just started.
  BOOL StartPolling(int inputNum, int outputNum, DWORD firstIntervalMs);
  BOOL StartPolling(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum, CamTiming().ioPollMs); }
  CamHttpTarget Camera() const { return CamHttpTarget{m_sAddr, static_cast<long>(m_Port), m_sBase64Auth}; }
  // GET path as CamHttpRead does (status 200, the body shorter than
  // bodySize, as text; body untouched on failure), within the kit's
  // exchange bound, on the guarded socket.
  BOOL ReadPage(const char* path, char* body, int bodySize);
  // Hands the words to the callback, if one is registered.
  void Report(DWORD inputs, DWORD outputs, UPDATE_IO_STATUS which);

  int m_InputNum = 0;
  int m_OutputNum = 0;

 private:
  char m_sAddr[128];
  DWORD m_Port;
  char m_sBase64Auth[128];
  CSocketHelper m_socket;
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc{nullptr};
  std::atomic<void*> m_IOStatusContext{nullptr};
};
