// CArecontIOHandler polls an Arecont camera's auxiliary input and output
// ("/get?auxin", "/get?auxout", "on" is 1) every ioPollMs, after a failed
// request every ioBackoffMs, and reports both with UPDATE_DI_DO when at
// least one request succeeded (a failed one reports 0).
//
// Threads: settings, Create and Release on the driver's thread; the
// callback on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CArecontIOHandler : public CCamIOPoller {
 public:
  ~CArecontIOHandler() override;

  // Starts polling (nothing when it runs already); TRUE.
  BOOL Create();

 protected:
  DWORD Poll() override;
};
