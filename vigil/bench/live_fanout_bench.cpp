// live_fanout_bench: the live server's fan-out against the GStreamer RTSP
// server in the same run. Nine cameras (by default) of H.264 at 8 Mbit/s,
// 25 frames a second with a key frame every second, each watched by 64
// viewers:
//   - our side: a CQVSPServer in a process of its own, its pool fed with the
//     clip's frames at the cameras' pace (PutPacket, as the frame path
//     does), the viewers QVSP 2.0 streams that answer every packet as the
//     live-view client does;
//   - the baseline: live_rtsp_server.py, the GStreamer RTSP server with one
//     shared media factory per camera fed the same frames at the same pace
//     through appsrc, the viewers RTSP clients over interleaved TCP.
// The viewers of each side run in a process of their own (CLiveViewers).
// Every frame carries a stamp of the wall time it was fed (FrameStamp), so
// each viewer's lag is measured from feeding to the frame's last byte.
//
// After every viewer is open and a warm-up, a steady window of --window
// seconds is measured: each server process's CPU seconds (user, system),
// its resident memory at the window's end (and its peak), the viewers' lag
// over the frames fed in the window (p50, p99 over all frames, the worst
// viewer's p99 and maximum), and frames delivered against fed (fed x
// viewers of the camera). The machine's load over the window is reported
// too: other work on the machine weighs on both sides alike.
//
// Usage: live_fanout_bench [--cameras 9] [--viewers 64] [--warmup 15]
//          [--window 60] [--fps 25] [--gop 25] [--bitrate 8M]
//          [--size 1920x1080] [--sides qvsp,rtsp] [--threads 4]
//          [--perf-seconds 0] [--work DIR]
// --perf-seconds N records each server in turn with `perf record -g` for N
// seconds after the window (so the recording weighs on no figure) into
// DIR/perf_qvsp.data and DIR/perf_rtsp.data. Build without the sanitizers for figures that mean
// something.
//
// The program is also its own server and viewer processes
// (--role qvsp-server, --role viewers), which the run starts itself.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "FrameStamp.h"
#include "H264Frames.h"
#include "LiveViewers.h"
#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "core/UserList.h"
#include "formats/ZyloHeader.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamInfoFamily.h"
#include "daemon/IPCamMonitor.h"
#include "servers/QVSPServer.h"

