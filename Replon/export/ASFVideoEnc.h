// CASFVideoEnc: the clip export's ASF file, Windows Media Video 8 (wmv2)
// and Audio 2 (wmav2) through libavformat's asf muxer. Close inserts an
// ASF Padding Object at the end of the header (its size and object count,
// and the file size, updated) so the authenticity stamp has its room in
// the first 4096 bytes.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Replon/engine/VideoEnc.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace replon {

class CASFVideoEnc : public IVideoEnc {
 public:
  CASFVideoEnc() = default;
  ~CASFVideoEnc() override;
  BOOL IsOpen() override { return TRUE; }
  bool Open(clientkit::HWND owner, const std::string& path, int width, int height, float fps,
            const std::string& profile, BOOL first, BOOL withAudio, const WaveFormat& format, uint32_t tag) override;
  int Close() override;
  // data: width x height bottom-up blue-green-red pixels. Every picture is
  // kept, one of the last one's time too (the recorder stamps a burst after
  // a stall alike, and the export's time line closes a gap that way): each
  // sits on the clip's frame grid, a burst spread over the slots its stall
  // left empty.
  bool AddVideoFrame(const BYTE* data, int width, int height, uint32_t timeMs, int32_t& bytesWritten,
                     int length) override;
  // data: 16-bit (or 8-bit) PCM of the opened format.
  bool AddAudioFrame(const BYTE* data, int length, uint32_t timeMs, int32_t& bytesWritten, BOOL discontinuity) override;
  void SetAudioFormat(int, int, int) override {}
  void SetOption(int) override {}
  bool AddPlanarFrame(const BYTE* picture, int width, int height, uint32_t timeMs, int32_t& bytesWritten) override;
  bool TakesPlanarFrames() const override { return true; }

 private:
  bool EncodeVideo(AVFrame* frame);
  bool EncodeAudio(AVFrame* frame);
  bool Drain(AVCodecContext* ctx, AVStream* st);
  bool FlushAudio(bool last);
  void Free();
  // Codes m_vframe, the picture stamped timeMs.
  bool EncodePicture(uint32_t timeMs);
  // Writes the coded pictures no longer needed to place the later ones
  // (all of them at the end).
  bool WriteHeld(bool all);

  // A coded picture waiting for its slot of the frame grid.
  struct Held {
    int64_t codedPts;  // as the encoder had it
    int64_t slot;      // of its own time
    AVPacket* packet;  // null until the encoder gives it
  };

  std::string m_path;
  bool m_bWriting = false;
  bool m_bClosed = false;       // not opened again after Close
  int64_t m_lastSlot = -1;      // of the frame grid, of the last picture written
  double m_step = 1000.0 / 30;  // ms a frame at the rate Open was given
  int64_t m_codedPts = -1;
  std::deque<Held> m_held;  // in coding order
  size_t m_holdCount = 8;
  int m_width = 0, m_height = 0;
  WaveFormat m_format;
  AVFormatContext* m_oc = nullptr;
  AVStream* m_vst = nullptr;
  AVStream* m_ast = nullptr;
  AVCodecContext* m_vctx = nullptr;
  AVCodecContext* m_actx = nullptr;
  AVFrame* m_vframe = nullptr;
  AVFrame* m_aframe = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_sws = nullptr;
  std::vector<std::vector<float>> m_pending;  // audio samples per channel not yet coded
  int64_t m_audioPts = -1;                    // in samples
};

// Inserts a padding object of padBytes data at the end of an ASF file's
// header; false (file unchanged) when it is no ASF file or the object would
// not end within the first 4096 bytes.
bool InsertAsfPadding(const std::string& path, uint32_t padBytes);

}  // namespace replon
