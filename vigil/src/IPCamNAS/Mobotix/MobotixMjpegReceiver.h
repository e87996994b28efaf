// CMobotixMjpegReceiver takes a Mobotix camera's main stream: the
// multipart full-JPEG stream, or the MxPEG stream whose parts carry an audio
// block behind the picture (an APP13 segment after the end of image) and
// the states of the camera's inputs in the picture's header tags (between
// "M1IMG" and "MXM", "INA=0" meaning input 1 on). Pictures and audio go to
// the frame callback, input states to the I/O callback.
//
// A part longer than the 8 MiB cap is read and dropped. After a failure the
// receiver idles until it is stopped: the camera monitor's supervision
// reconnects.
//
// Threads: Connect, Disconnect and RegisterIOStatusCallBack on the driver's
// thread; callbacks on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"
#include "core/IPCamConstLite.h"

// What one part holds.
struct MobotixPart {
  int videoLength = 0;      // through the end of image, or the whole part
  int audioOffset = 0;      // the audio block behind the picture ...
  int audioLength = 0;      // ... 0 when none
  bool scanSeen = false;    // a start of scan: the part carries a picture
  bool endFound = false;    // an end of image after the scan
  bool inputsSeen = false;  // the header named input states
  DWORD inputs = 0;         // input n in bit n-1
};

// Takes a part of length bytes apart for a camera with inputNum inputs.
MobotixPart MobotixTakePartApart(const BYTE* part, int length, int inputNum);

class CMobotixMjpegReceiver : public CCamStreamReceiver {
 public:
  CMobotixMjpegReceiver();
  ~CMobotixMjpegReceiver() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context);
  void SetDOStatus(DWORD status) { m_dwDOStatus = status; }
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize, fnDataCallback fn,
               LPVOID context, BOOL bIsMxpeg, BOOL bEnableAudio, int inputNum, int outputNum);

  // The request line and head for a stream kind.
  static QvString StreamRequest(bool mxpeg, bool audio, const char* base64Auth);

 private:
  void RunStream() override;
  void Deliver(int length);

  eCompressType m_eCompressType = COMPRESS_MJPEG;
  BOOL m_bEnableAudio = FALSE;
  int m_InputNum = 0;
  int m_OutputNum = 0;
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  fnIOStatusCallBackProc m_IOStatusFunc = nullptr;
  LPVOID m_IOStatusContext = nullptr;
  DWORD m_dwDOStatus = 0;
};
