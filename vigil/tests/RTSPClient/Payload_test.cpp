#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RTSPClient/liveMedia/AMRAudioRTPSource.h"
#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"
#include "RtspTestUtil.h"

using rtsptest::Bytes;
using rtsptest::BuildRtp;
using rtsptest::Receiver;
using rtsptest::RtpSpec;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

struct Pkt {
  uint16_t seq;
  bool marker;
  Bytes payload;
};

// Sends the packets to a fresh receiver of codec and returns its frames.
std::vector<Bytes> Receive(const std::string& codec, const std::string& fmtp, const std::vector<Pkt>& packets,
                           size_t expectFrames) {
  TestLoop loop;
  UdpPeer camera;
  Receiver rx;
  EXPECT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp(codec, 0, fmtp), camera.Port()))
      << loop.env().getResultMsg();
  if (rx.sub == nullptr || rx.sub->rtpSource() == nullptr) return {};
  rx.sub->rtpSource()->setPacketReorderingThresholdTime(50000);
  for (const Pkt& p : packets) {
    RtpSpec s;
    s.seq = p.seq;
    s.marker = p.marker;
    s.ts = 1000 + p.seq;
    camera.Send(rx.sub->clientPortNum(), BuildRtp(s, p.payload));
  }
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

void RunTable(const std::string& codec, const std::string& fmtp, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Receive(codec, fmtp, c.packets, c.frames.size()), c.frames) << codec << ": " << c.name;
  }
}

