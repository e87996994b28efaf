#include "servers/LivePacketPool.h"

#include <algorithm>
#include <cstring>

#include "base/QvAssert.h"
#include "base/utils.h"
#include "formats/H264SliceStart.h"

H264Packet::H264Packet()
    : nLength(0),
      dwTimestamp(0),
      bSyncPoint(false),
      bAutoDelete(true),
      packetType(0),
      seq(0),
      eRecordingStatus(kRECORDING_STATUS_NONE) {}

void H264Packet::Assign(H264Packet* dst) const {
  if (!bAutoDelete) QV_ASSERT_FAIL();
  *dst = *this;
  dst->bAutoDelete = true;
}

void H264Packet::Delegate(H264Packet* dst) {
  if (!bAutoDelete) QV_ASSERT_FAIL();
  *dst = *this;
  dst->bAutoDelete = true;
  m_bytes.reset();
  bAutoDelete = false;
}

void H264Packet::SetBytes(const BYTE* header, int headerLength, const BYTE* payload, int payloadLength) {
  auto bytes = std::make_shared<std::vector<BYTE>>();
  bytes->reserve(static_cast<size_t>(std::max(headerLength, 0) + std::max(payloadLength, 0)));
  if (header && headerLength > 0) bytes->insert(bytes->end(), header, header + headerLength);
  if (payload && payloadLength > 0) bytes->insert(bytes->end(), payload, payload + payloadLength);
  nLength = static_cast<DWORD>(bytes->size());
  m_bytes = std::move(bytes);
}

class CLivePacketPool::SpareBuffers : public std::enable_shared_from_this<SpareBuffers> {
 public:
  typedef std::vector<BYTE> Buffer;

  // An empty buffer for need bytes: a spare of a fitting size, else a new one.
  std::unique_ptr<Buffer> Take(int port, size_t need) {
    std::unique_ptr<Buffer> out;
    {
      std::lock_guard<std::mutex> lock(m_mx);
      Slot& slot = m_slots[port];
      int best = -1;
      for (int i = 0; i < slot.count; ++i) {
        const size_t cap = slot.buffers[i]->capacity();
        if (cap >= need && cap <= need + need / 2 + kSlack && (best < 0 || cap < slot.buffers[best]->capacity())) {
          best = i;
        }
      }
      if (best >= 0) {
        out = std::move(slot.buffers[best]);
        slot.buffers[best] = std::move(slot.buffers[--slot.count]);
      }
    }
    if (!out) {
      out.reset(new Buffer);
      out->reserve(need);
    }
    out->clear();
    return out;
  }

  // The bytes of a packet nobody holds any more; when the camera has
  // kSpareBuffers already, the oldest of them goes.
  void Give(int port, Buffer* bytes) {
    std::unique_ptr<Buffer> dropped(bytes);
    std::lock_guard<std::mutex> lock(m_mx);
    Slot& slot = m_slots[port];
    if (slot.count == kSpareBuffers) {
      // The oldest moves to the end and leaves, freed after the lock.
      for (int i = 1; i < slot.count; ++i) slot.buffers[i - 1].swap(slot.buffers[i]);
      slot.buffers[slot.count - 1].swap(dropped);
    } else {
      slot.buffers[slot.count++] = std::move(dropped);
    }
  }

  // Shared bytes that come back here when their last holder lets go.
  std::shared_ptr<const Buffer> Share(int port, std::unique_ptr<Buffer> bytes) {
    std::shared_ptr<SpareBuffers> self = shared_from_this();
    return std::shared_ptr<const Buffer>(bytes.release(),
                                         [self, port](const Buffer* b) { self->Give(port, const_cast<Buffer*>(b)); });
  }

 private:
  // A small packet may take a buffer of a page or so more than that.
  static constexpr size_t kSlack = 4096;
  struct Slot {
    std::unique_ptr<Buffer> buffers[kSpareBuffers];
    int count = 0;
  };
  std::mutex m_mx;
  Slot m_slots[MAX_NUM_OF_IPCAM];  // guarded by m_mx
};

CLivePacketPool::CLivePacketPool()
    : m_spares(std::make_shared<SpareBuffers>()),
      m_maxPacketQueueLength(kDefaultQueueLength),
      m_readersRegister(false),
      m_probe(nullptr),
      m_probeContext(nullptr),
      m_HikChannelCount(0) {
  memset(m_currTimeStamp, 0, sizeof(m_currTimeStamp));
  memset(m_Header, 0, sizeof(m_Header));
  memset(m_HeaderSize, 0, sizeof(m_HeaderSize));
  memset(m_currSeq, 0, sizeof(m_currSeq));
  memset(m_lastVideoKey, 0, sizeof(m_lastVideoKey));
  memset(m_putGeneration, 0, sizeof(m_putGeneration));
  memset(m_readers, 0, sizeof(m_readers));
  memset(m_copies, 0, sizeof(m_copies));
  for (auto& t : m_lastAccessTime) t = 0;
  for (auto& c : m_copyNext) c = true;
}

