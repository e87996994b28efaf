// The Toshiba stream receivers. Both open a session of the camera's stream
// CGI "/api/getstream.cgi" (a stream number drawn from the clock, nine
// fields of which the fifth to eighth choose video or audio) and read its
// multipart answer: a fixed status line, a fixed content-type text with a
// 32-character boundary, then parts of a boundary line, two header lines,
// an empty line, the data and CR LF.
//
// CToshibaMjpgReceiver hands every JPEG picture on and ends its stream at
// the first thing that is not as expected. CToshibaAudioReceiver hands on
// the 16-bit 8000 Hz samples of every WAV clip; it logs what is not as
// expected and reads on, and drops a clip that its buffer cannot hold or
// that is shorter than its header.
//
// Neither reconnects: a stream that ended leaves its worker idle until
// Disconnect, which stops the worker and then sends the camera the
// session's stop request on the same connection (when it is still open).
//
// Threads: Connect and Disconnect on the driver's thread; the callbacks on
// the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

constexpr int kToshibaWavHeader = 58;
constexpr int kToshibaClipBuffer = 16448;

// A stream number from min up to max - 1, drawn from the millisecond count.
int ToshibaStreamId(int min, int max);
// "GET /api/getstream.cgi?<id>&<id>&&&<mode>" with the credentials line
// when there are any.
QvString ToshibaStreamRequest(int id, const char* mode, const char* base64Auth);
// Reads the answer's head; false when any piece differs from what the
// camera sends (all pieces are read). boundaryLine gets "--", the boundary
// and CR LF.
bool ToshibaReadStreamHead(CCamStreamReader& reader, QvString* boundaryLine);

class CToshibaMjpgReceiver : public CCamStreamReceiver {
 public:
  CToshibaMjpgReceiver();
  ~CToshibaMjpgReceiver() override;

  // FALSE when running, for a host or credentials not terminated within
  // 128 bytes, or a picture buffer of bufferSize bytes that cannot be had.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context);
  BOOL Disconnect();
  int BufferSize() const { return m_buffer.Size(); }

 protected:
  void RunStream() override;

 private:
  fnDataCallback m_fn = nullptr;
  void* m_context = nullptr;
  int m_stream_id = 0;
};

class CToshibaAudioReceiver : public CCamStreamReceiver {
 public:
  explicit CToshibaAudioReceiver(int modelIndex);
  ~CToshibaAudioReceiver() override;

  void SetAddress(const char* host);
  void SetPort(DWORD port) { m_Port = static_cast<long>(port); }
  void SetBase64Auth(const char* auth);
  void RegisterAVDataCallBack(fnDataCallback fn, void* context);
  // TRUE; a second call while connected starts nothing more.
  BOOL Connect(int cameraIndex);
  BOOL Disconnect();

 protected:
  void RunStream() override;

 private:
  void Clip(int length);

  int m_CameraModelIndex;
  int m_iCamIdx = 0;
  std::atomic<bool> m_fConnected{false};
  int m_stream_id = 0;
  fnDataCallback m_AVFunc = nullptr;
  void* m_AVContext = nullptr;
};
