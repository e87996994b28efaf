// CUDPIOHandler polls a UDP camera's digital inputs and outputs: every
// ioPollMs "/nvc-cgi/admin/param.fcgi?action=list&group=DIDO", whose lines
// "DIDO.DI.Ch<n>.trig=close" mark an active input and
// "DIDO.DO.Ch<n>.trig=on" an active output (channels from 0). A channel
// without its line repeats the one before it (off for the first). Both words
// go to the I/O callback with UPDATE_DI_DO. A poll the camera did not answer
// reports nothing: reporting everything off would clear inputs that are on.
//
// Threads: settings, Create and Release on the driver's thread; the callback
// on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CUDPIOHandler : public CCamIOPoller {
 public:
  ~CUDPIOHandler() override;

  // FALSE without a worker when the camera has no input (or one runs).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

  // The bits of "<prefix><n>.trig=" lines with the value on, n from 0 to
  // count - 1 (at most 32).
  static DWORD Bits(const char* reply, const char* prefix, int count, const char* on);

 protected:
  DWORD Poll() override;
};
