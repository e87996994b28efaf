#include "clientkit/codec/lav/LavVideo.h"

#include <cstring>

#include "clientkit/codec/lav/SliceStart.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace clientkit {
namespace lav {

namespace {

struct CtxFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

AVCodecID IdOf(VideoCodec c) {
  switch (c) {
    case VideoCodec::kMpeg4: return AV_CODEC_ID_MPEG4;
    case VideoCodec::kH264: return AV_CODEC_ID_H264;
    case VideoCodec::kMjpeg: return AV_CODEC_ID_MJPEG;
    default: return AV_CODEC_ID_NONE;
  }
}

// The format without its deprecated full-range name (that range is told to
// libswscale separately); full is set for those.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* full) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *full = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *full = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *full = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *full = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *full = true; return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

// Full-range 4:2:0 planes (luma, then both chroma planes) to limited range:
// luma 0-255 to 16-235, chroma to 16-240 around 128.
void ToLimitedRange(BYTE* picture, int w, int h) {
  static const struct Tables {
    BYTE luma[256], chroma[256];
    Tables() {
      for (int i = 0; i < 256; ++i) {
        luma[i] = static_cast<BYTE>(16 + (i * 219 + 127) / 255);
        chroma[i] = static_cast<BYTE>(128 + ((i - 128) * 224 + (i >= 128 ? 127 : -127)) / 255);
      }
    }
  } t;
  const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 2;
  for (size_t i = 0; i < luma; ++i) picture[i] = t.luma[picture[i]];
  for (size_t i = luma; i < luma + chroma; ++i) picture[i] = t.chroma[picture[i]];
}

}  // namespace

VideoCodec ProbePayload(const BYTE* data, int length) {
  if (data == nullptr || length < 4) return VideoCodec::kNone;
  if (data[0] == 0xFF && data[1] == 0xD8) return VideoCodec::kMjpeg;
  // Only codes that settle the kind count: an H.264 parameter set, an
  // MPEG-4 sequence, object layer or picture start. Slices of either say
  // nothing (their start codes overlap).
  for (int i = 0; i + 3 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const BYTE code = data[i + 3];
    if ((code & 0x80) == 0 && ((code & 0x1F) == 7 || (code & 0x1F) == 8) && (code & 0x60) != 0) return VideoCodec::kH264;
    if (code == 0xB0 || code == 0xB3 || code == 0xB5 || code == 0xB6 || (code >= 0x20 && code <= 0x2F))
      return VideoCodec::kMpeg4;
  }
  return VideoCodec::kNone;
}

struct CLavVideo::Impl {
  VideoCodec codec = VideoCodec::kNone;
  std::unique_ptr<AVCodecContext, CtxFree> ctx;
  std::unique_ptr<AVFrame, FrameFree> frame;  // received into, never reallocated
  std::unique_ptr<AVPacket, PacketFree> pkt;
  SwsContext* sws = nullptr;
  int bad = 0;
  // Since Open or Flush a key picture has begun: the later slices of a
  // picture whose first one was never given, and pictures that refer to
  // none given, only make pictures with holes.
  bool begun = false;
  // A picture's slices were given since the last picture came out.
  bool unfinished = false;
};

CLavVideo::CLavVideo() : m(new Impl) {}

CLavVideo::~CLavVideo() { Close(); }

bool CLavVideo::Open(VideoCodec codec) {
  Close();
  const AVCodec* dec = avcodec_find_decoder(IdOf(codec));
  if (dec == nullptr) return false;
  std::unique_ptr<AVCodecContext, CtxFree> ctx(avcodec_alloc_context3(dec));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!ctx || !frame || !pkt) return false;
  // Live video: a picture out as soon as its last part is in, on the
  // caller's thread.
  ctx->thread_count = 1;
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // The recorder hands on one packet per H.264 slice: the decoder gathers a
  // picture's slices and gives the picture out once its last macroblock row
  // is decoded, so one picture comes out per picture whatever the slice
  // count, without waiting for the next picture to begin.
  AVDictionary* options = nullptr;
  if (codec == VideoCodec::kH264) {
    ctx->flags2 |= AV_CODEC_FLAG2_CHUNKS;
    // Error concealment runs at the end of every packet: over a picture
    // still missing its later slices it would paint their place from the
    // last picture, work thrown away when they arrive.
    av_dict_set(&options, "enable_er", "0", 0);
  }
  const int opened = avcodec_open2(ctx.get(), dec, &options);
  av_dict_free(&options);
  if (opened < 0) return false;
  m->ctx = std::move(ctx);
  m->frame = std::move(frame);
  m->pkt = std::move(pkt);
  m->codec = codec;
  m->bad = 0;
  m->begun = false;
  m->unfinished = false;
  return true;
}

