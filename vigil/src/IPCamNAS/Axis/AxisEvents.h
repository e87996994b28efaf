// The Axis driver's event workers.
//
// CAxisMDReceiver keeps the camera's motion-data stream open
// ("/axis-cgi/motion/motiondata.cgi", text parts) and reports after every
// part whether any motion window of the driver's channel has a level at or
// above its threshold. Which windows belong to the channel comes from the
// camera's motion parameters, read at the start and again whenever a part's
// line count changes (windows were added or removed). The stream reconnects
// by itself, never twice within the timing table's reconnectSpacingMs; when
// the window list cannot be read at the start the receiver only idles.
//
// CAxisIOHandler polls the inputs and then the outputs every ioPollMs (after
// a failed read every ioBackoffMs) and reports both words with UPDATE_DI_DO
// when both reads succeeded.
//
// Threads: settings, Connect/Create and Disconnect/Release on the driver's
// thread; callbacks on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr int kAxisMotionWindows = 40;

class CAxisMDReceiver : public CCamStreamReceiver {
 public:
  CAxisMDReceiver();
  ~CAxisMDReceiver() override;

  // FALSE when running or for a host or credentials not terminated within
  // 128 bytes; else starts the worker.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long id);
  // Re-reads which windows belong to the channel; FALSE (no window) when
  // the camera's list cannot be read.
  BOOL GetIsMotionRegion();
  bool IsMotionRegion(int window) const {
    return window >= 0 && window < kAxisMotionWindows && m_bIsMotionRegion[window];
  }

  // The motion state of one part: any flagged window whose line
  // ("group=<i>;level=..;threshold=..") has level >= threshold.
  static bool PartHasMotion(const char* data, const bool (&windows)[kAxisMotionWindows]);

 protected:
  void RunStream() override;
  void ReadSession() override;

 private:
  std::atomic<fnMotionCallback> m_fn{nullptr};
  std::atomic<long> m_ID{0};
  bool m_bIsMotionRegion[kAxisMotionWindows] = {};
};

class CAxisIOHandler : public CCamIOPoller {
 public:
  CAxisIOHandler();
  ~CAxisIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

  // The word of count pins "<key><i>=0|1" of an answer.
  static DWORD PinWord(const char* body, const char* key, int count);

 protected:
  DWORD Poll() override;
};
