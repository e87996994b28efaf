// The frame path's one copy of a main-stream packet: the live pool and the
// record store's queue hold the same bytes, and the pool of a camera nobody
// watches holds them only from its newest key picture on.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "base/utils.h"
#include "core/DataCallback.h"
#include "core/FrameSinks.h"
#include "record/RecordQueue.h"
#include "servers/LiveServerFixture.h"
#include "servers/QVSPServer.h"

namespace livetest {
namespace {

// A store that notes where each packet's bytes lay when it was written, and
// what they were.
class CNotingWriter : public CRecordQueue::IWriter {
 public:
  struct Written {
    const BYTE* payload;
    Bytes bytes;  // packet header, then payload
  };
  void WriteHeader(DWORD, BYTE*, int) override {}
  void WritePacket(long, BYTE* header, int headerLen, BYTE* payload, int payloadLen, PacketType, BOOL, time_t,
                   WORD) override {
    Bytes b(header, header + headerLen);
    b.insert(b.end(), payload, payload + payloadLen);
    std::lock_guard<std::mutex> lock(mx);
    written.push_back({payload, b});
  }
  std::mutex mx;
  std::vector<Written> written;  // guarded by mx
};

TEST(FramePathBytes, PoolAndStoreHoldOneCopyOfEachPacket) {
  CQVSPServer live;
  CNotingWriter writer;
  CRecordQueue store(&writer);
  SetFrameSinks(&live, &store);
  const WORD I = kPACKET_TYPE_I, P = kPACKET_TYPE_P;
  const std::vector<WORD> types = {P, P, I, P, P, I, P};
  for (size_t i = 0; i < types.size(); ++i) {
    const Bytes p = Packet(types[i], 40, Payload(static_cast<int>(i), 3000));
    PacketReadyCallback(4, const_cast<BYTE*>(p.data()), 12, const_cast<BYTE*>(p.data()) + 12,
                        static_cast<int>(p.size()) - 12, static_cast<PacketType>(types[i]), FALSE, GetMsCount());
  }
  store.Drain(4);
  SetFrameSinks(nullptr, nullptr);

  // Nobody watches the camera: its pool holds the newest key picture and
  // what came after it, nothing before.
  const std::vector<H264Packet> held = live.GetLiveSource(kLiveSourceOriginal)->GetPackets(4);
  std::vector<DWORD> seqs;
  for (const H264Packet& h : held) seqs.push_back(h.seq);
  EXPECT_EQ((std::vector<DWORD>{5, 6}), seqs);
  std::lock_guard<std::mutex> lock(writer.mx);
  ASSERT_EQ(types.size(), writer.written.size());
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(Packet(types[i], 40, Payload(static_cast<int>(i), 3000)), writer.written[i].bytes) << i;
  }
  // The store wrote the very bytes the pool holds: no second copy.
  for (const H264Packet& h : held) EXPECT_EQ(h.GetBuffer() + 12, writer.written[h.seq].payload) << h.seq;
}

}  // namespace
}  // namespace livetest