void CLavVideo::Close() {
  m->ctx.reset();
  m->frame.reset();
  m->pkt.reset();
  if (m->sws != nullptr) {
    sws_freeContext(m->sws);
    m->sws = nullptr;
  }
  m->codec = VideoCodec::kNone;
}

bool CLavVideo::IsOpen() const { return m->ctx != nullptr; }

VideoCodec CLavVideo::Codec() const { return m->codec; }

int CLavVideo::BadPackets() const { return m->bad; }

void CLavVideo::Flush() {
  if (m->ctx) avcodec_flush_buffers(m->ctx.get());
  m->begun = false;
  m->unfinished = false;
}

DecodeResult CLavVideo::Decode(const BYTE* data, int length, bool key, BYTE* target, int capacity, int* width,
                               int* height) {
  if (!m->ctx) return kNotOpen;
  if (data == nullptr || length <= 0) return kNoPicture;
  const bool h264 = m->codec == VideoCodec::kH264;
  // The decoder closes a picture only at its last macroblock row: with a
  // later slice lost it takes every slice after for that one picture and
  // refuses them all, for good. A picture beginning while the one before
  // never came out starts decoding again at the next key picture. Not with
  // a reorder delay, where a whole picture may come out later.
  if (h264 && m->begun && m->unfinished && m->ctx->has_b_frames == 0 && FirstSliceAt(data, length) >= 0 &&
      LaterSliceAt(data, length) < 0)
    Flush();
  // A later slice with no picture begun since the last came out: its
  // picture's first slice was lost (a packet dropped on the way), and the
  // pictures after would refer to one with holes.
  if (h264 && m->begun && !m->unfinished && m->ctx->has_b_frames == 0 && LaterSliceAt(data, length) >= 0) Flush();
  if (h264 && !m->begun) {
    // Decoding starts at a key picture's first slice; of a packet before it
    // only the parameter sets in front of its slice are of use.
    if (BeginsKeyPicture(data, length)) {
      m->begun = true;
    } else {
      const int slice = FirstSliceAt(data, length);
      if (slice == 0) return kNoPicture;
      if (slice > 0) length = slice;
    }
  }
  AVPacket* pkt = m->pkt.get();
  // Our own padded copy: the caller's bytes may be followed by the next packet.
  if (av_new_packet(pkt, length) < 0) return kBadPacket;
  memcpy(pkt->data, data, static_cast<size_t>(length));
  if (key) pkt->flags |= AV_PKT_FLAG_KEY;
  int rc = avcodec_send_packet(m->ctx.get(), pkt);
  av_packet_unref(pkt);
  if (rc < 0 && rc != AVERROR(EAGAIN)) {
    ++m->bad;
    // A refused slice (of another picture than the unfinished one, its
    // first slice lost too): the picture held would come out with holes.
    if (h264) Flush();
    return kBadPacket;
  }
  if (h264 && FirstSliceAt(data, length) >= 0) m->unfinished = true;
  AVFrame* f = m->frame.get();
  DecodeResult result = kNoPicture;
  // Keep the newest picture the packet gave.
  while (true) {
    rc = avcodec_receive_frame(m->ctx.get(), f);
    if (rc < 0) break;
    m->unfinished = false;
    // YV12 planes of a quarter each: an odd last row or column is left out.
    const int w = f->width & ~1;
    const int h = f->height & ~1;
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide ||
        static_cast<int64_t>(w) * h * 3 / 2 > capacity || target == nullptr) {
      result = kTooLarge;
      av_frame_unref(f);
      continue;
    }
    const int cw = w / 2;
    const int ch = h / 2;
    BYTE* y = target;
    BYTE* cr = target + static_cast<size_t>(w) * h;
    BYTE* cb = cr + static_cast<size_t>(cw) * ch;
    bool full = f->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat fmt = PlainFormat(static_cast<AVPixelFormat>(f->format), &full);
    if (fmt == AV_PIX_FMT_YUV420P) {
      av_image_copy_plane(y, w, f->data[0], f->linesize[0], w, h);
      av_image_copy_plane(cr, cw, f->data[2], f->linesize[2], cw, ch);
      av_image_copy_plane(cb, cw, f->data[1], f->linesize[1], cw, ch);
    } else {
      m->sws = sws_getCachedContext(m->sws, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                                    nullptr);
      if (m->sws == nullptr) {
        result = kBadPacket;
        av_frame_unref(f);
        continue;
      }

      uint8_t* dst[4] = {y, cb, cr, nullptr};
      int strides[4] = {w, cw, cw, 0};
      sws_scale(m->sws, f->data, f->linesize, 0, h, dst, strides);
    }
    // Every picture leaves in the cameras' limited range, whatever range it
    // was coded in (JPEG pictures are full range).
    if (full) ToLimitedRange(target, w, h);
    *width = w;
    *height = h;
    result = kDecoded;
    av_frame_unref(f);
  }
  return result;
}

}  // namespace lav
}  // namespace clientkit
