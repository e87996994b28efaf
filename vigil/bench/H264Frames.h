// The clip a live benchmark feeds: H.264 frames made once with ffmpeg and
// kept as a frames file that the benchmark's server and
// live_rtsp_server.py both read, so both sides feed the same bytes.
//
// Frames file, numbers little-endian, one record per frame:
//   u32 length, u32 picture offset (where the first picture unit starts:
//   the stamp goes there), u8 key frame (1) or not (0), then length bytes
//   (Annex B: start codes, parameter sets on key frames, one picture).
// Access unit delimiters and the encoder's own SEI units are left out.
//
// Plain functions, no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct H264Frame {
  std::string bytes;
  uint32_t pictureOffset = 0;
  bool key = false;
};

struct ClipSpec {
  std::string size = "1920x1080";
  std::string bitrate = "8M";
  int fps = 25;
  int gop = 25;
  int seconds = 10;
};

// Makes the frames file (and the raw clip beside it) unless it exists.
bool MakeFramesFile(const ClipSpec& spec, const std::string& path);
bool ReadFramesFile(const std::string& path, std::vector<H264Frame>* frames);
// Splits an Annex B stream at its access unit delimiters.
std::vector<H264Frame> SplitAccessUnits(const std::string& stream);
