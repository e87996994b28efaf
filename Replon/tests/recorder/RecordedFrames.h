// What a player must hand out for files the recorder wrote: their packets
// in order, and each video frame's time: its file's start in the index
// (from the range's base) plus the video deltas since the file's first
// packet, which at every I-frame is the file's own index time.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/tests/codec/PictureCompare.h"
#include "formats/QvFileTail.h"
#include "formats/RecordFileReader.h"
#include "recorder/RecorderRig.h"

namespace playertest {

inline long long StartMs(const rectest::RecordedFile& f) { return rectest::EpochMs(f.entry.start); }

// The times of the files' video frames; counts the indexed I-frames met.
inline std::vector<int32_t> RecordedTimes(const std::vector<rectest::RecordedFile>& files, long long baseMs,
                                          size_t* iframes = nullptr) {
  std::vector<int32_t> want;
  for (const rectest::RecordedFile& f : files) {
    CQvFileTail tail;
    std::vector<IFrameInfo> index;
    EXPECT_TRUE(LoadTailBackward(f.path.c_str(), tail)) << f.path;
    EXPECT_TRUE(tail.GetIFrameInfo(index)) << f.path;
    std::map<DWORD, DWORD> indexAt;
    for (const IFrameInfo& e : index) indexAt[e.pos] = e.time_stamp;
    const int32_t offset = static_cast<int32_t>(StartMs(f) - baseMs);
    int32_t run = 0;
    bool first = true;
    for (const RecordPacketInfo& p : f.scan.packets) {
      if (!IsVideoPacketType(p.type)) continue;
      if (!first) run += static_cast<int32_t>(p.time_stamp);
      first = false;
      want.push_back(offset + run);
      auto it = indexAt.find(p.pos);
      if (IsIFramePacketType(p.type)) {
        EXPECT_NE(it, indexAt.end()) << f.path << " I-frame at " << p.pos << " not indexed";
        if (it != indexAt.end()) {
          EXPECT_EQ(static_cast<DWORD>(run), it->second) << f.path << " at " << p.pos;
        }
        if (iframes) ++*iframes;
      }
    }
  }
  return want;
}

// Frames (bytes and times) handed out against the files.
inline void ExpectFramesAsRecorded(const std::vector<std::string>& bytes, const std::vector<int32_t>& times,
                                   const std::vector<rectest::RecordedFile>& files, long long baseMs) {
  std::string handed, recorded;
  for (const std::string& b : bytes) handed += b;
  for (const std::string& p : rectest::AllPackets(files)) recorded += p;
  ASSERT_EQ(handed.size(), recorded.size());
  EXPECT_TRUE(handed == recorded) << "frame bytes differ from the recorded packets";
  size_t iframes = 0;
  const std::vector<int32_t> want = RecordedTimes(files, baseMs, &iframes);
  EXPECT_GT(iframes, 1u);
  ASSERT_EQ(times.size(), want.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], want[i]) << "frame " << i;
}

// Writes the pictures as an H.264 elementary stream and returns FFmpeg's
// decode of it as yuv420p pictures.
inline std::vector<std::string> FfmpegPictures(const std::string& dir, const rectest::Clip& clip,
                                               const std::vector<std::string>& pictures, int width, int height) {
  const std::string sc("\0\0\0\1", 4);
  std::string annexB = sc + clip.sps + sc + clip.pps;
  for (const std::string& p : pictures) annexB += sc + p;
  const std::string in = dir + "/pictures.h264";
  EXPECT_TRUE(vigiltest::WriteFile(in, annexB));
  std::vector<std::string> frames;
  for (const codectest::Bytes& p : codectest::FfmpegPictures(in, width, height))
    frames.emplace_back(p.begin(), p.end());
  EXPECT_FALSE(frames.empty()) << "FFmpeg decoded nothing of " << in;
  return frames;
}

// The camera's own stream from a channel's recorded video packets: files
// recorded before put the parameter sets in front of every key slice, which
// in front of a picture's later slices would begin a new picture.
inline std::string CameraStream(const std::vector<rectest::RecordedFile>& files) {
  const std::string sc("\0\0\0\1", 4);
  std::string annexB;
  for (const rectest::RecordedFile& f : files) {
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      if (!IsVideoPacketType(f.scan.packets[i].type)) continue;
      const std::vector<std::string> units = rectest::NalUnits(f.packets[i].substr(f.scan.packets[i].headerSize));
      bool later = false;  // a slice after a picture's first
      for (const std::string& u : units) {
        const int type = u[0] & 0x1F;
        if ((type == 1 || type == 5) && u.size() > 1) later = (static_cast<unsigned char>(u[1]) & 0x80) == 0;
      }
      for (const std::string& u : units) {
        const int type = u[0] & 0x1F;
        if (!later || (type != 7 && type != 8)) annexB += sc + u;
      }
    }
  }
  return annexB;
}

