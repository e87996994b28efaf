#include "RTSPClient/liveMedia/MP3ADU.h"

#include <cstring>

#include "base/QvAssert.h"

namespace {

// Room for the largest ADU: a frame of the highest rate and the fullest
// bit reservoir, with room to spare.
constexpr unsigned kMaxADU = 8192;

bool HasSync(unsigned char const* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

unsigned BackPointer(unsigned char const* side, bool mpeg1) {
  return mpeg1 ? (static_cast<unsigned>(side[0]) << 1) | (side[1] >> 7) : side[0];
}

void SetBackPointer(unsigned char* side, bool mpeg1, unsigned value) {
  if (mpeg1) {
    side[0] = static_cast<unsigned char>(value >> 1);
    side[1] = static_cast<unsigned char>((side[1] & 0x7F) | ((value & 1) << 7));
  } else {
    side[0] = static_cast<unsigned char>(value);
  }
}

// The frame check over the header's last two bytes and the side
// information (polynomial 0x8005, starting from all ones).
uint16_t FrameCrc(unsigned char const* frame, unsigned sideInfoSize) {
  uint16_t crc = 0xFFFF;
  auto feed = [&crc](unsigned char byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) & 1) != ((byte >> bit) & 1);
      crc = static_cast<uint16_t>(crc << 1);
      if (top) crc ^= 0x8005;
    }
  };
  feed(frame[2]);
  feed(frame[3]);
  for (unsigned i = 0; i < sideInfoSize; ++i) feed(frame[6 + i]);
  return crc;
}

}  // namespace

bool ParseMP3FrameHeader(unsigned char const* p, MP3FrameHeader& out) {
  if (!HasSync(p)) return false;
  const unsigned version = (p[1] >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  const unsigned layer = (p[1] >> 1) & 3;    // 1: layer III
  const unsigned rateIndex = p[2] >> 4;
  const unsigned freqIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return false;
  static const unsigned kRates1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const unsigned kRates2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const unsigned kFreqs[3] = {44100, 48000, 32000};
  out.mpeg1 = version == 3;
  out.crc = (p[1] & 1) == 0;
  out.sampleRate = kFreqs[freqIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const unsigned bitRate = (out.mpeg1 ? kRates1 : kRates2)[rateIndex] * 1000;
  const bool mono = (p[3] >> 6) == 3;
  out.frameSize = (out.mpeg1 ? 144 : 72) * bitRate / out.sampleRate + ((p[2] >> 1) & 1);
  out.sideInfoSize = out.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  out.samples = out.mpeg1 ? 1152 : 576;
  return out.frameSize >= out.headerSize();
}

// ---- ADU source ----------------------------------------------------------------

namespace {

// Hands out the packet's ADUs, each behind its descriptor.
class ADUPacket : public BufferedPacket {
 protected:
  unsigned nextEnclosedFrameSize(unsigned char*& framePtr, unsigned dataSize) override {
    if (dataSize == 0) return 0;
    const bool wide = (framePtr[0] & 0x40) != 0;
    if (dataSize < (wide ? 2u : 1u)) return 0;
    const unsigned size = wide ? ((framePtr[0] & 0x3Fu) << 8) | framePtr[1] : framePtr[0] & 0x3Fu;
    framePtr += wide ? 2 : 1;
    return size;  // use() cuts a fragment to what the packet holds
  }
};

class ADUPacketFactory : public BufferedPacketFactory {
 public:
  BufferedPacket* createNewPacket(MultiFramedRTPSource*) override { return new ADUPacket; }
};

}  // namespace

MP3ADURTPSource* MP3ADURTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                            unsigned rtpTimestampFrequency) {
  return new MP3ADURTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency);
}

MP3ADURTPSource::MP3ADURTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                 unsigned rtpTimestampFrequency)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, new ADUPacketFactory) {}