CLivePacketPool::~CLivePacketPool() = default;

BOOL CLivePacketPool::SetMaxPacketQueueLength(int length) {
  if (length < 4 || length > 1024) return FALSE;
  CQvAutoLock lock(&m_CritSec);
  m_maxPacketQueueLength = length;
  for (int port = 0; port < MAX_NUM_OF_IPCAM; ++port) UpdateCopyNextLocked(port);
  return TRUE;
}

void CLivePacketPool::UpdateCopyNextLocked(int port) {
  const std::deque<H264Packet>& queue = m_LiveQueue[port];
  const bool next = ReadLocked(port) || (!queue.empty() && static_cast<int>(queue.size()) < m_maxPacketQueueLength);
  m_copyNext[port].store(next, std::memory_order_release);
}

void CLivePacketPool::SetReadersRegister(bool on) {
  // What no new reader starts from goes after the lock.
  std::vector<H264Packet> dropped;
  CQvAutoLock lock(&m_CritSec);
  m_readersRegister = on;
  for (int port = 0; port < MAX_NUM_OF_IPCAM; ++port) {
    if (!ReadLocked(port)) DropUnreadLocked(port, &dropped);
    UpdateCopyNextLocked(port);
  }
}

void CLivePacketPool::AddReader(int port) {
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return;
  }
  CQvAutoLock lock(&m_CritSec);
  ++m_readers[port];
  UpdateCopyNextLocked(port);
}

void CLivePacketPool::RemoveReader(int port) {
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return;
  }
  std::vector<H264Packet> dropped;
  CQvAutoLock lock(&m_CritSec);
  if (m_readers[port] <= 0) {
    QV_ASSERT_FAILF("no reader of port %d", port);
    return;
  }
  if (--m_readers[port] == 0) DropUnreadLocked(port, &dropped);
  UpdateCopyNextLocked(port);
}

void CLivePacketPool::DropUnreadLocked(int port, std::vector<H264Packet>* dropped) {
  std::deque<H264Packet>& queue = m_LiveQueue[port];
  size_t start = queue.size();
  for (size_t i = queue.size(); i-- > 0;) {
    if (queue[i].m_startsKey) {
      start = i;
      break;
    }
  }
  for (size_t i = 0; i < start; ++i) {
    dropped->push_back(std::move(queue.front()));
    queue.pop_front();
  }
}