namespace {

typedef std::map<std::string, std::string> Args;

std::string Arg(const Args& a, const std::string& key, const std::string& def) {
  auto it = a.find(key);
  return it == a.end() ? def : it->second;
}
int IntArg(const Args& a, const std::string& key, int def) { return std::stoi(Arg(a, key, std::to_string(def))); }

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// ---- The server process of our side -----------------------------------------

// Feeds every camera's frames at the cameras' pace, the cameras spread over
// one frame period as real ones are, until stop. Both sides keep this
// schedule (live_rtsp_server.py has its own copy).
template <typename PutFrame>
void FeedLoop(const std::vector<H264Frame>& frames, int cameras, int fps, const std::atomic<bool>& stop, PutFrame put) {
  const auto period = std::chrono::nanoseconds(1000000000LL / fps);
  const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  std::vector<uint32_t> next(static_cast<size_t>(cameras), 0);
  auto due = [&](int c) { return start + period * next[static_cast<size_t>(c)] + period * c / cameras; };
  while (!stop) {
    int c = 0;
    for (int i = 1; i < cameras; ++i) {
      if (due(i) < due(c)) c = i;
    }
    std::this_thread::sleep_until(due(c));
    const uint32_t k = next[static_cast<size_t>(c)]++;
    put(c, k, frames[k % frames.size()]);
  }
}

int RunQvspServer(const Args& a) {
  const std::string root = Arg(a, "--root", "");
  const int cameras = IntArg(a, "--cameras", 9);
  const int fps = IntArg(a, "--fps", 25);
  std::vector<H264Frame> frames;
  if (root.empty() || !ReadFramesFile(Arg(a, "--frames", ""), &frames)) {
    std::fprintf(stderr, "qvsp-server: --root and a frames file are needed\n");
    return 2;
  }
  setenv("VIGIL_ROOT", root.c_str(), 1);
  mkdir(root.c_str(), 0755);
  mkdir((root + "/etc").c_str(), 0755);
  mkdir((root + "/etc/nvr").c_str(), 0755);
  std::ofstream(root + "/etc/nvr/access") << "viewer;1,2,3,4,5,6,7,8,9;;1;0\n";
  if (!g_UserList.LoadSetting("access")) {
    std::fprintf(stderr, "qvsp-server: the access file cannot be read\n");
    return 1;
  }
  // The daemon's status table and an empty camera monitor, as the live
  // server finds them in the daemon.
  g_systemInfo = new NVRStatusInfo;
  g_pIPCamMonitor = new CIPCamMonitor;
  ConnectCameraMonitor();
  CQVSPServer* server = new CQVSPServer;
  g_pQvspServer = server;
  ConnectFramePath();
  const int port = FreeLoopbackPort();
  server->SetPort(port);
  server->SetMaxConn(IntArg(a, "--max-conn", 600));
  if (!server->Start()) return 1;
  const DWORD session = server->CreateUserSession("viewer");

  CLivePacketPool* pool = server->GetLiveSource(kLiveSourceOriginal);
  ZyloFileHeaderExt header = ZyloDefaultFileHeader();
  memcpy(header.tag, "H264", 4);
  header.width = static_cast<WORD>(IntArg(a, "--width", 1920));
  header.height = static_cast<WORD>(IntArg(a, "--height", 1080));
  header.frame_rate = static_cast<WORD>(fps);
  for (int c = 0; c < cameras; ++c) pool->PutHeader(c, reinterpret_cast<BYTE*>(&header), sizeof(header));

  FILE* fedLog = std::fopen(Arg(a, "--fed-log", "/dev/null").c_str(), "w");
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::string payload;
    FeedLoop(frames, cameras, fps, stop, [&](int c, uint32_t k, const H264Frame& f) {
      FrameStamp stamp;
      stamp.camera = c;
      stamp.frame = k;
      stamp.fedNs = WallNs();
      payload.assign(f.bytes, 0, f.pictureOffset);
      payload += MakeStampUnit(stamp);
      payload.append(f.bytes, f.pictureOffset, std::string::npos);
      ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(f.key ? kPACKET_TYPE_I : kPACKET_TYPE_P),
                         k == 0 ? 0u : static_cast<DWORD>(1000 / fps), static_cast<DWORD>(payload.size())};
      pool->PutPacket(c, reinterpret_cast<BYTE*>(&h), sizeof(h), reinterpret_cast<BYTE*>(&payload[0]),
                      static_cast<int>(payload.size()), FALSE, kRECORDING_STATUS_NONE);
      std::fprintf(fedLog, "%d %u %lld\n", c, k, stamp.fedNs);
    });
  });
  std::printf("READY %d %u\n", port, static_cast<unsigned>(session));
  std::fflush(stdout);
  // Runs until the standard input closes.
  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
  stop = true;
  feeder.join();
  std::fclose(fedLog);
  server->KillAll();
  g_pQvspServer = nullptr;
  ConnectFramePath();
  delete server;
  return 0;
}

// ---- The viewer processes ------------------------------------------------------

int RunViewers(const Args& a) {
  CLiveViewers::Options o;
  o.protocol = Arg(a, "--protocol", "qvsp") == "rtsp" ? CLiveViewers::kRtsp : CLiveViewers::kQvsp;
  o.port = IntArg(a, "--port", 0);
  o.userSession = std::stoul(Arg(a, "--session", "0"));
  o.cameras = IntArg(a, "--cameras", 9);
  o.viewersPerCamera = IntArg(a, "--viewers", 64);
  o.threads = IntArg(a, "--threads", 4);
  CLiveViewers viewers(o);
  viewers.Start();
  std::printf("OPENED %d\n", viewers.WaitOpened());
  std::fflush(stdout);
  // "WINDOW <from ns> <to ns>" comes before the standard input closes.
  long long from = 0, to = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word;
    if (in >> word && word == "WINDOW") in >> from >> to;
  }
  viewers.Stop();
  const CLiveViewers::Summary s = viewers.Summarise(from, to);
  std::printf("SUMMARY %lld %.3f %.3f %.3f %d %.3f %.3f %lld %d %d", s.frames, s.p50Ms, s.p99Ms, s.maxMs, s.worstViewer,
              s.worstP99Ms, s.worstMaxMs, s.worstFrames, s.failed, s.dropped);
  for (long long n : s.perCamera) std::printf(" %lld", n);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

