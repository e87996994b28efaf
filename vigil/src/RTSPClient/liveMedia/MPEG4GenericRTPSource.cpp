#include "RTSPClient/liveMedia/MPEG4GenericRTPSource.h"

namespace {

// Reads bits most significant first; past the end reads as zero and sets overrun.
class BitReader {
 public:
  BitReader(unsigned char const* data, unsigned numBits) : fData(data), fNumBits(numBits), fPos(0) {}
  unsigned get(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) {
      v <<= 1;
      if (fPos < fNumBits) {
        v |= (fData[fPos / 8] >> (7 - fPos % 8)) & 1;
      } else {
        overrun = true;
      }
      ++fPos;
    }
    return v;
  }
  unsigned pos() const { return fPos; }
  bool overrun = false;

 private:
  unsigned char const* fData;
  unsigned fNumBits;
  unsigned fPos;
};

}  // namespace

class MPEG4GenericBufferedPacket : public BufferedPacket {
 public:
  explicit MPEG4GenericBufferedPacket(MPEG4GenericRTPSource& source) : fSource(source) {}

 protected:
  unsigned nextEnclosedFrameSize(unsigned char*& /*framePtr*/, unsigned dataSize) override {
    if (fSource.fSizeLength == 0 || fSource.fNextAU >= fSource.fAUSizes.size()) return dataSize;
    unsigned size = fSource.fAUSizes[fSource.fNextAU++];
    // A fragment carries only part of its unit.
    return size < dataSize ? size : dataSize;
  }

 private:
  MPEG4GenericRTPSource& fSource;
};

namespace {
class MPEG4GenericBufferedPacketFactory : public BufferedPacketFactory {
 public:
  BufferedPacket* createNewPacket(MultiFramedRTPSource* ourSource) override {
    return new MPEG4GenericBufferedPacket(*static_cast<MPEG4GenericRTPSource*>(ourSource));
  }
};
}  // namespace

MPEG4GenericRTPSource* MPEG4GenericRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                        unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency,
                                                        char const* mediumName, char const* mode,
                                                        unsigned sizeLength, unsigned indexLength,
                                                        unsigned indexDeltaLength) {
  if (sizeLength > 32 || indexLength > 32 || indexDeltaLength > 32) {
    env.setResultMsg("MPEG4-GENERIC: AU header field lengths over 32 bits");
    return nullptr;
  }
  return new MPEG4GenericRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, mediumName, mode,
                                   sizeLength, indexLength, indexDeltaLength);
}

MPEG4GenericRTPSource::MPEG4GenericRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                             unsigned rtpTimestampFrequency, char const* mediumName,
                                             char const* mode, unsigned sizeLength, unsigned indexLength,
                                             unsigned indexDeltaLength)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency,
                           new MPEG4GenericBufferedPacketFactory()),
      fMIMEType(std::string(mediumName ? mediumName : "") + "/MPEG4-GENERIC"),
      fMode(mode ? mode : ""),
      fSizeLength(sizeLength),
      fIndexLength(indexLength),
      fIndexDeltaLength(indexDeltaLength),
      fNextAU(0) {}

Boolean MPEG4GenericRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  unsigned n = packet->dataSize();
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  fAUSizes.clear();
  fNextAU = 0;
  resultSpecialHeaderSize = 0;
  if (fSizeLength == 0) return True;
  if (n < 2) return False;
  unsigned headersBits = (p[0] << 8) | p[1];
  unsigned headersBytes = (headersBits + 7) / 8;
  if (n < 2 + headersBytes) return False;
  BitReader bits(p + 2, headersBits);
  while (bits.pos() < headersBits) {
    unsigned size = bits.get(fSizeLength);
    bits.get(fAUSizes.empty() ? fIndexLength : fIndexDeltaLength);
    if (bits.overrun) return False;
    fAUSizes.push_back(size);
    if (fSizeLength + (fAUSizes.size() == 1 ? fIndexLength : fIndexDeltaLength) == 0) break;
  }
  resultSpecialHeaderSize = 2 + headersBytes;
  return True;
}
