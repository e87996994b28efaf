// clients_hold_bench: how long each picture stays on the screen, as a
// person sees it. The vigil daemon records one fake Vivotek camera (a
// 1920x1080 H.264 clip at 30 frames a second, --slices slices a picture,
// served by the GStreamer RTSP server); the viewers run one at a time on an
// X server of the bench's own (Xvfb), each pinned alone to --cores; with
// --peer-cores the bench itself (the photographer) and all it starts beside
// the viewers (the camera server, the fake camera, the daemon, Xvfb, the
// packet taps) keep to cores of their own, an input as even as a camera's
// and an appliance's:
//   live:     vistel-host showing the camera (1x1), then GStreamer reading
//             the camera directly and showing on arrival (`rtspsrc !
//             rtph264depay ! avdec_h264 ! videoconvert ! videoscale !
//             ximagesink`), with its decoder's default threads and with
//             max-threads=1, at the pane's size vistel-host showed;
//   playback: replon-host playing a copy of the camera's record file at 1x
//             (its control, and so its picture, --play-pane),
//             then GStreamer playing the clip the camera sent (the same
//             pictures at 1/30 s) through the same elements.
//             Each picture's first photograph is set against its stored
//             time in the record file (its packets' gaps), and the holds
//             those stored times give are printed beside the shown ones.
// The pane (the screen's area that changes with the pictures) is
// photographed every --photo-ms with XShmGetImage for --window seconds
// after --warmup; a photograph that differs from the one before (the pane
// below its top tenth, where the OSD clock lies) starts a new picture, and
// each picture's time on screen falls in a column of the hold histogram.
// During vistel-host's live runs, two packet taps on loopback give the
// camera's frames arriving at the recorder and the recorder's relay sending
// them on to the viewer: the gaps of each (bursts of segments, a frame a
// burst) and the relay's lag behind the arrival.
// Latency from the camera: the clip carries each picture's number drawn
// into it (PictureNumber.h), read from the first photograph of each
// picture; the camera's send time of each picture comes from a tap on the
// camera's port that saw the viewer's connection (the recorder's, or
// GStreamer's own) from its start (PicturesSent.h).
//
// Usage: clients_hold_bench [--runs 5] [--warmup 6] [--window 20]
//          [--panes 960x540,1920x1080] [--play-pane 960x540] [--playback 1] [--live 1]
//          [--cores 12,13,14] [--peer-cores 9,10,11] [--photo-ms 5]
//          [--slices 4] [--baseline 1]
//          [--host-nice 0] [--work DIR] [--vistel-host PATH] [--replon-host PATH]
//          [--stored FILE] [--record FILE] [--feed even]
// --feed even: the RTSP server sends each picture as it has it (the test
// camera); gst: with Nagle's wait on, as a stock GStreamer RTSP server (a
// user's camera) sends.
// --baseline 0 runs the hosts alone (no GStreamer), to trace them;
// --host-nice N starts them at nice N (a trace of the machine's share in
// what they show, not a figure beside GStreamer's); --vistel-host runs
// another build's vistel-host in the live runs (an older viewer's figures),
// --replon-host another build's replon-host in the playback runs (A,B:
// both in turn in each run, on the same record file). --stored FILE only
// prints the gaps between the pictures' stored times in a record file;
// --record FILE plays a copy of that record file (one of the bench's
// clip, edited say) instead of recording the camera first.
// or `bash scripts/bench.sh hold`. Needs root for the packet taps (the
// relay's and the latency figures are left out without). Build without the
// sanitizers (-DVIGIL_CLIENT_BENCH=ON, Release) for figures that mean
// something.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchClip.h"
#include "formats/H264SliceStart.h"
#include "formats/PacketType.h"
#include "formats/RecordFileReader.h"
#include "BenchProcess.h"
#include "BenchRecorder.h"
#include "HostBench.h"
#include "PacketTap.h"
#include "PictureNumber.h"
#include "PicturesSent.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  int runs = 5;
  int warmup = 6;
  int window = 20;
  int live = 1;
  int playback = 1;
  int photoMs = 5;
  int slices = 4;
  int baseline = 1;  // 0: the hosts alone, no GStreamer runs
  int hostNice = 0;  // the hosts' nice value (a trace: is it the machine's load?)
  std::string panes = "960x540,1920x1080";
  std::string playPane = "960x540";  // replon-host's control: its picture
  std::string cores = "12,13,14";
  std::string peerCores;  // empty: the peers run where the scheduler puts them
  std::string work = ".";
  std::string vistelHost = VISTEL_HOST;  // another build's, to compare viewers
  std::string replonHost = REPLON_HOST;
  std::string record;  // played instead of the camera's own recording
  std::string feed = "even";
};

