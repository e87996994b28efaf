// The StarDot stream receivers.
//
// CStarDotMjpegReceiver reads "/nph-mjpeg.cgi?<input>[&fps=<rate>]": one
// JPEG per part, its length from "Content-Length:". The camera marks motion
// in an APP10 segment tagged "SDM0" (32 flag bytes from its offset 8). A
// failed connection or stream is tried again at once; five failures in a
// row without a picture between them end the receiver.
//
// CStarDotH264Receiver reads "/nph-h264.cgi?multipart=1" in 2000-byte
// reads and cuts the parts at the boundary prefix "--H264_" (part lengths
// are not used); a part runs from just after its header lines to the next
// boundary and is handed on once that has arrived. Parts starting with an
// SEI unit (00 00 00 01 06) are not passed on. Motion comes in a block with
// a 16-byte identifier and 32 flag bytes. The first failure ends it.
//
// Both report motion on at once and off 500 ms after the last marked unit.
// A part without a usable length ends the connection; parts over 8,191,999
// bytes are read and dropped (MJPEG) or end the stream (H.264).
//
// Threads: Connect and Disconnect on the driver's thread; callbacks on the
// worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

// The motion state of one receiver, kept across reconnects.
class CStarDotMotion {
 public:
  // A marked unit was found at now.
  void Marked(DWORD now) {
    m_start = now;
    m_marked = true;
  }
  // The status of a finished unit at now; reports a change to fn.
  void Settle(DWORD now, fnMotionCallback fn, long id);

 private:
  bool m_marked = false;
  BOOL m_last = FALSE;
  DWORD m_start = 0;
};

class CStarDotMjpegReceiver : public CCamStreamReceiver {
 public:
  CStarDotMjpegReceiver();
  ~CStarDotMjpegReceiver() override;

  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize, fnDataCallback fn,
               LPVOID context, fnMotionCallback fnMotion, long ID, long framerate, BOOL bEnableAudio);
  QvString BuildRequest() const;

 private:
  void RunStream() override;
  void ReadParts(int& failures);

  long m_iFramerate = -1;
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  fnMotionCallback m_fnMotion = nullptr;
  long m_ID = 0;
  CStarDotMotion m_motion;
};

class CStarDotH264Receiver : public CCamStreamReceiver {
 public:
  CStarDotH264Receiver();
  ~CStarDotH264Receiver() override;

  // bufferSize of at least 2000 bytes.
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize, fnDataCallback fn,
               LPVOID context, fnMotionCallback fnMotion, long ID, BOOL bEnableAudio);

 private:
  void RunStream() override;

  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  fnMotionCallback m_fnMotion = nullptr;
  long m_ID = 0;
  CStarDotMotion m_motion;
};
