// recorder_bench: the vigil daemon, started as a user starts it, recording N
// cameras (by default nine 1080p30 H.264 streams of about 8 Mbit/s) over
// RTSP on UDP and then on interleaved TCP, beside one
// `ffmpeg -rtsp_transport udp|tcp -i URL -c copy -f segment -segment_time 300`
// per stream as the baseline, in the same run.
//
// The cameras are fake Vivotek cameras (vivofake) whose RTSP side is the
// GStreamer test server playing a pre-encoded clip to every client from its
// start, so the server stays cheap and every receiver is owed the same
// frames. The daemon runs on a sandbox root in the work folder, its volume
// folder beside it (VIGIL_SYSTEM_FS=/proc, as the run command does), every
// channel recording always.
//
// Processor time counts over a steady window only: it opens a warm-up after
// the daemon and ffmpeg have started (so connecting and ffmpeg's probing stay
// out) and lasts --window seconds. Reported per side: user and system
// seconds, CPU seconds per stream-minute, MB/s written to its files in the
// window, frames lost over the whole clip (the daemon's read back from its
// record files once it stopped, less those its camera sent before the
// scheduler's first pass started the channel, reported apart; ffmpeg's from
// its last progress line), and
// for the daemon its peak RSS, the datagrams the kernel dropped for it and
// the store checker's findings. Per frame of the window (streams x fps x
// seconds) both sides' wake-ups (the times their threads blocked) and system
// calls (through `perf stat`, which needs the right to trace: root).
//
// Usage: recorder_bench [--streams N] [--warmup S] [--window S]
//                       [--bitrate 8M] [--size 1920x1080] [--fps 30]
//                       [--transports udp,tcp] [--clip FILE] [--work DIR]
//                       [--syscalls 1] [--daemon PATH]
// --daemon runs another build of the daemon (an earlier one, to compare).
// Build without the sanitizers (a Release build) for figures that mean
// something.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "BenchRecorder.h"
#include "core/IPCamConstLite.h"
#include "formats/RecordFileReader.h"
#include "record/RecordStoreCheck.h"

namespace fs = std::filesystem;

namespace {

typedef RtspBenchOptions Options;

struct SideResult {
  CpuTimes cpu;
  long long waits = 0;      // times its threads blocked in the window
  long long syscalls = -1;  // in the window; -1 when not counted
  long long bytes = 0;      // written to its files in the window
  int lost = 0;             // frames of the clip missing, all streams
  int late = 0;             // the daemon's: frames sent before a channel began recording, not in lost
  int extra = 0;            // frames beyond the clip (a stream played twice)
};

struct PhaseResult {
  std::string transport;
  SideResult daemon, ffmpeg;
  double windowSeconds = 0;
  long long peakRssKb = 0;
  long long kernelDrops = 0;
  size_t checkFindings = 0;
  std::string firstFinding;
  bool daemonExitedCleanly = false;
  double frames = 0;  // frames the cameras sent in the window, all streams
};

struct BenchExtras {
  std::string daemon = VIGIL_DAEMON;
  bool syscalls = true;
};

void SleepSeconds(double s) {
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(s * 1000)));
}

// Bytes of the regular files under dir (or with prefix in their name, when
// given), as they stand.
long long BytesUnder(const std::string& dir, const std::string& prefix = "") {
  long long total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (!prefix.empty() && it->path().filename().string().compare(0, prefix.size(), prefix) != 0) continue;
    total += static_cast<long long>(it->file_size(ec));
  }
  return total;
}

