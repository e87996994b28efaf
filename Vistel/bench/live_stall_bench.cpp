// live_stall_bench: does the live view ever stall, as a person sees it?
// vistel-host runs as a real window (Qt's xcb platform) on an X server of
// the bench's own, against the vigil daemon recording the bundled test
// camera on a sandbox root of nine channels, one camera (as scripts/run.sh
// sets it up), started with Connect All (ConnAllFromParam=1). Throughout:
//   - the camera's pane (the selected pane's frame found on the screen) is
//     photographed every --photo-ms through XGetImage; two photographs in a
//     row that are byte for byte the same are one frozen stretch. The
//     picture is judged without the pane's top tenth, where the OSD (date,
//     clock, camera name) and the recording mark lie, as the clock would
//     otherwise cut a frozen picture into second-long pieces; the whole
//     pane, clock included, is reported beside it;
//   - a property read that answers at once ("ViewType") goes to the host's
//     JSON-lines channel every --request-ms; each reply's delay is timed
//     (to a few milliseconds: the photographs share the thread).
// Phase 1, --connect-all seconds playing: bounds, no frozen stretch longer
// than 0.5 s and every reply within 200 ms (the empty channels'
// re-connection pass runs every 30 s; frozen stretches are listed with
// their start, in seconds from the first picture).
// Phase 2, the daemon stopped with SIGSTOP for --stop seconds, then SIGCONT:
// bounds, lost told within 10 s (whichever comes first: a window opening,
// as the lost-recorder box, seen on the screen; the status strip's "Lost";
// the camera's tree item "CameraLost"), every reply within 200 ms
// meanwhile, and the picture changing again (four photographs in a row,
// each new) within 10 s of SIGCONT; the tree item's last state is shown.
//
// Usage: live_stall_bench [--connect-all 180] [--stop 120] [--after 60]
//          [--size 1280x720] [--photo-ms 250] [--request-ms 300]
//          [--work DIR] [--vistel-host PATH]
// or `bash scripts/bench.sh stall`. Work files (the host's channel with the
// time of every line, its standard error, the daemon's logs) stay in
// --work. Build without the sanitizers (-DVIGIL_CLIENT_BENCH=ON, Release)
// for figures that mean something. Exit status 0 when every bound is met.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
  int connectAll = 180;
  int stop = 120;
  int after = 60;
  int photoMs = 250;
  int requestMs = 300;
  std::string size = "1280x720";
  std::string work = ".";
  std::string vistelHost = VISTEL_HOST;
};

constexpr double kFrozenBound = 0.5, kReplyBound = 0.2, kLostBound = 10, kPlayingBound = 10;
// Photographs are taken on a fixed grid but may come a little late.
constexpr double kPhotoJitter = 0.05;

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();
double Now() { return std::chrono::duration<double>(Clock::now() - g_start).count(); }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Photo {
  double t;
  uint64_t pane, picture;  // hashes: the whole pane, the pane below its OSD rows
};

struct Reply {
  double sent, delay;  // delay < 0: never answered
};

uint64_t Fnv(uint64_t h, const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ULL;
  return h;
}

// The bounding box of the selected pane's frame (two pixels of 50,128,50),
// inside it; w == 0 when none is on the screen.
Rect FindSelectedPane(Display* dpy) {
  const int sw = DisplayWidth(dpy, 0), sh = DisplayHeight(dpy, 0);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, sw, sh, AllPlanes, ZPixmap);
  Rect r;
  if (img == nullptr) return r;
  int x0 = sw, y0 = sh, x1 = -1, y1 = -1;
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      if (((p >> 16) & 255) == 50 && ((p >> 8) & 255) == 128 && (p & 255) == 50) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  XDestroyImage(img);
  if (x1 - x0 < 16 || y1 - y0 < 16) return r;
  return Rect{x0 + 2, y0 + 2, x1 - x0 - 3, y1 - y0 - 3};
}

// The whole screen as a PPM picture, what a person saw at that moment.
void SaveScreen(Display* dpy, const std::string& path) {
  const int w = DisplayWidth(dpy, 0), h = DisplayHeight(dpy, 0);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, w, h, AllPlanes, ZPixmap);
  if (img == nullptr) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P6\n" << w << ' ' << h << "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const char rgb[3] = {static_cast<char>((p >> 16) & 255), static_cast<char>((p >> 8) & 255),
                           static_cast<char>(p & 255)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(img);
}

