// CTruenMjpegReceiver reads a Truen camera's second stream as MJPEG
// ("GET /capture/ch1.mjpg HTTP/1.1", no credentials; parts whose heads give
// "Content-type: image/jpeg" and "Content-length: " in exactly that
// spelling; other parts' heads are passed over and the block after them read
// as the next head). It serves one of two uses:
//
// - main stream (UseOriginalMainStream): every picture goes to the main
//   callback; the sub-stream callbacks get pictures by size (CIF about
//   37,500 bytes a second, QCIF about 12,500 and then only one in three of
//   those), none in the first second of the stream;
// - sub-streams only (no main callback): before every picture the camera's
//   second stream is ordered to 352x240 at 5 pictures a second and lowest
//   quality, then CIF gets every picture and QCIF the first of every three.
//
// A picture over 8,191,999 bytes is read and dropped; a negative length ends
// the stream. After a failed or ended stream the receiver idles until it is
// disconnected: the driver's supervision starts it again.
//
// Threads: Connect, Disconnect and UseOriginalMainStream on the owner's
// thread; the callbacks (main, CIF, QCIF in that order) on the worker, with
// memory valid only during the call, all of them with the time the picture
// was read (which also paces the sub-streams). The sub-stream callbacks may be set and
// cleared while the worker runs; UnhookSubStreams returns only once no
// sub-stream delivery is under way.
#pragma once

#include <atomic>
#include <mutex>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CTruenMjpegReceiver : public CCamStreamReceiver {
 public:
  static constexpr double kCifBytesPerSecond = 37500.0;
  static constexpr double kQcifBytesPerSecond = 12500.0;

  CTruenMjpegReceiver();
  ~CTruenMjpegReceiver() override;

  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer of bufferSize bytes (at least 1) or the thread
  // cannot be had. fn may be null: sub-streams only. The model index,
  // channel and video-server flag are not used.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, BOOL isVideoServer,
               long bufferSize, fnDataCallback fn, void* context);
  void RegisterSubStreamDataCallBack(fnDataCallback fn) { m_SubStreamfn = fn; }
  void RegisterSubStreamMinDataCallBack(fnDataCallback fn) { m_SubStreamMinfn = fn; }
  // Clears both sub-stream callbacks and waits for a delivery in progress,
  // so that none reaches a sub-stream afterwards. The main stream goes on.
  void UnhookSubStreams();
  // Main-stream use, for the rest of the object's life.
  void UseOriginalMainStream() { m_bUseOriginal = TRUE; }
  BOOL IsUsingOriginalMainStream() const { return m_bUseOriginal; }

 protected:
  void RunStream() override;

 private:
  // The second stream set for the sub-streams (its answer not looked at).
  void OrderSubStreamPictures();

  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<void*> m_context{nullptr};
  std::atomic<fnDataCallback> m_SubStreamfn{nullptr};
  std::atomic<fnDataCallback> m_SubStreamMinfn{nullptr};
  std::atomic<BOOL> m_bUseOriginal{FALSE};
  std::mutex m_subDelivery;  // held while the sub-stream callbacks run
};
