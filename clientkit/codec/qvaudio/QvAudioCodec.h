// The maker's audio codec library: for each audio packet type a codec
// description (AudioCodecInfo) and a decoder object that turns the
// packets into PCM. G.711 (with its "LOUD" variants), G.726, AAC, PCM
// (also byte-reversed) and ADPCM, over libavcodec where a codec is needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Types.h"

namespace clientkit {

enum AudioCodecEnum : int32_t {
  kAudioCodecNone = 0,
  kAudioCodecPcm16 = 1,     // 16-bit little-endian
  kAudioCodecPcm16Rev = 2,  // 16-bit, bytes of each sample reversed
  kAudioCodecPcm8 = 3,      // 8-bit unsigned
  kAudioCodecMulaw = 4,
  kAudioCodecAlaw = 5,
  kAudioCodecMulawLoud = 6,  // decoded, then 6 dB louder
  kAudioCodecAlawLoud = 7,
  kAudioCodecG726 = 8,  // code width from the entry of its description
  kAudioCodecG726Le = 9,
  kAudioCodecAac = 10,  // ADTS frames, or raw with the config entry
  kAudioCodecImaAdpcm = 11,
  kAudioCodecMsAdpcm = 12,
};

// The codec description. Copies own their entries block: two records never
// free one block.
struct AudioCodecInfo {
  static constexpr int kEntrySize = 260;  // 256 data bytes, then their 32-bit count

  AudioCodecInfo();
  ~AudioCodecInfo();
  AudioCodecInfo(const AudioCodecInfo& other);
  AudioCodecInfo& operator=(const AudioCodecInfo& other);
  // Frees the entries block and clears the count and the pointer.
  void FreeEntries();

  AudioCodecEnum codec;
  int32_t bitsPerSample;
  int32_t sampleRate;
  int32_t fourth;
  int32_t channels;
  int32_t entryCount;
  BYTE* entries;
};
static_assert(offsetof(AudioCodecInfo, entryCount) == 20, "AudioCodecInfo layout");

class CAudioDecoderBase {
 public:
  virtual ~CAudioDecoderBase() = default;
  // Deletes the decoder.
  virtual void Release() = 0;
  virtual int Initialize(int channels, int bitsPerSample, int sampleRate) = 0;
  // *outSize: the output capacity on entry, the decoded byte count on
  // return. Non-zero on success.
  virtual int Decode(const BYTE* data, int length, BYTE* out, int* outSize) = 0;
  virtual int AddConfig(const BYTE* data, int length) = 0;
};

void GetAudioCodecInfoByPacketType(int packetType, AudioCodecInfo* info);
CAudioDecoderBase* CreateAudioDecoder(AudioCodecEnum codec);

// The library as the decoders call it; tests put a recording one in place.
struct AudioCodecLibrary {
  void (*getInfo)(int packetType, AudioCodecInfo* info);
  CAudioDecoderBase* (*create)(AudioCodecEnum codec);
};
const AudioCodecLibrary& CurrentAudioCodecLibrary();
// null goes back to the library above.
void SetAudioCodecLibrary(const AudioCodecLibrary* library);

}  // namespace clientkit
