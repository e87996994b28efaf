#include "RTSPClient/liveMedia/JPEGVideoRTPSource.h"

namespace {

// ITU T.81 annex K: the example quantization tables, in natural order.
const unsigned char kLumaQ[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                  14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                  18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                  49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const unsigned char kChromaQ[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Natural position of each zigzag position.
const unsigned char kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ITU T.81 annex K.3: the standard Huffman tables.
const unsigned char kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kDcChmBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const unsigned char kDcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char kAcLumVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const unsigned char kAcChmBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const unsigned char kAcChmVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

void Put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void AddHuffman(std::vector<unsigned char>& out, unsigned char const* bits, unsigned char const* vals, unsigned numVals,
                unsigned tableClass, unsigned tableId) {
  out.push_back(0xFF);
  out.push_back(0xC4);
  Put16(out, 3 + 16 + numVals);
  out.push_back(static_cast<unsigned char>((tableClass << 4) | tableId));
  out.insert(out.end(), bits, bits + 16);
  out.insert(out.end(), vals, vals + numVals);
}

}  // namespace

void JPEGVideoRTPSource::makeDefaultQTables(unsigned q, unsigned char* tables128) {
  unsigned factor = q < 1 ? 1 : (q > 99 ? 99 : q);
  unsigned scale = factor < 50 ? 5000 / factor : 200 - factor * 2;
  for (unsigned i = 0; i < 64; ++i) {
    unsigned lq = (kLumaQ[kZigzag[i]] * scale + 50) / 100;
    unsigned cq = (kChromaQ[kZigzag[i]] * scale + 50) / 100;
    tables128[i] = static_cast<unsigned char>(lq < 1 ? 1 : (lq > 255 ? 255 : lq));
    tables128[64 + i] = static_cast<unsigned char>(cq < 1 ? 1 : (cq > 255 ? 255 : cq));
  }
}

std::vector<unsigned char> JPEGVideoRTPSource::makeHeaders(unsigned type, unsigned width, unsigned height,
                                                           unsigned char const* tables, unsigned tablesLength,
                                                           unsigned precision, unsigned restartInterval) {
  std::vector<unsigned char> out;
  out.reserve(700);
  out.push_back(0xFF);
  out.push_back(0xD8);
  // One table per 64 (8-bit) or 128 (16-bit) bytes; a single table serves
  // both components.
  unsigned numTables = 0;
  unsigned pos = 0;
  while (numTables < 2) {
    unsigned size = (precision & (1u << numTables)) ? 128 : 64;
    if (pos + size > tablesLength) break;
    out.push_back(0xFF);
    out.push_back(0xDB);
    Put16(out, 3 + size);
    out.push_back(static_cast<unsigned char>(((size == 128 ? 1 : 0) << 4) | numTables));
    out.insert(out.end(), tables + pos, tables + pos + size);
    pos += size;
    ++numTables;
  }
  unsigned chromaTable = numTables > 1 ? 1 : 0;
  if (restartInterval != 0) {
    out.push_back(0xFF);
    out.push_back(0xDD);
    Put16(out, 4);
    Put16(out, restartInterval);
  }
  out.push_back(0xFF);
  out.push_back(0xC0);
  Put16(out, 17);
  out.push_back(8);
  Put16(out, height);
  Put16(out, width);
  out.push_back(3);
  out.push_back(0);
  out.push_back(type == 0 ? 0x21 : 0x22);  // 4:2:2 or 4:2:0 luminance sampling
  out.push_back(0);
  out.push_back(1);
  out.push_back(0x11);
  out.push_back(static_cast<unsigned char>(chromaTable));
  out.push_back(2);
  out.push_back(0x11);
  out.push_back(static_cast<unsigned char>(chromaTable));
  AddHuffman(out, kDcLumBits, kDcVals, sizeof(kDcVals), 0, 0);
  AddHuffman(out, kAcLumBits, kAcLumVals, sizeof(kAcLumVals), 1, 0);
  AddHuffman(out, kDcChmBits, kDcVals, sizeof(kDcVals), 0, 1);
  AddHuffman(out, kAcChmBits, kAcChmVals, sizeof(kAcChmVals), 1, 1);
  out.push_back(0xFF);
  out.push_back(0xDA);
  Put16(out, 12);
  out.push_back(3);
  out.push_back(0);
  out.push_back(0x00);
  out.push_back(1);
  out.push_back(0x11);
  out.push_back(2);
  out.push_back(0x11);
  out.push_back(0);
  out.push_back(63);
  out.push_back(0);
  return out;
}

JPEGVideoRTPSource* JPEGVideoRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                  unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency,
                                                  unsigned defaultWidth, unsigned defaultHeight) {
  return new JPEGVideoRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, defaultWidth, defaultHeight);
}

JPEGVideoRTPSource::JPEGVideoRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                       unsigned rtpTimestampFrequency, unsigned defaultWidth, unsigned defaultHeight)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, new DefaultSizePacketFactory()),
      fDefaultWidth(defaultWidth),
      fDefaultHeight(defaultHeight) {
  fHoldForFrameEnd = True;
}

Boolean JPEGVideoRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  unsigned size = packet->dataSize();
  if (size < 8) return False;
  unsigned fragOffset = (p[1] << 16) | (p[2] << 8) | p[3];
  unsigned type = p[4];
  unsigned q = p[5];
  unsigned width = p[6] * 8u;
  unsigned height = p[7] * 8u;
  if (width == 0) width = fDefaultWidth;
  if (height == 0) height = fDefaultHeight;
  unsigned hdr = 8;
  unsigned restartInterval = 0;
  if (type >= 64 && type <= 127) {
    if (size < hdr + 4) return False;
    restartInterval = (p[8] << 8) | p[9];
    hdr += 4;
    type -= 64;
  }
  if (type > 1) return False;
  fCurrentPacketBeginsFrame = fragOffset == 0 ? True : False;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();

  if (fragOffset == 0) {
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return False;
    unsigned char defaultTables[128];
    unsigned char const* tables = defaultTables;
    unsigned tablesLength = sizeof(defaultTables);
    unsigned precision = 0;
    if (q >= 128) {
      if (size < hdr + 4) return False;
      precision = p[hdr + 1];
      unsigned length = (p[hdr + 2] << 8) | p[hdr + 3];
      hdr += 4;
      if (size < hdr + length) return False;
      QTables& cached = fQTables[q];
      if (length > 0) {
        cached.bytes.assign(p + hdr, p + hdr + length);
        cached.precision = precision;
      } else if (cached.bytes.empty()) {
        fQTables.erase(q);
        return False;  // tables never seen for this Q: the frame cannot be decoded
      }
      hdr += length;
      tables = cached.bytes.data();
      tablesLength = static_cast<unsigned>(cached.bytes.size());
      precision = cached.precision;
    } else if (q == 0 || q >= 100) {
      return False;  // reserved values
    } else {
      makeDefaultQTables(q, defaultTables);
    }
    std::vector<unsigned char> headers =
        makeHeaders(type, width, height, tables, tablesLength, precision, restartInterval);
    packet->replaceHead(hdr, headers.data(), static_cast<unsigned>(headers.size()));
    hdr = 0;
  }
  if (fCurrentPacketCompletesFrame) {
    unsigned n = packet->dataSize();
    unsigned char* d = packet->data();
    if (n < hdr + 2 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) {
      static const unsigned char kEOI[2] = {0xFF, 0xD9};
      packet->appendData(kEOI, 2);
    }
  }
  resultSpecialHeaderSize = hdr;
  return True;
}
