/*
 * Builds RTP payloads by hand for a range of audio and video formats, sends them over UDP to a
 * real receiver and compares the frames that come out with the expected ones, byte for byte or,
 * for MP3, by decoded sound. Tables of packets and frames go through a runner to Receive, which
 * opens a new session for every case, so sequence numbers may restart and no state carries over.
 * The second runner also reads the assertion log: a clean stream must add nothing to it, a damaged
 * one must leave a given text. Helper functions and a bit writer assemble the packets. The MP3
 * part needs ffmpeg to make its clip and to decode the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RTSPClient/liveMedia/AMRAudioRTPSource.h"
#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"
#include "RTSPClient/liveMedia/QuickTimeGenericRTPSource.h"
#include "RtspTestUtil.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"

using rtsptest::BuildRtp;
using rtsptest::Bytes;
using rtsptest::Receiver;
using rtsptest::RtpSpec;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

// One RTP packet of a case. With the default time every packet has a time of its own, even the
// pieces of one frame: seq 1 and 2 get 1001 and 1002. Interleaved cases set ts themselves, because
// there the time tells which group a packet belongs to.
struct Pkt {
  uint16_t seq;
  bool marker;
  Bytes payload;
  int64_t ts = -1;  // the RTP time; 1000 + seq when negative
};

// Sends the packets to a fresh receiver of codec and returns its frames.
std::vector<Bytes> Receive(const std::string& codec, const std::string& fmtp, const std::vector<Pkt>& packets,
                           size_t expectFrames) {
  // The receiver is declared last and so destroyed first, while the loop's environment and the
  // camera socket still exist.
  TestLoop loop;
  UdpPeer camera;
  Receiver rx;
  EXPECT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp(codec, 0, fmtp), camera.Port())) << loop.env().getResultMsg();
  // A failed Open has already been reported; returning no frames lets the remaining cases run
  // instead of dereferencing null.
  if (rx.sub == nullptr || rx.sub->rtpSource() == nullptr) return {};
  // Microseconds. A gap in the sequence numbers holds later packets back for this long before the
  // missing one is given up, so cases with a lost packet depend on a value well below the waiting
  // time further down.
  rx.sub->rtpSource()->setPacketReorderingThresholdTime(50000);
  for (const Pkt& p : packets) {
    RtpSpec s;
    s.seq = p.seq;
    s.marker = p.marker;
    s.ts = p.ts >= 0 ? static_cast<uint32_t>(p.ts) : 1000u + p.seq;
    camera.Send(rx.sub->clientPortNum(), BuildRtp(s, p.payload));
  }
  // Ends early once the expected count is there. The count is a minimum for this wait, not a limit
  // on what is returned.
  loop.RunUntil([&] { return rx.sink->frames.size() >= expectFrames; }, 2000);
  loop.RunFor(120);  // anything more would show up now
  std::vector<Bytes> out;
  for (auto& f : rx.sink->frames) out.push_back(f.data);
  return out;
}

struct Case {
  const char* name;
  std::vector<Pkt> packets;
  std::vector<Bytes> frames;
};

// The frame count of the case doubles as the number Receive waits for, so a case that yields too
// few frames costs the full wait before it fails.
void RunTable(const std::string& codec, const std::string& fmtp, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Receive(codec, fmtp, c.packets, c.frames.size()), c.frames) << codec << ": " << c.name;
  }
}

// The low five bits of the first byte give the packet type. For fragments (0x7C), the second byte
// holds start 0x80, end 0x40 and the unit's type, and the unit header is rebuilt from both: 0x7C &
// 0x60 | 0x85 & 0x1F = 0x65. A unit that lacks any fragment is dropped whole. 0x7D carries two
// more bytes, here 0 and 9, which must not reach the frame. In the 0x7A case the size 5 covers one
// offset byte, two time bytes and the two-byte unit.
TEST(Payload, H264) {
  RunTable(
      "H264/90000", "packetization-mode=1",
      {
          {"single unit", {{1, true, {0x65, 1, 2, 3}}}, {{0x65, 1, 2, 3}}},
          {"STAP-A", {{1, true, {0x78, 0, 2, 0x67, 0xAA, 0, 3, 0x68, 0xBB, 0xCC}}}, {{0x67, 0xAA}, {0x68, 0xBB, 0xCC}}},
          {"STAP-A claiming too much", {{1, true, {0x78, 0, 2, 0x67, 0xAA, 0, 9, 0x68}}}, {{0x67, 0xAA}}},
          {"FU-A",
           {{1, false, {0x7C, 0x85, 1, 2}}, {2, false, {0x7C, 0x05, 3}}, {3, true, {0x7C, 0x45, 4}}},
           {{0x65, 1, 2, 3, 4}}},
          {"FU-A middle lost",
           {{1, false, {0x7C, 0x85, 1, 2}}, {3, true, {0x7C, 0x45, 4}}, {4, true, {0x41, 9}}},
           {{0x41, 9}}},
          {"FU-A end lost then new unit",
           {{1, false, {0x7C, 0x85, 1}},
            {2, false, {0x7C, 0x05, 2}},
            {4, false, {0x7C, 0x81, 7}},
            {5, true, {0x7C, 0x41, 8}}},
           {{0x61, 7, 8}}},
          {"stream joined in the middle of a unit",
           {{1, false, {0x7C, 0x05, 3}}, {2, false, {0x7C, 0x45, 4}}, {3, true, {0x41, 8}}},
           {{0x41, 8}}},
          {"FU-B", {{1, false, {0x7D, 0x85, 0, 9, 1}}, {2, true, {0x7C, 0x45, 2}}}, {{0x65, 1, 2}}},
          {"MTAP16", {{1, true, {0x7A, 0, 0, 0, 5, 0, 0, 0, 0x41, 0x9A, 0, 4, 1, 0, 0, 0x06}}}, {{0x41, 0x9A}, {0x06}}},
          {"undefined types dropped", {{1, true, {0x00, 1}}, {2, true, {0x1E, 1}}, {3, true, {0x41, 5}}}, {{0x41, 5}}},
          {"fragment with start and end dropped", {{1, true, {0x7C, 0xC5, 1}}, {2, true, {0x41, 6}}}, {{0x41, 6}}},
          {"empty FU dropped", {{1, true, {0x7C}}, {2, true, {0x41, 7}}}, {{0x41, 7}}},
      });
}

// The first two bytes count the header bits, not bytes: 32 means two 16-bit headers, and 3 << 3 is
// size 3 with index 0. In the fragmented case both packets state the whole size 5 while carrying 3
// and 2 bytes, and the unit is complete when 5 have arrived. The last case claims 200 bits, 25
// bytes, in a packet of 4, so it yields no frame and the next packet must still work.
TEST(Payload, Mpeg4Generic) {
  // AAC-hbr: 13-bit sizes and 3-bit indexes.
  RunTable(
      "MPEG4-GENERIC/16000", "mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3",
      {
          {"two units",
           {{1, true, {0, 32, 0, 3 << 3, 0, 2 << 3, 'a', 'b', 'c', 'd', 'e'}}},
           {{'a', 'b', 'c'}, {'d', 'e'}}},
          {"fragmented unit",
           {{1, false, {0, 16, 0, 5 << 3, 'a', 'b', 'c'}}, {2, true, {0, 16, 0, 5 << 3, 'd', 'e'}}},
           {{'a', 'b', 'c', 'd', 'e'}}},
          {"headers longer than the packet", {{1, true, {0, 200, 0, 8}}, {2, true, {0, 16, 0, 1 << 3, 'z'}}}, {{'z'}}},
      });
}

// In the second case seq 2, which held the marker, is missing. The half frame from seq 1 must not
// be joined to seq 3; it is dropped, and the start code 0, 0, 1 lets seq 3 begin a new frame.
TEST(Payload, Mpeg4VisualFramesEndAtTheMarker) {
  RunTable(
      "MP4V-ES/90000", "profile-level-id=1",
      {
          {"frame in two packets", {{1, false, {0, 0, 1, 0xB6, 1}}, {2, true, {2, 3}}}, {{0, 0, 1, 0xB6, 1, 2, 3}}},
          {"marker packet lost: next frame still found by its start code",
           {{1, false, {0, 0, 1, 0xB6, 1}}, {3, true, {0, 0, 1, 0xB6, 9}}},
           {{0, 0, 1, 0xB6, 9}}},
      });
}

// The payload header is two bytes. Its 0x04 bit says that two zero bytes were left out, and they
// are put back in front of the data; the continuation packet has the bit clear and is appended as
// it is. In the second case 0x10 >> 3 = 2 gives the length of the extra picture header, so 0xAA
// and 0xBB are skipped. A one-byte payload cannot hold the header and gives no frame.
TEST(Payload, H263PlusRestoresTheStartCode) {
  RunTable("H263-1998/90000", "",
           {
               {"picture start", {{1, false, {0x04, 0x00, 0x80, 1}}, {2, true, {0x00, 0x00, 5}}}, {{0, 0, 0x80, 1, 5}}},
               {"extra picture header skipped", {{1, true, {0x04, 0x10, 0xAA, 0xBB, 0x80}}}, {{0, 0, 0x80}}},
               {"too short", {{1, true, {0x04}}, {2, true, {0x04, 0x00, 7}}}, {{0, 0, 7}}},
           });
}

TEST(Payload, PlainFormatsPassPayloadsThrough) {
  // Neither packet has the marker set, yet each must come out by itself.
  RunTable("PCMU/8000", "", {{"every packet is a frame", {{1, false, {1, 2}}, {2, false, {3}}}, {{1, 2}, {3}}}});
  RunTable("MPA/90000", "", {{"4-byte header stripped", {{1, true, {0, 0, 0, 0, 0xFF, 0xFB}}}, {{0xFF, 0xFB}}}});
  // The leading 3 is the length of the mux that follows, and it stays in the delivered frame.
  RunTable("MP4A-LATM/90000", "cpresent=0;config=40002410",
           {{"a mux split over two packets", {{1, false, {3, 'a'}}, {2, true, {'b', 'c'}}}, {{3, 'a', 'b', 'c'}}}});
  // Two header bytes are removed from each packet. The low bits of the first tell a first fragment
  // (1) from a later one (3); the second byte is the number of fragments.
  RunTable("AC3/90000", "",
           {{"fragments joined", {{1, false, {0x01, 2, 'a'}}, {2, true, {0x03, 2, 'b'}}}, {{'a', 'b'}}}});
}

// Packs fields into bits, most significant first.
class BitWriter {
 public:
  // Writes the low bits of value and ignores higher ones: put(5, 3) appends 1, 0, 1.
  void put(unsigned value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      // A zero byte is added whenever the count reaches a byte boundary, so back() is valid for
      // the next line and 0 bits need no write.
      if (m_bits % 8 == 0) m_bytes.push_back(0);
      if ((value >> i) & 1) m_bytes.back() |= static_cast<unsigned char>(0x80 >> (m_bits % 8));
      ++m_bits;
    }
  }
  // Fills the last byte with zero bits and adds nothing when the count is already a multiple of 8.
  void align() {
    while (m_bits % 8) put(0, 1);
  }
  Bytes bytes() const { return m_bytes; }

 private:
  Bytes m_bytes;
  unsigned m_bits = 0;
};

TEST(Payload, AmrBothModesGiveStorageFormatFrames) {
  // Two 12.2 kbit/s frames (244 bits) and a NO_DATA frame.
  unsigned bits = AMRAudioRTPSource::frameBits(False, 7);
  // The rest of the test is built on this number: 244 bits are 30 whole bytes and 4 bits, hence
  // the 31 bytes per frame below.
  ASSERT_EQ(bits, 244u);
  std::vector<Bytes> speech(2);
  for (int f = 0; f < 2; ++f) {
    // The largest value is 50 + 90 = 140, so nothing wraps, and the offset of 50 makes the two
    // frames differ, which would expose a swap.
    for (unsigned i = 0; i < 31; ++i) speech[f].push_back(static_cast<unsigned char>(f * 50 + i * 3));
    speech[f][30] &= 0xF0;  // 244 bits: the last 4 are padding
  }
  std::vector<Bytes> expect;
  for (int f = 0; f < 2; ++f) {
    // Storage header: type 7 shifted left by 3 plus the quality bit 4 gives 0x3C.
    Bytes fr = {0x3C};
    fr.insert(fr.end(), speech[f].begin(), speech[f].end());
    expect.push_back(fr);
  }
  expect.push_back({0x7C});  // type 15, quality bit set

  BitWriter oa;
  // Mode request 15 in the upper four bits, padded to a full octet.
  oa.put(0xF0, 8);
  for (unsigned ft : {7u, 7u, 15u}) {
    // The first bit says that another entry follows, so it is clear just for the last one. The
    // entries come out as 0xBC, 0xBC and 0x7C.
    oa.put(ft == 15 ? 0 : 1, 1);
    oa.put(ft, 4);
    oa.put(1, 1);
    oa.put(0, 2);
  }
  for (int f = 0; f < 2; ++f) {
    for (unsigned i = 0; i < 31; ++i) oa.put(speech[f][i], 8);
  }
  BitWriter be;
  // The same fields without padding between them: 4 + 3 * 6 + 2 * 244 = 510 bits, which align()
  // completes to 64 bytes. The speech therefore starts at bit 22, inside a byte, and the receiver
  // has to shift it back into place.
  be.put(15, 4);
  for (unsigned ft : {7u, 7u, 15u}) {
    be.put(ft == 15 ? 0 : 1, 1);
    be.put(ft, 4);
    be.put(1, 1);
  }
  for (int f = 0; f < 2; ++f) {
    for (unsigned i = 0; i < 30; ++i) be.put(speech[f][i], 8);
    // Just the upper four bits belong to the frame; writing the padding as well would shift the
    // whole second frame.
    be.put(speech[f][30] >> 4, 4);
  }
  be.align();
  // Of the 40 bytes 4 are headers, leaving 36 for speech that needs 62. The first frame would fit
  // completely, but the packet is expected to be dropped as a whole; the small packet after it
  // shows that the stream goes on.
  Bytes truncated = oa.bytes();
  truncated.resize(40);
  RunTable("AMR/8000", "octet-align=1",
           {{"octet-aligned", {{1, true, oa.bytes()}}, expect},
            {"cut short", {{1, true, truncated}, {2, true, {0xF0, 0x7C}}}, {{0x7C}}}});
  RunTable("AMR/8000", "", {{"bandwidth-efficient", {{1, true, be.bytes()}}, expect}});
}

}  // namespace

namespace {

// Assertion lines written while a case ran.
class AssertLinesSince {
 public:
  // Remembers the length of the log, so Since() returns what was appended later. The log must not
  // shrink in between: substr throws when the start lies past the end.
  AssertLinesSince() : m_before(vigiltest::ReadFile(QvAssertLogPath()).size()) {}
  std::string Since() const { return vigiltest::ReadFile(QvAssertLogPath()).substr(m_before); }

 private:
  size_t m_before;
};

// One stream of a format: its packets, the frames that must come out and,
// for a damaged stream, a text its assertion lines hold.
struct FormatCase {
  const char* name;
  std::vector<Pkt> packets;
  std::vector<Bytes> frames;
  // Null demands that the log gains nothing; a text needs to occur somewhere in the new lines.
  const char* assertion;
};

void RunFormatTable(const std::string& codec, const std::string& fmtp, const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    // Must be created before Receive runs, and anew for each case, or lines of an earlier case
    // would count for this one.
    AssertLinesSince lines;
    EXPECT_EQ(Receive(codec, fmtp, c.packets, c.frames.size()), c.frames) << codec << ": " << c.name;
    if (c.assertion) {
      EXPECT_NE(lines.Since().find(c.assertion), std::string::npos) << c.name << ": " << lines.Since();
    } else {
      EXPECT_EQ(lines.Since(), "") << c.name;
    }
  }
}

// A QCELP frame of eighth rate (rate byte 1, 4 bytes) marked k.
Bytes Eighth(unsigned char k) { return {1, k, k, k}; }
// A frame of one rate byte and no data, expected wherever a frame of an incomplete group is
// missing.
const Bytes kErasure = {14};

// One QCELP packet: the interleave byte, then the frames.
Bytes QcelpPacket(unsigned interleave, unsigned index, const std::vector<Bytes>& frames) {
  // Interleave in the bits above the low three, index in the low three: interleave 1 with index 1
  // gives 0x09.
  Bytes b{static_cast<unsigned char>((interleave << 3) | index)};
  for (const Bytes& f : frames) b = rtsptest::Cat(b, f);
  return b;
}

}  // namespace

TEST(Payload, QcelpInterleavedGroupsComeOutInPlayOrder) {
  vigiltest::CTestRoot root;
  // Interleave 1: groups of two packets of two frames; packet 0 carries the
  // group's frames 0 and 2, packet 1 its frames 1 and 3, 160 ticks later.
  const Bytes g1p0 = QcelpPacket(1, 0, {Eighth(0), Eighth(2)});
  const Bytes g1p1 = QcelpPacket(1, 1, {Eighth(1), Eighth(3)});
  const Bytes g2p0 = QcelpPacket(1, 0, {Eighth(4), Eighth(6)});
  const Bytes g2p1 = QcelpPacket(1, 1, {Eighth(5), Eighth(7)});
  const Bytes fullCut = {0x08, 4, 1, 2, 3};  // a full-rate frame (35 bytes) of 4
  // In the damaged case g1p1 never arrives. What comes in its place has index 2 in a group of
  // interleave 1, a cut frame, or no frame at all, so the group's frames 1 and 3 become erasures.
  // In the second group packet 1 arrives before packet 0, and the output must follow the index,
  // not the arrival: 4, 5, 6, 7. The times differ by 640 between groups, four frames of 160 ticks.
  RunFormatTable("QCELP/8000", "",
                 {
                     {"two whole groups",
                      {{1, false, g1p0, 0}, {2, false, g1p1, 160}, {3, false, g2p0, 640}, {4, false, g2p1, 800}},
                      {Eighth(0), Eighth(1), Eighth(2), Eighth(3), Eighth(4), Eighth(5), Eighth(6), Eighth(7)},
                      nullptr},
                     {"not interleaved: each packet is its group",
                      {{1, false, QcelpPacket(0, 0, {Eighth(9), {0}}), 0}},
                      {Eighth(9), {0}},
                      nullptr},
                     {"lost packet, index past the group, cut frame, empty payload",
                      {{1, false, g1p0, 0},
                       {2, false, QcelpPacket(1, 2, {Eighth(8), Eighth(8)}), 320},
                       {3, false, fullCut, 160},
                       {4, false, {0x09}, 160},
                       {5, false, g2p1, 800},
                       {6, false, g2p0, 640}},
                      {Eighth(0), kErasure, Eighth(2), kErasure, Eighth(4), Eighth(5), Eighth(6), Eighth(7)},
                      "QCELP packet"},
                 });
}

namespace {

// An AMR SID frame (type 8, 39 bits) marked k: storage byte 0x44, 5 bytes.
Bytes Sid(unsigned char k) { return {0x44, k, static_cast<unsigned char>(k + 1), 7, 9, 0x10}; }
// Type 15 with the quality bit, a header without speech bytes. It also stands in for frames whose
// interleaved packet was lost.
const Bytes kNoData = {0x7C};

// An octet-aligned AMR packet: CMR, the ILL/ILP byte when interleave >= 0,
// the table of contents and the speech octets (robust-sorted or not).
Bytes AmrPacket(int interleave, unsigned index, const std::vector<Bytes>& frames, bool sorted = false) {
  Bytes b{0xF0};
  // ILL in the upper four bits, ILP in the lower: 1 and 1 give 0x11. A negative interleave leaves
  // the byte out, as the receiver expects when the session has no interleaving.
  if (interleave >= 0) b.push_back(static_cast<unsigned char>((interleave << 4) | index));
  for (size_t i = 0; i < frames.size(); ++i) {
    // A storage header byte has the layout of a table entry, so adding the "more follows" bit to
    // all but the last is enough.
    const unsigned char f = i + 1 < frames.size() ? 0x80 : 0;
    b.push_back(static_cast<unsigned char>(f | frames[i][0]));
  }
  size_t most = 0;
  // Each frame needs at least its header byte, otherwise size() - 1 would wrap around.
  for (const Bytes& f : frames) most = std::max(most, f.size() - 1);
  if (sorted) {
    // Sorted order takes byte 1 of every frame, then byte 2, and so on; a frame that has run out
    // is passed over. With 31 and 5 speech bytes the two alternate for five rounds, then the
    // longer one supplies the last 26 bytes alone.
    for (size_t j = 1; j <= most; ++j) {
      for (const Bytes& f : frames) {
        if (j < f.size()) b.push_back(f[j]);
      }
    }
  } else {
    for (const Bytes& f : frames) b.insert(b.end(), f.begin() + 1, f.end());
  }
  return b;
}

}  // namespace

TEST(Payload, AmrInterleavingAndRobustSorting) {
  vigiltest::CTestRoot root;
  // 12.2 kbit/s frame: 244 bits in 31 bytes, the last 4 bits padding.
  Bytes full{0x3C};
  for (unsigned i = 0; i < 31; ++i) full.push_back(static_cast<unsigned char>(0x20 + i));
  full.back() &= 0xF0;
  Bytes cutSorted = AmrPacket(-1, 0, {full, Sid(3)}, true);
  // The two bytes removed belong to the long frame, since the short one ended after five rounds.
  // Even so neither frame may come out, because the packet no longer holds the speech its table
  // announces.
  cutSorted.resize(cutSorted.size() - 2);
  // In the damaged case the second packet has ILP 2 with ILL 1, the third has an entry 0xC4 that
  // announces another entry which is not there, and the fourth is empty. None of them fills places
  // 1 and 3 of the first group, so NO_DATA frames do, and the next group comes out whole.
  RunFormatTable("AMR/8000", "octet-align=1;interleaving=4",
                 {
                     {"interleaved, two whole groups",
                      {{1, false, AmrPacket(1, 0, {Sid(0), Sid(20)}), 0},
                       {2, false, AmrPacket(1, 1, {Sid(10), Sid(30)}), 160},
                       {3, false, AmrPacket(1, 0, {Sid(40), Sid(60)}), 640},
                       {4, false, AmrPacket(1, 1, {Sid(50), Sid(70)}), 800}},
                      {Sid(0), Sid(10), Sid(20), Sid(30), Sid(40), Sid(50), Sid(60), Sid(70)},
                      nullptr},
                     {"interleaved: lost packet, ILP past ILL, cut contents, empty payload",
                      {{1, false, AmrPacket(1, 0, {Sid(0), Sid(20)}), 0},
                       {2, false, AmrPacket(1, 2, {Sid(99)}), 320},
                       {3, false, {0xF0, 0x11, 0xC4}, 160},
                       {4, false, {}, 160},
                       {5, false, AmrPacket(1, 0, {Sid(40), Sid(60)}), 640},
                       {6, false, AmrPacket(1, 1, {Sid(50), Sid(70)}), 800}},
                      {Sid(0), kNoData, Sid(20), kNoData, Sid(40), Sid(50), Sid(60), Sid(70)},
                      "AMR packet"},
                 });
  RunFormatTable("AMR/8000", "octet-align=1;robust-sorting=1",
                 {
                     {"robust sorting puts the frames back together",
                      {{1, false, AmrPacket(-1, 0, {full, Sid(3), kNoData}, true)}},
                      {full, Sid(3), kNoData},
                      nullptr},
                     {"robust sorting: speech cut short",
                      {{1, false, cutSorted}, {2, false, AmrPacket(-1, 0, {Sid(5)}, true)}},
                      {Sid(5)},
                      "AMR packet with cut speech bits"},
                 });
}

namespace {

// A QuickTime generic packet: the 4-byte header (packing, S, Q, L, id),
// optional payload description and sample information, then data.
Bytes QtPacket(unsigned packing, bool sync, const Bytes& description, const Bytes& sampleInfo, const Bytes& data,
               unsigned version = 0) {
  // Packing sits in bits 2 and 3, sync is 2, and 1 announces a description; sample information is
  // announced by 0x80 in the second byte. Packing 1 with sync and a description gives 4 + 2 + 1 =
  // 7. The flags follow from whether the parts are empty, so header and contents agree unless a
  // length inside a part is wrong.
  Bytes b{static_cast<unsigned char>((version << 4) | (packing << 2) | (sync ? 2 : 0) | (description.empty() ? 0 : 1)),
          static_cast<unsigned char>(sampleInfo.empty() ? 0 : 0x80), 0x12, 0x34};
  b = rtsptest::Cat(b, description);
  b = rtsptest::Cat(b, sampleInfo);
  return rtsptest::Cat(b, data);
}

// A payload description of media type 'vide', time scale 600 and one
// tagged entry; its length counts its own 4 first bytes.
const Bytes kQtDescription = {0x80, 0, 0, 20, 'v', 'i', 'd', 'e', 0, 0, 2, 0x58, 0, 8, 'x', 'y', 1, 2, 3, 4};
// The length 8 includes its own four bytes. The damaged case below uses 9 over the same eight
// bytes.
const Bytes kQtSampleInfo = {0, 0, 0, 8, 'a', 'b', 'c', 'd'};

}  // namespace

TEST(Payload, QuickTimeGenericHeadersAreSkipped) {
  vigiltest::CTestRoot root;
  // Each damaged packet fails for one reason: a description of 40 bytes with 12 present, sample
  // information of 9 with 8 present, version 1, packing 2, and a header of two bytes. The intact
  // packet at the end proves that none of them stops the stream.
  RunFormatTable("X-QT/90000", "",
                 {
                     {"description, sample information, a frame over two packets",
                      {{1, false, QtPacket(1, true, kQtDescription, kQtSampleInfo, {'a', 'b'})},
                       {2, true, QtPacket(1, false, {}, {}, {'c'})},
                       {3, true, QtPacket(3, false, {}, kQtSampleInfo, {'d', 'e'})}},
                      {{'a', 'b', 'c'}, {'d', 'e'}},
                      nullptr},
                     {"lengths past the packet, other version, packing 2, short header",
                      {{1, true, QtPacket(1, true, {0x80, 0, 0, 40, 'v', 'i', 'd', 'e', 0, 0, 2, 0x58}, {}, {'x'})},
                       {2, true, QtPacket(1, true, {}, {0, 0, 0, 9, 'a', 'b', 'c', 'd'}, {})},
                       {3, true, QtPacket(1, true, {}, {}, {'v'}, 1)},
                       {4, true, QtPacket(2, true, {}, {}, {'p'})},
                       {5, true, {0x04, 0}},
                       {6, true, QtPacket(1, true, {}, {}, {'o', 'k'})}},
                      {{'o', 'k'}},
                      "QuickTime"},
                 });
  // The description's media type and time scale are kept.
  rtsptest::TestLoop loop;
  rtsptest::UdpPeer camera;
  rtsptest::Receiver rx;
  ASSERT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp("X-QUICKTIME/600", 0), camera.Port()));
  EXPECT_STREQ(rx.sub->readSource()->MIMEtype(), "video/X-QUICKTIME");
  RtpSpec s;
  s.seq = 1;
  s.marker = true;
  camera.Send(rx.sub->clientPortNum(), BuildRtp(s, QtPacket(1, true, kQtDescription, {}, {'f'})));
  // The media type and time scale are read from the packet, so it has to be received before they
  // are checked.
  ASSERT_TRUE(loop.RunUntil([&] { return !rx.sink->frames.empty(); }, 2000));
  // The cast is unchecked and relies on the codec name in the session description having selected
  // this class.
  auto* qt = static_cast<QuickTimeGenericRTPSource*>(rx.sub->rtpSource());
  // The four characters 'vide' as one big-endian number.
  EXPECT_EQ(qt->mediaType(), 0x76696465u);
  EXPECT_EQ(qt->timeScale(), 600u);
  // Its packets keep 10000 bytes when more is asked for.
  qt->setBufferedPacketSize(262144);
  s.seq = 2;
  camera.Send(rx.sub->clientPortNum(), BuildRtp(s, QtPacket(1, true, {}, {}, Bytes(10996, 'q'))));
  ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() == 2; }, 2000));
  // The packet sent is 12 + 4 + 10996 = 11012 bytes. Of the 10000 kept, 12 are the RTP header and
  // 4 the payload header, which leaves 9984 bytes of data.
  EXPECT_EQ(rx.sink->frames[1].data.size(), 10000u - 12 - 4);
}

namespace {

// An MP3 made by ffmpeg (MPEG-1 layer III, mono, 64 kbit/s), its frames
// and, for each, the ADU a sender makes of it: header and side
// information, then all the frame's main data, gathered from the bit
// reservoir by the frame's back-pointer and the lengths of its granules.
class Mp3Clip {
 public:
  explicit Mp3Clip(const std::string& dir) : m_dir(dir) {
    const std::string path = dir + "/clip.mp3";
    // Extra header frames and tags are switched off, so that the first frame in the file is
    // already sound.
    m_ok = vigiltest::RunCommand(
               "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=330:duration=1 "
               "-ac 1 -ar 44100 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3 " +
               path) == 0;
    const Bytes file = rtsptest::ReadBytes(path);
    Bytes reservoir;  // every frame's data area, in turn
    std::vector<size_t> starts;
    for (size_t at = 0; at + 4 <= file.size();) {
      if (file[at] != 0xFF || (file[at + 1] & 0xFE) != 0xFA) {
        ++at;  // not an MPEG-1 layer III header without CRC
        continue;
      }
      static const unsigned kRates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
      // Frame length in bytes for 44100 Hz, the rate requested above: 144 * 64 * 1000 / 44100 =
      // 208, or 209 with the padding bit set.
      const unsigned size = 144 * kRates[file[at + 2] >> 4] * 1000 / 44100 + ((file[at + 2] >> 1) & 1);
      // 21 is the 4-byte header plus 17 bytes of mono side information. A zero entry in the rate
      // table gives a size of 0 or 1 and ends the loop here, as does a last frame that is cut
      // short.
      if (size < 21 || at + size > file.size()) break;
      frames.emplace_back(file.begin() + at, file.begin() + at + size);
      // Recorded before the append, so starts[k] is where the data area of frame k begins;
      // back-pointers count backwards from there.
      starts.push_back(reservoir.size());
      reservoir.insert(reservoir.end(), file.begin() + at + 21, file.begin() + at + size);
      at += size;
    }
    for (size_t k = 0; k < frames.size(); ++k) {
      const Bytes& f = frames[k];
      // A 9-bit number, eight bits from one byte and the top bit of the next, hence at most 511.
      const unsigned back = (f[4] << 1) | (f[5] >> 7);
      // Mono side information: 18 bits, then two granules of 59 bits,
      // each beginning with its 12-bit part2_3_length.
      auto bits = [&f](unsigned from, unsigned n) {
        unsigned v = 0;
        for (unsigned i = from; i < from + n; ++i) v = (v << 1) | ((f[4 + i / 8] >> (7 - i % 8)) & 1);
        return v;
      };
      // The second granule's length is at bit 18 + 59 = 77. The sum is in bits and is rounded up
      // to whole bytes.
      const unsigned length = (bits(18, 12) + bits(77, 12) + 7) / 8;
      Bytes adu(f.begin(), f.begin() + 21);
      // The first comparison has to come first: it keeps the unsigned subtraction in the second
      // from wrapping. With a start of 187 and a back-pointer of 50, the data is taken from 137.
      if (back > starts[k] || starts[k] - back + length > reservoir.size()) {
        m_ok = false;
        break;
      }
      adu.insert(adu.end(), reservoir.begin() + (starts[k] - back), reservoir.begin() + (starts[k] - back + length));
      adus.push_back(adu);
    }
  }
  // The tests address frames by number up to 10 and leave several unread at the end, so a very
  // short clip would not do. One second gives about 38 frames of 1152 samples.
  bool Ok() const { return m_ok && frames.size() > 20; }

  // The PCM ffmpeg decodes from frames; *errors gets what it complained of.
  std::string Pcm(const std::vector<Bytes>& mp3, std::string* errors) const {
    // Returns a digest and the byte count instead of the samples, which keeps failure messages
    // short.
    Bytes all;
    for (const Bytes& f : mp3) all = rtsptest::Cat(all, f);
    const std::string in = m_dir + "/in.mp3", out = m_dir + "/out.pcm";
    vigiltest::WriteFile(in, std::string(all.begin(), all.end()));
    vigiltest::RunCommand("ffmpeg -hide_banner -v error -y -f mp3 -i " + in + " -f s16le " + out + " 2>&1", errors);
    const Bytes pcm = rtsptest::ReadBytes(out);
    return rtsptest::Md5Hex(pcm) + "/" + std::to_string(pcm.size());
  }

  std::vector<Bytes> frames;
  // Parallel to frames: adus[k] was made from frames[k]. The two have the same length unless m_ok
  // is false.
  std::vector<Bytes> adus;

 private:
  std::string m_dir;
  bool m_ok = false;
};

// The ADU behind its descriptor (two bytes past 63).
Bytes Described(const Bytes& adu, bool continuation = false, size_t size = 0) {
  // Zero means the size of the bytes given. A fragment passes the size of the whole ADU instead.
  if (size == 0) size = adu.size();
  Bytes b;
  if (size > 63) {
    // 0x40 marks the two-byte form, with the upper size bits beside it: 300 becomes 0x41, 0x2C, or
    // 0xC1, 0x2C for a continuation.
    b = {static_cast<unsigned char>((continuation ? 0x80 : 0) | 0x40 | (size >> 8)), static_cast<unsigned char>(size)};
  } else {
    b = {static_cast<unsigned char>((continuation ? 0x80 : 0) | size)};
  }
  return rtsptest::Cat(b, adu);
}

// The ADU with its sync bits turned into an interleave index and cycle.
Bytes Interleaved(Bytes adu, unsigned index, unsigned cycle) {
  // The eleven sync bits become eight bits of index and three of cycle; the low five bits of the
  // second byte are real header and stay. Cycle 1 turns 0xFB into 0x3B. The receiver has to
  // restore the sync bits.
  adu[0] = static_cast<unsigned char>(index);
  adu[1] = static_cast<unsigned char>((cycle << 5) | (adu[1] & 0x1F));
  return adu;
}

}  // namespace

TEST(Payload, Mp3AdusBecomeFramesAReaderAccepts) {
  vigiltest::CTestRoot root;
  Mp3Clip clip(root.Dir());
  ASSERT_TRUE(clip.Ok()) << "ffmpeg could not make the MP3 clip";
  const std::vector<Bytes>& adus = clip.adus;
  const size_t n = adus.size();
  struct Case {
    const char* name;
    const char* codec;
    std::vector<Pkt> packets;
    const char* assertion;
    // Subtracted from n to get the least number of frames that must arrive.
    size_t held;  // frames that may still wait at the end
  };
  std::vector<Case> cases;
  // The last frames wait for data that could still reach them (a
  // back-pointer reaches 511 bytes, under four frames' data here); with
  // interleaving the last cycle also waits for the next one.
  auto add = [&cases](const char* name, const char* codec, const std::vector<Bytes>& payloads,
                      const char* assertion = nullptr, size_t held = 4) {
    Case c{name, codec, {}, assertion, held};
    for (size_t i = 0; i < payloads.size(); ++i) c.packets.push_back({static_cast<uint16_t>(i + 1), true, payloads[i]});
    cases.push_back(c);
  };
  std::vector<Bytes> plain, interleaved, split, draft, damaged;
  for (const Bytes& a : adus) plain.push_back(Described(a));
  // Cycles of four, sent as 2, 0, 3, 1 (a short last cycle as it comes).
  for (size_t c = 0; c < n; c += 4) {
    for (size_t i : {2u, 0u, 3u, 1u}) {
      // The cycle number has three bits and wraps after 7. The bounds check leaves absent members
      // out of a short last cycle.
      if (c + i < n) interleaved.push_back(Described(Interleaved(adus[c + i], static_cast<unsigned>(i), (c / 4) % 8)));
    }
  }
  for (size_t k = 0; k < n; ++k) {
    if (k == 3) {
      // Begun alone in one packet, continued in the next.
      split.push_back(Described(Bytes(adus[k].begin(), adus[k].begin() + 40), false, adus[k].size()));
      split.push_back(Described(Bytes(adus[k].begin() + 40, adus[k].end()), true, adus[k].size()));
    } else if (k == 5 && k + 1 < n) {
      split.push_back(rtsptest::Cat(Described(adus[k]), Described(adus[k + 1])));  // two in one packet
      // The next ADU has already been sent in this packet; without the step it would go out twice.
      ++k;
    } else {
      split.push_back(Described(adus[k]));
    }
  }
  for (const Bytes& a : adus) draft.push_back(a);
  Bytes notLayer3 = adus[0];
  notLayer3[1] = 0xFC;  // layer II
  // Ends inside the side information, which runs to byte 21.
  const Bytes shortSide(adus[0].begin(), adus[0].begin() + 12);
  // Each good ADU is still sent, so the expected frames stay those of the clip; a bad packet that
  // produced a frame would shift the comparison.
  for (size_t k = 0; k < n; ++k) {
    damaged.push_back(Described(adus[k]));
    switch (k) {
      case 2: damaged.push_back({}); break;  // empty payload
      // A continuation that no first piece precedes.
      case 4: damaged.push_back(Described(Bytes(adus[4].begin(), adus[4].begin() + 20), true, 300)); break;
      // The second descriptor claims 512 bytes where two follow. The first ADU in the packet must
      // survive.
      case 6: damaged.push_back(rtsptest::Cat(Described(adus[6]), {0x40 | 2, 0, 1, 2})); break;  // second ADU cut
      case 8: damaged.push_back(Described(notLayer3)); break;
      case 10: damaged.push_back(Described(shortSide)); break;
      default: break;
    }
  }
  add("ADUs in order", "MPA-ROBUST/90000", plain);
  // Up to four frames of the last cycle wait in addition to the usual four.
  add("interleaved in cycles of four", "MPA-ROBUST/90000", interleaved, nullptr, 8);
  add("one ADU over two packets, two ADUs in one", "MPA-ROBUST/90000", split);
  add("the draft form: one bare ADU to a packet", "X-MP3-DRAFT-00/90000", draft);
  add("damaged packets between the good ones", "MPA-ROBUST/90000", damaged, "ADU");

  for (const Case& c : cases) {
    AssertLinesSince lines;
    const std::vector<Bytes> got = Receive(c.codec, "", c.packets, n - c.held);
    ASSERT_GE(got.size(), n - c.held) << c.name;
    ASSERT_LE(got.size(), n) << c.name;
    std::string errors;
    // Cut to the number received, since the last frames may still be held and would change the
    // decoded length.
    const std::vector<Bytes> original(clip.frames.begin(), clip.frames.begin() + got.size());
    // The decoded sound is compared, not the whole frames, because main data may be laid out
    // differently among frames and still decode alike.
    EXPECT_EQ(clip.Pcm(got, &errors), clip.Pcm(original, nullptr)) << c.name;
    EXPECT_EQ(errors, "") << c.name;
    for (size_t k = 0; k < got.size(); ++k) {
      // Same header and side information, so the same back-pointers.
      EXPECT_EQ(Bytes(got[k].begin(), got[k].begin() + 21), Bytes(clip.frames[k].begin(), clip.frames[k].begin() + 21))
          << c.name << " frame " << k;
    }
    if (c.assertion) {
      EXPECT_NE(lines.Since().find(c.assertion), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(lines.Since(), "") << c.name;
    }
  }

  // Joined after the first frame: a back-pointer into data never seen is
  // cut to the frame's own start when the data fits there.
  size_t join = 1;
  while (join < n && (adus[join][4] << 1 | adus[join][5] >> 7) == 0) ++join;
  ASSERT_LT(join, n) << "the clip has no frame that uses the reservoir";
  std::vector<Pkt> late;
  for (size_t k = join; k < n; ++k) late.push_back({static_cast<uint16_t>(k), true, Described(adus[k])});
  const std::vector<Bytes> got = Receive("MPA-ROBUST/90000", "", late, n - join - 4);
  ASSERT_GE(got.size(), 1u);
  // The data it pointed back to was never received, so the pointer has to be rewritten.
  EXPECT_EQ((got[0][4] << 1) | (got[0][5] >> 7), 0);
  std::string errors;
  clip.Pcm(got, &errors);
  // A back-pointer left reaching before the first frame would make the decoder complain here.
  EXPECT_EQ(errors, "");
}
