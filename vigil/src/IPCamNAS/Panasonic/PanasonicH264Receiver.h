// CPanasonicH264Receiver takes a Panasonic camera's H.264 stream as RTP over
// UDP. Connect binds a local port from the process-wide Panasonic port
// counter; the worker asks the camera ("/cgi-bin/h264?connect=start") to
// send RTP there, assembles each picture (marker bit) into Annex B units
// with four-byte start codes, FU-A fragments joined under their rebuilt NAL
// header, and hands the pictures on from the one that holds the second IDR
// unit. A support thread asks "/cgi-bin/keep_alive" every 30 s; Disconnect
// asks "connect=stop". Only datagrams from the camera's address are taken.
//
// After a failure (no camera, a picture too long) the worker idles until
// disconnected; a silent camera only keeps it waiting: the camera monitor
// reconnects.
//
// Threads: the settings, Connect and Disconnect on the driver's thread; the
// frame callback on the worker; the keep-alive on the support thread, which
// reads only what Connect set.
#pragma once

#include "IPCamNAS/CamKit/CamRtp.h"
#include "IPCamNAS/CamKit/CamRtpReceiver.h"
#include "base/QvString_linux.h"
#include "core/DataCallback.h"

class CPanasonicH264Receiver : public CCamRtpReceiver {
 public:
  CPanasonicH264Receiver();
  ~CPanasonicH264Receiver() override;

  void SetModelIsVideoServer(bool isVideoServer) { m_ModelIsVideoServer = isVideoServer; }
  // 1 or 2: the camera stream asked for.
  void SetStreamNo(int streamNo) { m_iStreamNo = streamNo; }
  int StreamNo() const { return m_iStreamNo; }
  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer, a UDP port or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               DWORD uid, fnDataCallback fn, void* context, fnMotionCallback fnMD, long connID);

 protected:
  QvString StartRequest() const override;
  QvString StopRequest() const override;
  QvString KeepAliveRequest() const override;
  void BeginStream() override { m_frame = CamH264Frame(); }
  bool TakeDatagram(BYTE* datagram, int length) override;

 private:
  // "mode" of the keep-alive and the stop path: h264 or h264_2.
  const char* Mode() const { return m_iStreamNo == 2 ? "h264_2" : "h264"; }

  DWORD m_UID;
  bool m_ModelIsVideoServer;
  QvString m_sCamIdx;
  int m_iStreamNo;
  fnMotionCallback m_fnMD;  // kept; motion comes from the poller
  long m_connID;
  CamH264Frame m_frame;  // worker only
};
