// The PanasonicPro driver's HTTP receivers.
//
// CPanasonicProMjpgReceiver pulls Motion JPEG from a PanasonicPro camera:
// the model's series picks the start and stop requests ("/cgi-bin/push" on
// the old series, "/cgi-bin/jpeg" on the newer ones), the WV-NM100 is polled
// for single pictures instead. Each picture's first JPEG comment segment
// carries the camera's motion data. Every picture goes to the frame
// callback and to the sub-stream callbacks (the second every third
// picture). The newer series get a keep-alive every 30 s.
//
// After a failure the receiver idles until disconnected: the camera monitor
// reconnects the camera.
//
// Threads: SetParameters, SetVMDArea, Connect and Disconnect on the
// driver's thread; callbacks on the worker, with memory valid only during
// the call; the keep-alive on its own thread reads only the connection
// settings.
#pragma once

#include <atomic>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/CamKit/CamSupportThread.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "IPCamNAS/PanasonicPro/PanasonicProVMD.h"
#include "base/QvString_linux.h"
#include "core/DataCallback.h"

constexpr uint32_t kPanasonicProMaxPicture = kCamCap8M;

class CPanasonicProMjpgReceiver : public CCamStreamReceiver {
 public:
  CPanasonicProMjpgReceiver();
  ~CPanasonicProMjpgReceiver() override;

  // Resolution and quality keep 31 characters. The frame-rate text also
  // sets the WV-NM100's polling rate ("Fast" 30, "Middle" 15, "Slow" 7,
  // "VerySlow" 1 a second, else 7).
  void SetParameters(const QvString& sFramerate, const char* sResolution, const char* sQuality, DWORD dwUID);
  void SetVMDArea(PanasonicProVMDArea* areas) { m_vmd.SetVMDArea(areas); }
  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context, fnMotionCallback fnMD, long connID, fnDataCallback subStreamLowFn,
               fnDataCallback subStreamMinFn);
  // Sends the series' stop request (no answer read), then stops. TRUE.
  BOOL Disconnect();
  static void SupportThreadCallbackProc(void* lpParam);

  // For tests.
  DWORD FrameRateNM100() const { return m_FrameRateNM100; }
  int BufferSize() const { return m_bufferSize.load(); }

 protected:
  void RunStream() override;

 private:
  const PANAPRO_LITE_MODEL_PARAM* Row() const { return kPanasonicProModels.At(m_ModelIndex); }
  bool NewSeries() const;
  // The request line(s) with the credentials line when there are any and
  // the final empty line.
  QvString Finish(const QvString& lines) const;
  // Worker: one line through CR LF.
  QvString ReadLine();
  // Worker: lines up to and including the empty one.
  QvString ReadHead();
  // Worker: the picture of length bytes into the buffer; false when the
  // length is out of bounds or the buffer cannot grow for it.
  bool ReadPicture(int length);
  void Stream(bool oldSeries, bool lineAfterPicture);
  void PollNM100();

  fnDataCallback m_fn;
  fnDataCallback m_SubStreamLowfn;
  fnDataCallback m_SubStreamMinfn;
  void* m_context;
  CPanasonicProVMD m_vmd;
  char m_sResolution[32];
  char m_sQuality[32];
  QvString m_sFramerate;
  DWORD m_FrameRateNM100;
  DWORD m_UID;
  std::atomic<int> m_bufferSize{0};
  CPanasonicSupportThread m_SupportThread;
};
