// vivotek_bench: N Vivotek cameras streaming Motion JPEG (server push over
// HTTP, 720x576 at 25 pictures a second) and N streaming H.264 over RTSP
// (the GStreamer test server playing a 720x576, 25 fps clip; over UDP and
// over interleaved TCP), each into a Vivotek driver and the recorder's frame
// path, against `ffmpeg -c copy -f null -` reading the same streams
// (`-f mpjpeg` over HTTP, RTSP over UDP and TCP) in the same run.
//
// Every phase runs one side alone: the receivers start, a warm-up passes (so
// the drivers' camera questions and ffmpeg's probing stay out), then the
// processor time of the receiving side is counted over --window seconds:
// this process for the drivers (the cameras run in processes of their own),
// the ffmpeg processes for the baseline. It reports user and system seconds,
// CPU seconds per stream-minute and the ratio of the two sides, and the
// pictures per stream-second the frame path counted. A second, shorter pass
// of each side (--syscalls S seconds, 0 to skip) counts system calls with
// `perf stat` (the kernel's syscall trace point, which needs root) and gives
// them per picture at the cameras' 25 pictures a second; it is kept out of
// the processor-time window because tracing slows every call.
//
// The floor phase takes the Motion JPEG streams with a plain loop in place
// of the drivers: one thread per stream that waits inside its receive and
// reads into one buffer, nothing parsed, no frame path. It is what receiving
// alone costs on this machine, below which no driver can go.
//
// The Motion JPEG cameras, and the web side of the RTSP cameras (the system
// information and parameter pages a driver asks before it streams), are this
// program started again with --serve-cameras: one process for all of them.
//
// Usage: vivotek_bench [--streams N] [--warmup S] [--window S]
//                      [--phases mjpeg,floor,udp,tcp] [--syscalls S] [--work DIR]
// The pictures and the clip are made once with ffmpeg in the work folder.
// Build without the sanitizers for figures that mean something.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BenchSocket.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/Globals.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamInfoFamily.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"

namespace {

struct Options {
  int streams = 9;
  int warmup = 6;
  int window = 20;
  int syscalls = 5;
  std::vector<std::string> phases{"mjpeg", "udp", "tcp"};
  std::string work = ".";
  int ClipSeconds() const { return 2 * (warmup + window) + 20; }
};

const int kPictures = 25;  // distinct JPEG pictures, played in a loop
const char* kBoundary = "myboundary";

// ---- the camera process -------------------------------------------------

struct CameraSite {
  int mjpegPort = 0;    // web port of the Motion JPEG cameras
  int rtspWebPort = 0;  // web port of the RTSP cameras
  int rtspPort = 0;     // their RTSP side: the GStreamer server
  std::vector<std::string> jpegs;
};

std::string Answer(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// The status the cameras put after every picture's SOI (APP2: no inputs,
// no motion); the driver drops pictures without it.
std::string StatusSegment() {
  std::string element = {1, 24};
  std::string value(24, '\0');
  value[19] = 1;  // one word of motion-window data
  element += value;
  const size_t length = element.size() + 2;
  return std::string{static_cast<char>(0xFF), static_cast<char>(0xE2), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         element;
}

// The pictures at 25 a second, until the reader goes.
void Push(int fd, const CameraSite& site) {
  if (!SendAll(fd, std::string("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=") + kBoundary +
                       "\r\n\r\n")) {
    return;
  }
  auto next = std::chrono::steady_clock::now();
  for (size_t i = 0;; ++i) {
    const std::string& jpeg = site.jpegs[i % site.jpegs.size()];
    std::string part = std::string("--") + kBoundary +
                       "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" +
                       jpeg + "\r\n";
    if (!SendAll(fd, part)) return;
    next += std::chrono::milliseconds(40);
    std::this_thread::sleep_until(next);
  }
}

void ServeCamera(int fd, bool rtspCamera, const CameraSite& site) {
  std::string head;
  char buf[2048];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  const size_t a = head.find(' ');
  const size_t b = a == std::string::npos ? a : head.find(' ', a + 1);
  if (b != std::string::npos) {
    const std::string target = head.substr(a + 1, b - a - 1);
    const std::string path = target.substr(0, target.find('?'));
    const std::string query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
    if (path == "/cgi-bin/sysinfo.cgi") {
      SendAll(fd, Answer(rtspCamera ? "Model=IP8161-VVTK-0100a\r\nRTSPPort=" + std::to_string(site.rtspPort) + "\r\n"
                                    : "Model=VS2403-VVTK-0100a\r\n"));
    } else if (path == "/cgi-bin/admin/getparam.cgi") {
      std::string body;
      std::stringstream names(query);
      std::string name;
      while (std::getline(names, name, '&')) {
        if (name == "videoin_c0_s0_codectype") body += name + "='h264'\r\n";
        if (name.compare(0, 13, "network_rtsp_") == 0) body += name + "='file'\r\n";
      }
      SendAll(fd, Answer(body));
    } else if (path == "/cgi-bin/video.jpg" && !rtspCamera) {
      Push(fd, site);
    } else {
      SendAll(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
  }
  close(fd);
}

int Listen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, 64) != 0) return -1;
  return fd;
}

// Serves until killed; one thread per connection.
int ServeCameras(const CameraSite& site) {
  const int listeners[2] = {Listen(site.mjpegPort), Listen(site.rtspWebPort)};
  if (listeners[0] < 0 || listeners[1] < 0) return 1;
  std::printf("READY\n");
  std::fflush(stdout);
  for (;;) {
    pollfd p[2] = {{listeners[0], POLLIN, 0}, {listeners[1], POLLIN, 0}};
    if (poll(p, 2, -1) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & POLLIN) == 0) continue;
      int fd = accept4(listeners[i], nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      std::thread([fd, i, &site] { ServeCamera(fd, i == 1, site); }).detach();
    }
  }
}

// ---- the benchmark ------------------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool MakeMedia(const Options& o) {
  const std::string pictures = o.work + "/vivo_pic%02d.jpg";
  char first[512];
  snprintf(first, sizeof(first), pictures.c_str(), 1);
  if (!std::ifstream(first).good()) {
    std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 "
        "-vf noise=alls=12:allf=t -frames:v " +
        std::to_string(kPictures) + " -q:v 5 " + pictures;
    if (std::system(cmd.c_str()) != 0) return false;
  }
  const std::string clip = o.work + "/vivo_clip.mp4";
  if (!std::ifstream(clip).good()) {
    std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 "
        "-vf noise=alls=12:allf=t -t " +
        std::to_string(o.ClipSeconds()) +
        " -c:v libx264 -preset veryfast -b:v 2M -maxrate 2M -bufsize 2M -g 50 -bf 0 -pix_fmt yuv420p " + clip;
    if (std::system(cmd.c_str()) != 0) return false;
  }
  return true;
}

