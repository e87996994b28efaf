// viewer_overlay_bench: what the viewer's overlays cost. The vigil daemon
// records --cameras fake Vivotek cameras fed one clip; one live engine in
// this process opens 16, then 64 channels on them (a camera opened more
// than once past the first ones) in the 4x4 and 8x8 layouts of the
// viewer's pane window (1920x1080, offscreen). Every pane carries all the
// overlays: OSD date, time, camera name and bit rate, a recording icon, an
// event text, the selected pane's frame and the digital zoom label, the
// scene gathered every 33 ms as the viewer's tick does.
//
// After a warm-up, the steady window alternates slices with the overlays
// off and on, so both see the same machine; per state it measures this
// process's processor time per pane-second, the frames short of the
// streams' rate, and per drawn frame the overlay's time on the render
// thread (its thread processor time: median and 99th percentile).
//
// The baseline: ffmpeg -threads 1 -re decoding the clip to the null muxer,
// one copy per channel, for the same span.
//
// Usage: viewer_overlay_bench [--cameras 4] [--warmup 10] [--window 40]
//          [--slices 4] [--phases 16,64] [--fps 15] [--size 640x360]
//          [--bitrate 1M] [--work DIR]
// Build without the sanitizers (-DVIGIL_CLIENT_BENCH=ON) for figures that
// mean something.
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "BenchClip.h"
#include "LiveBenchRig.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/QvScreenWnd.h"

namespace fs = std::filesystem;
namespace ck = clientkit;
using livebench::SleepSeconds;

