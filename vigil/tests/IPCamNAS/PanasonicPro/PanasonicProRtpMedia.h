// RTP input of the PanasonicPro tests, made at test time: ffmpeg encodes a
// short H.264 or MPEG-4 clip (a key picture every fifth, with its parameter
// sets or stream headers), the clip is cut into pictures, and the pictures
// are packed into RTP datagrams as the cameras send them (H.264 units over
// 1000 bytes as FU-A fragments; MPEG-4 pictures in pieces).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"

namespace panasonicprotest {

// One clip: per picture its H.264 units (no start codes) or its MPEG-4
// bytes (a single entry).
struct RtpClip {
  std::vector<std::vector<std::string>> pictures;

  // A picture as the receiver hands it on: H.264 units behind four-byte
  // start codes, MPEG-4 bytes as they are.
  std::string Expected(size_t n, bool h264) const {
    std::string out;
    for (const std::string& u : pictures[n]) out += (h264 ? std::string("\0\0\0\1", 4) : std::string()) + u;
    return out;
  }
};

inline std::vector<size_t> StartCodes(const std::string& s) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) at.push_back(i);
  }
  return at;
}

// H.264 of count pictures into dir; false when ffmpeg could not make it.
inline bool MakeH264Clip(const std::string& dir, int count, RtpClip* clip) {
  const std::string file = dir + "/clip.h264";
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -frames:v " +
                           std::to_string(count) +
                           " -c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p -g 5 -bf 0 "
                           "-x264-params slices=1:threads=1:repeat-headers=1 -f h264 '" +
                           file + "'";
  if (vigiltest::RunCommand(make) != 0) return false;
  const std::string stream = vigiltest::ReadFile(file);
  std::remove(file.c_str());
  const std::vector<size_t> at = StartCodes(stream);
  std::vector<std::string> units;
  for (size_t i = 0; i < at.size(); ++i) {
    std::string unit = stream.substr(at[i] + 3, (i + 1 < at.size() ? at[i + 1] : stream.size()) - at[i] - 3);
    while (!unit.empty() && unit.back() == '\0') unit.pop_back();  // the next four-byte start code's zero
    units.push_back(unit);
    // One slice a picture: a slice ends it.
    const int type = unit[0] & 0x1F;
    if (type == 1 || type == 5) {
      clip->pictures.push_back(units);
      units.clear();
    }
  }
  return static_cast<int>(clip->pictures.size()) == count;
}

// MPEG-4 of count pictures; a key picture carries the stream headers.
inline bool MakeMpeg4Clip(const std::string& dir, int count, RtpClip* clip) {
  const std::string file = dir + "/clip.m4v";
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -frames:v " +
                           std::to_string(count) + " -c:v mpeg4 -g 5 -bf 0 -f m4v '" + file + "'";
  if (vigiltest::RunCommand(make) != 0) return false;
  const std::string stream = vigiltest::ReadFile(file);
  std::remove(file.c_str());
  // A picture starts at a sequence header, or at a plane right after a plane.
  std::vector<size_t> starts;
  char previous = 0;
  for (size_t at : StartCodes(stream)) {
    if (at + 3 >= stream.size()) break;
    const char code = stream[at + 3];
    if (code == '\xB0' || (code == '\xB6' && previous == '\xB6')) starts.push_back(at);
    previous = code;
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
    clip->pictures.push_back({stream.substr(starts[i], end - starts[i])});
  }
  return static_cast<int>(clip->pictures.size()) == count;
}

inline std::string Rtp(uint16_t seq, bool marker, const std::string& payload) {
  return camkittest::RtpPacket(96, seq, 3000u * seq, 0x5151, marker, payload);
}

// The datagrams of pictures [first, last) of an H.264 clip.
inline std::vector<std::string> H264Datagrams(const RtpClip& clip, size_t first, size_t last, uint16_t* seq) {
  constexpr size_t kFragment = 1000;
  std::vector<std::string> out;
  for (size_t n = first; n < last; ++n) {
    const std::vector<std::string>& units = clip.pictures[n];
    for (size_t u = 0; u < units.size(); ++u) {
      const std::string& unit = units[u];
      const bool lastUnit = u + 1 == units.size();
      if (unit.size() <= kFragment) {
        out.push_back(Rtp((*seq)++, lastUnit, unit));
        continue;
      }
      const char indicator = static_cast<char>((unit[0] & 0xE0) | 28);
      for (size_t at = 1; at < unit.size(); at += kFragment) {
        const bool start = at == 1, end = at + kFragment >= unit.size();
        const char header = static_cast<char>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (unit[0] & 0x1F));
        out.push_back(Rtp((*seq)++, end && lastUnit, std::string(1, indicator) + header + unit.substr(at, kFragment)));
      }
    }
  }
  return out;
}

// The datagrams of pictures [first, last) of an MPEG-4 clip, each picture
// in pieces of piece bytes.
inline std::vector<std::string> Mpeg4Datagrams(const RtpClip& clip, size_t first, size_t last, uint16_t* seq,
                                               size_t piece = 500) {
  std::vector<std::string> out;
  for (size_t n = first; n < last; ++n) {
    const std::string& picture = clip.pictures[n][0];
    for (size_t at = 0; at < picture.size(); at += piece) {
      out.push_back(Rtp((*seq)++, at + piece >= picture.size(), picture.substr(at, piece)));
    }
  }
  return out;
}

// The datagram with a header extension of the given words (a multiple of
// four bytes) behind the fixed header.
inline std::string WithExtension(const std::string& datagram, const std::string& words) {
  std::string out = datagram.substr(0, 12);
  out[0] = static_cast<char>(out[0] | 0x10);
  const size_t count = words.size() / 4;
  out += std::string("\xBE\xDE", 2) + static_cast<char>(count >> 8) + static_cast<char>(count & 0xFF) + words;
  return out + datagram.substr(12);
}

}  // namespace panasonicprotest