// The host on its JSON-lines channel, its pane photographed, every line
// and photograph with its time.
class Watch {
 public:
  Watch(CBenchProcess& host, Display* dpy, const Options& o, const std::string& log)
      : m_host(host), m_dpy(dpy), m_o(o), m_log(log) {}

  Rect pane;
  int osdRows = 0;
  std::vector<Photo> photos;
  std::vector<Reply> replies;
  std::vector<std::pair<double, std::string>> lines;
  // With statusCommand set, the recorder's channel 1 is read every second:
  // each reading's time and whether it read connected (vigilctl STATUS
  // "connection 2").
  std::string statusCommand;
  std::vector<std::pair<double, bool>> recorderConnected;
  // Top-level windows seen opening after the first photograph (a message
  // box says what it shows only when it is answered): time, title.
  std::vector<std::pair<double, std::string>> opened;

  // Reads the channel until a line holding needle arrives or seconds pass
  // (no photographs, no requests); its time, or -1.
  double WaitLine(const std::string& needle, double seconds) {
    const double end = Now() + seconds;
    for (std::string line; Now() < end;) {
      if (ReadLine(static_cast<int>((end - Now()) * 1000) + 1, line) && line.find(needle) != std::string::npos)
        return lines.back().first;
    }
    return -1;
  }

  // Reads the channel for seconds: the last requests' replies.
  void Listen(double seconds) {
    const double end = Now() + seconds;
    for (std::string line; Now() < end;) ReadLine(static_cast<int>((end - Now()) * 1000) + 1, line);
  }

  // Photographs and requests for seconds.
  void Run(double seconds) {
    const double start = Now(), end = start + seconds;
    double nextPhoto = start, nextRequest = start, nextStatus = start;
    while (Now() < end) {
      const double next = std::min({nextPhoto, nextRequest, statusCommand.empty() ? end : nextStatus, end});
      std::string line;
      while (ReadLine(std::max(0, static_cast<int>((next - Now()) * 1000)), line)) {
      }
      const double now = Now();
      if (now >= nextPhoto) {
        TakePhoto();
        while (nextPhoto <= now) nextPhoto += m_o.photoMs / 1000.0;
      }
      if (now >= nextRequest) {
        const int id = m_nextId++;
        m_sent[id] = replies.size();
        replies.push_back({now, -1});
        m_host.WriteInput("{\"id\":" + std::to_string(id) + ",\"member\":\"ViewType\"}\n");
        nextRequest += m_o.requestMs / 1000.0;
      }
      if (!statusCommand.empty() && now >= nextStatus) {
        recorderConnected.push_back(
            {now, RunOutput(statusCommand).find("channel 1: connection 2") != std::string::npos});
        nextStatus += 1;
      }
    }
  }

  // The first line at or after t that holds needle; its time, or -1.
  double FirstLine(double t, const std::string& needle, const std::string& also = "") const {
    for (const auto& l : lines) {
      if (l.first >= t && l.second.find(needle) != std::string::npos &&
          (also.empty() || l.second.find(also) != std::string::npos))
        return l.first;
    }
    return -1;
  }

 private:
  bool ReadLine(int timeoutMs, std::string& line) {
    if (!m_host.ReadLineStartingWith("", timeoutMs, &line)) return false;
    const double t = Now();
    lines.push_back({t, line});
    m_log << std::fixed << t << ' ' << line << '\n';
    const size_t at = line.find("{\"id\":");
    if (at == 0) {
      const auto it = m_sent.find(std::atoi(line.c_str() + 6));
      if (it != m_sent.end()) replies[it->second].delay = t - replies[it->second].sent;
    }
    return true;
  }

