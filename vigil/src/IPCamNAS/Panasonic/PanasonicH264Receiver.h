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

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/CamKit/CamSupportThread.h"
#include "base/QvString_linux.h"
#include "core/DataCallback.h"

// The picture being assembled from RTP datagrams.
struct PanasonicH264Frame {
  int length = 0;    // bytes in the frame buffer
  int idrCount = 0;  // IDR units seen since the stream began (never falls)
};

enum PanasonicRtpResult {
  PANA_RTP_PART,      // taken (or dropped as too short); the picture goes on
  PANA_RTP_PICTURE,   // the marker ended a picture of frame.length bytes
  PANA_RTP_OVERFLOW   // the picture would not fit: the stream must end
};

// The largest picture the receiver assembles.
constexpr int kPanasonicH264FrameLimit = 0x1DFFFF;

// Adds one RTP datagram to the picture in buffer (bufferSize bytes). A
// datagram too short for its header (extension included) or an FU-A payload
// under 2 bytes is dropped. May rewrite the datagram's FU header in place.
PanasonicRtpResult PanasonicTakeRtp(BYTE* datagram, int length, BYTE* buffer, int bufferSize,
                                    PanasonicH264Frame& frame);

class CPanasonicH264Receiver : public CCamStreamReceiver {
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
  // Stops the keep-alive and the worker, asks the camera to stop (when
  // connected before) and frees everything. TRUE.
  BOOL Disconnect();
  // The local UDP port announced to the camera (after Connect).
  int MyPort() const { return m_myPort; }

  static void SupportThreadCallbackProc(void* lpParam);

 protected:
  void RunStream() override;

 private:
  // "mode" of the keep-alive and the stop path: h264 or h264_2.
  const char* Mode() const { return m_iStreamNo == 2 ? "h264_2" : "h264"; }
  QvString HostLine() const;

  DWORD m_UID;
  bool m_ModelIsVideoServer;
  QvString m_sCamIdx;
  int m_udp_sock;
  int m_myPort;
  int m_iStreamNo;
  fnDataCallback m_fn;
  void* m_context;
  fnMotionCallback m_fnMD;  // kept; motion comes from the poller
  long m_connID;
  CPanasonicSupportThread m_SupportThread;
};
