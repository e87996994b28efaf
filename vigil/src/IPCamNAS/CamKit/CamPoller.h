// CCamPoller is the kit's interval poller: a receiver whose stream is one
// poll every interval. Poll returns the interval until the next poll, so a
// family can back off after a failure and return to its normal pace. Between
// polls the worker waits on its stop request, looking at the clock
// (GetMsCount) at least every pollTickMs of the timing table, so a test that
// moves the clock sees the next poll promptly, and a stop is answered at once.
//
// A poll in progress is not interrupted by Stop except through the guarded
// socket (see CCamReceiver).
//
// Threads: as CCamReceiver; Poll runs on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamReceiver.h"

class CCamPoller : public CCamReceiver {
 protected:
  // One poll; returns the interval in ms before the next one.
  virtual DWORD Poll() = 0;
  // The time of the previous poll, 0 before the first, and the interval that
  // must pass (strictly) before the first poll, for the family to set before
  // Start.
  void SetFirstPoll(DWORD lastPollMs, DWORD intervalMs) {
    m_firstLast = lastPollMs;
    m_firstInterval = intervalMs;
  }

 private:
  void RunStream() final;

  DWORD m_firstLast = 0;
  DWORD m_firstInterval = 0;
};
