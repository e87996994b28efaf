// CMobotixSubStreamReceiver takes one of a Mobotix camera's small preview
// streams (the camera scales its full-JPEG stream: 160x120 at 2 frames a
// second for QCIF, 320x240 at 3 for CIF) and hands every JPEG image to the
// sub-stream callback. Images are found by their start and end markers
// alone; the multipart heads between them are skipped with the bytes
// around them.
//
// After a failure (or a stream without an image end that fills 16 MiB) the
// receiver idles until it is stopped: the monitor's sub-stream supervision
// restarts it.
//
// Threads: Connect and Disconnect on the driver's thread; the callback on
// the worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CMobotixSubStreamReceiver : public CCamStreamReceiver {
 public:
  static constexpr uint32_t kBufferLimit = 16777215;

  CMobotixSubStreamReceiver();
  ~CMobotixSubStreamReceiver() override;

  BOOL Connect(int iFrameRate, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               const char* pImgRes, fnDataCallback fn, LPVOID context);

 private:
  void RunStream() override;

  int m_iFrameRate = 5;
  char m_ImgRes[32] = "";
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
};
