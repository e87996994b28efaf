// RTP over UDP as the Panasonic families' cameras send it to a port an HTTP
// request announces: the datagram's payload and header extension, Annex B
// assembly of H.264 pictures, and the counters that hand out local ports.
#pragma once

#include <functional>

#include "base/Types.h"
#include "base/wxutil_linux.h"

// The parts of one datagram.
struct CamRtpPacket {
  BYTE* payload = nullptr;
  int payloadLength = 0;
  // The extension's words behind its four-byte header; null without one.
  const BYTE* extension = nullptr;
  int extensionLength = 0;
  bool marker = false;
};

// False for a datagram without payload behind its 12-byte header and the
// extension it announces (such a datagram is dropped).
bool CamRtpParse(BYTE* datagram, int length, CamRtpPacket* packet);

// The largest picture the RTP receivers assemble.
constexpr int kCamRtpFrameLimit = 0x1DFFFF;

// The H.264 picture being assembled.
struct CamH264Frame {
  int length = 0;    // bytes in the frame buffer
  int idrCount = 0;  // IDR units begun since the stream began (never falls)
};

enum CamRtpResult {
  CAM_RTP_PART,     // taken (or dropped as too short); the picture goes on
  CAM_RTP_PICTURE,  // the marker ended a picture of frame.length bytes
  CAM_RTP_OVERFLOW  // the picture would not fit: the stream must end
};

// Adds one packet to the picture in buffer (bufferSize bytes, at most
// kCamRtpFrameLimit used): parameter sets, SEI and delimiters and units
// with NRI bits get a four-byte start code; an FU-A start fragment gets one
// and the unit header rebuilt from the indicator's F and NRI bits and the
// fragment's type; other fragments add their data. An FU-A payload under 2
// bytes is dropped. May rewrite the packet's FU header in place.
CamRtpResult CamRtpTakeH264(CamRtpPacket& packet, BYTE* buffer, int bufferSize, CamH264Frame& frame);
// Parse and take; a datagram too short is dropped (CAM_RTP_PART).
CamRtpResult CamRtpTakeH264Datagram(BYTE* datagram, int length, BYTE* buffer, int bufferSize, CamH264Frame& frame);

// A process-wide counter of local UDP ports: on first use 10000 plus the
// recorder's clock modulo 4096, then step further on each port taken, back
// to 10000 after 65535 so the port announced is the port bound.
//
// Threads: any; Bind holds the counter's lock while it binds.
class CCamPortCounter {
 public:
  explicit CCamPortCounter(int step = 1) : m_step(step) {}
  // Takes ports until bind accepts one (ports taken elsewhere are passed
  // over, and every port tried is used up); -1 when no port of the range
  // was accepted.
  int Bind(const std::function<bool(int)>& bind);
  // For tests: the next port to be taken (0 before first use).
  int Next();
  void SetNext(int port);

 private:
  const int m_step;
  CQvCritSec m_lock;
  int m_next GUARDED_BY(m_lock) = 0;
};
