#include "RTSPClient/liveMedia/AMRAudioRTPSource.h"

namespace {

const unsigned kNarrowBits[16] = {95, 103, 118, 134, 148, 159, 204, 244, 39, 43, 38, 37, 0, 0, 0, 0};
const unsigned kWideBits[16] = {132, 177, 253, 285, 317, 365, 397, 461, 477, 40, 0, 0, 0, 0, 0, 0};
// More frames than this in one packet means the table of contents is bad.
constexpr size_t kMaxFramesPerPacket = 256;

}  // namespace

unsigned AMRAudioRTPSource::frameBits(Boolean isWideband, unsigned frameType) {
  return frameType < 16 ? (isWideband ? kWideBits : kNarrowBits)[frameType] : 0;
}

AMRAudioRTPSource* AMRAudioRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                unsigned char rtpPayloadFormat, Boolean isWideband,
                                                unsigned /*numChannels*/, Boolean isOctetAligned,
                                                unsigned interleaving, Boolean robustSortingOrder,
                                                Boolean CRCsArePresent) {
  if (interleaving > 0 || robustSortingOrder) {
    env.setResultMsg("AMR with interleaving or robust sorting is not supported");
    return nullptr;
  }
  // Bandwidth-efficient mode has no CRCs; they imply octet alignment.
  if (CRCsArePresent) isOctetAligned = True;
  return new AMRAudioRTPSource(env, RTPgs, rtpPayloadFormat, isWideband, isOctetAligned, CRCsArePresent);
}

AMRAudioRTPSource::AMRAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                     Boolean isWideband, Boolean isOctetAligned, Boolean CRCsArePresent)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, isWideband ? 16000 : 8000, new ListedFramesPacketFactory(fFrameSizes)),
      fIsWideband(isWideband),
      fIsOctetAligned(isOctetAligned),
      fCRCsArePresent(CRCsArePresent) {}

Boolean AMRAudioRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char const* p = packet->data();
  unsigned n = packet->dataSize();
  fFrameSizes.clear();
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True;
  PayloadBitReader bits(p, n * 8);
  // Table of contents: one entry per frame, F set on all but the last.
  unsigned tocBits = fIsOctetAligned ? 8 : 6;
  if (!bits.canRead(fIsOctetAligned ? 8 : 4)) return False;
  bits.get(fIsOctetAligned ? 8 : 4);  // the codec mode request is ours to ignore
  std::vector<unsigned char> toc;
  for (;;) {
    if (!bits.canRead(tocBits) || toc.size() >= kMaxFramesPerPacket) return False;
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
      if (!bits.canRead(8)) return False;
      bits.get(8);
    }
  }
  // Speech bits follow, each frame on a byte boundary in octet-aligned mode.
  std::vector<unsigned char> out;
  for (unsigned char t : toc) {
    unsigned nbits = frameBits(fIsWideband, t >> 3);
    if (!bits.canRead(nbits)) return False;
    out.push_back(t);
    unsigned bytes = (nbits + 7) / 8;
    for (unsigned i = 0; i < bytes; ++i) {
      unsigned take = (i + 1) * 8 <= nbits ? 8 : nbits - i * 8;
      out.push_back(static_cast<unsigned char>(bits.get(take) << (8 - take)));
    }
    if (fIsOctetAligned && bits.pos() % 8 != 0) bits.get(8 - bits.pos() % 8);
    fFrameSizes.sizes.push_back(1 + bytes);
  }
  packet->replaceHead(n, out.data(), static_cast<unsigned>(out.size()));
  resultSpecialHeaderSize = 0;
  return True;
}
