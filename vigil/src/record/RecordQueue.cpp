#include "record/RecordQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/DataCallback.h"
#include "formats/H264SliceStart.h"
#include "formats/PacketType.h"
#include "formats/RecordFormat.h"
#include "record/RecordDigest.h"
#include "record/RecordFileWriter.h"
#include "record/RecordingHelper.h"

static_assert(CRecordQueue::kWriterBytes >=
                  CRecordFileWriter::kBufferSize + CRecordDigest::kMaxWaitingBytes + CRecordDigest::kChunkBytes,
              "a channel's writer holds its write buffer and its digest's waiting blocks besides the queue");

namespace {

// The wall time of a packet whose time on the tick count is msTime: now,
// less how long ago msTime was while that lies within the bound.
void StoreWallAt(DWORD msTime, time_t& seconds, WORD& ms) {
  StoreWallNow(seconds, ms);
  const DWORD ago = GetMsCount() - msTime;  // unsigned: a time ahead wraps past the bound
  if (ago == 0 || ago > kMaxPictureLagMs) return;
  const long long at = static_cast<long long>(seconds) * 1000 + ms - ago;
  seconds = static_cast<time_t>(at / 1000);
  ms = static_cast<WORD>(at % 1000);
}

}  // namespace

CRecordQueue::CRecordQueue(IWriter* writer) : m_writer(writer) {
  // At once: the process's threads do not change as cameras come and go.
  m_thread = std::thread([this] { Run(); });
  m_writerId.store(m_thread.get_id());
}

CRecordQueue::~CRecordQueue() { Close(); }

size_t CRecordQueue::ItemCost(size_t length) {
  auto block = [](size_t n) { return std::max<size_t>(32, (n + sizeof(size_t) + 15) & ~size_t{15}); };
  // The shared block's count and vector: the larger of the two forms, the
  // live pool's (a count with its deleter, a vector of its own) and a copy
  // made here (count and vector in one block).
  const size_t bookkeeping = block(6 * sizeof(void*)) + block(sizeof(std::vector<BYTE>));
  return (length > 0 ? block(length) + bookkeeping : 0) + block(sizeof(Item));
}

size_t CRecordQueue::Cost(const Item& item) { return ItemCost(item.bytes ? item.bytes->capacity() : 0); }

void CRecordQueue::Push(Lane& lane, Item&& item, bool urgent) {
  const size_t cost = Cost(item);
  lane.bytes.fetch_add(cost, std::memory_order_relaxed);
  lane.items.push_back(std::move(item));
  ++lane.taken;
  // A writer between batches is not woken for a packet: it takes what came
  // at its next wake. Only an idle writer, a stream header or kWakeBytes
  // wake it before that.
  lane.unsignalled += cost;
  if (urgent || lane.unsignalled >= kWakeBytes || m_idle.load()) Hurry();
}

void CRecordQueue::Hurry() {
  CMutexLock lock(m_wakeMutex);
  m_urgent = true;
  if (m_signalled) return;
  m_signalled = true;
  m_wake.notify_one();
}

void CRecordQueue::SetFileHeader(DWORD channel, BYTE* header, int length) {
  if (channel >= static_cast<DWORD>(MAX_NUM_OF_IPCAM) || header == nullptr || length <= 0) return;
  Lane& lane = m_lanes[channel];
  CHanding handing(lane.handing);
  if (HandOverTap tap = m_tap.load()) {
    tap(static_cast<long>(channel), nullptr, 0, header, length, kPACKET_TYPE_HEADER, FALSE, m_tapContext.load());
  }
  Item item;
  item.bytes = std::make_shared<const std::vector<BYTE>>(header, header + length);
  item.headerLen = -1;
  CMutexLock lock(lane.mutex);
  if (lane.closing) return;
  if (length >= 4) memcpy(lane.tag, header, 4);
  // Never dropped: every packet after it is stored under it.
  Push(lane, std::move(item), true);
}

BOOL CRecordQueue::HandlePacket(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen,
                                PacketType type, BOOL isAudio, DWORD msTime) {
  return HandOver(channel, header, headerLen, payload, payloadLen, type, isAudio, msTime, nullptr);
}