  void TakePhoto() {
    const double t = Now();
    XImage* img = XGetImage(m_dpy, DefaultRootWindow(m_dpy), pane.x, pane.y, pane.w, pane.h, AllPlanes, ZPixmap);
    if (img == nullptr) return;
    const size_t rowBytes = static_cast<size_t>(pane.w) * img->bits_per_pixel / 8;
    uint64_t whole = 14695981039346656037ULL, below = whole;
    for (int y = 0; y < pane.h; ++y) {
      const char* row = img->data + static_cast<size_t>(y) * img->bytes_per_line;
      whole = Fnv(whole, row, rowBytes);
      if (y >= osdRows) below = Fnv(below, row, rowBytes);
    }
    XDestroyImage(img);
    photos.push_back({t, whole, below});
    const std::vector<std::string> now = ShownWindows();
    for (const std::string& title : now) {
      if (photos.size() > 1 && std::find(m_shown.begin(), m_shown.end(), title) == m_shown.end())
        opened.push_back({t, title});
    }
    m_shown = now;
  }

  // Titles of the viewable top-level windows (no window manager: children
  // of the root).
  std::vector<std::string> ShownWindows() {
    std::vector<std::string> titles;
    Window rootReturn, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &rootReturn, &parent, &children, &n)) return titles;
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(m_dpy, children[i], &a) && a.map_state == IsViewable &&
          XFetchName(m_dpy, children[i], &name) && name != nullptr)
        titles.push_back(name);
      if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return titles;
  }

  CBenchProcess& m_host;
  Display* m_dpy;
  const Options& m_o;
  std::ofstream m_log;
  std::map<int, size_t> m_sent;
  int m_nextId = 1;
  std::vector<std::string> m_shown;
};

struct Frozen {
  double start, length;
  int photos;
};

// Stretches of photographs in [t0, t1) the same as the one before, by the
// whole pane or by the picture below the OSD rows.
std::vector<Frozen> FrozenStretches(const std::vector<Photo>& photos, double t0, double t1, bool picture) {
  std::vector<Frozen> out;
  const Photo* first = nullptr;
  const Photo* last = nullptr;
  auto close = [&] {
    if (first != last) out.push_back({first->t, last->t - first->t, static_cast<int>(last - first) + 1});
    first = last = nullptr;
  };
  for (const Photo& p : photos) {
    if (p.t < t0 || p.t >= t1) {
      close();
      continue;
    }
    if (first != nullptr && (picture ? p.picture == first->picture : p.pane == first->pane)) {
      last = &p;
      continue;
    }
    close();
    first = last = &p;
  }
  close();
  return out;
}

double Longest(const std::vector<Frozen>& f) {
  double m = 0;
  for (const Frozen& s : f) m = std::max(m, s.length);
  return m;
}

struct Delays {
  int count = 0, unanswered = 0;
  double p50 = 0, p99 = 0, max = 0;
};

// Replies to requests sent in [t0, t1); one never answered counts as the
// time it waited until `until`.
Delays DelaysOf(const std::vector<Reply>& replies, double t0, double t1, double until) {
  Delays d;
  std::vector<double> v;
  for (const Reply& r : replies) {
    if (r.sent < t0 || r.sent >= t1) continue;
    if (r.delay < 0) ++d.unanswered;
    v.push_back(r.delay < 0 ? until - r.sent : r.delay);
  }
  if (v.empty()) return d;
  std::sort(v.begin(), v.end());
  d.count = static_cast<int>(v.size());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
  d.p50 = at(0.5), d.p99 = at(0.99), d.max = v.back();
  return d;
}

