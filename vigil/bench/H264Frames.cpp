#include "H264Frames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

enum : int { kSlice = 1, kIdr = 5, kSei = 6, kDelimiter = 9 };

// Where the next start code (3 or 4 bytes) begins at or after from; npos
// when none. *codeLength gets its length.
size_t NextStartCode(const std::string& s, size_t from, size_t* codeLength) {
  for (size_t i = from; i + 3 <= s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0) continue;
    if (s[i + 2] == 1) {
      *codeLength = (i > from && s[i - 1] == 0) ? 4 : 3;
      return *codeLength == 4 ? i - 1 : i;
    }
  }
  return std::string::npos;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

std::vector<H264Frame> SplitAccessUnits(const std::string& stream) {
  std::vector<H264Frame> frames;
  H264Frame current;
  bool open = false, hasPicture = false;
  size_t code = 0;
  size_t at = NextStartCode(stream, 0, &code);
  while (at != std::string::npos) {
    size_t nextCode = 0;
    size_t next = NextStartCode(stream, at + code, &nextCode);
    size_t end = next == std::string::npos ? stream.size() : next;
    if (at + code < stream.size()) {
      const int type = stream[at + code] & 0x1F;
      if (type == kDelimiter) {
        if (open && hasPicture) frames.push_back(current);
        current = H264Frame();
        open = true;
        hasPicture = false;
      } else if (type != kSei && open) {
        if ((type == kSlice || type == kIdr) && !hasPicture) {
          current.pictureOffset = static_cast<uint32_t>(current.bytes.size());
          hasPicture = true;
        }
        if (type == kIdr) current.key = true;
        current.bytes.append("\x00\x00\x00\x01", 4);
        current.bytes.append(stream, at + code, end - at - code);
      }
    }
    at = next;
    code = nextCode;
  }
  if (open && hasPicture) frames.push_back(current);
  return frames;
}

bool MakeFramesFile(const ClipSpec& spec, const std::string& path) {
  if (std::ifstream(path).good()) return true;
  const std::string raw = path + ".h264";
  std::printf("making %s (%s, %s, %d fps, GOP %d, %d s)...\n", path.c_str(), spec.size.c_str(), spec.bitrate.c_str(),
              spec.fps, spec.gop, spec.seconds);
  std::fflush(stdout);
  // Noise keeps the encoder at its bit rate; no B-frames, as cameras send.
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + spec.size +
                          ":rate=" + std::to_string(spec.fps) + " -vf noise=alls=12:allf=t -t " +
                          std::to_string(spec.seconds) + " -c:v libx264 -preset veryfast -b:v " + spec.bitrate +
                          " -maxrate " + spec.bitrate + " -bufsize " + spec.bitrate + " -g " +
                          std::to_string(spec.gop) + " -keyint_min " + std::to_string(spec.gop) +
                          " -sc_threshold 0 -bf 0 -x264-params aud=1 -pix_fmt yuv420p -f h264 " + raw;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(raw, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::vector<H264Frame> frames = SplitAccessUnits(s.str());
  if (frames.empty() || !frames[0].key) return false;
  std::string out;
  for (const H264Frame& f : frames) {
    PutU32(out, static_cast<uint32_t>(f.bytes.size()));
    PutU32(out, f.pictureOffset);
    out += static_cast<char>(f.key ? 1 : 0);
    out += f.bytes;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return file.good();
}

bool ReadFramesFile(const std::string& path, std::vector<H264Frame>* frames) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string all = s.str();
  frames->clear();
  size_t at = 0;
  while (at + 9 <= all.size()) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(all.data() + at);
    H264Frame f;
    const uint32_t length = GetU32(p);
    f.pictureOffset = GetU32(p + 4);
    f.key = p[8] != 0;
    if (at + 9 + length > all.size() || f.pictureOffset > length) return false;
    f.bytes.assign(all, at + 9, length);
    frames->push_back(std::move(f));
    at += 9 + length;
  }
  return !frames->empty() && at == all.size();
}
