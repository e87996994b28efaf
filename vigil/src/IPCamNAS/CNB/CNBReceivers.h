// The CNB stream and event receivers.
//
// CCNBMjpgReceiver and CCNBMpeg4Receiver read "/cgi-bin/mjpeg.cgi" and
// "/cgi-bin/mpeg4.cgi": multipart answers with the boundary "myboundary"
// whose parts are video (the type names "jpeg", or "mpeg4" for the MPEG-4
// receiver) or audio (any other type, also none). Each part's length comes
// from "Content-Length:" (0 when missing: the part is passed on empty). The
// video buffer doubles for a longer part while it is at most 8,191,999
// bytes; a part it cannot be made large enough for ends the stream. Audio
// parts land in a fixed 2000-byte buffer: a longer one is read and dropped.
// A part with a negative length is not passed on. A failed stream idles
// until Disconnect; the camera monitor's supervision reconnects.
//
// CCNBMDReceiver reads the event stream "/cnb-cgi/event.cgi": blocks of
// "&"-separated pairs ending with an empty line. Every block reports a
// status: motion when it has "&motion", an "&area" of 0 or more and "&on"
// 1. A camera that cannot be reached at the start is not tried again;
// later failures reconnect, at most once every 20 s.
//
// Threads: Connect and Disconnect on the driver's thread; callbacks on the
// worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

// The part reading both stream receivers share; they differ in the path and
// in what a video type contains.
class CCNBStreamReceiver : public CCamStreamReceiver {
 public:
  CCNBStreamReceiver(const char* path, const char* videoType);
  ~CCNBStreamReceiver() override;

  // FALSE when running, for a host or credentials text not terminated within
  // 128 bytes, or a buffer that cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, LPVOID context);
  // Stops the thread, closes the connection, frees the buffers. TRUE.
  BOOL Disconnect();
  // The request as sent: without credentials no "Host:" line either.
  QvString BuildRequest() const;
  // The video buffer's capacity, 0 once a part did not fit (for the tests).
  int VideoBufferSize() const { return m_capacity.load(); }

 private:
  void RunStream() override;
  // Grows the video buffer for length bytes; false when it cannot.
  bool MakeRoom(int length);

  const char* const m_path;
  const char* const m_videoType;
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  BYTE m_audio[2000];
  std::atomic<int> m_capacity{0};
};

class CCNBMjpgReceiver : public CCNBStreamReceiver {
 public:
  CCNBMjpgReceiver() : CCNBStreamReceiver("/cgi-bin/mjpeg.cgi", "jpeg") {}
};

class CCNBMpeg4Receiver : public CCNBStreamReceiver {
 public:
  CCNBMpeg4Receiver() : CCNBStreamReceiver("/cgi-bin/mpeg4.cgi", "mpeg4") {}
};

class CCNBMDReceiver : public CCamStreamReceiver {
 public:
  CCNBMDReceiver();
  ~CCNBMDReceiver() override;

  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long ID);

 private:
  void RunStream() override;
  void ReadSession() override;

  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
};

// The number after key in an event block: blanks and line ends may stand
// around the '='; the value ends at a blank, CR, LF, ';', '&' or the end.
// FALSE, ret untouched, when the key, its '=' or a number is missing.
BOOL CNBMDGetOptionsAsInt(const char* header, const char* opt, int& ret);
// The status one event block reports.
BOOL CNBMotionOfBlock(const char* block);
