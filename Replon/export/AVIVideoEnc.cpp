/*
 * Turns decoded pictures, or frames that are already compressed, into the video chunks of an AVI
 * file, with PCM blocks passed along beside them. One encoder converts each picture to a 5-5-5
 * frame, codes it and hands the packet to its writer; the other hands the given bytes straight on.
 * Open must succeed first, since m_bOpen gates the Add calls. Picture times are not stored one by
 * one: only the last is kept, and Close turns it and the frame count into a mean rate once the
 * writer has released the file.
 */
#include "Replon/export/AVIVideoEnc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace replon {

uint32_t MapQuickAviTag(uint32_t tag) {
  if (tag == FourCC("QVM4") || tag == FourCC("ZYLO") || tag == FourCC("M4NP")) return FourCC("MP4S");
  if (tag == FourCC("QVMJ")) return FourCC("MJPG");
  return tag;
}

void SetWaveFormat(WaveFormat& format, int channels, int bitsPerSample, int samplesPerSecond) {
  format.nChannels = static_cast<uint16_t>(channels);
  format.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
  format.nSamplesPerSec = static_cast<uint32_t>(samplesPerSecond);
  // 16-bit stereo gives 16 / 8 * 2 = 4 bytes a block, and at 22050 blocks a second the next line
  // makes 88200 bytes.
  format.nBlockAlign = static_cast<uint16_t>(bitsPerSample / 8 * channels);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
}

namespace {

bool WriteAudioBlock(CAviWriter& writer, const WaveFormat& format, const BYTE* data, int length,
                     int32_t& bytesWritten) {
  // The bit depth is the divisor below, so a format with zero bits is refused here.
  if (!data || length <= 0 || format.wBitsPerSample == 0) return false;
  const uint32_t samples = static_cast<uint32_t>(length) * 8 / format.wBitsPerSample;
  if (!writer.WriteAudio(data, static_cast<size_t>(length), samples)) return false;
  bytesWritten = length;
  return true;
}

}  // namespace

// ---- CAVIVideoEnc -----------------------------------------------------------

CAVIVideoEnc::~CAVIVideoEnc() {
  Close();
  FreeCodec();
}

// May run repeatedly: the first three calls null the pointers they are given, but sws_freeContext
// takes its pointer by value, so m_planar is cleared by hand. Otherwise AddPlanarFrame would reuse
// a freed scaler after the next Open.
void CAVIVideoEnc::FreeCodec() {
  avcodec_free_context(&m_ctx);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  sws_freeContext(m_planar);
  m_planar = nullptr;
}

bool CAVIVideoEnc::Open(clientkit::HWND, const std::string& path, int width, int height, float fps, const std::string&,
                        BOOL, BOOL withAudio, const WaveFormat& format, uint32_t) {
  Close();
  FreeCodec();
  // The upper limit also keeps the byte counts below within 32 bits: 8192 * 8192 * 3 is 201326592.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
  m_path = path;
  m_width = width;
  m_height = height;
  m_lastTime = 0;
  m_pts = 0;
  // Video 1 codes 4 x 4 blocks: a picture of another size is stretched to
  // the next multiple of 4.
  const int ew = (width + 3) & ~3, eh = (height + 3) & ~3;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
  if (!codec) return false;
  m_ctx = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_ctx || !m_frame || !m_packet) return FreeCodec(), false;
  m_ctx->width = ew;
  m_ctx->height = eh;
  m_ctx->pix_fmt = AV_PIX_FMT_RGB555LE;
  m_ctx->time_base = AVRational{1, 1000};
  // Every frame coded whole: the index flags each one a key frame.
  m_ctx->gop_size = 0;
  m_ctx->keyint_min = 0;
  m_ctx->thread_count = 1;
  if (avcodec_open2(m_ctx, codec, nullptr) < 0) return FreeCodec(), false;
  m_frame->format = AV_PIX_FMT_RGB555LE;
  m_frame->width = ew;
  m_frame->height = eh;
  if (av_frame_get_buffer(m_frame, 0) < 0) return FreeCodec(), false;
  m_srcX.resize(ew);
  // Byte offset of the source pixel for each coded column, worked out once per file. A width of
  // 322 is coded as 324, and column 323 reads pixel 323 * 322 / 324 = 321, the last one, at byte
  // 963.
  for (int x = 0; x < ew; ++x) m_srcX[x] = x * width / ew * 3;

  AviVideoFormat v;
  v.handler = FourCC("msvc");
  v.compression = FourCC("MSVC");
  v.width = ew;
  v.height = eh;
  v.bitCount = 16;
  v.sizeImage = static_cast<uint32_t>(ew) * eh * 2;
  // Frames per 100 seconds, to match the scale of 100 in the stream header: 25 fps becomes 2500.
  // Close replaces it with the measured rate.
  v.rate = static_cast<uint32_t>(fps * 100);
  v.suggestedBuffer = static_cast<uint32_t>(ew) * eh * 3;
  m_bAudio = withAudio != FALSE;
  if (m_bAudio) m_format = format;
  if (!m_writer.Open(path, v, m_bAudio ? &m_format : nullptr)) return FreeCodec(), false;
  m_bOpen = true;
  return true;
}

