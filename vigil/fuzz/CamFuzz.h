// What the camera-family targets share: a receiver whose worker runs its
// stream once and says when it ended, the kit's timing table without
// pauses (the camera's bytes are all there, so no wait is needed), and
// callbacks that take what a receiver hands over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "core/DataCallback.h"

namespace vigilfuzz {

// Reads every byte handed over, so a delivery past its buffer shows.
inline void TouchBytes(const BYTE* data, int length) {
  volatile BYTE sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + data[i]);
}
inline void TakeFrame(BYTE* data, int length, BOOL, DWORD, LPVOID) { TouchBytes(data, length); }
inline void TakeVendorFrame(BYTE* data, int length, BOOL, LPVOID) { TouchBytes(data, length); }
inline void TakeIO(DWORD, DWORD, LPVOID, UPDATE_IO_STATUS) {}
inline void TakeMotion(long, BOOL) {}

// Receiver with its stream watched: WaitEnded returns once the family's
// RunStream returned (the camera closed, or the stream failed).
template <class Receiver>
class CStreamOnce : public Receiver {
 public:
  ~CStreamOnce() override { this->Stop(); }

  // Aborts when the stream has not ended within ms: a receiver that reads a
  // closed camera for ever is a hang.
  void WaitEnded(unsigned ms = 8000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended; })) {
      fprintf(stderr, "the stream did not end after the camera closed\n");
      abort();
    }
  }

 protected:
  void RunStream() override {
    Receiver::RunStream();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_ended = false;
};

// Bounds kept (a camera that says nothing more still ends a read), pauses
// and reconnects gone.
inline CamTimings FuzzCamTimings() {
  CamTimings t;
  t.connectMs = 2000;
  t.recvMs = 2000;
  t.stopWaitMs = 5000;
  t.idleCheckMs = 1;
  t.pictureGapMs = 0;
  t.deliveryPauseMs = 0;
  t.blockPauseMs = 0;
  t.retryPauseMs = 0;
  t.failurePauseMs = 0;
  t.errorPagePauseMs = 0;
  t.reconnectSpacingMs = 600000;
  t.eventWaitMs = 2000;
  t.eventFailPauseMs = 0;
  t.loginSettleMs = 0;
  return t;
}

}  // namespace vigilfuzz