Boolean MP3ADURTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char const* p = packet->data();
  const unsigned n = packet->dataSize();
  resultSpecialHeaderSize = 0;
  if (n == 0) {
    QV_ASSERT_FAILF("empty ADU packet dropped");
    return False;
  }
  auto descriptor = [&](unsigned at, bool& continuation, unsigned& length, unsigned& size) {
    continuation = (p[at] & 0x80) != 0;
    length = (p[at] & 0x40) != 0 ? 2 : 1;
    if (at + length > n) return false;
    size = length == 2 ? ((p[at] & 0x3Fu) << 8) | p[at + 1] : p[at] & 0x3Fu;
    return true;
  };
  bool continuation = false;
  unsigned length = 0, size = 0;
  if (!descriptor(0, continuation, length, size)) {
    QV_ASSERT_FAILF("ADU descriptor cut short");
    return False;
  }
  const unsigned rest = n - length;
  if (continuation) {
    if (fFragmentLeft == 0 || rest > fFragmentLeft) {
      QV_ASSERT_FAILF("ADU continuation of %u bytes without its beginning dropped", rest);
      fFragmentLeft = 0;
      return False;
    }
    fFragmentLeft -= rest;
    fCurrentPacketBeginsFrame = False;
    fCurrentPacketCompletesFrame = fFragmentLeft == 0 ? True : False;
    return True;
  }
  fFragmentLeft = 0;
  if (size == 0) {
    QV_ASSERT_FAILF("ADU of size 0 dropped");
    return False;
  }
  fCurrentPacketBeginsFrame = True;
  if (size > rest) {
    // The first piece of an ADU too large for one packet: alone in it.
    fFragmentLeft = size - rest;
    fCurrentPacketCompletesFrame = False;
    return True;
  }
  for (unsigned at = 0; at < n;) {
    if (!descriptor(at, continuation, length, size) || continuation || size == 0 || at + length + size > n) {
      QV_ASSERT_FAILF("ADU packet with a bad descriptor at byte %u dropped", at);
      return False;
    }
    at += length + size;
  }
  fCurrentPacketCompletesFrame = True;
  return True;
}

// ---- Deinterleaver -------------------------------------------------------------

MP3ADUDeinterleaver* MP3ADUDeinterleaver::createNew(UsageEnvironment& env, FramedSource* input, Boolean ownsInput) {
  return new MP3ADUDeinterleaver(env, input, ownsInput);
}

MP3ADUDeinterleaver::MP3ADUDeinterleaver(UsageEnvironment& env, FramedSource* input, Boolean ownsInput)
    : QueueingFilter(env, input, ownsInput, kMaxADU) {}

void MP3ADUDeinterleaver::flushAtEnd() {
  if (fHaveCycle) endCycle();
}

void MP3ADUDeinterleaver::takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) {
  if (numTruncatedBytes > 0 || frameSize < 4) {
    QV_ASSERT_FAILF("ADU of %u bytes dropped", frameSize + numTruncatedBytes);
    return;
  }
  unsigned char* p = fInBuf.data();
  Unit unit{std::vector<unsigned char>(p, p + frameSize), presentationTime};
  if (HasSync(p)) {
    // Not interleaved: in order as it came.
    if (fHaveCycle) endCycle();
    queueFrame(std::move(unit.data), unit.time, 0);
    return;
  }
  const unsigned index = p[0];
  const unsigned cycle = p[1] >> 5;
  unit.data[0] = 0xFF;
  unit.data[1] |= 0xE0;
  if (fHaveCycle && cycle != fCycle) endCycle();
  if (!fHaveCycle) {
    fHaveCycle = true;
    fCycle = cycle;
  }
  if (index >= fSlots.size()) {
    fSlots.resize(index + 1);
    fFilled.resize(index + 1, false);
  }
  if (fFilled[index]) {
    QV_ASSERT_FAILF("second ADU for interleave index %u dropped", index);
    return;
  }
  fSlots[index] = std::move(unit);
  fFilled[index] = true;
}

void MP3ADUDeinterleaver::endCycle() {
  for (size_t i = 0; i < fSlots.size(); ++i) {
    if (fFilled[i]) queueFrame(std::move(fSlots[i].data), fSlots[i].time, 0);
  }
  fSlots.clear();
  fFilled.clear();
  fHaveCycle = false;
}

// ---- MP3 from ADUs -------------------------------------------------------------

