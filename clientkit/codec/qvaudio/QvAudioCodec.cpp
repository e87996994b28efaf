/*
 * Maps a packet type to a codec description and a codec to a decoder object that turns packets
 * into PCM. The calls for one stream run in this order: describe, create, AddConfig where the
 * description has an entry, Initialize, Decode for each packet, Release. AddConfig must come
 * before Initialize, the one place that reads the stored config. PCM is copied or byte-swapped
 * here, so 8-bit input stays 8-bit; the other codecs go through libavcodec and come out as 16-bit
 * samples. The describe and create functions also form a table that can be replaced as a whole
 * through an atomic pointer.
 */
#include "clientkit/codec/qvaudio/QvAudioCodec.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "formats/PacketType.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace clientkit {

AudioCodecInfo::AudioCodecInfo()
    : codec(kAudioCodecNone),
      bitsPerSample(16),
      sampleRate(8000),
      fourth(101),
      channels(1),
      entryCount(0),
      entries(nullptr) {}

AudioCodecInfo::~AudioCodecInfo() { FreeEntries(); }

// Delegates to the default constructor first, so that entries is null when the assignment frees
// the old block.
AudioCodecInfo::AudioCodecInfo(const AudioCodecInfo& other) : AudioCodecInfo() { *this = other; }

// Copies the entries block as well as the fields. If its allocation fails the record still takes
// the other fields, but with no entries and a count of 0, so count and pointer agree.
AudioCodecInfo& AudioCodecInfo::operator=(const AudioCodecInfo& other) {
  if (this == &other) return *this;
  BYTE* copy = nullptr;
  int count = 0;
  if (other.entries != nullptr && other.entryCount > 0) {
    const size_t bytes = static_cast<size_t>(other.entryCount) * kEntrySize;
    copy = new (std::nothrow) BYTE[bytes];
    if (copy != nullptr) {
      memcpy(copy, other.entries, bytes);
      count = other.entryCount;
    }
  }
  // The old block goes only after the new one has been filled.
  FreeEntries();
  codec = other.codec;
  bitsPerSample = other.bitsPerSample;
  sampleRate = other.sampleRate;
  fourth = other.fourth;
  channels = other.channels;
  entryCount = count;
  entries = copy;
  return *this;
}

// Leaves the record reusable: deleting null does nothing, so a second call, or the destructor
// after it, is harmless.
void AudioCodecInfo::FreeEntries() {
  delete[] entries;
  entries = nullptr;
  entryCount = 0;
}

namespace {

// Appends one entry by moving all entries to a block one larger. len must be 0 to 256, since the
// data may not run into the count stored behind it; the callers here pass 1 or 2.
void AddEntry(AudioCodecInfo* info, const BYTE* data, int len) {
  const int n = info->entryCount + 1;
  // The trailing parentheses zero the block, so the bytes after a short entry's data read as 0.
  BYTE* block = new BYTE[static_cast<size_t>(n) * AudioCodecInfo::kEntrySize]();
  if (info->entries != nullptr)
    memcpy(block, info->entries, static_cast<size_t>(info->entryCount) * AudioCodecInfo::kEntrySize);
  BYTE* e = block + static_cast<size_t>(info->entryCount) * AudioCodecInfo::kEntrySize;
  memcpy(e, data, static_cast<size_t>(len));
  const int32_t count = len;
  // The count sits at offset 256 of the 260-byte entry, right after the data area, in the
  // machine's byte order.
  memcpy(e + 256, &count, 4);
  delete[] info->entries;
  info->entries = block;
  info->entryCount = n;
}

void Describe(AudioCodecInfo* info, AudioCodecEnum codec, int rate, int channels, int bits) {
  info->codec = codec;
  info->sampleRate = rate;
  info->channels = channels;
  info->bitsPerSample = bits;
}

// The AAC AudioSpecificConfig of an AAC-LC stream, for raw frames.
void AddAacConfig(AudioCodecInfo* info, int rate, int channels) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  // A rate not in the table is coded as 8000 Hz, index 11.
  int index = 11;
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == rate) index = i;
  }
  // Packs 5 bits of object type (2, AAC-LC), 4 bits of rate index and 4 bits of channel count; the
  // last 3 bits stay 0. For 16000 Hz stereo the index is 8, giving 0x14 0x10; for 8000 Hz stereo
  // it is 11, and its low bit moves into the second byte: 0x15 0x90.
  const BYTE asc[2] = {static_cast<BYTE>((2 << 3) | (index >> 1)),
                       static_cast<BYTE>(((index & 1) << 7) | (channels << 3))};
  AddEntry(info, asc, 2);
}

