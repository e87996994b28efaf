// CVivoIOHandler polls a Vivotek camera's digital inputs and outputs every
// 2 seconds (every 30 seconds after a failed or over-long answer, until an
// answer ends normally) through its getdi/getdo CGI pages, in the dialect
// of the camera's series, and hands the bits to the I/O callback with
// UPDATE_DI_DO.
//
// Threads: settings, Create and Release on the owner's thread; the callback
// runs on the poller's thread, at most once per poll. Release waits for the
// poll in progress (bounded by the connect and receive bounds) and returns
// with no callback running afterwards; from the callback itself it is
// refused.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "base/QvString_linux.h"
#include "core/DataCallback.h"

class CVivoIOHandler : public CCamPoller {
 public:
  CVivoIOHandler();
  ~CVivoIOHandler() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context);
  // Texts up to 127 characters; longer ones are refused (assertion line).
  BOOL SetAddress(const char* address);
  void SetPort(DWORD port) { m_Port = port; }
  BOOL SetBase64Auth(const char* auth);
  // FALSE when both counts are 0 or less or the series is not 4 to 8 (the
  // series that have these pages); otherwise starts polling (FALSE when it
  // already runs).
  BOOL Create(int series, int camIdx, int inputNum, int outputNum);
  // Stops polling and closes the connection; FALSE from the callback.
  BOOL Release();

 protected:
  DWORD Poll() override;

 private:
  // One request; the answer (whole, head included) replaces *answer when
  // the camera could be reached. Returns the next poll interval.
  DWORD Ask(const QvString& request, QvString* answer, DWORD interval);
  // Reads count bits named prefix%d= from answer; FALSE at the first missing
  // one (bits read before it stay in *bits).
  BOOL ReadBits(const QvString& answer, const char* prefix, int count, DWORD* bits) const;

  // Settings: written by the owner while no thread runs.
  char m_sAddr[128];
  DWORD m_Port;
  char m_sBase64Auth[128];
  int m_series;
  int m_camIdx;
  int m_InputNum;
  int m_OutputNum;
  QvString m_inputRequest;
  QvString m_outputRequest;

  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc;
  std::atomic<void*> m_IOStatusContext;

  // The poller thread's own: the last answers, reread when the camera
  // cannot be reached so the last known state is reported again.
  CSocketHelper m_socket;
  QvString m_inputAnswer;
  QvString m_outputAnswer;
  DWORD m_interval;
};
