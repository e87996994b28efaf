// CRecordQueue, the hand-over between the receivers and the record store:
// each channel's stream headers and packets wait in a queue of the
// channel's own (copied, or the live pool's shared block itself), and the
// store's writer thread hands them, in each channel's order, to the store.
// A write, a cut or an fdatasync that waits on the disk holds only the
// writer, never a receiver, which feeds the live pool at arrival.
//
// One writer serves the nine channels: they share one disk, and a thread's
// wake-ups, not the packets' copy, are what a channel's writer of its own
// cost. It takes every channel's queue once a period, a share at a time
// (kShareBytes), so that one channel's backlog never holds another's
// pictures behind all of it.
//
// A queue holds at most Bound() bytes (kDefaultBound: seconds of a camera's
// stream), each item counted at what it costs the heap (ItemCost), so that
// the bound holds for the process's memory. When the disk falls behind and a picture does not fit, the queue
// drops whole pictures (the decision is taken at a picture's first slice;
// the later slices follow it) up to the next key picture that fits, and
// audio with them; stream headers are never dropped. The channel then
// counts as behind (DiskBehind) and the system log says when it begins and
// ends, with the number of pictures dropped. The video time of the pictures
// dropped goes to the first one kept after them, so that a file's times
// still follow the camera's.
//
// Threads: SetFileHeader and HandlePacket on receiver threads (they copy
// and return, never wait on the writer); Drain on any other thread; the
// writer calls the store's IRecordPacketSink. Each channel's queue has its
// own lock, never held while the store is called; the writer's wake lock
// comes after it. The writer starts with the queue; the destructor (or
// Close) writes what is queued and joins it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "base/Types.h"
#include "core/FrameSinks.h"
#include "core/IPCamConstLite.h"

class CRecordQueue : public IRecordPacketSink {
 public:
  // What the writer calls, in each channel's order. time is the packet's
  // wall time: when the receiver handed it over, less how long before that
  // its msTime lies on the tick count (within kMaxPictureLagMs: a picture
  // of a backlog read late keeps the camera's time).
  class IWriter {
   public:
    virtual ~IWriter() = default;
    virtual void WriteHeader(DWORD channel, BYTE* header, int length) = 0;
    virtual void WritePacket(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen, PacketType type,
                             BOOL isAudio, time_t time, WORD timeMs) = 0;
  };
  // Sees each stream header and packet as the receiver hands it over, on the
  // receiver's thread, before it is queued (lock-order checks, test taps).
  typedef void (*HandOverTap)(long channel, const BYTE* header, int headerLen, const BYTE* payload, int payloadLen,
                              PacketType type, BOOL isAudio, void* context);

  // What a channel's store holds at most while the disk is behind: its
  // queue and, besides, what its writer holds (kWriterBytes).
  static constexpr size_t kChannelBytes = 8u * 1024 * 1024;
  // The writer's 64 KiB write buffer and the blocks of its file waiting for
  // the digest (320 KiB at most), which grow while the disk is behind.
  static constexpr size_t kWriterBytes = 384u * 1024;
  // 7.6 MiB: 15 s of a 4 Mbit/s camera, 4 s at 16 Mbit/s; enough to ride
  // out the close of every channel's file at the same moment.
  static constexpr size_t kDefaultBound = kChannelBytes - kWriterBytes;
  // A writer that found packets at its last wake sleeps this long before it
  // takes the next batch: a thread wake-up costs more than the packets'
  // copy, so a camera's pictures are written a few at a time. A writer that
  // found none sleeps until the next packet, which it writes at once.
  static constexpr int kWakeMs = 100;
  // Queued on one channel within a batch's sleep, this much wakes the
  // writer all the same (a camera of more than 20 Mbit/s).
  static constexpr size_t kWakeBytes = 256u * 1024;
  // What the writer takes of a channel's queue before it goes on to the
  // next channel's: a period of the fastest camera, so that a backlog the
  // disk holds is written in turn with the other channels' pictures.
  static constexpr size_t kShareBytes = kWakeBytes;

  // writer is not owned and outlives the queue.
  explicit CRecordQueue(IWriter* writer);
  ~CRecordQueue() override;
  CRecordQueue(const CRecordQueue&) = delete;
  CRecordQueue& operator=(const CRecordQueue&) = delete;

  // IRecordPacketSink, on the receiver thread. HandlePacket: FALSE for a
  // channel outside 0-8 or a packet the store could not take (a header of
  // fewer than 12 bytes, no payload); TRUE when queued or dropped by rule.
  // msTime: the packet's time on the GetMsCount clock (PacketReadyCallback).
  void SetFileHeader(DWORD channel, BYTE* header, int length) override;
  BOOL HandlePacket(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen, PacketType type,
                    BOOL isAudio, DWORD msTime) override;
  // The same for a block the live pool made: the queue holds the block
  // itself, never a copy.
  BOOL HandleSharedPacket(long channel, const PacketBytes& bytes, int headerLen, PacketType type, BOOL isAudio,
                          DWORD msTime) override;

  // Waits until everything channel's receiver handed over before the call
  // has been written. Returns at once on the writer (whose store calls
  // come in order). REQUIRES: no lock held that the store takes.
  void Drain(DWORD channel);
  // Writes what is queued and joins the writer; later packets are dropped.
  void Close();

