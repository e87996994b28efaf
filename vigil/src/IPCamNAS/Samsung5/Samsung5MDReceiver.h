// CSamsung5MDReceiver watches motion on the cameras whose SVNP stream does
// not carry it: the motion monitor page ("motion:H" / "motion:L") and, on
// models with intelligent video, the analysis page (any of four ":H" texts
// on, all four ":L" texts off). Motion is on while either is; each change
// goes to the motion callback once.
//
// Threads: Connect and Disconnect on the owner's thread; the callback on the
// worker.
#pragma once

#include "IPCamNAS/Samsung5/Samsung5Monitor.h"
#include "core/DataCallback.h"

class CSamsung5MDReceiver : public CSamsung5Monitor {
 public:
  static constexpr const char* kMotionPage = "/cgi-bin/control.cgi?msubmenu=motion&action=monitor";
  static constexpr const char* kAnalysisPage = "/cgi-bin/control.cgi?msubmenu=analysis&action=monitor";

  CSamsung5MDReceiver() = default;
  ~CSamsung5MDReceiver() override { Disconnect(); }

  // FALSE when the worker runs or a text is unusable; else whether it started.
  BOOL Connect(BOOL bSupportIV, BOOL bSupportMD, const char* hostIP, long port, const char* sUsername,
               const char* sPassword, long channel, fnMotionCallback fn, long ID);
  BOOL Disconnect() { return StopMonitor(); }

  // The analysis state after one block: 1 on, 0 off, -1 unchanged.
  static int AnalysisOf(const char* block);
  // The motion state after one block: 1 on, 0 off, -1 unchanged.
  static int MotionOf(const char* block);

 private:
  void RunStream() override;
  // One block of at most 1024 bytes from sock into out (its first 1023
  // characters kept); throws as the socket does.
  static void ReadBlock(CSocketHelper& sock, std::string* out);

  BOOL m_bSupportIV = FALSE;
  BOOL m_bSupportMD = FALSE;
  long m_Channel = 1;
  BOOL m_bLastMotionStatus = FALSE;
  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
};