constexpr int kFps = 30;
constexpr const char* kScreen = "2400x1400x24";

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();
double Now() { return std::chrono::duration<double>(Clock::now() - g_start).count(); }
// Now()'s start on the wall clock (ms), the packet taps' clock.
const double g_wallStartMs = WallNs() / 1e6;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The screen photographed through one shared-memory image.
class Camera {
 public:
  explicit Camera(Display* dpy) : m_dpy(dpy) {}
  ~Camera() { Release(); }
  bool Take(const Rect& r) {
    if (m_img == nullptr || m_img->width != r.w || m_img->height != r.h) {
      Release();
      m_img =
          XShmCreateImage(m_dpy, DefaultVisual(m_dpy, 0), DefaultDepth(m_dpy, 0), ZPixmap, nullptr, &m_shm, r.w, r.h);
      if (m_img == nullptr) return false;
      m_shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m_img->bytes_per_line) * r.h, IPC_CREAT | 0600);
      m_shm.shmaddr = m_img->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
      m_shm.readOnly = False;
      XShmAttach(m_dpy, &m_shm);
      XSync(m_dpy, False);
      shmctl(m_shm.shmid, IPC_RMID, nullptr);
    }
    return XShmGetImage(m_dpy, DefaultRootWindow(m_dpy), m_img, r.x, r.y, AllPlanes) != 0;
  }
  const uint32_t* Row(int y) const {
    return reinterpret_cast<const uint32_t*>(m_img->data + static_cast<size_t>(y) * m_img->bytes_per_line);
  }

 private:
  void Release() {
    if (m_img == nullptr) return;
    XShmDetach(m_dpy, &m_shm);
    XDestroyImage(m_img);
    shmdt(m_shm.shmaddr);
    m_img = nullptr;
  }
  Display* m_dpy;
  XImage* m_img = nullptr;
  XShmSegmentInfo m_shm{};
};