BOOL CRecordQueue::HandleSharedPacket(long channel, const PacketBytes& bytes, int headerLen, PacketType type,
                                      BOOL isAudio, DWORD msTime) {
  if (!bytes || headerLen < 0 || static_cast<size_t>(headerLen) > bytes->size()) {
    QV_ASSERT_FAILF("shared packet of %d header bytes on channel %ld", headerLen, channel);
    return FALSE;
  }
  BYTE* data = const_cast<BYTE*>(bytes->data());
  return HandOver(channel, data, headerLen, data + headerLen, static_cast<int>(bytes->size()) - headerLen, type,
                  isAudio, msTime, &bytes);
}

BOOL CRecordQueue::HandOver(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen, PacketType type,
                            BOOL isAudio, DWORD msTime, const PacketBytes* shared) {
  if (!IsCameraChannel(channel)) return FALSE;
  Lane& lane = m_lanes[channel];
  CHanding handing(lane.handing);
  if (HandOverTap tap = m_tap.load()) {
    tap(channel, header, headerLen, payload, payloadLen, type, isAudio, m_tapContext.load());
  }
  if (header == nullptr || headerLen < kPacketHeaderSize || payloadLen < 0 || (payloadLen > 0 && !payload)) {
    QV_ASSERT_FAILF("packet header of %d bytes on channel %ld", headerLen, channel);
    return FALSE;
  }
  const size_t size = static_cast<size_t>(headerLen) + static_cast<size_t>(payloadLen);
  const bool video = IsVideoPacketType(type);
  bool h264 = false;
  {
    CMutexLock lock(lane.mutex);
    h264 = memcmp(lane.tag, "H264", 4) == 0;
  }
  // The store begins a file only at a key picture's first slice; so does a
  // drop end, so the first picture after a drop decodes.
  const bool pictureStart = video && !(h264 && H264FirstSliceStart(payload, payloadLen) == H264SliceStart::kLaterSlice);
  const bool keyStart = pictureStart && IsIFramePacketType(type);
  Item item;
  item.headerLen = headerLen;
  item.type = type;
  item.isAudio = isAudio;
  StoreWallAt(msTime, item.time, item.timeMs);
  bool began = false;
  bool ended = false;
  uint64_t count = 0;
  {
    CMutexLock lock(lane.mutex);
    if (lane.closing) return TRUE;
    const size_t bound = Bound();
    // A shared block costs the heap what it holds, whoever else holds it.
    const size_t cost = ItemCost(shared ? (*shared)->capacity() : size);
    size_t need = cost;
    if (pictureStart) {
      if (lane.pictureCost > 0) lane.lastCost[lane.pictureKey ? 1 : 0] = lane.pictureCost;
      lane.pictureCost = 0;
      lane.pictureKey = keyStart;
      // Its later slices follow the first past the bound: a picture is taken
      // where one as large as the last of its kind fits whole (an empty queue
      // takes any, or a drop might never end).
      need = std::max(cost, std::min(bound, lane.lastCost[keyStart ? 1 : 0]));
    }
    if (video) lane.pictureCost += cost;
    const bool fits = lane.bytes.load(std::memory_order_relaxed) + need <= bound;
    const bool behind = lane.behind.load(std::memory_order_relaxed);
    if (pictureStart) {
      if (behind && keyStart && fits) {
        ended = true;
        count = lane.runDropped;
        lane.runDropped = 0;
        lane.behind.store(false);
        lane.keepPicture = true;
      } else if (behind || !fits) {
        began = !behind;
        lane.behind.store(true);
        lane.keepPicture = false;
        ++lane.runDropped;
        lane.dropped.fetch_add(1);
      } else {
        lane.keepPicture = true;
      }
    } else if (video) {
      // A later slice follows its picture's first, past the bound if need
      // be: a picture is stored whole or not at all. Only a picture of more
      // than a whole queue (no camera sends one) is cut, so that memory
      // stays bounded whatever arrives.
      if (lane.keepPicture && lane.bytes.load(std::memory_order_relaxed) + cost > 2 * bound) {
        began = !behind;
        lane.behind.store(true);
        lane.keepPicture = false;
        ++lane.runDropped;
        lane.dropped.fetch_add(1);
      }
    } else if (behind || !fits) {
      // Audio goes with the pictures around it; the next picture's start
      // decides whether the drop goes on.
      began = !behind;
      lane.behind.store(true);
    }
    if (video ? lane.keepPicture : !lane.behind.load(std::memory_order_relaxed)) {
      if (shared) {
        item.bytes = *shared;
      } else {
        auto copy = std::make_shared<std::vector<BYTE>>();
        copy->reserve(size);
        copy->insert(copy->end(), header, header + headerLen);
        if (payloadLen > 0) copy->insert(copy->end(), payload, payload + payloadLen);
        item.bytes = std::move(copy);
      }
      // The block is shared and stays as it came: the writer adds the time.
      if (video) {
        item.addMs = lane.lostMs;
        lane.lostMs = 0;
      }
      Push(lane, std::move(item), false);
    } else if (video) {
      lane.lostMs += RecordReadDword(header + 4);
    }
  }
  // The system log only queues its line: no wait on the disk here.
  if (began) {
    StoreNotice("Record store: channel %ld: the disk is behind, pictures are dropped up to a key picture", channel + 1);
  }
  if (ended) {
    StoreNotice("Record store: channel %ld: the disk caught up, %llu pictures were dropped", channel + 1,
                static_cast<unsigned long long>(count));
  }
  return TRUE;
}

