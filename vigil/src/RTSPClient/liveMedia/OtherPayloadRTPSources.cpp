#include "RTSPClient/liveMedia/OtherPayloadRTPSources.h"

Boolean H263plusVideoRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  unsigned n = packet->dataSize();
  if (n < 2) return False;
  Boolean P = (p[0] & 0x04) ? True : False;
  Boolean V = (p[0] & 0x02) ? True : False;
  unsigned PLEN = ((p[0] & 0x01) << 5) | (p[1] >> 3);
  unsigned expected = 2 + (V ? 1 : 0) + PLEN;
  if (n < expected) return False;
  if (P) {
    // The picture (or GOB) start code's two zero bytes were left out.
    expected -= 2;
    p[expected] = 0;
    p[expected + 1] = 0;
  }
  fCurrentPacketBeginsFrame = P;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  resultSpecialHeaderSize = expected;
  return True;
}

Boolean H261VideoRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  if (packet->dataSize() < 4) return False;
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  resultSpecialHeaderSize = 4;
  return True;
}

Boolean MPEG1or2VideoRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  unsigned n = packet->dataSize();
  if (n < 4) return False;
  unsigned header = (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  unsigned size = (header & 0x04000000u) ? 8 : 4;  // T: an MPEG-2 extension header follows
  if (n < size) return False;
  fCurrentPacketBeginsFrame = (header & 0x00001000u) ? True : False;
  fCurrentPacketCompletesFrame = (header & 0x00000800u) ? True : False;
  resultSpecialHeaderSize = size;
  return True;
}

Boolean MPEG1or2AudioRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  if (packet->dataSize() < 4) return False;
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True;
  resultSpecialHeaderSize = 4;
  return True;
}

Boolean AC3AudioRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  if (packet->dataSize() < 2) return False;
  unsigned ft = p[0] & 0x03;  // 0: whole frames; 1, 2: first fragment; 3: later fragment
  fCurrentPacketBeginsFrame = ft != 3 ? True : False;
  fCurrentPacketCompletesFrame = (ft == 0 || packet->rtpMarkerBit()) ? True : False;
  resultSpecialHeaderSize = 2;
  return True;
}