// The camera tree's last word on item ("CameraPlay", "CameraDisConnect"...).
std::string LastItemState(const std::vector<std::pair<double, std::string>>& lines, int item) {
  std::string state = "?";
  const std::string single = "[" + std::to_string(item) + ",\"", listed = "\"" + std::to_string(item) + ",";
  for (const auto& l : lines) {
    size_t at = std::string::npos;
    if (l.second.find("\"TreeItemStatusChanged\"") != std::string::npos) {
      at = l.second.find(single);
      if (at != std::string::npos) at += single.size();
    } else if (l.second.find("\"CameraInfoChanged\"") != std::string::npos) {
      at = l.second.find(listed);
      if (at != std::string::npos) at += listed.size();
    }
    if (at != std::string::npos) state = l.second.substr(at, l.second.find_first_of("\";", at) - at);
  }
  return state;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The stretches longer than over: "start s after origin + length", the
// first twenty.
std::string FrozenList(const std::vector<Frozen>& f, double origin, double over) {
  std::string s;
  int n = 0;
  for (const Frozen& x : f) {
    if (x.length <= over || ++n > 20) continue;
    char item[48];
    std::snprintf(item, sizeof item, " %.1fs+%.2f", x.start - origin, x.length);
    s += item;
  }
  return n == 0 ? " none" : s + (n > 20 ? " ..." : "");
}

void PrintDelays(const char* what, const Delays& d, bool bound = true) {
  std::printf("%-34s | %5d | %4d | %7.1f | %7.1f | %7.1f | %s\n", what, d.count, d.unanswered, d.p50 * 1000,
              d.p99 * 1000, d.max * 1000,
              !bound ? "-" : Verdict(d.count > 0 && d.unanswered == 0 && d.max <= kReplyBound));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--connect-all") o.connectAll = std::stoi(v);
    else if (k == "--stop") o.stop = std::stoi(v);
    else if (k == "--after") o.after = std::stoi(v);
    else if (k == "--photo-ms") o.photoMs = std::stoi(v);
    else if (k == "--request-ms") o.requestMs = std::stoi(v);
    else if (k == "--size") o.size = v;
    else if (k == "--work") o.work = v;
    else if (k == "--vistel-host") o.vistelHost = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.photoMs < 50 || o.requestMs < 50 || o.connectAll < 1) {
    std::fprintf(stderr, "--photo-ms and --request-ms at least 50, --connect-all positive\n");
    return 2;
  }
  fs::create_directories(o.work);
  o.work = fs::canonical(o.work).string();

  // The sandbox as the run command leaves it: channel 1 the test camera,
  // channels 2-9 without one, all nine recording always.
  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, "", 1, o.work)) return 1;
  const std::string root = MakeBenchRoot(VIGIL_SOURCE_DIR, o.work + "/stall_root", feed.ports, 1);
  if (root.empty()) return 1;
  {
    std::ifstream in(std::string(VIGIL_SOURCE_DIR) + "/sandbox/etc/nvr/camera.ini");
    std::ostringstream sandbox;
    sandbox << in.rdbuf();
    const std::string all = sandbox.str();
    std::ifstream mine(root + "/etc/nvr/camera.ini");
    std::ostringstream first;
    first << mine.rdbuf();
    const size_t rest = all.find("[Camera02]");
    WriteText(root + "/etc/nvr/camera.ini", first.str() + (rest == std::string::npos ? "" : all.substr(rest)));
    fs::copy_file(std::string(VIGIL_SOURCE_DIR) + "/sandbox/etc/nvr/recordingmode.ini",
                  root + "/etc/nvr/recordingmode.ini", fs::copy_options::overwrite_existing);
  }
  const int livePort = FreeLoopbackPort();
  WriteText(root + "/etc/nvr/liveserver.ini",
            "[LiveServer]\nPort=" + std::to_string(livePort) +
                "\nMaxConn=16\n[PlaybackServer]\nPort=" + std::to_string(FreeLoopbackPort()) + "\nMaxUser=4\n");
  if (!AddViewerAccount(root)) return 1;
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(0x5a000000 + (getpid() % 0x100000) * 16).c_str(), 1);
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);

  CBenchProcess daemon;
  {
    const std::string cwd = fs::current_path().string();
    fs::current_path(root + "/mnt/HD/HD_a2");
    const bool ok = daemon.Start({VIGIL_DAEMON}, false, o.work + "/stall_daemon.log", o.work + "/stall_daemon.err");
    fs::current_path(cwd);
    if (!ok) return 1;
  }
  VirtualDisplay display;
  if (!display.Start(o.work)) {
    std::fprintf(stderr, "Xvfb did not start; see %s/xvfb.err\n", o.work.c_str());
    return 1;
  }
  setenv("DISPLAY", display.name.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VIGIL_SOUND_BACKEND", "null", 1);
  Display* dpy = XOpenDisplay(display.name.c_str());
  if (dpy == nullptr) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the daemon's first connection to its camera

  UseFreshHostHome(o.work, "stall-host");
  CBenchProcess host;
  if (!host.Start(
          {o.vistelHost, "--size", o.size, "--param", "IP=127.0.0.1", "--param", "Port=" + std::to_string(livePort),
           "--param", "UserName=viewer", "--param", "Password=secret", "--param", "ConnAllFromParam=1"},
          true, "", o.work + "/stall_host.err"))
    return 1;
  const double hostStart = Now();
  Watch watch(host, dpy, o, o.work + "/stall_host.lines");
  std::string failure;
  const double playing = watch.WaitLine("[1,\"CameraPlay\"]", 90);
  if (playing < 0) failure = "camera 1 did not play within 90 s of the host's start";
  if (failure.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the pane's frame drawn
    watch.pane = FindSelectedPane(dpy);
    watch.osdRows = watch.pane.h / 10;
    if (watch.pane.w == 0) failure = "no selected pane on the screen";
  }
  const std::string load0 = LoadAverage();
  double stopAt = 0, contAt = 0, end = 0;
  std::string load1, load2;
  if (failure.empty()) {
    std::printf(
        "vistel-host %s, Connect All: camera 1 played %.1f s after the start; pane %dx%d at %d,%d (OSD rows "
        "masked: the top %d); %d s playing, then the daemon stopped %d s...\n",
        o.size.c_str(), playing - hostStart, watch.pane.w, watch.pane.h, watch.pane.x, watch.pane.y, watch.osdRows,
        o.connectAll, o.stop);
    std::fflush(stdout);
    watch.Run(o.connectAll);
    load1 = LoadAverage();
    daemon.Signal(SIGSTOP);
    stopAt = Now();
    watch.Run(std::min<double>(o.stop, kLostBound));
    SaveScreen(dpy, o.work + "/stall_stopped.ppm");
    watch.Run(o.stop - std::min<double>(o.stop, kLostBound));
    load2 = LoadAverage();
    daemon.Signal(SIGCONT);
    contAt = Now();
    watch.statusCommand = std::string(VIGIL_CTL) + " STATUS 2>/dev/null";
    watch.Run(o.after);
    watch.Listen(2);
    end = Now();
    SaveScreen(dpy, o.work + "/stall_after.ppm");
  }
  host.CloseInput();  // the end of input leaves the page
  for (std::string line; host.ReadLineStartingWith("", 15000, &line);) {
  }
  if (!host.Wait(15000)) {
    host.Signal(SIGKILL);
    host.Wait(5000);
  }
  daemon.Signal(SIGCONT);
  daemon.Signal(SIGINT);
  if (!daemon.Wait(30000)) {
    daemon.Signal(SIGKILL);
    daemon.Wait(5000);
  }
  XCloseDisplay(dpy);
  display.Stop();
  feed.Stop();
  if (!failure.empty()) {
    std::printf("NOT AS PLANNED: %s (see %s/stall_host.err, stall_daemon.err)\n", failure.c_str(), o.work.c_str());
    return 1;
  }

  // Phase 1.
  const auto pictureFrozen = FrozenStretches(watch.photos, playing, stopAt, true);
  const auto paneFrozen = FrozenStretches(watch.photos, playing, stopAt, false);
  const Delays d1 = DelaysOf(watch.replies, playing, stopAt, end);
  int photos1 = 0;
  for (const Photo& p : watch.photos) photos1 += p.t < stopAt;
  const double over = kFrozenBound + kPhotoJitter;
  const bool frozenMet = Longest(pictureFrozen) <= over;
  // Phase 2.
  const double lostStrip = watch.FirstLine(stopAt, "\"StatusWndChanged\"", ",\"Lost\",");
  const double lostItem = watch.FirstLine(stopAt, "[1,\"CameraLost\"]");
  const double emptied = watch.FirstLine(stopAt, "\"CameraInfoChanged\"", "[0,\"\"]");
  double box = -1;
  std::string boxTitle;
  for (const auto& w : watch.opened) {
    if (w.first >= stopAt && box < 0) box = w.first, boxTitle = w.second;
  }
  double lost = -1;
  for (double t : {lostStrip, lostItem, box}) {
    if (t >= 0 && t < contAt && (lost < 0 || t < lost)) lost = t;
  }
  const Delays d2 = DelaysOf(watch.replies, stopAt, contAt, end);
  // Playing again: the first photograph after SIGCONT that begins four new
  // pictures in a row.
  double again = -1;
  for (size_t i = 1; i + 3 < watch.photos.size() && again < 0; ++i) {
    if (watch.photos[i].t < contAt) continue;
    bool moving = true;
    for (size_t k = i; k < i + 4; ++k) moving = moving && watch.photos[k].picture != watch.photos[k - 1].picture;
    if (moving) again = watch.photos[i].t;
  }
  const double replayed = watch.FirstLine(contAt, "[1,\"CameraPlay\"]");
  // The recorder may read connected for a moment after SIGCONT, before it
  // sees its camera's connection went stale: the first connected reading
  // after a disconnected one counts, when there was one.
  double recorderDown = -1, recorderBack = -1;
  for (const auto& r : watch.recorderConnected) {
    if (!r.second && recorderDown < 0) recorderDown = r.first, recorderBack = -1;
    if (r.second && recorderBack < 0) recorderBack = r.first;
  }
  const Delays d3 = DelaysOf(watch.replies, contAt, end, end);

  auto since = [](double t, double from) { return t >= 0 ? t - from : -1.0; };
  std::printf(
      "\nthe test camera (320x240 H.264 25 fps) on channel 1 of nine; window %s on Xvfb; photographs every "
      "%d ms, a request every %d ms\nload average: %s at the start, %s at the stop, %s at SIGCONT (%ld "
      "cores)\n\n",
      o.size.c_str(), o.photoMs, o.requestMs, load0.c_str(), load1.c_str(), load2.c_str(),
      sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("phase 1, Connect All, %.0f s playing, %d photographs\n", stopAt - playing, photos1);
  std::printf("  longest frozen picture (below the OSD rows): %.2f s (bound %.1f s): %s\n", Longest(pictureFrozen),
              kFrozenBound, Verdict(frozenMet));
  std::printf("    frozen over %.2f s, start s after the first picture + length:%s\n", over,
              FrozenList(pictureFrozen, playing, over).c_str());
  std::printf("  longest frozen pane (clock included): %.2f s; over %.2f s:%s\n", Longest(paneFrozen), over,
              FrozenList(paneFrozen, playing, over).c_str());
  std::printf("\n%-34s | %5s | %4s | %7s | %7s | %7s | bound 200 ms\n", "channel replies", "sent", "lost", "p50 ms",
              "p99 ms", "max ms");
  PrintDelays("phase 1, Connect All", d1);
  PrintDelays("phase 2, the daemon stopped", d2);
  PrintDelays("after SIGCONT (no bound)", d3, false);
  std::printf("\nphase 2, the daemon stopped %.0f s\n", contAt - stopAt);
  std::printf(
      "  told lost after %.1f s (bound %.0f s): %s; the first of: a window opened %.1f s (\"%s\"), the "
      "status strip's \"Lost\" %.1f s, the tree item's \"CameraLost\" %.1f s; beside them the camera tree "
      "emptied %.1f s\n",
      since(lost, stopAt), kLostBound, Verdict(lost >= 0 && lost - stopAt <= kLostBound), since(box, stopAt),
      boxTitle.c_str(), since(lostStrip, stopAt), since(lostItem, stopAt), since(emptied, stopAt));
  std::printf("  the screen %.0f s after the stop: %s/stall_stopped.ppm; at the end: stall_after.ppm\n", kLostBound,
              o.work.c_str());
  std::printf("  after SIGCONT: the picture moving again after %.1f s (\"CameraPlay\" %.1f s; bound %.0f s): %s\n",
              since(again, contAt), since(replayed, contAt), kPlayingBound,
              Verdict(again >= 0 && again - contAt <= kPlayingBound));
  std::printf(
      "  the recorder's own channel 1 (vigilctl STATUS, read every second): not connected from %.1f s, "
      "connected after %.1f s\n",
      since(recorderDown, contAt), since(recorderBack, contAt));
  std::printf("  the camera tree's camera 1 at the end: \"%s\"\n", LastItemState(watch.lines, 1).c_str());
  std::printf("(-1: not seen; the host's channel with times: %s/stall_host.lines, its standard error stall_host.err)\n",
              o.work.c_str());
  const bool met = frozenMet && d1.unanswered == 0 && d1.max <= kReplyBound && d2.unanswered == 0 &&
                   d2.max <= kReplyBound && lost >= 0 && lost - stopAt <= kLostBound && again >= 0 &&
                   again - contAt <= kPlayingBound;
  return met ? 0 : 1;
}
