// The store on a disk that holds its writer: packets come down the frame
// path (the live server and the store's hand-over, as the daemon wires
// them) while the faulty store I/O holds an open, a write or a sync. The
// receiver never waits, the live pool gets every packet, a full queue drops
// whole pictures up to a key picture and says so, and a stop writes what
// was queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Globals.h"
#include "base/utils.h"
#include "core/DataCallback.h"
#include "core/FrameSinks.h"
#include "core/QvLogD.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "servers/QVSPServer.h"

namespace {

using namespace recordtest;

bool IsRecordFile(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".dat") == 0; }

// A packet as handed over: its place in the stream.
struct Handed {
  uint32_t seq;
  int picture;  // -1: audio
  bool key;
  int slice;
  DWORD delta;
};

class RecordSlowDiskTest : public ::testing::Test {
 protected:
  RecordSlowDiskTest() : m_tz(kZoneWithDst), m_clockOverride(&m_clock) {
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 12, 0, 0));
    SetFrameSinks(&m_live, m_m.FrameSink());
    std::vector<BYTE> h264 = StreamHeader("H264");
    PacketReadyCallback(0, nullptr, 0, h264.data(), 64, kPACKET_TYPE_HEADER, FALSE, 0);
  }
  ~RecordSlowDiskTest() override {
    m_gate.Open();
    SetFrameSinks(nullptr, nullptr);
  }

  // Holds the store's calls of kind c on a record file at the gate.
  void HoldAt(CFaultyStoreIO::Call c) {
    m_io.rule = [this, c](CFaultyStoreIO::Call call, const std::string& path, size_t, int*, long*) {
      if (call == c && IsRecordFile(path)) m_gate.Pass();
      return false;
    };
  }
  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }

  // One slice of a picture (or, for picture -1, an audio packet) down the
  // frame path, payload bytes long.
  void Hand(int picture, bool key, int slice, DWORD delta, size_t payload = 200) {
    const uint32_t seq = m_seq++;
    std::vector<BYTE> p = {0, 0, 0, 1, BYTE(key ? 0x65 : 0x41), BYTE(slice == 0 ? 0x88 : 0x40)};
    p.resize(6 + 4);
    memcpy(&p[6], &seq, 4);
    p.resize(payload, 0x5A);
    const PacketType type = picture < 0 ? kPACKET_TYPE_AG711 : key ? kPACKET_TYPE_I : kPACKET_TYPE_P;
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(type), delta, static_cast<DWORD>(p.size())};
    BYTE head[12];
    memcpy(head, &h, 12);
    PacketReadyCallback(0, head, 12, p.data(), static_cast<int>(p.size()), type, picture < 0, GetMsCount());
    m_handed.push_back({seq, picture, key, slice, delta});
  }
  // A picture of slices slices, 40 ms after the one before.
  void Picture(int picture, bool key, int slices = 2) {
    for (int s = 0; s < slices; ++s) Hand(picture, key, s, s == 0 ? 40 : 0);
  }
  // Channel's stream header and one key picture down the frame path, as
  // another camera's receiver would hand them over.
  void HandKeyPictureTo(long channel) {
    std::vector<BYTE> h264 = StreamHeader("H264");
    PacketReadyCallback(channel, nullptr, 0, h264.data(), 64, kPACKET_TYPE_HEADER, FALSE, 0);
    std::vector<BYTE> p = {0, 0, 0, 1, 0x65, 0x88};
    p.resize(200, 0x5A);
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(kPACKET_TYPE_I), 40, static_cast<DWORD>(p.size())};
    BYTE head[12];
    memcpy(head, &h, 12);
    PacketReadyCallback(channel, head, 12, p.data(), static_cast<int>(p.size()), kPACKET_TYPE_I, FALSE, GetMsCount());
  }
  // Runs feed as a receiver thread would; FALSE when it had not returned
  // within ms (the gate then opens so that it can).
  bool ReturnsWithin(int ms, const std::function<void()>& feed) { return recordtest::ReturnsWithin(m_gate, ms, feed); }
  // Starts channel 0 with its record file's open held, then hands over, as
  // its receiver would, the first key picture and pictures 1 to n - 1
  // through picture (by default one slice, a key picture every 50); FALSE
  // when the hand-over did not return in time.
  bool HandWhileOpenHeld(int n, std::function<void(int)> picture = nullptr) {
    if (!picture) picture = [this](int pic) { Picture(pic, pic % 50 == 0); };
    HoldAt(CFaultyStoreIO::kOpen);
    if (!m_m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE)) return false;
    return ReturnsWithin(5000, [&] {
      Hand(0, true, 0, 0);
      m_gate.Held(5000);
      Hand(0, true, 1, 0);
      for (int pic = 1; pic < n; ++pic) picture(pic);
    });
  }
  // The sequence numbers the channel's record files hold, files by start.
  // videoMs: the sum of their packets' times.
  std::vector<uint32_t> Recorded(size_t* files = nullptr, uint64_t* videoMs = nullptr) {
    std::vector<std::string> rels = ListChannelRecordFiles(Store().c_str(), 0, true);
    std::sort(rels.begin(), rels.end());
    if (files) *files = rels.size();
    std::vector<uint32_t> seqs;
    for (const std::string& rel : rels) {
      const std::string path = Store() + "/" + rel;
      RecordFileScan scan;
      if (!ScanRecordFile(path.c_str(), scan)) continue;
      FILE* f = fopen(path.c_str(), "rb");
      for (const RecordPacketInfo& info : scan.packets) {
        std::vector<BYTE> bytes;
        uint32_t seq = 0xFFFFFFFFu;
        if (ReadRecordPacket(f, info, bytes) && bytes.size() >= 22) memcpy(&seq, bytes.data() + 18, 4);
        if (videoMs && bytes.size() >= 12) *videoMs += RecordReadDword(bytes.data() + 4);
        seqs.push_back(seq);
      }
      if (f) fclose(f);
    }
    return seqs;
  }
  std::vector<uint32_t> HandedSeqs() {
    std::vector<uint32_t> all;
    for (const Handed& h : m_handed) all.push_back(h.seq);
    return all;
  }
  std::vector<std::string> Findings() {
    std::vector<std::string> f;
    RecordCheckOptions o;
    o.orphans = true;
    CheckRecordStore(Store().c_str(), o, f);
    return f;
  }
  DWORD LivePackets() { return m_live.GetLiveSource(kLiveSourceOriginal)->PutCount(0); }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CFaultyStoreIO m_io;
  CGate m_gate;
  CQVSPServer m_live;
  CRecordFileManager m_m;
  uint32_t m_seq = 0;
  std::vector<Handed> m_handed;
};

