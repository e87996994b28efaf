// The Hikvision driver's event workers.
//
// CHikvisionMDReceiver keeps the camera's alert stream open and reports
// video-motion events ("<eventType>VMD</eventType>" with its state) as they
// change, also across reconnects. A refused connect is tried again after
// retryPauseMs, up to ten times in a row, after which the receiver only
// waits to be stopped; a stream that broke is opened again after
// lostStreamPauseMs and retryPauseMs. A stop while the stream is open
// reports the end of motion first.
//
// CHikvisionIOHandler polls "/IO/status" every ioPollShortMs and reports the
// inputs with the output word after every poll that was answered. Cameras
// with newer firmware and video servers list their ports by type; the
// others number inputs and outputs in turn (inputs odd, outputs even), and
// their output states are taken into the output word.
//
// Threads: settings, Connect/Create and Disconnect/Release on the driver's
// thread; SetDOStatus from any thread; callbacks on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CHikvisionMDReceiver : public CCamStreamReceiver {
 public:
  CHikvisionMDReceiver();
  ~CHikvisionMDReceiver() override;

  // FALSE when running, for a host not terminated within 128 bytes or a
  // user name or password not within 32; else starts the worker.
  BOOL Connect(int modelIndex, const char* host, const char* user, const char* password, long port, long channel,
               fnMotionCallback fn, long id, const char* base64Auth);

  // The motion state an event text reports: 1 active, 0 inactive, -1 none.
  static int MotionOf(const char* text);

 protected:
  void RunStream() override;

 private:
  // One open stream; returns when a stop is pending (true) or it broke.
  bool Watch();
  void Report(int state);

  std::atomic<fnMotionCallback> m_fn{nullptr};
  std::atomic<long> m_ID{0};
  int m_lastState = 0;  // worker only; kept across reconnects
};

class CHikvisionIOHandler : public CCamIOPoller {
 public:
  CHikvisionIOHandler();
  ~CHikvisionIOHandler() override;

  // FALSE without a worker when there is no input; TRUE otherwise.
  BOOL Create(int inputNum, int outputNum, BOOL newFirmware, BOOL videoServer);
  void SetDOStatus(DWORD bits) { m_dwDOStatus = bits; }
  DWORD GetDOStatus() const { return m_dwDOStatus; }

  // The input word of a port-list answer (inputs listed by type).
  static DWORD PortListInputs(const char* body, int inputs);
  // The input word of an interleaved answer; output states go into
  // *outputs bit by bit.
  static DWORD InterleavedInputs(const char* body, int inputs, int outputs, std::atomic<DWORD>* outputsWord);

 protected:
  DWORD Poll() override;

 private:
  BOOL m_isNewFW = FALSE;
  BOOL m_isVideoServer = FALSE;
  // Bits are set and cleared one at a time, so the poller's rewrite of one
  // output never undoes the driver's change of another.
  std::atomic<DWORD> m_dwDOStatus{0};
};