PhaseResult RunPhase(const Options& o, const BenchExtras& x, const std::string& transport, const std::string& url,
                     const std::vector<int>& ports, int expected) {
  PhaseResult r;
  r.transport = transport;
  const int n = o.streams;
  std::printf("%s: the daemon with %d cameras and %d ffmpeg receivers, %d s warm-up, %d s window...\n",
              transport.c_str(), n, n, o.warmup, o.window);
  std::fflush(stdout);

  const std::string root =
      MakeBenchRoot(VIGIL_SOURCE_DIR, o.work + "/recorder_root_" + transport, ports, transport == "tcp" ? 1 : 2);
  if (root.empty()) {
    std::fprintf(stderr, "cannot make the sandbox root in %s\n", o.work.c_str());
    return r;
  }
  const std::string store = root + "/mnt/HD/HD_a2/VIDEODATA";
  const std::string ffDir = o.work + "/ffmpeg_" + transport;
  std::error_code ec;
  fs::remove_all(ffDir, ec);
  fs::create_directories(ffDir, ec);
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(0x57000000 + (getpid() % 0x100000) * 16).c_str(), 1);
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);

  // The daemon's current folder is on the recording disk, as on an appliance.
  const std::string cwd = fs::current_path().string();
  fs::current_path(root + "/mnt/HD/HD_a2", ec);
  CBenchProcess daemon;
  const bool started = daemon.Start({x.daemon}, false, o.work + "/daemon_" + transport + ".log",
                                    o.work + "/daemon_" + transport + ".err");
  fs::current_path(cwd, ec);
  if (!started) {
    std::fprintf(stderr, "the daemon did not start\n");
    return r;
  }
  auto logOf = [&](int i) { return ffDir + "/ffmpeg_" + std::to_string(i) + ".log"; };
  std::vector<std::unique_ptr<CBenchProcess>> ffmpeg;
  for (int i = 0; i < n; ++i) {
    ffmpeg.emplace_back(new CBenchProcess);
    ffmpeg.back()->Start(
        {"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-rtsp_transport", transport, "-i", url, "-c", "copy", "-f",
         "segment", "-segment_time", "300", "-reset_timestamps", "1", ffDir + "/cam" + std::to_string(i) + "_%03d.mp4"},
        false, "/dev/null", logOf(i));
  }
  const auto started0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(started0 + std::chrono::seconds(o.warmup));

  auto ffmpegCpu = [&] {
    CpuTimes t;
    for (auto& f : ffmpeg) t = t + ProcessCpuTimes(f->Pid());
    return t;
  };
  std::vector<int> ffPids;
  for (auto& f : ffmpeg) {
    if (f->Pid() > 0) ffPids.push_back(f->Pid());
  }
  auto ffmpegWaits = [&] {
    long long w = 0;
    for (int pid : ffPids) w += ProcessWaits(pid);
    return w;
  };
  CSyscallCounter daemonCalls, ffmpegCalls;
  const bool counting =
      x.syscalls &&
      daemonCalls.Start({daemon.Pid()}, false, o.window, o.work + "/syscalls_daemon_" + transport + ".txt") &&
      ffmpegCalls.Start(ffPids, false, o.window, o.work + "/syscalls_ffmpeg_" + transport + ".txt");
  const long long dw0 = ProcessWaits(daemon.Pid()), fw0 = ffmpegWaits();
  const CpuTimes d0 = ProcessCpuTimes(daemon.Pid()), f0 = ffmpegCpu();
  const long long db0 = BytesUnder(store), fb0 = BytesUnder(ffDir, "cam");
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(t0 + std::chrono::seconds(o.window));
  const CpuTimes d1 = ProcessCpuTimes(daemon.Pid()), f1 = ffmpegCpu();
  const long long db1 = BytesUnder(store), fb1 = BytesUnder(ffDir, "cam");
  r.daemon.waits = ProcessWaits(daemon.Pid()) - dw0;
  r.ffmpeg.waits = ffmpegWaits() - fw0;
  r.windowSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.frames = static_cast<double>(n) * o.fps * r.windowSeconds;
  if (counting) {
    r.daemon.syscalls = daemonCalls.Finish();
    r.ffmpeg.syscalls = ffmpegCalls.Finish();
  }
  r.daemon.cpu = d1 - d0;
  r.ffmpeg.cpu = f1 - f0;
  r.daemon.bytes = db1 - db0;
  r.ffmpeg.bytes = fb1 - fb0;
  r.kernelDrops = UdpDropsOf(daemon.Pid());
  std::printf("  window closed; waiting for the clip to end...\n");
  std::fflush(stdout);

  // Every stream ends with the clip; ffmpeg then ends by itself. The daemon
  // stops right after, before its cameras' supervision reconnects and the
  // server plays the clip again.
  const auto deadline = started0 + std::chrono::seconds(expected / o.fps + 20);
  for (;;) {
    bool done = true;
    for (auto& f : ffmpeg) done = done && f->Wait(0);
    if (done || std::chrono::steady_clock::now() > deadline) break;
    SleepSeconds(0.2);
  }
  // The daemon reaches its cameras' streams later than ffmpeg (through their
  // HTTP side first), so its streams end later too: it stops once its files
  // stopped growing, not a fixed time after ffmpeg, or the clip's last
  // frames would count as lost.
  {
    long long last = BytesUnder(store);
    auto quietSince = std::chrono::steady_clock::now();
    const auto stopBy = deadline + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(1500) &&
           std::chrono::steady_clock::now() < stopBy) {
      SleepSeconds(0.1);
      const long long now = BytesUnder(store);
      if (now != last) {
        last = now;
        quietSince = std::chrono::steady_clock::now();
      }
    }
  }
  r.peakRssKb = ProcessStatusKb(daemon.Pid(), "VmHWM");
  daemon.Signal(SIGINT);
  r.daemonExitedCleanly = daemon.Wait(30000);
  if (!r.daemonExitedCleanly) {
    daemon.Signal(SIGKILL);
    daemon.Wait(5000);
  }
  for (int i = 0; i < n; ++i) {
    if (!ffmpeg[i]->Wait(0)) {
      ffmpeg[i]->Signal(SIGINT);
      ffmpeg[i]->Wait(5000);
    }
    r.ffmpeg.lost += std::max(0, expected - std::max(0, LastFfmpegFrameCount(logOf(i))));
  }
  const std::map<int, int> frames = RecordedFrames(store);
  // A channel records from the scheduler's first pass on, which may come
  // after its camera's first pictures (the pass starts the channels one by
  // one, each with a synced record.log line): those are not lost.
  const std::map<int, int> before = FramesBeforeRecording(store, o.clip);
  for (int ch = 0; ch < n; ++ch) {
    auto it = frames.find(ch);
    const int got = it == frames.end() ? 0 : it->second;
    auto late = before.find(ch);
    const int early = late == before.end() ? 0 : std::min(late->second, std::max(0, expected - got));
    r.daemon.late += early;
    r.daemon.lost += std::max(0, expected - early - got);
    r.daemon.extra += std::max(0, got - expected);
  }
  std::vector<std::string> findings;
  CheckRecordStore(store.c_str(), RecordCheckOptions(), findings);
  r.checkFindings = findings.size();
  if (!findings.empty()) r.firstFinding = findings[0];
  return r;
}

