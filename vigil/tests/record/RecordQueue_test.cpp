// The hand-over queue on its own: what a full queue keeps in memory, its
// writer held by the disk, how often the writer wakes and how it takes the
// channels in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "base/utils.h"
#include "formats/ZyloHeader.h"
#include "record/RecordQueue.h"
#include "record/RecordTestSupport.h"
#include "servers/LivePacketPool.h"
#include "support/HeapBytes.h"

namespace {

// A store whose writes wait at a gate.
class CHeldWriter : public CRecordQueue::IWriter {
 public:
  void WriteHeader(DWORD, BYTE*, int) override {}
  void WritePacket(long, BYTE*, int, BYTE*, int, PacketType, BOOL, time_t, WORD) override { gate.Pass(); }
  recordtest::CGate gate;
};

// One packet of a camera: its header and payload, and the queue it goes to.
struct CQueuedCamera {
  CQueuedCamera(size_t bound, size_t payload) : queue(&writer), data(payload, 0x5A) {
    queue.SetBound(bound);
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(kPACKET_TYPE_I), 33, static_cast<DWORD>(payload)};
    memcpy(head, &h, sizeof(head));
  }
  int Length() const { return static_cast<int>(data.size()); }
  CHeldWriter writer;
  CRecordQueue queue;
  std::vector<BYTE> data;
  BYTE head[12];
};

// Hands over key pictures of one packet each, twice what the bound holds
// at their length, the writer held from the first on: the queue fills and
// drops. Expects the heap to grow by no more than the bound and extra.
template <typename Hand>
void ExpectAFullQueueWithinItsBound(CQueuedCamera& cam, size_t bound, size_t extra, Hand hand) {
  const size_t payload = cam.data.size();
  ASSERT_TRUE(hand());
  ASSERT_TRUE(cam.writer.gate.Held(5000));
  const size_t before = vigiltest::LiveHeapBytes();
  for (size_t n = 0; n < 2 * bound / (12 + payload); ++n) ASSERT_TRUE(hand());
  const size_t after = vigiltest::LiveHeapBytes();
  EXPECT_TRUE(cam.queue.DiskBehind(0)) << payload;
  EXPECT_LE(after - before, bound + extra + vigiltest::SanitizerHeapSlack(bound)) << payload << " bytes a packet";
  EXPECT_LE(cam.queue.QueuedBytes(0), bound) << payload;
}

// However small a camera's packets, a full queue holds no more of the heap
// than its bound: each packet counts at what it costs there (its copy and
// its record in the queue), not at its length alone.
TEST(RecordQueueTest, AFullQueueHoldsNoMoreOfTheHeapThanItsBound) {
  const size_t bound = 256 * 1024;
  for (const size_t payload : {16u, 200u, 1400u}) {
    CQueuedCamera cam(bound, payload);
    ExpectAFullQueueWithinItsBound(cam, bound, 0, [&] {
      return cam.queue.HandlePacket(0, cam.head, 12, cam.data.data(), cam.Length(), kPACKET_TYPE_I, FALSE,
                                    GetMsCount());
    });
    cam.writer.gate.Open();
  }
}

// The same with the blocks the live pool made and shares (a camera nobody
// watches, its pool holding the newest key picture alone): each counts
// against the bound at what it holds of the heap, a buffer the pool reuses
// at its whole capacity, so the queue's and the pool's holdings together
// stay within the bound and the one packet the pool keeps.
TEST(RecordQueueTest, AFullQueueOfSharedBlocksHoldsNoMoreOfTheHeapThanItsBound) {
  const size_t bound = 256 * 1024;
  for (const size_t payload : {16u, 200u, 1400u}) {
    CQueuedCamera cam(bound, payload);
    CLivePacketPool pool;
    pool.SetReadersRegister(true);
    ExpectAFullQueueWithinItsBound(cam, bound, CRecordQueue::ItemCost(12 + payload), [&] {
      PacketBytes bytes;
      pool.PutPacket(0, cam.head, 12, cam.data.data(), cam.Length(), FALSE, kRECORDING_STATUS_NONE, &bytes);
      return bytes && cam.queue.HandleSharedPacket(0, bytes, 12, kPACKET_TYPE_I, FALSE, GetMsCount());
    });
    EXPECT_EQ(1u, pool.GetPackets(0).size()) << payload;
    cam.writer.gate.Open();
  }
}

