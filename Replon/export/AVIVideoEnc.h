// The AVI encoders of the clip export: CAVIVideoEnc re-encodes decoded
// pictures with Microsoft Video 1 (libavcodec's msvideo1); CQuickAVIVideoEnc
// stores the recorded compressed frames as they are. Both write through
// CAviWriter and patch the frame rate (and the quick one its audio header)
// after the file is closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/VideoEnc.h"
#include "Replon/export/AviWriter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace replon {

// The quick export's stored tag for a recorded one: "QVM4", "ZYLO" and
// "M4NP" become "MP4S", "QVMJ" becomes "MJPG", any other stays.
uint32_t MapQuickAviTag(uint32_t tag);

class CAVIVideoEnc : public IVideoEnc {
 public:
  CAVIVideoEnc() = default;
  ~CAVIVideoEnc() override;
  BOOL IsOpen() override { return m_bOpen; }
  bool Open(clientkit::HWND owner, const std::string& path, int width, int height, float fps,
            const std::string& profile, BOOL first, BOOL withAudio, const WaveFormat& format, uint32_t tag) override;
  int Close() override;
  // data: width x height (as opened) bottom-up blue-green-red pixels.
  bool AddVideoFrame(const BYTE* data, int width, int height, uint32_t timeMs, int32_t& bytesWritten,
                     int length) override;
  bool AddAudioFrame(const BYTE* data, int length, uint32_t timeMs, int32_t& bytesWritten, BOOL discontinuity) override;
  void SetAudioFormat(int channels, int bitsPerSample, int samplesPerSecond) override;
  void SetOption(int value) override { m_nOption = value; }
  bool AddPlanarFrame(const BYTE* picture, int width, int height, uint32_t timeMs, int32_t& bytesWritten) override;
  bool TakesPlanarFrames() const override { return true; }
  int Option() const { return m_nOption; }

 private:
  void FreeCodec();
  bool Encode(uint32_t timeMs, int32_t& bytesWritten);

  CAviWriter m_writer;
  std::string m_path;
  bool m_bOpen = false;
  bool m_bAudio = false;
  WaveFormat m_format;
  int m_width = 0, m_height = 0;  // as given
  uint32_t m_lastTime = 0;
  int m_nOption = 0;
  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  std::vector<int> m_srcX;         // source byte of each coded column
  SwsContext* m_planar = nullptr;  // planar pictures to 5-5-5
  int64_t m_pts = 0;
};

class CQuickAVIVideoEnc : public IVideoEnc {
 public:
  CQuickAVIVideoEnc() = default;
  ~CQuickAVIVideoEnc() override;
  BOOL IsOpen() override { return m_bOpen; }
  bool Open(clientkit::HWND owner, const std::string& path, int width, int height, float fps,
            const std::string& profile, BOOL first, BOOL withAudio, const WaveFormat& format, uint32_t tag) override;
  int Close() override;
  // data: one compressed frame of length bytes.
  bool AddVideoFrame(const BYTE* data, int width, int height, uint32_t timeMs, int32_t& bytesWritten,
                     int length) override;
  bool AddAudioFrame(const BYTE* data, int length, uint32_t timeMs, int32_t& bytesWritten, BOOL discontinuity) override;
  void SetAudioFormat(int channels, int bitsPerSample, int samplesPerSecond) override;
  void SetOption(int) override {}

 private:
  CAviWriter m_writer;
  std::string m_path;
  bool m_bOpen = false;
  bool m_bAudio = false;
  WaveFormat m_format;
  uint32_t m_lastTime = 0;
};

// Both AVI encoders' audio: samples of a block as the stream header counts them.
void SetWaveFormat(WaveFormat& format, int channels, int bitsPerSample, int samplesPerSecond);

}  // namespace replon
