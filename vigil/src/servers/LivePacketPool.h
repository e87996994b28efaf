// CLivePacketPool keeps, for each of the nine cameras, the newest packets of
// one live stream, the camera's stream header and the numbering of its
// packets. The frame path puts every packet in on the camera's receiver
// thread; each viewer's sender takes its next packet out by sequence number.
//
// A queued packet's bytes are immutable and shared: a reader gets the packet
// record and a reference to the same bytes, so one frame fanned out to many
// viewers costs one copy (when it is queued), and the pool's lock is held
// only to pick the packet. A sender that must change bytes (the status tag)
// changes its own copy of the 12-byte packet header.
//
// The copy goes into a buffer an earlier packet of the camera used, once no
// queue and no reader holds that packet any more: a fresh heap block for each
// picture cost page faults and heap trimming worth more than the copy. At
// most kSpareBuffers such buffers wait per camera, and a buffer is taken only
// for a packet that fills two thirds of it or more, so the memory stays
// within half again what the queues and readers hold, besides the spares.
//
// A camera nobody reads costs no copy per packet, once the pool knows its
// readers (SetReadersRegister): without a reader the camera keeps only what
// a reader that comes now starts from at once, its newest key picture's
// start and the packets after it while the queue bound still holds that
// start, so the next reader's first picture comes as soon as it would with
// every packet kept. The main stream's copy is the record store's as well
// (PutPacket's shared): the pool keeps a reference to the store's block
// where it keeps the packet at all, and the packet is copied once.
//
// Thread-safe: every operation may run on any thread. m_CritSec, one lock
// for the nine cameras, guards the queues, the numbering, the timelines and
// the header slots; nothing else is locked while it is held. The frame path
// holds the camera's data lock when it calls PutPacket, so the order is the
// camera's data lock, then m_CritSec. The spare buffers have a lock of their
// own, never taken with m_CritSec held: packets let go of their bytes after
// it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/FrameSinks.h"
#include "core/IPCamConstLite.h"

// One queued packet: the 12-byte packet header (and whatever codec
// configuration the driver put behind it) followed by the payload; for a
// header packet, the stream header alone.
class H264Packet {
 public:
  H264Packet();

  const BYTE* GetBuffer() const { return m_bytes ? m_bytes->data() : nullptr; }
  DWORD GetBufferLen() const { return nLength; }
  // dst gets every field and a reference to the same immutable bytes.
  void Assign(H264Packet* dst) const;
  // dst gets every field and the bytes; this packet keeps none.
  void Delegate(H264Packet* dst);
  BOOL DropBFrame(DWORD) { return TRUE; }
  // A key frame, or the first slice of a key picture sent as several: where
  // a reader may start. The later slices of that picture are key frames by
  // their type but continue it.
  bool StartsKeyPicture() const { return m_startsKey; }

  // Sets the bytes (copied) and nLength.
  void SetBytes(const BYTE* header, int headerLength, const BYTE* payload, int payloadLength);

  DWORD nLength;
  DWORD64 dwTimestamp;  // ms on the camera's stream timeline
  bool bSyncPoint;      // key frames and audio
  bool bAutoDelete;     // the packet holds its bytes
  WORD packetType;      // kPACKET_TYPE_HEADER for a header packet
  DWORD seq;
  RECORDING_STATUS eRecordingStatus;

 private:
  friend class CLivePacketPool;
  PacketBytes m_bytes;
  bool m_startsKey = false;
};

// Told of every packet and header put for a camera, on the putting thread
// after the pool's lock is released. Must not block nor call into the pool.
class CLivePutListener {
 public:
  virtual void OnLivePut(int port) = 0;

 protected:
  ~CLivePutListener() = default;
};

// Key frames are I-frames, plain or flipped.
inline bool IsKeyFramePacketType(WORD type) { return type == kPACKET_TYPE_I || type == kPACKET_TYPE_I_FLIPPED; }

class CLivePacketPool {
 public:
  static constexpr int kHeaderSlot = 100;
  static constexpr int kDefaultQueueLength = 25;
  // A key picture's start trims the queue to this many older packets.
  static constexpr size_t kKeepBeforeKeyFrame = 6;
  // Packet buffers kept for reuse, per camera.
  static constexpr int kSpareBuffers = 4;

  // Called under m_CritSec on every PutHeader and PutPacket (tests watch the
  // frame path's locks through it).
  typedef void (*PutProbe)(int camera, void* context);

  CLivePacketPool();
  virtual ~CLivePacketPool();
  CLivePacketPool(const CLivePacketPool&) = delete;
  CLivePacketPool& operator=(const CLivePacketPool&) = delete;

  // 4..1024 is stored (TRUE); anything else changes nothing (FALSE).
  BOOL SetMaxPacketQueueLength(int length);

