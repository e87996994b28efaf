// COrvel2StreamReceiver: what the Orvel2 family's HTTP stream readers share
// on top of the kit's stream receiver (its one-line request and its
// reconnecting session loop, used by the audio and event readers): the
// callbacks, and the delivery of a frame followed by the family's pause.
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

  // Worker: hands length bytes of the buffer to fn (audio flag as given),
  // then pauses; FALSE when a stop came during the pause.
  bool Deliver(fnDataCallback fn, const BYTE* data, int length, BOOL audio);

  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<LPVOID> m_context{nullptr};
};