// Rewrites the record for the packet type. An unlisted type ends as kAudioCodecNone, for which
// LibCreate returns null. The field fourth is left as it was.
void LibGetInfo(int packetType, AudioCodecInfo* info) {
  if (info == nullptr) return;
  // A record used before would otherwise keep its old entries, and AddEntry would append behind
  // them.
  info->FreeEntries();
  Describe(info, kAudioCodecNone, 8000, 1, 16);
  // G.726 code widths in bits. The chosen one becomes a one-byte entry, which
  // CLavAudioDecoder::Initialize reads back as m_config[0].
  const BYTE g726Bits[] = {2, 3, 4, 5};
  switch (packetType) {
    case kPACKET_TYPE_A8KPCM: Describe(info, kAudioCodecPcm16, 8000, 1, 16); break;
    case kPACKET_TYPE_A8KPCM_REV:
    case kPACKET_TYPE_8KPCM_16_1CH_B: Describe(info, kAudioCodecPcm16Rev, 8000, 1, 16); break;
    case kPACKET_TYPE_8KPCM_08_1CH: Describe(info, kAudioCodecPcm8, 8000, 1, 8); break;
    case kPACKET_TYPE_12KPCM_08_1CH: Describe(info, kAudioCodecPcm8, 12000, 1, 8); break;
    case kPACKET_TYPE_12KPCM_16_1CH_B: Describe(info, kAudioCodecPcm16Rev, 12000, 1, 16); break;
    case kPACKET_TYPE_24KPCM_08_1CH: Describe(info, kAudioCodecPcm8, 24000, 1, 8); break;
    case kPACKET_TYPE_24KPCM_16_1CH_B: Describe(info, kAudioCodecPcm16Rev, 24000, 1, 16); break;
    case 40980: Describe(info, kAudioCodecPcm8, 48000, 1, 8); break;
    case 40981: Describe(info, kAudioCodecPcm16Rev, 48000, 1, 16); break;
    case 40982: Describe(info, kAudioCodecPcm16Rev, 16000, 1, 16); break;
    case 40985: Describe(info, kAudioCodecPcm16, 16000, 1, 16); break;
    case kPACKET_TYPE_AG711_MULAW: Describe(info, kAudioCodecMulaw, 8000, 1, 16); break;
    case kPACKET_TYPE_AG711_ALAW: Describe(info, kAudioCodecAlaw, 8000, 1, 16); break;
    case kPACKET_TYPE_AG711_MULAW_LOUD: Describe(info, kAudioCodecMulawLoud, 8000, 1, 16); break;
    case kPACKET_TYPE_AG711_ALAW_LOUD: Describe(info, kAudioCodecAlawLoud, 8000, 1, 16); break;
    case kPACKET_TYPE_AG726_16:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[0], 1);
      break;
    case kPACKET_TYPE_AG726_24:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[1], 1);
      break;
    case kPACKET_TYPE_AG726_32:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[2], 1);
      break;
    case kPACKET_TYPE_AG726_32_L:
      Describe(info, kAudioCodecG726Le, 8000, 1, 16);
      AddEntry(info, &g726Bits[2], 1);
      break;
    case kPACKET_TYPE_G726_16_B_RS2:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[0], 1);
      break;
    case kPACKET_TYPE_G726_24_B_RS3:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[1], 1);
      break;
    case kPACKET_TYPE_G726_32_B_RS2:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[2], 1);
      break;
    case kPACKET_TYPE_G726_40_B_RS2:
      Describe(info, kAudioCodecG726, 8000, 1, 16);
      AddEntry(info, &g726Bits[3], 1);
      break;
    case kPACKET_TYPE_AAAC:
      Describe(info, kAudioCodecAac, 16000, 2, 16);
      AddAacConfig(info, 16000, 2);
      break;
    case kPACKET_TYPE_AAAC_44100_2CH:
      Describe(info, kAudioCodecAac, 44100, 2, 16);
      AddAacConfig(info, 44100, 2);
      break;
    case kPACKET_TYPE_AAAC_8K_2CH:
      Describe(info, kAudioCodecAac, 8000, 2, 16);
      AddAacConfig(info, 8000, 2);
      break;
    case kPACKET_TYPE_AAAC_32K_2CH:
      Describe(info, kAudioCodecAac, 32000, 2, 16);
      AddAacConfig(info, 32000, 2);
      break;
    case kPACKET_TYPE_AAAC_48K_2CH:
      Describe(info, kAudioCodecAac, 48000, 2, 16);
      AddAacConfig(info, 48000, 2);
      break;
    case kPACKET_TYPE_AMSADPCM: Describe(info, kAudioCodecMsAdpcm, 8000, 1, 16); break;
    case kPACKET_TYPE_ADPCM_HUNT:
    case kPACKET_TYPE_ADPCM_2205: Describe(info, kAudioCodecImaAdpcm, 8000, 1, 16); break;
    default: break;
  }
}

