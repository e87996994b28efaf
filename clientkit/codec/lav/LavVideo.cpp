#include "clientkit/codec/lav/LavVideo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clientkit/codec/lav/H264Headers.h"
#include "clientkit/codec/lav/SliceJudge.h"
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

// Threads for the slices of one H.264 picture. Slice threads defer the
// deblocking to a pass of its own over each picture: a four-slice 1080p
// key picture took 12.8 ms on two (19.2 on one), 12.4 on four, for 7 %
// more processor time with two and 18 % with four.
constexpr int kSliceThreads = 2;

// Offset of the next start code's 00 00 01 at or after from; length when none.
int NextStartCode(const BYTE* data, int from, int length) {
  for (int i = from; i + 2 < length;) {
    const void* zero = memchr(data + i, 0, static_cast<size_t>(length - 2 - i));
    if (zero == nullptr) break;
    i = static_cast<int>(static_cast<const BYTE*>(zero) - data);
    if (data[i + 1] == 0 && data[i + 2] == 1) return i;
    ++i;
  }
  return length;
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
    if ((code & 0x80) == 0 && ((code & 0x1F) == 7 || (code & 0x1F) == 8) && (code & 0x60) != 0)
      return VideoCodec::kH264;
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
  // Set while DecodeShared runs: pictures go here instead of a target.
  CDecodedPicture* shareTo = nullptr;
  int bad = 0;
  CH264Headers headers;
  CSliceJudge judge;

  void Reset();
  bool OpenContext();
  // *held: the slice is judged to go to the decoder, and is left to the
  // caller to send with the later slices of its picture in the packet.
  DecodeResult DecodeSlice(const BYTE* data, int length, int sliceEnd, bool key, BYTE* target, int capacity, int* width,
                           int* height, bool* held);
  // Whether a slice (with the units in front of it) continues the slices
  // held before it in the packet; if so it is taken as held with them.
  bool JoinsHeld(const BYTE* data, int length, int sliceEnd);
  // deferred: slices judged with their rows pending are in the packet;
  // a picture of theirs with a slice cut short is not given out.
  DecodeResult Send(const BYTE* data, int length, bool key, BYTE* target, int capacity, int* width, int* height,
                    bool deferred = false);
  // f's picture (w x h of it) into target, luma, Cr, Cb; false when it
  // cannot be converted.
  bool CopyOut(AVFrame* f, int w, int h, BYTE* target);
  // f's picture handed over in *shareTo.
  bool ShareOut(AVFrame* f, int w, int h);
  // libavcodec's report of each macroblock row it finished (a band of
  // lines of the picture).
  static void OnBand(AVCodecContext* c, const AVFrame* f, int offset[AV_NUM_DATA_POINTERS], int y, int type,
                     int height);
};

void CLavVideo::Impl::OnBand(AVCodecContext* c, const AVFrame*, int*, int y, int, int height) {
  static_cast<Impl*>(c->opaque)->judge.OnBand(y + height, c->height);
}

void CLavVideo::Impl::Reset() {
  // An H.264 context flushed over a picture left half decoded (a slice cut
  // short) decodes the next key picture a little wrong: a new one starts
  // clean, with the parameter sets the old one had.
  if (codec == VideoCodec::kH264 && ctx) {
    if (OpenContext() && pkt) {
      const std::vector<BYTE> sets = headers.Sets();
      if (!sets.empty() && av_new_packet(pkt.get(), static_cast<int>(sets.size())) == 0) {
        memcpy(pkt->data, sets.data(), sets.size());
        avcodec_send_packet(ctx.get(), pkt.get());
        av_packet_unref(pkt.get());
      }
    }
  } else if (ctx) {
    avcodec_flush_buffers(ctx.get());
  }
  judge.Reset();
}

CLavVideo::CLavVideo() : m(new Impl) {}

CLavVideo::~CLavVideo() { Close(); }

bool CLavVideo::Impl::OpenContext() {
  ctx.reset();
  const AVCodec* dec = avcodec_find_decoder(IdOf(codec));
  if (dec == nullptr) return false;
  std::unique_ptr<AVCodecContext, CtxFree> c(avcodec_alloc_context3(dec));
  if (!c) return false;
  // Live video: a picture out as soon as its last part is in. No frame
  // threads (they hold a picture each); the slices of a picture handed over
  // together decode side by side, so a key picture of several slices is
  // out in about the time of its largest slice.
  c->thread_count = 1;
  if (codec == VideoCodec::kH264) {
    c->thread_count = kSliceThreads;
    c->thread_type = FF_THREAD_SLICE;
  }
  c->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // The recorder hands on one packet per H.264 slice: the decoder gathers a
  // picture's slices and gives the picture out once its last macroblock row
  // is decoded, so one picture comes out per picture whatever the slice
  // count, without waiting for the next picture to begin.
  AVDictionary* options = nullptr;
  if (codec == VideoCodec::kH264) {
    c->flags2 |= AV_CODEC_FLAG2_CHUNKS;
    // Error concealment runs at the end of every packet: over a picture
    // still missing its later slices it would paint their place from the
    // last picture, work thrown away when they arrive.
    av_dict_set(&options, "enable_er", "0", 0);
    // The finished macroblock rows tell where a picture is missing a part
    // (reported from the slice threads too).
    c->opaque = this;
    c->draw_horiz_band = &Impl::OnBand;
    c->slice_flags = SLICE_FLAG_ALLOW_FIELD;
  }
  const int opened = avcodec_open2(c.get(), dec, &options);
  av_dict_free(&options);
  if (opened < 0) return false;
  ctx = std::move(c);
  return true;
}

