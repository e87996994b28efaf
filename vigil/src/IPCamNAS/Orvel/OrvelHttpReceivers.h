// The Orvel receivers of the HTTP streams on the camera's web port.
//
// COrvelMjpegReceiver reads "/mjpeg.cgi": parts of a header (through an
// empty line), the JPEG picture and the 24-byte separator
// "\r\n\r\n--video boundary--\r\n". Each picture goes to the picture
// callback; a part header's "IO_" field (the character six places after its
// start, "1" for motion) is counted and reported to the motion callback about
// once a second; the two sub-streams get pictures paced by size (kit
// CCamRatePacer: 37,500 and 12,500 bytes per second). A picture that reaches
// 8,191,999 bytes without the separator ends the session.
//
// COrvelAudioReceiver2 reads "/audio.cgi", one endless WAV answer, in blocks
// of its buffer size (8000): the first block without the 44-byte WAV header
// (7956 bytes), every later one whole, then a 100 ms pause. The connection is
// tried five times.
//
// Neither reconnects after a failure: it idles until disconnected.
// Threads: Connect, SetMotionDataCallBack (before Connect), Disconnect on
// the driver's thread; SetSubStreamDataCallBack from any thread; callbacks
// on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr uint32_t kOrvelMaxPicture = 8191999;

class COrvelMjpegReceiver : public CCamStreamReceiver {
 public:
  COrvelMjpegReceiver();
  ~COrvelMjpegReceiver() override;

  void SetMotionDataCallBack(fnMotionCallback fn, long id) {
    m_Mfn = fn;
    m_ID = id;
  }
  void SetSubStreamDataCallBack(fnDataCallback low, fnDataCallback minimum) {
    m_SubStreamfn = low;
    m_SubStreamMinfn = minimum;
  }
  // FALSE when running, for unterminated host or credentials, a buffer size
  // that is not positive, or when the thread cannot be had.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, LPVOID context);

 protected:
  void RunStream() override;

 private:
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<LPVOID> m_context{nullptr};
  std::atomic<fnMotionCallback> m_Mfn{nullptr};
  std::atomic<long> m_ID{0};
  std::atomic<fnDataCallback> m_SubStreamfn{nullptr};
  std::atomic<fnDataCallback> m_SubStreamMinfn{nullptr};
};

class COrvelAudioReceiver2 : public CCamStreamReceiver {
 public:
  COrvelAudioReceiver2();
  ~COrvelAudioReceiver2() override;

  // bufferSize: the block size (the driver passes 8000; more than 44).
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, LPVOID context);

 protected:
  void RunStream() override;

 private:
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<LPVOID> m_context{nullptr};
  long m_BufferSize = 0;
};
