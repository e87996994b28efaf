// The Sercomm driver's helpers on their own threads.
//
// CSercommMjpgReceiver pulls Motion JPEG from "/img/video.mjpeg" as a
// multipart answer ("--" and the answer's boundary between parts) and hands
// on each part's Content-Length bytes. Its buffer starts at 65,536 bytes and
// grows by doubling up to 8,191,999; a larger part is read and dropped, a
// part without a length ends the stream. After a failure it idles until
// disconnected: the camera monitor reconnects the camera.
//
// CSercommIOHandler polls "/io/query_io.cgi" for two inputs and two
// outputs every 2 s (30 s after a failed poll) and reports both words.
//
// Threads: the settings, Connect/Create, Disconnect/Release on the driver's
// thread while no worker runs; callbacks on the worker, with memory valid
// only during the call.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

typedef void (*fnSercommVideoCallBack)(BYTE* picture, int length, BOOL isAudio, void* context);

class CSercommMjpgReceiver : public CCamStreamReceiver {
 public:
  CSercommMjpgReceiver();
  ~CSercommMjpgReceiver() override;

  void RegisterVideoDataCallBack(fnSercommVideoCallBack fn, void* context);
  // Kept; the stream carries no motion.
  void RegisterMDCallBack(fnMotionCallback fn, long id);
  void SetAddress(const char* address);
  void SetPort(DWORD port) { m_cameraPort = port; }
  void SetBase64Auth(const char* auth);
  // FALSE when running, for settings not terminated within 128 bytes, or
  // when the buffer or the thread cannot be had.
  BOOL Connect(int camIdx);

  // The buffer's size now (for tests; the worker may change it).
  int BufferSize() const { return m_bufferSize.load(); }

 protected:
  void RunStream() override;

 private:
  char m_sAddr[128];
  DWORD m_cameraPort;
  char m_sBase64Auth[128];
  fnSercommVideoCallBack m_VideoFunc;
  void* m_VideoContext;
  fnMotionCallback m_fn;
  long m_ID;
  std::atomic<int> m_bufferSize{0};
};

class CSercommIOHandler : public CCamIOPoller {
 public:
  CSercommIOHandler() = default;
  ~CSercommIOHandler() override { Stop(); }

  // FALSE, nothing started, without inputs; counts other than 2 are
  // reported (assertion line) and kept.
  BOOL Create(int inputNum, int outputNum);

 private:
  DWORD Poll() override;
};

// The value after opt: blanks, CR, LF and double quotes skipped, then up to
// CR, LF, a double quote, a blank, '<' or the end, into ret (retSize
// bytes, cut to fit). FALSE when opt is missing.
BOOL SercommGetParameterAsString2(const char* header, const char* opt, char* ret, int retSize);
