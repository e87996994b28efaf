// What the export tests read back: ffprobe's fields and libavformat's
// packets of a written file, and made-up pictures to encode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/TestRoot.h"

namespace exporttest {

typedef std::vector<uint8_t> Bytes;

// ffprobe's "key=value" lines of one stream ("v:0", "a:0"), packets counted.
inline std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream) {
  std::string out;
  vigiltest::RunCommand("ffprobe -v error -count_packets -select_streams " + stream +
                            " -show_entries stream=codec_name,codec_tag_string,width,height,nb_read_packets,"
                            "sample_rate,channels,r_frame_rate -of default=nw=1 '" +
                            path + "'",
                        &out);
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// ffprobe's packet times of the video stream, in seconds: presentation
// times, or decoding times where a file keeps no others (AVI).
inline std::vector<double> PacketTimes(const std::string& path) {
  std::string out;
  vigiltest::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,dts_time -of csv=p=0 '" + path + "'", &out);
  std::vector<double> times;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string pts = line.substr(0, comma), dts = line.substr(comma + 1);
    times.push_back(atof((pts == "N/A" ? dts : pts).c_str()));
  }
  return times;
}

// Frames ffprobe decodes from the video stream.
inline int DecodedFrames(const std::string& path) {
  std::string out;
  vigiltest::RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 '" +
          path + "'",
      &out);
  return atoi(out.c_str());
}

// What ffmpeg says (warnings and errors) reading a file and decoding it to
// the end, its exit status in *status. The frames keep the file's own time
// base: by default ffmpeg puts them on the rate it guesses, for H.264 in
// AVI a round one (10 for a clip of 10.13 a second), where two frames
// rounded onto one of its ticks make it report its own times as out of
// order.
inline std::string FfmpegSays(const std::string& path, int* status) {
  std::string said;
  *status =
      vigiltest::RunCommand("ffmpeg -nostdin -v warning -i '" + path + "' -enc_time_base -1 -f null - 2>&1", &said);
  return said;
}

// The video packets' flags as ffprobe reports them ("K_" for a key frame).
inline std::vector<std::string> PacketFlags(const std::string& path) {
  std::string out;
  vigiltest::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'",
                        &out);
  std::vector<std::string> flags;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) flags.push_back(line);
  }
  return flags;
}

// The payloads of a file's video packets as libavformat reads them.
inline std::vector<Bytes> VideoPackets(const std::string& path) {
  std::vector<Bytes> packets;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return packets;
  if (avformat_find_stream_info(ic, nullptr) >= 0) {
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* p = av_packet_alloc();
    while (p && av_read_frame(ic, p) >= 0) {
      if (p->stream_index == video) packets.emplace_back(p->data, p->data + p->size);
      av_packet_unref(p);
    }
    av_packet_free(&p);
  }
  avformat_close_input(&ic);
  return packets;
}

inline Bytes ReadFile(const std::string& path) {
  Bytes data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

inline uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The flags of an AVI file's "idx1" entries of the video stream ("00dc").
inline std::vector<uint32_t> VideoIndexFlags(const std::string& path) {
  const Bytes f = ReadFile(path);
  std::vector<uint32_t> flags;
  const std::string all(f.begin(), f.end());
  const size_t idx = all.rfind("idx1");
  if (idx == std::string::npos) return flags;
  const size_t end = std::min(f.size(), idx + 8 + Le32(f, idx + 4));
  for (size_t at = idx + 8; at + 16 <= end; at += 16) {
    if (all.compare(at, 4, "00dc") == 0) flags.push_back(Le32(f, at + 4));
  }
  return flags;
}

// The first picture of a file, decoded by ffmpeg: top-down blue-green-red.
inline Bytes FirstPicture(const std::string& path) {
  const std::string raw = path + ".bgr";
  vigiltest::RunCommand("ffmpeg -v error -nostdin -y -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + raw +
                        "'");
  Bytes pic = ReadFile(raw);
  remove(raw.c_str());
  return pic;
}

// A bottom-up blue-green-red picture with a bar that moves with n.
inline Bytes Picture(int width, int height, int n) {
  Bytes pic(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pic[(static_cast<size_t>(y) * width + x) * 3];
      const bool bar = ((x + 4 * n) % width) < width / 8;
      p[0] = static_cast<uint8_t>(bar ? 250 : x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>(bar ? 20 : 128);
    }
  }
  return pic;
}

// ms of a 440 Hz square tone, 16-bit.
inline Bytes Tone(int rate, int channels, int ms) {
  Bytes pcm;
  const int samples = rate * ms / 1000;
  for (int i = 0; i < samples; ++i) {
    const int16_t v = static_cast<int16_t>(8000 * ((i * 440 * 2 / rate) % 2 ? 1 : -1));
    for (int c = 0; c < channels; ++c) {
      pcm.push_back(static_cast<uint8_t>(v));
      pcm.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return pcm;
}

// Per row, the mean difference of two pictures' bytes (same size).
inline std::vector<double> RowDifferences(const Bytes& a, const Bytes& b, int width, int height) {
  std::vector<double> rows(static_cast<size_t>(height), 0.0);
  const size_t stride = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height && a.size() == b.size() && a.size() >= stride * height; ++y) {
    for (size_t i = 0; i < stride; ++i) rows[y] += std::abs(a[y * stride + i] - b[y * stride + i]);
    rows[y] /= static_cast<double>(stride);
  }
  return rows;
}

// The first pictures (320 x 240) of one range exported with the OSD and
// without: the OSD's first line (the full width of its text) differs a
// lot. Both encoders spend their bits differently once the text is there,
// so below the band of two lines (and the coding blocks it touches) the
// pictures differ a little, no more.
inline void ExpectOsdBandDiffers(const Bytes& stamped, const Bytes& plain, int lineHeight) {
  const int band = 2 * lineHeight;
  const int margin = (band + 15) / 16 * 16 + 16;
  ASSERT_EQ(stamped.size(), 320u * 240 * 3);
  ASSERT_EQ(plain.size(), stamped.size());
  const std::vector<double> rows = RowDifferences(stamped, plain, 320, 240);
  const double line = *std::min_element(rows.begin(), rows.begin() + band / 2 - 2);
  const double rest = *std::max_element(rows.begin() + margin, rows.end());
  EXPECT_GT(line, 30.0);
  EXPECT_LT(rest, line / 2);
}

}  // namespace exporttest