// ---- The run -------------------------------------------------------------------

// Busy and total jiffies of the whole machine.
std::pair<long long, long long> MachineJiffies() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  long long v[10] = {0};
  in >> cpu;
  long long total = 0;
  for (int i = 0; i < 10 && in >> v[i]; ++i) total += v[i];
  const long long idle = v[3] + v[4];
  return {total - idle, total};
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

struct Side {
  std::string name;
  CBenchProcess server, viewers;
  std::string fedLog;
  int port = 0;
  std::string session = "0";
  CpuTimes serverCpu, viewersCpu;
  long long serverWaits = 0;  // times the server's threads blocked in the window
  long long rssKb = 0, peakKb = 0;
  std::vector<long long> fed;  // frames fed in the window, per camera
  std::string summary;
  bool ok = false;
};

std::vector<long long> CountFed(const std::string& log, int cameras, long long from, long long to) {
  std::vector<long long> fed(static_cast<size_t>(cameras), 0);
  std::ifstream in(log);
  int c;
  unsigned k;
  long long ns;
  while (in >> c >> k >> ns) {
    if (c >= 0 && c < cameras && ns >= from && ns < to) ++fed[static_cast<size_t>(c)];
  }
  return fed;
}

void PrintSide(const Side& s, int viewersPerCamera, double window) {
  std::istringstream in(s.summary);
  std::string word;
  long long frames = 0, worstFrames = 0;
  double p50 = 0, p99 = 0, max = 0, worstP99 = 0, worstMax = 0;
  int worst = -1, failed = 0, dropped = 0;
  in >> word >> frames >> p50 >> p99 >> max >> worst >> worstP99 >> worstMax >> worstFrames >> failed >> dropped;
  long long fed = 0;
  for (long long f : s.fed) fed += f;
  const long long expected = fed * viewersPerCamera;
  std::printf(
      "%-5s | %7.2f %7.2f %7.2f | %7.1f %7.1f | %7.1f %7.1f %8.1f | %6d %7.1f %8.1f | %8lld / %8lld = %6.2f%% | "
      "%d/%d\n",
      s.name.c_str(), s.serverCpu.user, s.serverCpu.sys, s.serverCpu.Total() / window, s.rssKb / 1024.0,
      s.peakKb / 1024.0, p50, p99, max, worst, worstP99, worstMax, frames, expected,
      expected ? 100.0 * frames / expected : 0.0, failed, dropped);
}

