// The time stamp a live benchmark puts into every frame it feeds: an H.264
// SEI unit (user data, a fixed 16-byte mark, then printable text) placed in
// front of the frame's picture, so it travels unchanged through any server
// and payloader. The text holds the camera, the frame's number and the wall
// time it was fed; it has no zero bytes, so no emulation prevention touches
// it. live_rtsp_server.py writes the same bytes.
//
// Plain functions, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FrameStamp {
  int camera = 0;
  uint32_t frame = 0;
  long long fedNs = 0;  // CLOCK_REALTIME
};

// The whole unit, start code included.
std::string MakeStampUnit(const FrameStamp& stamp);
// Finds a stamp unit's mark within the first `within` bytes of data and
// reads it.
bool FindStamp(const uint8_t* data, size_t length, size_t within, FrameStamp* out);
