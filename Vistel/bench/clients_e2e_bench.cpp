// clients_e2e_bench: both viewing clients against the real recorder in one
// run. The vigil daemon records --cameras fake Vivotek cameras (1920x1080
// H.264 at 30 frames a second and 8 Mbit/s, fed by the GStreamer RTSP server
// as the recorder benchmark feeds them) over interleaved TCP.
//
//   1. The daemon alone: its processor time over a steady window (the
//      recorder benchmark's figure, without viewers). It then stops, so the
//      first --playback channels' record files are closed; copies of them
//      are what replon-host plays.
//   2. The daemon again, with vistel-host showing every camera live (one
//      alone in a pane of --live-pane's size, more in its 3x3 view of
//      --host-size) and replon-host playing the copies at 1x (one alone on
//      its screen, more in its 2x2 grid), both as a
//      person starts them (offscreen Qt, own HOME and XDG folders, driven
//      over their JSON-lines channel). Over the same window: processor time
//      of the daemon and of each host, frames each host handed its decoder
//      (a uprobe on libavcodec's avcodec_send_packet counted by `perf stat`:
//      needs root; the panes owe fps x window each) and each host's peak RSS.
//      Then `perf record -g` on each host for --perf seconds: where the
//      time goes.
//   3. The baseline, after the hosts ended: one
//      `ffmpeg -threads 1 -i <RTSP URL> -vf scale=<pane> -f null -` per pane
//      (--cameras of the live pane's size, when the live host ran, and
//      --playback of the playback pane's, all at once, as the hosts ran),
//      over the same window.
//   4. With --x11 1 only: the hosts ran as windows on an X server of the
//      bench's own (Xvfb, Qt's xcb platform, not offscreen), and pictures
//      handed to it are counted (uprobes on xcb_shm_put_image, Qt's
//      backing store, and XShmPutImage, the pane's own puts). Then the
//      cheapest real viewers, one a live pane, each alone over the same
//      window: GStreamer (`rtspsrc ! rtph264depay ! avdec_h264 !
//      videoconvert ! videoscale ! video/x-raw,width=W,height=H !
//      ximagesink`, its decoder's default threads and then
//      `avdec_h264 max-threads=1`, one thread as the hosts decode) and,
//      when installed, mpv --vo=x11, all at the live pane's size.
//      Playback's baseline: GStreamer playing the H.264 the record holds
//      (the clip the cameras sent) from its file at 1x (`filesrc ! qtdemux
//      ! h264parse ! avdec_h264 ! videoconvert ! videoscale ! ximagesink`,
//      default threads and max-threads=1), --playback of it at once, at
//      the playback pane's size; replon-host's pane puts counted on
//      XShmPutImage.
//
// Usage: clients_e2e_bench [--cameras 9] [--playback 4] [--warmup 10]
//          [--window 20] [--perf 5] [--live 1] [--host-size 1920x1080]
//          [--live-pane 640x360] [--play-pane 960x540] [--clip-seconds 180]
//          [--test-camera 0] [--idle 0] [--work DIR] [--vistel-host PATH]
//          [--slices 0] [--x11 0] [--replon-host PATH] [--feed even]
// --slices N encodes the clip with N slices a picture.
// --feed even: the RTSP server sends each picture as it has it (the test
// camera); gst: with Nagle's wait on, as a stock GStreamer RTSP server (a
// user's camera) sends. The summary says which.
// --test-camera 1 feeds the cameras the test camera scripts/run.sh records
// (the server's 320x240 /h264 stream at 25 a second) in place of the clip.
// --idle N runs only the idle case: vistel-host logged in to the recorder
// with no camera shown, its processor time over N seconds after the
// warm-up (a render loop that draws when nothing changed shows here).
// --vistel-host runs another build of the live host (a saved copy from
// before a change, beside this build's), to compare the two in one sitting;
// --replon-host the same for the player.
// Build without the sanitizers (-DVIGIL_CLIENT_BENCH=ON, Release) for
// figures that mean something.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "HostBench.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  int cameras = 9;
  int playback = 4;
  int warmup = 10;
  int window = 20;
  int perf = 5;
  int live = 1;  // 0: replon-host alone beside the daemon
  int clipSeconds = 180;
  int testCamera = 0;
  std::string feed = "even";
  int idle = 0;
  int slices = 0;
  int x11 = 0;
  std::string hostSize = "1920x1080";
  std::string livePane = "640x360";
  std::string playPane = "960x540";
  std::string work = ".";
  std::string vistelHost = VISTEL_HOST;
  std::string replonHost = REPLON_HOST;
};

// Frames a second the cameras send: the clip's, or the test stream's.
int g_fps = 30;
constexpr const char* kProbe = "probe_libavcodec:avcodec_send_packet";
// Pictures a Qt window hands the X server (its backing store's flush), and
// an Xlib viewer (ximagesink, mpv's x11 output).
constexpr const char* kPutProbe = "probe_libxcb:xcb_shm_put_image";
constexpr const char* kXlibPutProbe = "probe_libXext:XShmPutImage";