void CLivePacketPool::PutPacket(int port, BYTE* pPacketHeader, int nPacketHeaderSize, BYTE* lpBuffer, int nLength,
                                BOOL isAudio, RECORDING_STATUS eRecordingStatus, PacketBytes* shared) {
  if (shared) shared->reset();
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return;
  }
  DWORD delta = 0;
  WORD type = 0;
  if (pPacketHeader && nPacketHeaderSize >= 8) {
    memcpy(&type, pPacketHeader + 2, sizeof(type));
    memcpy(&delta, pPacketHeader + 4, sizeof(delta));
  }
  const bool key = !isAudio && IsKeyFramePacketType(type);
  // The copy is made before the lock: the lock covers only the queue. A
  // packet of a camera nobody reads is copied only when it may be kept or
  // the caller takes the bytes.
  const size_t headerLength = pPacketHeader && nPacketHeaderSize > 0 ? static_cast<size_t>(nPacketHeaderSize) : 0;
  const size_t payloadLength = lpBuffer && nLength > 0 ? static_cast<size_t>(nLength) : 0;
  H264Packet packet;
  if (shared || key || m_copyNext[port].load(std::memory_order_acquire)) {
    std::unique_ptr<SpareBuffers::Buffer> bytes = m_spares->Take(port, headerLength + payloadLength);
    bytes->insert(bytes->end(), pPacketHeader, pPacketHeader + headerLength);
    bytes->insert(bytes->end(), lpBuffer, lpBuffer + payloadLength);
    packet.nLength = static_cast<DWORD>(bytes->size());
    packet.m_bytes = m_spares->Share(port, std::move(bytes));
    if (shared) *shared = packet.m_bytes;
  }
  packet.bSyncPoint = isAudio || IsKeyFramePacketType(type);
  packet.packetType = type;
  packet.eRecordingStatus = eRecordingStatus;
  const bool laterSlice = key && H264FirstSliceStart(lpBuffer, nLength) == H264SliceStart::kLaterSlice;
  // Dropped packets let go of their bytes after the lock.
  std::vector<H264Packet> dropped;
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_probe) m_probe(port, m_probeContext);
    packet.dwTimestamp = m_currTimeStamp[port] + delta;
    packet.seq = m_currSeq[port]++;
    std::deque<H264Packet>& queue = m_LiveQueue[port];
    auto drop = [&]() REQUIRES(m_CritSec) {
      dropped.push_back(std::move(queue.front()));
      queue.pop_front();
    };
    // A picture's later slices must not trim away its first ones.
    packet.m_startsKey = key && !(laterSlice && m_lastVideoKey[port]);
    if (!isAudio) m_lastVideoKey[port] = key;
    // Unread, the camera keeps a key picture's start and what follows it as
    // long as the bound would keep that start; nothing before it.
    if (packet.m_bytes) ++m_copies[port];
    const bool read = ReadLocked(port);
    const bool full = static_cast<int>(queue.size()) >= m_maxPacketQueueLength;
    const bool keep = read || packet.m_startsKey || (!queue.empty() && !full);
    if (packet.m_startsKey) {
      const size_t before = read ? kKeepBeforeKeyFrame : 0;
      while (queue.size() > before) drop();
    }
    if (!keep) {
      while (!queue.empty()) drop();
    } else {
      if (static_cast<int>(queue.size()) >= m_maxPacketQueueLength) drop();
      // A reader came after the check above: the copy is made here, a plain
      // one (the spares' lock is never taken under this one).
      if (!packet.m_bytes) {
        packet.SetBytes(pPacketHeader, static_cast<int>(headerLength), lpBuffer, static_cast<int>(payloadLength));
        ++m_copies[port];
      }
      queue.emplace_back();
      packet.Delegate(&queue.back());
    }
    UpdateCopyNextLocked(port);
    // Audio rides on the video timeline without moving it.
    if (!isAudio) m_currTimeStamp[port] += delta;
  }
  NotifyPut(port);
}

void CLivePacketPool::PutHeader(int port, BYTE* lpHeader, int nLength) {
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return;
  }
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_probe) m_probe(port, m_probeContext);
    if (lpHeader && nLength > 0) {
      const int n = std::min(nLength, kHeaderSlot);
      memcpy(m_Header[port], lpHeader, static_cast<size_t>(n));
      m_HeaderSize[port] = n;
    } else {
      m_HeaderSize[port] = 0;
    }
  }
  NotifyPut(port);
}

BOOL CLivePacketPool::GetHeader(int port, BYTE* lpHeader, int& nLength) {
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return FALSE;
  }
  CQvAutoLock lock(&m_CritSec);
  if (m_HeaderSize[port] == 0) return FALSE;
  memcpy(lpHeader, m_Header[port], static_cast<size_t>(m_HeaderSize[port]));
  nLength = m_HeaderSize[port];
  return TRUE;
}

int CLivePacketPool::ChoosePacketLocked(int port, bool firstRead, DWORD dwSeq) {
  const std::deque<H264Packet>& q = m_LiveQueue[port];
  const int size = static_cast<int>(q.size());
  if (firstRead) {
    // A new reader starts at a key picture among the two newest packets.
    if (q[size - 1].m_startsKey) return size - 1;
    if (size >= 2 && q[size - 2].m_startsKey) return size - 2;
  } else {
    // A reader that fell behind jumps to the newest key picture it has not
    // had that has at least three packets after it; never into a picture,
    // whose slices before the jump would be lost.
    for (int i = size - 4; i >= 0; --i) {
      if (q[i].m_startsKey && q[i].seq > dwSeq) return i;
    }
  }
  for (int i = 0; i < size; ++i) {
    if (q[i].seq <= dwSeq) continue;
    // The packets after the reader's last were dropped: going on here would
    // hand it pictures whose references it never had. The newest key
    // picture instead, or none until one comes.
    if (!firstRead && q[i].seq != dwSeq + 1 && !q[i].m_startsKey) {
      for (int k = size - 1; k > i; --k)
        if (q[k].m_startsKey) return k;
      return -1;
    }
    return i;
  }
  return -1;
}

