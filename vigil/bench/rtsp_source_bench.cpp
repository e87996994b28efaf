// rtsp_source_bench: receives N concurrent H.264 streams (by default nine
// 1080p30 streams of about 8 Mbit/s) from the GStreamer RTSP server of the
// test tools with RTSP stream sources, over UDP and then over interleaved
// TCP, and the same streams with `ffmpeg -c copy -f null -` in the same run
// as the baseline.
//
// Processor time is counted over a steady-state window only: it opens a
// warm-up after every receiver has started (so ffmpeg's probing and the
// sources' set-up stay out) and lasts --window seconds. For that window it
// reports user and system seconds of both sides, CPU seconds per
// stream-minute and their ratio, RTP packets per stream-second, system calls
// per packet (the kernel's syscall trace point through `perf stat`: the
// source threads alone, and ffmpeg's processes), the times the receiving
// threads blocked per packet (each such wait ends in a costly wake-up), and,
// for stream 1, the
// latency from a frame's last packet arriving at the machine (kernel time
// stamp) to the frame callback. Frames lost count over the whole clip.
//
// Usage: rtsp_source_bench [--streams N] [--warmup S] [--window S]
//                          [--bitrate 8M] [--size 1920x1080] [--fps 30]
//                          [--transports udp,tcp] [--syscalls 1]
//                          [--latency 1] [--floor 0] [--clip FILE] [--work DIR]
// --floor 1 runs floor receivers (FloorReceiver.h: wait and read, nothing
// more) in the sources' place: what this machine charges for the waking and
// reading alone, against ffmpeg in the same run. --latency 0 leaves out the
// packet tap behind the latency column, which costs every receiver a little.
// The clip (warm-up + window + 10 s) is made once with ffmpeg (noise over a
// test pattern, no B-frames) and kept in the work folder. Latency and the
// syscall counts need root (CAP_NET_RAW, tracing); without it only those
// columns are missing. Build without the sanitizers for figures that mean
// something.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "FloorReceiver.h"
#include "PacketTap.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RTSPClient/liveMedia/RTSPClient.h"

namespace {

struct Options : RtspBenchOptions {
  bool syscalls = true;
  bool floor = false;   // floor receivers in place of the stream sources
  bool latency = true;  // the packet tap that times arrivals
};

constexpr size_t kTailBytes = 12;

// A source that lets the benchmark find its sockets and count its packets.
class BenchSource : public CRTSPSourceImp {
 public:
  // The local port the stream's packets arrive at: the first RTP socket's
  // over UDP, the RTSP connection's over TCP; 0 when unknown.
  unsigned short ArrivalPort(bool tcp) {
    unsigned short result = 0;
    RunOnStreamThread([&] {
      int fd = -1;
      if (tcp) {
        if (m_ourClient != nullptr) fd = static_cast<RTSPClient*>(m_ourClient)->connection().inputSocket();
      } else if (m_session != nullptr) {
        MediaSubsessionIterator it(*m_session);
        if (MediaSubsession* sub = it.next()) fd = sub->rtpSocket() ? sub->rtpSocket()->socketNum() : -1;
      }
      Port port;
      if (fd >= 0 && m_env != nullptr && getSourcePort(*m_env, fd, port)) result = port.num();
    });
    return result;
  }

