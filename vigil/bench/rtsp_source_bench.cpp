// rtsp_source_bench: receives N concurrent H.264 streams (by default nine
// 1080p streams of about 8 Mbit/s) from the GStreamer RTSP server of the test
// tools with RTSP stream sources, over UDP and then over interleaved TCP, and
// the same streams with `ffmpeg -c copy -f null -` in the same run as the
// baseline. Reports processor seconds per stream-minute, frames lost and,
// for the sources, the latency from a frame's last packet arriving at the
// machine (kernel time stamp) to the frame callback.
//
// Usage: rtsp_source_bench [--streams N] [--seconds S] [--bitrate 8M]
//                          [--size 1920x1080] [--clip FILE] [--work DIR]
// The clip is made once with ffmpeg (noise over a test pattern, 25 frames per
// second, no B-frames) and kept in the work folder. Latency needs CAP_NET_RAW
// (root); without it only the latency column is missing. Build without the
// sanitizers for figures that mean something.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "PacketTap.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTSPClient.h"

namespace {

struct Options {
  int streams = 9;
  int seconds = 25;
  std::string bitrate = "8M";
  std::string size = "1920x1080";
  std::string clip;
  std::string work = ".";
};

constexpr size_t kTailBytes = 12;

// A source that lets the benchmark find its sockets.
class BenchSource : public CRTSPSourceImp {
 public:
  // The local port the stream's packets arrive at: the first RTP socket's
  // over UDP, the RTSP connection's over TCP; 0 when unknown.
  unsigned short ArrivalPort(bool tcp) const {
    int fd = -1;
    if (tcp) {
      if (m_ourClient != nullptr) fd = static_cast<RTSPClient*>(m_ourClient)->connection().inputSocket();
    } else if (m_session != nullptr) {
      MediaSubsessionIterator it(*m_session);
      if (MediaSubsession* sub = it.next()) fd = sub->rtpSocket() ? sub->rtpSocket()->socketNum() : -1;
    }
    if (fd < 0 || m_env == nullptr) return 0;
    Port port;
    return getSourcePort(*m_env, fd, port) ? port.num() : 0;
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
  // come with the parameter sets in front; their unit follows the last
  // start code.
  int type = data[4] & 0x1F;
  if (type == 7 || type == 8) {
    for (int i = length - 5; i >= 0; --i) {
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
        type = data[i + 4] & 0x1F;
        break;
      }
    }
  }
  if (type != 1 && type != 5) return;
  ++s->frames;
  if (s->keepTails && static_cast<size_t>(length) >= kTailBytes + 5) {
    long long now = WallNs();
    std::lock_guard<std::mutex> lock(s->lock);
    s->tails.emplace_back(now, std::vector<unsigned char>(data + length - kTailBytes, data + length));
  }
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int LastFfmpegFrameCount(const std::string& logFile) {
  std::ifstream in(logFile);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::regex re("frame= *([0-9]+)");
  int frames = -1;
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) frames = std::stoi((*it)[1]);
  return frames;
}

bool MakeClip(const Options& o, const std::string& clip) {
  if (std::ifstream(clip).good()) return true;
  std::printf("making %s (%s, %s, %d s)...\n", clip.c_str(), o.size.c_str(), o.bitrate.c_str(), o.seconds);
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + o.size +
                    ":rate=25 -vf noise=alls=12:allf=t -t " + std::to_string(o.seconds) +
                    " -c:v libx264 -preset veryfast -b:v " + o.bitrate + " -maxrate " + o.bitrate +
                    " -bufsize " + o.bitrate + " -g 50 -bf 0 -pix_fmt yuv420p " + clip;
  return std::system(cmd.c_str()) == 0;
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

struct PhaseResult {
  std::string transport;
  double sourceCpu = 0, ffmpegCpu = 0, tapCpu = 0;
  int sourceLost = 0, ffmpegLost = 0;
  int sourceFailed = 0;
  Percentiles latencyMs;
  std::string latencyNote;
};

PhaseResult RunPhase(const Options& o, const std::string& url, bool tcp, int expected) {
  PhaseResult r;
  r.transport = tcp ? "tcp" : "udp";
  const int n = o.streams;
  std::printf("%s: %d sources and %d ffmpeg receivers...\n", r.transport.c_str(), n, n);
  std::fflush(stdout);

  std::vector<std::unique_ptr<CBenchProcess>> ffmpeg;
  for (int i = 0; i < n; ++i) {
    ffmpeg.emplace_back(new CBenchProcess);
    ffmpeg.back()->Start({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-rtsp_transport", r.transport, "-i", url,
                          "-c", "copy", "-f", "null", "-"},
                         false, "/dev/null", o.work + "/ffmpeg_" + r.transport + "_" + std::to_string(i) + ".log");
  }

  std::vector<std::unique_ptr<StreamStats>> stats;
  std::vector<std::unique_ptr<BenchSource>> sources;
  double cpu0 = ProcessCpuSeconds();
  for (int i = 0; i < n; ++i) {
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
  unsigned short port = sources[0]->ArrivalPort(tcp);
  bool tapping = port != 0 && tap.Start(tcp ? CPacketTap::kTcp : CPacketTap::kUdp, port, tapError);
  if (!tapping) r.latencyNote = tapError.empty() ? "no port" : tapError;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds + 20);
  for (;;) {
    bool done = true;
    for (auto& s : stats) done = done && s->frames >= expected;
    for (auto& f : ffmpeg) done = done && f->Wait(0);
    if (done || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // A second more for frames still on their way, then everything stops.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (auto& s : sources) s->Stop();
  tap.Stop();
  r.tapCpu = tap.CaptureCpuSeconds();
  r.sourceCpu = ProcessCpuSeconds() - cpu0 - r.tapCpu;
  for (auto& s : stats) r.sourceLost += std::max(0, expected - s->frames.load());

  for (int i = 0; i < n; ++i) {
    if (!ffmpeg[i]->Wait(0)) {
      ffmpeg[i]->Signal(SIGINT);
      ffmpeg[i]->Wait(5000);
    }
    r.ffmpegCpu += ffmpeg[i]->Cpu();
    int got = LastFfmpegFrameCount(o.work + "/ffmpeg_" + r.transport + "_" + std::to_string(i) + ".log");
    r.ffmpegLost += std::max(0, expected - std::max(0, got));
  }

  if (tapping) {
    std::vector<double> latencies;
    size_t searchFrom = 0;
    for (auto& t : stats[0]->tails) {
      long long arrival;
      if (tap.ArrivalOf(t.second.data(), t.second.size(), searchFrom, arrival)) {
        latencies.push_back((t.first - arrival) / 1e6);
      }
    }
    r.latencyMs = Summarise(latencies);
    r.latencyNote = "stream 1 of " + std::to_string(n) + ", " + std::to_string(latencies.size()) + " of " +
                    std::to_string(stats[0]->tails.size()) + " frames matched";
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--streams") o.streams = std::stoi(v);
    else if (k == "--seconds") o.seconds = std::stoi(v);
    else if (k == "--bitrate") o.bitrate = v;
    else if (k == "--size") o.size = v;
    else if (k == "--clip") o.clip = v;
    else if (k == "--work") o.work = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.clip.empty()) o.clip = o.work + "/rtsp_bench_" + o.size + "_" + o.bitrate + "_" + std::to_string(o.seconds) + "s.mp4";
  if (!MakeClip(o, o.clip)) {
    std::fprintf(stderr, "cannot make the clip (ffmpeg with libx264 needed)\n");
    return 1;
  }
  int expected = std::atoi(Run("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                               "stream=nb_read_packets -of csv=p=0 " + o.clip).c_str());
  double bits = std::atof(Run("ffprobe -v error -select_streams v:0 -show_entries format=bit_rate -of csv=p=0 " +
                              o.clip).c_str());
  double minutes = expected / 25.0 / 60.0;
  std::printf("clip: %s, %d frames, %.1f Mbit/s\n", o.clip.c_str(), expected, bits / 1e6);

  RTSPClient::setDefaultWaitMs(5000);
  CBenchProcess server;
  int port = FreeLoopbackPort();
  if (!server.Start({"/usr/bin/python3", std::string(VIGIL_SOURCE_DIR) + "/vigil/tests/RTSPClient/tools/rtsp_test_server.py",
                     "--port", std::to_string(port), "--mounts", "/file", "--file", o.clip},
                    true, "", o.work + "/rtsp_bench_server.log") ||
      !server.ReadLineStartingWith("READY", 15000)) {
    std::fprintf(stderr, "the GStreamer RTSP server did not start (python3-gi, gir1.2-gst-rtsp-server-1.0)\n");
    return 1;
  }
  std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/file";

  std::vector<PhaseResult> results;
  results.push_back(RunPhase(o, url, false, expected));
  results.push_back(RunPhase(o, url, true, expected));
  server.Signal(SIGTERM);
  server.Wait(5000);

  const double streamMinutes = o.streams * minutes;
  std::printf("\n%d streams x %d frames (%.2f min each)\n", o.streams, expected, minutes);
  std::printf("%-4s | %-26s | %-26s | %-6s | %s\n", "", "CPU s per stream-minute", "frames lost (all streams)",
              "ratio", "source latency arrival->callback ms (p50/p95/p99/max)");
  for (const PhaseResult& r : results) {
    double ours = r.sourceCpu / streamMinutes, base = r.ffmpegCpu / streamMinutes;
    std::printf("%-4s | source %6.3f ffmpeg %6.3f | source %5d  ffmpeg %5d  | %6.2f | %.2f/%.2f/%.2f/%.2f (%s)\n",
                r.transport.c_str(), ours, base, r.sourceLost, r.ffmpegLost, base > 0 ? ours / base : 0.0,
                r.latencyMs.p50, r.latencyMs.p95, r.latencyMs.p99, r.latencyMs.max, r.latencyNote.c_str());
    if (r.sourceFailed) std::printf("     %d sources failed to start\n", r.sourceFailed);
    if (r.tapCpu > 0) std::printf("     (packet tap: %.3f CPU s, not counted)\n", r.tapCpu);
  }
  return 0;
}
