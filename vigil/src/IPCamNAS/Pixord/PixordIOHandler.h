// CPixordIOHandler polls a Pixord camera's "/cgi-bin/admin/gpiostatus.cgi"
// every ioPollMs: "Input.I00.Status=high" lines give the input bits (indices
// 0 through the input count), a second request the output bits (0 through
// the output count), and both go to the I/O callback with UPDATE_DI_DO.
// After an unanswered request nothing is reported and the next poll comes
// ioBackoffMs later; outputs are asked for only once the inputs answered.
//
// Threads: settings, Create and Release on the driver's thread; the callback
// on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CPixordIOHandler : public CCamIOPoller {
 public:
  ~CPixordIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

 protected:
  DWORD Poll() override;

 private:
  // The "high" bits of "<prefix>NN.Status=" for NN = 0 .. count; false when
  // the page did not answer.
  bool Query(const char* prefix, int count, DWORD* bits);
};

// "key=12" as the poller's source reads it: blanks, CR and LF before the
// '=', nothing skipped after it, the number ending at a blank, CR, LF or
// ';'. The poller itself reads its pins with GetOptionAsString; nothing
// calls this.
BOOL PixordGetOptionsAsInt1(const char* text, const char* key, int& value);
