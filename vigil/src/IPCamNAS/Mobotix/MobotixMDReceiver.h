// CMobotixMDReceiver turns a Mobotix camera's alarm-update event stream
// ("/control/event.jpg?output=alarmupdate", one line per event) into the
// recorder's motion state: on at a line with "events=VM", off at the first
// quiet second (or "No_Motion" line) more than 500 ms after the last such
// line. Only changes are reported. Unlike the stream receivers it
// reconnects by itself, never two connects closer than the timing table's
// reconnectSpacingMs (20 s).
//
// Threads: Connect and Disconnect on the driver's thread; the callback on
// the worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CMobotixMDReceiver : public CCamStreamReceiver {
 public:
  CMobotixMDReceiver();
  ~CMobotixMDReceiver() override;

  // The motion state and its time stay from an earlier connection.
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn, long ID);

  // The motion state after one line (or "No_Motion" for a quiet second);
  // reports a change.
  void Judge(const QvString& line);

 private:
  void RunStream() override;
  void ReadSession() override;

  BOOL m_bLastMotionStatus = FALSE;
  DWORD m_dMotionStartTime = 0;
  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
};
