// CHitron2MDReceiver turns a Hitron2 camera's event stream
// ("/stream/event_stream.php?ch=1", a multipart answer with one short text
// part per event) into the recorder's input and motion callbacks. Inputs
// come from "alarm=0" and "alarm<n>=" (reported, outputs 0, for every part
// that names them); motion from "motion=" with the per-stream key
// "ch1_strm<stream>_motion=" (only changes reported). Keys are searched as
// text anywhere in the part, so "motion=" also matches the end of the
// per-stream key.
//
// It reconnects by itself, never two connects closer than the timing
// table's reconnectSpacingMs (20 s). A part longer than 4999 bytes is read
// and dropped.
//
// Threads: the registrations, Connect and Disconnect on the driver's
// thread while no worker runs; the callbacks on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CHitron2MDReceiver : public CCamStreamReceiver {
 public:
  static constexpr int kMaxPart = 4999;

  CHitron2MDReceiver();
  ~CHitron2MDReceiver() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context);
  void RegisterMotionDetectCallBack(fnMotionCallback fn, long ID);
  // FALSE when running or for a host or credentials not terminated within
  // 128 bytes; else starts the worker. The motion state stays from an
  // earlier connection.
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, long stream, int inputNum,
               int outputNum);

  // One event part's text: the callbacks it calls for.
  void Judge(const char* body);

 private:
  void RunStream() override;
  void ReadSession() override;

  long m_Stream = 0;
  BOOL m_bLastMotionStatus = FALSE;
  fnMotionCallback m_fnMotion = nullptr;
  fnIOStatusCallBackProc m_fnIO = nullptr;
  LPVOID m_IOStatusContext = nullptr;
  long m_ID = 0;
  int m_iInputNum = 0;
  int m_iOutputNum = 0;
};
