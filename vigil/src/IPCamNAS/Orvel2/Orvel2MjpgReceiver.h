// COrvel2MjpgReceiver reads an Orvel2 camera's MJPEG stream
// ("/video/mjpg.cgi?profileid=N", multipart): header blocks are passed over
// until one names "Content-Type: image/jpeg"; its "Content-Length:" bytes
// are the picture, handed to the frame callback. With a second callback set,
// the first of every three pictures also goes to it (the sub-stream), without
// a copy. A 20 ms pause follows each picture.
//
// A failure (no connection, a header block over 2048 bytes, a silent or
// closed camera, a JPEG part without Content-Length) ends the reading; the
// receiver idles until disconnected. A picture over 8,191,999 bytes is read
// and dropped.
//
// Threads: Connect/Disconnect on the driver's thread;
// RegisterSubStreamMinDataCallBack from any thread; callbacks on the worker.
#pragma once

#include "IPCamNAS/Orvel2/Orvel2StreamReceiver.h"

constexpr uint32_t kOrvel2MaxPicture = 8191999;

class COrvel2MjpgReceiver : public COrvel2StreamReceiver {
 public:
  COrvel2MjpgReceiver();
  ~COrvel2MjpgReceiver() override;

  // FALSE when running, for unterminated host or credentials, a buffer size
  // that is not positive, or when buffer or thread cannot be had.
  BOOL Connect(int modelIndex, int profileId, const char* host, const char* base64Auth, long port, long channel,
               long bufferSize, fnDataCallback fn, LPVOID context);
  // Sets (null: clears) the second callback.
  void RegisterSubStreamMinDataCallBack(fnDataCallback fn) { m_SubStreamMinfn = fn; }
  void SetH264Series(int flag) { m_iH264Series = flag; }

 protected:
  void RunStream() override;

 private:
  int m_iProfileID;
  int m_iH264Series;
  std::atomic<fnDataCallback> m_SubStreamMinfn;
};
