// CQmikMpeg4Receiver reads the continuous HTTP stream of a Qmik camera's
// viewer port: MPEG-4 from "/video.mp4" (the first viewer port) or MJPEG
// from "/video.mjpg" (the second), with the camera's audio as parts of
// their own. Every part ("image/jpeg", "video/mpeg", "audio/basic"; others,
// the answer head included, are skipped) goes whole to the main callback;
// video parts also feed the sub-stream callbacks, at most one per 200 ms
// (CIF) and one per 1000 ms (QCIF), counted from the thread's start.
//
// Unlike most receivers it reconnects by itself, 500 ms after the camera
// closed or failed, until Disconnect. A part without a usable length ends
// the connection; one over the buffer's cap is read and dropped.
//
// Threads: Connect and Disconnect on the owner's thread; callbacks on the
// worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CQmikMpeg4Receiver : public CCamStreamReceiver {
 public:
  // The largest part the buffer grows for.
  static constexpr uint32_t kMaxPart = kCamCap16M;

  CQmikMpeg4Receiver();
  ~CQmikMpeg4Receiver() override;

  // FALSE when running, for a host or credentials without a NUL within 128
  // bytes, or when the buffer cannot be had; else starts the worker.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               eCompressType compressType, DWORD dwHTTPViewerPort, DWORD dwHTTPViewerPort2, fnDataCallback fn,
               LPVOID context, fnDataCallback subStreamCIFfn, fnDataCallback subStreamQCIFfn, LPVOID subStreamContext);

 private:
  void RunStream() override;
  // One connection's parts; returns when a stop is pending, throws when the
  // stream fails.
  void ReadParts(DWORD& lastCif, DWORD& lastQcif);

  eCompressType m_CompressType = COMPRESS_MPEG4;
  DWORD m_dwHTTPViewerPort = 8090;
  DWORD m_dwHTTPViewerPort2 = 8070;
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  fnDataCallback m_SubStreamCIFfn = nullptr;
  fnDataCallback m_SubStreamQCIFfn = nullptr;
  LPVOID m_SubStreamcontext = nullptr;
};