  // RTP packets its subsessions took so far (read on the stream thread); -1
  // when no stream runs.
  long long PacketsReceived() {
    long long total = -1;
    RunOnStreamThread([&] {
      total = 0;
      if (m_session == nullptr) return;
      MediaSubsessionIterator it(*m_session);
      while (MediaSubsession* sub = it.next()) {
        if (sub->rtpSource() != nullptr) total += sub->rtpSource()->receptionStatsDB().totNumPacketsReceived();
      }
    });
    return total;
  }
};

// What one source's frame callback saw.
struct StreamStats {
  std::atomic<int> frames{0};
  bool keepTails = false;
  std::mutex lock;
  std::vector<std::pair<long long, std::vector<unsigned char>>> tails;  // callback time, last bytes
};

void OnFrame(BYTE* data, int length, BOOL audio, DWORD, LPVOID user) {
  StreamStats* s = static_cast<StreamStats*>(user);
  if (audio || length < 6) return;
  // One slice per picture: count slice units (types 1 and 5). Key frames
  // come with the (short) parameter sets in front; the picture's unit
  // follows them. The walk stays short, as a recorder's typing of frames is.
  int at = 4;
  int type = data[at] & 0x1F;
  while (type == 7 || type == 8) {
    int next = at + 1;
    while (next + 4 < length &&
           !(data[next] == 0 && data[next + 1] == 0 && data[next + 2] == 0 && data[next + 3] == 1)) {
      ++next;
    }
    if (next + 4 >= length) return;
    at = next + 4;
    type = data[at] & 0x1F;
  }
  if (type != 1 && type != 5) return;
  ++s->frames;
  if (s->keepTails && static_cast<size_t>(length) >= kTailBytes + 5) {
    long long now = WallNs();
    std::lock_guard<std::mutex> lock(s->lock);
    s->tails.emplace_back(now, std::vector<unsigned char>(data + length - kTailBytes, data + length));
  }
}

struct Percentiles {
  double p50 = 0, p95 = 0, p99 = 0, max = 0;
  size_t n = 0;
};

Percentiles Summarise(std::vector<double> v) {
  Percentiles p;
  p.n = v.size();
  if (v.empty()) return p;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
  p.p50 = at(0.50);
  p.p95 = at(0.95);
  p.p99 = at(0.99);
  p.max = v.back();
  return p;
}

// One side's figures over the window.
struct SideResult {
  CpuTimes cpu;
  long long syscalls = -1;
  long long waits = 0;        // times its threads blocked
  long long kernelDrops = 0;  // datagrams the kernel dropped for it, start to the window's end (UDP)
  int lost = 0;
};

struct PhaseResult {
  std::string transport;
  SideResult source, ffmpeg;
  double windowSeconds = 0;
  long long packets = 0;  // RTP packets the sources took in the window, all streams
  int sourceFailed = 0;
  Percentiles latencyMs;
  std::string latencyNote;
};

void SleepUntil(std::chrono::steady_clock::time_point t) { std::this_thread::sleep_until(t); }

PhaseResult RunPhase(const Options& o, const std::string& url, bool tcp, int expected) {
  PhaseResult r;
  r.transport = tcp ? "tcp" : "udp";
  const int n = o.streams;
  std::printf("%s: %d sources and %d ffmpeg receivers, %d s warm-up, %d s window...\n", r.transport.c_str(), n, n,
              o.warmup, o.window);
  std::fflush(stdout);

  auto logOf = [&](int i) { return o.work + "/ffmpeg_" + r.transport + "_" + std::to_string(i) + ".log"; };
  std::vector<std::unique_ptr<CBenchProcess>> ffmpeg;
  for (int i = 0; i < n; ++i) {
    ffmpeg.emplace_back(new CBenchProcess);
    ffmpeg.back()->Start({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-rtsp_transport", r.transport, "-i", url,
                          "-c", "copy", "-f", "null", "-"},
                         false, "/dev/null", logOf(i));
  }

  std::vector<std::unique_ptr<StreamStats>> stats;
  std::vector<std::unique_ptr<BenchSource>> sources;
  std::vector<std::unique_ptr<CFloorReceiver>> floors;
  for (int i = 0; i < n && o.floor; ++i) {
    floors.emplace_back(new CFloorReceiver);
    std::string error;
    if (!floors.back()->Start(url, tcp, error)) {
      std::fprintf(stderr, "floor receiver %d: %s\n", i, error.c_str());
      ++r.sourceFailed;
    }
  }
  for (int i = 0; i < n && !o.floor; ++i) {
    stats.emplace_back(new StreamStats);
    stats.back()->keepTails = i == 0;
    sources.emplace_back(new BenchSource);
    BenchSource& s = *sources.back();
    s.setUrl(url.c_str());
    s.setStreamUseTCP(tcp ? TRUE : FALSE);
    s.SetCallbackFunction(OnFrame, stats.back().get());
    if (!s.Start()) ++r.sourceFailed;
  }
  CPacketTap tap;
  std::string tapError;
  unsigned short port = sources.empty() || !o.latency ? 0 : sources[0]->ArrivalPort(tcp);
  bool tapping = port != 0 && tap.Start(tcp ? CPacketTap::kTcp : CPacketTap::kUdp, port, tapError);
  if (!tapping)
    r.latencyNote = sources.empty() || !o.latency ? "not measured" : tapError.empty() ? "no port" : tapError;

  // The window: the threads of this process other than the main one and the
  // tap are the sources' (each source runs one stream thread).
  const int mainTid = CurrentThreadId();
  const int tapTid = tapping ? tap.ThreadId() : -1;
  auto started = std::chrono::steady_clock::now();
  SleepUntil(started + std::chrono::seconds(o.warmup));

  auto notOurs = [&] { return OwnThreadCpuTimes(mainTid) + (tapTid > 0 ? OwnThreadCpuTimes(tapTid) : CpuTimes{}); };
  auto ffmpegCpu = [&] {
    CpuTimes t;
    for (auto& f : ffmpeg) t = t + ProcessCpuTimes(f->Pid());
    return t;
  };
  auto packets = [&] {
    long long t = 0;
    for (auto& s : sources) t += std::max(0LL, s->PacketsReceived());
    for (auto& f : floors) t += f->Packets();
    return t;
  };
  std::vector<int> tids, pids;
  for (int tid : OwnThreadIds()) {
    if (tid != mainTid && tid != tapTid) tids.push_back(tid);
  }
  for (auto& f : ffmpeg) {
    if (f->Pid() > 0) pids.push_back(f->Pid());
  }
  auto ffmpegWaits = [&] {
    long long w = 0;
    for (int pid : pids) w += ProcessWaits(pid);
    return w;
  };
  CSyscallCounter sourceCalls, ffmpegCalls;
  bool counting = false;
  if (o.syscalls) {
    counting = sourceCalls.Start(tids, true, o.window, o.work + "/syscalls_source_" + r.transport + ".txt") &&
               ffmpegCalls.Start(pids, false, o.window, o.work + "/syscalls_ffmpeg_" + r.transport + ".txt");
  }
  long long packets0 = packets();
  long long waits0 = OwnThreadWaits(tids), ffWaits0 = ffmpegWaits();
  CpuTimes self0 = SelfCpuTimes(), other0 = notOurs(), ff0 = ffmpegCpu();
  long long wall0 = WallNs();
  auto t0 = std::chrono::steady_clock::now();
  SleepUntil(t0 + std::chrono::seconds(o.window));
  CpuTimes self1 = SelfCpuTimes(), other1 = notOurs(), ff1 = ffmpegCpu();
  r.source.kernelDrops = UdpDropsOf(0);
  for (int pid : pids) r.ffmpeg.kernelDrops += UdpDropsOf(pid);
  r.source.waits = OwnThreadWaits(tids) - waits0;
  r.ffmpeg.waits = ffmpegWaits() - ffWaits0;
  long long wall1 = WallNs();
  r.windowSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.packets = packets() - packets0;
  r.source.cpu = (self1 - self0) - (other1 - other0);
  r.ffmpeg.cpu = ff1 - ff0;
  if (counting) {
    r.source.syscalls = sourceCalls.Finish();
    r.ffmpeg.syscalls = ffmpegCalls.Finish();
  }
  std::printf("  window closed; waiting for the clip to end...\n");
  std::fflush(stdout);

  auto deadline = started + std::chrono::seconds(expected / o.fps + 20);
  for (;;) {
    bool done = true;
    for (auto& s : stats) done = done && s->frames >= expected;
    for (auto& f : floors) done = done && f->Frames() >= expected;
    for (auto& f : ffmpeg) done = done && f->Wait(0);
    if (done || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // A second more for frames still on their way, then everything stops.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (auto& s : sources) s->Stop();
  for (auto& f : floors) f->Stop();
  tap.Stop();
  for (auto& s : stats) r.source.lost += std::max(0, expected - s->frames.load());
  for (auto& f : floors) r.source.lost += std::max(0, expected - f->Frames());

  for (int i = 0; i < n; ++i) {
    if (!ffmpeg[i]->Wait(0)) {
      ffmpeg[i]->Signal(SIGINT);
      ffmpeg[i]->Wait(5000);
    }
    int got = LastFfmpegFrameCount(logOf(i));
    r.ffmpeg.lost += std::max(0, expected - std::max(0, got));
  }

  if (tapping) {
    std::vector<double> latencies;
    size_t searchFrom = 0, inWindow = 0;
    for (auto& t : stats[0]->tails) {
      long long arrival;
      if (!tap.ArrivalOf(t.second.data(), t.second.size(), searchFrom, arrival)) continue;
      if (t.first < wall0 || t.first > wall1) continue;
      ++inWindow;
      latencies.push_back((t.first - arrival) / 1e6);
    }
    r.latencyMs = Summarise(latencies);
    r.latencyNote = "stream 1, " + std::to_string(inWindow) + " frames of the window matched";
  }
  return r;
}

void PrintSide(const PhaseResult& r, const char* side, const SideResult& s, double streamMinutes,
               double packetsPerStreamSecond) {
  double perPacket = s.syscalls >= 0 && r.packets > 0 ? static_cast<double>(s.syscalls) / r.packets : -1;
  double waitsPerPacket = r.packets > 0 ? static_cast<double>(s.waits) / r.packets : 0;
  std::printf("%-4s | %-6s | %7.2f %7.2f | %8.3f | %8.0f | ", r.transport.c_str(), side, s.cpu.user, s.cpu.sys,
              s.cpu.Total() / streamMinutes, packetsPerStreamSecond);
  if (perPacket >= 0) {
    std::printf("%8.2f | ", perPacket);
  } else {
    std::printf("%8s | ", "-");
  }
  std::printf("%8.3f | %6d %7lld", waitsPerPacket, s.lost, s.kernelDrops);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--syscalls") {
      o.syscalls = v != "0";
    } else if (k == "--latency") {
      o.latency = v != "0";
    } else if (k == "--floor") {
      o.floor = v != "0";
    } else if (!o.Take(k, v)) {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.streams < 1 || o.window < 1 || o.warmup < 0 || o.fps < 1) {
    std::fprintf(stderr, "streams, window and fps must be positive\n");
    return 2;
  }
  if (!o.PrepareClip()) return 1;
  int expected = ClipVideoFrames(o.clip);
  double bits = ClipBitRate(o.clip);
  std::printf("clip: %s, %d frames, %.1f Mbit/s\n", o.clip.c_str(), expected, bits / 1e6);
  if (expected <= 0) return 1;

  RTSPClient::setDefaultWaitMs(5000);
  CBenchProcess server;
  int port = FreeLoopbackPort();
  if (!server.Start(
          {"/usr/bin/python3", std::string(VIGIL_SOURCE_DIR) + "/vigil/tests/RTSPClient/tools/rtsp_test_server.py",
           "--port", std::to_string(port), "--mounts", "/file", "--file", o.clip},
          true, "", o.work + "/rtsp_bench_server.log") ||
      !server.ReadLineStartingWith("READY", 15000)) {
    std::fprintf(stderr, "the GStreamer RTSP server did not start (python3-gi, gir1.2-gst-rtsp-server-1.0)\n");
    return 1;
  }
  std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/file";

  std::vector<PhaseResult> results;
  for (const std::string& t : o.transports) {
    if (t != "udp" && t != "tcp") continue;
    results.push_back(RunPhase(o, url, t == "tcp", expected));
  }
  server.Signal(SIGTERM);
  server.Wait(5000);

  std::printf("\n%d streams x %d frames; steady-state window of %d s after %d s of warm-up\n", o.streams, expected,
              o.window, o.warmup);
  std::printf("%-4s | %-6s | %-15s | %-8s | %-8s | %-8s | %-8s | %-6s\n", "", "", "user s   sys s", "CPU s/sm",
              "pkt/s/st", "sysc/pkt", "wait/pkt", "lost  k-drops");
  for (const PhaseResult& r : results) {
    double streamMinutes = o.streams * r.windowSeconds / 60.0;
    double pps = r.windowSeconds > 0 ? r.packets / (o.streams * r.windowSeconds) : 0;
    PrintSide(r, o.floor ? "floor" : "source", r.source, streamMinutes, pps);
    std::printf(" | latency arrival->callback ms p50/p95/p99/max %.2f/%.2f/%.2f/%.2f (%s)\n", r.latencyMs.p50,
                r.latencyMs.p95, r.latencyMs.p99, r.latencyMs.max, r.latencyNote.c_str());
    PrintSide(r, "ffmpeg", r.ffmpeg, streamMinutes, pps);
    double ratio = r.ffmpeg.cpu.Total() > 0 ? r.source.cpu.Total() / r.ffmpeg.cpu.Total() : 0.0;
    std::printf(" | ratio source/ffmpeg %.3f\n", ratio);
    if (r.sourceFailed) std::printf("     %d sources failed to start\n", r.sourceFailed);
  }
  std::printf(
      "(CPU s/sm: processor seconds per stream-minute; pkt/s/st: RTP packets per stream-second, as the "
      "sources counted them; sysc/pkt: system calls per such packet; wait/pkt: times the receiving threads blocked, "
      "per packet; lost: "
      "frames of the whole clip; k-drops: datagrams the kernel dropped for want of "
      "socket buffer, from the start to the window's end)\n");
  return 0;
}
