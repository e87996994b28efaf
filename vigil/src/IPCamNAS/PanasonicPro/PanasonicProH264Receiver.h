// CPanasonicProH264Receiver takes a PanasonicPro camera's H.264 stream as
// RTP to a local UDP port ("/cgi-bin/h264?connect=start"), rebuilds Annex B
// access units (one per marker bit) and hands them on from the one that
// holds the second IDR unit. Each datagram's header extension carries the
// camera's motion data. A keep-alive goes out every 30 s.
//
// Local ports come from the process-wide counter the Panasonic family's
// H.264 receiver uses too.
//
// Threads: as CCamRtpReceiver; the motion areas belong to the driver, which
// writes them only while no receiver runs.
#pragma once

#include "IPCamNAS/CamKit/CamRtp.h"
#include "IPCamNAS/CamKit/CamRtpReceiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProVMD.h"

class CPanasonicProH264Receiver : public CCamRtpReceiver {
 public:
  CPanasonicProH264Receiver();
  ~CPanasonicProH264Receiver() override;

  // Kept; the requests are the same for every series.
  void SetModelSeries(int series) { m_ModelSeries = series; }
  void SetModelIsVideoServer(bool isVideoServer) { m_ModelIsVideoServer = isVideoServer; }
  void SetVMDArea(PanasonicProVMDArea* areas) { m_vmd.SetVMDArea(areas); }
  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer, a UDP port or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               DWORD uid, fnDataCallback fn, void* context, fnMotionCallback fnMD, long connID);

 protected:
  QvString StartRequest() const override { return Request("h264", "start"); }
  QvString StopRequest() const override { return Request("h264", "stop"); }
  QvString KeepAliveRequest() const override;
  void BeginStream() override { m_frame = CamH264Frame(); }
  bool TakeDatagram(BYTE* datagram, int length) override;

 private:
  QvString Request(const char* path, const char* what) const;

  DWORD m_UID;
  int m_ModelSeries;
  bool m_ModelIsVideoServer;
  QvString m_sCamIdx;
  CPanasonicProVMD m_vmd;
  CamH264Frame m_frame;  // worker only
};
