#include "RTSPClient/liveMedia/H264VideoRTPSource.h"

namespace {

enum NalType : unsigned char {
  kSTAPA = 24,
  kSTAPB = 25,
  kMTAP16 = 26,
  kMTAP24 = 27,
  kFUA = 28,
  kFUB = 29,
};

}  // namespace

class H264BufferedPacket : public BufferedPacket {
 public:
  explicit H264BufferedPacket(H264VideoRTPSource& source) : fSource(source) {}

 protected:
  unsigned nextEnclosedFrameSize(unsigned char*& framePtr, unsigned dataSize) override {
    unsigned headerSize;
    unsigned extra;  // bytes of the unit's own header counted in its size field
    switch (fSource.fCurPacketNALUnitType) {
      case kSTAPA:
      case kSTAPB:
        headerSize = 2;
        extra = 0;
        break;
      case kMTAP16:
        headerSize = 5;  // size, DON difference, 16-bit timestamp offset
        extra = 3;
        break;
      case kMTAP24:
        headerSize = 6;
        extra = 4;
        break;
      default: return dataSize;
    }
    unsigned size = dataSize >= 2 ? ((framePtr[0] << 8) | framePtr[1]) : 0;
    if (dataSize < headerSize || size < extra || size - extra > dataSize - headerSize) {
      // A unit that claims more than is left: the rest of the packet is unusable.
      framePtr += dataSize;
      return 0;
    }
    framePtr += headerSize;
    return size - extra;
  }

 private:
  H264VideoRTPSource& fSource;
};

namespace {
class H264BufferedPacketFactory : public BufferedPacketFactory {
 public:
  BufferedPacket* createNewPacket(MultiFramedRTPSource* ourSource) override {
    return new H264BufferedPacket(*static_cast<H264VideoRTPSource*>(ourSource));
  }
};
}  // namespace

H264VideoRTPSource* H264VideoRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                  unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency) {
  return new H264VideoRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency);
}

H264VideoRTPSource::H264VideoRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                       unsigned rtpTimestampFrequency)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, new H264BufferedPacketFactory()),
      fCurPacketNALUnitType(0) {
  fHoldForFrameEnd = True;
}

Boolean H264VideoRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* headerStart = packet->data();
  unsigned packetSize = packet->dataSize();
  if (packetSize < 1) return False;
  fCurPacketNALUnitType = headerStart[0] & 0x1F;
  unsigned numBytesToSkip = 0;
  switch (fCurPacketNALUnitType) {
    case kSTAPA:
      numBytesToSkip = 1;
      fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True;
      break;
    case kSTAPB:
    case kMTAP16:
    case kMTAP24:
      numBytesToSkip = 3;  // NAL header and decoding order number
      fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True;
      break;
    case kFUA:
    case kFUB: {
      if (packetSize < 2) return False;
      unsigned char fuHeader = headerStart[1];
      Boolean startBit = (fuHeader & 0x80) ? True : False;
      Boolean endBit = (fuHeader & 0x40) ? True : False;
      if (startBit && endBit) return False;  // a fragment cannot be a whole unit
      if (startBit) {
        // The unit's header is rebuilt from the indicator's F/NRI bits and the
        // FU header's type, in the byte just before the payload.
        numBytesToSkip = fCurPacketNALUnitType == kFUB ? 3 : 1;
        if (packetSize <= numBytesToSkip) return False;
        headerStart[numBytesToSkip] = static_cast<unsigned char>((headerStart[0] & 0xE0) | (fuHeader & 0x1F));
        fCurrentPacketBeginsFrame = True;
      } else {
        numBytesToSkip = 2;
        fCurrentPacketBeginsFrame = False;
      }
      fCurrentPacketCompletesFrame = endBit;
      break;
    }
    case 0:
    case 30:
    case 31: return False;  // undefined types are ignored
    default: fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True; break;
  }
  resultSpecialHeaderSize = numBytesToSkip;
  return True;
}