bool CRecordQueue::TakeShare(Lane& lane, std::deque<Item>& share) {
  CMutexLock lock(lane.mutex);
  lane.unsignalled = 0;
  size_t cost = 0;
  while (!lane.items.empty() && (share.empty() || cost < kShareBytes)) {
    cost += Cost(lane.items.front());
    share.push_back(std::move(lane.items.front()));
    lane.items.pop_front();
  }
  return !lane.items.empty();
}

void CRecordQueue::WriteShare(int channel, std::deque<Item>& share, std::vector<BYTE>& retimed) {
  // Each packet counts against the bound until it is written: the queue's
  // memory is what it holds plus what the writer holds, and a share the disk
  // holds leaves room as it goes.
  const uint64_t count = share.size();
  Lane& lane = m_lanes[channel];
  for (; !share.empty(); share.pop_front()) {
    const Item& item = share.front();
    // The store reads the bytes and writes none of them.
    BYTE* data = const_cast<BYTE*>(item.bytes->data());
    const int size = static_cast<int>(item.bytes->size());
    if (item.headerLen < 0) {
      m_writer->WriteHeader(static_cast<DWORD>(channel), data, size);
    } else {
      BYTE* header = data;
      if (item.addMs != 0) {
        // The pictures dropped before this one lend it their time.
        retimed.assign(data, data + item.headerLen);
        RecordPutDword(retimed.data() + 4, RecordReadDword(data + 4) + item.addMs);
        header = retimed.data();
      }
      m_writer->WritePacket(channel, header, item.headerLen, data + item.headerLen, size - item.headerLen, item.type,
                            item.isAudio, item.time, item.timeMs);
    }
    const size_t cost = Cost(item);
    share.front().bytes.reset();  // its block goes before the count does
    lane.bytes.fetch_sub(cost, std::memory_order_release);
  }
  CMutexLock lock(lane.mutex);
  lane.done += count;
  lane.written.notify_all();
}

bool CRecordQueue::AnyQueued() {
  for (Lane& lane : m_lanes) {
    CMutexLock lock(lane.mutex);
    if (!lane.items.empty()) return true;
  }
  return false;
}

