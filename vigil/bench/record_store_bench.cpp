// Record store benchmark: nine channels of H.264 (8 Mbit/s) and of MJPEG,
// made by ffmpeg, read from their files and replayed through the real
// record file manager onto a volume on disk. Reports MB/s, processor time
// per MB with and without the digest, HandlePacket latency (p50, p99, max)
// and file-close latency (tail + fdatasync + index line); baselines in the
// same run: dd of the same bytes with conv=fdatasync, and ffmpeg's segment
// muxer copying the same streams, one process per channel. The digest alone
// over nine files of the same bytes: the store's against the portable MD5 of
// base.
//
//   record_store_bench <work folder on disk> [seconds of video, default 20]
//
// The work folder must lie on another file system than /dev/shm, which
// holds the sandbox root (the store writes only to a volume off the root).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "base/QvClock.h"
#include "core/IPCamConstLite.h"
#include "formats/ZyloHeader.h"
#include "base/QvMD5.h"
#include "record/RecordDigest.h"
#include "record/RecordFileManager.h"
#include "record/RecordFileWriter.h"

namespace fs = std::filesystem;

namespace {

struct Frame {
  size_t offset, size;
  bool key;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Access units of an Annex B stream written with access unit delimiters.
std::vector<Frame> SplitH264(const std::string& b) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 < b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 1 && (b[i + 4] & 0x1F) == 9) starts.push_back(i);
  }
  std::vector<Frame> frames;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : b.size();
    bool key = false;
    for (size_t i = starts[k]; i + 3 < end; ++i) {
      if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 0x1F) == 5) key = true;
    }
    frames.push_back({starts[k], end - starts[k], key});
  }
  return frames;
}

// JPEG pictures of an MJPEG stream.
std::vector<Frame> SplitMjpeg(const std::string& b) {
  std::vector<Frame> frames;
  size_t start = std::string::npos;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    const unsigned char c0 = b[i], c1 = b[i + 1];
    if (c0 == 0xFF && c1 == 0xD8 && start == std::string::npos) start = i;
    if (c0 == 0xFF && c1 == 0xD9 && start != std::string::npos) {
      frames.push_back({start, i + 2 - start, true});
      start = std::string::npos;
    }
  }
  return frames;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1)))];
}

double CpuSeconds() { return static_cast<double>(clock()) / CLOCKS_PER_SEC; }

struct Result {
  double seconds = 0, cpu = 0, mb = 0;
  std::vector<double> packetUs, closeMs;
};

// Replays the stream on nine channels, 25 frames per second of video per
// channel, a file closed per channel every 10 s of video.
Result Replay(const std::string& bytes, const std::vector<Frame>& frames, const char* tag, bool digest) {
  CRecordFileWriter::SetDigestForBench(digest);
  CQvManualClock clock(100000, static_cast<int64_t>(time(nullptr)) * 1000000000LL);
  CQvClockOverride useClock(&clock);
  Result r;
  CRecordFileManager m;
  std::vector<BYTE> header(64, 0);
  memcpy(header.data(), tag, 4);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    std::vector<BYTE> h = header;
    m.SetFileHeader(ch, h.data(), 64);
    m.Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
  }
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = CpuSeconds();
  size_t total = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const PacketType type = f.key ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      ZyloPacketHeader zh{ZYLO_PACKET_TAG, static_cast<WORD>(type), 40, static_cast<DWORD>(f.size)};
      BYTE head[12];
      memcpy(head, &zh, 12);
      const auto a = std::chrono::steady_clock::now();
      m.HandlePacket(ch, head, 12, reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data() + f.offset)),
                     static_cast<int>(f.size), type, FALSE, 0);
      r.packetUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
      total += f.size + 12;
    }
    clock.Advance(40);
    if (i % 250 == 249) {
      // Closing a file: tail, fdatasync, day index line.
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        const auto a = std::chrono::steady_clock::now();
        m.ConnectLost(ch);
        r.closeMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
      }
    }
  }
  m.StopAll();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = CpuSeconds() - c0;
  r.mb = static_cast<double>(total) / 1e6;
  CRecordFileWriter::SetDigestForBench(true);
  return r;
}

