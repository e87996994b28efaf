// CArecontMjpegReceiver pulls JPEG pictures from an Arecont camera and
// hands each whole picture to its callback. Two roads, by m_Protocol:
// - UDP (TFTP): one "image?..." read request per picture, the JPEG header
//   rebuilt from its last packet, paced to m_Framerate; the motion flag of
//   the last packet goes to the motion callback (or, in shared mode, to the
//   shared callback with the picture's sensor).
// - HTTP: a multipart stream from "/mjpeg" ("/mjpeg<sensor>" on
//   multi-sensor models) whose parts all start with the first part's head.
// With an image-size text ("320x240", the sub-stream use) the pictures feed
// two callbacks at reduced rates.
//
// The receiver never reconnects by itself: a failed road idles until
// Disconnect (the monitor's supervision reconnects the camera).
//
// Threads: see CArecontReceiver.
#pragma once

#include "IPCamNAS/Arecont/ArecontReceiver.h"

class CArecontMjpegReceiver : public CArecontReceiver {
 public:
  CArecontMjpegReceiver() = default;
  ~CArecontMjpegReceiver() override;

  // FALSE when running, for a host or credentials without a NUL within 128
  // bytes, or when the buffer cannot be had; else starts the worker.
  // pImgRes may be null (no sub-stream use).
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum, long channel,
               long bufferSize, fnDataCallback fn, const char* pImgRes, LPVOID context);
  // The main-stream form: no second callback, no image-size text.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum, long channel,
               long bufferSize, fnDataCallback fn, LPVOID context);
  // The sub-stream form: cifFn is the first callback, qcifFn the second.
  BOOL ConnectEx(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum, long channel,
                 long bufferSize, const char* imgRes, fnDataCallback cifFn, LPVOID cifContext, fnDataCallback qcifFn,
                 LPVOID qcifContext);
  // Shared use: the camera is asked for four pictures per sensor period.
  // A rate of 0 or less becomes 5 (assertion line); outside shared mode an
  // assertion line too, the rate set all the same.
  void SetSharedParam(int framerate);

 private:
  void RunStream() override;
  void RunTftp();
  void RunHttp();
  bool SubStreamUse() const { return m_ImgRes[0] != '\0'; }

  fnDataCallback m_fn2 = nullptr;
  LPVOID m_context2 = nullptr;
  char m_ImgRes[32] = "";
};