void CRecordQueue::Run() {
  std::vector<BYTE> retimed;
  std::deque<Item> share;
  for (;;) {
    {
      CMutexLock lock(m_wakeMutex);
      m_urgent = false;
      m_signalled = false;
    }
    // A turn: each channel's queue a share at a time, in turn, until all
    // that was queued is written.
    bool found = false;
    bool seen[MAX_NUM_OF_IPCAM] = {};
    for (bool more = true; more;) {
      more = false;
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        if (TakeShare(m_lanes[ch], share)) more = true;
        if (share.empty()) continue;
        if (!seen[ch]) m_lanes[ch].wakes.fetch_add(1, std::memory_order_relaxed);
        seen[ch] = true;
        found = true;
        WriteShare(ch, share, retimed);
      }
    }
    if (found) {
      m_turns.fetch_add(1, std::memory_order_relaxed);
      // One wake a batch: the packets of the period queue up unsignalled.
      CMutexLock lock(m_wakeMutex);
      if (m_urgent || m_closing) continue;
      const auto period = std::chrono::milliseconds(m_wakeMs.load(std::memory_order_relaxed));
      m_wake.wait_for(m_wakeMutex, period, [this]() REQUIRES(m_wakeMutex) { return m_urgent || m_closing; });
      continue;
    }
    // Nothing came since the last turn (a period) or ever: the next packet
    // wakes the writer. Idle is said before the queues are looked at again,
    // so that a packet queued after that look finds it said.
    bool closing = false;
    {
      CMutexLock lock(m_wakeMutex);
      closing = m_closing;
      if (!closing) {
        m_signalled = false;
        m_idle.store(true);
      }
    }
    const bool pending = AnyQueued();
    // Every lane is closed before the end is said: what they hold now is all.
    if (closing) {
      if (!pending) break;
      continue;
    }
    CMutexLock lock(m_wakeMutex);
    if (!pending) m_wake.wait(m_wakeMutex, [this]() REQUIRES(m_wakeMutex) { return m_signalled || m_closing; });
    m_idle.store(false);
  }
}

void CRecordQueue::Drain(DWORD channel) {
  if (channel >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return;
  if (m_writerId.load() == std::this_thread::get_id()) return;
  Lane& lane = m_lanes[channel];
  CMutexLock lock(lane.mutex);
  const uint64_t target = lane.taken;
  if (lane.done >= target) return;
  Hurry();  // what was handed over waits for no batch's period
  lane.written.wait(lane.mutex, [&lane, target]() REQUIRES(lane.mutex) { return lane.done >= target || lane.ended; });
}

void CRecordQueue::Close() {
  for (Lane& lane : m_lanes) {
    CMutexLock lock(lane.mutex);
    lane.closing = true;
  }
  {
    CMutexLock lock(m_wakeMutex);
    m_closing = true;
    m_wake.notify_all();
  }
  if (m_thread.joinable()) m_thread.join();
  for (Lane& lane : m_lanes) {
    CMutexLock lock(lane.mutex);
    lane.ended = true;
    lane.written.notify_all();
  }
}

void CRecordQueue::SetBound(size_t bytes) { m_bound.store(bytes, std::memory_order_relaxed); }

void CRecordQueue::SetWakePeriod(int ms) { m_wakeMs.store(std::max(1, ms), std::memory_order_relaxed); }

uint64_t CRecordQueue::WriterWakes(DWORD channel) const {
  return channel < static_cast<DWORD>(MAX_NUM_OF_IPCAM) ? m_lanes[channel].wakes.load() : 0;
}

BOOL CRecordQueue::DiskBehind(DWORD channel) const {
  return channel < static_cast<DWORD>(MAX_NUM_OF_IPCAM) && m_lanes[channel].behind.load() ? TRUE : FALSE;
}

uint64_t CRecordQueue::DroppedPictures(DWORD channel) const {
  return channel < static_cast<DWORD>(MAX_NUM_OF_IPCAM) ? m_lanes[channel].dropped.load() : 0;
}

size_t CRecordQueue::QueuedBytes(DWORD channel) {
  if (channel >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return 0;
  return m_lanes[channel].bytes.load(std::memory_order_acquire);
}

void CRecordQueue::SetTap(HandOverTap tap, void* context) {
  m_tapContext.store(context);
  m_tap.store(tap);
}

BOOL CRecordQueue::HandingOver(DWORD channel) const {
  return channel < static_cast<DWORD>(MAX_NUM_OF_IPCAM) && m_lanes[channel].handing.load() > 0 ? TRUE : FALSE;
}
