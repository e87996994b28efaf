// CVivoMjpgReceiver receives a Vivotek camera's MJPEG server push: one
// long HTTP answer of type multipart, one JPEG picture per part. Each
// picture goes to the picture callback and, reduced in rate, to up to two
// sub-stream callbacks (every picture and every third one, or paced by
// picture size on the 8000-series video server).
//
// Threads: settings, Connect and Disconnect on the owner's thread (the
// driver's channel thread); the callbacks run on the receiver's thread with
// memory that is valid only during the call. The callback pointers may be
// set or cleared while the receiver runs. After Disconnect returns no
// callback runs. A failed stream is not retried: the receiver idles until
// Disconnect, and the camera monitor's supervision reconnects.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "core/DataCallback.h"

typedef void (*fnVivoMjpegDataCallBack)(BYTE* picture, int length, BOOL isAudio, void* context);

class CVivoMjpgReceiver : public CCamReceiver {
 public:
  // Pictures of this many bytes or more end the stream.
  static constexpr int kMaxPicture = 8191999;

  CVivoMjpgReceiver();
  ~CVivoMjpgReceiver() override;

  void RegisterVideoDataCallBack(fnVivoMjpegDataCallBack fn, void* context);
  // Also sets the context that all three callbacks share.
  void RegisterSubStreamDataCallBack(fnDataCallback fn, void* context);
  void RegisterSubStreamMinDataCallBack(fnDataCallback fn);
  // Texts up to 127 characters; a longer one is refused (assertion line,
  // FALSE) and leaves the setting empty.
  BOOL SetAddress(const char* address);
  void SetPort(DWORD port) { m_Port = port; }
  BOOL SetBase64Auth(const char* auth);

  // Checks and stores the stream settings and starts the thread (a running
  // thread is kept). FALSE for a series other than 1, 5, 6, 7, 8 or an
  // access name over 127 characters; out-of-range size and quality codes
  // are replaced (assertion line).
  BOOL Connect(int series, int resolution, int quality, int camIdx, const char* accessName);
  // Shuts the stream, stops the thread. TRUE; FALSE (assertion line) when
  // called from one of this receiver's own callbacks.
  BOOL Disconnect();
  // Makes the picture buffer hold bufSize bytes (doubling from 65,536);
  // FALSE, buffer freed, above kMaxPicture.
  BOOL EnlargeBuffer(int bufSize, BOOL fCopyData);

  // The size and quality codes the last Connect stored.
  int SizeCode() const { return m_resolution; }
  int QualityCode() const { return m_quality; }

 protected:
  void RunStream() override;

 private:
  // The request of the series.
  QvString Request() const;
  void FeedSubStreams(BYTE* picture, int length);

  // Settings: written by the owner while no thread runs.
  char m_sAddr[128];
  DWORD m_Port;
  int m_iCamIdx;
  char m_sBase64Auth[128];
  int m_series;
  int m_resolution;
  int m_quality;
  char m_accessName[128];

  // Callbacks: any thread writes, the receiver reads once per picture.
  std::atomic<fnVivoMjpegDataCallBack> m_VideoFunc;
  std::atomic<void*> m_VideoContext;
  std::atomic<fnDataCallback> m_SubStreamfn;
  std::atomic<fnDataCallback> m_SubStreamMinfn;

  // The receiver thread's own.
  CSocketHelper m_sock;
  CCamStreamReader m_reader;
  CCamPictureBuffer m_image;
  CCamEveryNth m_third{3};
};