bool CAVIVideoEnc::AddVideoFrame(const BYTE* data, int, int, uint32_t timeMs, int32_t& bytesWritten, int) {
  if (!m_bOpen || !data) return false;
  // The encoder may still hold a reference to the last picture's buffer. This call can give the
  // frame a new buffer, so the data pointers are read only after it.
  if (av_frame_make_writable(m_frame) < 0) return false;
  // Bottom-up blue-green-red to top-down 5-5-5, nearest pixel when stretched.
  const int ew = m_frame->width, eh = m_frame->height;
  const size_t stride = static_cast<size_t>(m_width) * 3;
  for (int y = 0; y < eh; ++y) {
    // Counts source rows from the end because the input is bottom-up. With height 6 coded as 8, y
    // = 0 reads row 5 and y = 7 reads row 5 - 7 * 6 / 8 = 0.
    const BYTE* row = data + stride * (m_height - 1 - y * m_height / eh);
    uint16_t* out = reinterpret_cast<uint16_t*>(m_frame->data[0] + static_cast<ptrdiff_t>(y) * m_frame->linesize[0]);
    for (int x = 0; x < ew; ++x) {
      const BYTE* p = row + m_srcX[x];
      // Keeps the top five bits of each channel, with red highest: pure red, 255, becomes 31 << 10
      // = 0x7C00.
      out[x] = static_cast<uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
    }
  }
  return Encode(timeMs, bytesWritten);
}

bool CAVIVideoEnc::AddPlanarFrame(const BYTE* picture, int width, int height, uint32_t timeMs, int32_t& bytesWritten) {
  if (!m_bOpen || !picture || width != m_width || height != m_height) return false;
  if (av_frame_make_writable(m_frame) < 0) return false;
  // Built at the first planar picture and kept until FreeCodec, so each Open gets a scaler for its
  // own sizes.
  if (!m_planar) {
    m_planar = sws_getContext(width, height, AV_PIX_FMT_YUV420P, m_frame->width, m_frame->height, AV_PIX_FMT_RGB555LE,
                              SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_planar) return false;
    // The player's pictures are limited range, as its own conversion reads
    // them.
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(m_planar, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
  }
  const size_t luma = static_cast<size_t>(width) * height, chroma = static_cast<size_t>(width / 2) * (height / 2);
  // The second plane in memory is passed as the third. At 320 x 240 luma takes 76800 bytes and
  // each chroma plane 19200, so Cb is read from 96000 and Cr from 76800.
  const uint8_t* planes[3] = {picture, picture + luma + chroma, picture + luma};  // Y, Cb, Cr
  const int strides[3] = {width, width / 2, width / 2};
  sws_scale(m_planar, planes, strides, 0, height, m_frame->data, m_frame->linesize);
  return Encode(timeMs, bytesWritten);
}

bool CAVIVideoEnc::Encode(uint32_t timeMs, int32_t& bytesWritten) {
  // The timestamp is a running count and not timeMs, so it still rises when two pictures carry the
  // same time.
  m_frame->pts = m_pts++;
  m_frame->pict_type = AV_PICTURE_TYPE_I;
  if (avcodec_send_frame(m_ctx, m_frame) < 0) return false;
  // Stays false if the encoder returns no packet, so a picture that produced no chunk is reported
  // as a failure and leaves m_lastTime alone.
  bool ok = false;
  while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
    ok = m_writer.WriteVideo(m_packet->data, static_cast<size_t>(m_packet->size));
    bytesWritten = m_packet->size;
    av_packet_unref(m_packet);
    if (!ok) return false;
  }
  m_lastTime = timeMs;
  return ok;
}

