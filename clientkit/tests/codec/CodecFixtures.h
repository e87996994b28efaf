// Fixtures of the codec tests: a bit writer for hand-made parameter sets,
// clips made with ffmpeg and split into packets, the stream's packet
// framing, and a callback that collects what a decoder delivers.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "clientkit/codec/AVDecoder.h"
#include "formats/ZyloHeader.h"

extern char** environ;

namespace codectest {

using Bytes = std::vector<uint8_t>;

class BitWriter {
 public:
  void Put(int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i) PutBit((v >> i) & 1u);
  }
  void PutUE(uint32_t v) {
    const uint64_t x = static_cast<uint64_t>(v) + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    Put(len, 0);
    for (int i = len; i >= 0; --i) PutBit(static_cast<uint32_t>((x >> i) & 1u));
  }
  void PutSE(int32_t v) { PutUE(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
  // Stop bit, then zeros to the byte boundary.
  Bytes Finish() {
    PutBit(1);
    while (m_bits != 0) PutBit(0);
    return m_bytes;
  }

 private:
  void PutBit(uint32_t b) {
    if (m_bits == 0) m_bytes.push_back(0);
    if (b) m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_bits);
    m_bits = (m_bits + 1) % 8;
  }
  Bytes m_bytes;
  int m_bits = 0;
};

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs a program without a shell; true on exit status 0.
inline bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string TempDir() {
  const char* home = getenv("HOME");
  return home != nullptr ? home : "/tmp";
}

// A clip of frames of the ffmpeg test picture, made once per process.
// codec: "h264", "mpeg4" or "mjpeg"; H.264 pictures in `slices` slices,
// with up to `bframes` B pictures in a row (then CABAC and deblocking, as
// a main-profile camera codes).
inline std::string MakeClip(const std::string& codec, int w, int h, int frames, int slices = 1, int bframes = 0) {
  static std::mutex mu;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> g(mu);
  std::ostringstream key;
  key << codec << "_" << w << "x" << h << "_" << frames;
  if (slices != 1) key << "_s" << slices;
  if (bframes != 0) key << "_b" << bframes;
  auto it = made.find(key.str());
  if (it != made.end()) return it->second;
  const std::string ext = codec == "h264" ? "h264" : (codec == "mpeg4" ? "m4v" : "mjpeg");
  const std::string path = TempDir() + "/" + key.str() + "." + ext;
  std::ostringstream src;
  src << "testsrc2=size=" << w << "x" << h << ":rate=10";
  std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", src.str(), "-frames:v", std::to_string(frames)};
  if (codec == "h264") {
    for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-bf"}) args.push_back(a);
    args.push_back(std::to_string(bframes));
    for (const char* a : {"-g", "5", "-pix_fmt", "yuv420p", "-x264-params"}) args.push_back(a);
    args.push_back("repeat-headers=1:threads=1:slices=" + std::to_string(slices) +
                   (bframes != 0 ? ":cabac=1:deblock=1" : ""));
    args.push_back("-f");
    args.push_back("h264");
  } else if (codec == "mpeg4") {
    for (const char* a : {"-c:v", "mpeg4", "-bf", "0", "-g", "5", "-q:v", "3", "-f", "m4v"}) args.push_back(a);
  } else {
    for (const char* a : {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "3", "-f", "mjpeg"}) args.push_back(a);
  }
  args.push_back(path);
  if (!Run(args)) return std::string();
  made[key.str()] = path;
  return path;
}

struct ClipPacket {
  Bytes bytes;
  bool key;
};

// The clip's pictures as the demuxer splits them.
inline std::vector<ClipPacket> Packets(const std::string& path) {
  std::vector<ClipPacket> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    out.push_back({Bytes(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return out;
}

inline Bytes Packet(uint16_t type, uint32_t ms, const Bytes& payload) {
  ZyloPacketHeader h{ZYLO_PACKET_TAG, type, ms, static_cast<DWORD>(payload.size())};
  Bytes out(sizeof h);
  memcpy(out.data(), &h, sizeof h);
  out.reserve(out.size() + payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes StreamHeader(const char* tag, int w, int h) {
  ZyloFileHeader hd{};
  memcpy(hd.tag, tag, 4);
  hd.file_type = 2;
  hd.width = static_cast<WORD>(w);
  hd.height = static_cast<WORD>(h);
  hd.frame_rate = 10;
  Bytes out(64, 0);
  memcpy(out.data(), &hd, sizeof hd);
  return out;
}

// What a decoder hands its callback.
struct Delivery {
  bool video;
  int width;
  int height;  // or bits per sample
  DWORD rate;
  DWORD time;
  int channels;
  int sampleRate;
  Bytes bytes;
};

class Collector {
 public:
  static void Callback(void* owner, BYTE* data, int size, clientkit::AVFrameInfo* info, int channels, int rate,
                       void* ctx) {
    auto* self = static_cast<Collector*>(ctx);
    std::lock_guard<std::mutex> g(self->m_mu);
    self->owner = owner;
    self->m_items.push_back({info->word[0] == 1, static_cast<int>(info->word[2]), static_cast<int>(info->word[3]),
                             info->word[4], info->word[6], channels, rate, Bytes(data, data + size)});
    self->m_cv.notify_all();
  }
  bool WaitFor(size_t n, int ms = 20000) {
    std::unique_lock<std::mutex> g(m_mu);
    return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_items.size() >= n; });
  }
  std::vector<Delivery> Items() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_items;
  }
  void* owner = nullptr;

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::vector<Delivery> m_items;
};

// The NAL units of an Annex B stream, each with its start code.
inline std::vector<Bytes> NalUnits(const Bytes& b) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      starts.push_back(i > 0 && b[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<Bytes> out;
  for (size_t k = 0; k < starts.size(); ++k)
    out.emplace_back(b.begin() + starts[k], k + 1 < starts.size() ? b.begin() + starts[k + 1] : b.end());
  return out;
}

// libavcodec's messages while it lives: how many told of concealed errors
// (a picture decoded from part of its slices).
class LavConcealWatch {
 public:
  LavConcealWatch() {
    Count() = 0;
    av_log_set_callback(&LavConcealWatch::Log);
  }
  ~LavConcealWatch() { av_log_set_callback(av_log_default_callback); }
  int Concealed() const { return Count().load(); }

 private:
  static std::atomic<int>& Count() {
    static std::atomic<int> n{0};
    return n;
  }
  static void Log(void* avcl, int level, const char* fmt, va_list vl) {
    if (fmt != nullptr && strstr(fmt, "concealing") != nullptr) ++Count();
    av_log_default_callback(avcl, level, fmt, vl);
  }
};

// Mean absolute difference of two planes.
inline double MeanDiff(const uint8_t* a, const uint8_t* b, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
}

}  // namespace codectest
