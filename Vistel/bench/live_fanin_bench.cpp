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
#include "LiveBenchRig.h"
#include "Vistel/live/LiveView.h"

namespace fs = std::filesystem;
namespace ck = clientkit;

namespace {

using livebench::SleepSeconds;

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

struct Phase {
  int channels = 0;
  double seconds = 0;
  CpuTimes ours;
  long long decoded = 0;
  long presents = 0;
  CpuTimes ffmpeg;
  long long ffmpegFrames = 0;
};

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

  livebench::CLiveBenchRig rig;
  if (!rig.Start(clip, o.cameras, o.work)) return 1;
  const ck::SQvspLoginInfo& info = rig.info;
  const int livePort = rig.livePort;
  const int* version = rig.version;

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
    livebench::RunFfmpegBaseline(clip, channels, o.warmup + o.window, o.work, p.ffmpeg, p.ffmpegFrames);
    results.push_back(p);
  }
  rig.Stop();

  std::printf(
      "\nchannels | ours: cpu s/s  ms/frame  frames/s  presents/s | ffmpeg -threads 1: cpu s/s  ms/frame | ratio per "
      "frame\n");
  for (const Phase& p : results) {
    const double oursPerFrame = p.decoded > 0 ? p.ours.Total() * 1000 / p.decoded : 0;
    const double ffPerFrame = p.ffmpegFrames > 0 ? p.ffmpeg.Total() * 1000 / p.ffmpegFrames : 0;
    std::printf("%8d | %12.2f %9.2f %9.1f %11.1f | %18.2f %9.2f | %6.2f\n", p.channels, p.ours.Total() / p.seconds,
                oursPerFrame, p.decoded / p.seconds, p.presents / p.seconds, p.ffmpeg.Total() / (o.warmup + o.window),
                ffPerFrame, ffPerFrame > 0 ? oursPerFrame / ffPerFrame : 0);
  }
  return 0;
}
