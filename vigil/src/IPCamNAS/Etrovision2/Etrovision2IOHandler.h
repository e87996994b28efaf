// CEtrovision2IOHandler polls an Etrovision2 device's "/config/io.cgi"
// every ioPollMs: "in<n>=on" / "off" lines give the input bits (bit n - 1),
// "out<n>=" the output bits, and both go to the I/O callback with
// UPDATE_DI_DO. Only the first 127 characters of the answer are read; any
// value but "on" and "off" (a missing one too) counts as off and writes an
// assertion line. After an unanswered poll nothing is reported and the next
// one comes ioBackoffMs later.
//
// Threads: settings, Create and Release on the driver's thread; the callback
// on the worker. Release shuts a poll in progress down.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CEtrovision2IOHandler : public CCamIOPoller {
 public:
  ~CEtrovision2IOHandler() override;

  // FALSE without a worker when there is no input (outputs alone are not
  // polled) or one runs already.
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

 protected:
  DWORD Poll() override;
};

// The I/O page's reader: as Etrovision2GetOptionsAsString.
BOOL Etrovision2GetOptionsAsString1(const char* text, const char* key, char* out, int outSize);
