// IVideoEnc: what the engine's clip export writes through. The encoders
// live in Replon/export; the engine makes them through a factory it is
// given (SetEncoderFactory), so it needs no link to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"

namespace replon {

// The 18-byte WAVEFORMATEX of the file's audio.
struct WaveFormat {
  uint16_t wFormatTag = 1;  // PCM
  uint16_t nChannels = 1;
  uint32_t nSamplesPerSec = 8000;
  uint32_t nAvgBytesPerSec = 16000;
  uint16_t nBlockAlign = 2;
  uint16_t wBitsPerSample = 16;
  uint16_t cbSize = 0;
  // The 18 bytes as a file holds them (little-endian).
  void Write(BYTE out[18]) const;
};

inline void WaveFormat::Write(BYTE out[18]) const {
  const uint32_t v[7] = {wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign, wBitsPerSample, cbSize};
  const int sizes[7] = {2, 2, 4, 4, 2, 2, 2};
  int at = 0;
  for (int i = 0; i < 7; ++i) {
    for (int b = 0; b < sizes[i]; ++b) out[at++] = static_cast<BYTE>(v[i] >> (8 * b));
  }
}

class IVideoEnc {
 public:
  virtual ~IVideoEnc() = default;
  virtual BOOL IsOpen() = 0;
  // profile: the export's codec data (unused by the AVI encoders); tag:
  // the recorded stream's four bytes, for the quick AVI only.
  virtual bool Open(clientkit::HWND owner, const std::string& path, int width, int height, float fps,
                    const std::string& profile, BOOL first, BOOL withAudio, const WaveFormat& format, uint32_t tag) = 0;
  virtual int Close() = 0;
  virtual bool AddVideoFrame(const BYTE* data, int width, int height, uint32_t timeMs, int32_t& bytesWritten,
                             int length) = 0;
  virtual bool AddAudioFrame(const BYTE* data, int length, uint32_t timeMs, int32_t& bytesWritten,
                             BOOL discontinuity) = 0;
  virtual void SetAudioFormat(int channels, int bitsPerSample, int samplesPerSecond) = 0;
  virtual void SetOption(int value) = 0;
  // The player's own planar picture (luma, then Cr, then Cb, each chroma
  // plane a quarter), for exports that draw nothing on the pictures: saves
  // the trip through 24-bit pixels. False when the encoder takes pixels only.
  virtual bool AddPlanarFrame(const BYTE* /*picture*/, int /*width*/, int /*height*/, uint32_t /*timeMs*/,
                              int32_t& /*bytesWritten*/) {
    return false;
  }
  virtual bool TakesPlanarFrames() const { return false; }
};

enum class VideoEncKind { kAvi, kQuickAvi, kAsf };
typedef std::function<std::unique_ptr<IVideoEnc>(VideoEncKind)> VideoEncFactory;

// A four-byte tag as the 32-bit value the file holds ("H264" -> 'H' first).
inline uint32_t FourCC(const char* s) {
  return static_cast<uint32_t>(static_cast<BYTE>(s[0])) | static_cast<uint32_t>(static_cast<BYTE>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<BYTE>(s[2])) << 16 | static_cast<uint32_t>(static_cast<BYTE>(s[3])) << 24;
}

}  // namespace replon
