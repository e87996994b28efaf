// CAviWriter: a RIFF AVI file laid out the way the export's header patches
// and the authenticity stamp expect it: "hdrl" with one video "strl" (a
// 40-byte format; its rate field at 132) and optionally one audio "strl"
// (scale 252, rate 256, sample size 276, format 296), then a "JUNK" chunk
// up to byte 4084, "movi" from there, and "idx1" at the end. Nothing of the
// frames lies in the first 4096 bytes.
//
// Not thread-safe; one owner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Replon/engine/VideoEnc.h"

namespace replon {

struct AviVideoFormat {
  uint32_t handler = 0;      // stream header's handler
  uint32_t compression = 0;  // the format's compression tag
  int width = 0, height = 0;
  int bitCount = 24;
  uint32_t sizeImage = 0;
  uint32_t rate = 3000;  // frames per 100 s (scale 100)
  uint32_t suggestedBuffer = 0;
};

class CAviWriter {
 public:
  // Where the fixed layout puts the patched fields.
  static constexpr long kVideoRateAt = 132;
  static constexpr long kAudioScaleAt = 252;
  static constexpr long kAudioRateAt = 256;
  static constexpr long kAudioSampleSizeAt = 276;
  static constexpr long kAudioFormatAt = 296;
  static constexpr long kMoviAt = 4084;

  CAviWriter() = default;
  ~CAviWriter();
  CAviWriter(const CAviWriter&) = delete;
  CAviWriter& operator=(const CAviWriter&) = delete;

  // audio: null for a file without sound. False when the file cannot be made.
  bool Open(const std::string& path, const AviVideoFormat& video, const WaveFormat* audio);
  bool IsOpen() const { return m_file != nullptr; }
  bool WriteVideo(const void* data, size_t length);
  bool WriteAudio(const void* data, size_t length, uint32_t samples);
  // Writes the index and the final header; false when a write failed.
  bool Close();
  uint32_t VideoCount() const { return m_videoCount; }
  uint64_t BytesWritten() const { return m_moviBytes; }

 private:
  struct IndexEntry {
    uint32_t id, flags, offset, size;
  };
  bool WriteChunk(uint32_t id, const void* data, size_t length, uint32_t flags);
  std::vector<BYTE> Header() const;

  FILE* m_file = nullptr;
  AviVideoFormat m_video;
  bool m_hasAudio = false;
  WaveFormat m_audio;
  uint32_t m_videoCount = 0;
  uint32_t m_audioSamples = 0;
  uint32_t m_maxChunk = 0;
  uint64_t m_moviBytes = 0;  // chunks in "movi", headers included
  std::vector<IndexEntry> m_index;
  bool m_failed = false;
};

// The export's patches of a closed AVI file (skipped when it cannot be
// opened). Rate: the frames' mean rate x 100, (frames - 1) intervals over
// the last frame's time (from the first at 0), rounded; 1 without two
// frames apart.
void PatchAviFrameRate(const std::string& path, uint32_t videoCount, uint32_t lastTimeMs);
void PatchAviAudioHeader(const std::string& path, const WaveFormat& format);

}  // namespace replon