// A record file's open held by the disk: the receiver's hand-over returns,
// the live pool gets every packet at once, and the store writes them all
// once the disk goes on.
TEST_F(RecordSlowDiskTest, ABlockedWriterNeverHoldsTheReceiver) {
  EXPECT_TRUE(HandWhileOpenHeld(200));
  EXPECT_FALSE(m_gate.IsOpen());  // all of it while the disk held
  EXPECT_EQ(m_handed.size(), LivePackets());
  EXPECT_FALSE(m_m.DiskBehind(0));
  m_gate.Open();
  m_m.Stop(0);
  EXPECT_EQ(HandedSeqs(), Recorded());
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// The disk holds while the queue fills: the store drops whole pictures
// (never a later slice of a picture it keeps, audio between slices or not)
// from where the queue is full up to the next key picture that fits,
// counts them, says so in the system log at the start and the end of the
// drop, and the channel shows the disk behind meanwhile. The queue holds
// at most its bound and one picture; the video time of the pictures lost
// stays in the file.
TEST_F(RecordSlowDiskTest, AFullQueueDropsWholePicturesUpToTheNextKeyPicture) {
  CQvLogD log("vorn.log");
  g_pSystemLogd = &log;
  const std::string logDir = m_root.Path("/logs");
  vigiltest::MakeDirs(logDir);
  ASSERT_TRUE(log.Start(logDir.c_str()));
  const size_t packet = CRecordQueue::ItemCost(12 + 200);
  m_m.HandOver().SetBound(15 * packet);
  size_t most = 0;
  auto picture = [&](int pic) {
    const bool key = pic % 25 == 0;
    Hand(pic, key, 0, 40);
    if (pic % 3 == 0) Hand(-1, false, 0, 0);  // audio between two slices
    Hand(pic, key, 1, 0);
    most = std::max(most, m_m.HandOver().QueuedBytes(0));
  };
  EXPECT_TRUE(HandWhileOpenHeld(25, picture));
  EXPECT_TRUE(m_m.DiskBehind(0));
  EXPECT_LE(most, 16 * packet);  // the bound, and a later slice of a picture begun under it
  m_gate.Open();
  for (int i = 0; i < 500 && m_m.HandOver().QueuedBytes(0) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(0u, m_m.HandOver().QueuedBytes(0));
  EXPECT_TRUE(m_m.DiskBehind(0));  // until a key picture
  for (int pic = 25; pic < 30; ++pic) picture(pic);
  EXPECT_FALSE(m_m.DiskBehind(0));
  m_m.Stop(0);

  uint64_t videoMs = 0;
  const std::vector<uint32_t> recorded = Recorded(nullptr, &videoMs);
  uint64_t handedMs = 0;
  for (const Handed& h : m_handed) handedMs += h.delta;
  EXPECT_EQ(handedMs, videoMs);
  std::vector<bool> kept(m_seq, false);
  for (uint32_t s : recorded) {
    ASSERT_LT(s, m_seq);
    kept[s] = true;
  }
  // A picture's slices share their fate; the pictures lost are one run that
  // ends at the next key picture.
  std::vector<int> fate(30, -1);
  int firstLost = -1, lastLost = -1;
  for (const Handed& h : m_handed) {
    if (h.picture < 0) continue;
    if (fate[h.picture] < 0) fate[h.picture] = kept[h.seq];
    EXPECT_EQ(fate[h.picture], kept[h.seq] ? 1 : 0) << "picture " << h.picture << " slice " << h.slice;
    if (!kept[h.seq]) {
      if (firstLost < 0) firstLost = h.picture;
      lastLost = h.picture;
    }
  }
  ASSERT_GT(firstLost, 0);
  EXPECT_EQ(24, lastLost);
  const uint64_t lost = static_cast<uint64_t>(lastLost - firstLost + 1);
  for (int pic = firstLost; pic <= lastLost; ++pic) EXPECT_EQ(0, fate[pic]) << pic;
  EXPECT_EQ(lost, m_m.HandOver().DroppedPictures(0));
  EXPECT_TRUE(std::is_sorted(recorded.begin(), recorded.end()));
  EXPECT_TRUE(Findings().empty()) << Findings()[0];

  log.FlushToFile();
  const std::string text = vigiltest::ReadFile(logDir + "/vorn.log");
  g_pSystemLogd = nullptr;
  const std::string began = "channel 1: the disk is behind, pictures are dropped";
  const std::string ended = "channel 1: the disk caught up, " + std::to_string(lost) + " pictures were dropped";
  const size_t a = text.find(began), b = text.find(ended);
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << text;
  EXPECT_EQ(std::string::npos, text.find(began, a + 1)) << text;
}

// The queue holds at most its bound: a picture is taken only where one as
// large as the last of its kind fits whole, so the later slices of a key
// picture begun under the bound never carry the queue past it.
TEST_F(RecordSlowDiskTest, AFullQueueStaysWithinItsBound) {
  const size_t slice = CRecordQueue::ItemCost(12 + 1000);
  const size_t bound = 22 * slice;  // five key pictures of four slices, and a little more
  m_m.HandOver().SetBound(bound);
  size_t most = 0;
  EXPECT_TRUE(HandWhileOpenHeld(12, [&](int pic) {
    for (int s = 0; s < 4; ++s) Hand(pic, true, s, s == 0 ? 40 : 0, 1000);
    most = std::max(most, m_m.HandOver().QueuedBytes(0));
  }));
  EXPECT_TRUE(m_m.DiskBehind(0));
  EXPECT_LE(most, bound);
  m_gate.Open();
  m_m.Stop(0);
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// A batch's packets leave the queue's count as each is written, not when
// the whole batch is: a writer that the disk holds in the middle of a long
// batch (all a full queue held) leaves room for the pictures that come.
TEST_F(RecordSlowDiskTest, AWrittenPacketLeavesTheQueueAtOnce) {
  CGate writes;
  m_io.rule = [&](CFaultyStoreIO::Call call, const std::string& path, size_t, int*, long*) {
    if (call == CFaultyStoreIO::kOpen && IsRecordFile(path)) m_gate.Pass();
    if (call == CFaultyStoreIO::kWrite && IsRecordFile(path)) writes.Pass();
    return false;
  };
  ASSERT_TRUE(m_m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
  EXPECT_TRUE(ReturnsWithin(5000, [&] {
    Hand(0, true, 0, 0);
    m_gate.Held(5000);
    for (int pic = 1; pic < 300; ++pic) Hand(pic, pic % 50 == 0, 0, 40, 1000);
  }));
  const size_t full = m_m.HandOver().QueuedBytes(0);
  m_gate.Open();                   // the open goes on; the first write of the file's buffer is held
  EXPECT_TRUE(writes.Held(5000));  // the batch of the 299 pictures, some 60 of them in the buffer
  EXPECT_LT(m_m.HandOver().QueuedBytes(0), full - 32 * CRecordQueue::ItemCost(12 + 1000));
  writes.Open();
  m_m.Stop(0);
  EXPECT_EQ(HandedSeqs(), Recorded());
}

// The five-minute cut's sync held by the disk: the receiver goes on, and
// the next file begins at the key picture's first slice with nothing lost.
TEST_F(RecordSlowDiskTest, AFiveMinuteCutUnderASlowWriterLosesNothing) {
  HoldAt(CFaultyStoreIO::kDataSync);
  ASSERT_TRUE(m_m.Start(0, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
  int pic = 0;
  // 300 s of video and a little more, then 10 s more while the cut is held.
  EXPECT_TRUE(ReturnsWithin(20000, [&] {
    for (; pic < 7600; ++pic) Picture(pic, pic % 50 == 0, pic % 50 == 0 ? 3 : 1);
  }));
  ASSERT_TRUE(m_gate.Held(20000));
  EXPECT_TRUE(ReturnsWithin(5000, [&] {
    for (const int end = pic + 250; pic < end; ++pic) Picture(pic, pic % 50 == 0, pic % 50 == 0 ? 3 : 1);
  }));
  EXPECT_FALSE(m_gate.IsOpen());
  EXPECT_EQ(m_handed.size(), LivePackets());
  m_gate.Open();
  m_m.Stop(0);
  size_t files = 0;
  EXPECT_EQ(HandedSeqs(), Recorded(&files));
  EXPECT_EQ(2u, files);
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// A day change while the disk holds channel 0's writer (its first file's
// open): the day-change check, on the turn that also watches the cameras,
// does not wait for it, and the channel gets its day change (both days'
// record.log lines) at the first check after the disk goes on.
TEST_F(RecordSlowDiskTest, ADayChangeDoesNotWaitOnAWriterTheDiskHolds) {
  m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 23, 59, 58));
  m_m.HandleChangeDate(QvWallSeconds(), 0);
  ASSERT_TRUE(HandWhileOpenHeld(2));
  m_clock.Advance(4000);
  EXPECT_TRUE(ReturnsWithin(2000, [&] { m_m.HandleChangeDate(QvWallSeconds(), 0); }));
  m_gate.Open();
  m_m.HandOver().Drain(0);
  m_m.HandleChangeDate(QvWallSeconds(), 0);
  for (const char* day : {"20100304", "20100305"}) {
    std::vector<RecordLogEntry> log;
    ReadRecordLog((Store() + "/" + day + "/record.log").c_str(), log);
    std::string ops;
    for (const RecordLogEntry& e : log) {
      if (e.channel == 0) ops += std::to_string(e.operation);
    }
    EXPECT_EQ(std::string(day) == "20100304" ? "10" : "1", ops) << day;
  }
  m_m.Stop(0);
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// A stop while the disk holds the writer: everything handed over before it
// is written, then the file closes with its tail and its index line.
TEST_F(RecordSlowDiskTest, AStopWritesEverythingQueuedFirst) {
  EXPECT_TRUE(HandWhileOpenHeld(100));
  std::thread stop([this] { m_m.Stop(0); });
  m_gate.Open();
  stop.join();
  size_t files = 0;
  EXPECT_EQ(HandedSeqs(), Recorded(&files));
  EXPECT_EQ(1u, files);
  EXPECT_EQ(1u, ListChannelRecordFiles(Store().c_str(), 0, false).size());  // indexed
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// A switch to recording on events while the disk holds the writer: what
// was handed over before it is written as continuous recording, and the
// file ends at the first key picture handed over after it.
TEST_F(RecordSlowDiskTest, ASwitchOfOperationTakesItsPlaceBehindWhatWasHandedOver) {
  // Key pictures only: a switch taken early ends the file at the next one.
  EXPECT_TRUE(HandWhileOpenHeld(100, [this](int pic) { Picture(pic, true); }));
  std::vector<uint32_t> before = HandedSeqs();
  SchedSlice events;
  events.Reset();
  events.operation = kSCHEDULE_OPERATION_RECORD_ON_EVENT;  // no items: no event comes
  std::thread change([&] { EXPECT_TRUE(m_m.SwitchOperation(0, &events)); });
  m_gate.Open();
  change.join();
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, m_m.GetCurrOperation(0));
  Picture(100, true);
  m_m.Stop(0);
  EXPECT_EQ(before, Recorded());
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// The schedule stops every channel it does not record on each pass, on the
// turn that also watches the cameras: a channel not started, its camera
// handing over pictures, is stopped at once, not after the writer, which
// the disk holds on another channel's file.
TEST_F(RecordSlowDiskTest, AStopOfAChannelNotStartedDoesNotWaitOnTheWriter) {
  ASSERT_TRUE(HandWhileOpenHeld(2));  // channel 0's open holds the writer
  HandKeyPictureTo(1);
  EXPECT_TRUE(ReturnsWithin(2000, [&] { EXPECT_TRUE(m_m.Stop(1)); }));
  m_gate.Open();
  m_m.Stop(0);
  EXPECT_TRUE(ListChannelRecordFiles(Store().c_str(), 1, true).empty());
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

// The schedule applies its slice to every channel on each pass, on the turn
// that also watches the cameras: a pass that changes nothing for a channel
// recording on events does not wait for the writer, which the disk holds
// on another channel's file.
TEST_F(RecordSlowDiskTest, AnUnchangedSliceDoesNotWaitOnAWriterTheDiskHolds) {
  SchedSlice events;
  events.Reset();
  events.operation = kSCHEDULE_OPERATION_RECORD_ON_EVENT;  // no items: no event comes
  ASSERT_TRUE(m_m.Start(1, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
  ASSERT_TRUE(m_m.SwitchOperation(1, &events));
  ASSERT_TRUE(HandWhileOpenHeld(2));  // channel 0's open holds the writer
  HandKeyPictureTo(1);
  EXPECT_TRUE(ReturnsWithin(2000, [&] { EXPECT_TRUE(m_m.SwitchOperation(1, &events)); }));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, m_m.GetCurrOperation(1));
  m_gate.Open();
  m_m.Stop(1);
  m_m.Stop(0);
  EXPECT_TRUE(Findings().empty()) << Findings()[0];
}

}  // namespace
