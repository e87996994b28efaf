// The one walk over the packets of a frame buffer, as the playback client
// holds a frame: its packets back to back, each behind its packet header
// (12 bytes, ZyloPacketHeader; 40 in "VIVO" streams, whose size is their
// offset + bitstream_size fields; see RecordFileReader.h). The playback
// engine (where does a picture begin?) and both decoders (what is to be
// decoded?) step through it; what a damaged frame means to each is spelled
// out in FrameWalkRules rather than in each loop:
//
//                          engine (kEngineFrameWalk)  decoders (kDecoderFrameWalk)
//   packet past the end    cut to the frame's end,    ends the walk as damage
//                          handed out                 (kPastEnd)
//   bytes too few for a    end the walk (kShortHeader), the same for both
//   header at the end
//
// A walker belongs to one thread; it keeps a pointer to the buffer, which
// must outlive it.
#pragma once

#include "base/Types.h"
#include "formats/RecordFileReader.h"

struct FrameWalkRules {
  // Whether a packet whose data runs past the frame's end is handed out cut
  // to the end (true) or ends the walk as kPastEnd (false).
  bool clampPastEnd;
};

constexpr FrameWalkRules kEngineFrameWalk{true};
constexpr FrameWalkRules kDecoderFrameWalk{false};

// Why a walk ended.
enum class FrameWalkEnd {
  kWalking,      // not ended yet
  kWhole,        // at the frame's end
  kShortHeader,  // bytes left, fewer than a header
  kPastEnd,      // a packet's data runs past the frame's end
};

class CFramePacketWalker {
 public:
  CFramePacketWalker(const BYTE* data, int length, DWORD headerSize, const FrameWalkRules& rules);

  // The next packet: pos is its header's offset in the frame, size its data
  // (cut to the frame under a clamping rule). False once the walk ended.
  bool Next(RecordPacketInfo& packet);
  const BYTE* Payload(const RecordPacketInfo& packet) const { return m_data + packet.pos + packet.headerSize; }

  FrameWalkEnd End() const { return m_end; }
  // After kPastEnd, the packet whose data the frame does not hold.
  const RecordPacketInfo& Damaged() const { return m_damaged; }
  // After kShortHeader or kPastEnd: where the bytes not walked begin (the
  // short rest, or the damaged packet's data), and how many there are.
  int DamageAt() const { return m_pos; }
  int Left() const { return m_length - m_pos; }

 private:
  const BYTE* m_data;
  int m_length;
  DWORD m_headerSize;
  FrameWalkRules m_rules;
  int m_pos = 0;
  FrameWalkEnd m_end = FrameWalkEnd::kWalking;
  RecordPacketInfo m_damaged{};
};
