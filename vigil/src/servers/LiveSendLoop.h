// The threads that drive the live stream senders. One loop per camera
// serves every played sender of that camera (of any of the three pools;
// senders without a camera share the first loop), so a frame costs its
// camera's loop one wake-up however many viewers watch it, and each
// viewer's writes and answers go through non-blocking calls on readiness
// (epoll) instead of a blocked thread per viewer.
//
// A loop wakes for: a packet or header put for its camera (the pools tell
// it through CLivePutListener), a socket it waits on turning readable (a
// late answer) or writable (the rest of a packet), a command (attach,
// detach, serve) and a tick when the first of the senders' waits ends (at
// the latest every kIdleTickMs of real time), on which the senders check
// their waits. A sender's streaming state is the loop's
// alone from Attach to the end of Detach.
//
// Threads: Attach, Detach and Serve come from request threads and the
// server's housekeeping; OnLivePut from the frame path. The loop takes the
// pools' locks and the senders' report locks, never a lock of the server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/IPCamConstLite.h"
#include "servers/LivePacketPool.h"

class CTCPLiveSender;

// The clocks a loop reads once per turn.
struct LiveLoopNow {
  uint64_t realMs;  // real monotonic time: the socket waits
  DWORD ms;         // GetMsCount: the stream's own ages
};

class CLiveSendLoops : public CLivePutListener {
 public:
  static constexpr int kLoops = MAX_NUM_OF_IPCAM;
  // The stream's own ages run on GetMsCount, which only a tick looks at.
  static constexpr int kIdleTickMs = 250;

  CLiveSendLoops();
  // Every sender must be detached by now; ends the threads.
  ~CLiveSendLoops();
  CLiveSendLoops(const CLiveSendLoops&) = delete;
  CLiveSendLoops& operator=(const CLiveSendLoops&) = delete;

  // Hands the sender to its camera's loop, starting the loop's thread when
  // none runs; false when it cannot start.
  bool Attach(CTCPLiveSender* sender);
  // Returns once the loop no longer touches the sender.
  void Detach(CTCPLiveSender* sender);
  // Has the loop serve the sender soon (its state changed).
  void Serve(CTCPLiveSender* sender);

  void OnLivePut(int port) override;
  // Grows with every put for the camera into any of the pools; a sender
  // that saw it unchanged has nothing new to look for. Unlike the pool's
  // own count it takes no lock, so a loop woken by a put does not wait for
  // the putting thread to leave the pool.
  DWORD PutCount(int port) const { return m_puts[port % kLoops].load(std::memory_order_acquire); }

 private:
  struct Loop;
  static int LoopOf(const CTCPLiveSender* sender);

  std::unique_ptr<Loop> m_loops[kLoops];
  std::atomic<DWORD> m_puts[kLoops] = {};
};
