// The hand-over queue on its own, its writer held by the disk: what a full
// queue keeps in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/utils.h"
#include "formats/ZyloHeader.h"
#include "record/RecordQueue.h"
#include "record/RecordTestSupport.h"
#include "support/HeapBytes.h"

namespace {

// A store whose writes wait at a gate.
class CHeldWriter : public CRecordQueue::IWriter {
 public:
  void WriteHeader(DWORD, BYTE*, int) override {}
  void WritePacket(long, BYTE*, int, BYTE*, int, PacketType, BOOL, time_t, WORD) override { gate.Pass(); }
  recordtest::CGate gate;
};

// However small a camera's packets, a full queue holds no more of the heap
// than its bound: each packet counts at what it costs there (its copy and
// its record in the queue), not at its length alone.
TEST(RecordQueueTest, AFullQueueHoldsNoMoreOfTheHeapThanItsBound) {
  const size_t bound = 256 * 1024;
  for (const size_t payload : {16u, 200u, 1400u}) {
    CHeldWriter writer;
    CRecordQueue queue(&writer);
    queue.SetBound(bound);
    std::vector<BYTE> data(payload, 0x5A);
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(kPACKET_TYPE_I), 33, static_cast<DWORD>(payload)};
    BYTE head[12];
    memcpy(head, &h, sizeof(head));
    auto hand = [&] {
      return queue.HandlePacket(0, head, 12, data.data(), static_cast<int>(payload), kPACKET_TYPE_I, FALSE,
                                GetMsCount());
    };
    ASSERT_TRUE(hand());
    ASSERT_TRUE(writer.gate.Held(5000));
    const size_t before = vigiltest::LiveHeapBytes();
    // Key pictures of one packet each, twice what the bound holds at their
    // length: the queue fills and drops.
    for (size_t n = 0; n < 2 * bound / (12 + payload); ++n) ASSERT_TRUE(hand());
    const size_t after = vigiltest::LiveHeapBytes();
    EXPECT_TRUE(queue.DiskBehind(0)) << payload;
    EXPECT_LE(after - before, bound + vigiltest::SanitizerHeapSlack(bound)) << payload << " bytes a packet";
    EXPECT_LE(queue.QueuedBytes(0), bound) << payload;
    writer.gate.Open();
  }
}

}  // namespace