  // The byte bound of every channel's queue (tests set a small one).
  void SetBound(size_t bytes);
  size_t Bound() const { return m_bound.load(std::memory_order_relaxed); }
  // The writer's sleep between batches (kWakeMs; tests set another). A
  // writer asleep takes the new one at its next wake.
  void SetWakePeriod(int ms);
  // Times the writer woke and found something of channel's to write.
  uint64_t WriterWakes(DWORD channel) const;
  // Times the writer woke and found something to write, of any channel.
  uint64_t WriterTurns() const { return m_turns.load(); }
  // What an item of length bytes (packet header and payload, or a stream
  // header; a shared block's whole capacity) costs while queued: its block
  // as the allocator hands it out (a size word before it, in steps of 16,
  // 32 at least), the block's shared count and vector, and its record in
  // the queue, counted as a block of its own. A block the live pool holds
  // too counts in full all the same: it stays in the heap while queued,
  // whoever else lets go of it.
  static size_t ItemCost(size_t length);
  // TRUE while channel drops pictures because its queue is full.
  BOOL DiskBehind(DWORD channel) const;
  // Pictures the channel dropped since the queue was made.
  uint64_t DroppedPictures(DWORD channel) const;
  // What the channel's queue holds now, in ItemCost terms, the packets of
  // the batch its writer has not written yet included.
  size_t QueuedBytes(DWORD channel);
  void SetTap(HandOverTap tap, void* context);
  // TRUE while a receiver is inside SetFileHeader or HandlePacket of
  // channel (lock-order checks).
  BOOL HandingOver(DWORD channel) const;

 private:
  struct Item {
    PacketBytes bytes;  // the packet header, then the payload; shared, read only
    int headerLen = 0;  // -1: a stream header
    DWORD addMs = 0;    // video time of the pictures dropped before it
    PacketType type = kPACKET_TYPE_NONE;
    BOOL isAudio = FALSE;
    time_t time = 0;
    WORD timeMs = 0;
  };
  struct Lane {
    CMutex mutex;
    std::condition_variable_any written;  // the writer finished a share, or ended
    std::deque<Item> items GUARDED_BY(mutex);
    // ItemCost of the items and of the share's not yet written: added to
    // under mutex, taken from by the writer as it writes, without it (one
    // lock a packet would meet the receiver's hand-over each time).
    std::atomic<size_t> bytes{0};
    size_t unsignalled GUARDED_BY(mutex) = 0;  // ItemCost queued since the writer last took some
    uint64_t taken GUARDED_BY(mutex) = 0;      // items queued so far
    uint64_t done GUARDED_BY(mutex) = 0;       // items written so far
    bool closing GUARDED_BY(mutex) = false;
    bool ended GUARDED_BY(mutex) = false;           // the writer is joined: nothing more is written
    bool keepPicture GUARDED_BY(mutex) = true;      // the current picture's fate
    bool pictureKey GUARDED_BY(mutex) = false;      // the current picture is a key picture
    size_t pictureCost GUARDED_BY(mutex) = 0;       // ItemCost of the current picture's packets so far
    size_t lastCost[2] GUARDED_BY(mutex) = {0, 0};  // ItemCost of the last whole picture, other and key
    uint64_t runDropped GUARDED_BY(mutex) = 0;      // pictures of the current drop
    DWORD lostMs GUARDED_BY(mutex) = 0;             // video time of the pictures dropped
    char tag[4] GUARDED_BY(mutex) = {0, 0, 0, 0};   // the stream's tag
    std::atomic<bool> behind{false};
    std::atomic<int> handing{0};  // receivers inside the hand-over
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> wakes{0};
  };

  // Counts a receiver inside the hand-over for its scope.
  class CHanding {
   public:
    explicit CHanding(std::atomic<int>& n) : m_n(n) { ++m_n; }
    ~CHanding() { --m_n; }
    CHanding(const CHanding&) = delete;
    CHanding& operator=(const CHanding&) = delete;

   private:
    std::atomic<int>& m_n;
  };
  // Queues item on the lane; the writer takes it now when urgent, else at
  // its next wake.
  void Push(Lane& lane, Item&& item, bool urgent) REQUIRES(lane.mutex);
  // Has the writer take every queue now.
  void Hurry() EXCLUDES(m_wakeMutex);
  static size_t Cost(const Item& item);
  // HandlePacket and HandleSharedPacket: shared, when given, holds the
  // bytes at header and payload.
  BOOL HandOver(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen, PacketType type, BOOL isAudio,
                DWORD msTime, const PacketBytes* shared);
  void Run();
  // Moves up to kShareBytes of the lane's queue (one item at least) to
  // share; TRUE when the queue holds more.
  static bool TakeShare(Lane& lane, std::deque<Item>& share) EXCLUDES(lane.mutex);
  // Writes share to the store, each item leaving the lane's count as it goes.
  void WriteShare(int channel, std::deque<Item>& share, std::vector<BYTE>& retimed);
  // TRUE when some lane's queue holds an item.
  bool AnyQueued();

  IWriter* const m_writer;
  std::atomic<size_t> m_bound{kDefaultBound};
  std::atomic<int> m_wakeMs{kWakeMs};
  std::atomic<HandOverTap> m_tap{nullptr};
  std::atomic<void*> m_tapContext{nullptr};
  Lane m_lanes[MAX_NUM_OF_IPCAM];
  // The writer's wake. A receiver wakes it only while it is idle (the
  // atomic read each hand-over, the lock only then) or for an urgent item.
  CMutex m_wakeMutex;
  std::condition_variable_any m_wake;                // an idle writer's packet, kWakeBytes, a header, a drain, the end
  bool m_urgent GUARDED_BY(m_wakeMutex) = false;     // the writer is to take the queues now
  bool m_signalled GUARDED_BY(m_wakeMutex) = false;  // woken since the writer last looked
  bool m_closing GUARDED_BY(m_wakeMutex) = false;
  std::atomic<bool> m_idle{false};  // the writer sleeps until the next packet
  std::atomic<uint64_t> m_turns{0};
  std::atomic<std::thread::id> m_writerId{};
  std::thread m_thread;  // the writer: started by the constructor, joined by Close (one thread at a time)
};