// ffmpeg's decode of the camera's stream, each picture in our decoders'
// order: luma, Cr, Cb.
inline std::vector<std::string> FfmpegOfRecorded(const std::string& dir,
                                                 const std::vector<rectest::RecordedFile>& files, int w, int h) {
  const std::string annexB = CameraStream(files);
  const std::string in = dir + "/recorded.h264", out = dir + "/recorded.yuv";
  EXPECT_TRUE(vigiltest::WriteFile(in, annexB));
  EXPECT_EQ(vigiltest::RunCommand("ffmpeg -v error -y -f h264 -i " + in +
                                  " -vsync passthrough -f rawvideo -pix_fmt "
                                  "yuv420p " +
                                  out),
            0);
  const std::string yuv = vigiltest::ReadFile(out);
  const size_t y = static_cast<size_t>(w) * h, c = y / 4;
  std::vector<std::string> pictures;
  for (size_t at = 0; at + y + 2 * c <= yuv.size(); at += y + 2 * c) {
    pictures.push_back(yuv.substr(at, y) + yuv.substr(at + y + c, c) + yuv.substr(at + y, c));
  }
  return pictures;
}

// The recorded times (ms from base) of the pictures' first slices; in
// `keys` the places of the key pictures among them.
inline std::vector<int32_t> PictureTimes(const std::vector<rectest::RecordedFile>& files, long long base,
                                         std::vector<long>* keys = nullptr) {
  const std::vector<int32_t> times = playertest::RecordedTimes(files, base);
  std::vector<int32_t> out;
  size_t k = 0;
  for (const rectest::RecordedFile& f : files) {
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      if (!IsVideoPacketType(f.scan.packets[i].type)) continue;
      const std::string payload = f.packets[i].substr(f.scan.packets[i].headerSize);
      if (clientkit::lav::LaterSliceAt(reinterpret_cast<const BYTE*>(payload.data()),
                                       static_cast<int>(payload.size())) < 0) {
        if (keys && IsIFramePacketType(f.scan.packets[i].type)) keys->push_back(static_cast<long>(out.size()));
        out.push_back(times[k]);
      }
      ++k;
    }
  }
  return out;
}

// Mean colours of a shown picture and of a screenshot's region, to find a
// picture in its grid cell, and the rows of an OSD box drawn in magenta.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Mean colour of a region of a picture in the decoder's order (luma, Cr,
// Cb), full range as the renderer shows it.
inline Rgb PictureMean(const std::string& pic, int w, int h, QRect region) {
  const BYTE* y = reinterpret_cast<const BYTE*>(pic.data());
  const BYTE* cr = y + w * h;
  const BYTE* cb = cr + (w / 2) * (h / 2);
  Rgb m;
  int n = 0;
  for (int row = region.top(); row <= region.bottom(); ++row) {
    for (int col = region.left(); col <= region.right(); ++col) {
      const double Y = y[row * w + col];
      const double V = cr[(row / 2) * (w / 2) + col / 2] - 128, U = cb[(row / 2) * (w / 2) + col / 2] - 128;
      m.r += std::min(255.0, std::max(0.0, Y + 1.403 * V));
      m.g += std::min(255.0, std::max(0.0, Y - 0.344 * U - 0.714 * V));
      m.b += std::min(255.0, std::max(0.0, Y + 1.773 * U));
      ++n;
    }
  }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

inline Rgb FrameMean(const QImage& f, QRect region) {
  Rgb m;
  int n = 0;
  for (int row = region.top(); row <= region.bottom(); ++row) {
    for (int col = region.left(); col <= region.right(); ++col) {
      const QRgb p = f.pixel(col, row);
      m.r += qRed(p);
      m.g += qGreen(p);
      m.b += qBlue(p);
      ++n;
    }
  }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

inline int MagentaRows(const QImage& f, QRect r) {
  int rows = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    bool any = false;
    for (int x = r.left(); x <= r.right() && !any; ++x) any = f.pixel(x, y) == qRgb(255, 0, 255);
    rows += any ? 1 : 0;
  }
  return rows;
}

}  // namespace playertest
