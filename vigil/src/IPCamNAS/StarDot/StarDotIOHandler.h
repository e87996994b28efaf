// CStarDotIOHandler polls "/io.cgi" every 2000 ms: input n is active when
// "trigger<n>=" reads 0 or below (or is missing), the output is on when
// "io=" reads 0 or below (or is missing). Both words go to the I/O callback
// (UPDATE_DI_DO) after every successful poll; a failed one reports nothing
// and the next follows after 30000 ms.
//
// Threads: settings, Create and Release on the driver's thread; the
// callback on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CStarDotIOHandler : public CCamIOPoller {
 public:
  ~CStarDotIOHandler() override;
  // FALSE without a worker when there is no input.
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

 protected:
  DWORD Poll() override;
};
