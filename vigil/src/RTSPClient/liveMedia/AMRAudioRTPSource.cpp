#include "RTSPClient/liveMedia/AMRAudioRTPSource.h"

#include "base/QvAssert.h"

namespace {

const unsigned kNarrowBits[16] = {95, 103, 118, 134, 148, 159, 204, 244, 39, 43, 38, 37, 0, 0, 0, 0};
const unsigned kWideBits[16] = {132, 177, 253, 285, 317, 365, 397, 461, 477, 40, 0, 0, 0, 0, 0, 0};
// More frames than this in one packet means the table of contents is bad.
constexpr size_t kMaxFramesPerPacket = 256;
// ILL is four bits: at most 16 packets to a group.
constexpr unsigned kMaxGroupPackets = 16;
constexpr unsigned kFrameUs = 20000;

}  // namespace

unsigned AMRAudioRTPSource::frameBits(Boolean isWideband, unsigned frameType) {
  return frameType < 16 ? (isWideband ? kWideBits : kNarrowBits)[frameType] : 0;
}

AMRAudioRTPSource* AMRAudioRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                                Boolean isWideband, unsigned /*numChannels*/, Boolean isOctetAligned,
                                                unsigned interleaving, Boolean robustSortingOrder,
                                                Boolean CRCsArePresent) {
  // Bandwidth-efficient mode has no CRCs, no interleaving and no robust
  // sorting; any of them implies octet alignment.
  if (CRCsArePresent || interleaving > 0 || robustSortingOrder) isOctetAligned = True;
  return new AMRAudioRTPSource(env, RTPgs, rtpPayloadFormat, isWideband, isOctetAligned, interleaving > 0,
                               robustSortingOrder, CRCsArePresent);
}

FrameDeinterleaver* AMRAudioRTPSource::createDeinterleaver(UsageEnvironment& env, AMRAudioRTPSource* source) {
  return FrameDeinterleaver::createNew(env, source, {kNoData}, kFrameUs,
                                       kMaxGroupPackets * static_cast<unsigned>(kMaxFramesPerPacket));
}

AMRAudioRTPSource::AMRAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                     Boolean isWideband, Boolean isOctetAligned, Boolean interleaved,
                                     Boolean robustSorting, Boolean CRCsArePresent)
    : InterleavedRTPSource(env, RTPgs, rtpPayloadFormat, isWideband ? 16000 : 8000),
      fIsWideband(isWideband),
      fIsOctetAligned(isOctetAligned),
      fInterleaved(interleaved),
      fRobustSorting(robustSorting),
      fCRCsArePresent(CRCsArePresent) {}

Boolean AMRAudioRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char const* p = packet->data();
  unsigned n = packet->dataSize();
  fFrameSizes.clear();
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True;
  PayloadBitReader bits(p, n * 8);
  // Table of contents: one entry per frame, F set on all but the last.
  unsigned tocBits = fIsOctetAligned ? 8 : 6;
  if (!bits.canRead(fIsOctetAligned ? 8 : 4)) {
    QV_ASSERT_FAILF("AMR packet of %u bytes dropped", n);
    return False;
  }
  bits.get(fIsOctetAligned ? 8 : 4);  // the codec mode request is ours to ignore
  unsigned ill = 0, ilp = 0;
  if (fInterleaved) {
    if (!bits.canRead(8)) {
      QV_ASSERT_FAILF("AMR packet without its interleaving byte dropped");
      return False;
    }
    ill = bits.get(4);
    ilp = bits.get(4);
    if (ilp > ill) {
      QV_ASSERT_FAILF("AMR packet with ILP %u past ILL %u dropped", ilp, ill);
      return False;
    }
  }
  std::vector<unsigned char> toc;
  for (;;) {
    if (!bits.canRead(tocBits) || toc.size() >= kMaxFramesPerPacket) {
      QV_ASSERT_FAILF("AMR packet with a cut table of contents dropped");
      return False;
    }
    unsigned entry = bits.get(tocBits);
    unsigned f = entry >> (tocBits - 1);
    unsigned ft = (entry >> (tocBits - 5)) & 0x0F;
    unsigned q = (entry >> (tocBits - 6)) & 1;
    toc.push_back(static_cast<unsigned char>((ft << 3) | (q << 2)));
    if (f == 0) break;
  }
  if (fCRCsArePresent) {
    for (unsigned char t : toc) {
      if (frameBits(fIsWideband, t >> 3) == 0) continue;
      if (!bits.canRead(8)) {
        QV_ASSERT_FAILF("AMR packet with cut CRCs dropped");
        return False;
      }
      bits.get(8);
    }
  }
  std::vector<unsigned char> unsorted;
  if (fRobustSorting) {
    // Every frame's first speech octet, then every second one, ...: put
    // each frame's octets back together, then read them as unsorted.
    const unsigned start = bits.pos() / 8;
    std::vector<unsigned> octets;
    unsigned total = 0, most = 0;
    for (unsigned char t : toc) {
      octets.push_back((frameBits(fIsWideband, t >> 3) + 7) / 8);
      total += octets.back();
      if (octets.back() > most) most = octets.back();
    }
    if (start + total > n) {
      QV_ASSERT_FAILF("AMR packet with cut speech bits dropped");
      return False;
    }
    unsorted.assign(p, p + n);
    std::vector<unsigned> offset(octets.size(), start);
    for (size_t f = 1; f < octets.size(); ++f) offset[f] = offset[f - 1] + octets[f - 1];
    unsigned from = start;
    for (unsigned j = 0; j < most; ++j) {
      for (size_t f = 0; f < octets.size(); ++f) {
        if (j < octets[f]) unsorted[offset[f] + j] = p[from++];
      }
    }
    PayloadBitReader again(unsorted.data(), n * 8);
    again.get(start * 8);
    bits = again;
  }
  // Speech bits follow, each frame on a byte boundary in octet-aligned mode.
  std::vector<unsigned char> out;
  for (unsigned char t : toc) {
    unsigned nbits = frameBits(fIsWideband, t >> 3);
    if (!bits.canRead(nbits)) {
      QV_ASSERT_FAILF("AMR packet with cut speech bits dropped");
      return False;
    }
    out.push_back(t);
    unsigned bytes = (nbits + 7) / 8;
    for (unsigned i = 0; i < bytes; ++i) {
      unsigned take = (i + 1) * 8 <= nbits ? 8 : nbits - i * 8;
      out.push_back(static_cast<unsigned char>(bits.get(take) << (8 - take)));
    }
    if (fIsOctetAligned && bits.pos() % 8 != 0) bits.get(8 - bits.pos() % 8);
    fFrameSizes.sizes.push_back(1 + bytes);
  }
  const unsigned frames = static_cast<unsigned>(toc.size());
  const unsigned ticks = fIsWideband ? 320 : 160;  // 20 ms
  setPacketPlaces(packet->rtpTimestamp() - ilp * ticks, ilp, ill + 1, (ill + 1) * frames);
  packet->replaceHead(n, out.data(), static_cast<unsigned>(out.size()));
  resultSpecialHeaderSize = 0;
  return True;
}
