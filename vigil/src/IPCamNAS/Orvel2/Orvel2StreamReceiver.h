// COrvel2StreamReceiver: what the Orvel2 family's HTTP stream readers share
// on top of the kit's stream receiver: the one-line GET request of the
// family (HTTP/1.0, Basic credentials only when there are some), the
// delivery of a frame to its callback followed by the family's pause, and
// the reconnecting session loop of the audio and event readers (at most one
// connect every reconnectSpacingMs, looking for a stop every retryPauseMs).
// The video readers do not reconnect: after a failure they idle until the
// driver disconnects them (the camera monitor reconnects the camera).
//
// Threads: Connect/Disconnect on the driver's thread; the rest on the
// worker. Callback pointers are atomics; they are set while no worker runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class COrvel2StreamReceiver : public CCamStreamReceiver {
 protected:
  explicit COrvel2StreamReceiver(uint32_t maxPayload);

  // "GET <target> HTTP/1.0" with the credentials line and the empty line.
  QvString Request(const QvString& target) const;
  // Worker: hands length bytes of the buffer to fn (audio flag as given),
  // then pauses; FALSE when a stop came during the pause.
  bool Deliver(fnDataCallback fn, const BYTE* data, int length, BOOL audio);
  // Worker: opens request (head through "\r\n\r\n") and runs ReadSession
  // until it throws, again and again, never two connects closer than the
  // spacing; returns when a stop is pending. failPauseMs is the wait after
  // a refused connect.
  void RunReconnecting(const QvString& request, DWORD failPauseMs);
  // Worker: one connected session of a reconnecting reader; returns when a
  // stop is pending, throws when the stream fails.
  virtual void ReadSession() {}

  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<LPVOID> m_context{nullptr};
};
