/*
 * Encodes pictures to WMV2 and PCM sound to WMA 2 and muxes both into an ASF file with FFmpeg.
 * Open must succeed before the Add calls accept anything, and Close, which the destructor also
 * runs, drains the encoders and finishes the file. Coded pictures wait in m_held until enough
 * later ones are known to choose their place on the frame grid. Sound waits in m_pending until it
 * fills an encoder frame. After the trailer is written and the file closed, a padding object is
 * inserted into its header.
 */
#include "Replon/export/ASFVideoEnc.h"

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Replon/export/ExportProfiles.h"
#include "clientkit/res/ImageStamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace replon {

namespace {

const BYTE kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

uint64_t Le64(const BYTE* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
void SetLe64(BYTE* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The stamp's room in the padding object.
constexpr uint32_t kPadBytes = 128;

}  // namespace

// Adds a padding object at the end of the ASF header. The header is changed in memory and written
// with the rest of the file to a second file, which then replaces the first. Until that rename the
// file at path is only read, so a false result leaves it as it was.
bool InsertAsfPadding(const std::string& path, uint32_t padBytes) {
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return false;
  BYTE head[4096];
  const size_t got = fread(head, 1, sizeof head, in);
  if (got < 30 || memcmp(head, clientkit::kAsfHeaderObject, 16) != 0) return fclose(in), false;
  const uint64_t headerSize = Le64(head + 16);
  const uint64_t objectSize = 24ull + padBytes;
  // The whole header must lie in the bytes read, and the grown one must still fit in 4096. With
  // 128 padding bytes the new object takes 152, so a header above 3944 bytes is refused.
  if (headerSize < 30 || headerSize + objectSize > 4096 || headerSize > got) return fclose(in), false;
  std::vector<BYTE> header(head, head + headerSize);
  SetLe64(header.data() + 16, headerSize + objectSize);
  uint32_t count = header[24] | header[25] << 8 | header[26] << 16 | static_cast<uint32_t>(header[27]) << 24;
  ++count;
  for (int i = 0; i < 4; ++i) header[24 + i] = static_cast<BYTE>(count >> (8 * i));
  // Walk the top-level objects for the file size field.
  for (uint64_t at = 30; at + 24 <= headerSize;) {
    const uint64_t size = Le64(header.data() + at + 16);
    // An object needs 24 bytes for its id and size alone, and a size of 0 would keep the walk on
    // the same object for ever.
    if (size < 24 || at + size > headerSize) break;
    if (memcmp(header.data() + at, kFileProperties, 16) == 0 && size >= 48) {
      SetLe64(header.data() + at + 40, Le64(header.data() + at + 40) + objectSize);
    }
    at += size;
  }
  header.insert(header.end(), clientkit::kAsfPaddingObject, clientkit::kAsfPaddingObject + 16);
  BYTE sizeField[8];
  SetLe64(sizeField, objectSize);
  header.insert(header.end(), sizeField, sizeField + 8);
  header.resize(header.size() + padBytes, 0);

  // The rest moves behind the grown header through a new file that then
  // takes the old one's place.
  const std::string tmp = path + ".pad";
  FILE* out = fopen(tmp.c_str(), "wb");
  if (!out) return fclose(in), false;
  bool ok = fwrite(header.data(), 1, header.size(), out) == header.size() &&
            fseek(in, static_cast<long>(headerSize), SEEK_SET) == 0;
  std::vector<BYTE> buf(1 << 20);
  while (ok) {
    const size_t n = fread(buf.data(), 1, buf.size(), in);
    if (n == 0) break;
    ok = fwrite(buf.data(), 1, n, out) == n;
  }
  ok = ok && !ferror(in);
  fclose(in);
  // fclose is called first so that it runs even after a failure, and its result counts because
  // buffered bytes may be written only then.
  ok = fclose(out) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}

CASFVideoEnc::~CASFVideoEnc() { Close(); }

// Serves both Close and every failed step of Open, so it must cope with a half-built state; the
// FFmpeg free calls accept null. The output file is closed before its context goes, and the two
// streams belong to that context, so their pointers are just cleared.
void CASFVideoEnc::Free() {
  avcodec_free_context(&m_vctx);
  avcodec_free_context(&m_actx);
  av_frame_free(&m_vframe);
  av_frame_free(&m_aframe);
  av_packet_free(&m_packet);
  for (Held& h : m_held) av_packet_free(&h.packet);
  m_held.clear();
  sws_freeContext(m_sws);
  m_sws = nullptr;
  if (m_oc) {
    if (m_oc->pb) avio_closep(&m_oc->pb);
    avformat_free_context(m_oc);
    m_oc = nullptr;
  }
  m_vst = m_ast = nullptr;
  m_pending.clear();
}

bool CASFVideoEnc::Open(clientkit::HWND, const std::string& path, int width, int height, float fps,
                        const std::string& profileId, BOOL, BOOL withAudio, const WaveFormat& format, uint32_t) {
  const ExportProfile* profile = FindExportProfile(profileId);
  // An open object, or one that Close has run on, refuses to open. A failed Open can be tried
  // again, because Free has reset m_oc.
  if (m_bClosed || m_oc || width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
  if (withAudio && (format.nChannels < 1 || format.nChannels > 2 || format.nSamplesPerSec == 0 ||
                    (format.wBitsPerSample != 16 && format.wBitsPerSample != 8))) {
    return false;
  }
  if (fps <= 0) fps = 30.0f;
  m_path = path;
  m_width = width;
  m_height = height;
  m_format = format;
  m_lastSlot = -1;
  // Cameras run at whole rates: a measured 25.3 is 25, so the grid is
  // 40 ms and not 40 ms one clip and 39 the next.
  const double whole = std::round(fps);
  // A rate within 2% of a whole number is taken as that number. 25.3 is 0.3 from 25, inside the
  // 0.5 allowed, and gives a 40 ms step; 12.5 is 0.5 from 13, outside 0.26, and stays 12.5 with an
  // 80 ms step.
  const double rate = whole >= 1 && std::abs(fps - whole) <= whole * 0.02 ? whole : fps;
  m_step = std::max(1.0, std::round(1000.0 / rate));
  m_codedPts = -1;
  // Two seconds of pictures: the longest stall whose burst is put back
  // where its pictures belong.
  m_holdCount = static_cast<size_t>(std::max(8.0, std::round(2000.0 / m_step)));
  m_audioPts = -1;
  if (avformat_alloc_output_context2(&m_oc, nullptr, "asf", path.c_str()) < 0 || !m_oc) return false;
  m_packet = av_packet_alloc();
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
  if (!m_packet || !vcodec) return Free(), false;
  m_vst = avformat_new_stream(m_oc, nullptr);
  m_vctx = avcodec_alloc_context3(vcodec);
  if (!m_vst || !m_vctx) return Free(), false;
  // wmv2 codes 16 x 16 macroblocks of an even-sized picture.
  m_vctx->width = (width + 1) & ~1;
  m_vctx->height = (height + 1) & ~1;
  m_vctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // With a time base of 1 ms the picture times can serve as encoder timestamps without conversion.
  m_vctx->time_base = AVRational{1, 1000};
  m_vctx->framerate = av_d2q(fps, 1000);
  m_vctx->gop_size = static_cast<int>(fps) * 2;
  // Without a profile the rate is a quarter bit per pixel: 640 x 480 at 25 pictures a second gives
  // 1,920,000 bits a second.
  m_vctx->bit_rate = static_cast<int64_t>(static_cast<double>(width) * height * fps / 4);
  if (profile) m_vctx->bit_rate = profile->videoBitRate;
  m_vctx->thread_count = 1;
  if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) m_vctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(m_vctx, vcodec, nullptr) < 0) return Free(), false;
  if (avcodec_parameters_from_context(m_vst->codecpar, m_vctx) < 0) return Free(), false;
  m_vst->time_base = m_vctx->time_base;
  m_vframe = av_frame_alloc();
  if (!m_vframe) return Free(), false;
  m_vframe->format = AV_PIX_FMT_YUV420P;
  m_vframe->width = m_vctx->width;
  m_vframe->height = m_vctx->height;
  if (av_frame_get_buffer(m_vframe, 0) < 0) return Free(), false;
  m_sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, m_vctx->width, m_vctx->height, AV_PIX_FMT_YUV420P,
                         SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_sws) return Free(), false;