// The path of libavcodec as a process mapped it; "" when it did not.
std::string AvcodecOf(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find("libavcodec.so", at) != std::string::npos) return line.substr(at);
  }
  return "";
}

// Counts calls of a probe (avcodec_send_packet unless told) of pids over
// seconds, one `perf stat` a pid, all at once; -1 where unknown.
class PacketCounter {
 public:
  explicit PacketCounter(const char* probe = kProbe) : m_probe(probe) {}
  void Start(const std::vector<int>& pids, int seconds, const std::string& work) {
    for (size_t i = 0; i < pids.size(); ++i) {
      m_files.push_back(work + "/perf_stat_" + std::to_string(pids[i]) + "_" + std::to_string(m_files.size()) +
                        (m_probe == kProbe      ? ""
                         : m_probe == kPutProbe ? "_put"
                                                : "_xput") +
                        ".csv");
      m_runs.emplace_back(new CBenchProcess);
      m_runs.back()->Start({"/usr/bin/perf", "stat", "-x", ",", "-e", m_probe, "-o", m_files.back(), "-p",
                            std::to_string(pids[i]), "--", "sleep", std::to_string(seconds)},
                           false, "/dev/null", "/dev/null");
    }
  }
  std::vector<long long> Finish() {
    std::vector<long long> counts;
    for (size_t i = 0; i < m_runs.size(); ++i) {
      m_runs[i]->Wait(30000);
      long long n = -1;
      std::ifstream in(m_files[i]);
      for (std::string line; std::getline(in, line);) {
        if (line.find(m_probe) != std::string::npos && !line.empty() &&
            std::isdigit(static_cast<unsigned char>(line[0])))
          n = std::atoll(line.c_str());
      }
      counts.push_back(n);
    }
    return counts;
  }

 private:
  std::vector<std::unique_ptr<CBenchProcess>> m_runs;
  std::vector<std::string> m_files;
  const char* m_probe;
};

// The probe stays for the baseline; removed at the end when made here.
bool g_probeMade = false;
bool g_putProbeMade = false, g_xlibPutProbeMade = false;

bool AddProbe(const std::string& avcodec) {
  if (avcodec.empty()) return false;
  if (RunOutput("perf probe -l 2>/dev/null").find(kProbe) != std::string::npos) return true;
  g_probeMade =
      std::system(("perf probe -q -x '" + avcodec + "' --add avcodec_send_packet >/dev/null 2>&1").c_str()) == 0;
  return g_probeMade;
}

// A put-image probe (event, function) on the library of that name a
// process mapped; false when none.
bool AddPutProbe(int pid, const char* library, const char* event, const char* function, bool& made) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string lib;
  for (std::string line; std::getline(maps, line) && lib.empty();) {
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find(library, at) != std::string::npos) lib = line.substr(at);
  }
  if (lib.empty()) return false;
  if (RunOutput("perf probe -l 2>/dev/null").find(event) != std::string::npos) return true;
  made = std::system(("perf probe -q -x '" + lib + "' --add " + function + " >/dev/null 2>&1").c_str()) == 0;
  return made;
}

struct Sample {
  CpuTimes cpu;
  long long packets = -1;
  long long peakRssKb = 0;
};

// Processor milliseconds a decoded frame; 0 when unknown.
double MsPerFrame(const Sample& s) { return s.packets > 0 ? s.cpu.Total() * 1000 / s.packets : 0; }