int RunBench(const Args& a) {
  const int cameras = IntArg(a, "--cameras", 9);
  const int viewersPerCamera = IntArg(a, "--viewers", 64);
  const int warmup = IntArg(a, "--warmup", 15);
  const int window = IntArg(a, "--window", 60);
  const int threads = IntArg(a, "--threads", 4);
  const int perfSeconds = IntArg(a, "--perf-seconds", 0);
  const std::string work = Arg(a, "--work", ".");
  ClipSpec clip;
  clip.size = Arg(a, "--size", clip.size);
  clip.bitrate = Arg(a, "--bitrate", clip.bitrate);
  clip.fps = IntArg(a, "--fps", clip.fps);
  clip.gop = IntArg(a, "--gop", clip.gop);
  if (cameras < 1 || cameras > 9 || viewersPerCamera < 1 || window < 1 || warmup < 0 || clip.fps < 1) {
    std::fprintf(stderr, "cameras 1-9, viewers, window and fps positive\n");
    return 2;
  }
  std::vector<std::string> sideNames;
  {
    std::stringstream list(Arg(a, "--sides", "qvsp,rtsp"));
    for (std::string s; std::getline(list, s, ',');) {
      if (s == "qvsp" || s == "rtsp") sideNames.push_back(s);
    }
  }
  mkdir(work.c_str(), 0755);
  const std::string framesFile = work + "/live_" + clip.size + "_" + clip.bitrate + "_" + std::to_string(clip.fps) +
                                 "fps_g" + std::to_string(clip.gop) + ".frames";
  std::vector<H264Frame> frames;
  if (!MakeFramesFile(clip, framesFile) || !ReadFramesFile(framesFile, &frames)) {
    std::fprintf(stderr, "cannot make the clip (ffmpeg with libx264 needed)\n");
    return 1;
  }
  long long bytes = 0;
  for (const H264Frame& f : frames) bytes += static_cast<long long>(f.bytes.size());
  std::printf("clip: %zu frames, %.2f Mbit/s; %d cameras x %d viewers per side\n", frames.size(),
              bytes * 8.0 * clip.fps / frames.size() / 1e6, cameras, viewersPerCamera);

  // Many sockets per process.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const size_t slash = clip.size.find('x');
  std::vector<std::unique_ptr<Side>> sides;
  for (const std::string& name : sideNames) {
    sides.emplace_back(new Side);
    Side& s = *sides.back();
    s.name = name;
    s.fedLog = work + "/fed_" + name + ".txt";
    std::string ready;
    if (name == "qvsp") {
      s.ok = s.server.Start({SelfPath(), "--role", "qvsp-server", "--frames", framesFile, "--cameras",
                             std::to_string(cameras), "--fps", std::to_string(clip.fps), "--root", work + "/qvsp_root",
                             "--fed-log", s.fedLog, "--max-conn", std::to_string(cameras * viewersPerCamera + 16),
                             "--width", clip.size.substr(0, slash), "--height", clip.size.substr(slash + 1)},
                            true, "", work + "/qvsp_server.log") &&
             s.server.ReadLineStartingWith("READY", 15000, &ready);
      if (s.ok) {
        std::istringstream in(ready);
        std::string w;
        in >> w >> s.port >> s.session;
      }
    } else {
      s.port = FreeLoopbackPort();
      s.ok = s.server.Start({"/usr/bin/python3", std::string(VIGIL_SOURCE_DIR) + "/vigil/bench/live_rtsp_server.py",
                             "--port", std::to_string(s.port), "--frames", framesFile, "--cameras",
                             std::to_string(cameras), "--fps", std::to_string(clip.fps), "--fed-log", s.fedLog},
                            true, "", work + "/rtsp_server.log") &&
             s.server.ReadLineStartingWith("READY", 15000);
    }
    if (!s.ok) {
      std::fprintf(stderr, "the %s server did not start (see %s/%s_server.log)\n", name.c_str(), work.c_str(),
                   name.c_str());
      return 1;
    }
  }
  for (auto& sp : sides) {
    Side& s = *sp;
    s.ok = s.viewers.Start({SelfPath(), "--role", "viewers", "--protocol", s.name, "--port", std::to_string(s.port),
                            "--session", s.session, "--cameras", std::to_string(cameras), "--viewers",
                            std::to_string(viewersPerCamera), "--threads", std::to_string(threads)},
                           true, "", work + "/" + s.name + "_viewers.log");
  }
  for (auto& sp : sides) {
    std::string opened;
    sp->ok = sp->ok && sp->viewers.ReadLineStartingWith("OPENED", 180000, &opened);
    std::printf("%s: %d viewers open (%s)\n", sp->name.c_str(), cameras * viewersPerCamera,
                sp->ok ? opened.c_str() : "viewers did not report");
  }
  std::printf("warm-up %d s, window %d s...\n", warmup, window);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(warmup));

  const std::string load0 = LoadAverage();
  const auto jiffies0 = MachineJiffies();
  std::vector<CpuTimes> server0, viewers0;
  for (auto& s : sides) s->serverWaits = ProcessWaits(s->server.Pid());
  for (auto& s : sides) {
    server0.push_back(ProcessCpuTimes(s->server.Pid()));
    viewers0.push_back(ProcessCpuTimes(s->viewers.Pid()));
  }
  const long long from = WallNs();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(t0 + std::chrono::seconds(window));
  const long long to = WallNs();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (size_t i = 0; i < sides.size(); ++i) {
    Side& s = *sides[i];
    s.serverCpu = ProcessCpuTimes(s.server.Pid()) - server0[i];
    s.viewersCpu = ProcessCpuTimes(s.viewers.Pid()) - viewers0[i];
    s.serverWaits = ProcessWaits(s.server.Pid()) - s.serverWaits;
    s.rssKb = ProcessStatusKb(s.server.Pid(), "VmRSS");
    s.peakKb = ProcessStatusKb(s.server.Pid(), "VmHWM");
  }
  const auto jiffies1 = MachineJiffies();
  const std::string load1 = LoadAverage();

  for (auto& s : sides) {
    if (perfSeconds <= 0) continue;
    std::printf("perf record of the %s server, %d s...\n", s->name.c_str(), perfSeconds);
    std::fflush(stdout);
    CBenchProcess perf;
    perf.Start({"/usr/bin/perf", "record", "-F", "999", "-g", "-p", std::to_string(s->server.Pid()), "-o",
                work + "/perf_" + s->name + ".data", "--", "/bin/sleep", std::to_string(perfSeconds)},
               false, "/dev/null", work + "/perf_" + s->name + ".log");
    perf.Wait((perfSeconds + 60) * 1000);
  }
  // Frames fed near the window's end are still on their way.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (auto& s : sides) {
    s->viewers.WriteInput("WINDOW " + std::to_string(from) + " " + std::to_string(to) + "\n");
    s->viewers.CloseInput();
  }
  for (auto& s : sides) {
    if (!s->viewers.ReadLineStartingWith("SUMMARY", 60000, &s->summary)) s->summary = "SUMMARY";
    s->viewers.Wait(10000);
  }
  for (auto& s : sides) {
    s->server.CloseInput();
    if (!s->server.Wait(20000)) {
      s->server.Signal(SIGKILL);
      s->server.Wait(5000);
    }
    s->fed = CountFed(s->fedLog, cameras, from, to);
  }

  const double busy = static_cast<double>(jiffies1.first - jiffies0.first);
  const double total = static_cast<double>(jiffies1.second - jiffies0.second);
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  std::printf("\n%d cameras x %d viewers, %.1f s window after %d s of warm-up\n", cameras, viewersPerCamera, seconds,
              warmup);
  std::printf("machine: %.2f of %ld cores busy over the window (all processes), load average %s -> %s\n",
              total > 0 ? busy / total * cores : 0.0, cores, load0.c_str(), load1.c_str());
  std::printf("%-5s | %-23s | %-15s | %-24s | %-23s | %-38s | %s\n", "", "server CPU: user  sys  cores",
              "RSS MiB now peak", "lag ms: p50  p99  max", "worst viewer: # p99 max",
              "frames delivered / fed x viewers", "not opened/dropped");
  for (auto& s : sides) PrintSide(*s, viewersPerCamera, seconds);
  for (auto& s : sides) {
    std::istringstream in(s->summary);
    std::string word;
    long long frames = 0;
    in >> word >> frames;
    std::printf(
        "%s: the server's threads blocked %lld times (%.2f per frame delivered, %.1f us of server CPU per "
        "frame delivered); the viewers' process used %.2f CPU s (user %.2f, sys %.2f)\n",
        s->name.c_str(), s->serverWaits, frames ? static_cast<double>(s->serverWaits) / frames : 0.0,
        frames ? s->serverCpu.Total() * 1e6 / frames : 0.0, s->viewersCpu.Total(), s->viewersCpu.user,
        s->viewersCpu.sys);
  }
  if (sides.size() == 2 && sides[1]->serverCpu.Total() > 0) {
    std::printf("CPU ratio %s/%s: %.3f\n", sides[0]->name.c_str(), sides[1]->name.c_str(),
                sides[0]->serverCpu.Total() / sides[1]->serverCpu.Total());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As every role of vigil does at its start.
  InstallShippedFamilies();
  signal(SIGPIPE, SIG_IGN);
  Args a;
  for (int i = 1; i + 1 < argc; i += 2) a[argv[i]] = argv[i + 1];
  if (argc % 2 == 0) {
    std::fprintf(stderr, "options come in pairs: --name value\n");
    return 2;
  }
  const std::string role = Arg(a, "--role", "bench");
  if (role == "qvsp-server") return RunQvspServer(a);
  if (role == "viewers") return RunViewers(a);
  return RunBench(a);
}