  if (withAudio) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    m_ast = acodec ? avformat_new_stream(m_oc, nullptr) : nullptr;
    m_actx = acodec ? avcodec_alloc_context3(acodec) : nullptr;
    if (!m_ast || !m_actx) return Free(), false;
    m_actx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_actx->sample_rate = static_cast<int>(format.nSamplesPerSec);
    av_channel_layout_default(&m_actx->ch_layout, format.nChannels);
    // Mono at 8000 Hz gets 32000 bits a second and stereo at 44100 Hz gets 128000. A profile can
    // lower this but not raise it.
    m_actx->bit_rate = (format.nSamplesPerSec <= 16000 ? 32000 : 64000) * format.nChannels;
    if (profile)
      m_actx->bit_rate = std::min<int64_t>(m_actx->bit_rate, int64_t{profile->audioBitRate} * format.nChannels);
    m_actx->time_base = AVRational{1, m_actx->sample_rate};
    if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) m_actx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_actx, acodec, nullptr) < 0) return Free(), false;
    if (avcodec_parameters_from_context(m_ast->codecpar, m_actx) < 0) return Free(), false;
    m_ast->time_base = m_actx->time_base;
    m_aframe = av_frame_alloc();
    if (!m_aframe) return Free(), false;
    // There is one sample list per channel, and AddAudioFrame takes its channel count from the
    // number of lists.
    m_pending.assign(format.nChannels, std::vector<float>());
  }
  if (avio_open(&m_oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Free(), false;
  // avio_open has created the file by now, so a failure from here on also has to remove it; the
  // earlier failures happen before there is a file.
  if (avformat_write_header(m_oc, nullptr) < 0) {
    Free();
    remove(path.c_str());
    return false;
  }
  m_bWriting = true;
  return true;
}

// Takes every packet the encoder has ready. Sound goes straight to the muxer, while a picture's
// packet is attached to its entry in m_held and leaves through WriteHeld. EAGAIN (more input
// needed) and EOF (flushed) are the normal ends of the loop.
bool CASFVideoEnc::Drain(AVCodecContext* ctx, AVStream* st) {
  for (;;) {
    const int rc = avcodec_receive_packet(ctx, m_packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    if (ctx == m_vctx) {
      // The timestamps from EncodePicture are unique, so the packet's pts finds the entry of the
      // picture it came from. A packet without an entry is an error.
      auto held = std::find_if(m_held.begin(), m_held.end(),
                               [this](const Held& h) { return !h.packet && h.codedPts == m_packet->pts; });
      if (held == m_held.end() || !(held->packet = av_packet_alloc())) return false;
      av_packet_move_ref(held->packet, m_packet);
      if (!WriteHeld(false)) return false;
      continue;
    }
    av_packet_rescale_ts(m_packet, ctx->time_base, st->time_base);
    m_packet->stream_index = st->index;
    if (av_interleaved_write_frame(m_oc, m_packet) < 0) return false;
  }
}

bool CASFVideoEnc::EncodeVideo(AVFrame* frame) {
  return avcodec_send_frame(m_vctx, frame) >= 0 && Drain(m_vctx, m_vst);
}

bool CASFVideoEnc::EncodeAudio(AVFrame* frame) {
  return avcodec_send_frame(m_actx, frame) >= 0 && Drain(m_actx, m_ast);
}

bool CASFVideoEnc::EncodePicture(uint32_t timeMs) {
  // The encoder needs rising timestamps, so a repeated or earlier time is moved just past the
  // last: 100, 100, 95 become 100, 101, 102. These values only drive the encoder; the time in the
  // file comes from the slot, which is worked out from the original timeMs.
  m_codedPts = std::max<int64_t>(m_codedPts + 1, timeMs);
  // The entry has to be queued before encoding, since Drain may receive the packet within the same
  // call and looks for it here.
  m_held.push_back(Held{m_codedPts, llround(timeMs / m_step), nullptr});
  m_vframe->pts = m_codedPts;
  return EncodeVideo(m_vframe);
}

bool CASFVideoEnc::WriteHeld(bool all) {
  // The recorder stamps pictures as they arrive, a few ms early or late and
  // close together after a stall: each goes on the clip's frame grid (whole
  // ms) so the file plays at the camera's rate, on its own slot or the
  // latest free one before the slots the pictures after it need, so that a
  // burst takes the slots its stall left empty; past the last one written
  // when there is no such room.
  while (!m_held.empty() && m_held.front().packet && (all || m_held.size() > m_holdCount)) {
    int64_t slot = m_held.back().slot;
    // Walking back from the newest picture, each gets its own slot or the one before its
    // successor's, whichever is earlier. Held slots 2, 6, 6, 6 become 2, 4, 5, 6, so the burst
    // fills places left empty before it. Only the front picture's result is used; the others are
    // worked out again when their turn comes.
    for (size_t i = m_held.size() - 1; i-- > 0;) slot = std::min(m_held[i].slot, slot - 1);
    // Slots written must keep rising: if the walk gives 6 but 7 is already written, the picture
    // takes 8.
    slot = std::max(slot, m_lastSlot + 1);
    m_lastSlot = slot;
    AVPacket* p = m_held.front().packet;
    m_held.pop_front();
    p->pts = p->dts = llround(static_cast<double>(slot) * m_step);
    // Each picture lasts one interval of the clip's rate, so that the
    // file's length takes in its last picture.
    if (p->duration <= 0 && m_vctx->framerate.num > 0) {
      p->duration = av_rescale_q(1, av_inv_q(m_vctx->framerate), m_vctx->time_base);
    }
    av_packet_rescale_ts(p, m_vctx->time_base, m_vst->time_base);
    p->stream_index = m_vst->index;
    const int rc = av_interleaved_write_frame(m_oc, p);
    // The entry has already left m_held, so the packet must be freed here whether or not the write
    // worked.
    av_packet_free(&p);
    if (rc < 0) return false;
  }
  return true;
}

bool CASFVideoEnc::AddVideoFrame(const BYTE* data, int width, int height, uint32_t timeMs, int32_t&, int) {
  if (!m_bWriting || !data || width != m_width || height != m_height) return false;
  // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
  // buffer of its own before it is overwritten.
  if (av_frame_make_writable(m_vframe) < 0) return false;
  const int stride = width * 3;
  // Starting at the last row with a negative stride turns the picture upright while it is
  // converted. Rows are taken as packed, width * 3 bytes without padding, so at 640 x 480 the
  // start is 1920 * 479 bytes in.
  const uint8_t* src[1] = {data + static_cast<size_t>(stride) * (height - 1)};  // bottom-up
  const int srcStride[1] = {-stride};
  sws_scale(m_sws, src, srcStride, 0, height, m_vframe->data, m_vframe->linesize);
  return EncodePicture(timeMs);
}

bool CASFVideoEnc::AddPlanarFrame(const BYTE* picture, int width, int height, uint32_t timeMs, int32_t&) {
  if (!m_bWriting || !picture || width != m_width || height != m_height) return false;
  if (av_frame_make_writable(m_vframe) < 0) return false;
  // The coded size is the picture's rounded up to even: the last row and
  // column repeat.
  const int cw = width / 2, ch = height / 2;
  // The source has Cr before Cb but the frame wants Cb in plane 1 and Cr in plane 2, so the planes
  // are crossed when copied below.
  const BYTE* cr = picture + static_cast<size_t>(width) * height;
  const BYTE* cb = cr + static_cast<size_t>(cw) * ch;
  for (int y = 0; y < m_vframe->height; ++y) {
    const BYTE* row = picture + static_cast<size_t>(std::min(y, height - 1)) * width;
    BYTE* out = m_vframe->data[0] + static_cast<ptrdiff_t>(y) * m_vframe->linesize[0];
    memcpy(out, row, width);
    if (m_vframe->width > width) out[width] = row[width - 1];
  }
  for (int y = 0; y < m_vframe->height / 2; ++y) {
    const size_t from = static_cast<size_t>(std::min(y, ch - 1)) * cw;
    BYTE* u = m_vframe->data[1] + static_cast<ptrdiff_t>(y) * m_vframe->linesize[1];
    BYTE* v = m_vframe->data[2] + static_cast<ptrdiff_t>(y) * m_vframe->linesize[2];
    memcpy(u, cb + from, cw);
    memcpy(v, cr + from, cw);
    // An odd width leaves the source chroma a column short: 641 gives 320 source columns against
    // 321 coded ones, and the last is repeated.
    for (int x = cw; x < m_vframe->width / 2; ++x) {
      u[x] = u[cw - 1];
      v[x] = v[cw - 1];
    }
  }
  return EncodePicture(timeMs);
}

// Encodes whole frames from the waiting samples and, with last set, the remainder as well. Every
// channel's list grows and shrinks by the same amount, so the length of the first speaks for all
// of them.
bool CASFVideoEnc::FlushAudio(bool last) {
  const int frameSize = m_actx->frame_size > 0 ? m_actx->frame_size : 1024;
  while (!m_pending.empty() &&
         (m_pending[0].size() >= static_cast<size_t>(frameSize) || (last && !m_pending[0].empty()))) {
    const int n = std::min<int>(frameSize, static_cast<int>(m_pending[0].size()));
    // Each round gets a fresh buffer, because the encoder may keep a reference to the one sent
    // before.
    av_frame_unref(m_aframe);
    m_aframe->format = AV_SAMPLE_FMT_FLTP;
    m_aframe->sample_rate = m_actx->sample_rate;
    if (av_channel_layout_copy(&m_aframe->ch_layout, &m_actx->ch_layout) < 0) return false;
    m_aframe->nb_samples = frameSize;  // a short last frame is padded with silence
    if (av_frame_get_buffer(m_aframe, 0) < 0) return false;
    for (size_t c = 0; c < m_pending.size(); ++c) {
      float* out = reinterpret_cast<float*>(m_aframe->data[c]);
      std::copy(m_pending[c].begin(), m_pending[c].begin() + n, out);
      std::fill(out + n, out + frameSize, 0.0f);
      m_pending[c].erase(m_pending[c].begin(), m_pending[c].begin() + n);
    }
    m_aframe->pts = m_audioPts;
    // The audio time base is one sample, so the timestamp moves on by the samples sent, the
    // silence in a padded last frame included.
    m_audioPts += frameSize;
    if (!EncodeAudio(m_aframe)) return false;
  }
  return true;
}

bool CASFVideoEnc::AddAudioFrame(const BYTE* data, int length, uint32_t timeMs, int32_t& bytesWritten, BOOL) {
  if (!m_bWriting || !m_actx || !data || length <= 0) return false;
  const int channels = static_cast<int>(m_pending.size());
  const int bytes = m_format.wBitsPerSample / 8;
  const int samples = length / (bytes * channels);
  // Only the first block's time is used: 500 ms at 8000 Hz starts the sound at sample 4000. From
  // then on FlushAudio counts the samples.
  if (m_audioPts < 0) m_audioPts = static_cast<int64_t>(timeMs) * m_actx->sample_rate / 1000;
  for (int i = 0; i < samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      const BYTE* p = data + (static_cast<size_t>(i) * channels + c) * bytes;
      // 16-bit samples are signed and little-endian, 8-bit ones unsigned around 128. Both are
      // scaled to floats from -1 to just under 1, so -32768 and an 8-bit 0 each become -1.
      const float v = bytes == 2 ? static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f : (p[0] - 128) / 128.0f;
      m_pending[c].push_back(v);
    }
  }
  bytesWritten = length;
  return FlushAudio(false);
}

// Can be called again, as the destructor does: once m_bWriting is false only Free runs, and it
// finds nothing left to release.
int CASFVideoEnc::Close() {
  m_bClosed = true;
  if (!m_bWriting) {
    Free();
    return 1;
  }
  m_bWriting = false;
  // A null frame makes the encoder hand out the pictures it still has. This must come before
  // WriteHeld(true), which stops at the first entry without a packet.
  bool ok = EncodeVideo(nullptr);
  ok = WriteHeld(true) && ok;
  if (m_actx) ok = FlushAudio(true) && EncodeAudio(nullptr) && ok;
  // The trailer may only follow the last packet, so both streams are drained before it.
  ok = av_write_trailer(m_oc) == 0 && ok;
  Free();
  // The padding is inserted by path, so it has to wait until Free has closed the file. If it
  // fails, the file stays as the muxer wrote it.
  InsertAsfPadding(m_path, kPadBytes);
  return 1;
}

}  // namespace replon
