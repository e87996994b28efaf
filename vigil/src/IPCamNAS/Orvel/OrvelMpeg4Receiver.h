// COrvelMpeg4Receiver runs the video session of an Orvel MPEG-4 camera:
// the scrambled login on the stream control port (one message, the answer
// ignored), then the stream request with a fresh session cookie on the
// stream port, then frames, each behind a 40-byte header. Nothing is
// delivered before the first key frame; motion (the header's MDMask) is
// reported for every header. The frame buffer grows by doubling; a frame
// over 8,191,999 bytes is read and dropped. A keep-alive goes out between
// frames once more than 90 seconds passed since the last one. After the
// first delivered frame the receiver starts the camera's UDP audio on the
// audio receiver it was given, once per session.
//
// A header that does not read "Cellvision", a closed stream or a silent
// camera ends the session; the worker then idles until disconnected (the
// camera monitor reconnects the camera).
//
// Threads: Connect and Disconnect on the driver's thread; callbacks and the
// audio receiver's Connect on the worker. The driver stops this receiver
// before the audio receiver, so no audio starts after the driver stopped.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/Orvel/OrvelAudioReceiver.h"
#include "core/DataCallback.h"

class COrvelMpeg4Receiver : public CCamStreamReceiver {
 public:
  COrvelMpeg4Receiver();
  ~COrvelMpeg4Receiver() override;

  // login: "user:password", scrambled here. FALSE when running, for
  // unterminated host or login, a buffer size that is not positive, or when
  // buffer or thread cannot be had. audio (may be null) is not owned.
  BOOL Connect(int modelIndex, const char* host, const char* login, long streamPort, long channel, long bufferSize,
               fnDataCallback fn, fnMotionCallback motionFn, long id, LPVOID context, long controlPort,
               COrvelAudioReceiver* audio);

  // The scrambled form of text becomes the login of the next session.
  void SetBase64Auth(const char* text);

  // The frame buffer's size (it only grows within a session).
  long BufferSize() const { return m_BufferSize; }

 protected:
  void RunStream() override;
  // Worker; the session frames by headers and does not use it: reads
  // byte by byte, appending at m_BufferIndex (the buffer doubles, contents
  // kept), until 00 00 01 and code1 or code2 were appended; returns that
  // code. Throws as the socket does, and SOCK_ERR_LIMIT when the buffer
  // would pass the frame cap.
  BYTE ReadUntilStartCode(BYTE code1, BYTE code2);

 private:
  // Worker: the login exchange on the control port; FALSE when the port
  // did not open or a stop is pending.
  bool LogIn();

  // Set by Connect while no worker runs.
  size_t m_LoginLength = 0;
  long m_ControlPort = 0;
  long m_ID = 0;
  fnDataCallback m_fn = nullptr;
  fnMotionCallback m_MDfn = nullptr;
  LPVOID m_context = nullptr;
  COrvelAudioReceiver* m_pAudioReceiver = nullptr;
  // Written by the worker, read by tests.
  std::atomic<long> m_BufferSize{0};
};