// The area of the screen whose pixels change with nearly every picture:
// 20 photographs 50 ms apart, a pixel counted when it changed in a quarter
// of the steps (a clock's digits change once a second), the box of rows
// and columns that hold 32 such pixels.
Rect ChangingArea(Display* dpy, Camera& cam) {
  const Rect screen{0, 0, DisplayWidth(dpy, 0), DisplayHeight(dpy, 0)};
  const size_t n = static_cast<size_t>(screen.w) * screen.h;
  std::vector<uint32_t> last(n);
  std::vector<uint8_t> changes(n);
  for (int i = 0; i < 20; ++i) {
    if (!cam.Take(screen)) return {};
    for (int y = 0; y < screen.h; ++y) {
      const uint32_t* row = cam.Row(y);
      for (int x = 0; x < screen.w; ++x) {
        const size_t at = static_cast<size_t>(y) * screen.w + x;
        if (i > 0 && (row[x] & 0xFFFFFF) != last[at]) ++changes[at];
        last[at] = row[x] & 0xFFFFFF;
      }
    }
    SleepSeconds(0.05);
  }
  std::vector<int> rows(screen.h), cols(screen.w);
  for (int y = 0; y < screen.h; ++y)
    for (int x = 0; x < screen.w; ++x)
      if (changes[static_cast<size_t>(y) * screen.w + x] >= 5) ++rows[y], ++cols[x];
  Rect r;
  int y0 = -1, y1 = -1, x0 = -1, x1 = -1;
  for (int y = 0; y < screen.h; ++y)
    if (rows[y] >= 32) {
      if (y0 < 0) y0 = y;
      y1 = y;
    }
  for (int x = 0; x < screen.w; ++x)
    if (cols[x] >= 32) {
      if (x0 < 0) x0 = x;
      x1 = x;
    }
  if (y0 < 0 || x0 < 0 || y1 - y0 < 32 || x1 - x0 < 32) return r;
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

struct Change {
  double at;         // when a new picture was first seen
  double gapBefore;  // since the photograph before: how late it may have been seen
  int number;        // the picture's own number, -1 when it could not be read
};

struct Photos {
  double start = 0, end = 0;  // the window
  std::vector<Change> changes;
  int taken = 0, late = 0;  // photographs, and those > 2 steps after the one before
  double longestGap = 0;
};

// The number of the picture a photograph of pane r shows: the gray of a
// 5x5 square at each box's middle.
int NumberShown(const Camera& cam, const Rect& r) {
  return ReadPictureNumber([&](double fx, double fy) {
    const int cx = static_cast<int>(fx * r.w), cy = static_cast<int>(fy * r.h);
    int sum = 0, n = 0;
    for (int y = std::max(0, cy - 2); y <= std::min(r.h - 1, cy + 2); ++y)
      for (int x = std::max(0, cx - 2); x <= std::min(r.w - 1, cx + 2); ++x, ++n) {
        const uint32_t p = cam.Row(y)[x];
        sum += static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
      }
    return n > 0 ? sum / n : 128;
  });
}

// Photographs r every photoMs for seconds; r's top tenth is left out, and
// every other row (the stream's noise changes all of a new picture). The
// thread runs first in, first out meanwhile (with root), so the builds
// beside it delay no photograph.
Photos Photograph(Camera& cam, const Rect& r, int photoMs, double seconds) {
  Photos p;
  sched_param fifo{};
  fifo.sched_priority = 20;
  const bool realTime = sched_setscheduler(0, SCHED_FIFO, &fifo) == 0;
  const int top = r.h / 10;
  uint64_t lastHash = 0;
  double last = -1;
  const double step = photoMs / 1000.0, start = Now();
  p.start = start;
  for (double due = start; due < start + seconds; due += step) {
    const double wait = due - Now();
    if (wait > 0) SleepSeconds(wait);
    const double before = Now();
    if (!cam.Take(r)) break;
    const double at = (before + Now()) / 2;
    uint64_t h = 14695981039346656037ULL;
    for (int y = top; y < r.h; y += 2) {
      const uint32_t* row = cam.Row(y);
      for (int x = 0; x + 1 < r.w; x += 2)
        h = (h ^ (static_cast<uint64_t>(row[x] & 0xFFFFFF) << 32 | (row[x + 1] & 0xFFFFFF))) * 1099511628211ULL;
    }
    if (p.taken == 0 || h != lastHash) p.changes.push_back({at, last < 0 ? 0 : at - last, NumberShown(cam, r)});
    if (last >= 0) {
      p.longestGap = std::max(p.longestGap, at - last);
      if (at - last > 2 * step) ++p.late;
    }
    last = at;
    lastHash = h;
    ++p.taken;
    // Behind by more than a step: the next photograph at once, not a burst.
    if (Now() > due + 2 * step) due = Now() - step;
  }
  p.end = Now();
  if (realTime) {
    sched_param other{};
    sched_setscheduler(0, SCHED_OTHER, &other);
  }
  return p;
}

// Holds in ms: < 25, 25-42 (one period), 42-58, 58-75 (two), 75-92, >= 92,
// and of those >= 200 (a freeze).
struct Histogram {
  int pictures = 0;
  int unsure = 0;  // an end seen more than two steps after the photograph before
  int bins[6] = {};
  int frozen = 0;
  double longest = 0;
  void Add(double ms) {
    ++pictures;
    const double edges[] = {25, 42, 58, 75, 92};
    int b = 0;
    while (b < 5 && ms >= edges[b]) ++b;
    ++bins[b];
    if (ms >= 200) ++frozen;
    longest = std::max(longest, ms);
  }
};

// The holds of the pictures seen: the first picture is cut by the window's
// start and the last by its end, so both are left out unless they already
// held 92 ms or more within it (a picture that stopped).
Histogram HoldsOf(const Photos& p, double step) {
  Histogram h;
  if (p.changes.size() < 2) {
    h.Add((p.end - p.start) * 1000);
    return h;
  }
  if ((p.changes[1].at - p.start) * 1000 >= 92) h.Add((p.changes[1].at - p.start) * 1000);
  if ((p.end - p.changes.back().at) * 1000 >= 92) h.Add((p.end - p.changes.back().at) * 1000);
  for (size_t i = 2; i < p.changes.size(); ++i) {
    h.Add((p.changes[i].at - p.changes[i - 1].at) * 1000);
    if (std::max(p.changes[i].gapBefore, p.changes[i - 1].gapBefore) > 2.0 * step) ++h.unsure;
  }
  return h;
}

// Frames on a tapped connection: bursts of segments, a new one after 4 ms
// without a segment (a frame's slices leave together); start times in ms.
std::vector<double> BurstsOf(const CPacketTap& tap, long long fromNs, long long toNs) {
  // The connection that carried the most bytes: the stream, not its control.
  std::map<unsigned short, size_t> bytes;
  for (size_t i = 0; i < tap.Packets(); ++i) bytes[tap.ToPortOf(i)] += tap.BytesOf(i);
  unsigned short port = 0;
  size_t most = 0;
  for (const auto& b : bytes)
    if (b.second > most) most = b.second, port = b.first;
  std::vector<double> starts;
  long long last = 0;
  for (size_t i = 0; i < tap.Packets(); ++i) {
    const long long t = tap.TimeOf(i);
    if (tap.ToPortOf(i) != port || t < fromNs || t >= toNs) continue;
    if (last == 0 || t - last > 4000000) starts.push_back(t / 1e6);
    last = t;
  }
  return starts;
}

std::string GapsLine(const std::vector<double>& starts) {
  Histogram h;
  for (size_t i = 1; i < starts.size(); ++i) h.Add(starts[i] - starts[i - 1]);
  char s[200];
  std::snprintf(s, sizeof s, "%4d gaps: <25 %3d | 25-42 %3d | 42-58 %3d | 58-75 %2d | 75-92 %2d | >=92 %2d | max %4.0f",
                h.pictures, h.bins[0], h.bins[1], h.bins[2], h.bins[3], h.bins[4], h.bins[5], h.longest);
  return s;
}

// For each sent frame, the time since the latest frame that had arrived.
std::string LagLine(const std::vector<double>& arrived, const std::vector<double>& sent) {
  std::vector<double> lags;
  for (double s : sent) {
    auto it = std::upper_bound(arrived.begin(), arrived.end(), s);
    if (it != arrived.begin()) lags.push_back(s - *(it - 1));
  }
  if (lags.empty()) return "n/a";
  std::sort(lags.begin(), lags.end());
  char s[120];
  std::snprintf(s, sizeof s, "p50 %.1f ms, p99 %.1f ms, max %.1f ms", lags[lags.size() / 2],
                lags[std::min(lags.size() - 1, lags.size() * 99 / 100)], lags.back());
  return s;
}

// Each picture's latency: first photographed (wall ms) less sent by the
// camera; to work/name.txt as "number sent shown" lines, and a line of
// figures, with the numbers between the first and the last shown that
// never showed (passed over) and those first shown after a later one (out
// of order). Also the holds of two periods or more (58 ms) between two
// consecutive pictures, and how many of them end at a picture whose last
// packet the camera itself sent 50 ms or more after the one before (no
// viewer can show a picture before its last slice: those are the input's).
std::string LatencyLine(const Photos& p, const std::map<int, double>& sent, const std::string& work,
                        const std::string& name) {
  std::vector<double> ms;
  std::map<int, bool> seen;
  int unread = 0, unsent = 0, outOfOrder = 0, highest = -1;
  std::ofstream out(work + "/" + name + ".txt");
  out.precision(15);
  for (const Change& c : p.changes) {
    if (c.number < 0) {
      ++unread;
      continue;
    }
    if (seen[c.number]) continue;
    seen[c.number] = true;
    if (c.number < highest) ++outOfOrder;
    highest = std::max(highest, c.number);
    auto it = sent.find(c.number);
    if (it == sent.end()) {
      ++unsent;
      continue;
    }
    const double shown = g_wallStartMs + c.at * 1000;
    ms.push_back(shown - it->second);
    out << c.number << ' ' << it->second << ' ' << shown << '\n';
  }
  const int passedOver =
      seen.empty() ? 0 : seen.rbegin()->first - seen.begin()->first + 1 - static_cast<int>(seen.size());
  std::map<int, double> firstShown;
  for (const Change& c : p.changes)
    if (c.number >= 0) firstShown.emplace(c.number, c.at * 1000);
  int longHolds = 0, atLateEnd = 0, lateEnds = 0;
  for (const auto& [number, at] : firstShown) {
    const auto before = firstShown.find(number - 1);
    if (before == firstShown.end()) continue;
    const auto end = sent.find(number), endBefore = sent.find(number - 1);
    const bool late = end != sent.end() && endBefore != sent.end() && end->second - endBefore->second >= 50;
    lateEnds += late;
    if (at - before->second >= 58) {
      ++longHolds;
      atLateEnd += late;
    }
  }
  char s[360];
  if (ms.empty()) {
    std::snprintf(s, sizeof s, "no picture read and sent (%d unread, %d not found sent)", unread, unsent);
    return s;
  }
  std::sort(ms.begin(), ms.end());
  std::snprintf(s, sizeof s,
                "%4zu pictures: p50 %4.0f ms | p90 %4.0f | max %4.0f | min %4.0f | %d unread, %d not found sent | "
                "passed over %d, out of order %d | holds >= 58 ms %d, %d at a picture the camera ended >= 50 ms "
                "after the one before (%d such)",
                ms.size(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back(), ms.front(),
                unread, unsent, passedOver, outOfOrder, longHolds, atLateEnd, lateEnds);
  return s;
}

// Each picture's stored time in ms from the record file's first picture:
// the video packets' gaps summed, a picture begun by a first slice, the
// time of the packet that holds it.
std::vector<double> StoredPictureTimes(const std::string& path) {
  std::vector<double> times;
  RecordFileScan scan;
  if (!ScanRecordFile(path.c_str(), scan)) return times;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return times;
  double at = 0;
  std::vector<BYTE> bytes;
  for (const RecordPacketInfo& p : scan.packets) {
    if (!IsVideoPacketType(p.type)) continue;
    if (!times.empty()) at += p.time_stamp;
    if (!ReadRecordPacket(f, p, bytes)) break;
    // The payload only: the packet header's bytes can read as a later
    // slice's start code (a time's high zero bytes, then a size whose low
    // byte is 01) and hide the first slice behind it.
    // A late camera's picture may begin behind the last slice of the one
    // before, in one packet: the decoder makes both.
    const int begun = H264PicturesBegun(bytes.data() + p.headerSize, static_cast<int>(p.size));
    for (int n = begun; n > 0; --n) times.push_back(at);
  }
  std::fclose(f);
  return times;
}

// Playback: each picture shown against its stored time on the playback
// clock. The clock's start is not seen, so each picture's shown-less-stored
// time is taken from their median; the record's first picture is the one
// of the clip's numbers below kLead that makes them most even (the recorder
// may have begun a little into the clip). Also the holds the stored times
// themselves give over the pictures shown, for the histogram's rows.
std::string StoredLine(const Photos& p, const std::vector<double>& stored) {
  std::vector<std::pair<int, double>> shown;  // number, ms
  std::map<int, bool> seen;
  for (const Change& c : p.changes) {
    if (c.number < 0 || seen[c.number]) continue;
    seen[c.number] = true;
    shown.push_back({c.number, c.at * 1000});
  }
  if (shown.empty() || stored.empty()) return "no picture read, or no stored times";
  constexpr int kLead = 300;
  auto offsets = [&](int first) {
    std::vector<double> d;
    for (const auto& s : shown) {
      const int k = s.first - first;
      if (k >= 0 && k < static_cast<int>(stored.size())) d.push_back(s.second - stored[k]);
    }
    std::sort(d.begin(), d.end());
    return d;
  };
  int best = -1;
  double bestSpread = 1e18;
  for (int first = 0; first < kLead; ++first) {
    const std::vector<double> d = offsets(first);
    if (d.size() < shown.size() * 9 / 10) continue;
    const double spread = d[d.size() * 9 / 10] - d[d.size() / 10];
    if (spread < bestSpread) bestSpread = spread, best = first;
  }
  if (best < 0) return "the pictures shown are not in the record file";
  std::vector<double> d = offsets(best);
  const double median = d[d.size() / 2];
  for (double& x : d) x = std::abs(x - median);
  std::sort(d.begin(), d.end());
  std::vector<double> storedShown;
  for (int k = shown.front().first - best; k <= shown.back().first - best; ++k)
    if (k >= 0 && k < static_cast<int>(stored.size())) storedShown.push_back(stored[k]);
  Histogram h;
  for (size_t i = 1; i < storedShown.size(); ++i) h.Add(storedShown[i] - storedShown[i - 1]);
  char s[320];
  std::snprintf(s, sizeof s,
                "%4zu pictures: |shown - stored| p50 %4.1f ms | p90 %4.1f | max %5.1f | the record's own holds: "
                "<25 %d | 42-58 %d | 58-75 %d",
                d.size(), d[d.size() / 2], d[std::min(d.size() - 1, d.size() * 9 / 10)], d.back(), h.bins[0], h.bins[2],
                h.bins[3]);
  return s;
}

struct Row {
  std::string viewer, pane;
  Histogram h;
  Photos p;
  std::string load;  // the machine's, after the window
};

// Times (wall clock ms, one a line) to work/name.txt, for tracing a run.
void SaveTimes(const std::string& work, std::string name, const std::vector<double>& ms) {
  std::replace(name.begin(), name.end(), ' ', '_');
  std::ofstream out(work + "/" + name + ".txt");
  out.precision(15);
  for (double t : ms) out << t << '\n';
}

void PrintHeader() {
  std::printf("%-23s %-9s | %5s | %4s | %5s | %5s | %5s | %5s | %4s | %6s | %5s | %6s | %s\n", "viewer", "pane", "pics",
              "<25", "25-42", "42-58", "58-75", "75-92", ">=92", "freeze", "max", "unsure",
              "photos (late, longest gap ms) | load");
}

void PrintRow(const Row& r) {
  std::printf("%-23s %-9s | %5d | %4d | %5d | %5d | %5d | %5d | %4d | %6d | %5.0f | %6d | %d (%d, %.0f) | %s\n",
              r.viewer.c_str(), r.pane.c_str(), r.h.pictures, r.h.bins[0], r.h.bins[1], r.h.bins[2], r.h.bins[3],
              r.h.bins[4], r.h.bins[5], r.h.frozen, r.h.longest, r.h.unsure, r.p.taken, r.p.late, r.p.longestGap * 1000,
              r.load.c_str());
  std::fflush(stdout);
}

void StopProcess(CBenchProcess& p) {
  if (!p.Running()) return;
  p.Signal(SIGINT);
  if (!p.Wait(5000)) {
    p.Signal(SIGKILL);
    p.Wait(2000);
  }
}

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, c);)
    if (!part.empty()) out.push_back(part);
  return out;
}

