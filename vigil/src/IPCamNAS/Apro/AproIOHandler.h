// CAproIOHandler polls an Apro camera's alarm state about once a second
// ("/vb.htm?getalarmstatus": "0001" input 1, "0002" motion; then output 1
// from "paratest=giooutstate"; on the video server also the inputs, one
// digit each, from "getalarminstatus" and output 2 from "giooutstate2"),
// and reports what changed: inputs and outputs together (UPDATE_DI_DO),
// motion through the motion callback. A failed query (no answer, no "OK
// <key>=" or no value, an answer over the 1024-byte reply buffer) ends the
// poll with an assertion line; the next follows after a short pause.
//
// Threads: settings, Create and Release on the driver's thread; callbacks
// on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CAproIOHandler : public CCamIOPoller {
 public:
  ~CAproIOHandler() override;

  using CCamIOPoller::RegisterIOStatusCallBack;
  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* lpParam, BOOL isVideoServer);
  void RegisterMDStatusCallBack(fnMotionCallback fn, long ID);
  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum);

 protected:
  DWORD Poll() override;

 private:
  // One poll; false when a query failed.
  bool PollOnce();

  BOOL m_isVideoServer = FALSE;
  fnMotionCallback m_MotionFunc = nullptr;
  long m_ID = 0;
  // The worker's state, cleared by Create.
  DWORD m_inputs = 0, m_outputs = 0;
  BOOL m_motion = FALSE;
  DWORD m_reportedInputs = 0, m_reportedOutputs = 0;
  BOOL m_reportedMotion = FALSE;
};
