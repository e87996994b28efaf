// CArecontH264Receiver pulls H.264 access units from an Arecont camera and
// hands each to its callback. Roads, by m_Protocol:
// - UDP (TFTP): one "h264?..." read request per access unit, asking for an
//   I-frame until every sensor sent one; parameter sets and delimiters are
//   rebuilt from the last packet. In shared mode a sensor's pictures are
//   delivered only after its first I-frame.
// - HTTP: the multipart stream "/h264stream"; a camera that gives no part
//   head there is asked one access unit per request on "/h264f" instead
//   (every 16th request an I-frame). Trailing zero bytes of an access unit
//   become a start code and an access unit delimiter.
// An access unit may not pass 16,777,215 bytes: a larger one is dropped
// (and on the per-request road the next request asks for an I-frame).
//
// Threads: see CArecontReceiver; ResetGotIFrame from the shared manager's
// thread while the worker runs.
#pragma once

#include <atomic>

#include "IPCamNAS/Arecont/ArecontReceiver.h"

class CArecontH264Receiver : public CArecontReceiver {
 public:
  static constexpr int kMaxAccessUnit = 0xFFFFFF;

  CArecontH264Receiver() = default;
  ~CArecontH264Receiver() override;

  // As the MJPEG receiver's main-stream Connect.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum, long channel,
               long bufferSize, fnDataCallback fn, LPVOID context);
  // Shared use: four requests per sensor period (assertion line outside
  // shared mode).
  void SetSharedParam(int framerate);
  // camIndx from 0; outside 0 .. sensors - 1 nothing.
  void ResetGotIFrame(int camIndx);
  void ResetAllGotIFrame();
  BOOL AllGotIFrame() const;

  // The access unit's trailing zeros (when its last four bytes are zero)
  // rewritten to 00 00 01 09 10, never walking back past its start; the
  // new length. REQUIRES: data holds length + 5 bytes.
  static int RewriteEnd(BYTE* data, int length);

 private:
  void RunStream() override;
  void RunTftp();
  void RunStreamRoad();
  void RunPerFrameRoad();

  std::atomic<BOOL> m_bGotIFrame[16] = {};
};