namespace {

struct Options {
  int cameras = 4;
  int warmup = 10;
  int window = 40;
  int slices = 4;
  std::vector<int> phases{16, 64};
  int fps = 15;
  std::string size = "640x360";
  std::string bitrate = "1M";
  std::string work = ".";
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The pane window's overlay callback, timed, and skipped while off.
struct TimedOverlay {
  vistel::CQvScreenWnd* wnd = nullptr;
  std::atomic<bool> on{false};
  std::mutex lock;
  std::vector<double> ms;  // thread processor ms of each drawn frame
  static void Draw(int monitor, ck::CSoftDevice* device, BOOL first, void* user) {
    auto* self = static_cast<TimedOverlay*>(user);
    if (!self->on.load()) return;
    const double t0 = ThreadCpuMs();
    vistel::CQvScreenWnd::OverlayCallback(monitor, device, first, self->wnd);
    const double t1 = ThreadCpuMs();
    std::lock_guard<std::mutex> hold(self->lock);
    self->ms.push_back(t1 - t0);
  }
  std::vector<double> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<double> out;
    out.swap(ms);
    return out;
  }
};

struct State {
  double seconds = 0;
  CpuTimes cpu;
  long long decoded = 0;
  long presents = 0;
  double sceneMs = 0;  // UI thread: gathering the scenes
  std::vector<double> overlayMs;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

struct Phase {
  int channels = 0;
  State off, on;
  CpuTimes ffmpeg;
  long long ffmpegFrames = 0;
};

// One slice of the steady window: overlays as given, the scene refreshed
// every 33 ms while they are on.
void RunSlice(vistel::CLiveView& e, vistel::CQvScreenWnd& wnd, TimedOverlay& overlay, int channels, double seconds,
              State& s) {
  overlay.Take();
  long long f0 = 0;
  for (int ch = 0; ch < channels; ++ch) f0 += e.FrameCount(ch);
  const int p0 = wnd.PresentedFrames();
  const CpuTimes c0 = SelfCpuTimes();
  const auto t0 = std::chrono::steady_clock::now();
  const auto end = t0 + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (overlay.on) {
      const double a = ThreadCpuMs();
      wnd.RefreshScene();
      s.sceneMs += ThreadCpuMs() - a;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  const CpuTimes c1 = SelfCpuTimes();
  s.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  long long f1 = 0;
  for (int ch = 0; ch < channels; ++ch) f1 += e.FrameCount(ch);
  s.cpu = s.cpu + (c1 - c0);
  s.decoded += f1 - f0;
  s.presents += wnd.PresentedFrames() - p0;
  // A draw that began just before the overlays went off is not counted.
  const std::vector<double> ms = overlay.Take();
  if (overlay.on) s.overlayMs.insert(s.overlayMs.end(), ms.begin(), ms.end());
}

void Report(const Options& o, const std::vector<Phase>& results) {
  std::printf(
      "\npanes overlays | cpu s/s  cpu ms per pane-s  frames/s  dropped/s (%%)  draws/s | overlay ms/draw "
      "median  99th | scene ms/s\n");
  for (const Phase& p : results) {
    for (const State* s : {&p.off, &p.on}) {
      const double expected = static_cast<double>(p.channels) * o.fps * s->seconds;
      const double dropped = std::max(0.0, expected - static_cast<double>(s->decoded));
      std::printf("%5d %8s | %8.2f %17.2f %9.1f %9.1f (%4.1f) %8.1f | %13.3f %6.3f | %10.2f\n", p.channels,
                  s == &p.on ? "on" : "off", s->cpu.Total() / s->seconds,
                  s->cpu.Total() * 1000 / (p.channels * s->seconds), s->decoded / s->seconds, dropped / s->seconds,
                  expected > 0 ? dropped * 100 / expected : 0, s->presents / s->seconds, Percentile(s->overlayMs, 0.5),
                  Percentile(s->overlayMs, 0.99), s->sceneMs / s->seconds);
    }
    double drawMs = 0;
    for (double v : p.on.overlayMs) drawMs += v;
    const double onCpu = p.on.cpu.Total() / p.on.seconds, offCpu = p.off.cpu.Total() / p.off.seconds;
    const double overlayShare = (drawMs + p.on.sceneMs) / 1000 / p.on.seconds / onCpu;
    const double ffPerFrame = p.ffmpegFrames > 0 ? p.ffmpeg.Total() * 1000 / p.ffmpegFrames : 0;
    const double oursPerFrame = p.on.decoded > 0 ? p.on.cpu.Total() * 1000 / p.on.decoded : 0;
    std::printf(
        "%5d: overlays %.1f%% of the viewer's cpu (timed draw + scene); on/off cpu %.3f; "
        "ffmpeg -threads 1 %.2f cpu s/s, %.2f ms/frame; viewer (on) %.2f ms/frame, ratio %.2f\n",
        p.channels, overlayShare * 100, offCpu > 0 ? onCpu / offCpu : 0, p.ffmpeg.Total() / (o.warmup + o.window),
        ffPerFrame, oursPerFrame, ffPerFrame > 0 ? oursPerFrame / ffPerFrame : 0);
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
    else if (k == "--slices") o.slices = std::max(1, std::stoi(v));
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
  char qname[] = "viewer_overlay_bench";
  char* qargv[] = {qname, nullptr};
  QApplication app(qargc, qargv);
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

  std::vector<Phase> results;
  for (int channels : o.phases) {
    Phase p;
    p.channels = channels;
    std::printf("%d panes: opening, %d s warm-up, %d s window in %d slices a state...\n", channels, o.warmup, o.window,
                o.slices);
    std::fflush(stdout);
    {
      vistel::CLiveView e;
      e.Initialize(1);
      e.Start();
      vistel::CQvScreenWnd wnd;
      wnd.Place(QRect(0, 0, 1920, 1080));
      TimedOverlay overlay;
      overlay.wnd = &wnd;
      e.SetDisplayWindow(&wnd, 0, 0, 0);
      e.SetPreviewCallBacks(&TimedOverlay::Draw, &overlay, &vistel::CQvScreenWnd::DeviceResetCallback, &wnd, 0);
      vistel::CViewMgr* v = e.GetViewMgr(0);
      const int layout = channels <= 16 ? 6 : 10;
      v->SetLayoutIndex(layout);
      // The recorder as the viewer's tables hold it: camera ch on channel
      // ch, playing, shown in pane ch.
      vistel::CRemoteServerMgr servers;
      vistel::CTreeItemMgr items;
      {
        vistel::CRemoteServer r("127.0.0.1");
        r.m_nServerId = 1;
        r.m_strName = "Recorder";
        for (int ch = 0; ch < channels; ++ch) {
          auto* c = new vistel::CRemoteCamera;
          c->m_nCameraId = ch;
          c->m_pServer = &r;
          c->m_strName = ("Camera " + std::to_string(ch + 1)).c_str();
          c->m_nState = 1;
          c->m_nLiveChannel = ch;
          c->m_bReconnecting = 0;
          r.m_Cameras.push_back(c);
        }
        servers.AddServer(r);
      }
      for (int ch = 0; ch < channels; ++ch) {
        const int cam = ch % o.cameras;
        auto* g = new vistel::GridInfo;
        g->CameraKey = ch;
        g->ServerKey = 1;
        g->DuplicateViewIndex = 1;
        v->NotifyVirtualCamera(g);
        v->AssignCameraToPane(layout, ch, ch);
        v->SetCameraEntry(1, ch, ch);
        auto* item = new vistel::TreeItemInfo;
        item->nServerId = 1;
        item->nCameraId = ch;
        item->nItemId = 100 + ch;
        item->nDisplay1 = ch;
        item->nDisplay2 = 1;
        item->nKind = 0;
        item->nStream = 1;
        items.AddItem(item);
        vistel::CLiveView::OnCameraEvent(vistel::RecordingStatus_Recording, 1, "", 1, ch, &e);
        vistel::CLiveView::OnCameraEvent(1, 1, "Motion", 1, ch, &e);
        e.SetServerInfo(ch, rig.info.szServerType, rig.version);
        const std::string url =
            "qvsp://127.0.0.1/live#" + std::to_string(rig.info.vCameraIDs[static_cast<size_t>(cam)]) + "_Original";
        const int opened =
            e.Connect(static_cast<int>(rig.info.dwUserSession), ch, url.c_str(), rig.livePort, 0, 0, 0, 1);
        if (opened != 0) std::printf("  channel %d (%s): not opened (%d)\n", ch, url.c_str(), opened);
      }
      vistel::CQvScreenModel& m = wnd.Model();
      m.Bind(&e, &servers, &items, nullptr);
      m.m_osdEnable = m.m_osdDate = m.m_osdTime = m.m_osdName = m.m_osdBitrate = 1;
      m.Attach(0);
      m.SelectPane(0);
      v->ZoomIn(0, 1.1f);  // pane 0 zoomed: its zoom label
      SleepSeconds(o.warmup);
      const double slice = static_cast<double>(o.window) / (2 * o.slices);
      for (int k = 0; k < 2 * o.slices; ++k) {
        overlay.on = k % 2 == 1;
        RunSlice(e, wnd, overlay, channels, slice, overlay.on ? p.on : p.off);
      }
      overlay.on = false;
      e.Uninitialize();
    }
    livebench::RunFfmpegBaseline(clip, channels, o.warmup + o.window, o.work, p.ffmpeg, p.ffmpegFrames);
    results.push_back(p);
  }
  rig.Stop();
  Report(o, results);
  return 0;
}