// Raw PCM: copied, or each 16-bit sample's bytes swapped.
class CPcmDecoder : public CAudioDecoderBase {
 public:
  explicit CPcmDecoder(bool reversed) : m_reversed(reversed) {}
  void Release() override { delete this; }
  int Initialize(int, int, int) override { return 1; }
  int AddConfig(const BYTE*, int) override { return 1; }
  // data and out must not overlap: the swap reads data[i] after out[i] has been written. On
  // failure *outSize keeps the capacity; a length of 0 succeeds with 0 bytes.
  int Decode(const BYTE* data, int length, BYTE* out, int* outSize) override {
    if (data == nullptr || out == nullptr || outSize == nullptr || length < 0) return 0;
    // A swap needs whole samples, so an odd last byte is dropped: 5 bytes in give 4 out.
    const int n = m_reversed ? (length & ~1) : length;
    if (n > *outSize) return 0;
    if (m_reversed) {
      for (int i = 0; i < n; i += 2) {
        out[i] = data[i + 1];
        out[i + 1] = data[i];
      }
    } else {
      memcpy(out, data, static_cast<size_t>(n));
    }
    *outSize = n;
    return 1;
  }

 private:
  bool m_reversed;
};

// Every other codec: libavcodec, 16-bit interleaved PCM out.
class CLavAudioDecoder : public CAudioDecoderBase {
 public:
  CLavAudioDecoder(AVCodecID id, int gainShift) : m_id(id), m_gainShift(gainShift) {}
  ~CLavAudioDecoder() override {
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_pkt);
  }
  void Release() override { delete this; }
  // Keeps one config, at most an entry's 256 data bytes; a later call replaces it. It takes effect
  // at the next Initialize.
  int AddConfig(const BYTE* data, int length) override {
    if (data == nullptr || length <= 0 || length > 256) return 0;
    m_config.assign(data, data + length);
    return 1;
  }
  // May be called again to start afresh: the old context is freed and a new one opened, while
  // frame and packet are reused. Refused arguments return before that and leave the current
  // context in place.
  int Initialize(int channels, int bitsPerSample, int sampleRate) override {
    const AVCodec* dec = avcodec_find_decoder(m_id);
    if (dec == nullptr || channels < 1 || channels > 8 || sampleRate <= 0) return 0;
    avcodec_free_context(&m_ctx);
    m_ctx = avcodec_alloc_context3(dec);
    if (m_frame == nullptr) m_frame = av_frame_alloc();
    if (m_pkt == nullptr) m_pkt = av_packet_alloc();
    if (m_ctx == nullptr || m_frame == nullptr || m_pkt == nullptr) return 0;
    m_ctx->sample_rate = sampleRate;
    av_channel_layout_default(&m_ctx->ch_layout, channels);
    m_ctx->bits_per_coded_sample = bitsPerSample;
    // The G.726 code width comes from the config, not from the bitsPerSample argument, which
    // describes the PCM. Without a config it is 4 bits, 32 kbit/s at 8000 Hz.
    if (m_id == AV_CODEC_ID_ADPCM_G726 || m_id == AV_CODEC_ID_ADPCM_G726LE)
      m_ctx->bits_per_coded_sample = m_config.empty() ? 4 : m_config[0];
    if (m_id == AV_CODEC_ID_ADPCM_MS || m_id == AV_CODEC_ID_ADPCM_IMA_WAV) {
      // Both ADPCM decoders work on blocks and must be told the block size: 256 bytes a channel,
      // so 512 for stereo.
      m_ctx->bits_per_coded_sample = 4;
      m_ctx->block_align = 256 * channels;
    }
    // Raw AAC frames need the config; ADTS frames carry their own.
    if (m_id == AV_CODEC_ID_AAC && !m_config.empty()) {
      // libavcodec may read past the end of extradata, hence the zeroed padding. The memory must
      // come from the av_malloc family because avcodec_free_context frees it.
      m_ctx->extradata = static_cast<uint8_t*>(av_mallocz(m_config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (m_ctx->extradata == nullptr) return 0;
      memcpy(m_ctx->extradata, m_config.data(), m_config.size());
      m_ctx->extradata_size = static_cast<int>(m_config.size());
    }
    if (avcodec_open2(m_ctx, dec, nullptr) < 0) {
      avcodec_free_context(&m_ctx);
      return 0;
    }
    return 1;
  }
  // Feeds one packet and collects every frame it yields. Success with *outSize 0 is possible, when
  // the decoder has taken the packet but has no frame ready yet.
  int Decode(const BYTE* data, int length, BYTE* out, int* outSize) override {
    if (m_ctx == nullptr || data == nullptr || length <= 0 || out == nullptr || outSize == nullptr) return 0;
    // The copy gives the input the padding libavcodec requires behind packet data, which the
    // caller's buffer need not have.
    if (av_new_packet(m_pkt, length) < 0) return 0;
    memcpy(m_pkt->data, data, static_cast<size_t>(length));
    const int rc = avcodec_send_packet(m_ctx, m_pkt);
    av_packet_unref(m_pkt);
    if (rc < 0) return 0;
    const int capacity = *outSize;
    int written = 0;
    // Runs until the decoder has nothing more to give, even once out is full, as frames left
    // inside could make it turn away the next packet.
    while (avcodec_receive_frame(m_ctx, m_frame) >= 0) {
      written += Convert(m_frame, out + written, capacity - written);
      av_frame_unref(m_frame);
    }
    *outSize = written;
    return 1;
  }

 private:
  // Amplifies by powers of two and clips to 16 bits. With a shift of 1, 20000 becomes 40000 and is
  // clipped to 32767; with 0 the value passes unchanged.
  int16_t Gain(int v) const {
    v *= 1 << m_gainShift;
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
  // Interleaved 16-bit samples of one frame; what does not fit is dropped.
  int Convert(const AVFrame* f, BYTE* out, int capacity) {
    const int ch = f->ch_layout.nb_channels;
    if (ch <= 0) return 0;
    int samples = f->nb_samples;
    // Cuts to whole sample groups so that channels stay in step: a capacity of 10 bytes in stereo
    // holds 10 / 4 = 2 samples per channel.
    if (samples * ch * 2 > capacity) samples = capacity / (ch * 2);
    int16_t* o = reinterpret_cast<int16_t*>(out);
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    for (int s = 0; s < samples; ++s) {
      for (int c = 0; c < ch; ++c) {
        // Planar frames hold one plane per channel, indexed by sample; packed ones hold all
        // channels interleaved in plane 0.
        const int idx = planar ? s : s * ch + c;
        const uint8_t* plane = f->extended_data[planar ? c : 0];
        int v = 0;
        // Asking for the packed equivalent lets one case serve both layouts of a sample type. A
        // type not listed gives silence.
        switch (av_get_packed_sample_fmt(fmt)) {
          case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(plane)[idx]; break;
          case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(plane)[idx] >> 16; break;
          case AV_SAMPLE_FMT_FLT: {
            float x = reinterpret_cast<const float*>(plane)[idx];
            // Decoded float samples can exceed 1.0, and scaled unclamped they would wrap when
            // narrowed to 16 bits.
            x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
            v = static_cast<int>(x * 32767.0f);
            break;
          }
          // Unsigned 8-bit is centred on 128: 128 gives 0, 0 gives -32768 and 255 gives 32512.
          case AV_SAMPLE_FMT_U8: v = (plane[idx] - 128) << 8; break;
          default: v = 0; break;
        }
        o[s * ch + c] = Gain(v);
      }
    }
    return samples * ch * 2;
  }

  AVCodecID m_id;
  int m_gainShift;
  std::basic_string<BYTE> m_config;
  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_pkt = nullptr;
};

// The caller owns the decoder and ends it with Release. A gain shift of 1 is what sets the loud
// G.711 variants apart.
CAudioDecoderBase* LibCreate(AudioCodecEnum codec) {
  switch (codec) {
    case kAudioCodecPcm16: return new CPcmDecoder(false);
    case kAudioCodecPcm8: return new CPcmDecoder(false);
    case kAudioCodecPcm16Rev: return new CPcmDecoder(true);
    case kAudioCodecMulaw: return new CLavAudioDecoder(AV_CODEC_ID_PCM_MULAW, 0);
    case kAudioCodecAlaw: return new CLavAudioDecoder(AV_CODEC_ID_PCM_ALAW, 0);
    case kAudioCodecMulawLoud: return new CLavAudioDecoder(AV_CODEC_ID_PCM_MULAW, 1);
    case kAudioCodecAlawLoud: return new CLavAudioDecoder(AV_CODEC_ID_PCM_ALAW, 1);
    case kAudioCodecG726: return new CLavAudioDecoder(AV_CODEC_ID_ADPCM_G726, 0);
    case kAudioCodecG726Le: return new CLavAudioDecoder(AV_CODEC_ID_ADPCM_G726LE, 0);
    case kAudioCodecAac: return new CLavAudioDecoder(AV_CODEC_ID_AAC, 0);
    case kAudioCodecImaAdpcm: return new CLavAudioDecoder(AV_CODEC_ID_ADPCM_IMA_WAV, 0);
    case kAudioCodecMsAdpcm: return new CLavAudioDecoder(AV_CODEC_ID_ADPCM_MS, 0);
    default: return nullptr;
  }
}

const AudioCodecLibrary kLibrary = {&LibGetInfo, &LibCreate};
// Null stands for kLibrary.
std::atomic<const AudioCodecLibrary*> g_library{nullptr};

}  // namespace

// This and CreateAudioDecoder go straight to the built-in functions; a table set by
// SetAudioCodecLibrary affects only callers of CurrentAudioCodecLibrary.
void GetAudioCodecInfoByPacketType(int packetType, AudioCodecInfo* info) { LibGetInfo(packetType, info); }

CAudioDecoderBase* CreateAudioDecoder(AudioCodecEnum codec) { return LibCreate(codec); }

const AudioCodecLibrary& CurrentAudioCodecLibrary() {
  // Loaded once, so the pointer tested is the pointer used even if another thread sets a new table
  // in between.
  const AudioCodecLibrary* l = g_library.load();
  return l != nullptr ? *l : kLibrary;
}

// Keeps the pointer, not a copy: the table must live as long as anyone may use it.
void SetAudioCodecLibrary(const AudioCodecLibrary* library) { g_library = library; }

}  // namespace clientkit