BOOL CLivePacketPool::GetPacket(int port, DWORD64 dwTimestamp, DWORD dwSeq, H264Packet* pPacket, BYTE* pHeader,
                                int firstRead, bool* pMore) {
  if (pMore) *pMore = false;
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return FALSE;
  }
  m_lastAccessTime[port] = GetMsCount();
  // The reader's last packet lets go of its bytes after the lock (they may
  // go back to the spares).
  std::shared_ptr<const std::vector<BYTE>> old;
  CQvAutoLock lock(&m_CritSec);
  const int headerSize = m_HeaderSize[port];
  if (pHeader && headerSize > 0 && memcmp(m_Header[port], pHeader, static_cast<size_t>(headerSize)) != 0) {
    old = std::move(pPacket->m_bytes);
    pPacket->SetBytes(m_Header[port], headerSize, nullptr, 0);
    pPacket->packetType = kPACKET_TYPE_HEADER;
    pPacket->m_startsKey = false;
    pPacket->seq = 0;
    pPacket->dwTimestamp = 0;
    pPacket->eRecordingStatus = kRECORDING_STATUS_NONE;
    if (pMore) *pMore = !m_LiveQueue[port].empty();
    return TRUE;
  }
  if (m_LiveQueue[port].empty()) return FALSE;
  const int at = ChoosePacketLocked(port, firstRead < 0 ? dwTimestamp == 0 : firstRead != 0, dwSeq);
  if (at < 0) return FALSE;
  old = std::move(pPacket->m_bytes);
  m_LiveQueue[port][static_cast<size_t>(at)].Assign(pPacket);
  if (pMore) *pMore = at + 1 < static_cast<int>(m_LiveQueue[port].size());
  return TRUE;
}

void CLivePacketPool::ClearPacketQueue(int port) {
  if (!IsCameraChannel(port)) {
    QV_ASSERT_FAILF("port %d", port);
    return;
  }
  std::deque<H264Packet> dropped;
  CQvAutoLock lock(&m_CritSec);
  dropped.swap(m_LiveQueue[port]);
  UpdateCopyNextLocked(port);
}

BOOL CLivePacketPool::IsEmpty(int port) {
  if (!IsCameraChannel(port)) return TRUE;
  CQvAutoLock lock(&m_CritSec);
  return m_LiveQueue[port].empty();
}

DWORD CLivePacketPool::GetLastAccessTime(int port) const {
  if (IsCameraChannel(port)) return m_lastAccessTime[port];
  DWORD latest = 0;
  for (const auto& t : m_lastAccessTime) {
    const DWORD v = t;
    if (v == 0) continue;
    // Tick values wrap: compare by their difference.
    if (latest == 0 || static_cast<int32_t>(v - latest) > 0) latest = v;
  }
  return latest;
}

void CLivePacketPool::NotifyPut(int port) {
  {
    std::lock_guard<std::mutex> lock(m_mxPut[port]);
    ++m_putGeneration[port];
    if (m_listener) m_listener->OnLivePut(port);
  }
}

void CLivePacketPool::SetPutListener(CLivePutListener* listener) {
  for (std::mutex& m : m_mxPut) m.lock();
  m_listener = listener;
  for (std::mutex& m : m_mxPut) m.unlock();
}

DWORD CLivePacketPool::PutGeneration(int port) {
  if (!IsCameraChannel(port)) return 0;
  std::lock_guard<std::mutex> lock(m_mxPut[port]);
  return m_putGeneration[port];
}

std::vector<BYTE> CLivePacketPool::GetHeader(int port) {
  if (!IsCameraChannel(port)) return {};
  CQvAutoLock lock(&m_CritSec);
  return std::vector<BYTE>(m_Header[port], m_Header[port] + m_HeaderSize[port]);
}

std::vector<H264Packet> CLivePacketPool::GetPackets(int port) {
  if (!IsCameraChannel(port)) return {};
  CQvAutoLock lock(&m_CritSec);
  std::vector<H264Packet> out;
  for (const H264Packet& p : m_LiveQueue[port]) {
    out.emplace_back();
    p.Assign(&out.back());
  }
  return out;
}

DWORD CLivePacketPool::PutCount(int port) {
  if (!IsCameraChannel(port)) return 0;
  CQvAutoLock lock(&m_CritSec);
  return m_currSeq[port];
}

DWORD CLivePacketPool::CopyCount(int port) {
  if (!IsCameraChannel(port)) return 0;
  CQvAutoLock lock(&m_CritSec);
  return m_copies[port];
}

int CLivePacketPool::ReaderCount(int port) {
  if (!IsCameraChannel(port)) return 0;
  CQvAutoLock lock(&m_CritSec);
  return m_readers[port];
}

void CLivePacketPool::SetPutProbe(PutProbe probe, void* context) {
  CQvAutoLock lock(&m_CritSec);
  m_probe = probe;
  m_probeContext = context;
}
