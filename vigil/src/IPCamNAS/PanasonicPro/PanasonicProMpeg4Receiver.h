// CPanasonicProMpeg4Receiver takes a PanasonicPro camera's MPEG-4 stream as
// RTP to a local UDP port ("/cgi-bin/mpeg4?connect=start", the WV-NM100
// "/cgi-bin/mpeg4_conn?connect=PLAY"). Pictures end at the marker bit, or
// early when a packet starts the next picture; pictures go on from the
// second one that carries the stream headers (the first may be cut). Each
// datagram's header extension carries the camera's motion data. The newer
// series and the WV-NM100 get a keep-alive every 30 s.
//
// Local ports come from a counter of their own, shared by every camera.
//
// Threads: as CCamRtpReceiver; the motion areas belong to the driver, which
// writes them only while no receiver runs.
#pragma once

#include "IPCamNAS/CamKit/CamRtp.h"
#include "IPCamNAS/CamKit/CamRtpReceiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "IPCamNAS/PanasonicPro/PanasonicProVMD.h"

class CPanasonicProMpeg4Receiver : public CCamRtpReceiver {
 public:
  CPanasonicProMpeg4Receiver();
  ~CPanasonicProMpeg4Receiver() override;

  void SetModelSeries(int series) { m_ModelSeries = series; }
  void SetModelIsVideoServer(bool isVideoServer) { m_ModelIsVideoServer = isVideoServer; }
  void SetVMDArea(PanasonicProVMDArea* areas) { m_vmd.SetVMDArea(areas); }
  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer, a UDP port or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               DWORD uid, fnDataCallback fn, void* context, fnMotionCallback fnMD, long connID);

  // The counter of the family's MPEG-4 ports (one apart).
  static CCamPortCounter& Ports();

 protected:
  QvString StartRequest() const override;
  QvString StopRequest() const override;
  QvString KeepAliveRequest() const override;
  void BeginStream() override;
  bool TakeDatagram(BYTE* datagram, int length) override;

 private:
  const PANAPRO_LITE_MODEL_PARAM* Row() const { return kPanasonicProModels.At(m_ModelIndex); }
  bool NM100() const;

  DWORD m_UID;
  int m_ModelSeries;
  bool m_ModelIsVideoServer;
  QvString m_sCamIdx;
  CPanasonicProVMD m_vmd;
  // Worker only: the picture so far, header pictures seen, and whether the
  // picture began as one.
  int m_frameSize = 0;
  int m_headerCount = 0;
  bool m_ok = true;
};