struct PhaseResult {
  std::string name;
  CpuTimes drivers, ffmpeg;
  double fps = 0;  // pictures per stream-second the frame path counted
  int connected = 0;
  double megabytes = 0;                          // received per stream-second by the floor loops
  long long driverCalls = -1, ffmpegCalls = -1;  // over the syscall pass
};

LITE_CONNECT_PARAM Record(long id, const char* model, int port, LITE_PROTOCOL protocol) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, "root");
  strcpy(p.Password, "pw");
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Brand = LITE_BRAND_VIVOTEK;
  p.Manufacturer = LITE_MANUFACTORER_VIVOTEK;
  p.Port = port;
  p.Channel = 1;
  p.ID = id;
  p.Protocol = protocol;
  return p;
}

void Wait(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

long long CountSyscalls(const Options& o, const std::vector<int>& pids, const std::string& name) {
  if (o.syscalls <= 0) return -1;
  CSyscallCounter counter;
  if (!counter.Start(pids, false, o.syscalls, o.work + "/vivo_perf_" + name + ".txt")) return -1;
  return counter.Finish();
}

// One stream of the floor phase: asks for the pictures, then only receives.
class CFloorStream {
 public:
  bool Start(int port) {
    m_fd = ConnectLoopback(port);
    if (m_fd < 0 || !SendAll(m_fd, "GET /cgi-bin/video.jpg HTTP/1.0\r\n\r\n")) return false;
    m_thread = std::thread([this] {
      // The drivers' reader asks for two chunks at a time; so does this.
      std::unique_ptr<char[]> buf(new char[131072]);
      for (;;) {
        const ssize_t n = recv(m_fd, buf.get(), 131072, 0);
        if (n <= 0) break;
        m_bytes.fetch_add(n, std::memory_order_relaxed);
      }
    });
    return true;
  }
  // Shutting the socket down ends the receive that waits.
  void Stop() {
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  ~CFloorStream() { Stop(); }
  long long Bytes() const { return m_bytes.load(std::memory_order_relaxed); }

 private:
  int m_fd = -1;
  std::thread m_thread;
  std::atomic<long long> m_bytes{0};
};

// The plain read loops over the window (the floor phase's receiving side).
void MeasureFloor(const Options& o, const CameraSite& site, PhaseResult& r) {
  std::vector<std::unique_ptr<CFloorStream>> loops;
  for (int i = 0; i < o.streams; ++i) {
    loops.emplace_back(new CFloorStream);
    if (loops.back()->Start(site.mjpegPort)) ++r.connected;
  }
  auto bytes = [&] {
    long long b = 0;
    for (auto& l : loops) b += l->Bytes();
    return b;
  };
  Wait(o.warmup);
  const long long bytesBefore = bytes();
  const CpuTimes before = SelfCpuTimes();
  Wait(o.window);
  r.drivers = SelfCpuTimes() - before;
  r.megabytes = (bytes() - bytesBefore) / 1e6 / o.window / o.streams;
  r.driverCalls = CountSyscalls(o, {static_cast<int>(getpid())}, r.name + "_loops");
}

// The drivers into the frame path over the window.
void MeasureDrivers(const Options& o, const CameraSite& site, PhaseResult& r) {
  const bool mjpeg = r.name == "mjpeg";
  DataCallbackInitial();
  std::vector<std::unique_ptr<CVivoIPCam>> drivers;
  for (int i = 0; i < o.streams; ++i) {
    drivers.emplace_back(new CVivoIPCam);
    const LITE_PROTOCOL protocol = mjpeg ? LITE_PROTOCOL_HTTP : r.name == "udp" ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_TCP;
    LITE_CONNECT_PARAM p = Record(i, mjpeg ? "VS2403" : "IP8161", mjpeg ? site.mjpegPort : site.rtspWebPort, protocol);
    if (drivers.back()->OnConnect(&p)) ++r.connected;
  }
  Wait(o.warmup);
  const CpuTimes before = SelfCpuTimes();
  Wait(o.window);
  r.drivers = SelfCpuTimes() - before;
  for (int i = 0; i < o.streams; ++i) r.fps += g_statInfo.g_fCallbackFramerate[i].load();
  r.fps /= o.streams;
  r.driverCalls = CountSyscalls(o, {static_cast<int>(getpid())}, r.name + "_drivers");
  for (auto& d : drivers) d->OnDisconnect();
}

PhaseResult RunPhase(const Options& o, const CameraSite& site, const std::string& phase) {
  PhaseResult r;
  r.name = phase;
  const bool floor = phase == "floor";
  const bool mjpeg = phase == "mjpeg" || floor;
  std::printf("%s: %d %s, then %d ffmpeg readers; %d s warm-up, %d s window each...\n", phase.c_str(), o.streams,
              floor ? "plain read loops" : "drivers", o.streams, o.warmup, o.window);
  std::fflush(stdout);
  if (floor) {
    MeasureFloor(o, site, r);
  } else {
    MeasureDrivers(o, site, r);
  }

  // ffmpeg reading the same streams.
  std::vector<std::unique_ptr<CBenchProcess>> ffmpeg;
  for (int i = 0; i < o.streams; ++i) {
    ffmpeg.emplace_back(new CBenchProcess);
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-hide_banner", "-nostdin"};
    if (mjpeg) {
      argv.insert(argv.end(),
                  {"-f", "mpjpeg", "-i", "http://127.0.0.1:" + std::to_string(site.mjpegPort) + "/cgi-bin/video.jpg"});
    } else {
      argv.insert(argv.end(),
                  {"-rtsp_transport", phase, "-i", "rtsp://127.0.0.1:" + std::to_string(site.rtspPort) + "/file"});
    }
    argv.insert(argv.end(), {"-c", "copy", "-f", "null", "-"});
    ffmpeg.back()->Start(argv, false, "/dev/null", o.work + "/vivo_ffmpeg_" + phase + "_" + std::to_string(i) + ".log");
  }
  auto ffmpegCpu = [&] {
    CpuTimes t;
    for (auto& f : ffmpeg) t = t + ProcessCpuTimes(f->Pid());
    return t;
  };
  Wait(o.warmup);
  const CpuTimes ffBefore = ffmpegCpu();
  Wait(o.window);
  r.ffmpeg = ffmpegCpu() - ffBefore;
  std::vector<int> pids;
  for (auto& f : ffmpeg) pids.push_back(f->Pid());
  r.ffmpegCalls = CountSyscalls(o, pids, phase + "_ffmpeg");
  for (auto& f : ffmpeg) f->Signal(SIGINT);
  for (auto& f : ffmpeg) f->Wait(5000);
  return r;
}

int Bench(const Options& o, const char* self) {
  if (!MakeMedia(o)) {
    std::fprintf(stderr, "ffmpeg could not make the pictures and the clip\n");
    return 1;
  }
  CameraSite site;
  site.mjpegPort = FreeLoopbackPort();
  site.rtspWebPort = FreeLoopbackPort();
  site.rtspPort = FreeLoopbackPort();

  CBenchProcess rtsp;
  if (!rtsp.Start(
          {"/usr/bin/python3", std::string(VIGIL_SOURCE_DIR) + "/vigil/tests/RTSPClient/tools/rtsp_test_server.py",
           "--port", std::to_string(site.rtspPort), "--mounts", "/file", "--file", o.work + "/vivo_clip.mp4"},
          true, "", o.work + "/vivo_rtsp_server.log") ||
      !rtsp.ReadLineStartingWith("READY", 15000)) {
    std::fprintf(stderr, "the GStreamer RTSP server did not start\n");
    return 1;
  }
  CBenchProcess cameras;
  if (!cameras.Start({self, "--serve-cameras", std::to_string(site.mjpegPort), std::to_string(site.rtspWebPort),
                      std::to_string(site.rtspPort), o.work},
                     true, "", o.work + "/vivo_cameras.log") ||
      !cameras.ReadLineStartingWith("READY", 15000)) {
    std::fprintf(stderr, "the camera process did not start\n");
    return 1;
  }

  // The frame path as the recorder has it, without recording.
  g_systemInfo = new NVRStatusInfo;
  g_pQvspServer = new CQVSPServer;
  g_pRecordFileManager = new CRecordFileManager;
  ConnectFramePath();
  std::vector<PhaseResult> results;
  for (const std::string& phase : o.phases) results.push_back(RunPhase(o, site, phase));
  DataCallbackClose();

  cameras.Signal(SIGTERM);
  cameras.Wait(5000);
  rtsp.Signal(SIGTERM);
  rtsp.Wait(5000);

  std::printf("\n%d streams of 720x576 at 25 fps; steady-state window of %d s after %d s of warm-up\n", o.streams,
              o.window, o.warmup);
  std::printf("%-6s | %-9s | %-17s | %-17s | %-9s | %-9s | %-6s | %-8s | %-8s | %s\n", "", "connected",
              "drivers user/sys", "ffmpeg user/sys", "drv s/sm", "ffm s/sm", "ratio", "drv sc/p", "ffm sc/p",
              "pictures/s/stream");
  const double pictures = o.streams * 25.0 * o.syscalls;
  for (const PhaseResult& r : results) {
    const double streamMinutes = o.streams * o.window / 60.0;
    const double d = r.drivers.Total() / streamMinutes, f = r.ffmpeg.Total() / streamMinutes;
    std::printf("%-6s | %4d      | %7.2f / %7.2f | %7.2f / %7.2f | %9.3f | %9.3f | %6.2f | %8.1f | %8.1f | %.1f\n",
                r.name.c_str(), r.connected, r.drivers.user, r.drivers.sys, r.ffmpeg.user, r.ffmpeg.sys, d, f,
                f > 0 ? d / f : 0.0, r.driverCalls >= 0 ? r.driverCalls / pictures : -1.0,
                r.ffmpegCalls >= 0 ? r.ffmpegCalls / pictures : -1.0, r.fps);
  }
  for (const PhaseResult& r : results) {
    if (r.name != "floor") continue;
    std::printf("(floor: the drivers' columns are the plain read loops, %.2f MB/s per stream)\n", r.megabytes);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As every role of vigil does at its start.
  InstallShippedFamilies();
  Options o;
  if (argc == 6 && strcmp(argv[1], "--serve-cameras") == 0) {
    CameraSite site;
    site.mjpegPort = atoi(argv[2]);
    site.rtspWebPort = atoi(argv[3]);
    site.rtspPort = atoi(argv[4]);
    char name[512];
    for (int i = 1; i <= kPictures; ++i) {
      snprintf(name, sizeof(name), "%s/vivo_pic%02d.jpg", argv[5], i);
      std::string jpeg = ReadFile(name);
      if (jpeg.size() < 2) return 1;
      site.jpegs.push_back(jpeg.substr(0, 2) + StatusSegment() + jpeg.substr(2));
    }
    return ServeCameras(site);
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--streams") o.streams = std::max(1, std::min(MAX_NUM_OF_IPCAM, atoi(v.c_str())));
    else if (k == "--warmup") o.warmup = atoi(v.c_str());
    else if (k == "--window") o.window = atoi(v.c_str());
    else if (k == "--syscalls") o.syscalls = atoi(v.c_str());
    else if (k == "--work") o.work = v;
    else if (k == "--phases") {
      o.phases.clear();
      std::stringstream s(v);
      std::string p;
      while (std::getline(s, p, ',')) {
        if (p == "mjpeg" || p == "floor" || p == "udp" || p == "tcp") o.phases.push_back(p);
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  // Whatever the recorder's code writes goes under the work folder.
  const std::string root = o.work + "/vivo_root";
  mkdir(root.c_str(), 0755);
  setenv("VIGIL_ROOT", root.c_str(), 1);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  return Bench(o, self);
}
