// The Axis driver's HTTP stream receivers.
//
// CAxisMjpgReceiver pulls an MJPEG server push: the main stream
// ("/mjpg/<channel>/video.mjpg", every picture delivered) or a sub-stream
// ("/axis-cgi/mjpg/video.cgi" at a named resolution, compression 50 and
// 5 fps), optionally thinned by picture size (CIF 37,500 and QCIF 12,500
// bytes a second, none before the first second). Parts of another type than
// image/jpeg are passed over. A part without a length, or with a negative
// one, ends the stream with an assertion line; a picture over 8,191,999
// bytes is read and dropped. After a failure the receiver idles until it is
// disconnected: the camera monitor reconnects the camera.
//
// CAxisAudioReceiver pulls the camera's G.711 audio as one endless part and
// delivers it in blocks of 480 bytes. It reconnects by itself, never twice
// within the timing table's reconnectSpacingMs.
//
// Threads: Connect/Disconnect and SetNeedAdjustFPS on the driver's thread;
// the callbacks on the worker, with memory valid only during the call.
// Disconnect shuts the connection down first, so a silent camera cannot
// hold it.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr uint32_t kAxisMaxPicture = kCamCap8M;

class CAxisMjpgReceiver : public CCamStreamReceiver {
 public:
  CAxisMjpgReceiver();
  ~CAxisMjpgReceiver() override;

  // FALSE when running, for a host or credentials not terminated within
  // 128 bytes, a resolution of 32 characters or more, or when the buffer of
  // bufferSize bytes or the thread cannot be had. A null imgRes is the main
  // stream.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, const char* imgRes, void* context);
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context) {
    return Connect(modelIndex, hostIP, base64Auth, port, channel, bufferSize, fn, nullptr, context);
  }
  // Thinning by picture size; set while no worker runs.
  void SetNeedAdjustFPS(BOOL on) { m_bNeedAdjustFPS = on; }

 protected:
  void RunStream() override;

 private:
  char m_ImgRes[32];
  BOOL m_bNeedAdjustFPS;
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<void*> m_context{nullptr};
};

class CAxisAudioReceiver : public CCamStreamReceiver {
 public:
  static constexpr int kBlock = 480;

  CAxisAudioReceiver();
  ~CAxisAudioReceiver() override;

  // As the MJPEG receiver's, without a resolution.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context);

 protected:
  void RunStream() override;
  void ReadSession() override;

 private:
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<void*> m_context{nullptr};
};
