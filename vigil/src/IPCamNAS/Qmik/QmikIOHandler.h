// CQmikIOHandler polls a Qmik camera's inputs and outputs every ioPollMs
// ("/cgi-bin/admin/input?check=1,2,", then "/cgi-bin/admin/output?check=..."
// answering "input1:1" lines) and reports both masks with UPDATE_DI_DO
// when both queries succeeded; after a failed one it waits ioBackoffMs and
// asks for the outputs only after the inputs answered.
//
// Threads: settings, Create and Release on the driver's thread; the
// callback on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

class CQmikIOHandler : public CCamIOPoller {
 public:
  ~CQmikIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

  // The number after "opt:" (no blank after the colon) up to a blank, CR,
  // LF, ';' or the end; FALSE, ret untouched, without one.
  static BOOL QmikGetOptionsAsInt1(LPCTSTR header, LPCTSTR opt, int& ret);

 protected:
  DWORD Poll() override;

 private:
  // The mask of "<key><n>" values 1 for n = 1 .. count; false when the
  // query failed.
  bool Query(const char* what, const char* key, int count, DWORD* mask);
};
