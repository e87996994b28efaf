// CPanasonicProAudioReceiver receives a PanasonicPro camera's G.726 audio
// and hands on each block as audio. With MJPEG video the audio comes as a
// multipart HTTP stream ("/cgi-bin/audio?connect=start&protocol=http");
// with MPEG-4 or H.264 video as RTP to a local UDP port the start request
// announces, while the start request's connection stays open. Start
// requests go to the newer series only.
//
// Unlike the video receivers it reconnects by itself: after a failure it
// sends the stop request, takes a new UDP port for RTP and tries again, at
// most one attempt per reconnect spacing of the timing table (20 s). A
// keep-alive goes out every 30 s on the newer series.
//
// Threads: Connect and Disconnect on the driver's thread; the callback on
// the worker; the keep-alive on its own thread reads only the connection
// settings. The port counter is shared by every camera under its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/CamKit/CamSupportThread.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "core/DataCallback.h"

class CPanasonicProAudioReceiver : public CCamStreamReceiver {
 public:
  CPanasonicProAudioReceiver();
  ~CPanasonicProAudioReceiver() override;

  // FALSE for a channel above 1 of the WJ video servers (audio on their
  // first input only), when running, for unterminated texts, or when the
  // buffer, the UDP socket or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               long modelSeries, long uid, eCompressType compType, fnDataCallback fn, void* context);
  // Stops the worker, then sends the stop request. TRUE.
  BOOL Disconnect();
  static void SupportThreadCallbackProc(void* lpParam);

  // Takes ports from the shared counter (from 10000 + a start picked by
  // the clock, two apart, back to 10000 after 65535) until bind accepts
  // one; -1 when no port of the range did. Taken ports advance the counter
  // too.
  static int BindClientPort(const std::function<bool(int)>& bind);

  // For tests.
  int LocalPort() const { return m_myPort.load(); }
  int BufferSize() const { return m_bufferSize.load(); }

 protected:
  void RunStream() override;

 private:
  bool NewSeries() const {
    return m_ModelSeries == PanasonicPro_Series_WV_New || m_ModelSeries == PanasonicPro_Series_WV_NewEx;
  }
  bool Rtp() const { return m_CompressType != COMPRESS_MJPEG; }
  QvString Request(const char* what) const;
  // A new UDP socket on a new port; false without one.
  bool OpenUdp();
  void CloseUdp();
  void SendStop();
  // One block into the buffer; false when the stream failed.
  bool RecvAudioDataViaHttp(int& recvBytes);
  bool RecvAudioDataViaRTP(int& recvBytes);

  fnDataCallback m_fn;
  void* m_context;
  long m_ModelSeries;
  DWORD m_uid;
  eCompressType m_CompressType;
  uint32_t m_camera;  // the camera's address, the only sender taken
  std::atomic<int> m_udp_sock{-1};
  std::atomic<int> m_myPort{0};
  std::atomic<int> m_bufferSize{0};
  CPanasonicSupportThread m_SupportThread;
};
