// CLumeneraMjpgReceiver pulls a Lumenera camera's endless multipart MJPEG
// stream ("/cgi-bin/nph-video") and hands every picture to the frame
// callback on its own thread. The camera writes its part heads as
// "Content-type:" and "Content-length:", and only those spellings are read:
// a part head without them is passed over. A JPEG part without a length,
// or with one of 0 or less, ends the stream with an assertion line; one
// over 8,191,999 bytes is read and dropped. After a failure the receiver
// idles until it is disconnected: the camera monitor reconnects the camera.
//
// Threads: Connect/Disconnect on the driver's thread; the callback on the
// worker, with memory valid only during the call. Disconnect shuts the
// connection down first, so a silent camera cannot hold it.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr uint32_t kLumeneraMaxPicture = 8191999;

class CLumeneraMjpgReceiver : public CCamStreamReceiver {
 public:
  CLumeneraMjpgReceiver();
  ~CLumeneraMjpgReceiver() override;

  // FALSE when running, for a host or credentials not terminated within
  // 128 bytes, or when the buffer of bufferSize bytes or the thread cannot
  // be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context);

 protected:
  void RunStream() override;

 private:
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<void*> m_context{nullptr};
};
