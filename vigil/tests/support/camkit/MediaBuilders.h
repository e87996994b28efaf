// Media builders for the camera-family tests: small real JPEG pictures
// (libjpeg) with extra application segments where cameras put their status,
// and synthetic MPEG-4 and H.264 units whose frame type the recorder reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camkittest {

typedef std::vector<uint8_t> Bytes;

// A baseline JPEG of width x height with a pattern picked by seed. With
// stuffing the picture content makes the entropy data hold FF 00 pairs.
Bytes MakeJpeg(int width, int height, int seed = 0, int quality = 75);

// A segment FF marker, 2-byte length (payload + 2), payload.
Bytes JpegSegment(uint8_t marker, const Bytes& payload);

// jpeg with segment inserted after the SOI and after the first skip
// segments that follow it (skip 0: right after SOI).
Bytes InsertJpegSegment(const Bytes& jpeg, const Bytes& segment, int skip = 0);

// A JPEG of exactly size bytes (a picture padded with a COM segment, or
// with trailing filler past EOI for sizes a segment cannot reach).
Bytes JpegOfSize(size_t size, int seed = 0);

// MPEG-4 Part 2: a visual object sequence / VOL header (00 00 01 B0 ... B5
// ... 00 00 01 20 ...), and a video object plane 00 00 01 B6 whose top two
// bits of the next byte are codingType (0 I, 1 P, 2 B, 3 S), followed by
// payload bytes of the given length.
Bytes Mpeg4Header();
Bytes Mpeg4Vop(int codingType, size_t payload = 64, int seed = 0);

// H.264 Annex B units with 4-byte start codes: SPS, PPS, an IDR slice
// (type 5), a non-IDR slice (type 1) whose first slice-header byte is
// firstByte, and any other NAL type.
Bytes H264Sps();
Bytes H264Pps();
Bytes H264Idr(size_t payload = 64);
Bytes H264Slice(uint8_t firstByte = 0x9A, size_t payload = 64);
Bytes H264Nal(uint8_t nalHeader, const Bytes& payload);

Bytes Cat(std::initializer_list<Bytes> parts);
std::string AsString(const Bytes& b);
Bytes AsBytes(const std::string& s);

}  // namespace camkittest
