// The Panasonic driver's HTTP stream receivers.
//
// CPanasonicMjpgReceiver pulls Motion JPEG from "/nphMotionJpeg" (HTTP/1.0,
// lines ended by bare line feeds) and hands on each picture: the bytes up to
// the camera's fixed separator. The driver runs three: the main stream and
// the CIF and QCIF sub-streams.
//
// CPanasonicAudioReceiver pulls G.726 audio from "/nphAudio" as counted
// multipart parts and hands on each part.
//
// Buffers grow by doubling and never pass kPanasonicMaxBuffer: a picture that
// would ends the stream; an audio part over it is read and dropped. After a
// failure a receiver idles until disconnected: the camera monitor
// reconnects the camera.
//
// Threads: SetParameters, Connect and Disconnect on the driver's thread;
// callbacks on the worker, with memory valid only during the call.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr uint32_t kPanasonicMaxBuffer = kCamCap8M;

// What the two push receivers share: Connect and the frame callback.
class CPanasonicPushReceiver : public CCamStreamReceiver {
 public:
  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context);
  // The buffer's size now (for tests; the worker may change it).
  int BufferSize() const { return m_bufferSize.load(); }

 protected:
  CPanasonicPushReceiver();

  fnDataCallback m_fn;
  void* m_context;
  std::atomic<int> m_bufferSize{0};
};

class CPanasonicMjpgReceiver : public CPanasonicPushReceiver {
 public:
  CPanasonicMjpgReceiver();
  ~CPanasonicMjpgReceiver() override;

  // The request's Resolution and Quality (31 characters each; longer texts
  // are cut) and, when bSupportFrameRate is TRUE, its Framerate.
  void SetParameters(const char* sResolution, const char* sQuality, int iFrameRate, BOOL bSupportFrameRate);

 protected:
  void RunStream() override;

 private:
  // Grows the buffer (contents kept); false past the cap.
  bool Grow();

  char m_sResolution[32];
  char m_sQuality[32];
  int m_iFrameRate;
  BOOL m_bSupportFrameRate;
};

class CPanasonicAudioReceiver : public CPanasonicPushReceiver {
 public:
  CPanasonicAudioReceiver();
  ~CPanasonicAudioReceiver() override;

 protected:
  // The driver connects it with a 640-byte buffer.
  void RunStream() override;
};
