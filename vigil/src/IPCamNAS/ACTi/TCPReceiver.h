// CTcpReceiver pulls the media records of an ACTi camera's TCP 2.0 stream
// and hands them to the registered callback: a video record (types 1, 4, 5)
// whole, its 44-byte frame block in front, with isAudio FALSE; an audio
// record (type 2) without its header (28 bytes plus its byte 6), with isAudio
// TRUE; other types are dropped. Records are read into one 1,966,080-byte
// buffer and handed on in place.
//
// A failed read (or a record longer than the buffer) ends the session; the
// worker then pauses failurePauseMs between looks, watching for a stop, and
// the camera monitor's supervision reconnects the camera.
//
// Threads: SetMediaConfig, RegisterVideoDataCallBack, Connect,
// StartStreaming, StopStreaming and Disconnect on the driver's thread; the
// callback runs on the worker. StopStreaming shuts the socket down before it
// waits for the worker, so a read in progress ends at once.
#pragma once

#include <vector>

#include "IPCamNAS/ACTi/XADP.h"
#include "IPCamNAS/CamKit/CamReceiver.h"

typedef void (*fnVideoDataCallBackProc)(BYTE* data, int length, BOOL isAudio, LPVOID context);

constexpr int kACTiImageBufferSize = 0x1E0000;

class CTcpReceiver : public CCamReceiver {
 public:
  CTcpReceiver();
  ~CTcpReceiver() override;

  void SetMediaConfig(const MEDIA_CONNECTION_CONFIG* config) { m_pATCP.SetMediaConfig(config); }
  void RegisterVideoDataCallBack(fnVideoDataCallBackProc fn, LPVOID context);
  BOOL Connect() { return m_pATCP.Connect(); }
  // Logs in and starts the worker.
  BOOL StartStreaming();
  BOOL StopStreaming();
  BOOL Disconnect();

 private:
  void RunStream() override;
  // Hands one record on.
  void Dispatch(int type, int length);

  XADP m_pATCP;
  std::vector<BYTE> m_ImageBuffer;
  fnVideoDataCallBackProc m_VideoFunc = nullptr;
  LPVOID m_VideoContext = nullptr;
};
