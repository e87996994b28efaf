// The kit's driver base: what every camera family's driver answers the same
// way. A family derives from it (not from CIPCamBaseLite directly) and adds
// only its own steps:
// - the PTZ capabilities: the bits of the connected model while the channel
//   is connecting or connected, 0 otherwise; a family whose bits come from
//   its model row rather than m_dwPTZCaps overrides PTZCaps;
// - the disconnect: a channel neither connecting nor connected gives TRUE at
//   once; otherwise the family's StopStreams stops and joins its receivers
//   (and ends what it keeps open with the camera), then the channel is
//   marked disconnected and waits for a new first key picture.
//
// Threads: as CIPCamBaseLite. m_dwPTZCaps is written by the connect and read
// by the monitor's queries on other threads, hence atomic.
#pragma once

#include <atomic>

#include "core/IPCamBaseLite.h"

class CCamDriver : public CIPCamBaseLite {
 public:
  DWORD GetPTZCapabilty() override;
  BOOL OnDisconnect() override;

 protected:
  // Connecting or connected.
  bool IsActive() const;
  // The bits answered while active; the default: m_dwPTZCaps.
  virtual DWORD PTZCaps() const;
  // Stops and joins every receiver of the family. Called by OnDisconnect;
  // the family's destructor calls it too (see CIPCamBaseLite: the base
  // destructor cannot).
  virtual void StopStreams() = 0;

  std::atomic<DWORD> m_dwPTZCaps{0};
};
