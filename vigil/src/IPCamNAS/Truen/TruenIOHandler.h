// CTruenIOHandler polls a Truen camera's sensors ("GIS_SENSOR1=" to
// "GIS_SENSOR4=" of "/httpapi/GetState?action=getinput") and, with
// m_bOutputEnable, its alarm outputs ("GIS_ALARM1=" ...), and reports both
// words with UPDATE_DI_DO: bit n-1 is input or output n, only the counts
// given to Create are read. Polls come every ioPollMs; after an unanswered
// output request nothing is reported and the next poll waits ioBackoffMs,
// an unanswered input request only skips its report.
//
// Threads: settings, Create and Release on the driver's thread; the callback
// on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CTruenIOHandler : public CCamIOPoller {
 public:
  ~CTruenIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

  // Poll the outputs too; set by the owner before Create.
  std::atomic<BOOL> m_bOutputEnable{FALSE};

 protected:
  DWORD Poll() override;

 private:
  // The values of "<prefix>N=" for N = 1 .. count as bits; false when the
  // page did not answer.
  bool Query(const char* path, const char* prefix, int count, DWORD* bits);
};

// The value after key past blanks, CR, LF and double quotes, up to CR, LF, a
// double quote or the end, cut to outSize - 1 characters. FALSE, out
// untouched, without the key.
BOOL TruenGetOptionsAsString1(const char* text, const char* key, char* out, int outSize);
