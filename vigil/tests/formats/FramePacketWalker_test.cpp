// One frame buffer's packets as the playback engine and the decoders walk
// them: whole frames alike, a packet running past the frame cut to it for
// the engine and damage for the decoders, a short rest damage for both.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/FramePacketWalker.h"
#include "formats/ZyloHeader.h"

namespace {

using Bytes = std::vector<BYTE>;

// A 12-byte header declaring size, then have data bytes.
void Packet(Bytes& b, WORD type, DWORD size, size_t have) {
  // size is what the header claims and have is what really follows; a smaller have makes a packet
  // that runs past the frame.
  const ZyloPacketHeader h{ZYLO_PACKET_TAG, type, 40, size};
  const BYTE* p = reinterpret_cast<const BYTE*>(&h);
  b.insert(b.end(), p, p + sizeof h);
  b.insert(b.end(), have, 0x5A);
}

// A 40-byte header of a "VIVO" stream: its data is offset + bitstream_size.
void VivoPacket(Bytes& b, DWORD offset, DWORD bitstream, size_t have) {
  // The header is filled by byte offset: tag at 0, type at 2, bitstream size at 8 and offset at
  // 12. The rest stays zero.
  Bytes h(40, 0);
  const WORD tag = ZYLO_PACKET_TAG, type = 1;
  memcpy(&h[0], &tag, 2);
  memcpy(&h[2], &type, 2);
  memcpy(&h[8], &bitstream, 4);
  memcpy(&h[12], &offset, 4);
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), have, 0x5A);
}

// The outcome of one walk: the sizes handed out, after any cut, and how and where it ended.
struct Walked {
  std::vector<DWORD> sizes;
  FrameWalkEnd end;
  int at, left;
};

Walked Walk(const Bytes& b, DWORD headerSize, const FrameWalkRules& rules) {
  CFramePacketWalker walk(b.data(), static_cast<int>(b.size()), headerSize, rules);
  Walked w;
  // Next() returns false both at the end of the frame and at damage; End() tells the two apart.
  for (RecordPacketInfo p; walk.Next(p);) {
    // pos is therefore where the packet's header starts, and the payload lies headerSize bytes
    // behind it.
    EXPECT_EQ(b.data() + p.pos + headerSize, walk.Payload(p));
    w.sizes.push_back(p.size);
  }
  RecordPacketInfo again;
  EXPECT_FALSE(walk.Next(again)) << "an ended walk stays ended";
  w.end = walk.End();
  w.at = walk.DamageAt();
  w.left = walk.Left();
  return w;
}

TEST(FramePacketWalker, EachRuleTakesADamagedFrameItsWay) {
  Bytes whole, past, shortRest, vivo, vivoPast;
  Packet(whole, 1, 30, 30);
  Packet(whole, 8, 10, 10);
  Packet(past, 1, 30, 30);
  // The frame is 42 + 12 + 20 = 74 bytes long. The engine gets the second packet with the 20 bytes
  // present; the decoders stop at its payload, 42 + 12 = 54, with 20 left.
  Packet(past, 2, 50, 20);  // declares 30 bytes more than the frame holds
  Packet(shortRest, 1, 30, 30);
  // Five bytes cannot hold a 12-byte header, so the damage is told at 42, where that header would
  // start, and not behind it.
  shortRest.insert(shortRest.end(), 5, 0);
  // 8 + 20 = 28 bytes of data are declared, which with the header gives 68. The next frame has one
  // byte less: the engine cuts the packet to 27 and the decoders get none.
  VivoPacket(vivo, 8, 20, 28);
  VivoPacket(vivoPast, 8, 20, 27);
  const struct {
    const char* name;
    // A reference, so the frames above are not copied; they outlive the table.
    const Bytes& frame;
    DWORD headerSize;
    std::vector<DWORD> engine, decoder;
    FrameWalkEnd engineEnd, decoderEnd;
    // Position and rest are compared for the decoders alone.
    int decoderAt, decoderLeft;
  } cases[] = {
      {"whole", whole, 12, {30, 10}, {30, 10}, FrameWalkEnd::kWhole, FrameWalkEnd::kWhole, 64, 0},
      {"past the end", past, 12, {30, 20}, {30}, FrameWalkEnd::kWhole, FrameWalkEnd::kPastEnd, 54, 20},
      {"a short rest", shortRest, 12, {30}, {30}, FrameWalkEnd::kShortHeader, FrameWalkEnd::kShortHeader, 42, 5},
      {"VIVO whole", vivo, 40, {28}, {28}, FrameWalkEnd::kWhole, FrameWalkEnd::kWhole, 68, 0},
      {"VIVO past the end", vivoPast, 40, {27}, {}, FrameWalkEnd::kWhole, FrameWalkEnd::kPastEnd, 40, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked engine = Walk(c.frame, c.headerSize, kEngineFrameWalk);
    EXPECT_EQ(c.engine, engine.sizes);
    EXPECT_EQ(c.engineEnd, engine.end);
    const Walked decoder = Walk(c.frame, c.headerSize, kDecoderFrameWalk);
    EXPECT_EQ(c.decoder, decoder.sizes);
    EXPECT_EQ(c.decoderEnd, decoder.end);
    EXPECT_EQ(c.decoderAt, decoder.at);
    EXPECT_EQ(c.decoderLeft, decoder.left);
  }
}

TEST(FramePacketWalker, TheDamagedPacketIsTold) {
  Bytes past;
  Packet(past, 1, 30, 30);
  Packet(past, 2, 50, 20);
  CFramePacketWalker walk(past.data(), static_cast<int>(past.size()), 12, kDecoderFrameWalk);
  RecordPacketInfo p;
  ASSERT_TRUE(walk.Next(p));
  EXPECT_FALSE(walk.Next(p));
  // Damaged() describes the packet as declared: its header position 42 and the full size 50.
  // DamageAt() gives 54 for this same frame, the start of the payload.
  EXPECT_EQ(42u, walk.Damaged().pos);
  EXPECT_EQ(2, walk.Damaged().type);
  EXPECT_EQ(50u, walk.Damaged().size);
}

TEST(FramePacketWalker, NoFrameIsWhole) {
  // The length claims 100 bytes, but with a null pointer there is nothing to read, so the walk
  // must end at once and without damage.
  CFramePacketWalker none(nullptr, 100, 12, kDecoderFrameWalk);
  RecordPacketInfo p;
  EXPECT_FALSE(none.Next(p));
  EXPECT_EQ(FrameWalkEnd::kWhole, none.End());
  const BYTE one = 0;
  // A negative length counts as an empty frame too; taken as unsigned it would be huge and lead
  // far past the single byte.
  CFramePacketWalker negative(&one, -4, 12, kEngineFrameWalk);
  EXPECT_FALSE(negative.Next(p));
  EXPECT_EQ(FrameWalkEnd::kWhole, negative.End());
}

}  // namespace