bool RunTool(const std::vector<std::string>& argv, double* seconds, double* cpu) {
  CBenchProcess p;
  const auto t0 = std::chrono::steady_clock::now();
  if (!p.Start(argv, false, "/dev/null", "/dev/null")) return false;
  if (!p.Wait(600000)) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *cpu = p.Cpu();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <work folder on disk> [seconds]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  const int secs = argc > 2 ? atoi(argv[2]) : 20;
  // Sandbox root on /dev/shm; its volume folder links to the disk.
  const fs::path sandbox = fs::path("/dev/shm") / ("vigil-bench-" + std::to_string(time(nullptr)));
  fs::create_directories(sandbox / "mnt/HD/HD_a2");
  fs::create_directories(sandbox / "etc/nvr");
  fs::create_directories(sandbox / "tmp");
  fs::create_directories(work);
  setenv("VIGIL_ROOT", sandbox.c_str(), 1);
  const std::string h264 = (work / "in.h264").string(), mjpeg = (work / "in.mjpeg").string();
  const std::string dur = std::to_string(secs);
  double s = 0, c = 0;
  if (!RunTool({"/usr/bin/ffmpeg",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=1920x1080:rate=25",
                "-t",
                dur,
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-b:v",
                "8M",
                "-maxrate",
                "8M",
                "-bufsize",
                "8M",
                "-g",
                "25",
                "-x264-params",
                "aud=1",
                "-f",
                "h264",
                h264},
               &s, &c) ||
      !RunTool({"/usr/bin/ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", dur, "-c:v",
                "mjpeg", "-q:v", "5", "-f", "mjpeg", mjpeg},
               &s, &c)) {
    fprintf(stderr, "ffmpeg could not make the streams\n");
    return 1;
  }
  struct Stream {
    const char* name;
    std::string path, tag, muxer;
    std::vector<Frame> (*split)(const std::string&);
  } streams[] = {{"H.264 8 Mbit/s", h264, "H264", "h264", SplitH264}, {"MJPEG", mjpeg, "JPEG", "mjpeg", SplitMjpeg}};
  printf("nine channels, %d s of 25 fps video each, volume %s\n\n", secs, work.c_str());
  for (const Stream& st : streams) {
    const std::string bytes = ReadAll(st.path);
    const std::vector<Frame> frames = st.split(bytes);
    for (bool digest : {true, false}) {
      const fs::path vol = work / (std::string("vol-") + st.muxer + (digest ? "-d" : "-n"));
      fs::remove_all(vol);
      fs::create_directories(vol);
      fs::remove(sandbox / "mnt/HD/HD_a2/VIDEODATA");
      fs::create_directory_symlink(vol, sandbox / "mnt/HD/HD_a2/VIDEODATA");
      const Result r = Replay(bytes, frames, st.tag.c_str(), digest);
      printf(
          "%-15s store, digest %-3s: %7.1f MB in %6.2f s = %7.1f MB/s, cpu %5.2f s = %6.2f ms/MB; "
          "HandlePacket p50 %.1f us p99 %.1f us max %.1f us; close p50 %.2f ms p99 %.2f ms max %.2f ms\n",
          st.name, digest ? "on" : "off", r.mb, r.seconds, r.mb / r.seconds, r.cpu, 1000 * r.cpu / r.mb,
          Percentile(r.packetUs, 0.5), Percentile(r.packetUs, 0.99), Percentile(r.packetUs, 1.0),
          Percentile(r.closeMs, 0.5), Percentile(r.closeMs, 0.99), Percentile(r.closeMs, 1.0));
      fflush(stdout);
    }
    // The digest alone over nine files of these bytes fed in 64 KiB pieces
    // in turn, as nine writers feed it: the store's (lanes) against the
    // portable MD5 of base; the digest bytes must agree.
    {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
      const size_t piece = 64 * 1024;
      double t0 = ThreadCpuSeconds();
      std::vector<std::unique_ptr<CRecordDigest>> fast;
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) fast.emplace_back(new CRecordDigest);
      for (size_t at = 0; at < bytes.size(); at += piece) {
        for (auto& d : fast) d->Update(p + at, std::min(piece, bytes.size() - at));
      }
      std::vector<std::string> fastDigests;
      for (auto& d : fast) {
        qv::MD5_CTX handed = d->Context();
        unsigned char out[16];
        qv::MD5::MD5Final(out, &handed);
        fastDigests.emplace_back(reinterpret_cast<const char*>(out), 16);
      }
      const double fastCpu = ThreadCpuSeconds() - t0;
      t0 = ThreadCpuSeconds();
      std::vector<qv::MD5_CTX> slow(MAX_NUM_OF_IPCAM);
      for (auto& c : slow) qv::MD5::MD5Init(&c);
      for (size_t at = 0; at < bytes.size(); at += piece) {
        for (auto& c : slow) {
          qv::MD5::MD5Update(&c, p + at, static_cast<unsigned>(std::min(piece, bytes.size() - at)));
        }
      }
      bool same = true;
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        unsigned char out[16];
        qv::MD5::MD5Final(out, &slow[ch]);
        same = same && fastDigests[ch] == std::string(reinterpret_cast<const char*>(out), 16);
      }
      const double slowCpu = ThreadCpuSeconds() - t0;
      const double mb9 = 9.0 * static_cast<double>(bytes.size()) / 1e6;
      printf("%-15s digest alone x9  : store %6.2f ms/MB, portable MD5 %6.2f ms/MB, ratio %.2f%s\n", st.name,
             1000 * fastCpu / mb9, 1000 * slowCpu / mb9, slowCpu > 0 ? fastCpu / slowCpu : 0.0,
             same ? "" : " (DIGESTS DIFFER)");
    }
    // dd of the same bytes (nine copies of the stream) with one fdatasync.
    const std::string nine = (work / "nine.bin").string();
    {
      std::ofstream out(nine, std::ios::binary);
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const double mb = 9.0 * static_cast<double>(bytes.size()) / 1e6;
    if (RunTool({"/usr/bin/dd", "if=" + nine, "of=" + (work / "dd.out").string(), "bs=1M", "conv=fdatasync"}, &s, &c)) {
      printf("%-15s dd conv=fdatasync  : %7.1f MB in %6.2f s = %7.1f MB/s, cpu %5.2f s = %6.2f ms/MB\n", st.name, mb, s,
             mb / s, c, 1000 * c / mb);
    }
    // ffmpeg's segment muxer, one process per channel, all at once.
    std::vector<CBenchProcess> procs(MAX_NUM_OF_IPCAM);
    const auto t0 = std::chrono::steady_clock::now();
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const fs::path dir = work / ("seg-" + std::to_string(ch));
      fs::remove_all(dir);
      fs::create_directories(dir);
      procs[ch].Start({"/usr/bin/ffmpeg", "-y", "-f", st.muxer, "-i", st.path, "-c", "copy", "-f", "segment",
                       "-segment_time", "300", (dir / "out%03d.mkv").string()},
                      false, "/dev/null", "/dev/null");
    }
    double cpu = 0;
    for (CBenchProcess& p : procs) {
      p.Wait(600000);
      cpu += p.Cpu();
    }
    const double secsAll = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("%-15s ffmpeg segment x9: %7.1f MB in %6.2f s = %7.1f MB/s, cpu %5.2f s = %6.2f ms/MB\n\n", st.name, mb,
           secsAll, mb / secsAll, cpu, 1000 * cpu / mb);
    fs::remove(nine);
  }
  fs::remove_all(sandbox);
  return 0;
}