TEST(Payload, H264) {
  RunTable("H264/90000", "packetization-mode=1",
           {
               {"single unit", {{1, true, {0x65, 1, 2, 3}}}, {{0x65, 1, 2, 3}}},
               {"STAP-A", {{1, true, {0x78, 0, 2, 0x67, 0xAA, 0, 3, 0x68, 0xBB, 0xCC}}}, {{0x67, 0xAA}, {0x68, 0xBB, 0xCC}}},
               {"STAP-A claiming too much", {{1, true, {0x78, 0, 2, 0x67, 0xAA, 0, 9, 0x68}}}, {{0x67, 0xAA}}},
               {"FU-A", {{1, false, {0x7C, 0x85, 1, 2}}, {2, false, {0x7C, 0x05, 3}}, {3, true, {0x7C, 0x45, 4}}},
                {{0x65, 1, 2, 3, 4}}},
               {"FU-A middle lost",
                {{1, false, {0x7C, 0x85, 1, 2}}, {3, true, {0x7C, 0x45, 4}}, {4, true, {0x41, 9}}},
                {{0x41, 9}}},
               {"FU-A end lost then new unit",
                {{1, false, {0x7C, 0x85, 1}}, {2, false, {0x7C, 0x05, 2}}, {4, false, {0x7C, 0x81, 7}}, {5, true, {0x7C, 0x41, 8}}},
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

TEST(Payload, Mpeg4Generic) {
  // AAC-hbr: 13-bit sizes and 3-bit indexes.
  RunTable("MPEG4-GENERIC/16000", "mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3",
           {
               {"two units", {{1, true, {0, 32, 0, 3 << 3, 0, 2 << 3, 'a', 'b', 'c', 'd', 'e'}}}, {{'a', 'b', 'c'}, {'d', 'e'}}},
               {"fragmented unit",
                {{1, false, {0, 16, 0, 5 << 3, 'a', 'b', 'c'}}, {2, true, {0, 16, 0, 5 << 3, 'd', 'e'}}},
                {{'a', 'b', 'c', 'd', 'e'}}},
               {"headers longer than the packet", {{1, true, {0, 200, 0, 8}}, {2, true, {0, 16, 0, 1 << 3, 'z'}}}, {{'z'}}},
           });
}

TEST(Payload, Mpeg4VisualFramesEndAtTheMarker) {
  RunTable("MP4V-ES/90000", "profile-level-id=1",
           {
               {"frame in two packets", {{1, false, {0, 0, 1, 0xB6, 1}}, {2, true, {2, 3}}}, {{0, 0, 1, 0xB6, 1, 2, 3}}},
               {"marker packet lost: next frame still found by its start code",
                {{1, false, {0, 0, 1, 0xB6, 1}}, {3, true, {0, 0, 1, 0xB6, 9}}},
                {{0, 0, 1, 0xB6, 9}}},
           });
}

TEST(Payload, H263PlusRestoresTheStartCode) {
  RunTable("H263-1998/90000", "",
           {
               {"picture start", {{1, false, {0x04, 0x00, 0x80, 1}}, {2, true, {0x00, 0x00, 5}}}, {{0, 0, 0x80, 1, 5}}},
               {"extra picture header skipped", {{1, true, {0x04, 0x10, 0xAA, 0xBB, 0x80}}}, {{0, 0, 0x80}}},
               {"too short", {{1, true, {0x04}}, {2, true, {0x04, 0x00, 7}}}, {{0, 0, 7}}},
           });
}

TEST(Payload, PlainFormatsPassPayloadsThrough) {
  RunTable("PCMU/8000", "", {{"every packet is a frame", {{1, false, {1, 2}}, {2, false, {3}}}, {{1, 2}, {3}}}});
  RunTable("MPA/90000", "", {{"4-byte header stripped", {{1, true, {0, 0, 0, 0, 0xFF, 0xFB}}}, {{0xFF, 0xFB}}}});
  RunTable("MP4A-LATM/90000", "cpresent=0;config=40002410",
           {{"a mux split over two packets", {{1, false, {3, 'a'}}, {2, true, {'b', 'c'}}}, {{3, 'a', 'b', 'c'}}}});
  RunTable("AC3/90000", "", {{"fragments joined", {{1, false, {0x01, 2, 'a'}}, {2, true, {0x03, 2, 'b'}}}, {{'a', 'b'}}}});
}

// Packs fields into bits, most significant first.
class BitWriter {
 public:
  void put(unsigned value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (m_bits % 8 == 0) m_bytes.push_back(0);
      if ((value >> i) & 1) m_bytes.back() |= static_cast<unsigned char>(0x80 >> (m_bits % 8));
      ++m_bits;
    }
  }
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
  ASSERT_EQ(bits, 244u);
  std::vector<Bytes> speech(2);
  for (int f = 0; f < 2; ++f) {
    for (unsigned i = 0; i < 31; ++i) speech[f].push_back(static_cast<unsigned char>(f * 50 + i * 3));
    speech[f][30] &= 0xF0;  // 244 bits: the last 4 are padding
  }
  std::vector<Bytes> expect;
  for (int f = 0; f < 2; ++f) {
    Bytes fr = {0x3C};
    fr.insert(fr.end(), speech[f].begin(), speech[f].end());
    expect.push_back(fr);
  }
  expect.push_back({0x7C});  // type 15, quality bit set

  BitWriter oa;
  oa.put(0xF0, 8);
  for (unsigned ft : {7u, 7u, 15u}) {
    oa.put(ft == 15 ? 0 : 1, 1);
    oa.put(ft, 4);
    oa.put(1, 1);
    oa.put(0, 2);
  }
  for (int f = 0; f < 2; ++f) {
    for (unsigned i = 0; i < 31; ++i) oa.put(speech[f][i], 8);
  }
  BitWriter be;
  be.put(15, 4);
  for (unsigned ft : {7u, 7u, 15u}) {
    be.put(ft == 15 ? 0 : 1, 1);
    be.put(ft, 4);
    be.put(1, 1);
  }
  for (int f = 0; f < 2; ++f) {
    for (unsigned i = 0; i < 30; ++i) be.put(speech[f][i], 8);
    be.put(speech[f][30] >> 4, 4);
  }
  be.align();
  Bytes truncated = oa.bytes();
  truncated.resize(40);
  RunTable("AMR/8000", "octet-align=1", {{"octet-aligned", {{1, true, oa.bytes()}}, expect},
                                          {"cut short", {{1, true, truncated}, {2, true, {0xF0, 0x7C}}}, {{0x7C}}}});
  RunTable("AMR/8000", "", {{"bandwidth-efficient", {{1, true, be.bytes()}}, expect}});
}

}  // namespace