// A store that counts the packets written.
class CCountingWriter : public CRecordQueue::IWriter {
 public:
  void WriteHeader(DWORD, BYTE*, int) override {}
  void WritePacket(long, BYTE*, int, BYTE*, int, PacketType, BOOL, time_t, WORD) override { ++written; }
  // TRUE once n packets are written, within ms.
  bool Written(uint64_t n, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (written.load() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  std::atomic<uint64_t> written{0};
};

// A camera of one packet a picture for a queue whose writer counts.
struct CCountedCamera {
  CCountedCamera() : queue(&writer), data(1000, 0x5A) {
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(kPACKET_TYPE_P), 33, static_cast<DWORD>(data.size())};
    memcpy(head, &h, sizeof(head));
  }
  bool Picture() {
    return queue.HandlePacket(0, head, 12, data.data(), static_cast<int>(data.size()), kPACKET_TYPE_P, FALSE,
                              GetMsCount());
  }
  CCountingWriter writer;
  CRecordQueue queue;
  std::vector<BYTE> data;
  BYTE head[12];
};

// A camera's pictures at its pace wake the writer once a period, a few
// pictures at a time, not once a picture: a thread wake-up costs more than
// the packets' copy. Every picture is still written.
TEST(RecordQueueTest, AWriterWakesOnceAPeriodNotOnceAPicture) {
  CCountedCamera cam;
  const int periodMs = 200;
  cam.queue.SetWakePeriod(periodMs);
  const int pictures = 30;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < pictures; ++n) {
    ASSERT_TRUE(cam.Picture());
    std::this_thread::sleep_for(std::chrono::milliseconds(33));  // the camera's pace
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  cam.queue.Drain(0);
  EXPECT_EQ(static_cast<uint64_t>(pictures), cam.writer.written.load());
  // A period's wake, and at most one more after a period that found
  // nothing (a sender held by the machine), and the drain's.
  EXPECT_LE(cam.queue.WriterWakes(0), static_cast<uint64_t>(2 * elapsed / periodMs + 2)) << elapsed << " ms";
}

// Pictures queued wait for the writer's next period, but a drain (a stop,
// a lost camera, a header query) has them written at once, long before it.
TEST(RecordQueueTest, ADrainWritesWhatWaitsForThePeriodAtOnce) {
  CCountedCamera cam;
  cam.queue.SetWakePeriod(60 * 1000);
  // The first packet to an idle writer is written at once.
  ASSERT_TRUE(cam.Picture());
  ASSERT_TRUE(cam.writer.Written(1, 5000));
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(cam.Picture());
  EXPECT_FALSE(cam.writer.Written(6, 300)) << "written before the period";
  const auto start = std::chrono::steady_clock::now();
  cam.queue.Drain(0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(6u, cam.writer.written.load());
}

// The process's threads now.
size_t ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// Nine cameras at their pace cost one writer thread, woken once a period
// for all of them, not one a channel: a thread's wake-ups are what a
// writer of each channel's own cost. Every picture is still written.
TEST(RecordQueueTest, NineCamerasWakeOneWriterOnceAPeriod) {
  CCountingWriter writer;
  // A sanitizer starts a thread of its own with the process's second one.
  std::thread([] {}).join();
  const size_t threads = ThreadCount();
  CRecordQueue queue(&writer);
  EXPECT_EQ(threads + 1, ThreadCount());
  const int periodMs = 200;
  queue.SetWakePeriod(periodMs);
  std::vector<BYTE> data(1000, 0x5A);
  ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(kPACKET_TYPE_P), 33, static_cast<DWORD>(data.size())};
  BYTE head[12];
  memcpy(head, &h, sizeof(head));
  const int pictures = 30;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < pictures; ++n) {
    for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      ASSERT_TRUE(queue.HandlePacket(ch, head, 12, data.data(), static_cast<int>(data.size()), kPACKET_TYPE_P, FALSE,
                                     GetMsCount()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(33));  // the cameras' pace
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  for (DWORD ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) queue.Drain(ch);
  EXPECT_EQ(static_cast<uint64_t>(pictures * MAX_NUM_OF_IPCAM), writer.written.load());
  // As one camera's: a period's wake, at most one more after a period that
  // found nothing, and the drains'.
  EXPECT_LE(queue.WriterTurns(), static_cast<uint64_t>(2 * elapsed / periodMs + 2 + MAX_NUM_OF_IPCAM))
      << elapsed << " ms";
}

// A store that holds channel 0's first and second writes at gates of
// their own and notes the channel of each write, in order.
class COrderWriter : public CRecordQueue::IWriter {
 public:
  void WriteHeader(DWORD, BYTE*, int) override {}
  void WritePacket(long channel, BYTE*, int, BYTE*, int, PacketType, BOOL, time_t, WORD) override {
    if (channel == 0) {
      const int n = ++m_zero;
      if (n == 1) first.Pass();
      if (n == 2) second.Pass();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_order.push_back(channel);
  }
  // How many writes came before channel's first; -1 for none.
  int Before(long channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_order.size(); ++i) {
      if (m_order[i] == channel) return static_cast<int>(i);
    }
    return -1;
  }
  recordtest::CGate first;
  recordtest::CGate second;

 private:
  std::atomic<int> m_zero{0};
  std::mutex m_mutex;
  std::vector<long> m_order;
};

// A backlog the disk held (channel 0's) is written a share at a time in
// turn with the other channels: a picture of channel 1 that comes while
// it is being written waits for one share of it, not for all of it.
TEST(RecordQueueTest, ABacklogDoesNotHoldAnotherChannelBehindAllOfIt) {
  COrderWriter writer;
  CRecordQueue queue(&writer);
  queue.SetWakePeriod(60 * 1000);
  std::vector<BYTE> data(10000, 0x5A);
  ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(kPACKET_TYPE_P), 33, static_cast<DWORD>(data.size())};
  BYTE head[12];
  memcpy(head, &h, sizeof(head));
  auto hand = [&](long ch) {
    return queue.HandlePacket(ch, head, 12, data.data(), static_cast<int>(data.size()), kPACKET_TYPE_P, FALSE,
                              GetMsCount());
  };
  ASSERT_TRUE(hand(0));
  ASSERT_TRUE(writer.first.Held(5000));
  // 2 MB while the disk holds the first packet: more than kWakeBytes, so
  // the writer takes it at once, the second packet then held in turn.
  const int backlog = 200;
  for (int n = 0; n < backlog; ++n) ASSERT_TRUE(hand(0));
  writer.first.Open();
  ASSERT_TRUE(writer.second.Held(5000));
  ASSERT_TRUE(hand(1));
  writer.second.Open();
  queue.Drain(1);
  queue.Drain(0);
  const int share = static_cast<int>(CRecordQueue::kShareBytes / CRecordQueue::ItemCost(12 + data.size())) + 1;
  const int before = writer.Before(1);
  EXPECT_GE(before, 2);
  EXPECT_LE(before, 1 + share) << "of " << backlog + 1 << " of channel 0";
}

}  // namespace