// Keeps this process, and every program it starts after, to the cores of
// list ("9,10,11" or "9-11"); the viewers' taskset moves them to their own.
bool PinPeers(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  try {
    for (const std::string& part : Split(list, ',')) {
      const size_t dash = part.find('-');
      const int first = std::stoi(part.substr(0, dash));
      const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
      if (first < 0 || last < first || last >= CPU_SETSIZE) return false;
      for (int c = first; c <= last; ++c) CPU_SET(c, &set);
    }
  } catch (const std::exception&) {
    return false;
  }
  return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--runs") o.runs = std::stoi(v);
    else if (k == "--warmup") o.warmup = std::stoi(v);
    else if (k == "--window") o.window = std::stoi(v);
    else if (k == "--live") o.live = std::stoi(v);
    else if (k == "--playback") o.playback = std::stoi(v);
    else if (k == "--photo-ms") o.photoMs = std::stoi(v);
    else if (k == "--slices") o.slices = std::stoi(v);
    else if (k == "--baseline") o.baseline = std::stoi(v);
    else if (k == "--host-nice") o.hostNice = std::stoi(v);
    else if (k == "--panes") o.panes = v;
    else if (k == "--play-pane") o.playPane = v;
    else if (k == "--cores") o.cores = v;
    else if (k == "--peer-cores") o.peerCores = v;
    else if (k == "--work") o.work = v;
    else if (k == "--vistel-host") o.vistelHost = v;
    else if (k == "--replon-host") o.replonHost = v;
    else if (k == "--record") o.record = v;
    else if (k == "--feed" && (v == "even" || v == "gst")) o.feed = v;
    else if (k == "--stored") {
      const std::vector<double> stored = StoredPictureTimes(v);
      std::printf("%s: %s\n", v.c_str(), GapsLine(stored).c_str());
      return stored.empty() ? 1 : 0;
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  int w = 0, h = 0;
  for (const std::string& size : Split(o.panes + "," + o.playPane, ',')) {
    if (!ParseSize(size, &w, &h)) {
      std::fprintf(stderr, "--panes WxH,... and --play-pane WxH, each side 16 or more: %s\n", size.c_str());
      return 2;
    }
  }
  // Builds named apart by commas take turns in each run, on one record.
  std::vector<std::string> players;
  std::stringstream list(o.replonHost);
  for (std::string p; std::getline(list, p, ',');) players.push_back(p);
  // A mistyped build would run nothing and measure an empty screen.
  std::vector<std::string> programs = players;
  programs.push_back(o.vistelHost);
  for (const std::string& p : programs) {
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "not a program: %s\n", p.c_str());
      return 2;
    }
  }
  if (!o.peerCores.empty() && !PinPeers(o.peerCores)) {
    std::fprintf(stderr, "cannot keep the peers to cores %s\n", o.peerCores.c_str());
    return 2;
  }
  fs::create_directories(o.work);
  o.work = fs::canonical(o.work).string();
  const std::vector<std::string> pin{"/usr/bin/taskset", "-c", o.cores};
  std::vector<std::string> hostPin = pin;
  if (o.hostNice != 0) hostPin.insert(hostPin.begin(), {"/usr/bin/nice", "-n", std::to_string(o.hostNice)});

  BenchClipSpec spec;
  spec.fps = kFps;
  spec.slices = o.slices;
  spec.seconds = 180;
  spec.numbered = true;
  const std::string clip = spec.PathIn(o.work);
  if (!MakeBenchClip(spec, clip)) return 1;

  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, clip, 1, o.work, o.feed == "gst")) return 1;
  HostBenchRoot sandbox;
  if (!sandbox.Make(VIGIL_SOURCE_DIR, feed.ports, o.work + "/hold_root", 16, 0x5A000000)) return 1;
  const int livePort = sandbox.livePort, playPort = sandbox.playPort;
  const std::string store = sandbox.store;
  VirtualDisplay display;
  if (!display.Start(o.work, kScreen)) {
    std::fprintf(stderr, "Xvfb did not start; see %s/xvfb.err\n", o.work.c_str());
    return 1;
  }
  setenv("DISPLAY", display.name.c_str(), 1);
  // The X server ahead of the builds beside the bench, as a desktop's is.
  setpriority(PRIO_PROCESS, static_cast<id_t>(display.proc.Pid()), -10);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VIGIL_SOUND_BACKEND", "null", 1);
  Display* dpy = nullptr;
  for (int i = 0; i < 50 && dpy == nullptr; ++i) {
    dpy = XOpenDisplay(display.name.c_str());
    if (dpy == nullptr) SleepSeconds(0.1);
  }
  if (dpy == nullptr || !XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "no X server with MIT-SHM at %s\n", display.name.c_str());
    return 1;
  }
  auto camera = std::make_unique<Camera>(dpy);
  Camera& cam = *camera;
  const unsigned short cameraPort =
      static_cast<unsigned short>(std::atoi(feed.url.substr(feed.url.rfind(':') + 1).c_str()));

  auto startDaemon = [&](CBenchProcess& d, const std::string& tag) {
    return sandbox.StartDaemon(d, VIGIL_DAEMON, o.work, tag);
  };
  auto stopDaemon = StopDaemon;
  const std::vector<std::string> login{"--param",         "IP=127.0.0.1", "--param",
                                       "UserName=viewer", "--param",      "Password=secret"};
  auto gstreamer = [&](const std::vector<std::string>& source, const Rect& pane, bool oneThread, bool sync) {
    std::vector<std::string> a = pin;
    a.insert(a.end(), {"/usr/bin/gst-launch-1.0", "-q"});
    a.insert(a.end(), source.begin(), source.end());
    a.insert(a.end(), {"!", "avdec_h264"});
    if (oneThread) a.push_back("max-threads=1");
    a.insert(a.end(),
             {"!", "videoconvert", "!", "videoscale", "!",
              "video/x-raw,width=" + std::to_string(pane.w) + ",height=" + std::to_string(pane.h), "!", "ximagesink"});
    if (!sync) a.push_back("sync=false");
    return a;
  };
  // Photographs whatever shows after the warm-up; a row.
  int measured = 0;
  auto measure = [&](const std::string& viewer, const std::string& paneName, Rect* found) {
    Row r{viewer, paneName, {}, {}, {}};
    ++measured;
    SleepSeconds(o.warmup);
    const Rect pane = ChangingArea(dpy, cam);
    if (found) *found = pane;
    if (pane.w == 0) {
      std::printf("%-23s %-9s | no changing pane on the screen\n", viewer.c_str(), paneName.c_str());
      return r;
    }
    r.p = Photograph(cam, pane, o.photoMs, o.window);
    r.h = HoldsOf(r.p, o.photoMs / 1000.0);
    r.pane = std::to_string(pane.w) + "x" + std::to_string(pane.h);
    r.load = RunOutput("cut -d' ' -f1 /proc/loadavg");
    while (!r.load.empty() && r.load.back() == '\n') r.load.pop_back();
    std::vector<double> ms;
    for (const Change& c : r.p.changes) ms.push_back(g_wallStartMs + c.at * 1000);
    SaveTimes(o.work, "hold_" + std::to_string(measured) + "_" + viewer, ms);
    return r;
  };

  std::printf(
      "clients_hold_bench: 1 camera 1920x1080 H.264 %d fps, %d slices a picture; %d runs of %d s after %d s "
      "warm-up; photographs every %d ms; each viewer pinned to cores %s; peers (camera, daemon, Xvfb, "
      "photographer) %s%s; %d cores, load %s\n",
      kFps, o.slices, o.runs, o.window, o.warmup, o.photoMs, o.cores.c_str(),
      o.peerCores.empty() ? "unpinned" : "on cores ", o.peerCores.c_str(),
      static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)), RunOutput("cut -d' ' -f1-3 /proc/loadavg").c_str());
  std::printf("clip %s (numbered); feed %s\n", clip.c_str(),
              o.feed == "gst" ? "the GStreamer RTSP server with Nagle's wait (as a user's camera)"
                              : "the even test camera (the GStreamer RTSP server without Nagle's wait)");
  PrintHeader();
  std::vector<std::string> relay, latency, played;
  // The camera serves its clip from the start to each client: a daemon of
  // its own for each run keeps the recorder's stream within the clip.
  CBenchProcess daemon;
  auto daemonUp = [&](const std::string& tag) {
    if (!startDaemon(daemon, tag)) return false;
    SleepSeconds(8);
    return true;
  };
  if (o.live) {
    for (const std::string& size : Split(o.panes, ',')) {
      int w = 0, h = 0;
      ParseSize(size, &w, &h);
      const std::string hostSize = VistelSizeFor(w, h);
      for (int run = 1; run <= o.runs; ++run) {
        // The camera tapped before the recorder connects, so its connection
        // is seen from the first picture.
        CPacketTap arrive;
        std::string err;
        const bool arriveTapped = arrive.Start(CPacketTap::kTcp, cameraPort, err, true);
        if (!daemonUp("live")) return 1;
        Rect pane;
        {
          CPacketTap send;
          const bool tapped =
              arriveTapped && send.Start(CPacketTap::kTcp, static_cast<unsigned short>(livePort), err, true);
          Host vistel("vistel-host");
          std::vector<std::string> args{
              "--size", hostSize, "--param", "Port=" + std::to_string(livePort), "--param", "ConnAllFromParam=1"};
          args.insert(args.end(), login.begin(), login.end());
          vistel.Start(o.vistelHost, args, o.work, hostPin);
          WaitLines(vistel.out, 1, "\"TreeItemStatusChanged\"", "CameraPlay", 60);
          vistel.Call(R"("member":"SendWebCmd","args":["view1x1"])");
          const long long fromNs = WallNs() + o.warmup * 1000000000LL;
          Row r = measure("vistel-host", size, &pane);
          const long long toNs = WallNs();
          PrintRow(r);
          vistel.Stop();
          arrive.Stop();
          send.Stop();
          if (tapped) {
            latency.push_back(
                size + " run " + std::to_string(run) + ": vistel-host             " +
                LatencyLine(r.p, PicturesSent(arrive, kFps), o.work, "hold_" + std::to_string(measured) + "_latency"));
            const std::vector<double> a = BurstsOf(arrive, fromNs, toNs), s = BurstsOf(send, fromNs, toNs);
            SaveTimes(o.work, "hold_" + std::to_string(measured) + "_camera_arrivals", a);
            SaveTimes(o.work, "hold_" + std::to_string(measured) + "_relay_sends", s);
            relay.push_back(size + " run " + std::to_string(run) + ": camera -> recorder " + GapsLine(a));
            relay.push_back(size + " run " + std::to_string(run) + ": recorder -> viewer " + GapsLine(s));
            relay.push_back(size + " run " + std::to_string(run) + ": relay lag " + LagLine(a, s));
          } else if (run == 1) {
            relay.push_back("no packet taps: " + err);
          }
        }
        if (pane.w == 0) pane = Rect{0, 0, w, h};
        const std::vector<std::string> source{"rtspsrc", "location=" + feed.url, "protocols=tcp", "!", "rtph264depay"};
        for (bool oneThread : {false, true}) {
          if (!o.baseline) break;
          CBenchProcess g;
          CPacketTap direct;
          const bool directTapped = direct.Start(CPacketTap::kTcp, cameraPort, err, true);
          g.Start(gstreamer(source, pane, oneThread, false), false, "/dev/null", o.work + "/gst_live.log");
          const std::string viewer = oneThread ? "gstreamer max-threads=1" : "gstreamer";
          const Row r = measure(viewer, size, nullptr);
          PrintRow(r);
          StopProcess(g);
          direct.Stop();
          if (directTapped) {
            latency.push_back(
                size + " run " + std::to_string(run) + ": " + viewer + std::string(24 - viewer.size(), ' ') +
                LatencyLine(r.p, PicturesSent(direct, kFps), o.work, "hold_" + std::to_string(measured) + "_latency"));
          }
        }
        arrive.Stop();
        stopDaemon(daemon);
      }
    }
  }
  if (o.playback) {
    // A recording longer than any live run's, closed and copied; the daemon
    // back for the player's login.
    std::string file = o.record;
    if (file.empty()) {
      if (!daemonUp("record")) return 1;
      SleepSeconds(o.warmup + o.window + 25);
      stopDaemon(daemon);
      file = LargestRecordFile(store, 0);
    }
    const std::string copy = o.work + "/hold_playback/" + fs::path(file).filename().string();
    std::error_code ec;
    fs::create_directories(fs::path(copy).parent_path(), ec);
    if (file.empty() || !fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec)) {
      std::fprintf(stderr, "no record file of channel 0 in %s\n", store.c_str());
      return 1;
    }
    const std::vector<double> stored = StoredPictureTimes(copy);
    if (!daemonUp("playback")) return 1;
    Rect pane{0, 0, 0, 0};
    ParseSize(o.playPane, &pane.w, &pane.h);
    for (int run = 1; run <= o.runs; ++run) {
      for (size_t which = 0; which < players.size(); ++which) {
        const std::string viewer =
            "replon-host 1x" + (players.size() > 1 ? " #" + std::to_string(which + 1) : std::string());
        Host replon("replon-host");
        std::vector<std::string> args{"--size", o.playPane, "--param", "Port=" + std::to_string(playPort)};
        args.insert(args.end(), login.begin(), login.end());
        replon.Start(players[which], args, o.work, hostPin);
        WaitLines(replon.out, 1, "\"LoginUserAccount\"", "", 60);
        const std::string open = "{\"id\":" + std::to_string(replon.nextId++);
        replon.proc.WriteInput(open + ",\"verb\":\"BUTTON_OPENFILE\"}\n");
        replon.Call(R"("dialog":"accept","value":")" + copy + "\"");
        replon.Call(R"("dialog":"reject")");
        WaitLines(replon.out, 1, open + ",\"ok\":", "", 30);
        replon.Call(R"("member":"SendWebCmd","args":["view1x1"])");
        replon.Call(R"("member":"SendWebCmd","args":["play"])");
        Rect found;
        Row r = measure(viewer, "", &found);
        if (found.w > 0) pane = found;
        PrintRow(r);
        played.push_back("run " + std::to_string(run) + ": " + viewer + " " + StoredLine(r.p, stored));
        replon.Stop();
      }
      if (!o.baseline) continue;
      CBenchProcess g;
      g.Start(gstreamer({"filesrc", "location=" + clip, "!", "qtdemux", "!", "h264parse"}, pane, false, true), false,
              "/dev/null", o.work + "/gst_play.log");
      PrintRow(measure("gstreamer file 1/30 s", "", nullptr));
      StopProcess(g);
    }
  }
  stopDaemon(daemon);
  camera.reset();
  XCloseDisplay(dpy);
  display.Stop();
  feed.Stop();
  std::printf(
      "\nholds in ms (a picture's time on screen, to a photograph's step); pics: pictures whose start and end "
      "fell in the window\n");
  std::printf(
      "targets: live >= %d of ~%d held 25-42, none >= 92, no freeze (>= 200); playback >= %d held 25-42, "
      "fewer than 5 under 25, none 58-75, each shown within 2 ms (p90) of its stored time\n",
      o.window * kFps - 10, o.window * kFps, o.window * kFps - 10);
  if (!relay.empty()) {
    std::printf("\nthe relay (packet taps on loopback, frames as bursts of segments, gaps in ms):\n");
    for (const std::string& line : relay) std::printf("  %s\n", line.c_str());
  }
  if (!played.empty()) {
    std::printf(
        "\nplayback: each picture first photographed against its stored time in the record file, the "
        "median difference taken as the playback clock's start (+0-%d ms):\n",
        o.photoMs);
    for (const std::string& line : played) std::printf("  %s\n", line.c_str());
  }
  if (!latency.empty()) {
    std::printf(
        "\nlatency from the camera (its last packet of a picture sent -> the picture first photographed, "
        "+0-%d ms; the camera tapped on loopback):\n",
        o.photoMs);
    for (const std::string& line : latency) std::printf("  %s\n", line.c_str());
  }
  return 0;
}
