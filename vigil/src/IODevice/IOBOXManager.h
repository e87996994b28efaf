// CIOBOXManager: the daemon's set of network I/O boxes. It keeps one link
// (CIOBOXTCPReceiver, with its worker thread) per box address and port and
// routes each request for a box, named by its device identifier, to the
// first link that holds it. The boxes' states reach the status tables
// through IOBOXIOStatusCallback on the links' workers.
//
// Thread-safe: the link list has a lock of its own, so the event engine may
// reload the boxes while its other threads switch outputs. A release takes
// the links out under the lock and stops them outside it.
#pragma once

#include <vector>

#include "IODevice/IOBOXTCPReceiver.h"
#include "base/SharedMutex.h"
#include "base/Types.h"

class CIOBOXManager {
 public:
  CIOBOXManager() = default;
  virtual ~CIOBOXManager();
  CIOBOXManager(const CIOBOXManager&) = delete;
  CIOBOXManager& operator=(const CIOBOXManager&) = delete;

  // Adds the box to the link of the same address text and port, or starts
  // a new link for it.
  void AddIOBOX(EIOType type, DWORD dwDeviceID, const char* address, int port, int addressId);
  // Switches the output through the first link holding the box: TRUE only
  // when the box answered the command as taken (the link's SetOutput, which
  // waits up to its reply time); an assertion line and FALSE for an unknown
  // box.
  BOOL SetOutput(DWORD dwDeviceID, int pin, BOOL on);
  // The box's pin counts by its kind; 0 for an unknown box.
  int GetInputPinCount(DWORD dwDeviceID);
  int GetOutputPinCount(DWORD dwDeviceID);
  // Stops and deletes every link; returns when their workers have ended.
  void ReleaseAllIOBOX();

  // The waits of links created from now on (tests shorten them).
  void SetLinkTiming(const IOBOXLinkTiming& timing);

 private:
  CIOBOXTCPReceiver* FindLink(DWORD dwDeviceID) REQUIRES_SHARED(m_lock);

  // Shared while a request goes through a link (a reply may take its
  // time, and other outputs need not wait for it), alone to change the set.
  CSharedMutex m_lock;
  std::vector<CIOBOXTCPReceiver*> m_vIOBOXTCPReceiver GUARDED_BY(m_lock);  // owned
  IOBOXLinkTiming m_timing GUARDED_BY(m_lock);
};
