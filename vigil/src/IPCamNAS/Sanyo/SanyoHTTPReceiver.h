// CSanyoHTTPReceiver reads a Sanyo camera's MJPEG server push
// ("/liveimg.cgi?serverpush=1...", with credentials and the session
// cookie): parts cut at the boundary the answer announces, each part's
// length from "Content-Length:" (a part without one takes the previous
// part's). Every part is a JPEG followed by a trailer (32 bytes on HD_5,
// else 48) that is not passed on; a part whose picture does not end with
// FF D9 right before the trailer, or that is shorter than trailer and
// marker, is dropped.
//
// It feeds the main callback and, as the sub-stream receiver, the low (CIF)
// and minimum (QCIF) callbacks: every picture to low and every third to
// minimum; or, registered on the main stream (RegisterSubStreamDataCallBack),
// paced by picture size (37,500 and 12,500 bytes per second, between 0.1
// and 10 pictures per second, minimum thinned one in three).
//
// A failed stream idles until Disconnect; the supervision reconnects.
//
// Threads: Connect, Disconnect, Set_FrameRate and the registration on the
// driver's thread (the registration also while the worker runs: the
// callbacks are atomics); callbacks on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "core/DataCallback.h"

class CSanyoHTTPReceiver : public CCamStreamReceiver {
 public:
  CSanyoHTTPReceiver();
  ~CSanyoHTTPReceiver() override;

  // FALSE when running, for a host, credentials or cookie text that is not
  // terminated within 128 bytes (or would break the request), or a buffer
  // that cannot be had.
  BOOL Connect(long camID, SANYO_SERIES seriesIndex, const char* base64Auth, QvString Cookie, const char* hostIP,
               long port, long channel, long bufferSize, eCompressType compressType, fnDataCallback fn,
               fnDataCallback fnLow, fnDataCallback fnMin, LPVOID context);
  // The frame-rate text of index fps (HD_1 to HD_4; the two slowest also
  // lengthen the time-out) or the rate itself (HD_5).
  void Set_FrameRate(int fps, SANYO_SERIES series, int tvFormat);
  void RegisterSubStreamDataCallBack(fnDataCallback fnLowCallback, fnDataCallback fnMinCallback);
  void UnRegisterSubStreamDataCallBack();

  // For the tests: the request as the worker sends it, the time-out.
  QvString BuildRequest() const;
  DWORD Timeout() const { return m_HTTP_Timeout; }
  const QvString& FrameRate() const { return m_frameRate; }

 private:
  void RunStream() override;

  eCompressType m_CompressType = COMPRESS_MJPEG;
  QvString m_frameRate;
  BOOL m_MultiStreamModel = FALSE;
  SANYO_SERIES m_SanyoSeries = Series_SanyoUnknown;
  QvString m_HTTPCookie;
  long m_CamID = 0;
  DWORD m_HTTP_Timeout = 5000;
  fnDataCallback m_DataFunc = nullptr;
  std::atomic<fnDataCallback> m_LowDataFunc{nullptr};
  std::atomic<fnDataCallback> m_MinDataFunc{nullptr};
  std::atomic<BOOL> m_bUseOriginal{FALSE};
  LPVOID m_context = nullptr;
};