MP3FromADUSource* MP3FromADUSource::createNew(UsageEnvironment& env, FramedSource* input, Boolean ownsInput) {
  return new MP3FromADUSource(env, input, ownsInput);
}

MP3FromADUSource::MP3FromADUSource(UsageEnvironment& env, FramedSource* input, Boolean ownsInput)
    : QueueingFilter(env, input, ownsInput, kMaxADU) {}

void MP3FromADUSource::takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) {
  if (numTruncatedBytes > 0) {
    QV_ASSERT_FAILF("ADU of %u bytes dropped", frameSize + numTruncatedBytes);
    return;
  }
  take(frameSize, presentationTime);
  release(false);
}

void MP3FromADUSource::flushAtEnd() { release(true); }

void MP3FromADUSource::take(unsigned aduSize, TimeVal presentationTime) {
  unsigned char const* p = fInBuf.data();
  MP3FrameHeader h;
  if (aduSize < 4 || !ParseMP3FrameHeader(p, h)) {
    QV_ASSERT_FAILF("ADU of %u bytes without a layer III header dropped", aduSize);
    return;
  }
  const unsigned headerSize = h.headerSize();
  if (aduSize < headerSize) {
    QV_ASSERT_FAILF("ADU of %u bytes shorter than its side information dropped", aduSize);
    return;
  }
  const unsigned length = aduSize - headerSize;
  const unsigned area = h.frameSize - headerSize;
  const unsigned sideAt = 4 + (h.crc ? 2 : 0);
  const long long start = fStreamEnd;
  // The data may begin no earlier than the data placed last, the oldest
  // frame not yet handed on, or the reach of a back-pointer.
  long long at = start - static_cast<long long>(BackPointer(p + sideAt, h.mpeg1));
  const long long oldest = fPending.empty() ? start : fPending.front().dataStart;
  const long long reach = start - (h.mpeg1 ? 511 : 255);
  if (at < fDataEnd) at = fDataEnd;
  if (at < oldest) at = oldest;
  if (at < reach) at = reach;
  if (at + length > start + area) {
    QV_ASSERT_FAILF("ADU with %u bytes of data that no frame can take dropped", length);
    return;
  }
  Frame f;
  f.bytes.assign(p, p + headerSize);
  f.bytes.resize(h.frameSize, 0);
  f.headerSize = headerSize;
  f.dataStart = start;
  f.time = presentationTime;
  f.durationUs = static_cast<unsigned>(static_cast<unsigned long long>(h.samples) * 1000000 / h.sampleRate);
  SetBackPointer(&f.bytes[sideAt], h.mpeg1, static_cast<unsigned>(start - at));
  if (h.crc) {
    const uint16_t crc = FrameCrc(f.bytes.data(), h.sideInfoSize);
    f.bytes[4] = static_cast<unsigned char>(crc >> 8);
    f.bytes[5] = static_cast<unsigned char>(crc);
  }
  fPending.push_back(std::move(f));
  fStreamEnd = start + area;
  place(at, p + headerSize, length);
  fDataEnd = at + length;
}

void MP3FromADUSource::place(long long pos, unsigned char const* data, unsigned n) {
  const long long end = pos + n;
  for (Frame& f : fPending) {
    const long long areaEnd = f.dataStart + static_cast<long long>(f.bytes.size() - f.headerSize);
    const long long from = pos > f.dataStart ? pos : f.dataStart;
    const long long to = end < areaEnd ? end : areaEnd;
    if (from >= to) continue;
    memcpy(&f.bytes[f.headerSize + static_cast<size_t>(from - f.dataStart)], data + (from - pos),
           static_cast<size_t>(to - from));
  }
}

void MP3FromADUSource::release(bool all) {
  while (!fPending.empty()) {
    Frame& f = fPending.front();
    const long long areaEnd = f.dataStart + static_cast<long long>(f.bytes.size() - f.headerSize);
    // Later data lands at fDataEnd or after: a frame before it is complete.
    if (!all && areaEnd > fDataEnd) return;
    queueFrame(std::move(f.bytes), f.time, f.durationUs);
    fPending.pop_front();
  }
}
