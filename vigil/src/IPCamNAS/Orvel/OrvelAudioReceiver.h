// COrvelAudioReceiver takes the UDP audio of an Orvel MPEG-4 camera: it
// binds a local port (the camera's stream port number, or the next free one
// above it, at most 100 tried), asks the camera's stream port for audio with
// the session cookie up to three times, one datagram wait apart, and then
// delivers every datagram from the camera's address that carries more than
// its 32-byte header (8 kHz ADPCM) to the frame callback. Datagrams from
// any other address are dropped. A camera that never answers leaves the
// receiver idle until it is disconnected.
//
// Threads: Connect on the MPEG-4 receiver's worker (it starts audio once
// video flows), Disconnect on the driver's thread after the MPEG-4
// receiver has stopped, so the two never overlap; the callback on the
// worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class COrvelAudioReceiver : public CCamStreamReceiver {
 public:
  COrvelAudioReceiver();
  ~COrvelAudioReceiver() override;

  // FALSE when running, for unterminated host, auth text or a cookie other
  // than 15 digits, a buffer size not above the header, or when buffer or
  // thread cannot be had. The auth text is kept but not used.
  BOOL Connect(int modelIndex, const char* host, const char* auth, long port, long channel, long bufferSize,
               fnDataCallback fn, LPVOID context, const char* cookie);

  // The local port the worker bound (0 before, or when none was free).
  long LocalPort() const { return m_LocalPort; }

 protected:
  void RunStream() override;

 private:
  // Waits up to ms for a datagram from the camera into the buffer; its
  // length, or -1 when none came or a stop is pending.
  int ReceiveFromCamera(uint32_t camera, DWORD ms);

  std::atomic<long> m_LocalPort{0};
  // Set by Connect while no worker runs.
  char m_cookie[16];
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  long m_BufferSize = 0;
};
