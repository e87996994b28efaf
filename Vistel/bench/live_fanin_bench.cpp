// live_fanin_bench: the live engine's fan-in against ffmpeg in the same
// run. The vigil daemon records --cameras fake Vivotek cameras of H.264
// (1920x1080 at 8 Mbit/s, 30 frames a second, by default) fed by the
// GStreamer RTSP server as the recorder benchmark feeds them; one CLiveView
// in this process opens 9, then 16, then 64 channels on them (a camera is
// opened more than once past the ninth), drawn in the 3x3, 4x4 and 8x8
// layouts of one 1920x1080 output (the software render target, offscreen).
// After a warm-up, a steady window measures this process's processor time
// against the frames its channels decoded and the seconds it displayed.
//
// The baseline: ffmpeg -threads 1 decoding the same clip to the null muxer,
// as many copies in parallel as the phase has channels, for the same
// window; its processor time against the frames it decoded.
//
// Usage: live_fanin_bench [--cameras 9] [--warmup 10] [--window 30]
//          [--phases 9,16,64] [--fps 30] [--size 1920x1080] [--bitrate 8M]
//          [--work DIR]
// Build without the sanitizers (-DVIGIL_CLIENT_BENCH=ON) for figures that
// mean something.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "BenchRecorder.h"
#include "Vistel/live/LiveView.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/net/ServerInfo.h"

namespace fs = std::filesystem;
namespace ck = clientkit;

