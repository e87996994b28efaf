// The libavcodec video decoder behind our codec libraries: one context,
// opened once, packets in, YV12 pictures (luma, Cr, Cb) out into the
// caller's buffer. A negative libav error never leaves this class.
// Not thread-safe: one decoder's, called on the thread that decodes (its
// worker).
#pragma once

#include <memory>

#include "base/Types.h"
#include "clientkit/net/DecodedPicture.h"

namespace clientkit {
namespace lav {

enum class VideoCodec { kNone, kMpeg4, kH264, kMjpeg };

// Pictures larger than this in either direction are refused.
constexpr int kMaxPictureSide = 8192;

enum DecodeResult {
  kDecoded = 0,    // a picture is in the target
  kNoPicture = 1,  // the packet was taken, no picture came out (yet)
  kBadPacket = 2,  // libavcodec refused the packet
  kTooLarge = 3,   // the picture does not fit the target, or exceeds kMaxPictureSide
  kNotOpen = 4,
};

// Which codec a bare payload holds, by its first start code or marker.
VideoCodec ProbePayload(const BYTE* data, int length);

class CLavVideo {
 public:
  CLavVideo();
  ~CLavVideo();
  CLavVideo(const CLavVideo&) = delete;
  CLavVideo& operator=(const CLavVideo&) = delete;

  bool Open(VideoCodec codec);
  void Close();
  bool IsOpen() const;
  VideoCodec Codec() const;
  // Drops what the decoder holds (a seek, a size change).
  void Flush();
  // capacity: bytes available at target. An H.264 packet may hold a whole
  // picture or some of its slices in order; kDecoded comes with the packet
  // that completes a picture, kNoPicture with the others. The slices of one
  // picture in a packet decode side by side (libavcodec's slice threads),
  // so a picture is out sooner when its slices come together. A picture missing
  // a part (a slice lost, cut or refused, a reference picture lost) never
  // comes out, nor do those after it until the next key picture.
  DecodeResult Decode(const BYTE* data, int length, bool key, BYTE* target, int capacity, int* width, int* height);
  // As Decode, but a picture is handed over as libavcodec made it, with a
  // reference to its frame: no copy. The decoder makes later pictures in
  // other memory while picture (or a copy) is held. A picture libavcodec
  // does not give as limited-range 4:2:0 is converted into memory of its
  // own.
  DecodeResult DecodeShared(const BYTE* data, int length, bool key, CDecodedPicture* picture);
  // Corrupt packets seen since Open.
  int BadPackets() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace lav
}  // namespace clientkit
