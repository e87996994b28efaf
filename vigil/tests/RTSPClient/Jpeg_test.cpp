/*
 * Checks that JPEG frames sent over RTP come out as complete, decodable files. A test picture is
 * encoded, stripped to its scan data and quantization tables, cut into RTP packets and sent over
 * UDP to a receiver opened from an SDP text; the received file must decode to the same pixels as
 * the original. Further tests cover the default quantization tables and payload headers that must
 * yield no frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JpegCodec.h"
#include "RTSPClient/liveMedia/JPEGVideoRTPSource.h"
#include "RtspTestUtil.h"

using rtsptest::BuildRtp;
using rtsptest::Bytes;
using rtsptest::Receiver;
using rtsptest::RtpSpec;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

// The scan data of a JPEG file (after the SOS header, before EOI) and its
// quantization tables in file order.
void SplitJpeg(const Bytes& jpeg, Bytes& scan, Bytes& tables) {
  // Starts behind the two-byte SOI marker. A segment's length counts its own two bytes but not the
  // marker, so the next segment is at pos + 2 + len.
  size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    unsigned marker = jpeg[pos + 1];
    unsigned len = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
    if (marker == 0xDB) {
      // Each table is one precision and id byte followed by 64 values, hence the step of 65. A
      // segment with one table has len 67, so p runs from pos + 4 to pos + 69 and the loop ends
      // after one turn.
      size_t p = pos + 4;
      while (p < pos + 2 + len) {
        tables.insert(tables.end(), jpeg.begin() + p + 1, jpeg.begin() + p + 65);
        p += 65;
      }
    }
    if (marker == 0xDA) {
      scan.assign(jpeg.begin() + pos + 2 + len, jpeg.end() - 2);
      return;
    }
    pos += 2 + len;
  }
}

struct JpegCase {
  const char* name;
  unsigned type;  // 0 or 1
  int quality;
  unsigned restart;
  bool inBandTables;
};

// RTP packets of one frame (RFC 2435), fragments of at most chunk bytes.
std::vector<Bytes> Packetize(const JpegCase& c, const Bytes& scan, const Bytes& tables, unsigned w, unsigned h,
                             size_t chunk, uint16_t firstSeq) {
  std::vector<Bytes> packets;
  for (size_t off = 0; off < scan.size(); off += chunk) {
    // The main header: a zero byte, the 24-bit offset of this fragment in the scan, type, Q, and
    // the size in units of 8 pixels, so 64 x 48 is sent as 8 and 6. Adding 64 to the type
    // announces a restart header, and Q 255 announces tables in the packet.
    Bytes payload = {0,
                     static_cast<unsigned char>(off >> 16),
                     static_cast<unsigned char>(off >> 8),
                     static_cast<unsigned char>(off),
                     static_cast<unsigned char>(c.type + (c.restart ? 64 : 0)),
                     static_cast<unsigned char>(c.inBandTables ? 255 : c.quality),
                     static_cast<unsigned char>(w / 8),
                     static_cast<unsigned char>(h / 8)};
    if (c.restart) {
      payload.insert(payload.end(),
                     {static_cast<unsigned char>(c.restart >> 8), static_cast<unsigned char>(c.restart), 0xFF, 0xFF});
    }
    // Only the fragment at offset 0 carries the tables, behind a four-byte header whose last two
    // bytes are their length: two tables of 64 bytes give 0, 128.
    if (c.inBandTables && off == 0) {
      payload.insert(payload.end(),
                     {0, 0, static_cast<unsigned char>(tables.size() >> 8), static_cast<unsigned char>(tables.size())});
      payload.insert(payload.end(), tables.begin(), tables.end());
    }
    size_t n = std::min(chunk, scan.size() - off);
    payload.insert(payload.end(), scan.begin() + off, scan.begin() + off + n);
    RtpSpec s;
    s.pt = 26;
    s.seq = static_cast<uint16_t>(firstSeq + packets.size());
    s.ts = 3000;
    s.marker = off + n >= scan.size();
    packets.push_back(BuildRtp(s, payload));
  }
  return packets;
}

std::string JpegSdp() { return "v=0\r\ns=j\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video 0 RTP/AVP 26\r\n"; }

TEST(Jpeg, DefaultTablesFollowTheQFactor) {
  unsigned char t[128];
  JPEGVideoRTPSource::makeDefaultQTables(50, t);
  // Q 50 gives the example tables themselves, in zigzag order.
  const unsigned char luma[8] = {16, 11, 12, 14, 12, 10, 16, 14};
  const unsigned char chroma[8] = {17, 18, 18, 24, 21, 24, 47, 26};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t[i], luma[i]) << i;
    EXPECT_EQ(t[64 + i], chroma[i]) << i;
  }
  // By the RFC 2435 formula Q 99 scales by 200 - 2 * 99 = 2 percent, so 16 becomes (16 * 2 + 50) /
  // 100 = 0 before the clamp. Q 1 scales by 5000 percent.
  JPEGVideoRTPSource::makeDefaultQTables(99, t);
  EXPECT_EQ(t[0], 1);  // scaled down and clamped to 1
  JPEGVideoRTPSource::makeDefaultQTables(1, t);
  EXPECT_EQ(t[63], 255);  // scaled up and clamped to 255
}

TEST(Jpeg, FramesAreRebuiltIntoDecodableFiles) {
  const JpegCase cases[] = {
      {"4:2:0 Q75", 1, 75, 0, false},
      {"4:2:2 Q30", 0, 30, 0, false},
      {"tables in the packet", 1, 90, 0, true},
      {"restart markers", 1, 60, 4, false},
  };
  const unsigned w = 64, h = 48;
  for (const JpegCase& c : cases) {
    // The quality doubles as the Q value in the packets: libjpeg scales the same base tables by
    // the same rule, so a receiver can rebuild them from Q alone.
    Bytes original = rtsptest::EncodeTestJpeg(w, h, c.quality, c.type, c.restart);
    Bytes scan, tables;
    SplitJpeg(original, scan, tables);
    ASSERT_FALSE(scan.empty()) << c.name;
    TestLoop loop;
    UdpPeer camera;
    Receiver rx;
    ASSERT_TRUE(rx.Open(loop.env(), JpegSdp(), camera.Port()));
    // Two frames in a row, so the second one shows the state was reset.
    for (int frame = 0; frame < 2; ++frame) {
      // Frame 1 starts at sequence number 100, so the numbers jump between the frames while the
      // timestamp stays at 3000.
      for (const Bytes& p : Packetize(c, scan, tables, w, h, 300, static_cast<uint16_t>(frame * 100))) {
        ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), p));
      }
    }
    ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() == 2; })) << c.name;
    Bytes expectRgb, gotRgb;
    unsigned ew, eh, gw, gh;
    ASSERT_TRUE(rtsptest::DecodeJpeg(original, expectRgb, ew, eh));
    for (const auto& f : rx.sink->frames) {
      std::string error;
      ASSERT_TRUE(rtsptest::DecodeJpeg(f.data, gotRgb, gw, gh, &error)) << c.name << ": " << error;
      EXPECT_EQ(gw, w);
      EXPECT_EQ(gh, h);
      EXPECT_TRUE(gotRgb == expectRgb) << c.name;
      EXPECT_EQ(f.data[f.data.size() - 2], 0xFF);
      EXPECT_EQ(f.data.back(), 0xD9);
    }
  }
}

// Each payload is a whole frame with the marker bit set and one defect. In the cut cases the
// header promises more than follows: 128 table bytes with two present, or a restart header (type
// 65 = 64 + 1) with one byte of four. The valid packet sent last shows that the receiver still
// works after them.
TEST(Jpeg, UnusableHeadersDropTheFrame) {
  struct Bad {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"type 7", {0, 0, 0, 0, 7, 50, 8, 6, 1, 2}},
      {"Q 0", {0, 0, 0, 0, 1, 0, 8, 6, 1, 2}},
      {"Q 110 reserved", {0, 0, 0, 0, 1, 110, 8, 6, 1, 2}},
      {"Q 200 without tables ever sent", {0, 0, 0, 0, 1, 200, 8, 6, 0, 0, 0, 0, 1, 2}},
      {"tables cut", {0, 0, 0, 0, 1, 255, 8, 6, 0, 0, 0, 128, 1, 2}},
      {"restart header cut", {0, 0, 0, 0, 65, 50, 8, 6, 0}},
      {"short", {0, 0, 0, 0, 1}},
      {"no size", {0, 0, 0, 0, 1, 50, 0, 0, 1, 2}},
  };
  TestLoop loop;
  UdpPeer camera;
  Receiver rx;
  ASSERT_TRUE(rx.Open(loop.env(), JpegSdp(), camera.Port()));
  uint16_t seq = 0;
  for (const Bad& b : cases) {
    RtpSpec s;
    s.pt = 26;
    s.seq = seq++;
    s.marker = true;
    ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), BuildRtp(s, b.payload)));
  }
  RtpSpec s;
  s.pt = 26;
  s.seq = seq;
  s.marker = true;
  ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), BuildRtp(s, {0, 0, 0, 0, 1, 50, 8, 6, 0x12})));
  ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() == 1; }));
  // Keeps the loop running after the good frame, so that a late frame from a bad packet would
  // still be counted.
  loop.RunFor(50);
  EXPECT_EQ(rx.sink->frames.size(), 1u);
  const Bytes& f = rx.sink->frames[0].data;
  EXPECT_EQ(f[0], 0xFF);
  EXPECT_EQ(f[1], 0xD8);
  EXPECT_EQ(f[f.size() - 3], 0x12);  // the scan byte, then the added end marker
}

}  // namespace
