// STAND-IN for the live packet pool until the live streaming server is
// built: it keeps what the frame path gives it so tests can check it.
//
// CLivePacketPool keeps, per camera 0-8, the stream header (100-byte slot)
// and a bounded queue of the newest packets, each a new buffer holding the
// packet header and the payload, with a sequence number, the packet type,
// a sync flag (audio or I-frame), the recording status and a 64-bit time
// (the camera's running sum of video time_stamp deltas). An I-frame trims
// the queue to its newest 6 packets before it is appended; a full queue
// drops its oldest.
//
// Thread-safe: PutHeader, PutPacket and ClearPacketQueue run on receiver and
// monitor threads, the readers on any thread; everything is under m_cs.
// Readers return copies.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

// One queued live packet.
struct CLivePacket {
  DWORD sequence;
  WORD type;  // the header's packet_type
  BOOL sync;
  _RecordingStatus status;
  uint64_t time;
  BOOL isAudio;
  std::vector<BYTE> bytes;  // header bytes, then the payload
};

class CLivePacketPool {
 public:
  static constexpr int kHeaderSlot = 100;
  static constexpr size_t kMaxQueue = 256;
  // An I-frame trims the queue to this many packets.
  static constexpr size_t kKeepBeforeIFrame = 6;

  // Called under m_cs on every PutHeader and PutPacket (tests watch the
  // frame path's locks through it).
  typedef void (*PutProbe)(int camera, void* context);

  CLivePacketPool();
  ~CLivePacketPool();
  CLivePacketPool(const CLivePacketPool&) = delete;
  CLivePacketPool& operator=(const CLivePacketPool&) = delete;

  // A camera outside 0-8 writes an assertion line. A null header with
  // length 0 empties the slot; a longer header is cut to the slot.
  void PutHeader(int camera, BYTE* header, int length);
  void ClearPacketQueue(int ch);
  void PutPacket(int camera, BYTE* header, int headerLength, BYTE* payload, int payloadLength, BOOL isAudio,
                 _RecordingStatus status);

  // ---- Readers ------------------------------------------------------------
  std::vector<BYTE> GetHeader(int camera);
  std::vector<CLivePacket> GetPackets(int camera);
  // Packets put since construction, including those dropped since.
  DWORD PutCount(int camera);
  // TRUE while another thread holds the pool's lock.
  BOOL IsLocked() { return !m_cs.Lockable(); }
  void SetPutProbe(PutProbe probe, void* context);

 private:
  CQvCritSec m_cs;
  // Guarded by m_cs.
  BYTE m_header[MAX_NUM_OF_IPCAM][kHeaderSlot];
  int m_headerLength[MAX_NUM_OF_IPCAM];
  std::deque<CLivePacket> m_queue[MAX_NUM_OF_IPCAM];
  DWORD m_sequence[MAX_NUM_OF_IPCAM];
  uint64_t m_videoTime[MAX_NUM_OF_IPCAM];
  PutProbe m_probe;
  void* m_probeContext;
};