  // Queues a copy of one packet (header bytes, then payload) with the
  // camera's next sequence number; for a camera nobody reads only while a
  // new reader would start from it (above). A key frame that follows a key
  // frame and whose payload is an H.264 slice of a later macroblock
  // continues that picture: it neither trims the queue nor is a place to
  // start or jump to. With shared, the copy is made whether queued or not
  // and shared there (the record store holds the same block): one copy of
  // the packet for both. A port outside 0-8 writes an assertion line and
  // does nothing (shared stays empty).
  void PutPacket(int port, BYTE* pPacketHeader, int nPacketHeaderSize, BYTE* lpBuffer, int nLength, BOOL isAudio,
                 RECORDING_STATUS eRecordingStatus, PacketBytes* shared = nullptr);
  // Stores the camera's stream header, cut to the 100-byte slot; a null
  // header or a length of 0 removes it.
  void PutHeader(int port, BYTE* lpHeader, int nLength);
  // Copies the header into lpHeader (100 bytes) and its length into
  // nLength; FALSE, nLength untouched, when none is stored or the port is
  // not a camera.
  BOOL GetHeader(int port, BYTE* lpHeader, int& nLength);
  // The reader's next packet after the one it took last (time and number).
  // A first read starts at a key picture's start among the two newest
  // packets; a reader left behind by three packets or more jumps to the
  // newest key picture's start it has not had, and one whose next packets
  // were dropped gets nothing but a key picture's start; a first read is
  // told by firstRead, or when that is -1 by a time of 0 (which a camera's
  // first packets also carry, so readers that know should say). With
  // pHeader (the reader's 100-byte copy of the header it sent) a changed
  // stream header comes first as a header packet. With pMore, whether
  // newer packets than the one given are queued already.
  BOOL GetPacket(int port, DWORD64 dwTimestamp, DWORD dwSeq, H264Packet* pPacket, BYTE* pHeader, int firstRead = -1,
                 bool* pMore = nullptr);
  // Empties the camera's queue; header, numbering and timeline stay.
  void ClearPacketQueue(int port);
  BOOL IsEmpty(int port);
  // When a reader last asked for the camera's packets (GetMsCount); for a
  // port outside 0-8 the latest of all cameras. 0: never.
  DWORD GetLastAccessTime(int port) const;
  void SetHikChannelCount(int count) { m_HikChannelCount = count; }

  // A counter that grows with every packet and header put for the camera:
  // a reader that saw it unchanged has nothing new to look for.
  DWORD PutGeneration(int port);
  // One listener (null: none). Once this returns, the one replaced is no
  // longer called.
  void SetPutListener(CLivePutListener* listener);

  // ---- Readers --------------------------------------------------------------
  // TRUE: every reader registers (AddReader before its first GetPacket,
  // RemoveReader after its last), so a camera without one keeps and copies
  // only what a new reader starts from (above); packets it does not keep
  // are numbered and timed all the same. FALSE (the default): every camera
  // keeps its packets as if read.
  void SetReadersRegister(bool on);
  // A reader of the camera comes or goes. The last one leaving lets go of
  // every packet no new reader would start from. A port outside 0-8 writes
  // an assertion line and does nothing.
  void AddReader(int port);
  void RemoveReader(int port);

  // ---- For tests ----------------------------------------------------------
  // A copy of the camera's stream header; empty when none.
  std::vector<BYTE> GetHeader(int port);
  // Copies of the queued packets, oldest first (sharing their bytes).
  std::vector<H264Packet> GetPackets(int port);
  // The sequence number the camera's next packet gets (= packets put).
  DWORD PutCount(int port);
  // The packets whose bytes were copied for the camera so far.
  DWORD CopyCount(int port);
  // The readers registered for the camera.
  int ReaderCount(int port);
  // TRUE while some thread holds the pool's lock.
  BOOL IsLocked() { return !m_CritSec.Lockable(); }
  void SetPutProbe(PutProbe probe, void* context);

 private:
  class SpareBuffers;

  // The queue position of the reader's next packet, or -1.
  int ChoosePacketLocked(int port, bool firstRead, DWORD dwSeq) REQUIRES(m_CritSec);
  // Whether the camera keeps every packet now.
  bool ReadLocked(int port) const REQUIRES(m_CritSec) { return !m_readersRegister || m_readers[port] > 0; }
  // Refreshes m_copyNext[port].
  void UpdateCopyNextLocked(int port) REQUIRES(m_CritSec);
  // Moves the packets before the newest key picture's start (all, without
  // one) into dropped, to be let go of after the lock.
  void DropUnreadLocked(int port, std::vector<H264Packet>* dropped) REQUIRES(m_CritSec);
  void NotifyPut(int port);

  // Set once at construction; shared with every buffer it handed out, so a
  // reader may keep a packet past the pool.
  const std::shared_ptr<SpareBuffers> m_spares;

  CQvCritSec m_CritSec;
  std::deque<H264Packet> m_LiveQueue[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  DWORD64 m_currTimeStamp[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  BYTE m_Header[MAX_NUM_OF_IPCAM][kHeaderSlot] GUARDED_BY(m_CritSec);
  int m_HeaderSize[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  DWORD m_currSeq[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  // The camera's last video packet was a key frame (a slice may follow it).
  bool m_lastVideoKey[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  int m_maxPacketQueueLength GUARDED_BY(m_CritSec);
  bool m_readersRegister GUARDED_BY(m_CritSec);
  int m_readers[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  DWORD m_copies[MAX_NUM_OF_IPCAM] GUARDED_BY(m_CritSec);
  // Whether the camera's next packet is kept whatever its type: read before
  // the lock, so that a packet nobody keeps is not copied first. Written
  // under m_CritSec; the decision under it is the one that counts.
  std::atomic<bool> m_copyNext[MAX_NUM_OF_IPCAM];
  PutProbe m_probe;
  void* m_probeContext;

  // One store per read, read by the monitor's timer without a lock.
  std::atomic<DWORD> m_lastAccessTime[MAX_NUM_OF_IPCAM];
  std::atomic<int> m_HikChannelCount;

  // m_mxPut[c] guards m_putGeneration[c] and the call of the listener for
  // camera c; it is taken after m_CritSec is released, never with it.
  std::mutex m_mxPut[MAX_NUM_OF_IPCAM];
  DWORD m_putGeneration[MAX_NUM_OF_IPCAM];
  // Written under every m_mxPut, read under the camera's.
  CLivePutListener* m_listener = nullptr;
};
