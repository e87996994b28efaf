// CStarDotSubStreamReceiver reads the camera's thumbnail JPEG stream
// ("/nph-mjpeg.cgi?thumb&fps=<rate>") and feeds the two sub-streams: every
// picture to the minimum callback, every third (the 1st, 4th, 7th ...) to
// the low callback. No pacing of its own: the camera's rate sets it. The
// first failure ends it; a part without a usable length ends the
// connection, one over 8,191,999 bytes is read and dropped.
//
// Threads: Connect and Disconnect on the driver's thread; callbacks on the
// worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CStarDotSubStreamReceiver : public CCamStreamReceiver {
 public:
  CStarDotSubStreamReceiver();
  ~CStarDotSubStreamReceiver() override;

  BOOL Connect(int iFrameRate, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback min_fn, fnDataCallback low_fn, LPVOID context);

 private:
  void RunStream() override;

  int m_iFrameRate = 5;
  fnDataCallback m_min_fn = nullptr;
  fnDataCallback m_low_fn = nullptr;
  LPVOID m_context = nullptr;
};