bool CLavVideo::Open(VideoCodec codec) {
  Close();
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!frame || !pkt) return false;
  m->codec = codec;
  if (!m->OpenContext()) {
    m->codec = VideoCodec::kNone;
    return false;
  }
  m->frame = std::move(frame);
  m->pkt = std::move(pkt);
  m->bad = 0;
  m->headers.Clear();
  m->judge.Reset();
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

void CLavVideo::Flush() { m->Reset(); }

DecodeResult CLavVideo::DecodeShared(const BYTE* data, int length, bool key, CDecodedPicture* picture) {
  if (picture == nullptr) return kTooLarge;
  m->shareTo = picture;
  int w = 0, h = 0;
  const DecodeResult r = Decode(data, length, key, nullptr, 0, &w, &h);
  m->shareTo = nullptr;
  return r;
}

DecodeResult CLavVideo::Decode(const BYTE* data, int length, bool key, BYTE* target, int capacity, int* width,
                               int* height) {
  if (!m->ctx) return kNotOpen;
  if (data == nullptr || length <= 0) return kNoPicture;
  if (m->codec != VideoCodec::kH264) return m->Send(data, length, key, target, capacity, width, height);
  // Each slice, with the units in front of it, is judged against what the
  // decoder made of the ones before. The later slices of a picture that
  // follow in the packet go to the decoder with it, to decode side by side;
  // where each of them ended is judged once they are decoded.
  DecodeResult result = kNoPicture;
  auto take = [&result](DecodeResult r) {
    if (r != kNoPicture && result != kDecoded) result = r;
  };
  int heldFrom = -1, heldEnd = 0;
  for (int from = 0; from < length;) {
    int end = length, sliceEnd = length;
    const int at = FirstSliceAt(data + from, length - from);
    if (at >= 0) {
      end = sliceEnd = NextStartCode(data, from + at + 3, length);
      if (FirstSliceAt(data + end, length - end) < 0) end = length;
    }
    if (heldFrom >= 0 && m->JoinsHeld(data + from, end - from, sliceEnd - from)) {
      heldEnd = end;
      from = end;
      continue;
    }
    if (heldFrom >= 0) {
      take(m->Send(data + heldFrom, heldEnd - heldFrom, key, target, capacity, width, height, true));
      heldFrom = -1;
    }
    bool held = false;
    take(m->DecodeSlice(data + from, end - from, sliceEnd - from, key, target, capacity, width, height, &held));
    if (held) {
      heldFrom = from;
      heldEnd = end;
    }
    from = end;
  }
  if (heldFrom >= 0) take(m->Send(data + heldFrom, heldEnd - heldFrom, key, target, capacity, width, height, true));
  return result;
}

// A slice (or units without one) with what stands in front of it and
// any units after it; the slice ends at sliceEnd.
DecodeResult CLavVideo::Impl::DecodeSlice(const BYTE* data, int length, int sliceEnd, bool key, BYTE* target,
                                          int capacity, int* width, int* height, bool* held) {
  const int at = FirstSliceAt(data, length);
  for (int u = NextStartCode(data, 0, length); u < (at >= 0 ? at : length);) {
    const int next = NextStartCode(data, u + 3, length);
    headers.Take(data + u + 3, next - u - 3);
    u = next;
  }
  if (at < 0) return Send(data, length, key, target, capacity, width, height);
  SliceHeader s;
  const bool read = headers.Read(data + at + 3, sliceEnd - at - 3, &s);
  CSliceJudge::Verdict v = CSliceJudge::kUnread;
  if (judge.Begun()) {
    v = judge.Judge(read, s);
    // A repeat changes nothing; a picture with a part missing is not
    // shown, nor the pictures that refer to it: decoding starts again at
    // the next key picture.
    if (v == CSliceJudge::kDuplicate) {
      return at > 0 ? Send(data, at, key, target, capacity, width, height) : kNoPicture;
    }
    if (v == CSliceJudge::kBroken) Reset();
  }
  if (!judge.Begun()) {
    // Decoding starts at a key picture's first slice; of a packet before it
    // only the parameter sets in front of its slice are of use.
    if (!BeginsKeyPicture(data, length))
      return at > 0 ? Send(data, at, key, target, capacity, width, height) : kNoPicture;
    judge.Begin();
    v = read ? CSliceJudge::kNewPicture : CSliceJudge::kUnread;
  }
  judge.Track(v, s);
  *held = true;
  return kNoPicture;
}