void PrintSide(const PhaseResult& r, const char* side, const SideResult& s, double streamMinutes) {
  std::printf("%-4s | %-6s | %7.2f %7.2f | %8.3f | %7.2f | %6d %5d | %7.2f ", r.transport.c_str(), side, s.cpu.user,
              s.cpu.sys, s.cpu.Total() / streamMinutes, s.bytes / 1e6 / r.windowSeconds, s.lost, s.extra,
              r.frames > 0 ? s.waits / r.frames : 0.0);
  if (s.syscalls >= 0 && r.frames > 0) {
    std::printf("%7.2f", s.syscalls / r.frames);
  } else {
    std::printf("%7s", "-");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  BenchExtras x;
  o.warmup = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--daemon") {
      x.daemon = argv[i + 1];
      continue;
    }
    if (k == "--syscalls") {
      x.syscalls = std::string(argv[i + 1]) != "0";
      continue;
    }
    if (!o.Take(argv[i], argv[i + 1])) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (o.streams < 1 || o.streams > 9 || o.window < 1 || o.warmup < 0 || o.fps < 1) {
    std::fprintf(stderr, "streams must be 1-9; window and fps positive\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(o.work, ec);
  o.work = fs::absolute(o.work).lexically_normal().string();
  if (!o.PrepareClip()) return 1;
  const int expected = ClipVideoFrames(o.clip);
  std::printf("clip: %s, %d frames, %.1f Mbit/s\n", o.clip.c_str(), expected, ClipBitRate(o.clip) / 1e6);
  if (expected <= 0) return 1;

  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, o.clip, o.streams, o.work)) return 1;

  std::vector<PhaseResult> results;
  for (const std::string& t : o.transports) {
    if (t == "udp" || t == "tcp") results.push_back(RunPhase(o, x, t, feed.url, feed.ports, expected));
  }
  feed.Stop();

  std::printf("\n%d streams x %d frames; steady-state window of %d s after %d s of warm-up\n", o.streams, expected,
              o.window, o.warmup);
  std::printf("%-4s | %-6s | %-15s | %-8s | %-7s | %-12s | %-15s\n", "", "", "user s   sys s", "CPU s/sm", "MB/s",
              "lost  extra", "wake/f  sysc/f");
  for (const PhaseResult& r : results) {
    const double streamMinutes = o.streams * r.windowSeconds / 60.0;
    PrintSide(r, "vigil", r.daemon, streamMinutes);
    std::printf(" | peak RSS %.1f MiB, kernel drops %lld, checker findings %zu%s%s, %d frames before recording, %s\n",
                r.peakRssKb / 1024.0, r.kernelDrops, r.checkFindings,
                r.firstFinding.empty() ? "" : " (first: ", r.firstFinding.empty() ? "" : (r.firstFinding + ")").c_str(),
                r.daemon.late, r.daemonExitedCleanly ? "ended on SIGINT" : "killed");
    PrintSide(r, "ffmpeg", r.ffmpeg, streamMinutes);
    const double ratio = r.ffmpeg.cpu.Total() > 0 ? r.daemon.cpu.Total() / r.ffmpeg.cpu.Total() : 0.0;
    std::printf(" | ratio vigil/ffmpeg %.3f\n", ratio);
  }
  std::printf(
      "(CPU s/sm: processor seconds per stream-minute over the window; MB/s: bytes its files grew by in "
      "the window; lost: frames of the clip missing over the whole run, all streams, less for the daemon those "
      "its camera sent before the channel began recording (frames before recording); extra: frames recorded "
      "beyond the clip; kernel drops: datagrams dropped for want of socket buffer; wake/f, sysc/f: times the threads "
      "blocked and "
      "system calls, per frame the cameras sent in the window)\n");
  return 0;
}
