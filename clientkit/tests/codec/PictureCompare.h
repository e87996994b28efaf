// Pictures compared with ffmpeg's: its decode of a stream as whole 4:2:0
// pictures, an RGB reference made from them apart from the clients'
// tables, and the PSNR between two pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "clientkit/tests/codec/CodecFixtures.h"

namespace codectest {

// ffmpeg's decode of a stream or file, each picture luma, Cb, Cr (w x h).
inline std::vector<Bytes> FfmpegPictures(const std::string& path, int w, int h) {
  const std::string out = path + ".ref.yuv";
  std::vector<Bytes> pictures;
  if (!Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-vsync", "passthrough", "-f", "rawvideo",
            "-pix_fmt", "yuv420p", "-s", std::to_string(w) + "x" + std::to_string(h), out}))
    return pictures;
  const Bytes all = ReadFile(out);
  std::remove(out.c_str());
  const size_t n = static_cast<size_t>(w) * h * 3 / 2;
  for (size_t at = 0; at + n <= all.size(); at += n) pictures.emplace_back(all.begin() + at, all.begin() + at + n);
  return pictures;
}

// BT.601 limited range to blue, green, red rows, in floating point with each
// 2 x 2 block sharing its chroma: the picture the clients' conversion should
// make, to within rounding.
inline Bytes ReferenceBgr(const Bytes& yuv, int w, int h) {
  Bytes bgr(static_cast<size_t>(w) * h * 3);
  const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 4;
  auto clamp = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v)))); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t c = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
      const double Y = 1.164383 * (yuv[static_cast<size_t>(y) * w + x] - 16.0);
      const double u = yuv[luma + c] - 128.0, v = yuv[luma + chroma + c] - 128.0;
      uint8_t* px = &bgr[(static_cast<size_t>(y) * w + x) * 3];
      px[0] = clamp(Y + 2.017232 * u);
      px[1] = clamp(Y - 0.391762 * u - 0.812968 * v);
      px[2] = clamp(Y + 1.596027 * v);
    }
  }
  return bgr;
}

// Peak signal to noise of b against a, in dB (infinity when equal).
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
  }
  if (se == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

// The index of the reference picture b is nearest (PSNR), from `from` on,
// and that PSNR.
inline std::pair<size_t, double> Nearest(const std::vector<Bytes>& refs, const uint8_t* b, size_t n, size_t from = 0) {
  std::pair<size_t, double> best{refs.size(), -1.0};
  for (size_t i = from; i < refs.size(); ++i) {
    if (refs[i].size() != n) continue;
    const double p = Psnr(refs[i].data(), b, n);
    if (p > best.second) best = {i, p};
  }
  return best;
}

}  // namespace codectest