bool CLavVideo::Impl::JoinsHeld(const BYTE* data, int length, int sliceEnd) {
  const int at = FirstSliceAt(data, length);
  if (at < 0 || !judge.Begun()) return false;
  for (int u = NextStartCode(data, 0, length); u < at;) {
    const int next = NextStartCode(data, u + 3, length);
    headers.Take(data + u + 3, next - u - 3);
    u = next;
  }
  SliceHeader s;
  if (!headers.Read(data + at + 3, sliceEnd - at - 3, &s)) return false;
  // Only a key picture's: side by side its large slices come out in about
  // the time of the largest, which the viewer's pacing waits for. A P
  // picture's few small slices gain about a millisecond so, and cost a
  // tenth more processor time (libavcodec then deblocks in a pass of its
  // own).
  if (s.sliceType != 2 && s.sliceType != 4) return false;
  if (judge.Judge(true, s, true) != CSliceJudge::kNextSlice) return false;
  judge.Defer(s);
  judge.Track(CSliceJudge::kNextSlice, s);
  return true;
}

DecodeResult CLavVideo::Impl::Send(const BYTE* data, int length, bool key, BYTE* target, int capacity, int* width,
                                   int* height, bool deferred) {
  AVPacket* p = pkt.get();
  // Our own padded copy: the caller's bytes may be followed by the next packet.
  if (av_new_packet(p, length) < 0) return kBadPacket;
  memcpy(p->data, data, static_cast<size_t>(length));
  if (key) p->flags |= AV_PKT_FLAG_KEY;
  int rc = avcodec_send_packet(ctx.get(), p);
  av_packet_unref(p);
  if (rc < 0 && rc != AVERROR(EAGAIN)) {
    ++bad;
    // A refused slice: the picture it belongs to would come out with holes.
    if (codec == VideoCodec::kH264) Reset();
    return kBadPacket;
  }
  // A slice cut short before the last: its picture may be out already
  // (the last slice reached the bottom), with a hole.
  if (deferred && !judge.Deferred()) {
    Reset();
    return kNoPicture;
  }
  AVFrame* f = frame.get();
  DecodeResult result = kNoPicture;
  // Keep the newest picture the packet gave.
  while (true) {
    rc = avcodec_receive_frame(ctx.get(), f);
    if (rc < 0) break;
    // YV12 planes of a quarter each: an odd last row or column is left out.
    const int w = f->width & ~1;
    const int h = f->height & ~1;
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide ||
        (shareTo == nullptr && (static_cast<int64_t>(w) * h * 3 / 2 > capacity || target == nullptr))) {
      result = kTooLarge;
      av_frame_unref(f);
      continue;
    }
    if (!(shareTo != nullptr ? ShareOut(f, w, h) : CopyOut(f, w, h, target))) {
      result = kBadPacket;
      av_frame_unref(f);
      continue;
    }
    *width = w;
    *height = h;
    result = kDecoded;
    av_frame_unref(f);
  }
  return result;
}

bool CLavVideo::Impl::CopyOut(AVFrame* f, int w, int h, BYTE* target) {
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
    sws = sws_getCachedContext(sws, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (sws == nullptr) return false;
    uint8_t* dst[4] = {y, cb, cr, nullptr};
    int strides[4] = {w, cw, cw, 0};
    sws_scale(sws, f->data, f->linesize, 0, h, dst, strides);
  }
  // Every picture leaves in the cameras' limited range, whatever range it
  // was coded in (JPEG pictures are full range).
  if (full) ToLimitedRange(target, w, h);
  return true;
}

bool CLavVideo::Impl::ShareOut(AVFrame* f, int w, int h) {
  bool full = f->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat fmt = PlainFormat(static_cast<AVPixelFormat>(f->format), &full);
  CDecodedPicture& p = *shareTo;
  p.Reset();
  if (fmt == AV_PIX_FMT_YUV420P && !full && f->linesize[1] == f->linesize[2] && f->linesize[0] > 0 &&
      f->linesize[1] > 0) {
    AVFrame* kept = av_frame_clone(f);
    if (kept == nullptr) return false;
    p.keep = std::shared_ptr<const void>(kept, [](const void* k) {
      AVFrame* frame = static_cast<AVFrame*>(const_cast<void*>(k));
      av_frame_free(&frame);
    });
    p.luma = kept->data[0];
    p.cb = kept->data[1];
    p.cr = kept->data[2];
    p.lumaPitch = kept->linesize[0];
    p.chromaPitch = kept->linesize[1];
  } else {
    // Other formats and full range (JPEG) are converted as Decode does
    // them, into a buffer of the picture's own: the rarer streams.
    auto bytes = std::make_shared<std::vector<BYTE>>(static_cast<size_t>(w) * h * 3 / 2);
    if (!CopyOut(f, w, h, bytes->data())) return false;
    const BYTE* base = bytes->data();
    p.luma = base;
    p.cr = base + static_cast<size_t>(w) * h;
    p.cb = p.cr + static_cast<size_t>(w / 2) * (h / 2);
    p.lumaPitch = w;
    p.chromaPitch = w / 2;
    p.keep = std::move(bytes);
  }
  p.width = w;
  p.height = h;
  return true;
}

}  // namespace lav
}  // namespace clientkit
