// The Orvel2 event-stream readers: the camera keeps
// "/config/notify_stream.cgi" open and writes text lines at its own pace
// ("md1=on", "md2=off", "mdetecting=on", "input1=on", "output2=on", ...).
// Both readers reconnect by themselves, at most once every 20 seconds.
//
// Text is evaluated by whole lines: what one read brings (at most 1024
// bytes) is joined to the unfinished line of the read before, everything
// through the last line end is evaluated as one piece, and the rest (at most
// 1024 bytes; a longer unfinished line is evaluated as it stands) waits for
// the next read, so a line split across reads still counts.
//
// COrvel2MDReceiver reports motion: in one-window mode every piece holding
// "md1=off" reports 0, else one holding "md1=on" reports 1; in four-window
// mode (RegisterVivoMDReceiver) windows 1-4 are tracked and a change of
// "any window active" is reported once.
// COrvel2IOHandler2 reports, for every piece, motion ("mdetecting=off" or
// "md1=off" 0, else "md1=on" or "mdetecting=on" 1), then the input and
// output words (bit i-1 set when "input<i>=on" / "output<i>=on" is in the
// piece) with UPDATE_DI_DO, then pauses half a second.
//
// Threads: setters, Connect/Create and Disconnect/Release on the driver's
// thread (setters while no worker runs); callbacks on the worker.
#pragma once

#include <string>

#include "IPCamNAS/CamKit/CamLines.h"
#include "IPCamNAS/Orvel2/Orvel2StreamReceiver.h"

class COrvel2EventStream : public COrvel2StreamReceiver {
 protected:
  COrvel2EventStream();
  // Runs the reconnecting reader; failPauseMs after a refused connect.
  void RunEvents(DWORD failPauseMs);
  // One piece of whole lines; false when a stop came during a pause.
  virtual bool Evaluate(const char* text) = 0;

  std::atomic<long> m_ID{0};
  std::atomic<fnMotionCallback> m_motionFn{nullptr};

 private:
  void ReadSession() override;
  CCamLineJoiner m_lines{1024};  // the worker's
};

class COrvel2MDReceiver : public COrvel2EventStream {
 public:
  COrvel2MDReceiver();
  ~COrvel2MDReceiver() override;

  // Four-window mode; before Connect.
  void RegisterVivoMDReceiver() { m_bVivoSeries = TRUE; }
  // FALSE when running or for unterminated host or credentials.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long id);

 protected:
  void RunStream() override;
  bool Evaluate(const char* text) override;

 private:
  BOOL m_bVivoSeries;
  // The worker's; kept from one connection to the next.
  BOOL m_bMDStatusRecord[4];
  BOOL m_bHasMotion;
  BOOL m_bLastMotionStatus;
};

class COrvel2IOHandler2 : public COrvel2EventStream {
 public:
  COrvel2IOHandler2();
  ~COrvel2IOHandler2() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context);
  void SetMotionStatusCallBack(fnMotionCallback fn, long id);
  // Texts up to 127 characters; longer ones are refused with an assertion
  // line and leave the setting empty.
  void SetAddress(const char* address);
  void SetPort(DWORD port) { m_sPort = port; }
  void SetBase64Auth(const char* auth);
  // FALSE when the reader runs; otherwise starts it.
  BOOL Create(int inputNum, int outputNum);
  BOOL Release() { return Disconnect(); }

 protected:
  void RunStream() override;
  bool Evaluate(const char* text) override;

 private:
  char m_sAddr[128];
  DWORD m_sPort;
  char m_sBase64Auth[128];
  int m_InputNum;
  int m_OutputNum;
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc{nullptr};
  std::atomic<LPVOID> m_IOStatusContext{nullptr};
};