// base: ffmpeg's row for the same panes (null for ffmpeg's own rows).
void PrintRow(const char* who, int panes, const Sample& s, double seconds, const Sample* base, double baseSeconds) {
  const double perPane = s.cpu.Total() / seconds / panes;
  std::printf("%-11s | %5d | %6.2f %6.2f | %6.3f | %6.3f", who, panes, s.cpu.user, s.cpu.sys, s.cpu.Total() / seconds,
              perPane);
  const double basePane = base ? base->cpu.Total() / baseSeconds / panes : 0;
  if (basePane > 0) std::printf(" | %5.2fx", perPane / basePane);
  else std::printf(" |      -");
  if (s.packets >= 0) {
    const long long owed = static_cast<long long>(panes * g_fps * seconds + 0.5);
    std::printf(" | %5lld / %5lld = %5.1f%% | %5.2f", s.packets, owed, owed > 0 ? 100.0 * s.packets / owed : 0.0,
                MsPerFrame(s));
    if (base && MsPerFrame(*base) > 0) std::printf(" %5.2fx", MsPerFrame(s) / MsPerFrame(*base));
    else std::printf("      -");
  } else {
    std::printf(" | %22s | %11s", "n/a", "n/a");
  }
  if (s.peakRssKb > 0) std::printf(" | %6.1f", s.peakRssKb / 1024.0);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--cameras") o.cameras = std::stoi(v);
    else if (k == "--playback") o.playback = std::stoi(v);
    else if (k == "--warmup") o.warmup = std::stoi(v);
    else if (k == "--window") o.window = std::stoi(v);
    else if (k == "--perf") o.perf = std::stoi(v);
    else if (k == "--live") o.live = std::stoi(v);
    else if (k == "--clip-seconds") o.clipSeconds = std::stoi(v);
    else if (k == "--host-size") o.hostSize = v;
    else if (k == "--live-pane") o.livePane = v;
    else if (k == "--play-pane") o.playPane = v;
    else if (k == "--test-camera") o.testCamera = std::stoi(v);
    else if (k == "--feed") o.feed = v;
    else if (k == "--idle") o.idle = std::stoi(v);
    else if (k == "--work") o.work = v;
    else if (k == "--vistel-host") o.vistelHost = v;
    else if (k == "--slices") o.slices = std::stoi(v);
    else if (k == "--x11") o.x11 = std::stoi(v);
    else if (k == "--replon-host") o.replonHost = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.feed != "even" && o.feed != "gst") {
    std::fprintf(stderr, "--feed even or gst\n");
    return 2;
  }
  if (o.cameras < 1 || o.cameras > 9 || o.playback < 1 || o.playback > std::min(4, o.cameras) || o.window < 1) {
    std::fprintf(stderr, "cameras 1-9, playback 1-4 and at most cameras, window positive\n");
    return 2;
  }
  int lw = 0, lh = 0, pw = 0, ph = 0;
  if (!ParseSize(o.livePane, &lw, &lh) || !ParseSize(o.playPane, &pw, &ph)) {
    std::fprintf(stderr, "--live-pane WxH, --play-pane WxH\n");
    return 2;
  }
  // A mistyped build would run nothing: its processor time reads 0.
  for (const std::string& p : {o.vistelHost, o.replonHost}) {
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "not a program: %s\n", p.c_str());
      return 2;
    }
  }
  fs::create_directories(o.work);
  o.work = fs::canonical(o.work).string();

  BenchClipSpec spec;
  spec.fps = g_fps;
  spec.seconds = o.clipSeconds;
  spec.slices = o.slices;
  std::string clip;
  if (o.testCamera) {
    g_fps = 25;
    std::printf("the test camera's stream, 320x240 H.264 %d fps\n", g_fps);
  } else {
    clip = spec.PathIn(o.work);
    if (!MakeBenchClip(spec, clip)) return 1;
    std::printf("clip %s\n", clip.c_str());
  }

  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, clip, o.cameras, o.work, o.feed == "gst")) return 1;
  HostBenchRoot sandbox;
  if (!sandbox.Make(VIGIL_SOURCE_DIR, feed.ports, o.work + "/e2e_root", 128, 0x59000000)) return 1;
  const int livePort = sandbox.livePort, playPort = sandbox.playPort;
  const std::string store = sandbox.store;
  // One camera is shown alone in a 1x1 view whose picture is the live
  // pane's size, the size the baselines scale to, and one file alone in a
  // 1x1 view of the playback pane's size (replon-host's control is its
  // picture), on a screen with room for the larger page around it; more
  // fill the 3x3 and 2x2 views of --host-size.
  std::string vistelSize = o.hostSize, replonSize = o.hostSize, screen = "1920x1080x24";
  if (o.cameras == 1) vistelSize = VistelSizeFor(lw, lh);
  if (o.playback == 1) replonSize = o.playPane;
  if (o.cameras == 1 || o.playback == 1) screen = ScreenFor(std::max(lw, pw), std::max(lh, ph));
  VirtualDisplay display;
  if (o.x11) {
    if (!display.Start(o.work, screen)) {
      std::fprintf(stderr, "Xvfb did not start; see %s/xvfb.err\n", o.work.c_str());
      feed.Stop();
      return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", o.x11 ? "xcb" : "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VIGIL_SOUND_BACKEND", "null", 1);

  auto startDaemon = [&](CBenchProcess& d, const std::string& tag) {
    return sandbox.StartDaemon(d, VIGIL_DAEMON, o.work, tag);
  };
  auto stopDaemon = StopDaemon;

  if (o.idle > 0) {
    CBenchProcess daemon;
    if (!startDaemon(daemon, "idle")) return 1;
    SleepSeconds(8);
    Host vistel("vistel-host");
    vistel.Start(o.vistelHost,
                 {"--size", o.hostSize, "--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(livePort),
                  "--param", "UserName=viewer", "--param", "Password=secret"},
                 o.work);
    const bool in = WaitLines(vistel.out, 1, "\"LoginUserAccount\"", "", 90);
    SleepSeconds(o.warmup);
    const CpuTimes c0 = ProcessCpuTimes(vistel.proc.Pid());
    const auto t0 = std::chrono::steady_clock::now();
    SleepSeconds(o.idle);
    const CpuTimes c = ProcessCpuTimes(vistel.proc.Pid()) - c0;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf(
        "idle vistel-host (%s, no camera shown, window %s): %.2f user s + %.2f sys s over %.1f s = %.2f%% "
        "of a core (target below 1%%)\n",
        in ? "logged in" : "NOT logged in", o.hostSize.c_str(), c.user, c.sys, s, 100.0 * c.Total() / s);
    vistel.Stop();
    stopDaemon(daemon);
    feed.Stop();
    return in ? 0 : 1;
  }

  // 1. The daemon alone.
  std::printf("daemon alone: %d s to connect and warm up, %d s window...\n", 8 + o.warmup, o.window);
  std::fflush(stdout);
  Sample alone;
  double aloneSeconds = 0;
  {
    CBenchProcess daemon;
    if (!startDaemon(daemon, "alone")) return 1;
    SleepSeconds(8 + o.warmup);
    const CpuTimes c0 = ProcessCpuTimes(daemon.Pid());
    const auto t0 = std::chrono::steady_clock::now();
    SleepSeconds(o.window);
    alone.cpu = ProcessCpuTimes(daemon.Pid()) - c0;
    aloneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    alone.peakRssKb = ProcessStatusKb(daemon.Pid(), "VmHWM");
    // Recordings long enough to play through the next phase at 1x.
    SleepSeconds(o.perf + 15);
    stopDaemon(daemon);
  }
  std::vector<std::string> played;
  const std::string playDir = o.work + "/playback";
  std::error_code ec;
  fs::remove_all(playDir, ec);
  for (int ch = 0; ch < o.playback; ++ch) {
    const std::string file = LargestRecordFile(store, ch);
    if (file.empty()) {
      std::fprintf(stderr, "channel %d recorded nothing; see %s/daemon_alone.err\n", ch, o.work.c_str());
      feed.Stop();
      return 1;
    }
    const fs::path to = fs::path(playDir) / fs::relative(file, store);
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec);
    played.push_back(to.string());
  }

  // 2. The daemon with both hosts.
  std::printf("daemon with vistel-host (%d live) and replon-host (%d playing)...\n", o.cameras, o.playback);
  std::fflush(stdout);
  Sample withViewers, live, play;
  long long livePuts = -1, playPuts = -1;
  double liveXCores = 0;  // the X server's processor share meanwhile
  double seconds = 0;
  std::string liveProfile, playProfile, failure;
  {
    CBenchProcess daemon;
    if (!startDaemon(daemon, "viewers")) return 1;
    SleepSeconds(8);
    Host vistel("vistel-host"), replon("replon-host");
    if (o.live)
      vistel.Start(
          o.vistelHost,
          {"--size", vistelSize, "--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(livePort), "--param",
           "UserName=viewer", "--param", "Password=secret", "--param", "ConnAllFromParam=1", "--param", "ViewType=4"},
          o.work);
    if (o.live && !WaitLines(vistel.out, o.cameras, "\"TreeItemStatusChanged\"", "CameraPlay", 90)) {
      failure += "vistel-host played " +
                 std::to_string(LinesWith(vistel.out, "\"TreeItemStatusChanged\"", "CameraPlay")) + " cameras; ";
    }
    if (o.live)
      vistel.Call(o.cameras == 1 ? R"("member":"SendWebCmd","args":["view1x1"])"
                                 : R"("member":"SendWebCmd","args":["view3x3"])");
    if (o.live && o.x11 && o.cameras == 1) {
      // The picture's size as the screen shows it, not as asked.
      SleepSeconds(2);
      int ww = 0, wh = 0, pw2 = 0, ph2 = 0;
      WindowSize(display.name, "LiveView", &ww, &wh);
      FramedPictureSize(display.name, o.work + "/vistel_screen.png", &pw2, &ph2);
      std::printf(
          "vistel-host on the screen: its pane %dx%d (xwininfo), the picture inside its frame %dx%d (a "
          "photograph, %s/vistel_screen.png), asked %s\n",
          ww, wh, pw2, ph2, o.work.c_str(), o.livePane.c_str());
      if (pw2 != lw || ph2 != lh) failure += "vistel-host's picture is not " + o.livePane + " on the screen; ";
    }
    // Started after the photograph: its window, mapped later, lies over
    // vistel-host's on a screen without a window manager.
    replon.Start(o.replonHost,
                 {"--size", replonSize, "--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(playPort),
                  "--param", "UserName=viewer", "--param", "Password=secret"},
                 o.work);
    // "open file" as the page's button, its dialog answered once per file.
    if (!WaitLines(replon.out, 1, "\"LoginUserAccount\"", "", 90)) failure += "replon-host did not log in; ";
    const std::string open = "{\"id\":" + std::to_string(replon.nextId++);
    replon.proc.WriteInput(open + ",\"verb\":\"BUTTON_OPENFILE\"}\n");
    for (const std::string& p : played) {
      if (!replon.Call(R"("dialog":"accept","value":")" + p + "\"")) failure += "replon-host did not open " + p + "; ";
    }
    replon.Call(R"("dialog":"reject")");
    WaitLines(replon.out, 1, open + ",\"ok\":", "", 30);
    // One file fills the player's screen, as one camera fills the viewer's.
    replon.Call(o.playback == 1 ? R"("member":"SendWebCmd","args":["view1x1"])"
                                : R"("member":"SendWebCmd","args":["view2x2"])");
    replon.Call(R"("member":"SendWebCmd","args":["play"])");
    SleepSeconds(o.warmup);

    const std::string avcodec = o.live ? AvcodecOf(vistel.proc.Pid()) : "";
    const bool probe = AddProbe(avcodec.empty() ? AvcodecOf(replon.proc.Pid()) : avcodec);
    PacketCounter counter;
    // Pid 0 of a host not started counts nothing.
    if (probe) counter.Start({o.live ? vistel.proc.Pid() : replon.proc.Pid(), replon.proc.Pid()}, o.window, o.work);
    PacketCounter puts(kPutProbe);
    const bool putProbe =
        o.x11 && o.live &&
        AddPutProbe(vistel.proc.Pid(), "libxcb-shm.so", kPutProbe, "xcb_shm_put_image", g_putProbeMade);
    if (putProbe) puts.Start({vistel.proc.Pid()}, o.window, o.work);
    PacketCounter ownPuts(kXlibPutProbe);
    const bool ownPutProbe =
        o.x11 && o.live &&
        AddPutProbe(vistel.proc.Pid(), "libXext.so", kXlibPutProbe, "XShmPutImage", g_xlibPutProbeMade);
    if (ownPutProbe) ownPuts.Start({vistel.proc.Pid()}, o.window, o.work);
    PacketCounter playPutCounter(kXlibPutProbe);
    const bool playPutProbe =
        o.x11 && AddPutProbe(replon.proc.Pid(), "libXext.so", kXlibPutProbe, "XShmPutImage", g_xlibPutProbeMade);
    if (playPutProbe) playPutCounter.Start({replon.proc.Pid()}, o.window, o.work);
    const CpuTimes d0 = ProcessCpuTimes(daemon.Pid()), v0 = ProcessCpuTimes(vistel.proc.Pid()),
                   r0 = ProcessCpuTimes(replon.proc.Pid());
    const CpuTimes x0 = o.x11 ? ProcessCpuTimes(display.proc.Pid()) : CpuTimes{};
    const auto t0 = std::chrono::steady_clock::now();
    SleepSeconds(o.window);
    withViewers.cpu = ProcessCpuTimes(daemon.Pid()) - d0;
    live.cpu = ProcessCpuTimes(vistel.proc.Pid()) - v0;
    play.cpu = ProcessCpuTimes(replon.proc.Pid()) - r0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (o.x11) liveXCores = (ProcessCpuTimes(display.proc.Pid()) - x0).Total() / seconds;
    if (probe) {
      const std::vector<long long> counts = counter.Finish();
      live.packets = counts[0];
      play.packets = counts[1];
    }
    if (putProbe) livePuts = puts.Finish()[0];
    if (playPutProbe) playPuts = playPutCounter.Finish()[0];
    if (ownPutProbe) {
      const long long own = ownPuts.Finish()[0];
      if (own > 0) livePuts = std::max(livePuts, 0LL) + own;
    }
    // Where the time goes: a call-graph profile of each host, both at once.
    if (o.perf > 0) {
      CBenchProcess pv, pr;
      const std::string dv = o.work + "/perf_vistel.data", dr = o.work + "/perf_replon.data";
      if (o.live)
        pv.Start({"/usr/bin/perf", "record", "-q", "-g", "-o", dv, "-p", std::to_string(vistel.proc.Pid()), "--",
                  "sleep", std::to_string(o.perf)},
                 false, "/dev/null", "/dev/null");
      pr.Start({"/usr/bin/perf", "record", "-q", "-g", "-o", dr, "-p", std::to_string(replon.proc.Pid()), "--", "sleep",
                std::to_string(o.perf)},
               false, "/dev/null", "/dev/null");
      if (o.live) pv.Wait((o.perf + 30) * 1000);
      pr.Wait((o.perf + 30) * 1000);
      // Self time by library, then the busiest symbols.
      auto report = [](const std::string& data) {
        const std::string common = "perf report -i " + data + " --no-children --stdio -g none --percent-limit 1.5 ";
        const std::string tail = " 2>/dev/null | grep '%' | grep -v '^#'";
        return RunOutput(common + "--sort dso" + tail + " | head -12") + "  --\n" +
               RunOutput(common + "--sort dso,sym" + tail + " | head -15");
      };
      if (o.live) liveProfile = report(dv);
      playProfile = report(dr);
    }
    live.peakRssKb = ProcessStatusKb(vistel.proc.Pid(), "VmHWM");
    play.peakRssKb = ProcessStatusKb(replon.proc.Pid(), "VmHWM");
    withViewers.peakRssKb = ProcessStatusKb(daemon.Pid(), "VmHWM");
    vistel.Stop();
    replon.Stop();
    stopDaemon(daemon);
  }

  // 3. ffmpeg, one a pane, all at once (the live panes only when the live
  // host ran: the baseline shares the machine as the hosts did).
  const int ffLivePanes = o.live ? o.cameras : 0;
  std::printf("ffmpeg -threads 1: %d streams at %s and %d at %s, %d s warm-up, %d s window...\n", ffLivePanes,
              o.livePane.c_str(), o.playback, o.playPane.c_str(), o.warmup, o.window);
  std::fflush(stdout);
  Sample ffLive, ffPlay;
  {
    std::vector<std::unique_ptr<CBenchProcess>> runs;
    auto scale = [](std::string size) {
      std::replace(size.begin(), size.end(), 'x', ':');
      return "scale=" + size;
    };
    for (int i = 0; i < ffLivePanes + o.playback; ++i) {
      runs.emplace_back(new CBenchProcess);
      runs.back()->Start(
          {"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-threads", "1", "-rtsp_transport", "tcp", "-i", feed.url,
           "-threads", "1", "-vf", scale(i < ffLivePanes ? o.livePane : o.playPane), "-f", "null", "-"},
          false, "/dev/null", o.work + "/ffmpeg_" + std::to_string(i) + ".log");
    }
    SleepSeconds(o.warmup);
    PacketCounter counter;
    std::vector<int> pids;
    for (auto& r : runs) pids.push_back(r->Pid());
    const bool probe = RunOutput("perf probe -l 2>/dev/null").find(kProbe) != std::string::npos;
    if (probe) counter.Start(pids, o.window, o.work);
    std::vector<CpuTimes> c0;
    for (int pid : pids) c0.push_back(ProcessCpuTimes(pid));
    SleepSeconds(o.window);
    for (size_t i = 0; i < pids.size(); ++i) {
      Sample& s = static_cast<int>(i) < ffLivePanes ? ffLive : ffPlay;
      s.cpu = s.cpu + (ProcessCpuTimes(pids[i]) - c0[i]);
      s.peakRssKb = std::max(s.peakRssKb, ProcessStatusKb(pids[i], "VmHWM"));
    }
    if (probe) {
      const std::vector<long long> counts = counter.Finish();
      ffLive.packets = ffPlay.packets = 0;
      for (size_t i = 0; i < counts.size(); ++i)
        (static_cast<int>(i) < ffLivePanes ? ffLive : ffPlay).packets += counts[i];
    }
    for (auto& r : runs) {
      r->Signal(SIGINT);
      if (!r->Wait(5000)) {
        r->Signal(SIGKILL);
        r->Wait(2000);
      }
    }
  }
  // 4. The real viewers on the same X server, one kind at a time.
  struct Viewer {
    std::string name;
    Sample s;
    double xCores = 0;
    long long puts = -1;
  };
  // Each kind alone, `count` of it at once, over the same window.
  auto runViewers = [&](const std::vector<std::pair<std::string, std::vector<std::string>>>& kinds, int count,
                        const std::string& pane, std::vector<Viewer>& into) {
    for (auto& kind : kinds) {
      std::printf("%s: %d at %s on the same X server, %d s warm-up, %d s window...\n", kind.first.c_str(), count,
                  pane.c_str(), o.warmup, o.window);
      std::fflush(stdout);
      Viewer v{kind.first, {}};
      std::vector<std::unique_ptr<CBenchProcess>> runs;
      for (int i = 0; i < count; ++i) {
        runs.emplace_back(new CBenchProcess);
        runs.back()->Start(kind.second, false, "/dev/null",
                           o.work + "/" + kind.first + "_" + std::to_string(i) + ".log");
      }
      SleepSeconds(o.warmup);
      std::vector<int> pids;
      for (auto& r : runs) pids.push_back(r->Pid());
      const bool probe = RunOutput("perf probe -l 2>/dev/null").find(kProbe) != std::string::npos;
      PacketCounter counter, puts(kXlibPutProbe);
      if (probe) counter.Start(pids, o.window, o.work);
      const bool putProbe =
          !pids.empty() && AddPutProbe(pids[0], "libXext.so", kXlibPutProbe, "XShmPutImage", g_xlibPutProbeMade);
      if (putProbe) puts.Start(pids, o.window, o.work);
      std::vector<CpuTimes> c0;
      for (int pid : pids) c0.push_back(ProcessCpuTimes(pid));
      const CpuTimes x0 = ProcessCpuTimes(display.proc.Pid());
      SleepSeconds(o.window);
      v.xCores = (ProcessCpuTimes(display.proc.Pid()) - x0).Total() / o.window;
      for (size_t i = 0; i < pids.size(); ++i) {
        v.s.cpu = v.s.cpu + (ProcessCpuTimes(pids[i]) - c0[i]);
        v.s.peakRssKb = std::max(v.s.peakRssKb, ProcessStatusKb(pids[i], "VmHWM"));
      }
      if (probe) {
        v.s.packets = 0;
        for (long long n : counter.Finish()) v.s.packets += n;
      }
      if (putProbe) {
        v.puts = 0;
        for (long long n : puts.Finish()) v.puts += n;
      }
      for (auto& r : runs) {
        r->Signal(SIGINT);
        if (!r->Wait(5000)) {
          r->Signal(SIGKILL);
          r->Wait(2000);
        }
      }
      into.push_back(v);
    }
  };
  auto paneCaps = [](const std::string& pane) {
    return "video/x-raw,width=" + pane.substr(0, pane.find('x')) + ",height=" + pane.substr(pane.find('x') + 1);
  };
  std::vector<Viewer> viewers;
  if (o.x11 && o.live) {
    std::vector<std::pair<std::string, std::vector<std::string>>> kinds;
    // The default decoder threads, and one thread as the hosts decode.
    for (const char* threads : {"", "max-threads=1"}) {
      std::vector<std::string> args = {"/usr/bin/gst-launch-1.0",
                                       "-q",
                                       "rtspsrc",
                                       "location=" + feed.url,
                                       "protocols=tcp",
                                       "!",
                                       "rtph264depay",
                                       "!",
                                       "avdec_h264"};
      if (*threads) args.push_back(threads);
      for (const char* a : {"!", "videoconvert", "!", "videoscale", "!"}) args.push_back(a);
      args.push_back(paneCaps(o.livePane));
      for (const char* a : {"!", "ximagesink", "sync=false"}) args.push_back(a);
      kinds.push_back({*threads ? "gstreamer-1t" : "gstreamer", args});
    }
    if (fs::exists("/usr/bin/mpv"))
      kinds.push_back({"mpv",
                       {"/usr/bin/mpv", "--no-config", "--really-quiet", "--vo=x11", "--hwdec=no", "--no-audio",
                        "--osc=no", "--osd-level=0", "--untimed", "--cache=no", "--rtsp-transport=tcp",
                        "--geometry=" + o.livePane, "--autofit=" + o.livePane, feed.url}});
    runViewers(kinds, ffLivePanes, o.livePane, viewers);
  }
  // Playback's own baseline: the same H.264 the record holds (the clip the
  // cameras sent), played from its file at 1x (the sink keeps the clip's
  // 1/30 s), as many as replon-host played, at the playback pane's size.
  std::vector<Viewer> fileViewers;
  if (o.x11 && !clip.empty()) {
    std::vector<std::pair<std::string, std::vector<std::string>>> kinds;
    for (const char* threads : {"", "max-threads=1"}) {
      std::vector<std::string> args = {"/usr/bin/gst-launch-1.0",
                                       "-q",
                                       "filesrc",
                                       "location=" + clip,
                                       "!",
                                       "qtdemux",
                                       "!",
                                       "h264parse",
                                       "!",
                                       "avdec_h264"};
      if (*threads) args.push_back(threads);
      for (const char* a : {"!", "videoconvert", "!", "videoscale", "!"}) args.push_back(a);
      args.push_back(paneCaps(o.playPane));
      for (const char* a : {"!", "ximagesink"}) args.push_back(a);
      kinds.push_back({*threads ? "gst-file-1t" : "gst-file", args});
    }
    runViewers(kinds, o.playback, o.playPane, fileViewers);
  }
  display.Stop();
  feed.Stop();
  if (g_probeMade) std::system((std::string("perf probe -q -d ") + kProbe + " >/dev/null 2>&1").c_str());
  if (g_putProbeMade) std::system((std::string("perf probe -q -d ") + kPutProbe + " >/dev/null 2>&1").c_str());
  if (g_xlibPutProbeMade) std::system((std::string("perf probe -q -d ") + kXlibPutProbe + " >/dev/null 2>&1").c_str());

  std::printf("\n%d cameras %s H.264 %d fps%s; window %.1f s after %d s of warm-up; host window %s%s\n", o.cameras,
              o.testCamera ? "320x240" : "1920x1080", g_fps,
              o.slices > 0 ? (", " + std::to_string(o.slices) + " slices a picture").c_str() : "", seconds, o.warmup,
              o.hostSize.c_str(), o.x11 ? " on Xvfb" : " offscreen");
  std::printf("clip %s, feed %s\n", o.testCamera ? "the test camera's /h264" : clip.c_str(),
              o.feed == "gst" ? "the GStreamer RTSP server with Nagle's wait (as a user's camera)"
                              : "the even test camera (the GStreamer RTSP server without Nagle's wait)");
  if (o.live)
    std::printf("vistel-host's control %s (%s)\n", vistelSize.c_str(),
                o.cameras == 1 ? ("1x1, its picture " + o.livePane).c_str() : "3x3");
  std::printf("replon-host's control %s (%s)\n", replonSize.c_str(), o.playback == 1 ? "1x1" : "2x2");
  if (!failure.empty()) std::printf("NOT AS PLANNED: %s\n", failure.c_str());
  std::printf("%-11s | %5s | %-13s | %-6s | %-6s | %-6s | %-22s | %-11s | %s\n", "", "panes", "user s  sys s", "cores",
              "a pane", "vs ff", "frames decoded / owed", "ms/frame vs", "peak RSS MiB");
  if (o.live) {
    PrintRow("vistel-host", o.cameras, live, seconds, &ffLive, o.window);
    PrintRow("ffmpeg", o.cameras, ffLive, o.window, nullptr, 0);
    for (const Viewer& v : viewers) PrintRow(v.name.c_str(), o.cameras, v.s, o.window, nullptr, 0);
  }
  PrintRow("replon-host", o.playback, play, seconds, &ffPlay, o.window);
  PrintRow("ffmpeg", o.playback, ffPlay, o.window, nullptr, 0);
  for (const Viewer& v : fileViewers) PrintRow(v.name.c_str(), o.playback, v.s, o.window, nullptr, 0);
  const double dAlone = alone.cpu.Total() / aloneSeconds, dWith = withViewers.cpu.Total() / seconds;
  std::printf("daemon: alone %.3f cores (peak RSS %.1f MiB), with both hosts %.3f cores (peak RSS %.1f MiB): %+.1f%%\n",
              dAlone, alone.peakRssKb / 1024.0, dWith, withViewers.peakRssKb / 1024.0,
              dAlone > 0 ? 100.0 * (dWith - dAlone) / dAlone : 0.0);
  std::printf("targets: each host at most 1.20x ffmpeg per pane, every frame decoded at 1x, the daemon within +10%%\n");
  std::printf(
      "(cores: processor seconds per second of window; frames: avcodec_send_packet calls, owed %d a second a "
      "pane; ms/frame: processor time a decoded frame, against ffmpeg's; ffmpeg's peak RSS: its largest "
      "process)\n",
      g_fps);
  if (o.x11 && o.live) {
    if (livePuts >= 0)
      std::printf("vistel-host: %lld pictures handed to the X server over %.1f s = %.2f a second a pane (owed %d)\n",
                  livePuts, seconds, livePuts / seconds / o.cameras, g_fps);
    else std::printf("vistel-host: pictures handed to the X server n/a (needs root and perf)\n");
    for (const Viewer& v : viewers) {
      if (v.puts >= 0)
        std::printf("%s: %lld pictures handed to the X server over %d s = %.2f a second a pane\n", v.name.c_str(),
                    v.puts, o.window, static_cast<double>(v.puts) / o.window / o.cameras);
    }
    const double vistelPane = live.cpu.Total() / seconds / o.cameras;
    std::printf("the X server: %.3f cores beside vistel-host and replon-host", liveXCores);
    for (const Viewer& v : viewers) std::printf(", %.3f beside %s", v.xCores, v.name.c_str());
    std::printf("\n");
    for (const Viewer& v : viewers) {
      const double pane = v.s.cpu.Total() / o.window / o.cameras;
      if (pane > 0) std::printf("vistel-host / %s: %.2fx a pane\n", v.name.c_str(), vistelPane / pane);
    }
  }
  if (!fileViewers.empty()) {
    if (playPuts >= 0)
      std::printf(
          "replon-host: %lld pictures put to the X server by its panes (XShmPutImage) over %.1f s = %.2f a "
          "second a pane (owed %d)\n",
          playPuts, seconds, playPuts / seconds / o.playback, g_fps);
    const double replonPane = play.cpu.Total() / seconds / o.playback;
    std::printf("replon-host at %s against GStreamer playing the same H.264 from its file at 1x:", o.playPane.c_str());
    for (const Viewer& v : fileViewers) {
      const double pane = v.s.cpu.Total() / o.window / o.playback;
      if (pane > 0) std::printf(" %.2fx %s (%.3f cores a pane)", replonPane / pane, v.name.c_str(), pane);
    }
    std::printf(" (target at most 1.0x gst-file-1t at 1920x1080)\n");
  }
  if (!liveProfile.empty())
    std::printf("\nvistel-host, perf record -g %d s (self time, dso and symbol):\n%s", o.perf, liveProfile.c_str());
  if (!playProfile.empty())
    std::printf("\nreplon-host, perf record -g %d s (self time, dso and symbol):\n%s", o.perf, playProfile.c_str());
  return failure.empty() ? 0 : 1;
}
