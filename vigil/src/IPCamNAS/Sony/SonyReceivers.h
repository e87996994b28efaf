// The Sony driver's stream receivers.
//
// CSonyMpeg4Receiver pulls the main stream as an MPEG-4 elementary stream
// ("/mpeg4", or the channel of the four-channel video server) or as an
// H.264 byte stream ("/h264") and cuts it into frames: MPEG-4 from one
// counted start code to the next (the picture after a sequence start stays
// with its headers), H.264 into access units with four-byte start codes and
// no SEI units.
//
// CSonyMjpegReceiver pulls multipart MJPEG: the main stream, or on the
// newest cameras the second stream ("/image2") for the sub-streams, which it
// can also derive from its main stream (UseOriginalMainStream).
//
// CSonySubStreamReceiver feeds both sub-streams from single snapshots,
// fetched at a rate that follows the picture size.
//
// Every buffer stops growing at kSonyMaxPicture: a stream that passes it
// ends. After a failure a receiver idles until it is disconnected: the
// camera monitor reconnects the camera.
//
// Threads: Connect, Disconnect and the settings on the driver's thread; the
// sub-stream registrations and UseOriginalMainStream also while the worker
// runs. Callbacks run on the worker with memory valid only during the call.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr uint32_t kSonyMaxPicture = kCamCap8M;

// The CGI dialect of a model row: 1 for rows up to 2 (and -1), 2 for 3-9,
// 3 for 10-17, 0 for 18 (the video server), 4 for 19-24, 5 from 25 on.
int SonyGeneration(int modelIndex);

class CSonyMpeg4Receiver : public CCamStreamReceiver {
 public:
  CSonyMpeg4Receiver();
  ~CSonyMpeg4Receiver() override;

  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, without a callback, or when the buffer or the thread cannot be
  // had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, BOOL isVideoServer,
               long bufferSize, fnDataCallback fn, void* context, BOOL isH264);
  // A frame was delivered since the first Connect.
  BOOL GetConnectedStatus() const { return m_isConnected; }

 protected:
  void RunStream() override;

 private:
  void RunMpeg4();
  void RunH264();
  void Deliver(int length);

  BOOL m_bIsH264;
  std::atomic<BOOL> m_isConnected{FALSE};
  fnDataCallback m_fn;
  void* m_context;
};

class CSonyMjpegReceiver : public CCamStreamReceiver {
 public:
  CSonyMjpegReceiver();
  ~CSonyMjpegReceiver() override;

  // As CSonyMpeg4Receiver's; fn may be null: the receiver then serves the
  // sub-streams only.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, BOOL isVideoServer,
               long bufferSize, fnDataCallback fn, void* context);
  BOOL GetConnectedStatus() const { return m_isConnected; }
  void RegisterSubStreamDataCallBack(fnDataCallback fn) { m_SubStreamfn = fn; }
  void RegisterSubStreamMinDataCallBack(fnDataCallback fn) { m_SubStreamMinfn = fn; }
  // The main stream also feeds the sub-streams, paced by picture size.
  void UseOriginalMainStream() { m_bUseOriginal = TRUE; }

  // Set before Connect: the camera has MJPEG only ("/image?speed=<rate>").
  BOOL m_bMjpegOnly;
  int m_iFrameRate;

 protected:
  void RunStream() override;

 private:
  void RunBoundaryParts(int generation);
  void RunCountedParts();
  void Deliver(int length);

  BOOL m_bVideoServer;
  std::atomic<BOOL> m_isConnected{FALSE};
  std::atomic<fnDataCallback> m_SubStreamfn{nullptr};
  std::atomic<fnDataCallback> m_SubStreamMinfn{nullptr};
  std::atomic<BOOL> m_bUseOriginal{FALSE};
  fnDataCallback m_fn;
  void* m_context;
};

class CSonySubStreamReceiver : public CCamStreamReceiver {
 public:
  CSonySubStreamReceiver();
  ~CSonySubStreamReceiver() override;

  // The refusals of CSonyMpeg4Receiver::Connect; either sink may be null.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, BOOL isVideoServer,
               long bufferSize, fnDataCallback lowFn, fnDataCallback minFn, void* context);

 protected:
  void RunStream() override;

 private:
  // One snapshot into the buffer; its length, or -1.
  int FetchSnapshot(const QvString& request);

  int m_iGeneration;
  fnDataCallback m_SubStreamLowfn;
  fnDataCallback m_SubStreamMinfn;
  void* m_SubStreamcontext;
};
