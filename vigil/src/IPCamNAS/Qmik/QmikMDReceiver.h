// CQmikMDReceiver reports a Qmik camera's motion for every event the
// camera sends:
// - VGA cameras push events on TCP port 19999 once a connection is open;
//   the enabled windows and their thresholds are read from the camera's
//   "Motion" settings before each connection, and a window whose level
//   ("R1".."R3") reaches its threshold is motion.
// - MEGA cameras answer "/cgi-bin/admin/detection" on the HTTP port with
//   events that carry the levels and thresholds of all three windows; a
//   level above its threshold is motion.
// A lost or refused event connection is opened again, but never sooner
// than 20 s after the last attempt. A VGA camera whose settings cannot be
// read reports nothing until the driver connects again.
//
// Threads: Connect and Disconnect on the driver's thread; the callback on
// the worker.
#pragma once

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "IPCamNAS/Qmik/QmikIPCamInfo.h"
#include "core/DataCallback.h"

// The value after "opt" and '=' (blanks and line ends allowed before it) up
// to CR, LF or the end, into ret (retSize bytes); FALSE when missing or too
// long.
BOOL QmikMDGetOptionsAsString(LPCTSTR header, LPCTSTR opt, char* ret, int retSize);
// Every value of opt in text order joined with ';' (each up to CR, LF, ';'
// or the end); occurrences without '=' are passed over. FALSE without one
// or when they do not fit.
BOOL QmikMDGetMultiOptionsAsString(LPCTSTR header, LPCTSTR opt, char* ret, int retSize);

class CQmikMDReceiver : public CCamReceiver {
 public:
  // The port VGA cameras push their events on.
  static constexpr DWORD kEventPort = 19999;

  CQmikMDReceiver();
  ~CQmikMDReceiver() override;

  // FALSE when running or the host or credentials have no NUL within 128
  // bytes; else starts the worker.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long ID);
  BOOL Disconnect() { return Stop(); }
  // Reads the windows of a VGA camera; FALSE when it does not answer.
  BOOL GetIsMotionRegion();

  // Set by the driver before Connect.
  int m_ModelSeries = QMIK_SERIES_UNKNOWN;

 private:
  void RunStream() override;
  void RunVga();
  void RunMega();
  // Waits until 20 s passed since the last attempt; TRUE when a stop came.
  bool WaitForAttempt(DWORD& prevTime);
  void Report(bool motion);

  char m_HostIP[128];
  char m_Base64Auth[128];
  long m_Port = 80;
  long m_Channel = 1;
  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
  CSocketHelper m_socket;
  CCamStreamReader m_reader;
  // Worker state.
  BOOL m_bIsMotionRegion[3] = {};
  int m_iThreshold[3] = {1000, 1000, 1000};
};
