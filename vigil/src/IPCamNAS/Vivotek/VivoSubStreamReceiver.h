// CVivoSubStreamReceiver feeds the CIF and QCIF sub-streams of an
// 8000-series video server whose main stream is MPEG-4 or H.264: it fetches
// single JPEG pictures from the camera's snapshot page, one HTTP/1.0
// request per picture, at rates paced by picture size, and retries without
// end (a short pause after an error page, a longer one after any failure,
// a refused connection included).
//
// Threads: Connect and Disconnect on the owner's thread; the callbacks run
// on the receiver's thread with memory valid only during the call. After
// Disconnect returns no callback runs.
#pragma once

#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamReceiver.h"
#include "core/DataCallback.h"

class CVivoSubStreamReceiver : public CCamReceiver {
 public:
  CVivoSubStreamReceiver();
  ~CVivoSubStreamReceiver() override;

  // FALSE when the thread already exists, host or credentials do not end
  // within 128 bytes, or the bufferSize-byte buffer or the thread cannot be
  // had. Pictures of bufferSize bytes or more are dropped.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback cif, fnDataCallback qcif, void* context);
  // Stops the thread, closes the connection, frees the buffer; TRUE, FALSE
  // (assertion line) from the receiver's own callback.
  BOOL Disconnect();
  // The GetMsCount time of the last fetch.
  DWORD LastFrameTime() const { return m_dwLastFrameTime.load(); }

 protected:
  void RunStream() override;

 private:
  // Fetches one picture into the buffer; its length, or -1 on failure.
  int Fetch(const QvString& request);

  int m_ModelIndex;
  char m_HostIP[128];
  char m_Base64Auth[128];
  long m_Port;
  long m_Channel;
  std::atomic<DWORD> m_dwLastFrameTime;
  fnDataCallback m_SubStreamLowfn;
  fnDataCallback m_SubStreamMinfn;
  void* m_SubStreamcontext;
  CCamPictureBuffer m_buffer;
  CSocketHelper m_socket;
};
