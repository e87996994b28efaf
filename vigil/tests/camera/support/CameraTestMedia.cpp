#include "camera/support/CameraTestMedia.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/TestRoot.h"

namespace cameratest {

namespace {

const char* kVideoSource = "-f lavfi -i testsrc=duration=2:size=320x240:rate=10";

bool Start3(const Bytes& b, size_t i) { return i + 3 <= b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1; }

// Offsets of the three- and four-byte start codes (the offset of the 00 00 01).
std::vector<size_t> StartCodes(const Bytes& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 <= b.size(); ++i) {
    if (Start3(b, i)) {
      at.push_back(i);
      i += 2;
    }
  }
  return at;
}

}  // namespace

std::string MakeMedia(const std::string& dir, Media kind) {
  std::string path;
  std::string args;
  switch (kind) {
    case Media::kH264:
      path = dir + "/clip.h264";
      args = std::string(kVideoSource) + " -c:v libx264 -bf 0 -g 10 -pix_fmt yuv420p -f h264";
      break;
    case Media::kH264FourSlices:
      path = dir + "/clip4.h264";
      args = std::string(kVideoSource) + " -c:v libx264 -x264-params slices=4 -bf 0 -g 10 -pix_fmt yuv420p -f h264";
      break;
    case Media::kMpeg4:
      path = dir + "/clip.m4v";
      args = std::string(kVideoSource) + " -c:v mpeg4 -bf 0 -g 10 -f m4v";
      break;
    case Media::kMjpeg:
      path = dir + "/clip.mjpeg";
      args = std::string(kVideoSource) + " -c:v mjpeg -q:v 5 -f mjpeg";
      break;
    case Media::kPcmS16BE:
    case Media::kPcmS16LE: {
      const bool be = kind == Media::kPcmS16BE;
      path = dir + (be ? "/tone_be.raw" : "/tone_le.raw");
      args = std::string("-f lavfi -i sine=frequency=440:duration=1:sample_rate=8000 -ac 1 -f ") +
             (be ? "s16be" : "s16le");
      break;
    }
  }
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y " + args + " '" + path + "'";
  if (vigiltest::RunCommand(cmd) != 0) return "";
  return path;
}

std::string ProbeFrameTypes(const std::string& path) {
  std::string out;
  const std::string cmd =
      "ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 '" + path + "'";
  if (vigiltest::RunCommand(cmd, &out) != 0) return "";
  std::string types;
  for (char c : out) {
    if (c == 'I' || c == 'P' || c == 'B') types += c;
  }
  return types;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Bytes> SplitMjpeg(const Bytes& stream) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0xD8 && stream[i + 2] == 0xFF) starts.push_back(i);
  }
  std::vector<Bytes> frames;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
    frames.emplace_back(stream.begin() + starts[k], stream.begin() + end);
  }
  return frames;
}

std::vector<Bytes> SplitMpeg4(const Bytes& stream) {
  // A frame runs from the first header after the previous plane to the end
  // of its own plane (the next start code).
  const std::vector<size_t> codes = StartCodes(stream);
  std::vector<Bytes> frames;
  size_t frameStart = codes.empty() ? 0 : codes[0];
  bool sawPlane = false;
  for (size_t k = 0; k < codes.size(); ++k) {
    if (sawPlane) {
      frames.emplace_back(stream.begin() + frameStart, stream.begin() + codes[k]);
      frameStart = codes[k];
      sawPlane = false;
    }
    if (stream[codes[k] + 3] == 0xB6) sawPlane = true;
  }
  if (sawPlane) frames.emplace_back(stream.begin() + frameStart, stream.end());
  return frames;
}

std::vector<Bytes> SplitH264(const Bytes& stream, bool separateParameterSets) {
  // NAL units without their start codes (a four-byte code's leading zero
  // belongs to the code, not to the unit before it).
  const std::vector<size_t> codes = StartCodes(stream);
  std::vector<Bytes> units;
  for (size_t k = 0; k < codes.size(); ++k) {
    const size_t begin = codes[k] + 3;
    size_t end = k + 1 < codes.size() ? codes[k + 1] : stream.size();
    if (k + 1 < codes.size() && end > begin && stream[end - 1] == 0) --end;
    units.emplace_back(stream.begin() + begin, stream.begin() + end);
  }
  static const BYTE kStart[4] = {0, 0, 0, 1};
  std::vector<Bytes> frames;
  Bytes params;
  Bytes current;
  bool sawSlice = false;
  for (const Bytes& unit : units) {
    if (unit.empty()) continue;
    const int type = unit[0] & 0x1F;
    const bool slice = type == 1 || type == 5;
    const bool firstSlice = slice && unit.size() > 1 && (unit[1] & 0x80);
    if (sawSlice && (!slice || firstSlice)) {
      if (!params.empty()) frames.push_back(params);
      frames.push_back(current);
      params.clear();
      current.clear();
      sawSlice = false;
    }
    Bytes& into = separateParameterSets && (type == 7 || type == 8) ? params : current;
    into.insert(into.end(), kStart, kStart + 4);
    into.insert(into.end(), unit.begin(), unit.end());
    if (slice) sawSlice = true;
  }
  if (sawSlice) {
    if (!params.empty()) frames.push_back(params);
    frames.push_back(current);
  }
  return frames;
}

namespace {
DWORD Le32(const Bytes& b, size_t at) {
  DWORD v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
  return v;
}
}  // namespace

WORD HeaderType(const Bytes& packet) { return packet.size() >= 4 ? packet[2] | (packet[3] << 8) : 0; }
DWORD HeaderTimeStamp(const Bytes& packet) { return Le32(packet, 4); }
DWORD HeaderSize(const Bytes& packet) { return Le32(packet, 8); }

}  // namespace cameratest