bool CAVIVideoEnc::AddAudioFrame(const BYTE* data, int length, uint32_t, int32_t& bytesWritten, BOOL) {
  if (!m_bOpen || !m_bAudio) return false;
  return WriteAudioBlock(m_writer, m_format, data, length, bytesWritten);
}

// Changes this object's copy only: the writer took its own at Open, so here a later call affects
// how WriteAudioBlock counts samples and not the header.
void CAVIVideoEnc::SetAudioFormat(int channels, int bitsPerSample, int samplesPerSecond) {
  SetWaveFormat(m_format, channels, bitsPerSample, samplesPerSecond);
}

int CAVIVideoEnc::Close() {
  if (!m_bOpen) return 1;
  m_bOpen = false;
  m_writer.Close();
  FreeCodec();
  // Comes after the writer's Close, which rewrites the whole header with the rate from Open and
  // would undo an earlier patch.
  PatchAviFrameRate(m_path, m_writer.VideoCount(), m_lastTime);
  return 1;
}

// ---- CQuickAVIVideoEnc ------------------------------------------------------

CQuickAVIVideoEnc::~CQuickAVIVideoEnc() { Close(); }

bool CQuickAVIVideoEnc::Open(clientkit::HWND, const std::string& path, int width, int height, float fps,
                             const std::string&, BOOL, BOOL withAudio, const WaveFormat& format, uint32_t tag) {
  Close();
  if (width <= 0 || height <= 0) return false;
  m_path = path;
  m_lastTime = 0;
  AviVideoFormat v;
  v.compression = MapQuickAviTag(tag);
  v.width = width;
  v.height = height;
  v.bitCount = 24;
  v.sizeImage = static_cast<uint32_t>(width) * height * 3;
  v.rate = static_cast<uint32_t>(fps * 100);
  v.suggestedBuffer = v.sizeImage;
  m_bAudio = withAudio != FALSE;
  if (m_bAudio) m_format = format;
  if (!m_writer.Open(path, v, m_bAudio ? &m_format : nullptr)) return false;
  m_bOpen = true;
  return true;
}

bool CQuickAVIVideoEnc::AddVideoFrame(const BYTE* data, int, int, uint32_t timeMs, int32_t& bytesWritten, int length) {
  // The size arguments are ignored and the frame is stored unparsed, so length alone says where it
  // ends.
  if (!m_bOpen || !data || length <= 0) return false;
  if (!m_writer.WriteVideo(data, static_cast<size_t>(length))) return false;
  bytesWritten = length;
  m_lastTime = timeMs;
  return true;
}

bool CQuickAVIVideoEnc::AddAudioFrame(const BYTE* data, int length, uint32_t, int32_t& bytesWritten, BOOL) {
  if (!m_bOpen || !m_bAudio) return false;
  return WriteAudioBlock(m_writer, m_format, data, length, bytesWritten);
}

void CQuickAVIVideoEnc::SetAudioFormat(int channels, int bitsPerSample, int samplesPerSecond) {
  SetWaveFormat(m_format, channels, bitsPerSample, samplesPerSecond);
}

int CQuickAVIVideoEnc::Close() {
  if (!m_bOpen) return 1;
  m_bOpen = false;
  m_writer.Close();
  PatchAviFrameRate(m_path, m_writer.VideoCount(), m_lastTime);
  // Carries a SetAudioFormat call made after Open into the file. Without an audio stream those
  // offsets hold no audio header, hence the test.
  if (m_bAudio) PatchAviAudioHeader(m_path, m_format);
  return 1;
}

}  // namespace replon
