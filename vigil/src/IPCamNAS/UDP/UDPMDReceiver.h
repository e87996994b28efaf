// CUDPMDReceiver holds a UDP camera's metadata stream open (a POST to
// "/nvc-cgi/viewer/avstream.cgi" asking for "meta") and turns its motion
// packets into motion on and off.
//
// The stream is binary frames carried in CR LF lines: each line of at least
// four bytes is appended to an accumulation buffer without its line end. A
// frame starts with its leading part (its length N in byte 0, the mark A9 CA
// at bytes 4 and 5); the packet is the L + 32 bytes from N on, L being the
// little-endian word at N + 12. A packet of kind 'D' (byte 4) carries S
// (byte 40) and S - 4 bytes of motion bits from byte 64: any non-zero byte
// is motion. S must fit the model's picture (one bit per 16-by-16 block,
// plus 4) and be below L, else the packet is dropped. The callback hears
// only changes; the last state survives reconnects.
//
// The buffer is bounded (kBufferLimit): a camera that sends lines without
// frame marks cannot grow it; when the bound is passed the buffer is dropped
// and lines are dropped until one starts a frame.
//
// Without data for eventWaitMs the receiver just waits on. A broken stream,
// a head over 2048 bytes or a line over 4096 bytes ends the session; the
// next connect comes at least reconnectSpacingMs after the previous one.
//
// Threads: Connect and Disconnect on the owner's thread; the callback and
// the parser on the worker.
#pragma once

#include <string>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

// The metadata frames of one stream, a line at a time.
class CUDPMetadataParser {
 public:
  static constexpr size_t kBufferLimit = 65536;

  CUDPMetadataParser(int maxWidth, int maxHeight) : m_maxWidth(maxWidth), m_maxHeight(maxHeight) {}

  // Takes one line without its CR LF. Returns TRUE with the state in
  // *motion when a motion packet gave one; *motion holds the previous state
  // when the packet had no bits to look at.
  bool AddLine(const std::string& line, BOOL previous, BOOL* motion);
  // A new connection: nothing carried over.
  void Reset() {
    m_buffer.clear();
    m_dropping = m_repaired = false;
  }
  size_t Buffered() const { return m_buffer.size(); }

  // S fits the picture: above 0 and at most (w / 16) * (h / 16) / 8 + 4.
  static bool IsValidLen(int size, int maxWidth, int maxHeight);

 private:
  int m_maxWidth, m_maxHeight;
  std::string m_buffer;
  bool m_dropping = false;  // the bound was passed: waiting for a frame mark
  bool m_repaired = false;  // the current frame got its two missing bytes
};

class CUDPMDReceiver : public CCamStreamReceiver {
 public:
  CUDPMDReceiver();
  ~CUDPMDReceiver() override;

  // FALSE when running or for a host not terminated within 128 bytes; the
  // last motion state is kept.
  BOOL Connect(const char* hostIP, long port, long channel, fnMotionCallback fn, long ID, int width, int height);

  // The request, byte for byte as the camera takes it.
  static QvString MetaRequest(const char* host);

 private:
  void RunStream() override;
  void ReadSession() override;

  int m_MaxWidth = 0;
  int m_MaxHeight = 0;
  BOOL m_bLastMotionStatus = FALSE;  // worker only while it runs
  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
};
