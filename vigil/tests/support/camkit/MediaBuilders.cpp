/*
 * Builds test media in memory as byte vectors: JPEG pictures compressed by libjpeg and then padded
 * or extended with segments, and MPEG-4 and H.264 units put together from a start code, a type
 * byte and filler. The output depends on the arguments alone, so a test can build the same bytes
 * again to compare.
 */
#include "support/camkit/MediaBuilders.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace camkittest {

Bytes MakeJpeg(int width, int height, int seed, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard error manager ends the process on a fatal error, so a bad size such as width 0
  // does not come back as an empty result.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // With out null, libjpeg allocates the buffer and grows it as needed; it belongs to this
  // function, which copies it and then frees it.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 12345u;
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x * 3] = static_cast<unsigned char>((x * 7 + seed * 31 + (state >> 28)) & 0xFF);
      row[x * 3 + 1] = static_cast<unsigned char>((cinfo.next_scanline * 5 + (state >> 24)) & 0xFF);
      row[x * 3 + 2] = static_cast<unsigned char>((state >> 16) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes result(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return result;
}

Bytes JpegSegment(uint8_t marker, const Bytes& payload) {
  // The length counts its own two bytes: a payload of 300 gives 302, written as 01 2E. The payload
  // may be at most 65,533 bytes, or the length no longer fits.
  size_t len = payload.size() + 2;
  Bytes seg;  // sized first: GCC 12 at -O3 misreads a growing insert here
  seg.reserve(4 + payload.size());
  seg.assign({0xFF, marker, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF)});
  seg.insert(seg.end(), payload.begin(), payload.end());
  return seg;
}

Bytes InsertJpegSegment(const Bytes& jpeg, const Bytes& segment, int skip) {
  size_t at = 2;  // after SOI
  for (int i = 0; i < skip && at + 4 <= jpeg.size(); ++i) {
    // Steps over the 2 marker bytes and the length, which includes itself: a first segment of
    // length 16 moves at from 2 to 20.
    at += 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
  }
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(at));
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
  return out;
}

Bytes JpegOfSize(size_t size, int seed) {
  Bytes jpeg = MakeJpeg(32, 16, seed, 50);
  if (jpeg.size() >= size) {
    jpeg.resize(size);
    return jpeg;
  }
  size_t room = size - jpeg.size();
  // COM segments of at most 65,533 payload bytes each, then filler.
  while (room >= 4) {
    // The 4 bytes are marker and length. A room of 70,000 takes a payload of 65,533 (65,537 in
    // all), then one of 4,459, which leaves 0.
    size_t payload = room - 4 > 65533 ? 65533 : room - 4;
    jpeg = InsertJpegSegment(jpeg, JpegSegment(0xFE, Bytes(payload, static_cast<uint8_t>('a' + seed % 26))));
    room -= payload + 4;
  }
  jpeg.insert(jpeg.end(), room, 0);
  return jpeg;
}

Bytes Mpeg4Header() {
  return {0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x09, 0x00, 0x00, 0x01, 0x00,
          0x00, 0x00, 0x01, 0x20, 0x00, 0x84, 0x5D, 0x4C, 0x28, 0x2C, 0x20, 0x90, 0xA2, 0x1F};
}

Bytes Mpeg4Vop(int codingType, size_t payload, int seed) {
  Bytes vop = {0x00, 0x00, 0x01, 0xB6, static_cast<uint8_t>((codingType & 3) << 6 | 0x10)};
  // The filler stays within 0x40 to 0x7E, so it can never form a 00 00 01 start code.
  for (size_t i = 0; i < payload; ++i) vop.push_back(static_cast<uint8_t>(0x40 + ((i * 13 + seed) % 0x3F)));
  return vop;
}

// The payload goes in as given, with no emulation prevention bytes added, so it must not hold a
// start code itself.
Bytes H264Nal(uint8_t nalHeader, const Bytes& payload) {
  Bytes nal;
  nal.reserve(5 + payload.size());
  nal.assign({0x00, 0x00, 0x00, 0x01, nalHeader});
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

Bytes H264Sps() { return H264Nal(0x67, {0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84}); }
Bytes H264Pps() { return H264Nal(0x68, {0xCE, 0x3C, 0x80}); }

// The low five bits of 0x65 are the type, 5. The default payload gives 4 + 1 + 2 + 64 = 71 bytes.
Bytes H264Idr(size_t payload) {
  Bytes p = {0x88, 0x84};
  for (size_t i = 0; i < payload; ++i) p.push_back(static_cast<uint8_t>(0x10 + i % 0x60));
  return H264Nal(0x65, p);
}

Bytes H264Slice(uint8_t firstByte, size_t payload) {
  Bytes p = {firstByte};
  for (size_t i = 0; i < payload; ++i) p.push_back(static_cast<uint8_t>(0x20 + i % 0x50));
  return H264Nal(0x41, p);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Copies by range, so zero bytes do not end the string early.
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace camkittest