namespace {

struct Options {
  int cameras = 9;
  int warmup = 10;
  int window = 30;
  std::vector<int> phases{9, 16, 64};
  int fps = 30;
  std::string size = "1920x1080";
  std::string bitrate = "8M";
  std::string work = ".";
};

// A window that takes every frame and keeps none.
class NullWindow : public ck::IRenderWindow {
 public:
  QSize ClientSize() const override { return QSize(1920, 1080); }
  void Present(const QImage&) override { ++presents; }
  std::atomic<long> presents{0};
};

// A login lasts as long as its connection: kept here as the text-session
// client would keep it.
class KeptSession : public ck::ITextSessionLink {
 public:
  ~KeptSession() override {
    if (socket > 0) ::close(socket);
  }
  bool IsRunning() const override { return false; }
  bool IsEnded() const override { return false; }
  void Close() override {}
  void Assign(ck::SOCKET s) override { socket = s; }
  void SetHasTextSession(int) override {}
  BOOL Create() override { return TRUE; }
  void LogoutAndClose() override {}
  ck::SOCKET socket = 0;
};

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

int FreePort() {
  for (int port = 20000 + getpid() % 20000;; ++port) {
    std::string probe = RunOutput("ss -ltn 'sport = :" + std::to_string(port) + "' | tail -n +2");
    if (probe.empty()) return port;
  }
}

struct Phase {
  int channels = 0;
  double seconds = 0;
  CpuTimes ours;
  long long decoded = 0;
  long presents = 0;
  CpuTimes ffmpeg;
  long long ffmpegFrames = 0;
};

// ffmpeg decoding the clip n times in parallel for window seconds.
void RunBaseline(const Options& o, const std::string& clip, int n, Phase& p) {
  std::vector<std::unique_ptr<CBenchProcess>> runs;
  const std::string dir = o.work + "/ffmpeg_null";
  fs::create_directories(dir);
  auto logOf = [&](int i) { return dir + "/run_" + std::to_string(n) + "_" + std::to_string(i) + ".log"; };
  for (int i = 0; i < n; ++i) {
    runs.emplace_back(new CBenchProcess);
    runs.back()->Start({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-threads", "1", "-re", "-i", clip, "-threads",
                        "1", "-t", std::to_string(o.warmup + o.window), "-f", "null", "-"},
                       false, "/dev/null", logOf(i));
  }
  // Whole runs: processor time and frames of each, once ended. -re paces
  // the input at the clip's rate, as the cameras feed the recorder.
  for (int i = 0; i < n; ++i) {
    runs[static_cast<size_t>(i)]->Wait((o.warmup + o.window + 60) * 1000);
    p.ffmpeg = p.ffmpeg + CpuTimes{runs[static_cast<size_t>(i)]->Cpu(), 0};
    p.ffmpegFrames += std::max(0, LastFfmpegFrameCount(logOf(i)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--cameras") o.cameras = std::stoi(v);
    else if (k == "--warmup") o.warmup = std::stoi(v);
    else if (k == "--window") o.window = std::stoi(v);
    else if (k == "--fps") o.fps = std::stoi(v);
    else if (k == "--size") o.size = v;
    else if (k == "--bitrate") o.bitrate = v;
    else if (k == "--work") o.work = v;
    else if (k == "--phases") {
      o.phases.clear();
      std::stringstream list(v);
      for (std::string t; std::getline(list, t, ',');) o.phases.push_back(std::stoi(t));
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qargc = 1;
  char qname[] = "live_fanin_bench";
  char* qargv[] = {qname, nullptr};
  QGuiApplication app(qargc, qargv);
  fs::create_directories(o.work);
  o.work = fs::canonical(o.work).string();

  BenchClipSpec spec;
  spec.size = o.size;
  spec.bitrate = o.bitrate;
  spec.fps = o.fps;
  spec.seconds = static_cast<int>(o.phases.size()) * (o.warmup + o.window + 15) + 30;
  const std::string clip = spec.PathIn(o.work);
  std::printf("clip %s...\n", clip.c_str());
  std::fflush(stdout);
  if (!MakeBenchClip(spec, clip)) return 1;

  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, clip, o.cameras, o.work)) return 1;
  const std::string root = MakeBenchRoot(VIGIL_SOURCE_DIR, o.work + "/fanin_root", feed.ports, 1);
  if (root.empty()) return 1;
  const int livePort = FreePort();
  WriteText(root + "/etc/nvr/liveserver.ini", "[LiveServer]\nPort=" + std::to_string(livePort) +
                                                  "\nMaxConn=128\nMaxConnPerPeer=128\n[PlaybackServer]\nPort=" +
                                                  std::to_string(FreePort() + 1) + "\nMaxUser=4\n");
  WriteText(root + "/etc/nvr/access", "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n");
  std::string hash = RunOutput("openssl passwd -6 -salt vigilsalt secret");
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  WriteText(root + "/etc/shadow", "viewer:" + hash + ":19000:0:99999:7:::\n");
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(0x58000000 + (getpid() % 0x100000) * 16).c_str(), 1);
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);
  const std::string cwd = fs::current_path().string();
  fs::current_path(root + "/mnt/HD/HD_a2");
  CBenchProcess daemon;
  const bool started =
      daemon.Start({VIGIL_DAEMON}, false, o.work + "/fanin_daemon.log", o.work + "/fanin_daemon.err");
  fs::current_path(cwd);
  if (!started) return 1;

  ck::CQVSPClient login;
  login.SetPort(livePort);
  ck::SQvspLoginInfo info;
  KeptSession text;
  int rc = -1;
  for (int i = 0; i < 100 && rc != 0; ++i) {
    SleepSeconds(0.2);
    info = ck::SQvspLoginInfo();
    rc = login.UserLogin("qvsp://127.0.0.1/", "viewer", "secret", info, &text);
  }
  if (rc != 0 || static_cast<int>(info.vCameraIDs.size()) < o.cameras) {
    std::fprintf(stderr, "no login (%d) or too few cameras\n", rc);
    daemon.Signal(SIGINT);
    daemon.Wait(20000);
    feed.Stop();
    return 1;
  }
  ck::CServerInfo server;
  server.SetServerInfo(info.szServerType.c_str(), info.szVersion.c_str());
  const int version[4] = {server.Number(0), server.Number(1), server.Number(2), server.Number(3)};
  // The cameras' streams must be up before the first phase.
  SleepSeconds(8);

  std::vector<Phase> results;
  for (int channels : o.phases) {
    Phase p;
    p.channels = channels;
    std::printf("%d channels: opening, %d s warm-up, %d s window...\n", channels, o.warmup, o.window);
    std::fflush(stdout);
    {
      NullWindow win;
      vistel::CLiveView e;
      e.Initialize(1);
      e.Start();
      e.SetDisplayWindow(&win, 0, 0, 0);
      vistel::CViewMgr* v = e.GetViewMgr(0);
      v->SetLayoutIndex(channels <= 9 ? 3 : channels <= 16 ? 6 : 10);
      for (int ch = 0; ch < channels; ++ch) {
        const int cam = ch % o.cameras;
        // One view per channel: the camera key is the channel, so that
        // every pane shows its own channel.
        auto* g = new vistel::GridInfo;
        g->CameraKey = ch;
        g->ServerKey = 1;
        v->NotifyVirtualCamera(g);
        v->AssignCameraToPane(v->GetLayoutIndex(), ch, ch);
        v->SetCameraEntry(1, ch, ch);
        e.SetServerInfo(ch, info.szServerType, version);
        const std::string url =
            "qvsp://127.0.0.1/live#" + std::to_string(info.vCameraIDs[static_cast<size_t>(cam)]) + "_Original";
        const int opened = e.Connect(static_cast<int>(info.dwUserSession), ch, url.c_str(), livePort, 0, 0, 0, 1);
        if (opened != 0) std::printf("  channel %d (%s): not opened (%d)\n", ch, url.c_str(), opened);
      }
      SleepSeconds(o.warmup);
      long long f0 = 0;
      for (int ch = 0; ch < channels; ++ch) f0 += e.FrameCount(ch);
      const long p0 = win.presents;
      const CpuTimes c0 = SelfCpuTimes();
      const auto t0 = std::chrono::steady_clock::now();
      SleepSeconds(o.window);
      const CpuTimes c1 = SelfCpuTimes();
      p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      long long f1 = 0;
      for (int ch = 0; ch < channels; ++ch) f1 += e.FrameCount(ch);
      p.ours = c1 - c0;
      p.decoded = f1 - f0;
      p.presents = win.presents - p0;
      e.Uninitialize();
    }
    RunBaseline(o, clip, channels, p);
    results.push_back(p);
  }
  daemon.Signal(SIGINT);
  daemon.Wait(30000);
  feed.Stop();

  std::printf("\nchannels | ours: cpu s/s  ms/frame  frames/s  presents/s | ffmpeg -threads 1: cpu s/s  ms/frame | ratio per frame\n");
  for (const Phase& p : results) {
    const double oursPerFrame = p.decoded > 0 ? p.ours.Total() * 1000 / p.decoded : 0;
    const double ffPerFrame = p.ffmpegFrames > 0 ? p.ffmpeg.Total() * 1000 / p.ffmpegFrames : 0;
    std::printf("%8d | %12.2f %9.2f %9.1f %11.1f | %18.2f %9.2f | %6.2f\n", p.channels, p.ours.Total() / p.seconds,
                oursPerFrame, p.decoded / p.seconds, p.presents / p.seconds,
                p.ffmpeg.Total() / (o.warmup + o.window), ffPerFrame,
                ffPerFrame > 0 ? oursPerFrame / ffPerFrame : 0);
  }
  return 0;
}
